#include "inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>

namespace {

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The product family writes its ini files in the Windows code page; a
    // file that is valid UTF-8 is taken as such.
    const QByteArray bytes = f.readAll();
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

bool isSection(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) return false;
    const qsizetype end = t.indexOf(u']');
    if (end < 0) return false;
    *name = t.mid(1, end - 1).trimmed();
    return true;
}

bool isKey(const QString& line, const QString& key, QString* value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

} // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const QStringList lines = readLines(path_);
    bool in = false;
    for (const QString& line : lines) {
        QString name;
        if (isSection(line, &name)) {
            in = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const QString t = line.trimmed();
        if (!in || t.startsWith(u';')) continue;
        QString value;
        if (isKey(line, key, &value))
            return value;
    }
    return def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const
{
    QStringList lines = readLines(path_);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int sectionAt = -1, insertAt = -1, keyAt = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSection(lines[i], &name)) {
            if (sectionAt >= 0 && insertAt < 0) insertAt = i;
            if (sectionAt < 0 && name.compare(section, Qt::CaseInsensitive) == 0) sectionAt = i;
            continue;
        }
        if (sectionAt >= 0 && insertAt < 0 && keyAt < 0 && !lines[i].trimmed().startsWith(u';')
            && isKey(lines[i], key, nullptr))
            keyAt = i;
    }
    const QString entry = key + u'=' + value;
    if (keyAt >= 0) {
        lines[keyAt] = entry;
    } else if (sectionAt >= 0) {
        int at = insertAt < 0 ? lines.size() : insertAt;
        while (at > sectionAt + 1 && lines[at - 1].trimmed().isEmpty()) --at;
        lines.insert(at, entry);
    } else {
        if (!lines.isEmpty()) lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(entry);
    }
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(("Não foi possível gravar o arquivo " + path_).toStdString());
    f.write((lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
    if (!f.commit())
        throw std::runtime_error(("Não foi possível gravar o arquivo " + path_).toStdString());
}

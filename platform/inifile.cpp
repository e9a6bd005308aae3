#include "inifile.h"

#include "dataset.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace {

// A line of the file as stored (without its line break) and as read.
struct Line {
    QByteArray bytes;
    QString text;
};

// Each line is decoded on its own: the product family writes its ini files
// in the Windows code page and this program writes UTF-8, so a file may hold
// both; a line that is not valid UTF-8 is read in the Windows code page
// (Latin-1 here) and never spoils the lines around it.
QString decodeLine(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

std::vector<Line> readLines(const QString& path)
{
    const std::optional<QByteArray> lido = readWholeFile(path);
    if (!lido)
        return {};
    const QByteArray& all = *lido;
    std::vector<Line> lines;
    for (QByteArray b : all.split('\n')) {
        if (b.endsWith('\r')) b.chop(1);
        lines.push_back({b, decodeLine(b)});
    }
    return lines;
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

// The value as written after "key=": quoted when reading would otherwise
// drop its blanks or its own surrounding quotes, so it reads back exactly.
QString storedForm(const QString& value)
{
    const bool quoted = value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                                              (value.startsWith(u'\'') && value.endsWith(u'\'')));
    if (value != value.trimmed() || quoted)
        return u'"' + value + u'"';
    return value;
}

} // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    bool in = false;
    for (const Line& l : readLines(path_)) {
        const QString& line = l.text;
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
    // A line break (or a NUL) cannot be stored in a line of its own: refused
    // rather than written as lines that read back as something else.
    for (QChar c : value) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c.isNull())
            throw std::runtime_error(QStringLiteral("O valor de %1 não pode ser gravado no arquivo %2: ele contém uma "
                                                    "quebra de linha ou um caractere de controle.")
                                         .arg(key, path_)
                                         .toStdString());
    }
    std::vector<Line> lines = readLines(path_);
    while (!lines.empty() && lines.back().bytes.isEmpty()) lines.pop_back();
    int sectionAt = -1, insertAt = -1, keyAt = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        QString name;
        if (isSection(lines[i].text, &name)) {
            if (sectionAt >= 0 && insertAt < 0) insertAt = i;
            if (sectionAt < 0 && name.compare(section, Qt::CaseInsensitive) == 0) sectionAt = i;
            continue;
        }
        if (sectionAt >= 0 && insertAt < 0 && keyAt < 0 && !lines[i].text.trimmed().startsWith(u';')
            && isKey(lines[i].text, key, nullptr))
            keyAt = i;
    }
    auto lineOf = [](const QString& text) { return Line{text.toUtf8(), text}; };
    const Line entry = lineOf(key + u'=' + storedForm(value));
    if (keyAt >= 0) {
        lines[keyAt] = entry;
    } else if (sectionAt >= 0) {
        int at = insertAt < 0 ? static_cast<int>(lines.size()) : insertAt;
        while (at > sectionAt + 1 && lines[at - 1].text.trimmed().isEmpty()) --at;
        lines.insert(lines.begin() + at, entry);
    } else {
        if (!lines.empty()) lines.push_back(lineOf(QString()));
        lines.push_back(lineOf(u'[' + section + u']'));
        lines.push_back(entry);
    }
    // The other lines keep their bytes as they were.
    QByteArray out;
    for (const Line& l : lines) out += l.bytes + "\r\n";
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(("Não foi possível gravar o arquivo " + path_).toStdString());
    f.write(out);
    if (!f.commit())
        throw std::runtime_error(("Não foi possível gravar o arquivo " + path_).toStdString());
}

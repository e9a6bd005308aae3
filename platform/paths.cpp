/*
 * Finds the program's base folder and looks up paths written with backslashes or in another letter
 * case than the files on disk. exeDir tries, in order, a setExeDir override, the NORVA_HOME
 * environment variable, the application folder and the current folder, each with a trailing slash.
 * findNoCase changes backslashes to slashes, resolves the folder part one component at a time
 * through walkNoCase, then lists that folder for the last name and throws AmbiguousName if more
 * than one entry matches. resolve falls back to the slash-converted text when nothing matches.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>

namespace paths {

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}

QString withSlash(QString d)
{
    // An empty text stays empty instead of becoming "/".
    if (!d.isEmpty() && !d.endsWith(u'/')) d += u'/';
    return d;
}
} // namespace

QString exeDir()
{
    if (!overrideDir().isEmpty()) return overrideDir();
    const QString env = qEnvironmentVariable("NORVA_HOME");
    if (!env.isEmpty()) return withSlash(QDir(env).absolutePath());
    // applicationDirPath needs a QCoreApplication instance, hence the check.
    if (QCoreApplication::instance()) return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QDir::currentPath());
}

void setExeDir(const QString& dir) { overrideDir() = dir.isEmpty() ? QString() : withSlash(QDir(dir).absolutePath()); }

QString toNative(const QString& configPath)
{
    QString p = configPath;
    p.replace(u'\\', u'/');
    return p;
}

namespace {

// The path's components found one by one, each exact first, then the first
// entry in name order that matches it without regard to case.
QString walkNoCase(const QString& p)
{
    // If the path exists as written, it is returned unchanged.
    if (QFileInfo::exists(p)) return p;
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    // current is the path used for lookups and built is the result; a relative path is looked up
    // from "." but returned without a "./" prefix.
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QString built = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next;
        const QString exact = (current.endsWith(u'/') ? current : current + u'/') + part;
        if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(exact)) {
            next = part;
        } else {
            QDir dir(current);
            // Hidden and system entries are candidates too; with name order, the first match wins,
            // and several matches raise no error here.
            QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::Name);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) { next = e; break; }
            }
            // If any component has no match, the whole walk gives an empty text.
            if (next.isEmpty()) return {};
        }
        current = (current.endsWith(u'/') ? current : current + u'/') + next;
        built += (built.isEmpty() || built.endsWith(u'/') ? QString() : QStringLiteral("/")) + next;
    }
    // The trailing slash is kept, so findNoCase can append a name to the folder directly.
    if (p.endsWith(u'/') && !built.endsWith(u'/')) built += u'/';
    return built;
}

// The entries of `folder` whose names equal `name` without regard to case,
// in name order.
QStringList entriesNoCase(const QString& folder, const QString& name)
{
    QStringList found;
    // An empty folder means the current one.
    DIR* d = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const QString entry = QFile::decodeName(e->d_name);
        if (entry == QLatin1String(".") || entry == QLatin1String("..")) continue;
        if (entry.compare(name, Qt::CaseInsensitive) == 0) found << entry;
    }
    ::closedir(d);
    // Sorting fixes which two names the ambiguity message shows.
    found.sort();
    return found;
}

} // namespace

QString findNoCase(const QString& path)
{
    const QString p = toNative(path);
    if (p.isEmpty()) return {};
    const qsizetype slash = p.lastIndexOf(u'/');
    const QString name = p.mid(slash + 1);
    // Names ending in a slash, ".", or ".." are resolved by walkNoCase alone, with no ambiguity
    // check.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return walkNoCase(p);
    QString folder;
    if (slash >= 0) {
        // Example: "Dados\Cfg.ini" becomes "Dados/Cfg.ini"; the folder "Dados/" is walked (for
        // instance to "dados/"), and "Cfg.ini" is then looked up inside it.
        folder = walkNoCase(p.left(slash + 1));
        if (folder.isEmpty()) return {};
        if (!folder.endsWith(u'/')) folder += u'/';
    }
    const QStringList found = entriesNoCase(folder, name);
    if (found.isEmpty()) return {};
    // With two case variants, which file is meant cannot be known, so an error is thrown instead
    // of picking one.
    if (found.size() > 1)
        throw AmbiguousName(QStringLiteral("Os arquivos %1 e %2 têm o mesmo nome, escrito com letras maiúsculas e "
                                           "minúsculas diferentes, e não se sabe qual deles vale. Deixe na pasta "
                                           "somente o arquivo correto.")
                                .arg(folder + found[0], folder + found[1])
                                .toStdString());
    return folder + found[0];
}

// The AmbiguousName thrown by findNoCase passes through here as well.
bool existsNoCase(const QString& path) { return !findNoCase(path).isEmpty(); }

QString resolve(const QString& path)
{
    const QString found = findNoCase(path);
    return found.isEmpty() ? toNative(path) : found;
}

} // namespace paths

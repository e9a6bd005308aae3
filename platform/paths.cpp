#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace paths {

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}

QString withSlash(QString d)
{
    if (!d.isEmpty() && !d.endsWith(u'/')) d += u'/';
    return d;
}
} // namespace

QString exeDir()
{
    if (!overrideDir().isEmpty()) return overrideDir();
    const QString env = qEnvironmentVariable("NORVA_HOME");
    if (!env.isEmpty()) return withSlash(QDir(env).absolutePath());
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

QString findNoCase(const QString& path)
{
    const QString p = toNative(path);
    if (p.isEmpty()) return {};
    if (QFileInfo::exists(p)) return p;
    // Walk the components, matching each one without regard to case.
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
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
            QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::Name);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) { next = e; break; }
            }
            if (next.isEmpty()) return {};
        }
        current = (current.endsWith(u'/') ? current : current + u'/') + next;
        built += (built.isEmpty() || built.endsWith(u'/') ? QString() : QStringLiteral("/")) + next;
    }
    if (p.endsWith(u'/') && !built.endsWith(u'/')) built += u'/';
    return built;
}

bool existsNoCase(const QString& path) { return !findNoCase(path).isEmpty(); }

QString resolve(const QString& path)
{
    const QString found = findNoCase(path);
    return found.isEmpty() ? toNative(path) : found;
}

} // namespace paths

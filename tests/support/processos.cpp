/*
 * Lists the processes in /proc, reads each one's stat fields that follow the command name, and
 * reads its executable link. From these it finds office children of a parent, the processes of one
 * program, and whether a process is alive.
 */
#include "processos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QList<int> pids()
{
    QList<int> r;
    for (const QString& p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = p.toInt(&ok);
        if (ok) r << pid;
    }
    return r;
}

// Fields of /proc/<pid>/stat after the command name: state, parent, ...
QList<QByteArray> estado(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray s = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
    // marks its end. Skipping two characters passes the ") " that follows.
    const qsizetype fim = s.lastIndexOf(')');
    if (fim < 0) return {};
    return s.mid(fim + 2).split(' ');
}

QString executavel(int pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

} // namespace

QList<int> escritoriosFilhos(int pai)
{
    QList<int> r;
    for (int pid : pids()) {
        const QList<QByteArray> campos = estado(pid);
        // Field 1 after the name is the parent's pid. An unreadable stat, which is a process
        // already gone, is skipped.
        if (campos.size() < 2 || campos[1].toInt() != pai) continue;
        if (executavel(pid).endsWith(QLatin1String("soffice.bin"))) r << pid;
    }
    return r;
}

QList<int> processosDoPrograma(const QString& programa)
{
    // Both sides are compared as link targets of real files. The canonical path makes a symlinked
    // `programa` match.
    const QString alvo = QFileInfo(programa).canonicalFilePath();
    QList<int> r;
    for (int pid : pids())
        if (processoVivo(pid) && executavel(pid) == alvo) r << pid;
    return r;
}

bool processoVivo(int pid)
{
    const QList<QByteArray> campos = estado(pid);
    // Z (zombie) and X (dead) count as ended, and so does a stat that cannot be read.
    return !campos.isEmpty() && campos[0] != "Z" && campos[0] != "X";
}

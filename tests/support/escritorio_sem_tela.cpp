/*
 * Builds a headless wrapper for the office: a shell script under `pasta` that execs the configured
 * office program with --headless, next to a link to the office's share folder. Any failed step
 * returns an empty path.
 */
#include "escritorio_sem_tela.h"

#include "spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString criaEscritorioSemTela(const QString& pasta)
{
    const QString programa = configuracaoPlanilha().programa;
    const QDir dir(pasta);
    if (!dir.mkpath(QStringLiteral("lo/program"))) return {};
    // The link points at program/../share beside the real program.
    if (!QFile::link(QFileInfo(programa).absolutePath() + QStringLiteral("/../share"), dir.filePath(QStringLiteral("lo/share"))))
        return {};
    QFile script(dir.filePath(QStringLiteral("lo/program/soffice-sem-tela")));
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write("#!/bin/sh\nexec '" + QFile::encodeName(programa) + "' --headless \"$@\"\n");
    script.close();
    if (!script.setPermissions(script.permissions() | QFileDevice::ExeOwner)) return {};
    return script.fileName();
}

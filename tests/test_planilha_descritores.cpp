// The office started for the spreadsheet export must hold nothing of the
// program's: it may keep running after its window closes, and a database
// file (or its lock) still open in it makes the next start of the program
// fail. Checked on a real headless office, started while the program has
// its databases and a figure file open.
#include "ambiente_escritorio.h"
#include "paths.h"
#include "processos.h"
#include "spreadsheet.h"
#include "sqldb.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

[[maybe_unused]] ::testing::Environment* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

QStringList descritores(int pid)
{
    QStringList r;
    const QString pasta = QStringLiteral("/proc/%1/fd/").arg(pid);
    for (const QString& fd : QDir(pasta).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        char alvo[4096];
        const ssize_t n = ::readlink(QFile::encodeName(pasta + fd).constData(), alvo, sizeof alvo - 1);
        if (n > 0) r << fd + QStringLiteral(" -> ") + QString::fromLocal8Bit(alvo, n);
    }
    return r;
}

TEST(EscritorioIniciado, NaoHerdaArquivosNemBasesDoPrograma)
{
    const TestEnv env = makeTestEnv(2006, false);
    SqlConnection base, anterior;
    base.params().database = env.database();
    anterior.params().database = env.previousDatabase();
    base.params().userName = anterior.params().userName = QStringLiteral("KRDBRIX8");
    base.open();
    anterior.open();
    ASSERT_GT(base.selectValue(QStringLiteral("SELECT COUNT(*) FROM CADCLI")).toInt(), 0);
    anterior.selectValue(QStringLiteral("SELECT COUNT(*) FROM CADCLI"));
    // A figure file and a plain descriptor opened without close-on-exec, as
    // any library of the process might hold one.
    QFile figura(env.dataDir + QStringLiteral("NORVA_figura.xml"));
    ASSERT_TRUE(figura.open(QIODevice::WriteOnly));
    figura.write("<x/>");
    figura.flush();

    // Our own descriptors on files of the data folders (the engine's among them).
    QStringList nossos;
    for (const QString& d : descritores(::getpid()))
        if (d.contains(env.base)) nossos << d;
    ASSERT_FALSE(nossos.isEmpty()) << env.base.toStdString() << "\n" << descritores(::getpid()).join(u'\n').toStdString();

    const QList<int> antes = escritoriosFilhos(::getpid());
    auto p = criaPlanilha();
    p->criaPasta({QStringLiteral("Com")});
    QList<int> novos;
    for (int pid : escritoriosFilhos(::getpid()))
        if (!antes.contains(pid)) novos << pid;
    // The office of this process (started now, or earlier by the same run).
    const QList<int> todos = escritoriosFilhos(::getpid());
    ASSERT_FALSE(todos.isEmpty()) << "no office process found";
    for (int pid : todos) {
        const QStringList fds = descritores(pid);
        ASSERT_FALSE(fds.isEmpty()) << "cannot read /proc/" << pid << "/fd";
        for (const QString& d : fds) {
            EXPECT_FALSE(d.contains(env.base)) << "office " << pid << " holds " << d.toStdString();
            EXPECT_FALSE(d.endsWith(QLatin1String(".FDB"), Qt::CaseInsensitive)) << d.toStdString();
            EXPECT_FALSE(d.contains(QLatin1String("firebird"), Qt::CaseInsensitive)) << d.toStdString();
        }
    }
    p.reset();
    figura.close();
    base.close();
    anterior.close();
    encerraPlanilhas();
    env.remove();
}

} // namespace

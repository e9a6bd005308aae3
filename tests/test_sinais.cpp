// SIGTERM and SIGINT end the program as a desktop program ends: the message
// loop quits, the connections close and the process returns 0. Once the
// database client is attached it takes these signals for itself, so this is
// checked on a real process connected to a generated data folder.
#include "testdb.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString ferramenta()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2) + QStringLiteral("/sinal_conectado");
}

class Sinais : public ::testing::TestWithParam<int> {};

TEST_P(Sinais, EncerramOProgramaConectado)
{
    const int sinal = GetParam();
    ASSERT_TRUE(QFileInfo(ferramenta()).isExecutable()) << ferramenta().toStdString();
    const TestEnv env = makeTestEnv(2006, false);
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("NORVA_HOME"), env.base);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    // As a desktop starts a program: both signals at their default action
    // (a shell's background job would start it with SIGINT ignored).
    p.setChildProcessModifier([] {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    });
    p.start(ferramenta(), {QStringLiteral("120")});   // would end by itself after 2 minutes
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray saida;
    while (!saida.contains('\n') && p.waitForReadyRead(30000)) saida += p.readAllStandardOutput();
    ASSERT_TRUE(saida.startsWith("conectado ")) << saida.constData() << p.readAllStandardError().constData();

    // At once: the client arms its own handlers from a thread of its own a
    // little later, and a signal that comes before must not be lost.
    ::kill(static_cast<pid_t>(p.processId()), sinal);
    const bool terminou = p.waitForFinished(20000);
    saida += p.readAllStandardOutput();
    if (!terminou) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_TRUE(terminou) << "still running 20 s after signal " << sinal;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(saida.contains("encerrado")) << saida.constData();
    env.remove();
}

INSTANTIATE_TEST_SUITE_P(TermEInt, Sinais, ::testing::Values(SIGTERM, SIGINT));

} // namespace

// SIGTERM and SIGINT end the program as a desktop program ends, whatever it
// is doing: the message loops quit, the connections close and the process
// returns 0, with no message on the way. Once the database client is
// attached it takes these signals for itself, so this is checked on a real
// process (tools/sinal_conectado: the program's start-up on a generated
// data folder, its message boxes written on the standard output).
#include "dataset.h"
#include "testdb.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

QString ferramenta()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2) + QStringLiteral("/sinal_conectado");
}

// The help file is missing from the generated folder: its warning is the
// one message the start-up shows. Annex 1 asks one question per run.
const char* const kAvisoDaAjuda = "mensagem O arquivo sobre as instruções das classificações especiais";
const char* const kPerguntaDoAnexo1 = "mensagem Deseja que a Previsão Anual Atualizada seja Dividida";

struct Caso {
    const char* nome;
    int sinal;
    QStringList opcoes;
    const char* quando;   // the signal is sent once this line is written (none: the program sends it)
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// Runs the tool on `env` with `opcoes`; once it writes `quando` (none: the
// program sends the signal itself) `antes` sees what it wrote so far and the
// signal is sent. Checks that the program ends at once, returns 0, and shows
// no message after the signal; returns all it wrote.
QByteArray encerraComSinal(const TestEnv& env, int sinal, const QStringList& opcoes, const char* quando,
                           const std::function<void(const QByteArray&)>& antes = {})
{
    EXPECT_TRUE(QFileInfo(ferramenta()).isExecutable()) << ferramenta().toStdString();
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
    p.start(ferramenta(), QStringList{QStringLiteral("120")} + opcoes);   // would end by itself after 2 minutes
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "not started";
        return {};
    }
    QByteArray saida;
    if (quando) {
        while (!saida.contains(quando) && p.waitForReadyRead(30000)) saida += p.readAllStandardOutput();
        if (!saida.contains(quando)) {
            ADD_FAILURE() << saida.constData() << p.readAllStandardError().constData();
            p.kill();
            p.waitForFinished(5000);
            return saida;
        }
        if (antes) antes(saida);
        // At once: nothing in the program may be left to arm first.
        ::kill(static_cast<pid_t>(p.processId()), sinal);
    }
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
    for (const QByteArray& linha : saida.split('\n'))
        if (linha.startsWith("mensagem ") || linha.startsWith("erro "))
            EXPECT_TRUE(linha.startsWith(kAvisoDaAjuda) || linha.startsWith(kPerguntaDoAnexo1))
                << "message after the signal: " << linha.constData();
    return saida;
}

class Sinais : public ::testing::TestWithParam<Caso> {};

TEST_P(Sinais, EncerramOProgramaSemMensagem)
{
    const Caso& caso = GetParam();
    const TestEnv env = makeTestEnv(2006, false);
    encerraComSinal(env, caso.sinal, caso.opcoes, caso.quando);
    env.remove();
}

// Figures typed on the entry screen and not saved when SIGTERM comes: the
// program ends without asking about them (no one is there to answer), and
// the figure file on disk is the one the screen loaded, whole.
TEST(SinaisNaDigitacao, EncerraSemPerguntarENadaMudaNoDisco)
{
    const TestEnv env = makeTestEnv(2006, false);
    QString arquivo;
    QByteArray antes;
    encerraComSinal(env, SIGTERM, {QStringLiteral("--digitando")}, "digitando ", [&](const QByteArray& saida) {
        const qsizetype i = saida.indexOf("digitando ") + 10;
        arquivo = QString::fromUtf8(saida.mid(i, saida.indexOf('\n', i) - i));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        antes = f.readAll();
    });
    ASSERT_FALSE(antes.isEmpty());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
    ClientDataSet ds;
    ds.loadFromFile(arquivo);
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(QStringLiteral("00040"))));
    EXPECT_NE(ds.fieldByName(QStringLiteral("PREVISAO_ANUAL")).asMoney(), Money::fromUnits(1500));
    env.remove();
}

INSTANTIATE_TEST_SUITE_P(
    TermEInt, Sinais,
    ::testing::Values(Caso{"SigtermConectado", SIGTERM, {}, "conectado "}, Caso{"SigintConectado", SIGINT, {}, "conectado "},
                      // The start-up's first message box is open (waiting for OK).
                      Caso{"SigtermComCaixaAberta", SIGTERM, {QStringLiteral("--caixas")}, kAvisoDaAjuda},
                      // Between the two years' databases, the start-up going on
                      // slowly after it: the previous year is there and the
                      // connection did not fail, so no message may say otherwise.
                      Caso{"SigtermNaPartida", SIGTERM, {QStringLiteral("--sinal-na-partida")}, nullptr},
                      // A long statement under a progress window, as a report runs.
                      Caso{"SigintDuranteConsulta", SIGINT, {QStringLiteral("--consulta")}, "consultando"},
                      // Annex 1 run from the report chooser.
                      Caso{"SigtermDuranteRelatorio", SIGTERM, {QStringLiteral("--relatorio")}, "relatorio"}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

} // namespace

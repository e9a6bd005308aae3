// SIGTERM and SIGINT end the program as a desktop program ends, whatever it
// is doing: the message loops quit, the connections close and the process
// returns 0, with no message on the way. Once the database client is
// attached it takes these signals for itself, so this is checked on a real
// process (tools/sinal_conectado: the program's start-up on a generated
// data folder, its message boxes written on the standard output).
#include "dataset.h"
#include "processos.h"
#include "testdb.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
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

// How a run of the tool is started and when its signal is sent.
struct Partida {
    QStringList opcoes;
    // The signal is sent once this is true of what the tool wrote so far
    // (none: the program sends it itself).
    std::function<bool(const QByteArray&)> pronto;
    // Runs just before the signal, with what the tool wrote so far.
    std::function<void(QProcess&, QByteArray&)> antes;
    QStringList ambiente;        // "NOME=valor" added to the tool's environment
    bool sigintIgnorado = false; // started with SIGINT ignored (nohup, a background job)
};

std::function<bool(const QByteArray&)> quandoEscrever(const char* quando)
{
    if (!quando) return {};
    return [quando](const QByteArray& saida) { return saida.contains(quando); };
}

// Runs the tool on `env` as `partida` says and sends it `sinal`. Checks that
// the program ends at once, returns 0, and shows no message after the
// signal; returns all it wrote.
QByteArray encerraComSinal(const TestEnv& env, int sinal, const Partida& partida)
{
    EXPECT_TRUE(QFileInfo(ferramenta()).isExecutable()) << ferramenta().toStdString();
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("NORVA_HOME"), env.base);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& v : partida.ambiente) ambiente.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    p.setProcessEnvironment(ambiente);
    // As a desktop starts a program: both signals at their default action
    // (a shell's background job would start it with SIGINT ignored).
    if (partida.sigintIgnorado)
        p.setChildProcessModifier([] {
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGTERM, SIG_DFL);
        });
    else
        p.setChildProcessModifier([] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
        });
    p.start(ferramenta(), QStringList{QStringLiteral("120")} + partida.opcoes);   // would end by itself after 2 minutes
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "not started";
        return {};
    }
    QByteArray saida;
    qsizetype aoSinal = 0;   // what was written before the signal
    if (partida.pronto) {
        QElapsedTimer t;
        t.start();
        while (!partida.pronto(saida) && p.state() == QProcess::Running && t.elapsed() < 60000) {
            p.waitForReadyRead(100);
            saida += p.readAllStandardOutput();
        }
        if (!partida.pronto(saida)) {
            ADD_FAILURE() << saida.constData() << p.readAllStandardError().constData();
            p.kill();
            p.waitForFinished(5000);
            return saida;
        }
        if (partida.antes) partida.antes(p, saida);
        aoSinal = saida.size();
        // At once: nothing in the program may be left to arm first. (Never
        // to process id 0, which an ended process has: that would be the
        // whole process group, this test included.)
        const auto pid = static_cast<pid_t>(p.processId());
        if (pid > 0) ::kill(pid, sinal);
        else ADD_FAILURE() << "ended before the signal: " << saida.constData();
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
    for (const QByteArray& linha : saida.mid(aoSinal).split('\n'))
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
    const QByteArray saida = encerraComSinal(env, caso.sinal, {caso.opcoes, quandoEscrever(caso.quando)});
    // A step late in the start-up, after the signal, never runs.
    if (caso.opcoes.contains(QStringLiteral("--caixas")) && caso.opcoes.contains(QStringLiteral("--conexao-lenta")))
        EXPECT_FALSE(saida.contains("conexao-lenta"));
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
    Partida partida{{QStringLiteral("--digitando")}, quandoEscrever("digitando ")};
    partida.antes = [&](QProcess&, const QByteArray& saida) {
        const qsizetype i = saida.indexOf("digitando ") + 10;
        arquivo = QString::fromUtf8(saida.mid(i, saida.indexOf('\n', i) - i));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        antes = f.readAll();
    };
    encerraComSinal(env, SIGTERM, partida);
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

// Started with SIGINT ignored (under nohup, a shell's background job):
// SIGINT stays ignored once the database client has been loaded and has
// attached, so the statements go on and nothing says the connection
// ended; SIGTERM still ends the program.
TEST(SinaisIgnorados, SigintIgnoradoNaPartidaContinuaIgnorado)
{
    const TestEnv env = makeTestEnv(2006, false);
    Partida partida{{QStringLiteral("--consulta")}, quandoEscrever("consultando")};
    partida.sigintIgnorado = true;
    partida.antes = [](QProcess& p, QByteArray& saida) {
        const auto pid = static_cast<pid_t>(p.processId());
        ASSERT_GT(pid, 0) << saida.constData();
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QByteArray texto = status.readAll();
        const qsizetype i = texto.indexOf("SigIgn:") + 7;
        const qulonglong ignorados = texto.mid(i, texto.indexOf('\n', i) - i).trimmed().toULongLong(nullptr, 16);
        EXPECT_TRUE(ignorados & (1ull << (SIGINT - 1))) << texto.constData();
        ::kill(pid, SIGINT);
        // The next statement begins: the one under way when SIGINT came ran
        // whole (a statement cut short would have said "erro").
        const qsizetype depois = saida.count("consultando") + 1;
        QElapsedTimer t;
        t.start();
        while (saida.count("consultando") < depois && p.state() == QProcess::Running && t.elapsed() < 60000) {
            p.waitForReadyRead(100);
            saida += p.readAllStandardOutput();
        }
        EXPECT_GE(saida.count("consultando"), depois) << saida.constData();
        EXPECT_FALSE(saida.contains("erro ")) << saida.constData();
        EXPECT_FALSE(saida.contains("encerrado")) << saida.constData();
    };
    encerraComSinal(env, SIGTERM, partida);
    env.remove();
}

// A signal while the office is being started for the audit court's
// workbook: the program ends without waiting for the office to answer (an
// office that never does stands in for a slow start), and ends the office it
// started, its temporary folder removed.
TEST(SinaisNaPlanilha, SinalNaPartidaDoEscritorioEncerraEDerrubaOEscritorio)
{
    const TestEnv env = makeTestEnv(2006, false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marca = dir.filePath(QStringLiteral("escritorio.pid"));
    QFile script(dir.filePath(QStringLiteral("escritorio-mudo")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(marca) + ".tmp' && mv '" + QFile::encodeName(marca) +
                 ".tmp' '" + QFile::encodeName(marca) + "'\nexec sleep 120\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    const QString pasta = dir.filePath(QStringLiteral("tce.xls"));
    QFile vazia(pasta);
    ASSERT_TRUE(vazia.open(QIODevice::WriteOnly));
    vazia.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));

    Partida partida{{QStringLiteral("--exporta"), pasta}, [&marca](const QByteArray&) { return QFile::exists(marca); }};
    partida.ambiente = {QStringLiteral("NORVA_SOFFICE=") + script.fileName(),
                        QStringLiteral("TMPDIR=") + dir.filePath(QStringLiteral("tmp"))};
    encerraComSinal(env, SIGTERM, partida);
    QFile f(marca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const int escritorio = f.readAll().trimmed().toInt();
    ASSERT_GT(escritorio, 0);
    for (int i = 0; i < 100 && processoVivo(escritorio); ++i) QThread::msleep(20);
    EXPECT_FALSE(processoVivo(escritorio));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("tmp"))).entryList({QStringLiteral("norva-calc-*")}, QDir::Dirs).isEmpty());
    env.remove();
}

INSTANTIATE_TEST_SUITE_P(
    TermEInt, Sinais,
    ::testing::Values(Caso{"SigtermConectado", SIGTERM, {}, "conectado "}, Caso{"SigintConectado", SIGINT, {}, "conectado "},
                      // The start-up's first message box is open (waiting for OK).
                      Caso{"SigtermComCaixaAberta", SIGTERM, {QStringLiteral("--caixas")}, kAvisoDaAjuda},
                      // The same, with the start-up's connection step slow:
                      // the steps after the box are skipped.
                      Caso{"SigintComCaixaAbertaEPartidaLenta", SIGINT,
                           {QStringLiteral("--caixas"), QStringLiteral("--conexao-lenta")}, kAvisoDaAjuda},
                      // In the middle of a start-up step that takes 30 s (the
                      // connection's): the program ends without waiting for it.
                      Caso{"SigtermDuranteUmPassoLentoDaPartida", SIGTERM, {QStringLiteral("--conexao-lenta")},
                           "conexao-lenta"},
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

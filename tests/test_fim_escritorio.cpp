// The program's end with an office of its own, repeated in child programs
// whose connection to the office writes slowly (a preloaded library delays
// every write to the office's pipe), so that the connection is still busy
// when the program ends, as on a loaded machine:
// - a workbook changed and shown to the user stays open in its office, and
//   the program ends cleanly, its connection to the office closed (its
//   threads would otherwise still be writing while the process ends);
// - a headless office is closed at the end, or has died before it, and the
//   program ends cleanly (no write into a closed pipe kills it).
#include "ambiente_escritorio.h"
#include "escritorio_sem_tela.h"
#include "processos.h"
#include "spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

[[maybe_unused]] ::testing::Environment* const ambiente =
    ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

const QString kAba = QStringLiteral("mod1 6b");

// Run as a child by the tests below, with NORVA_TESTE_PASTA set: opens that
// workbook in an office of its own (shown to the user unless
// NORVA_TESTE_MODO is "oculta" or "escritorio-morre"), changes a cell,
// writes the office's process id to NORVA_TESTE_SAIDA and ends as the
// program does (encerraPlanilhas, then the process's own end). In
// "escritorio-morre" the office is killed before the end.
TEST(ProgramaQueTermina, DISABLED_Programa) {
    const QString pasta = qEnvironmentVariable("NORVA_TESTE_PASTA");
    if (pasta.isEmpty()) GTEST_SKIP() << "run by the tests of this file";
    // The office is not slowed: only this process's writes to it.
    ::unsetenv("LD_PRELOAD");
    const QString modo = qEnvironmentVariable("NORVA_TESTE_MODO");
    ConfiguracaoPlanilha c = configuracaoPlanilha();
    c.oculta = modo != QLatin1String("mostra");
    defineConfiguracaoPlanilha(c);
    {
        auto p = criaPlanilha();
        p->mostra();
        p->abre(pasta);
        p->escreveNumero(kAba, QStringLiteral("B2"), 2006);
    }
    const QList<int> escritorios = escritoriosFilhos(::getpid());
    ASSERT_EQ(escritorios.size(), 1);
    QFile f(qEnvironmentVariable("NORVA_TESTE_SAIDA"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(escritorios[0]));
    f.close();
    if (modo == QLatin1String("escritorio-morre")) {
        ::kill(escritorios[0], SIGKILL);
        for (int i = 0; i < 200 && processoVivo(escritorios[0]); ++i) QThread::msleep(10);
    }
    encerraPlanilhas();
    // The threads still running as the program ends: none may be the
    // connection's to the office.
    QStringList threads;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (comm.open(QIODevice::ReadOnly)) threads << QString::fromUtf8(comm.readAll().trimmed());
    }
    QFile ths(qEnvironmentVariable("NORVA_TESTE_SAIDA") + QStringLiteral(".threads"));
    ASSERT_TRUE(ths.open(QIODevice::WriteOnly));
    ths.write(threads.join(u'\n').toUtf8());
}

class FimDoProgramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(QStringLiteral(NORVA_ATRASO_PIPE)).isFile());
        // The office as in normal use, but without a display.
        semTela = criaEscritorioSemTela(dir.path());
        ASSERT_FALSE(semTela.isEmpty());
        ASSERT_TRUE(QDir().mkpath(caminho(QStringLiteral("tmp"))));
        ASSERT_TRUE(QDir().mkpath(caminho(QStringLiteral("home"))));
        // The workbook every run opens a copy of.
        auto p = criaPlanilha();
        p->criaPasta({QStringLiteral("Com"), kAba});
        p->escreveTexto(kAba, QStringLiteral("A1"), QStringLiteral("Receitas"));
        modelo = caminho(QStringLiteral("modelo.xls"));
        p->salvaCopia(modelo);
    }
    void TearDown() override {
        // The offices left to the "user" are closed by the user, and the
        // next office started clears what they left.
        for (int pid : deixados) ::kill(pid, SIGKILL);
        for (int pid : deixados)
            for (int i = 0; i < 200 && processoVivo(pid); ++i) QThread::msleep(10);
        if (!deixados.isEmpty()) {
            encerraPlanilhas();
            const QByteArray tmpdir = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(caminho(QStringLiteral("tmp"))));
            try { criaPlanilha(); } catch (const ErroPlanilha&) {}
            encerraPlanilhas();
            if (tmpdir.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", tmpdir);
        }
    }
    QString caminho(const QString& nome) const { return dir.filePath(nome); }

    struct Execucao {
        QString pasta, saida;
        std::unique_ptr<QProcess> processo;
    };

    // Starts run `n` of this executable's child program in `modo`.
    Execucao inicia(const QString& modo, int n) {
        Execucao r;
        r.pasta = caminho(QStringLiteral("pasta%1.xls").arg(n));
        r.saida = caminho(QStringLiteral("escritorio%1.txt").arg(n));
        EXPECT_TRUE(QFile::copy(modelo, r.pasta));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("NORVA_SOFFICE"), semTela);
        env.insert(QStringLiteral("TMPDIR"), caminho(QStringLiteral("tmp")));
        env.insert(QStringLiteral("HOME"), caminho(QStringLiteral("home")));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NORVA_ATRASO_PIPE));
        env.insert(QStringLiteral("NORVA_TESTE_ATRASO_PIPE_MS"), QStringLiteral("20"));
        env.insert(QStringLiteral("NORVA_TESTE_MODO"), modo);
        env.insert(QStringLiteral("NORVA_TESTE_PASTA"), r.pasta);
        env.insert(QStringLiteral("NORVA_TESTE_SAIDA"), r.saida);
        r.processo = std::make_unique<QProcess>();
        r.processo->setProcessEnvironment(env);
        r.processo->setProcessChannelMode(QProcess::MergedChannels);
        r.processo->start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                          {QStringLiteral("--gtest_filter=ProgramaQueTermina.DISABLED_Programa"),
                           QStringLiteral("--gtest_also_run_disabled_tests")});
        return r;
    }

    // Runs `vezes` child programs in `modo`, `juntos` at a time; checks that
    // each ended by itself with exit code 0 and returns their offices.
    QList<int> executa(const QString& modo, int vezes, int juntos) {
        QList<int> escritorios;
        for (int primeiro = 0; primeiro < vezes; primeiro += juntos) {
            std::vector<Execucao> lote;
            for (int n = primeiro; n < std::min(vezes, primeiro + juntos); ++n) lote.push_back(inicia(modo, proxima++));
            for (Execucao& e : lote) {
                SCOPED_TRACE(e.pasta.toStdString());
                const bool terminou = e.processo->waitForFinished(120000);
                const QString saida = QString::fromLocal8Bit(e.processo->readAll());
                EXPECT_TRUE(terminou) << saida.toStdString();
                EXPECT_EQ(e.processo->exitStatus(), QProcess::NormalExit) << saida.toStdString();
                EXPECT_EQ(e.processo->exitCode(), 0) << saida.toStdString();
                QFile f(e.saida);
                if (f.open(QIODevice::ReadOnly)) escritorios << f.readAll().toInt();
                else ADD_FAILURE() << "the program did not report its office: " << saida.toStdString();
                // Its connection to the office was closed before the end: no
                // thread of it runs while the program's libraries are torn down.
                QFile threads(e.saida + QStringLiteral(".threads"));
                EXPECT_TRUE(threads.open(QIODevice::ReadOnly));
                const QString lista = QString::fromUtf8(threads.readAll());
                EXPECT_FALSE(lista.contains(QStringLiteral("binaryurp"))) << lista.toStdString();
            }
        }
        return escritorios;
    }

    QTemporaryDir dir;
    QString semTela, modelo;
    QList<int> deixados;  // offices left running for the user
    int proxima = 0;      // the next run's number
};

// The workbook changed and shown stays open in its office, for the user to
// save it there: the program ends cleanly, the office still has it open.
TEST_F(FimDoProgramaTest, PastaNaoSalvaFicaComOUsuarioEOProgramaTerminaBem) {
    const QList<int> escritorios = executa(QStringLiteral("mostra"), 20, 4);
    deixados = escritorios;
    ASSERT_EQ(escritorios.size(), 20);
    for (int n = 0; n < escritorios.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(processoVivo(escritorios[n]));
        // The office's own lock beside the workbook: it is still open there.
        EXPECT_TRUE(QFileInfo::exists(caminho(QStringLiteral(".~lock.pasta%1.xls#").arg(n))));
    }
}

// A headless office is ended with the program, whether it is still running
// at the end (closed through the connection) or has died before it.
TEST_F(FimDoProgramaTest, EscritorioOcultoTerminaComOProgramaMesmoMortoAntes) {
    for (const char* modo : {"oculta", "escritorio-morre"}) {
        SCOPED_TRACE(modo);
        const QList<int> escritorios = executa(QString::fromLatin1(modo), 6, 3);
        ASSERT_EQ(escritorios.size(), 6);
        for (int pid : escritorios) {
            for (int i = 0; i < 200 && processoVivo(pid); ++i) QThread::msleep(10);
            EXPECT_FALSE(processoVivo(pid));
        }
    }
}

} // namespace

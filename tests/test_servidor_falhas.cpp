// A server that goes away or freezes, on a private Firebird server the test
// starts, stops, restarts, freezes (SIGSTOP) and resumes (SIGCONT):
// - a lost connection is attached again once on the next action (both
//   years' connections), and the message says the connection was lost;
// - while a statement waits on a frozen server, the progress window keeps
//   painting, other windows take no input and "Cancelar" ends the run with
//   the message that it was cancelled.
#include "AnexoRun.h"
#include "SomasAnexo.h"
#include "appfixture.h"
#include "dataset.h"
#include "espera.h"
#include "f_Aguarde.h"
#include "fbserver.h"
#include "sqldb.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kUser = QStringLiteral("KRDBRIX8");
const QString kPassword = QStringLiteral("Tst-4k!w"); // this test's own server only

FbServer* server = nullptr;
QString skipReason;
TestEnv env;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = new FbServer;
        if (!server->usePrivateRoot(&skipReason)) return;
        env = makeTestEnv(2006, false);
        if (!server->start(kUser, kPassword, &skipReason)) server->stop();
    }
    void TearDown() override
    {
        delete server;
        server = nullptr;
        env.remove();
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

class Servidor : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server || !server->running()) GTEST_SKIP() << "servidor Firebird indisponível: " << skipReason.toStdString();
        aplicacaoDeTeste("test_servidor_falhas");
    }
    void TearDown() override
    {
        if (server && server->pid() > 0) ::kill(static_cast<pid_t>(server->pid()), SIGCONT);
        espera::defineTempoDeGraca(5000);
    }
    static void conecta(SqlConnection& c, const QString& arquivo)
    {
        c.params().database = server->dsn(arquivo);
        c.params().userName = kUser;
        c.params().password = kPassword;
        c.open();
    }
    static QString mensagem(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(sem erro)");
    }
};

// A click as the window system delivers it (through the application's
// event filters).
void clica(QWidget* w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    const QPointF g = w->mapToGlobal(p);
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

const QString kConta = QStringLiteral("SELECT COUNT(*) FROM CADCLI");

TEST_F(Servidor, ConexaoPerdidaEhRefeitaUmaVezNaProximaAcao)
{
    SqlConnection atual, anterior;
    conecta(atual, env.database());
    conecta(anterior, env.previousDatabase());
    ASSERT_EQ(atual.selectValue(kConta).toInt(), 1);
    ASSERT_EQ(anterior.selectValue(kConta).toInt(), 1);

    // The server goes away: the action fails, saying so in Portuguese with
    // the engine's text after it.
    server->stopProcess();
    const QString m = mensagem([&] { atual.selectValue(kConta); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("A conexão com o servidor do banco de dados foi perdida e não pôde ser "
                                            "restabelecida.")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("\nDetalhe: "))) << m.toStdString();
    EXPECT_TRUE(atual.connected());

    // It comes back: the next action of each year's connection attaches
    // again and runs.
    ASSERT_TRUE(server->restart(&skipReason)) << skipReason.toStdString();
    EXPECT_EQ(mensagem([&] { EXPECT_EQ(atual.selectValue(kConta).toInt(), 1); }), QStringLiteral("(sem erro)"));
    ClientDataSet ds;
    ds.setConnection(&anterior);
    ds.setCommandText(QStringLiteral("SELECT CLNT1 FROM CADCLI"));
    EXPECT_EQ(mensagem([&] { ds.open(); }), QStringLiteral("(sem erro)"));
    EXPECT_EQ(ds.recordCount(), 1);

    // A write is not sent twice: it fails with the message, the connection
    // is back for the next one.
    ASSERT_TRUE(server->restart(&skipReason)) << skipReason.toStdString();
    const QString w = mensagem([&] { atual.execute(QStringLiteral("UPDATE PARAMEDU SET RD = RD")); });
    EXPECT_TRUE(w.startsWith(QStringLiteral("A conexão com o servidor do banco de dados foi perdida. A conexão foi "
                                            "restabelecida; repita a operação.")))
        << w.toStdString();
    EXPECT_EQ(atual.execute(QStringLiteral("UPDATE PARAMEDU SET RD = RD")), 1);
}

// A query written in key order whose connection is lost half-way is run
// again: whoever sums its rows is told to start again, and the sums and the
// file are those of one whole run.
TEST_F(Servidor, ConsultaGravadaNaOrdemRecomecaAposConexaoPerdida)
{
    SqlConnection c;
    conecta(c, env.database());
    const QString origem = QStringLiteral(" FROM DESPES A CROSS JOIN (SELECT FIRST 40 PKEMP FROM DESPES) B");
    const Money esperado = c.selectValue(QStringLiteral("SELECT SUM(A.VADEM)") + origem).toMoney();
    const int linhas = c.selectValue(QStringLiteral("SELECT COUNT(*)") + origem).toInt();
    ClientDataSet ds;
    ds.setConnection(&c);
    ds.setCommandText(QStringLiteral("SELECT A.PKEMP, A.VADEM, B.PKEMP AS B, A.PKEMP * 1000000 + B.PKEMP AS K") + origem);
    QTemporaryDir dir;
    Money soma;
    int vistas = 0, recomecos = 0;
    bool derrubado = false;
    ds.saveQueryToFileOrdered(
        dir.filePath(QStringLiteral("o.xml")),
        [&](const std::vector<FieldDef>&, const std::vector<Value>& linha) {
            soma += linha[1].toMoney();
            if (++vistas == 10 && !derrubado) {
                derrubado = true;
                ASSERT_TRUE(server->restart(&skipReason)) << skipReason.toStdString();
            }
        },
        [&] {
            ++recomecos;
            soma = Money();
            vistas = 0;
        });
    EXPECT_EQ(recomecos, 1);
    EXPECT_EQ(soma, esperado);
    EXPECT_EQ(vistas, linhas);
    ClientDataSet lido;
    lido.loadFromFile(dir.filePath(QStringLiteral("o.xml")));
    ASSERT_EQ(lido.recordCount(), linhas);
    for (int r = 1; r < lido.recordCount(); ++r) {
        const auto k = [&](int i) { return lido.valueAt(i, 0).toInt64() * 1000000 + lido.valueAt(i, 2).toInt64(); };
        ASSERT_LT(k(r - 1), k(r)) << r;
    }
}

// Runs `passos` inside the progress window while the test, from timers,
// watches the window, tries another window and reacts through `durante`.
struct Observacao {
    int pinturas = 0;
    bool outroClicado = false;
    bool janelaVisivel = false;
};

class ContaPinturas : public QObject {
public:
    explicit ContaPinturas(int* n) : n_(n) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++*n_;
        return false;
    }
private:
    int* n_;
};

TEST_F(Servidor, CancelarComServidorCongeladoTerminaAExecucao)
{
    SqlConnection c;
    conecta(c, env.database());
    ASSERT_EQ(c.selectValue(kConta).toInt(), 1);

    QPushButton outro(QStringLiteral("Outra ação"));
    outro.show();
    Observacao obs;
    QObject::connect(&outro, &QPushButton::clicked, [&] { obs.outroClicado = true; });
    ContaPinturas contador(&obs.pinturas);

    QElapsedTimer relogio;
    QString erro;
    int pinturasAntesDoClique = -1;
    try {
        MostraAguarde(nullptr, [&] {
            FrmAguarde->installEventFilter(&contador);
            ::kill(static_cast<pid_t>(server->pid()), SIGSTOP);
            QTimer::singleShot(300, [&] {
                obs.janelaVisivel = FrmAguarde && FrmAguarde->isVisible();
                pinturasAntesDoClique = obs.pinturas;
                if (FrmAguarde) FrmAguarde->update();
                clica(&outro);
            });
            QTimer::singleShot(800, [&] {
                if (FrmAguarde) clica(FrmAguarde->btnCancelar());
            });
            // The server resumes and answers the engine's cancel.
            QTimer::singleShot(1500, [&] { ::kill(static_cast<pid_t>(server->pid()), SIGCONT); });
            relogio.start();
            ClientDataSet ds;
            ds.setConnection(&c);
            ds.setCommandText(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$RELATIONS C"));
            ds.open();
        });
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("A operação foi cancelada pelo usuário."))) << erro.toStdString()
                                                                                         << " after " << relogio.elapsed();
    EXPECT_EQ(FrmAguarde, nullptr);
    EXPECT_TRUE(obs.janelaVisivel);
    EXPECT_GT(obs.pinturas, pinturasAntesDoClique) << "the progress window did not paint while waiting";
    EXPECT_FALSE(obs.outroClicado) << "another window took input while a statement ran";
    EXPECT_LT(relogio.elapsed(), 20000);
    // The connection goes on working.
    EXPECT_EQ(mensagem([&] { EXPECT_EQ(c.selectValue(kConta).toInt(), 1); }), QStringLiteral("(sem erro)"));
}

// The annexes' sums go through the same statements: while they wait on a
// frozen server the progress window paints and "Cancelar" answers.
TEST_F(Servidor, SomasDoAnexoComServidorCongeladoPodemSerCanceladas)
{
    SqlConnection c;
    conecta(c, env.database());
    Observacao obs;
    ContaPinturas contador(&obs.pinturas);
    int pinturasAntes = -1;
    bool respondeu = false;
    QString erro;
    try {
        MostraAguarde(nullptr, [&] {
            FrmAguarde->installEventFilter(&contador);
            SomasAnexo somas(c);
            const int rec = somas.fonte(FonteSoma{
                QStringLiteral("SELECT SUM(r.VAREC) FROM RECEIT r WHERE ({C}) AND EXTRACT(MONTH FROM r.DTLAN) "
                               "BETWEEN {DE} AND {ATE}"),
                QStringLiteral("RECEIT r"), QStringLiteral("r.VAREC"), QString(), QStringLiteral("r.DTLAN")});
            for (int b = 1; b <= 6; ++b) somas.pede(rec, QStringLiteral("r.FICHA > 0"), 2 * b - 1, 2 * b);
            ::kill(static_cast<pid_t>(server->pid()), SIGSTOP);
            QTimer::singleShot(300, [&] {
                pinturasAntes = obs.pinturas;
                if (FrmAguarde) FrmAguarde->update();
            });
            QTimer::singleShot(700, [&] {
                if (!FrmAguarde) return;
                respondeu = FrmAguarde->btnCancelar()->isEnabled();
                clica(FrmAguarde->btnCancelar());
                respondeu = respondeu && !FrmAguarde->btnCancelar()->isEnabled();
            });
            QTimer::singleShot(1200, [&] { ::kill(static_cast<pid_t>(server->pid()), SIGCONT); });
            somas.executa();
        });
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("A operação foi cancelada pelo usuário."))) << erro.toStdString();
    EXPECT_GT(obs.pinturas, pinturasAntes) << "the progress window did not paint while the sums waited";
    EXPECT_TRUE(respondeu) << "the cancel button did not answer";
    EXPECT_EQ(FrmAguarde, nullptr);
}

TEST_F(Servidor, CancelarInterrompeUmaConsultaLongaPeloServidor)
{
    SqlConnection c;
    conecta(c, env.database());
    QElapsedTimer relogio;
    QString erro;
    try {
        MostraAguarde(nullptr, [&] {
            QTimer::singleShot(300, [&] {
                if (FrmAguarde) clica(FrmAguarde->btnCancelar());
            });
            relogio.start();
            c.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C"));
        });
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    // One sentence: the engine's own text only says the same in English.
    EXPECT_EQ(erro, QStringLiteral("A operação foi cancelada pelo usuário."));
    EXPECT_LT(relogio.elapsed(), 3000);
    EXPECT_EQ(mensagem([&] { EXPECT_EQ(c.selectValue(kConta).toInt(), 1); }), QStringLiteral("(sem erro)"));
}

TEST_F(Servidor, CancelarComServidorQueNaoVoltaLiberaAJanela)
{
    espera::defineTempoDeGraca(1000);
    SqlConnection c;
    conecta(c, env.database());
    ASSERT_EQ(c.selectValue(kConta).toInt(), 1);

    QElapsedTimer relogio;
    QString erro;
    try {
        MostraAguarde(nullptr, [&] {
            ::kill(static_cast<pid_t>(server->pid()), SIGSTOP);
            QTimer::singleShot(500, [&] {
                if (FrmAguarde) clica(FrmAguarde->btnCancelar());
            });
            relogio.start();
            c.selectValue(kConta);
        });
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    const qint64 ms = relogio.elapsed();
    EXPECT_TRUE(erro.startsWith(QStringLiteral("A operação foi cancelada pelo usuário."))) << erro.toStdString();
    EXPECT_LT(ms, 10000) << "the wait did not end with the server still frozen";
    // The server resumes: the next action attaches again.
    ::kill(static_cast<pid_t>(server->pid()), SIGCONT);
    EXPECT_EQ(mensagem([&] { EXPECT_EQ(c.selectValue(kConta).toInt(), 1); }), QStringLiteral("(sem erro)"));
}

} // namespace

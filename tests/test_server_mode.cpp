// The "host/port:path" connection mode against a private Firebird server on
// 127.0.0.1 (see tests/support/fbserver.h), with the program's user name and
// a password chosen here.
#include "dataset.h"
#include "f_Anexo1.h"
#include "fbserver.h"
#include "sqldb.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("KRDBRIX8");
const QString kPassword = QStringLiteral("Tst-7q!x"); // this test's own server only

FbServer* server = nullptr;
QString skipReason;
TestEnv env;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = new FbServer;
        // Before anything touches Firebird in this process.
        if (!server->usePrivateRoot(&skipReason)) return;
        env = makeTestEnv(2006, false); // a private copy: the server opens it alone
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

class ServerMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server || !server->running()) GTEST_SKIP() << "servidor Firebird indisponível: " << skipReason.toStdString();
    }
};

TEST_F(ServerMode, ConnectsThroughTcpAndReads)
{
    SqlConnection c;
    c.params().database = server->dsn(env.database());
    c.params().userName = kUser;
    c.params().password = kPassword;
    c.params().roleName = QStringLiteral("RoleName");
    c.params().clientLibrary = QStringLiteral("gds32.DLL");
    ASSERT_NO_THROW(c.open());
    // It really is a network attachment.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                  .toString()
                  .left(4),
              QStringLiteral("TCPv"));
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString(), kUser);
    ClientDataSet cli;
    c.select(QStringLiteral("SELECT * FROM CADCLI"), cli);
    ASSERT_EQ(cli.recordCount(), 1);
    EXPECT_EQ(cli.fieldByName("CLNT1").asString(), QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    const Money apagar = c.selectValue(QStringLiteral("SELECT SUM(APAGAR) FROM CALCULA_APAGAR('12/31/2006')")).toMoney();
    EXPECT_GT(apagar, Money());
    // The only write of the program.
    c.startTransaction();
    EXPECT_EQ(c.execute(QStringLiteral("UPDATE PARAMEDU SET RD = 'F'")), 1);
    c.commit();
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT RD FROM PARAMEDU")).toString(), QStringLiteral("F"));
}

TEST_F(ServerMode, PasswordFromIscPasswordWhenNotGiven)
{
    qputenv("ISC_PASSWORD", kPassword.toUtf8());
    SqlConnection c;
    c.params().database = server->dsn(env.database());
    c.params().userName = kUser;
    EXPECT_NO_THROW(c.open());
    EXPECT_TRUE(c.connected());
    qunsetenv("ISC_PASSWORD");
}

TEST_F(ServerMode, WrongPasswordIsRefusedWithoutShowingIt)
{
    qunsetenv("ISC_PASSWORD");
    for (const QString& pwd : {QStringLiteral("errada-123"), QString()}) {
        SqlConnection c;
        c.params().database = server->dsn(env.database());
        c.params().userName = kUser;
        c.params().password = pwd;
        try {
            c.open();
            FAIL() << "connected with a wrong password";
        } catch (const SqlError& e) {
            const std::string msg = e.what();
            EXPECT_FALSE(msg.empty());
            if (!pwd.isEmpty()) EXPECT_EQ(msg.find(pwd.toStdString()), std::string::npos) << msg;
        }
        EXPECT_FALSE(c.connected());
    }
}

TEST_F(ServerMode, MissingFileOnTheServer)
{
    SqlConnection c;
    c.params().database = server->dsn(env.dataDir + QStringLiteral("BRIX1999.FDB"));
    c.params().userName = kUser;
    c.params().password = kPassword;
    EXPECT_THROW(c.open(), SqlError);
}

// ---- workstations sharing the data folder -----------------------------------------
//
// Each user is a process of its own (tools/figura_usuario) on one figure
// file of a shared folder, as two workstations are.

QString ferramenta()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/figura_usuario");
}

bool esperaArquivo(const QString& nome, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(nome)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(2);
    }
    return true;
}

class PastaCompartilhada : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta_.isValid());
        ASSERT_TRUE(QFileInfo(ferramenta()).isExecutable()) << ferramenta().toStdString();
        ClientDataSet ds;
        CriaAnexo1(ds, pasta_.path());
        arquivo_ = pasta_.filePath(QStringLiteral("NORVA_Anexo1_Receita.xml"));
    }

    std::unique_ptr<QProcess> usuario(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(ferramenta(), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Types `valor` into PREVISAO_ANUAL of row `id`, then waits for the
    // signal "vai" before saving.
    std::unique_ptr<QProcess> digita(const QString& quem, const QString& id, const QString& valor)
    {
        return usuario({QStringLiteral("digita"), arquivo_, id, QStringLiteral("PREVISAO_ANUAL"), valor,
                        QStringLiteral("--pronto"), pasta_.filePath(quem + QStringLiteral(".pronto")),
                        QStringLiteral("--espera"), pasta_.filePath(QStringLiteral("vai")), QStringLiteral("--resposta"),
                        QStringLiteral("s")});
    }
    static QString termina(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    void saoTodosProntos(const QStringList& quem)
    {
        for (const QString& q : quem) ASSERT_TRUE(esperaArquivo(pasta_.filePath(q + QStringLiteral(".pronto"))));
        QFile vai(pasta_.filePath(QStringLiteral("vai")));
        ASSERT_TRUE(vai.open(QIODevice::WriteOnly));
    }
    Value campo(const QString& id, const QString& nome)
    {
        ClientDataSet ds;
        ds.loadFromFile(arquivo_);
        EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(id)));
        return ds.fieldByName(nome).value();
    }
    // Only the figure files remain: no lock, no temporary file.
    void semSobras()
    {
        const QStringList nomes = QDir(pasta_.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(nomes.filter(QStringLiteral(".lock")), QStringList()) << nomes.join(u' ').toStdString();
        EXPECT_EQ(nomes.filter(QStringLiteral(".tmp")), QStringList()) << nomes.join(u' ').toStdString();
    }

    // Types `valor` into PREVISAO_ANUAL of row `id` and saves at once, with
    // the options `mais`; `antes` goes before the tool (another process runs it).
    std::unique_ptr<QProcess> grava(const QString& id, const QString& valor, const QStringList& mais = {},
                                    const QStringList& antes = {})
    {
        const QStringList args = QStringList{QStringLiteral("digita"), arquivo_, id, QStringLiteral("PREVISAO_ANUAL"), valor} + mais;
        if (antes.isEmpty())
            return usuario(args);
        auto p = std::make_unique<QProcess>();
        p->start(antes.first(), antes.mid(1) + QStringList{ferramenta()} + args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Another user's figure saved straight onto the file.
    void outroUsuarioGrava(const QString& id, const QString& valor)
    {
        ClientDataSet ds;
        ds.loadFromFile(arquivo_);
        ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(id)));
        ds.edit();
        ds.fieldByName(QStringLiteral("PREVISAO_ANUAL")).setAsString(valor);
        ds.post();
        ds.saveToFile();
    }
    Money previsao(const QString& id) { return campo(id, QStringLiteral("PREVISAO_ANUAL")).toMoney(); }

    QTemporaryDir pasta_;
    QString arquivo_;
};

TEST_F(PastaCompartilhada, OsValoresDosDoisUsuariosFicam)
{
    auto a = digita(QStringLiteral("a"), QStringLiteral("00040"), QStringLiteral("111"));
    auto b = digita(QStringLiteral("b"), QStringLiteral("00050"), QStringLiteral("222"));
    saoTodosProntos({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(termina(*a), QString());
    EXPECT_EQ(termina(*b), QString());
    EXPECT_EQ(campo(QStringLiteral("00040"), QStringLiteral("PREVISAO_ANUAL")), Value(Money::fromUnits(111)));
    EXPECT_EQ(campo(QStringLiteral("00050"), QStringLiteral("PREVISAO_ANUAL")), Value(Money::fromUnits(222)));
    semSobras();
}

TEST_F(PastaCompartilhada, AMesmaCelulaAlteradaPelosDoisPergunta)
{
    auto a = digita(QStringLiteral("a"), QStringLiteral("00040"), QStringLiteral("111"));
    auto b = digita(QStringLiteral("b"), QStringLiteral("00040"), QStringLiteral("222"));
    saoTodosProntos({QStringLiteral("a"), QStringLiteral("b")});
    const QString pa = termina(*a), pb = termina(*b);
    // The one that saved second is asked, once, and keeps its value.
    ASSERT_TRUE(pa.isEmpty() != pb.isEmpty()) << pa.toStdString() << " | " << pb.toStdString();
    const bool aPerguntado = !pa.isEmpty();
    const QString esperada = QStringLiteral("O valor da linha IPTU (PREVISAO_ANUAL) foi alterado por outro usuário para %1. "
                                            "Manter o seu valor %2?")
                                 .arg(aPerguntado ? QStringLiteral("222,00") : QStringLiteral("111,00"),
                                      aPerguntado ? QStringLiteral("111,00") : QStringLiteral("222,00"));
    EXPECT_EQ(aPerguntado ? pa : pb, esperada);
    EXPECT_EQ(campo(QStringLiteral("00040"), QStringLiteral("PREVISAO_ANUAL")),
              Value(Money::fromUnits(aPerguntado ? 111 : 222)));
    semSobras();
}

TEST_F(PastaCompartilhada, AtualizacaoDuranteAGravacaoDeOutroMantemAGravacao)
{
    // A caption the refresh puts back, so that the refresh really rewrites the file.
    {
        ClientDataSet ds;
        ds.loadFromFile(arquivo_);
        ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(QStringLiteral("00050"))));
        ds.edit();
        ds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("antigo"));
        ds.post();
        ds.saveToFile();
    }
    // The user's save takes its time (a slow network folder) ...
    auto a = usuario({QStringLiteral("digita"), arquivo_, QStringLiteral("00040"), QStringLiteral("PREVISAO_ANUAL"),
                      QStringLiteral("111"), QStringLiteral("--atraso"), QStringLiteral("700")});
    ASSERT_TRUE(esperaArquivo(FileWriteLock::lockFileFor(arquivo_)));
    // ... and a report's refresh of the same file starts in the middle of it.
    auto r = usuario({QStringLiteral("atualiza"), pasta_.path()});
    termina(*a);
    termina(*r);
    EXPECT_EQ(campo(QStringLiteral("00040"), QStringLiteral("PREVISAO_ANUAL")), Value(Money::fromUnits(111)));
    EXPECT_EQ(campo(QStringLiteral("00050"), QStringLiteral("NOME")), Value(QStringLiteral("   ISSQN")));
    semSobras();
}

// A lock is never taken from a holder that is still working, however long it
// takes. Each case: the first user's save is slowed (a slow network folder)
// far beyond the stale period, and a second user, who may look like another
// workstation, saves a figure of another row during it.
TEST_F(PastaCompartilhada, UmaTravaDeQuemAindaGravaNuncaETomada)
{
    // A process of a PID namespace of its own: another workstation whose
    // host name is the same, whose process ids say nothing about ours.
    const bool semRoot = ::geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"),
                                                               {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("true")}) != 0;
    struct Caso {
        const char* oQue;
        QStringList primeiro;  // options of the first user (the slow save)
        QStringList segundo;   // options of the second user
        QStringList antes;     // what the second user's process runs under
    };
    const QStringList lento{QStringLiteral("--atraso"), QStringLiteral("2500"), QStringLiteral("--vencimento"), QStringLiteral("500")};
    const Caso casos[] = {
        {"gravação mais lenta que o período de abandono", lento, {QStringLiteral("--vencimento"), QStringLiteral("500")}, {}},
        {"estação com o relógio 11 minutos adiantado", {QStringLiteral("--atraso"), QStringLiteral("2500")},
         {QStringLiteral("--relogio"), QString::number(11 * 60 * 1000)}, {}},
        {"estação com o mesmo nome de máquina", {QStringLiteral("--atraso"), QStringLiteral("2500")}, {},
         {QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork")}},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.oQue);
        if (!c.antes.isEmpty() && semRoot) {
            std::printf("[  PULADO  ] %s: sem root ou sem unshare --pid para um espaço de processos próprio\n", c.oQue);
            continue;
        }
        ++n;
        const QString a = QString::number(100 + n), b = QString::number(200 + n);
        auto primeiro = grava(QStringLiteral("00040"), a, c.primeiro);
        ASSERT_TRUE(esperaArquivo(FileWriteLock::lockFileFor(arquivo_)));
        auto segundo = grava(QStringLiteral("00050"), b, c.segundo, c.antes);
        termina(*primeiro);
        termina(*segundo);
        EXPECT_EQ(previsao(QStringLiteral("00040")), Money::fromUnits(100 + n));
        EXPECT_EQ(previsao(QStringLiteral("00050")), Money::fromUnits(200 + n)) << "a figura do segundo usuário se perdeu";
        semSobras();
    }
}

// A question left open holds no lock: two other users save meanwhile, and the
// answer is applied onto the file as they left it. The question stays open
// five times the stale period (2.5 s, the period set to 500 ms).
TEST_F(PastaCompartilhada, UmaPerguntaAbertaNaoSeguraATrava)
{
    const QStringList vencimento{QStringLiteral("--vencimento"), QStringLiteral("500")};
    auto a = usuario(QStringList{QStringLiteral("digita"), arquivo_, QStringLiteral("00040"), QStringLiteral("PREVISAO_ANUAL"),
                                 QStringLiteral("111"), QStringLiteral("--pronto"), pasta_.filePath(QStringLiteral("a.pronto")),
                                 QStringLiteral("--espera"), pasta_.filePath(QStringLiteral("vai")), QStringLiteral("--resposta"),
                                 QStringLiteral("s"), QStringLiteral("--demora-resposta"), QStringLiteral("2500"),
                                 QStringLiteral("--perguntando"), pasta_.filePath(QStringLiteral("a.perguntando"))} +
                     vencimento);
    ASSERT_TRUE(esperaArquivo(pasta_.filePath(QStringLiteral("a.pronto"))));
    // The same cell changed by another user: the first one will be asked.
    outroUsuarioGrava(QStringLiteral("00040"), QStringLiteral("999"));
    {
        QFile vai(pasta_.filePath(QStringLiteral("vai")));
        ASSERT_TRUE(vai.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(esperaArquivo(pasta_.filePath(QStringLiteral("a.perguntando"))));
    auto b = grava(QStringLiteral("00050"), QStringLiteral("222"), vencimento);
    auto c = grava(QStringLiteral("00060"), QStringLiteral("333"), vencimento);
    EXPECT_EQ(termina(*b), QString());
    EXPECT_EQ(termina(*c), QString());
    EXPECT_EQ(termina(*a), QStringLiteral("O valor da linha IPTU (PREVISAO_ANUAL) foi alterado por outro usuário para 999,00. "
                                          "Manter o seu valor 111,00?"));
    EXPECT_EQ(previsao(QStringLiteral("00040")), Money::fromUnits(111));
    EXPECT_EQ(previsao(QStringLiteral("00050")), Money::fromUnits(222));
    EXPECT_EQ(previsao(QStringLiteral("00060")), Money::fromUnits(333));
    semSobras();
}

} // namespace

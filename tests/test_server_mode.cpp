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

#include <memory>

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

} // namespace

// The "host/port:path" connection mode against a private Firebird server on
// 127.0.0.1 (see tests/support/fbserver.h), with the program's user name and
// a password chosen here.
#include "dataset.h"
#include "fbserver.h"
#include "sqldb.h"
#include "testdb.h"

#include <gtest/gtest.h>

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

} // namespace

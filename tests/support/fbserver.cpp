/*
 * Runs a private Firebird server for tests on a free loopback port. usePrivateRoot builds a
 * temporary root holding copies of the system's message, plugin and charset files and a
 * firebird.conf with test settings appended. start creates the security database from the engine's
 * script if it is absent and adds the requested user. launch then starts the server and waits
 * until its port accepts connections. restart relaunches on the same root and port; stop ends the
 * process and clears the root.
 */
#include "fbserver.h"

#include "schema.h"
#include "sqldb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <unistd.h>

namespace {

const char* const kServer = "/usr/sbin/firebird";
const char* const kSystemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kSecuritySql = "/usr/share/firebird/3.0/security.sql";

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reports. Any
// failure returns 0, which usePrivateRoot treats as an error.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool copy(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Wraps the text in single quotes for SQL, doubling any inner quote: it's becomes 'it''s'.
QString quoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

FbServer::FbServer() = default;

FbServer::~FbServer() { stop(); }

bool FbServer::usePrivateRoot(QString* why)
{
    const QString sys = QString::fromLatin1(kSystemRoot);
    if (!QFileInfo(QString::fromLatin1(kServer)).isExecutable()) {
        if (why) *why = QStringLiteral("%1 não está instalado (pacote firebird3.0-server)").arg(QLatin1String(kServer));
        return false;
    }
    if (!QFileInfo::exists(QString::fromLatin1(kSecuritySql))) {
        if (why) *why = QStringLiteral("%1 não encontrado").arg(QLatin1String(kSecuritySql));
        return false;
    }
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/norva-test-fbroot-XXXXXX"));
    if (!tmp.isValid()) {
        if (why) *why = QStringLiteral("não foi possível criar a pasta do servidor");
        return false;
    }
    // Auto-removal is turned off because root_ must outlive this function; stop removes the
    // folder.
    tmp.setAutoRemove(false);
    root_ = tmp.path();
    // The port is chosen before the configuration is written, since firebird.conf and dsn both use
    // it.
    port_ = freePort();
    QDir(root_).mkpath(QStringLiteral("intl"));
    QDir(root_).mkpath(QStringLiteral("lock"));
    const bool copied = copy(sys + QStringLiteral("/plugins.conf"), root_ + QStringLiteral("/plugins.conf"))
        && copy(sys + QStringLiteral("/firebird.msg"), root_ + QStringLiteral("/firebird.msg"))
        && copy(sys + QStringLiteral("/intl/fbintl.conf"), root_ + QStringLiteral("/intl/fbintl.conf"))
        && copy(sys + QStringLiteral("/intl/libfbintl.so"), root_ + QStringLiteral("/intl/libfbintl.so"));
    QFile sysConf(sys + QStringLiteral("/firebird.conf"));
    QByteArray conf;
    // An unreadable system firebird.conf leaves conf empty, and only the test settings are
    // written.
    if (sysConf.open(QIODevice::ReadOnly)) conf = sysConf.readAll();
    // Later lines win: the system's settings, then ours.
    conf += QStringLiteral("\n# private test server\n"
                           "RemoteServicePort = %1\n"
                           "RemoteBindAddress = 127.0.0.1\n"
                           "ServerMode = Super\n"
                           "SecurityDatabase = %2/security3.fdb\n"
                           "AuthServer = Srp\n"
                           "AuthClient = Srp, Legacy_Auth\n"
                           "UserManager = Srp\n"
                           "WireCrypt = Enabled\n")
                .arg(port_)
                .arg(root_)
                .toUtf8();
    QFile out(root_ + QStringLiteral("/firebird.conf"));
    const bool written = out.open(QIODevice::WriteOnly) && out.write(conf) == conf.size();
    out.close();
    QFile dbconf(root_ + QStringLiteral("/databases.conf"));
    const bool written2 = dbconf.open(QIODevice::WriteOnly) && dbconf.write("# none\n") > 0;
    dbconf.close();
    // port_ == 0 means freePort found no port.
    if (!copied || !written || !written2 || port_ == 0) {
        if (why) *why = QStringLiteral("não foi possível preparar a pasta do servidor %1").arg(root_);
        return false;
    }
    // Setting FIREBIRD in this process as well makes its own connections, such as the security
    // database set-up in start, use the private root.
    qputenv("FIREBIRD", QFile::encodeName(root_));
    return true;
}

bool FbServer::start(const QString& user, const QString& password, QString* why)
{
    // usePrivateRoot runs only while no root is set, so the root from an earlier call is reused.
    if (root_.isEmpty() && !usePrivateRoot(why)) return false;
    const QString sec = root_ + QStringLiteral("/security3.fdb");
    try {
        // The security database from the engine's own script, without its
        // built-in administrator record and without linger (the server must
        // be able to open it as soon as we let it go).
        if (!QFileInfo::exists(sec)) {
            SqlConnection::createDatabase(sec, QStringLiteral("SYSDBA"), QString(), QStringLiteral("NONE"), 8192, false);
            QFile f(QString::fromLatin1(kSecuritySql));
            if (!f.open(QIODevice::ReadOnly)) throw SqlError("security.sql ilegível");
            const QString script = QString::fromUtf8(f.readAll());
            SqlConnection c;
            c.params().database = sec;
            c.params().userName = QStringLiteral("SYSDBA");
            c.open();
            for (const QString& stmt : db::splitSqlScript(script)) {
                // Whitespace is collapsed and the text upper-cased before matching. For example, "
                // alter  database set linger to 60" becomes "ALTER DATABASE SET LINGER TO 60" and
                // is skipped.
                const QString up = stmt.simplified().toUpper();
                if (up == QLatin1String("COMMIT") || up.startsWith(QLatin1String("ALTER DATABASE SET LINGER"))
                    || up.startsWith(QLatin1String("INSERT INTO PLG$USERS")))
                    continue;
                c.execute(stmt);
            }
            c.close();
        }
        SqlConnection c;
        c.params().database = sec;
        c.params().userName = QStringLiteral("SYSDBA");
        c.open();
        // CREATE OR ALTER means a repeated start with the same user only resets the password. The
        // user name goes in unquoted, so it must be a plain identifier.
        c.execute(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2 USING PLUGIN Srp").arg(user, quoted(password)));
        c.close();
    } catch (const std::exception& e) {
        if (why) *why = QStringLiteral("base de segurança: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }

    return launch(why);
}

bool FbServer::launch(QString* why)
{
    proc_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server gets the private root and lock folder, and ISC_PASSWORD from the caller's
    // environment is not passed on.
    env.insert(QStringLiteral("FIREBIRD"), root_);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root_ + QStringLiteral("/lock"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    proc_->setProcessEnvironment(env);
    // With merged channels, the exit message below includes the server's error output too.
    proc_->setProcessChannelMode(QProcess::MergedChannels);
    proc_->start(QString::fromLatin1(kServer), {QStringLiteral("-p"), QString::number(port_)});
    if (!proc_->waitForStarted(5000)) {
        if (why) *why = QStringLiteral("o servidor não iniciou: %1").arg(proc_->errorString());
        proc_.reset();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms for up to 15 s. A server that exits fails at once with its output; one
    // still not listening at the deadline is stopped.
    while (t.elapsed() < 15000) {
        if (proc_->state() != QProcess::Running) {
            if (why) *why = QStringLiteral("o servidor terminou: %1").arg(QString::fromLocal8Bit(proc_->readAll()));
            proc_.reset();
            return false;
        }
        if (accepts(port_)) return true;
        QThread::msleep(50);
    }
    if (why) *why = QStringLiteral("o servidor não abriu a porta %1 em 15 s").arg(port_);
    stop();
    return false;
}

void FbServer::stopProcess()
{
    if (!proc_) return;
    if (proc_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(proc_->processId()), SIGCONT);
        proc_->terminate();
        if (!proc_->waitForFinished(5000)) {
            proc_->kill();
            proc_->waitForFinished(2000);
        }
    }
    // Unlike stop, this keeps root_ and port_, so restart relaunches on the same files and port.
    proc_.reset();
}

bool FbServer::restart(QString* why)
{
    stopProcess();
    // root_ is empty before the first successful root set-up and after stop.
    if (root_.isEmpty()) {
        if (why) *why = QStringLiteral("o servidor nunca foi iniciado");
        return false;
    }
    return launch(why);
}

// Returns 0 when no process is held.
qint64 FbServer::pid() const { return proc_ ? proc_->processId() : 0; }

bool FbServer::running() const { return proc_ && proc_->state() == QProcess::Running; }

void FbServer::stop()
{
    if (proc_) {
        if (proc_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(proc_->processId()), SIGCONT);   // a frozen server cannot end
            proc_->terminate();
            if (!proc_->waitForFinished(5000)) {
                proc_->kill();
                proc_->waitForFinished(2000);
            }
        }
        proc_.reset();
    }
    // Only a folder whose path carries the temporary-name prefix is deleted. Clearing root_ makes
    // a later start build a new root with a new port.
    if (!root_.isEmpty() && root_.contains(QLatin1String("norva-test-fbroot-"))) QDir(root_).removeRecursively();
    root_.clear();
}

QString FbServer::dsn(const QString& databasePath) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(databasePath);
}

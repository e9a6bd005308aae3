#pragma once
// A private Firebird server for tests of the server connection mode.
//
// start() builds a Firebird root folder of its own (configuration copied
// from the system's, listening only on 127.0.0.1 on a free port, its own
// security database with one user and a password the test chooses, its
// own lock folder) and runs /usr/sbin/firebird on it. stop() (also run by
// the destructor) ends the server within a few seconds and deletes the
// folder.
//
// usePrivateRoot() must run before anything in the process touches
// Firebird: it points the process's own client (and its embedded engine)
// at the private root, which is how the user is created without touching
// the system's security database. Test executables that use FbServer
// therefore call it first (e.g. from a ::testing::Environment).
#include <QProcess>
#include <QString>
#include <memory>

class FbServer {
public:
    FbServer();
    ~FbServer();
    FbServer(const FbServer&) = delete;
    FbServer& operator=(const FbServer&) = delete;

    // Creates the private root and sets FIREBIRD for this process. False
    // (with the reason) when the server is not installed.
    bool usePrivateRoot(QString* why);
    // Creates the security database with `user`/`password` and starts the
    // server. False with the reason when it cannot.
    bool start(const QString& user, const QString& password, QString* why);
    void stop();

    // Ends the server process but keeps its folder and port, and starts it
    // again on them (a server that goes away and comes back).
    void stopProcess();
    bool restart(QString* why);
    // The server's process id (SIGSTOP/SIGCONT freeze and resume it).
    qint64 pid() const;

    bool running() const;
    int port() const { return port_; }
    QString root() const { return root_; }
    // "127.0.0.1/<port>:<path>"
    QString dsn(const QString& databasePath) const;

private:
    bool launch(QString* why);
    QString root_;
    int port_ = 0;
    std::unique_ptr<QProcess> proc_;
};

#pragma once
// Connection to a Firebird database through the engine's own client API
// (firebird/Interface.h). NUMERIC/DECIMAL columns arrive as scaled integers
// and become Money exactly; nothing goes through a double.
#include "value.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class ClientDataSet;
struct FieldDef;

// what() says in Portuguese what happened, with the engine's own status text
// after it. code() is the status's first engine code, kind() the one that
// names what happened (a file in use, a cancelled statement, a lost
// connection), lostConnection() whether the connection no longer works.
class SqlError : public std::runtime_error {
public:
    SqlError(const std::string& msg, int code = 0, bool lostConnection = false, int kind = 0)
        : std::runtime_error(msg), code_(code), kind_(kind ? kind : code), lost_(lostConnection) {}
    int code() const { return code_; }
    int kind() const { return kind_; }
    bool lostConnection() const { return lost_; }
    // The statement was cancelled (the user's "Cancelar").
    bool cancelled() const { return kind_ == 335544794; }
private:
    int code_;
    int kind_;
    bool lost_;
};

struct ConnectionParams {
    // A plain path opens the file with the embedded engine; "host:path" or
    // "host/port:path" goes to a server.
    QString database;
    QString userName;
    QString password;          // never logged nor shown
    QString roleName;
    QString charset = QStringLiteral("UTF8");
    int sqlDialect = 3;
    // Client library named by the configuration ("gds32.DLL", "fbclient.dll",
    // a .so path...). The Windows names map to the installed Firebird client.
    QString clientLibrary;
};

class SqlConnection {
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    ConnectionParams& params() { return params_; }
    const ConnectionParams& params() const { return params_; }

    // Runs before every open (the place for the caller's connection set-up).
    std::function<void(SqlConnection&)> beforeConnect;

    void open();               // throws SqlError
    void close();              // rolls back an open transaction
    bool connected() const;

    // Runs a select and puts its columns and rows into `out` (which is
    // opened, positioned on the first row). Column names are the engine's
    // aliases. Types: NUMERIC/DECIMAL -> Money (scale <= 4), SMALLINT and
    // INTEGER -> Integer, BIGINT -> LargeInt, FLOAT/DOUBLE -> Float,
    // CHAR/VARCHAR -> String (size = characters), text BLOB -> Memo,
    // DATE -> Date, TIMESTAMP -> DateTime.
    void select(const QString& sql, ClientDataSet& out, const std::vector<Value>& params = {});
    // Sees every statement text sent through select, selectEach,
    // selectValue and execute, with the connection it goes to, before it is
    // sent (for the measuring tools; empty by default).
    static std::function<void(const SqlConnection&, const QString&)> onStatement;
    // BLOB values read so far by this process, each with its own calls to
    // the engine (open, read, close): for the measuring tools.
    static long long blobsRead();

    // Runs a select and hands each row to `eachRow` as it is fetched,
    // keeping none; `defs` gets the columns (as select() gives them), also
    // when there is no row. When the connection is lost and made again in
    // the middle, `restart` is called and the rows come again from the first.
    void selectEach(const QString& sql, std::vector<FieldDef>& defs, const std::function<void(std::vector<Value>&&)>& eachRow,
                    const std::function<void()>& restart = {});
    // First column of the first row; null when no row.
    Value selectValue(const QString& sql, const std::vector<Value>& params = {});
    // Executes a statement that returns no rows; inside the open
    // transaction when there is one, else in its own committed transaction.
    // Returns the number of rows affected.
    int execute(const QString& sql, const std::vector<Value>& params = {});

    // Explicit transaction (read committed, wait on locks).
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // A prepared statement executed many times in the open transaction
    // (bulk loading by the data generator).
    class Statement {
    public:
        virtual ~Statement() = default;
        virtual void execute(const std::vector<Value>& params) = 0;
    };
    std::unique_ptr<Statement> prepare(const QString& sql);

    // Creates a new database file (embedded), SQL dialect 3, default
    // character set `charset`, then leaves it closed.
    static void createDatabase(const QString& path, const QString& userName, const QString& password,
                               const QString& charset = QStringLiteral("WIN1252"), int pageSize = 8192);
    // The same, choosing whether the engine waits for every page write to
    // reach the disk (forced writes; on in the form above). Generated
    // test and demo databases are built with it off, which is much faster.
    static void createDatabase(const QString& path, const QString& userName, const QString& password,
                               const QString& charset, int pageSize, bool forcedWrites);

    struct Impl;
private:
    ConnectionParams params_;
    std::unique_ptr<Impl> d_;
};

// Shuts the database engine down as on a signal: every attachment of every
// loaded client is cut (a thread waiting on the engine returns with an
// error) and connections only forget their objects from then on. Returns
// when the shutdown is over or after `timeoutMs`.
void shutdownDatabaseEngine(unsigned timeoutMs);

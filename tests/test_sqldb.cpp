// SqlConnection against real Firebird databases (embedded engine).
#include "dataset.h"
#include "literais.h"
#include "sqldb.h"
#include "testdb.h"
#include "generator.h"
#include "schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A scratch database with one table of every kind the program reads.
class ScratchDb : public ::testing::Test {
protected:
    // Runs once for the whole fixture. It creates the database file in a fresh temporary
    // directory, then creates both tables through a local connection used only for this DDL. The
    // tables outlive every test, because all tests share the same file; SetUp empties them before
    // each test.
    static void SetUpTestSuite()
    {
        // QTemporaryDir replaces the XXXXXX with a unique name, so concurrent runs get separate
        // files. It is allocated on the heap so it outlives this function, and it lives until
        // TearDownTestSuite deletes it.
        dir_ = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/norva-test-sqldb-XXXXXX"));
        path_ = dir_->path() + QStringLiteral("/SCRATCH.FDB");
        // WIN1252 as the character set is what the OCTET_LENGTH check in
        // SelectFillsDataSetWithTypes relies on: one byte per stored character. 8192 is the page
        // size.
        SqlConnection::createDatabase(path_, QStringLiteral("SYSDBA"), QString(), QStringLiteral("WIN1252"), 8192, false);
        SqlConnection c;
        c.params().database = path_;
        c.open();
        // The columns give one of each field type that SelectFillsDataSetWithTypes checks. NOME's
        // WIN_PTBR collation is what lets the unaccented upper-case comparison in that test match
        // the accented name.
        c.execute(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V2 NUMERIC(15,2), V4 NUMERIC(18,4), "
                                 "NOME VARCHAR(60) COLLATE WIN_PTBR, FLAG CHAR(5), DT DATE, TS TIMESTAMP, BIG BIGINT, "
                                 "F DOUBLE PRECISION, MEMO BLOB SUB_TYPE TEXT)"));
        // U has only a NOT NULL primary key, so inserting NULL into it is an easy way to make a
        // statement fail inside a transaction.
        c.execute(QStringLiteral("CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY)"));
    }
    static void TearDownTestSuite()
    {
        // QTemporaryDir removes its directory, database file included, when destroyed. Nulling the
        // pointer keeps a second teardown from deleting it twice.
        delete dir_;
        dir_ = nullptr;
    }
    // gtest builds a new fixture for each test, so c_ is a fresh connection every time. Emptying
    // both tables here means no test depends on rows another one left.
    void SetUp() override
    {
        c_.params().database = path_;
        c_.open();
        c_.execute(QStringLiteral("DELETE FROM T"));
        c_.execute(QStringLiteral("DELETE FROM U"));
    }

    // Static members are shared by all tests of the suite and defined outside the class just
    // below.
    static QTemporaryDir* dir_;
    static QString path_;
    SqlConnection c_;
};

QTemporaryDir* ScratchDb::dir_ = nullptr;
QString ScratchDb::path_;

TEST_F(ScratchDb, MoneyRoundTripsExactly)
{
    // Each case gives one decimal text for the NUMERIC(15,2) column and one for the NUMERIC(18,4)
    // column. 0.57 and 1.15 have no exact binary form. 9999999999999.99 fills all 15 digits of V2,
    // 12345678901234.5678 fills all 18 of V4, and -0.01 and -0.0001 are the smallest negative unit
    // of each scale.
    struct Case {
        const char* v2;
        const char* v4;
    } cases[] = {
        {"0.57", "0.57"}, {"1.15", "1.15"}, {"1234567.89", "12345678901234.5678"}, {"-0.01", "-0.0001"},
        {"9999999999999.99", "-12345678901234.5678"},
    };
    // Pre-incrementing from 0 gives the rows ids 1 to 5, so the primary key never repeats.
    int id = 0;
    for (const Case& k : cases) {
        // ID is bound as int32_t to match the INTEGER column. The two money values are bound as
        // parameters here, unlike the literal used in the sum below.
        c_.execute(QStringLiteral("INSERT INTO T (ID, V2, V4) VALUES (?, ?, ?)"), {int32_t(++id), M(k.v2), M(k.v4)});
        // The case's text is streamed after the check, so a failure names the value that did not
        // round-trip.
        EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT V2 FROM T WHERE ID=?"), {int32_t(id)}).get<Money>(), M(k.v2)) << k.v2;
        EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT V4 FROM T WHERE ID=?"), {int32_t(id)}).get<Money>(), M(k.v4)) << k.v4;
    }
    // Sums come back as NUMERIC(18,2), still exact.
    c_.execute(QStringLiteral("DELETE FROM T"));
    // One hundred rows of 0.57 go in as a literal in the SQL. 100 × 0.57 is exactly 57, so any
    // rounding on the way in or in the sum shows up as a mismatch.
    for (int i = 1; i <= 100; ++i) c_.execute(QStringLiteral("INSERT INTO T (ID, V2) VALUES (?, 0.57)"), {int32_t(i)});
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT SUM(V2) FROM T")).get<Money>(), M("57"));
    // A literal in the SQL text, as the reports build them.
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT CAST('1234567.89' AS NUMERIC(15,2)) FROM RDB$DATABASE")).get<Money>(),
              M("1234567.89"));
}

// Inserts one row with a bound value for every column. It checks both the FieldType the dataset
// chooses for each column and the value read back.
TEST_F(ScratchDb, SelectFillsDataSetWithTypes)
{
    // 28 February 2006 is the last day of a non-leap February. The timestamp is 23:59:58 on the
    // year's last day, so a lost time part or seconds part would show.
    const QDate d(2006, 2, 28);
    const QDateTime ts(QDate(2006, 12, 31), QTime(23, 59, 58));
    // BIG gets 9000000000, above the 32-bit limit of 2147483647, so it only fits as int64_t. F
    // gets 0.25, which is exact in binary, so the plain EXPECT_EQ on a double below is reliable.
    c_.execute(QStringLiteral("INSERT INTO T (ID, V2, NOME, FLAG, DT, TS, BIG, F, MEMO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {int32_t(1), M("10.5"), QStringLiteral("Câmara Municipal de São João — Açaí"), QStringLiteral("T"), d, ts,
                int64_t(9000000000LL), 0.25, QStringLiteral("Lei nº 4.320, de 1964")});
    ClientDataSet ds;
    // COUNT(*) OVER () adds a computed column with no table behind it. Its type must still come
    // out as LargeInt.
    c_.select(QStringLiteral("SELECT ID, V2, NOME, FLAG, DT, TS, BIG, F, MEMO, COUNT(*) OVER () AS N FROM T"), ds);
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("ID").type(), FieldType::Integer);
    EXPECT_EQ(ds.fieldByName("V2").type(), FieldType::Money);
    EXPECT_EQ(ds.fieldByName("NOME").type(), FieldType::String);
    // The size is the declared VARCHAR length in characters, 60, taken from the column's metadata.
    EXPECT_EQ(ds.fieldByName("NOME").size(), 60);
    EXPECT_EQ(ds.fieldByName("DT").type(), FieldType::Date);
    EXPECT_EQ(ds.fieldByName("TS").type(), FieldType::DateTime);
    EXPECT_EQ(ds.fieldByName("BIG").type(), FieldType::LargeInt);
    EXPECT_EQ(ds.fieldByName("F").type(), FieldType::Float);
    EXPECT_EQ(ds.fieldByName("MEMO").type(), FieldType::Memo);
    EXPECT_EQ(ds.fieldByName("N").type(), FieldType::LargeInt);

    // The name has 35 characters, accented letters and an em dash among them, all present in
    // WIN1252. That is why the OCTET_LENGTH check below expects exactly 35.
    EXPECT_EQ(ds.fieldByName("NOME").asString(), QStringLiteral("Câmara Municipal de São João — Açaí"));
    EXPECT_EQ(ds.fieldByName("FLAG").asString(), QStringLiteral("T")); // CHAR(5) comes back trimmed
    EXPECT_EQ(ds.fieldByName("DT").value().get<QDate>(), d);
    EXPECT_EQ(ds.fieldByName("TS").value().get<QDateTime>(), ts);
    EXPECT_EQ(ds.fieldByName("BIG").value().get<int64_t>(), 9000000000LL);
    EXPECT_EQ(ds.fieldByName("F").value().get<double>(), 0.25);
    EXPECT_EQ(ds.fieldByName("MEMO").asString(), QStringLiteral("Lei nº 4.320, de 1964"));
    EXPECT_EQ(ds.fieldByName("V2").asMoney(), M("10.5"));

    // The accent- and case-insensitive collation of names.
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT COUNT(*) FROM T WHERE NOME = 'CAMARA MUNICIPAL DE SAO JOAO — ACAI'")).toInt(), 1);
    // Stored one byte per character in WIN1252.
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT OCTET_LENGTH(NOME) FROM T")).toInt(), 35);
}

// Covers nulls bound from a default Value, nulls read back, aggregates over no rows, and a query
// with no row at all.
TEST_F(ScratchDb, NullsAndEmptySums)
{
    // A default-constructed Value is bound as SQL NULL for a NUMERIC, a VARCHAR and a DATE column
    // alike.
    c_.execute(QStringLiteral("INSERT INTO T (ID, V2, NOME, DT) VALUES (?, ?, ?, ?)"), {int32_t(1), Value(), Value(), Value()});
    ClientDataSet ds;
    c_.select(QStringLiteral("SELECT V2, NOME, DT FROM T"), ds);
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_TRUE(ds.fieldByName("V2").isNull());
    EXPECT_TRUE(ds.fieldByName("NOME").isNull());
    EXPECT_TRUE(ds.fieldByName("DT").isNull());
    // A sum over no rows is one row holding null.
    c_.select(QStringLiteral("SELECT SUM(V2) AS S FROM T WHERE ID < 0"), ds);
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_TRUE(ds.fieldByName("S").isNull());
    // Even though the field is null, asMoney gives zero, so totals can add such a field without
    // testing for null first.
    EXPECT_TRUE(ds.fieldByName("S").asMoney().isZero());
    // No row at all.
    EXPECT_TRUE(c_.selectValue(QStringLiteral("SELECT ID FROM T WHERE ID < 0")).isNull());
    // A null bound after a value on a prepared statement.
    auto st = c_.prepare(QStringLiteral("INSERT INTO T (ID, NOME) VALUES (?, ?)"));
    // The first execute binds a string to the second slot. The next one binds null to the same
    // slot, and the check below shows the earlier "x" did not stay bound.
    st->execute({int32_t(2), QStringLiteral("x")});
    st->execute({int32_t(3), Value()});
    EXPECT_TRUE(c_.selectValue(QStringLiteral("SELECT NOME FROM T WHERE ID=3")).isNull());
}

// Exercises explicit transactions: rollback, what a second connection sees, commit, affected-row
// counts, a failing statement, and close with work still pending.
TEST_F(ScratchDb, TransactionCommitAndRollback)
{
    // Statements run inside this transaction until rollback or commit. inTransaction reports true
    // only in between.
    c_.startTransaction();
    EXPECT_TRUE(c_.inTransaction());
    c_.execute(QStringLiteral("INSERT INTO U (ID) VALUES (1)"));
    c_.rollback();
    EXPECT_FALSE(c_.inTransaction());
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 0);

    c_.startTransaction();
    // The prepared statement runs 50 times inside the open transaction, inserting ids 1 to 50.
    auto st = c_.prepare(QStringLiteral("INSERT INTO U (ID) VALUES (?)"));
    for (int i = 1; i <= 50; ++i) st->execute({int32_t(i)});
    // Another connection does not see uncommitted rows.
    SqlConnection other;
    // other is a second connection on the same file. It is used to observe what c_ has and has not
    // committed.
    other.params().database = path_;
    other.open();
    // This reads 0 before the commit and 50 after it.
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 0);
    c_.commit();
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 50);

    // Affected rows.
    EXPECT_EQ(c_.execute(QStringLiteral("UPDATE U SET ID = ID + 1000 WHERE ID <= 10")), 10);
    // A failing statement in an explicit transaction leaves it open to roll back.
    c_.startTransaction();
    // The DELETE succeeds and stays pending. The next insert violates the NOT NULL primary key and
    // throws SqlError.
    c_.execute(QStringLiteral("DELETE FROM U"));
    EXPECT_THROW(c_.execute(QStringLiteral("INSERT INTO U (ID) VALUES (NULL)")), SqlError);
    // The error does not end the transaction. The pending DELETE is still there, and rollback
    // restores all 50 rows.
    EXPECT_TRUE(c_.inTransaction());
    c_.rollback();
    // Still 50 rows. The UPDATE moved ids 1 to 10 to 1001 to 1010 but removed nothing.
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 50);
    // Closing with an open transaction rolls it back.
    c_.startTransaction();
    c_.execute(QStringLiteral("DELETE FROM U"));
    // The DELETE is uncommitted at close, so other still counts 50 afterwards.
    c_.close();
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 50);
}

// Engine errors must arrive as SqlError with a readable message and a nonzero code. The connection
// must stay usable after them, and a statement must fail once its connection is closed.
TEST_F(ScratchDb, EngineErrorsBecomeSqlError)
{
    try {
        // The message must name the missing table, so the user can see what the statement referred
        // to.
        c_.selectValue(QStringLiteral("SELECT NADA FROM TABELA_INEXISTENTE"));
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("TABELA_INEXISTENTE"), std::string::npos) << e.what();
        EXPECT_NE(e.code(), 0);
    }
    // An empty parameter list for a statement with one placeholder must raise SqlError.
    EXPECT_THROW(c_.execute(QStringLiteral("INSERT INTO U (ID) VALUES (?)"), {}), SqlError); // parameter count
    // The connection is still usable.
    EXPECT_EQ(c_.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
    // A statement prepared on a connection closed later fails cleanly.
    auto st = c_.prepare(QStringLiteral("INSERT INTO U (ID) VALUES (?)"));
    // The prepared statement outlives the connection's close. Executing it afterwards must throw
    // SqlError, and so must a new query on the closed connection.
    c_.close();
    EXPECT_THROW(st->execute({int32_t(1)}), SqlError);
    EXPECT_THROW(c_.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), SqlError);
}

// Every name here must open the shared test database: empty, with or without ".dll", and in any
// letter case. The test requires all of them to be accepted.
TEST(SqlConnection, ClientLibraryNames)
{
    // sharedTestEnv supplies a generated database used by several tests in this file.
    const QString db = sharedTestEnv().database();
    for (const char* name : {"", "gds32.DLL", "GDS32.dll", "fbclient.dll", "FBCLIENT", "fbembed.dll", "gds32"}) {
        SqlConnection c;
        c.params().database = db;
        c.params().clientLibrary = QString::fromLatin1(name);
        EXPECT_NO_THROW(c.open()) << name;
        EXPECT_TRUE(c.connected()) << name;
    }
    // A path to the client library itself.
    {
        SqlConnection c;
        c.params().database = db;
        // Both candidate paths are checked, and the last one that exists on this machine wins. If
        // neither exists, clientLibrary stays empty and the open check is skipped.
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/libfbclient.so.2", "/lib/x86_64-linux-gnu/libfbclient.so.2"})
            if (QFile::exists(QString::fromLatin1(p))) c.params().clientLibrary = QString::fromLatin1(p);
        if (!c.params().clientLibrary.isEmpty()) {
            EXPECT_NO_THROW(c.open());
        }
    }
    // An unknown name fails naming it; a file that is no client library too.
    for (const QString& name : {QStringLiteral("naoexiste.dll"), QString::fromLatin1(NORVA_SOURCE_DIR "/CMakeLists.txt")}) {
        SqlConnection c;
        c.params().database = db;
        c.params().clientLibrary = name;
        try {
            c.open();
            FAIL() << "opened with " << name.toStdString();
        } catch (const SqlError& e) {
            // The error text must contain the exact name given, so the user sees which library
            // failed to load.
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(name), -1) << e.what();
        }
        EXPECT_FALSE(c.connected());
    }
}

// Two paths must fail to open: a file of 20000 'x' bytes named like a database, and a file that
// does not exist. Neither error may contain the password.
TEST(SqlConnection, OpeningWhatIsNotADatabase)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/norva-test-sqldb-XXXXXX"));
    const QString bogus = dir.path() + QStringLiteral("/BRIX2006.FDB");
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is filled with 'x', so it has no valid database header.
        f.write(QByteArray(20000, 'x'));
    }
    for (const QString& path : {bogus, dir.path() + QStringLiteral("/NAOEXISTE.FDB")}) {
        SqlConnection c;
        c.params().database = path;
        c.params().userName = QStringLiteral("KRDBRIX8");
        // The password is set only so the check below can look for its text in the error message.
        c.params().password = QStringLiteral("s3gr3d0");
        try {
            c.open();
            FAIL() << "opened " << path.toStdString();
        } catch (const SqlError& e) {
            const std::string msg = e.what();
            EXPECT_FALSE(msg.empty());
            EXPECT_EQ(msg.find("s3gr3d0"), std::string::npos) << "password leaked: " << msg;
        }
        EXPECT_FALSE(c.connected());
    }
    // The engine is still fine afterwards.
    SqlConnection ok;
    ok.params().database = sharedTestEnv().database();
    ok.open();
    // Opening the shared database after the failed opens shows the engine is still usable. The
    // generated CADCLI holds exactly one row, as GeneratedDatabaseAndProcedures also asserts.
    EXPECT_EQ(ok.selectValue(QStringLiteral("SELECT COUNT(*) FROM CADCLI")).toInt(), 1);
    // Creating over an existing file is refused.
    EXPECT_THROW(SqlConnection::createDatabase(bogus, QStringLiteral("SYSDBA"), QString()), SqlError);
}

// Reads the generated database: the client row, a parameter, and stored procedures whose totals
// must agree with the tables they are computed from.
TEST(SqlConnection, GeneratedDatabaseAndProcedures)
{
    const TestEnv& env = sharedTestEnv();
    SqlConnection c;
    c.params().database = env.database();
    c.params().userName = QStringLiteral("KRDBRIX8");
    // A user and a role name are set, and the open must still succeed with them.
    c.params().roleName = QStringLiteral("RoleName");
    c.open();

    ClientDataSet cli;
    c.select(QStringLiteral("SELECT * FROM CADCLI"), cli);
    ASSERT_EQ(cli.recordCount(), 1);
    // The lower-case "clnt1" finds column CLNT1, so fieldByName ignores letter case.
    EXPECT_EQ(cli.fieldByName("clnt1").asString(), QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    EXPECT_EQ(cli.fieldByName("MEXER").asString(), QStringLiteral("2006"));
    EXPECT_EQ(cli.fieldByName("CID").asString(), QStringLiteral("São João das Palmeiras"));
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT RD FROM PARAMEDU")).toString(), QStringLiteral("T"));

    // Unpaid commitments at the year's end add up: to pay = processed + not processed.
    ClientDataSet ap;
    // The date is written month/day/year. The June call below writes day.month.year, and both
    // forms must be accepted by the engine.
    c.select(QStringLiteral("SELECT * FROM CALCULA_APAGAR('12/31/2006')"), ap);
    ASSERT_GT(ap.recordCount(), 0);
    EXPECT_EQ(ap.fieldByName("APAGAR").type(), FieldType::Money);
    EXPECT_EQ(ap.fieldByName("PKEMP").type(), FieldType::Integer);
    Money total, proc, nproc;
    // The usual dataset walk: first, then next until eof. The totals use Money arithmetic, so the
    // equalities below are exact.
    for (ap.first(); !ap.eof(); ap.next()) {
        total += ap.fieldByName("APAGAR").asMoney();
        proc += ap.fieldByName("PROCESSADO").asMoney();
        nproc += ap.fieldByName("NPROCESSADO").asMoney();
    }
    EXPECT_EQ(total, proc + nproc);
    // ... and equal what was committed minus what was paid in the year.
    const Money committed = c.selectValue(QStringLiteral("SELECT SUM(VADEM) FROM DESPES")).toMoney();
    const Money paid = c.selectValue(QStringLiteral("SELECT SUM(VAPAG) FROM VIEWVAPAG")).toMoney();
    // Example: if DESPES commits 1000.00 and VIEWVAPAG shows 400.00 paid, the year-end to-pay
    // total must be 600.00.
    EXPECT_EQ(total, committed - paid);
    // Earlier dates give less or equal liquidated-unpaid totals than the whole year's commitments.
    const Money june = c.selectValue(QStringLiteral("SELECT SUM(APAGAR) FROM CALCULA_APAGAR('30.06.2006')")).toMoney();
    // The check is strict, so the generated commitments must exceed what is still to pay on 30
    // June.
    EXPECT_LT(june, committed);

    ClientDataSet restos;
    // The 'P' call for January to February must give at least four rows. The first three must come
    // in the order D, D01, D02.
    c.select(QStringLiteral("SELECT * FROM STN_ANX06_440('P','01.01.2006','28.02.2006')"), restos);
    ASSERT_GE(restos.recordCount(), 4);
    EXPECT_EQ(restos.fieldByName("ADM").asString(), QStringLiteral("D"));
    // next is called without testing eof, because the ASSERT_GE above ensures these rows exist.
    restos.next();
    EXPECT_EQ(restos.fieldByName("ADM").asString(), QStringLiteral("D01"));
    EXPECT_EQ(restos.fieldByName("NOME").asString(), QStringLiteral("PODER LEGISLATIVO"));
    restos.next();
    EXPECT_EQ(restos.fieldByName("ADM").asString(), QStringLiteral("D02"));

    ClientDataSet vinc;
    // Each column wrapped in parentheses is an expression aliased back to its own name. GRP must
    // still be typed Integer.
    c.select(QStringLiteral("SELECT GRP,NOME,(RP_ANT) RP_ANT,(RP_EXER) RP_EXER, (NP_EXER) NP_EXER, (DIS_FIN) DIS_FIN, "
                            "(N_INSCR) N_INSCR FROM STN_ANX06_440_VINC"),
             vinc);
    EXPECT_GT(vinc.recordCount(), 0);
    EXPECT_EQ(vinc.fieldByName("GRP").type(), FieldType::Integer);
}

// A query written straight into a file gives the bytes that opening it and
// saving the dataset give, and the file read row by row the rows that
// loading it gives; the dataset holds no row.
TEST(SqlConnection, QueryWrittenRowByRowSameFileAsTheDataset)
{
    // Compares two ways of getting the same file: opening the dataset and calling saveToFile,
    // against streaming the query straight into a file.
    const TestEnv& env = sharedTestEnv();
    SqlConnection c;
    c.params().database = env.database();
    c.open();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/norva-test-stream-XXXXXX"));
    const QStringList consultas = {
        QStringLiteral("SELECT A.*, B.HISTO, B.PRODU, B.VENCI, C.BALCO FROM CALCULA_APAGAR('12/31/2006') A INNER JOIN DESPES B "
                       "ON B.PKEMP = A.PKEMP INNER JOIN DESDIS C ON C.FICHA = A.FICHA ORDER BY B.NEMPG"),
        QStringLiteral("SELECT PKEMP, VADEM FROM DESPES WHERE 1 = 0"),
        QStringLiteral("SELECT FICHA, TRIM(NOME) || '' AS T FROM DESDIS"),
    };
    // Three queries: a join on a procedure, an empty result from 1 = 0, and a computed text
    // column.
    for (const QString& sql : consultas) {
        ClientDataSet inteiro;
        inteiro.setConnection(&c);
        inteiro.setCommandText(sql);
        inteiro.open();
        // a.xml is rewritten on each pass, so it always holds the current query's result.
        inteiro.saveToFile(dir.filePath(QStringLiteral("a.xml")));
        inteiro.close();
        ClientDataSet direto;
        direto.setConnection(&c);
        direto.setCommandText(sql);
        int vistas = 0;
        // saveQueryToFile runs the query and writes b.xml directly, calling the lambda once per
        // row. The dataset never becomes active, as the next check confirms.
        direto.saveQueryToFile(dir.filePath(QStringLiteral("b.xml")), [&vistas](const std::vector<Value>&) { ++vistas; });
        EXPECT_FALSE(direto.active());
        QFile a(dir.filePath(QStringLiteral("a.xml"))), b(dir.filePath(QStringLiteral("b.xml")));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        // The two files must match byte for byte, so field definitions and row encoding must be
        // identical in both ways of writing.
        EXPECT_EQ(b.readAll(), bytes) << sql.toStdString();

        ClientDataSet lido;
        // Loading the streamed file must give as many records as the callback saw.
        lido.loadFromFile(dir.filePath(QStringLiteral("b.xml")));
        EXPECT_EQ(vistas, lido.recordCount());
        std::vector<FieldDef> campos;
        int r = 0;
        // readFileRows fills campos with the field definitions and calls back with each row's
        // values in file order. r tracks the matching row in lido.
        ClientDataSet::readFileRows(dir.filePath(QStringLiteral("b.xml")), campos, [&](const std::vector<Value>& linha) {
            ASSERT_EQ(int(linha.size()), lido.fieldCount());
            for (int f = 0; f < lido.fieldCount(); ++f)
                EXPECT_TRUE(linha[size_t(f)] == lido.valueAt(r, f)) << r << " " << f;
            ++r;
        });
        EXPECT_EQ(r, lido.recordCount());
        ASSERT_EQ(int(campos.size()), lido.fieldCount());
    }
    // Nothing of a failed write is left, and the old file stays.
    ClientDataSet errado;
    errado.setConnection(&c);
    errado.setCommandText(QStringLiteral("SELECT NADA FROM DESPES"));
    // The query fails because column NADA does not exist. b.xml from the last pass must survive,
    // and no partial file may be left: the directory holds only a.xml and b.xml.
    EXPECT_THROW(errado.saveQueryToFile(dir.filePath(QStringLiteral("b.xml"))), SqlError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// A query written in the order of its last column: the file holds the
// other columns, the rows in the ascending order of that key (nothing first,
// rows of equal keys in the order they came), and where the keys are
// distinct it is the file the engine's own ORDER BY gives.
TEST(SqlConnection, QueryWrittenInTheOrderOfItsLastColumn)
{
    // Each case is written twice. The ordered write is then checked against the same query sorted
    // here from its arrival order.
    const TestEnv& env = sharedTestEnv();
    SqlConnection c;
    c.params().database = env.database();
    c.open();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/norva-test-ordered-XXXXXX"));
    const QString ordenado = dir.filePath(QStringLiteral("ordenado.xml")), chegada = dir.filePath(QStringLiteral("chegada.xml")),
                  motor = dir.filePath(QStringLiteral("motor.xml"));
    // Rows the ordered write showed, and whether each came without its key.
    int vistas = 0;
    // semChave starts true and is ANDed over every row of every ordered write. A single row that
    // still carries its K column fails the check at the end of each case.
    bool semChave = true;
    // grava writes sql into arquivo, either ordered by its last column or in arrival order. It
    // resets vistas, so after an ordered write vistas holds that write's row count.
    auto grava = [&](const QString& sql, const QString& arquivo, bool naOrdem) {
        ClientDataSet ds;
        ds.setConnection(&c);
        ds.setCommandText(sql);
        vistas = 0;
        if (naOrdem)
            ds.saveQueryToFileOrdered(arquivo, [&](const std::vector<FieldDef>& campos, const std::vector<Value>& linha) {
                ++vistas;
                // For each row, the callback's field list must be as long as the row and must not
                // end in K. That shows the key is removed before rows reach the callback.
                semChave = semChave && campos.size() == linha.size() && campos.back().name != QLatin1String("K");
            });
        else
            ds.saveQueryToFile(arquivo);
    };
    // Returns the file's bytes, or an empty array if the file cannot be opened.
    auto bytes = [](const QString& arquivo) {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Each case gives the kept columns, a key expression that is aliased K, and the FROM part of
    // the query.
    struct Caso {
        const char* colunas;
        const char* chave;
        const char* origem;
        bool distintas; // the keys are distinct: the engine's ORDER BY gives the same file
    };
    const Caso casos[] = {
        {"SELECT A.*,B.DATAE,B.HISTO,B.PRODU,B.VENCI,C.TIPO AS TIPOFICHA,C.BALCO", "B.NEMPG",
         " FROM CALCULA_APAGAR('12/31/2006') A INNER JOIN DESPES B ON B.PKEMP=A.PKEMP INNER JOIN DESDIS C ON C.FICHA=A.FICHA", true},
        // Many equal keys and keys without value.
        {"SELECT PKEMP, FICHA, VADEM, HISTO", "IIF(MOD(PKEMP, 4) = 0, NULL, MOD(PKEMP, 7))", " FROM DESPES", false},
        // A text column without declared length: the rows are held.
        {"SELECT FICHA, TRIM(NOME) || '' AS T", "IIF(MOD(FICHA, 5) = 0, NULL, MOD(FICHA, 3))", " FROM DESDIS", false},
        {"SELECT PKEMP, VADEM", "NEMPG", " FROM DESPES WHERE 1 = 0", true},
    };
    for (const Caso& k : casos) {
        const QString colunas = QString::fromLatin1(k.colunas), chave = QString::fromLatin1(k.chave),
                      origem = QString::fromLatin1(k.origem);
        // For the last case this builds "SELECT PKEMP, VADEM, NEMPG AS K FROM DESPES WHERE 1 = 0".
        const QString sql = colunas + QStringLiteral(", ") + chave + QStringLiteral(" AS K") + origem;
        grava(sql, ordenado, true);
        // The count is saved now, because the next grava resets vistas.
        const int mostradas = vistas;
        // The rows as they come, with their key, ordered here.
        grava(sql, chegada, false);
        ClientDataSet esperado, lido;
        esperado.loadFromFile(chegada);
        lido.loadFromFile(ordenado);
        // nc is K's index in the arrival file, and also the number of columns the ordered file
        // should hold.
        const int nc = esperado.fieldCount() - 1;
        std::vector<int> ordem(size_t(esperado.recordCount()));
        int nulos = 0;
        for (int r = 0; r < esperado.recordCount(); ++r) {
            ordem[size_t(r)] = r;
            nulos += esperado.valueAt(r, nc).isNull();
        }
        // stable_sort keeps arrival order among equal keys. Nulls sort first: a goes before b only
        // when a is null and b is not, and two nulls compare equal. Non-null keys are compared as
        // int64, so they must be integers.
        std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
            const Value x = esperado.valueAt(a, nc), y = esperado.valueAt(b, nc);
            if (x.isNull() || y.isNull()) return x.isNull() && !y.isNull();
            return x.toInt64() < y.toInt64();
        });
        // The non-distinct cases must really contain null keys and more than ten rows, or ties and
        // nulls would go untested.
        if (!k.distintas) {
            EXPECT_GT(nulos, 0) << k.chave;
            EXPECT_GT(esperado.recordCount(), 10) << k.chave;
        }
        // The ordered file has one column fewer than the arrival file, because K is dropped. The
        // remaining columns must keep their name, type and size.
        ASSERT_EQ(lido.fieldCount(), nc) << k.chave;
        for (int f = 0; f < nc; ++f) {
            EXPECT_EQ(lido.fieldDefs()[size_t(f)].name, esperado.fieldDefs()[size_t(f)].name);
            EXPECT_EQ(lido.fieldDefs()[size_t(f)].type, esperado.fieldDefs()[size_t(f)].type);
            EXPECT_EQ(lido.fieldDefs()[size_t(f)].size, esperado.fieldDefs()[size_t(f)].size);
        }
        ASSERT_EQ(lido.recordCount(), esperado.recordCount()) << k.chave;
        EXPECT_EQ(mostradas, lido.recordCount()) << k.chave;
        EXPECT_TRUE(semChave) << k.chave;
        // Row r of the ordered file must equal row ordem[r] of the arrival file, field by field.
        for (int r = 0; r < lido.recordCount(); ++r)
            for (int f = 0; f < nc; ++f)
                ASSERT_TRUE(lido.valueAt(r, f) == esperado.valueAt(ordem[size_t(r)], f)) << k.chave << " " << r << " " << f;
        // Only with distinct keys is the engine's ORDER BY order fully fixed. Only then are the
        // two files compared byte for byte; the engine's query leaves K out entirely.
        if (k.distintas) {
            grava(colunas + origem + QStringLiteral(" ORDER BY ") + chave, motor, false);
            EXPECT_EQ(bytes(ordenado), bytes(motor)) << k.chave;
        }
    }
    // A failing query leaves the old file and nothing else.
    const QByteArray antes = bytes(ordenado);
    // The query fails on the unknown column NADA. The earlier ordered file must keep its bytes,
    // and the directory must still hold exactly the three files ordenado, chegada and motor.
    EXPECT_THROW(grava(QStringLiteral("SELECT NADA, PKEMP FROM DESPES"), ordenado, true), SqlError);
    EXPECT_EQ(bytes(ordenado), antes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// The unpaid-commitment procedures of the generated years return, row for
// row, what their earlier text returned (kept in tests/sql, created next to
// them under other names), for dates across the year; also on the year
// with many entities of the indirect administration (one line each, one of
// them without any row).
class ProcedimentosAnteriores : public ::testing::TestWithParam<bool> {};

// The parameter sets manyEntities. That changes the generator options, so this test builds its own
// environment rather than the shared one and removes it at the end.
TEST_P(ProcedimentosAnteriores, SameRowsAsTheirEarlierText)
{
    db::GeneratorOptions opcoes;
    opcoes.manyEntities = GetParam();
    const TestEnv env = makeTestEnv(2006, opcoes);
    // Here the source directory comes from an environment variable at run time, unlike the
    // compile-time macro used in ClientLibraryNames.
    QFile anteriores(qEnvironmentVariable("NORVA_SOURCE_DIR") + QStringLiteral("/tests/sql/procedimentos_anteriores.sql"));
    ASSERT_TRUE(anteriores.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString script = QString::fromUtf8(anteriores.readAll());
    int linhas = 0;
    // The same script and the same calls run on the 2006 database and on the previous year's 2005
    // database.
    for (const auto& [banco, ano] : {std::pair{env.database(), 2006}, std::pair{env.previousDatabase(), 2005}}) {
        SqlConnection c;
        c.params().database = banco;
        c.open();
        // The script must run before the calls, because each call is compared with its _ANT
        // counterpart.
        db::runSqlScript(c, script);
        QStringList chamadas;
        // For example CALCULA_APAGAR('2006-02-28'). That makes six dates per year, from the first
        // day of the year to the last.
        for (const char* dia : {"01-01", "02-28", "04-30", "06-30", "08-31", "12-31"})
            chamadas << QStringLiteral("CALCULA_APAGAR('%1-%2')").arg(ano).arg(QLatin1String(dia));
        // For example STN_ANX06_440('P','2006-01-01','2006-02-28'). Two values of poder times
        // three periods makes six calls; with the six dates and VINC, each year gets 13 calls.
        for (const char* poder : {"P", "O"})
            for (const char* periodo : {"'%1-01-01','%1-02-28'", "'%1-03-01','%1-04-30'", "'%1-11-01','%1-12-31'"})
                chamadas << QStringLiteral("STN_ANX06_440('%1',").arg(QLatin1String(poder)) + QString::fromLatin1(periodo).arg(ano) +
                                QStringLiteral(")");
        chamadas << QStringLiteral("STN_ANX06_440_VINC");
        for (const QString& chamada : chamadas) {
            // _ANT goes just before the '(' or at the end when there is none.
            // CALCULA_APAGAR('2006-01-01') becomes CALCULA_APAGAR_ANT('2006-01-01'), and
            // STN_ANX06_440_VINC becomes STN_ANX06_440_VINC_ANT.
            QString anterior = chamada;
            anterior.insert(chamada.indexOf(QLatin1Char('(')) < 0 ? chamada.size() : chamada.indexOf(QLatin1Char('(')),
                            QStringLiteral("_ANT"));
            ClientDataSet novo, velho;
            c.select(QStringLiteral("SELECT * FROM ") + chamada, novo);
            c.select(QStringLiteral("SELECT * FROM ") + anterior, velho);
            // Rows are compared by index, so the two versions must also return rows in the same
            // order.
            ASSERT_EQ(novo.recordCount(), velho.recordCount()) << chamada.toStdString();
            ASSERT_EQ(novo.fieldCount(), velho.fieldCount()) << chamada.toStdString();
            for (int r = 0; r < novo.recordCount(); ++r)
                for (int f = 0; f < novo.fieldCount(); ++f)
                    ASSERT_TRUE(novo.valueAt(r, f) == velho.valueAt(r, f))
                        << chamada.toStdString() << " linha " << r << " " << novo.fieldDefs()[size_t(f)].name.toStdString();
            linhas += novo.recordCount();
        }
        c.close();
    }
    // Over 1000 compared rows across both years ensures the comparison covered real data.
    EXPECT_GT(linhas, 1000);
    // This is reached only when no ASSERT has returned early, so a failing run keeps its files.
    env.remove();
}

// The name generator gives the two instances the suffixes MuitasEntidades and Padrao.
INSTANTIATE_TEST_SUITE_P(SqlConnection, ProcedimentosAnteriores, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MuitasEntidades" : "Padrao"; });

} // namespace

namespace {

// The generator gives the same database for the same options, and another
// one for another seed.
TEST(Generator, SameOptionsSameData)
{
    // Builds A and B from identical options, then C from the same options with the seed changed.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/norva-test-gen-XXXXXX"));
    db::GeneratorOptions o;
    o.year = 2007;
    db::createBrixDatabase(dir.path() + QStringLiteral("/A.FDB"), o);
    db::createBrixDatabase(dir.path() + QStringLiteral("/B.FDB"), o);
    o.seed += 1;
    db::createBrixDatabase(dir.path() + QStringLiteral("/C.FDB"), o);
    // Creating over the existing C.FDB must fail with std::runtime_error, not SqlError.
    EXPECT_THROW(db::createBrixDatabase(dir.path() + QStringLiteral("/C.FDB"), o), std::runtime_error);

    // Joins several counts and sums with ';' into one string, so one comparison covers them all.
    // In SQL, a null part makes the whole concatenation null.
    const QString probe = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM RECEIT) || ';' || (SELECT SUM(VAREC) FROM RECEIT) || ';' || (SELECT COUNT(*) FROM DESPES) || ';' || "
        "(SELECT SUM(VADEM) FROM DESPES) || ';' || (SELECT SUM(VAPAG) FROM PAGAME) || ';' || (SELECT MAX(DTLAN) FROM RECEIT) || ';' || "
        "(SELECT SUM(CREDI - DEBIT) FROM ORDCAI) FROM RDB$DATABASE");
    // Each fingerprint also checks that MEXER holds 2007, the year set in the options.
    auto fingerprint = [&](const QString& file) {
        SqlConnection c;
        c.params().database = dir.path() + QLatin1Char('/') + file;
        c.open();
        EXPECT_EQ(c.selectValue(QStringLiteral("SELECT MEXER FROM CADCLI")).toString(), QStringLiteral("2007"));
        return c.selectValue(probe).toString();
    };
    const QString a = fingerprint(QStringLiteral("A.FDB"));
    // An empty fingerprint would make the equal and unequal checks meaningless.
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, fingerprint(QStringLiteral("B.FDB")));
    EXPECT_NE(a, fingerprint(QStringLiteral("C.FDB")));
}

TEST(Generator, DemoFolderLayout)
{
    // Checks the folder's contents: Brix.ini, both databases, and a data directory ending in
    // ARQ2006.
    const TestEnv& env = sharedTestEnv(2006, true);
    // env.base is joined directly to file names, so it ends with a separator.
    EXPECT_TRUE(QFile::exists(env.base + QStringLiteral("Brix.ini")));
    EXPECT_TRUE(QFile::exists(env.database()));
    EXPECT_TRUE(QFile::exists(env.previousDatabase()));
    EXPECT_TRUE(env.dataDir.endsWith(QStringLiteral("/ARQ2006/")));
    QFile ini(env.base + QStringLiteral("Brix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Ano=2006")));
    // The ini must point Caminho_Base_Dados at exactly env.base.
    EXPECT_TRUE(text.contains(QStringLiteral("Caminho_Base_Dados=") + env.base));
    SqlConnection c;
    c.params().database = env.database();
    c.open();
    // This environment's client name differs from the one read from the default shared database in
    // GeneratedDatabaseAndProcedures.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT CLNT1 FROM CADCLI")).toString(),
              QStringLiteral("CAMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    SqlConnection p;
    p.params().database = env.previousDatabase();
    p.open();
    // The previous database holds the year before, 2005.
    EXPECT_EQ(p.selectValue(QStringLiteral("SELECT MEXER FROM CADCLI")).toString(), QStringLiteral("2005"));
}

} // namespace

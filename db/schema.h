#pragma once
// The accounting database's schema (db/schema.sql, built in as the resource
// ":/db/schema.sql") and the small script runner that applies it through
// our own SqlConnection.
#include <QString>
#include <QStringList>

class SqlConnection;

namespace db {

// Text of the built-in schema script.
QString schemaScript();

// Splits an isql-style script into statements: comments ("--" to the end of
// the line, "/* */") are dropped, quoted texts are kept whole, a statement
// ends with the current terminator (";" at first), and "SET TERM x ;"
// changes the terminator without producing a statement. Statements come
// back without their terminator, trimmed; empty ones are skipped.
QStringList splitSqlScript(const QString& script);

// Runs every statement of the script on an open connection, each in its own
// committed transaction. Throws SqlError naming the failing statement.
void runSqlScript(SqlConnection& conn, const QString& script);

// runSqlScript(conn, schemaScript()).
void applySchema(SqlConnection& conn);

} // namespace db

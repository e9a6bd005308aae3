/*
 * Turns the built-in schema into executed statements: schemaScript reads the resource text,
 * splitSqlScript cuts it with a scanner whose current terminator is its only state across
 * statements, and runSqlScript executes the pieces in script order.
 */
#include "schema.h"

#include "sqldb.h"

#include <QFile>

namespace db {

QString schemaScript()
{
    QFile f(QStringLiteral(":/db/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError("O script do banco de dados (:/db/schema.sql) não está embutido no programa");
    return QString::fromUtf8(f.readAll());
}

QStringList splitSqlScript(const QString& script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    const qsizetype n = script.size();
    qsizetype i = 0;

    // E.g. "SET TERM ^ ;" arrives here as "SET TERM ^", which is three words, and every later
    // statement must then end with "^"; a blank statement is dropped.
    auto flush = [&]() {
        const QString stmt = cur.trimmed();
        cur.clear();
        if (stmt.isEmpty()) return;
        // SET TERM <new> <old-terminator> (the old terminator already cut off).
        const QStringList words = stmt.simplified().split(u' ');
        if (words.size() == 3 && words[0].compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0
            && words[1].compare(QLatin1String("TERM"), Qt::CaseInsensitive) == 0) {
            term = words[2];
            return;
        }
        out.push_back(stmt);
    };

    while (i < n) {
        const QChar c = script[i];
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment runs to the end of the script; the space keeps the words
            // on either side apart.
            i = end < 0 ? n : end + 2;
            cur += u' ';
            continue;
        }
        // Tested before the terminator, so a terminator inside quotes never splits a statement; an
        // unclosed quote takes the rest of the script.
        if (c == u'\'' || c == u'"') {
            // Quoted text, doubled quotes inside.
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n) break;
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            cur += script.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (script.mid(i, term.size()) == term) {
            flush();
            i += term.size();
            continue;
        }
        cur += c;
        ++i;
    }
    // A final statement without a terminator is still kept.
    flush();
    return out;
}

void runSqlScript(SqlConnection& conn, const QString& script)
{
    for (const QString& stmt : splitSqlScript(script)) {
        try {
            conn.execute(stmt);
        } catch (const SqlError& e) {
            // Keeps the error code and quotes at most 200 characters of the statement.
            throw SqlError(std::string(e.what()) + "\n-- em: " + stmt.left(200).toStdString(), e.code());
        }
    }
}

void applySchema(SqlConnection& conn) { runSqlScript(conn, schemaScript()); }

} // namespace db

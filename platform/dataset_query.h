#pragma once
// The one place where a dataset reaches the database layer: opening a query
// dataset runs its command text on its connection. Kept apart so the file
// format can be built and tested without the database client.
class ClientDataSet;
class SqlConnection;
class QString;

namespace dsdetail {
void runSelect(SqlConnection& connection, const QString& sql, ClientDataSet& out);
}

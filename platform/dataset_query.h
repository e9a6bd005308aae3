#pragma once
// The one place where a dataset reaches the database layer: opening a query
// dataset runs its command text on its connection. Kept apart so the file
// format can be built and tested without the database client.
class ClientDataSet;
class SqlConnection;
class QString;
struct FieldDef;
class Value;

#include <functional>
#include <vector>

namespace dsdetail {
void runSelect(SqlConnection& connection, const QString& sql, ClientDataSet& out);
// The rows of a select one by one (see SqlConnection::selectEach).
void runSelectEach(SqlConnection& connection, const QString& sql, std::vector<FieldDef>& defs,
                   const std::function<void(std::vector<Value>&&)>& eachRow, const std::function<void()>& restart);
}

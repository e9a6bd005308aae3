/*
 * Forwards a dataset's query runs to the connection: runSelect fills a dataset with a select's
 * result, and runSelectEach hands each row to a callback, with a restart callback.
 */
#include "dataset_query.h"

#include "dataset.h"
#include "sqldb.h"

namespace dsdetail {

void runSelect(SqlConnection& connection, const QString& sql, ClientDataSet& out)
{
    connection.select(sql, out);
}

void runSelectEach(SqlConnection& connection, const QString& sql, std::vector<FieldDef>& defs,
                   const std::function<void(std::vector<Value>&&)>& eachRow, const std::function<void()>& restart)
{
    connection.selectEach(sql, defs, eachRow, restart);
}

} // namespace dsdetail

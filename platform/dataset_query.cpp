#include "dataset_query.h"

#include "dataset.h"
#include "sqldb.h"

namespace dsdetail {

void runSelect(SqlConnection& connection, const QString& sql, ClientDataSet& out)
{
    connection.select(sql, out);
}

} // namespace dsdetail

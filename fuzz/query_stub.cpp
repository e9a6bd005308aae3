// Stand-in for the database side of the datasets in builds that only
// exercise the file format (the fuzzer): opening a query dataset fails.
#include "dataset.h"
#include "dataset_query.h"

namespace dsdetail {
void runSelect(SqlConnection&, const QString&, ClientDataSet&)
{
    throw DataSetError("consultas não disponíveis nesta compilação");
}
void runSelectEach(SqlConnection&, const QString&, std::vector<FieldDef>&,
                   const std::function<void(std::vector<Value>&&)>&, const std::function<void()>&)
{
    throw DataSetError("consultas não disponíveis nesta compilação");
}
} // namespace dsdetail

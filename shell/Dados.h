#pragma once
// The data module: both database connections and the shared datasets.
#include "dataset.h"
#include "sqldb.h"

// Transaction descriptor of the program's only write (the reserve setting).
struct TTransactionDesc {
    int TransactionID = 0;
    int GlobalID = 0;
    enum Isolation { ReadCommitted, RepeatableRead, DirtyRead } IsolationLevel = ReadCommitted;
    int CustomIsolation = 0;
};
extern TTransactionDesc DescTransacao;

class Tdm {
public:
    Tdm();   // runs DataModuleCreate; opens nothing
    ~Tdm();

    SqlConnection Conexao;      // the fiscal year's database
    SqlConnection ConexaoAnt;   // the previous year's database, when it can be opened

    ClientDataSet qrCliente;    // "SELECT * FROM CADCLI" on Conexao
    ClientDataSet qrAtualiza;   // single-value selects on Conexao
    ClientDataSet cdsAux;       // scratch dataset on Conexao
    ClientDataSet cdsAuxAnt;    // scratch dataset on ConexaoAnt
    ClientDataSet cdsAux2;      // second scratch dataset on Conexao
    ClientDataSet cdsXML;       // work dataset for figure files (no connection)

    void DataModuleCreate();
    // Connection set-up that runs before Conexao opens: database path,
    // client library, previous year's connection or its warning.
    void ConexaoBeforeConnect();
    // Opens ConexaoAnt on the previous year's database (year `anterior`,
    // e.g. "BRIX2005.FDB") when it is not open yet; opening errors go on.
    void AbreConexaoAnt(const QString& anterior);
};

extern Tdm* dm;

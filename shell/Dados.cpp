/*
 * Sets up the data module: each dataset is tied to the current year's connection `Conexao` or the
 * previous year's `ConexaoAnt`. Opening `Conexao` first runs `ConexaoBeforeConnect`. That hook
 * reads the year and client library from Brix.ini and points `Conexao` at BRIX<year>.FDB. If the
 * previous year's file is found, the hook also opens it on `ConexaoAnt`; if not, it only warns.
 */
#include "Dados.h"

#include "TrataErros.h"
#include "dialogs.h"
#include "funcoes.h"
#include "inifile.h"
#include "sinais.h"

#include <stdexcept>

TTransactionDesc DescTransacao;
Tdm* dm = nullptr;

Tdm::Tdm()
    : qrCliente(QStringLiteral("qrCliente")),
      qrAtualiza(QStringLiteral("qrAtualiza")),
      cdsAux(QStringLiteral("cdsAux")),
      cdsAuxAnt(QStringLiteral("cdsAuxAnt")),
      cdsAux2(QStringLiteral("cdsAux2")),
      cdsXML(QStringLiteral("cdsXML"))
{
    qrCliente.setConnection(&Conexao);
    qrCliente.setCommandText(QStringLiteral("SELECT * FROM CADCLI"));
    qrAtualiza.setConnection(&Conexao);
    cdsAux.setConnection(&Conexao);
    cdsAuxAnt.setConnection(&ConexaoAnt);
    cdsAux2.setConnection(&Conexao);

    Conexao.beforeConnect = [this](SqlConnection&) { ConexaoBeforeConnect(); };
    DataModuleCreate();
}

Tdm::~Tdm()
{
    // Datasets close before the connections they use. Each error is swallowed so the rest still
    // close.
    for (ClientDataSet* ds : {&qrCliente, &qrAtualiza, &cdsAux, &cdsAuxAnt, &cdsAux2, &cdsXML}) {
        try {
            ds->close();
        } catch (...) {
        }
    }
    try {
        ConexaoAnt.close();
    } catch (...) {
    }
    try {
        Conexao.close();
    } catch (...) {
    }
    // The global is cleared only when it still points at this instance.
    if (dm == this) dm = nullptr;
}

void Tdm::DataModuleCreate()
{
    // Resetting first leaves `GlobalID` and `CustomIsolation` at zero before the two fields are
    // set.
    DescTransacao = TTransactionDesc{};
    DescTransacao.TransactionID = 1;
    DescTransacao.IsolationLevel = TTransactionDesc::ReadCommitted;
}

namespace {

// A signal while the connections are set up: the connection does not open
// (each of them is an attachment, long on a busy machine).
void paraSeEncerrando()
{
    if (sinais::encerramentoPedido()) throw std::runtime_error("encerramento pedido");
}

} // namespace

void Tdm::ConexaoBeforeConnect()
{
    // Throwing here aborts the pending open of `Conexao`, so a shutdown request is not held up by
    // slow attachments.
    paraSeEncerrando();
    const IniFile ini(CaminhoBrixIni());
    const QString ano = ini.readString(QStringLiteral("BRIX"), QStringLiteral("ano"));
    const QString dll = ini.readString(QStringLiteral("BRIX"), QStringLiteral("DLL"));

    ParametrosConexao(Conexao.params(), dll);
    Conexao.params().database =
        CaminhoConexao(RetornaCaminho(QStringLiteral("B")) + QStringLiteral("BRIX") + ano + QStringLiteral(".FDB"));

    bool ok = false;
    const int anoNum = ano.trimmed().toInt(&ok);
    // With "2005" the previous file is "BRIX2004.FDB". A non-numeric year throws, so `Conexao`
    // does not open.
    if (!ok) throw std::invalid_argument(QStringLiteral("'%1' não é um valor inteiro válido").arg(ano).toStdString());
    const QString anterior = QStringLiteral("BRIX") + QString::number(anoNum - 1) + QStringLiteral(".FDB");
    if (!TestaConexao(anterior, QStringLiteral("DA"))) {
        ui::dialogs().messageBox(nullptr,
                                 QStringLiteral("Não foi encontrada a Base de Dados do ano Anterior ! Alguns "
                                                "relatórios ficarão incompletos sem essas informações!"),
                                 QStringLiteral("Atençao"), ui::Icon::Warning);
        // A missing previous-year file only warns. `Conexao` still opens and `ConexaoAnt` is left
        // untouched.
        return;
    }
    paraSeEncerrando();
    // `AbreConexaoAnt` returns early when already connected, so closing first makes it reopen on
    // the file just named.
    ConexaoAnt.close();
    AbreConexaoAnt(anterior);
    paraSeEncerrando();
}

void Tdm::AbreConexaoAnt(const QString& anterior)
{
    if (ConexaoAnt.connected())
        return;
    const IniFile ini(CaminhoBrixIni());
    ParametrosConexao(ConexaoAnt.params(), ini.readString(QStringLiteral("BRIX"), QStringLiteral("DLL")));
    ConexaoAnt.params().database = CaminhoConexao(RetornaCaminho(QStringLiteral("BA")) + anterior);
    ConexaoAnt.open();
}

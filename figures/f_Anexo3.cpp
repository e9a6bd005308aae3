/*
 * Builds and refreshes the yearly annex-3 file. CriaAnexo3 creates the file named after Ano from
 * Campos when absent, then AtualizaLinhasAnexo3 upserts every kLinhas row inside AtualizaArquivo.
 * Rows are matched on RECEITA through GravaLinhaCatalogo, with TIPO written explicitly. The twelve
 * month columns are never written here.
 */
#include "f_Anexo3.h"

#include "f_Figura.h"

using namespace figura;

namespace {

// Ano is concatenated as given, with no check that it is a number.
QString NomeArquivo(const QString& Ano) { return QStringLiteral("NORVA_Anexo3_") + Ano + QStringLiteral(".xml"); }

// FILTRO holds the row's formula over other rows' IDs (evaluated by the entry
// screen), not an SQL condition.
const Linha kLinhas[] = {
    {"0100.00.00", "00010", "ADMINISTRACAO DIRETA", "VA", "", ""},
    {"0200.00.00", "00020", "ADMINISTRACAO INDIRETA", "TI", "", "+00030+00040+00050"},
    {"0300.00.00", "00030", "  Autarquias", "VA", "", ""},
    {"0400.00.00", "00040", "  Fundações Públicas", "VA", "", ""},
    {"0500.00.00", "00050", "  Empresas Públicas Dependentes", "VA", "", ""},
    {"0600.00.00", "00060", "  SubTotal", "TI", "", "+00010+00030+00040+00050"},
    {"0700.00.00", "00070", "(-) DEDUÇÕES", "TI", "", ""},
    {"1710.00.00", "00080", "  Receita Transf Intrag Adm Dir/Ind e Fund", "VA", "TI", ""},
    {"1210.29.00", "00090", "  Contrib Serv Reg Propr Previdência", "VA", "", ""},
    {"1210.46.00", "00100", "  Compensação Financ entre Reg Previdência", "VA", "", ""},
    {"1724.00.00", "00110", "  FUNDEF", "VA", "FU", ""},
    {"1900.00.00", "00120", "  Anulação de Restos a Pagar", "VA", "RP", ""},
    {"2000.00.00", "00130", "  Outras", "VA", "OD", ""},
    {"2100.00.00", "00140", "  SubTotal", "TI", "", "+00080+00090+00100+00110+00120+00130"},
    {"3000.00.00", "00300", "RECEITA CORRENTE LÍQUIDA", "TI", "", "00060+00140-"},
};

std::vector<FieldDef> Campos()
{
    // RECEITA is 10 wide, exactly the length of keys such as "1710.00.00"; the month columns run
    // from JANEIRO to DEZEMBRO.
    return {Texto("RECEITA", 10), Texto("NOME", 45), Texto("TIPO", 2), Moeda("JANEIRO"), Moeda("FEVEREIRO"),
            Moeda("MARCO"), Moeda("ABRIL"), Moeda("MAIO"), Moeda("JUNHO"), Moeda("JULHO"), Moeda("AGOSTO"),
            Moeda("SETEMBRO"), Moeda("OUTUBRO"), Moeda("NOVEMBRO"), Moeda("DEZEMBRO"), Texto("TITULO", 2),
            Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)};
}

} // namespace

void GravaLinhaAnexo3(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                      const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("RECEITA"), Receita, Nome, Tipo, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo3(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    AtualizaArquivo(ds, Caminho(pasta, NomeArquivo(Ano)), [&] {
        // Every code in kLinhas is distinct, so each entry maps to its own row; a repeated code
        // would overwrite the earlier entry's captions and formula.
        for (const Linha& l : kLinhas)
            GravaLinhaAnexo3(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
    });
}

void CriaAnexo3(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    // The file name carries the year, so each new Ano gets its own file with the full row set.
    CriaSeAusente(ds, Caminho(pasta, NomeArquivo(Ano)), Campos());
    AtualizaLinhasAnexo3(ds, pasta, Ano);
}

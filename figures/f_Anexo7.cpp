#include "f_Anexo7.h"

#include "f_Figura.h"

using namespace figura;

namespace {

const char* const kArquivo = "NORVA_Anexo7.xml";
const char* const kJustificativa = "NORVA_Anx7Jus.XML";

// Fixed rows before the entities.
const LinhaSemTipo kLinhas[] = {
    {"0200.00.00", "00010", "PREFEITURA MUNICIPAL", "VA", ""},
    {"0202.00.00", "00020", "  Orgãos e Entidades", "TI", ""},
};
// After the entities.
const LinhaSemTipo kTotal = {"0300.00.00", "00900", "TOTAL", "TI", ""};

const char* const kSqlEmpresas = "SELECT EMPRESA,NOME FROM TABEMPRESA ORDER BY EMPRESA";

std::vector<FieldDef> Campos()
{
    return {Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("PREV_INICIAL"), Moeda("PREV_ATUAL"),
            Moeda("DC_LIQUIDADA"), Moeda("DEDU_INC_I"), Moeda("DEDU_INC_II"), Moeda("DC_LIQUIDAS"),
            Moeda("OPE_CRE_EXR"), Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)};
}

std::vector<FieldDef> CamposJustificativa() { return {Inteiro("CODIGO"), Memo("DESCRICAO")}; }

void Grava1(ClientDataSet& ds, const LinhaSemTipo& l)
{
    GravaLinhaAnexo7(ds, Txt(l.codigo), Txt(l.nome), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

} // namespace

void GravaLinhaAnexo7(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Titulo,
                      const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, std::nullopt, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo7(ClientDataSet& ds, const QString& pasta)
{
    const std::vector<Empresa> empresas = LeEmpresas(Txt(kSqlEmpresas));
    AtualizaArquivo(ds, Caminho(pasta, Txt(kArquivo)), [&] {
        for (const LinhaSemTipo& l : kLinhas) Grava1(ds, l);
        // One row per entity, keyed and ordered by the entity's number.
        GravaLinhasEmpresas(ds, empresas, GravaLinhaAnexo7);
        Grava1(ds, kTotal);
    });
}

void CriaAnexo7(ClientDataSet& ds, const QString& pasta)
{
    CriaSeAusente(ds, Caminho(pasta, Txt(kArquivo)), Campos());
    AtualizaLinhasAnexo7(ds, pasta);
}

void CriaJustificativaAnexo7(ClientDataSet& ds, const QString& pasta)
{
    CriaSeAusente(ds, Caminho(pasta, Txt(kJustificativa)), CamposJustificativa());
}

#include "f_Anexo6.h"

#include "f_Figura.h"

using namespace figura;

namespace {

const char* const kArquivo = "NORVA_Anexo6.xml";

// Fixed rows before the entities.
const Linha kLinhas[] = {
    {"0100.00.00", "00010", "PODER LEGISLATIVO", "TI", "", ""},
    {"0101.00.00", "00020", "  CÂMARA MUNICIPAL", "VA", "", ""},
    {"0200.00.00", "00030", "PODER EXECUTIVO", "TI", "", ""},
    {"0201.00.00", "00040", "  PREFEITURA MUNICIPAL", "VA", "", ""},
    {"0202.00.00", "00050", "  Orgãos e Entidades", "TI", "", ""},
};
// After the entities.
const Linha kTotal = {"0300.00.00", "00900", "TOTAL", "TI", "", ""};

const char* const kSqlEmpresas = "select empresa, nome from tabempresa order by empresa";

std::vector<FieldDef> Campos()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2),
                            Moeda("SALDO_EXERCICIO_ANT"), Moeda("PROCESSADOS"), Moeda("NAO_PROCESSADOS")};
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("CANCELADOS_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("PAGAMENTOS_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), {Moeda("MONTANTE"), Moeda("DISPONIBILIDADE"), Texto("TITULO", 2), Texto("ID", 5),
                       Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

void Grava1(ClientDataSet& ds, const Linha& l)
{
    GravaLinhaAnexo6(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

} // namespace

void GravaLinhaAnexo6(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                      const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, Tipo, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo6(ClientDataSet& ds, const QString& pasta)
{
    const std::vector<Empresa> empresas = LeEmpresas(Txt(kSqlEmpresas));
    AtualizaArquivo(ds, Caminho(pasta, Txt(kArquivo)), [&] {
        for (const Linha& l : kLinhas) Grava1(ds, l);
        // One row per entity, keyed and ordered by the entity's number (empty TIPO).
        GravaLinhasEmpresas(ds, empresas,
                            [](ClientDataSet& d, const QString& codigo, const QString& nome, const QString& titulo,
                               const QString& id, const QString& filtro) {
                                GravaLinhaAnexo6(d, codigo, nome, QString(), titulo, id, filtro);
                            });
        Grava1(ds, kTotal);
    });
}

void CriaAnexo6(ClientDataSet& ds, const QString& pasta)
{
    CriaSeAusente(ds, Caminho(pasta, Txt(kArquivo)), Campos());
    AtualizaLinhasAnexo6(ds, pasta);
}

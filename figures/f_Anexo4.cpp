/*
 * Builds and refreshes the four annex-4 files. CriaAnexo4 creates each file from its own schema
 * when absent and refreshes it before moving to the next. Every refresh upserts a fixed row table
 * inside AtualizaArquivo through Grava1. GravaLinhaAnexo4Receita, keyed on RECEITA, serves both
 * revenue files, and GravaLinhaAnexo4Despesa, keyed on DESPESA, serves both expense files. Only
 * the revenue refresh reads the database, to pick the condition of its first row by fiscal year.
 */
#include "f_Anexo4.h"

#include "Dados.h"
#include "f_Figura.h"

using namespace figura;

namespace {

const char* const kReceita = "NORVA_Anexo4_Receita.xml";
const char* const kReceitaFin = "NORVA_Anexo4_Receita_Fin.xml";
const char* const kDespesa = "NORVA_Anexo4_Despesa.xml";
const char* const kDespesaFin = "NORVA_Anexo4_Despesa_Fin.xml";

// Row "00010" of the revenue file: up to fiscal year 2004 by revenue code,
// from 2005 on by accounting account.
const Linha kPatronaisAte2004 = {"1210.29.01", "00010", "Contribuições Patronais", "VA", "", "(codre like '1210.29.01%' or codre like '1210.29.03%' or codre like '1210.29.05%')"};
// Both variants share code "1210.29.01" and ID "00010", so a refresh after the year changes
// rewrites that row's FILTRO instead of adding a second one.
const Linha kPatronaisDesde2005 = {"1210.29.01", "00010", "Contribuições Patronais", "VA", "", "(balco like '3236%')"};

// The revenue rows after "00010".
const Linha kLinhasReceita[] = {
    {"1210.29.02", "00020", "Contribuições dos Servidores Ativos", "VA", "", "(codre like '1210.29.07%')"},
    {"1210.29.03", "00030", "Contribuições dos Servidores Inativos", "VA", "", "(codre like '1210.29.09%')"},
    {"1200.00.00", "00040", "Contribuições dos Pensionistas", "VA", "CP", "(codre like '1210.29.11%' or codre like '1210.29.12%')"},
    {"1300.00.00", "00050", "Receitas Patrimoniais", "VA", "PR", "(codre like '13%' and tipo='PR')"},
    {"1210.46.00", "00060", "Compensações Previdenciárias", "VA", "", "(codre like '1210.46%')"},
    {"2200.00.00", "00070", "Alienação de Bens", "VA", "PR", "(codre like '22%' and tipo='PR')"},
    // 158 characters: the 150-character FILTRO keeps the first 150; the annex
    // 4 report builds this row's condition from its TIPO instead.
    {"2800.00.00", "00080", "Outras", "VA", "PR", "((codre like '12%' and tipo='PR') and (codre not like '9%' and codre not like '1210.29.0%' and codre not like '1210.29.11%' and codre not like '1210.29.12%'))"},
    {"2900.00.00", "00090", "TOTAL", "TI", "", ""},
};

// The financial-plan revenue rows carry no SQL condition, and each has TIPO "PR".
const Linha kLinhasReceitaFin[] = {
    {"5000.00.00", "00010", "Orçamentárias", "VA", "PR", ""},
    {"6000.00.00", "00020", "Extra-Orçamentárias", "VA", "PR", ""},
    {"8000.00.00", "00030", "Saldo Anterior", "TI", "PR", ""},
    {"8100.00.00", "00040", "  Caixa", "VA", "PR", ""},
    {"8200.00.00", "00050", "  Banco Conta Movimento", "VA", "PR", ""},
    {"8300.00.00", "00060", "  Aplicações Financeiras", "VA", "PR", ""},
    {"9000.00.00", "00070", "Total Geral", "TI", "PR", ""},
};

// The conditions use the aliases d and f, and the "00040" condition excludes the three codes of
// the rows above it.
const Linha kLinhasDespesa[] = {
    {"3.1.90.01", "00010", "Inativos", "VA", "PR", "(d.catec like '3.1.90.01%' and f.tipo='PR')"},
    {"3.1.90.03", "00020", "Pensionistas", "VA", "PR", "(d.catec like '3.1.90.03%' and f.tipo='PR')"},
    {"3.1.90.05", "00030", "Outros Benefícios", "VA", "PR", "(d.catec like '3.1.90.05%' and f.tipo='PR')"},
    {"3.1.90.00", "00040", "Outras Despesas", "VA", "PR", "(d.catec not like '3.1.90.01%' and d.catec not like '3.1.90.03%' and d.catec not like '3.1.90.05%' and  f.tipo='PR')"},
    {"3.9.00.00", "00050", "Total", "TI", "", ""},
    {"4.0.00.00", "00060", "III - RESULTADO", "TI", "", ""},
};

const Linha kLinhasDespesaFin[] = {
    {"5000.00.00", "00010", "Orçamentárias Pagas", "VA", "PR", ""},
    {"6000.00.00", "00020", "Extra-Orçamentárias Pagas", "VA", "PR", ""},
    {"7000.00.00", "00030", "  Inscrição Restos à Pagar", "VA", "PR", ""},
    {"8000.00.00", "00040", "Saldo Atual", "TI", "PR", ""},
    {"8100.00.00", "00050", "  Caixa", "VA", "PR", ""},
    {"8200.00.00", "00060", "  Banco Conta Movimento", "VA", "PR", ""},
    {"8300.00.00", "00070", "  Aplicações Financeiras", "VA", "PR", ""},
    {"9000.00.00", "00080", "Total Geral", "TI", "PR", ""},
};

// Appended last by every schema here, so all four files end in the same three fields.
const std::vector<FieldDef> kFimComum = {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)};

std::vector<FieldDef> CamposReceita()
{
    // PREVISAO_ANUAL and PREVISAO_ATUALIZADA exist only in this revenue schema; the financial-plan
    // revenue schema has the same key and REALIZADO_BIM series without them.
    std::vector<FieldDef> c{Texto("RECEITA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("PREVISAO_ANUAL"),
                            Moeda("PREVISAO_ATUALIZADA")};
    MoedaSeq(c, "REALIZADO_BIM", 6);
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

std::vector<FieldDef> CamposReceitaFin()
{
    std::vector<FieldDef> c{Texto("RECEITA", 13), Texto("NOME", 45), Texto("TIPO", 2)};
    MoedaSeq(c, "REALIZADO_BIM", 6);
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

// The same fields as the annex-1 expense file.
std::vector<FieldDef> CamposDespesa()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("DOTACAO_ANUAL"),
                            Moeda("DOTACAO_ATUALIZADA")};
    // Interleaved per period: EMPENHADO_BIM1, LIQUIDADO_BIM1, and so on up to LIQUIDADO_BIM6,
    // twelve money fields in all.
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("EMPENHADO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("LIQUIDADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

std::vector<FieldDef> CamposDespesaFin()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2)};
    // The prefix is spelled REALIZADA_BIM here, unlike REALIZADO_BIM in the two revenue schemas,
    // so code reading these fields must use each file's own name.
    MoedaSeq(c, "REALIZADA_BIM", 6);
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

using Grava = void (*)(ClientDataSet&, const QString&, const QString&, const QString&, const QString&,
                       const QString&, const QString&);

// Unpacks one table row into the writer's text arguments in this order: code, caption, TIPO,
// TITULO, ID, FILTRO.
void Grava1(ClientDataSet& ds, Grava grava, const Linha& l)
{
    grava(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

// Taking the array by reference lets N be deduced, so tables of any length are passed without a
// count; rows are upserted in table order.
template <size_t N>
void Atualiza(ClientDataSet& ds, const QString& caminho, Grava grava, const Linha (&linhas)[N])
{
    AtualizaArquivo(ds, caminho, [&] {
        for (const Linha& l : linhas) Grava1(ds, grava, l);
    });
}

} // namespace

void GravaLinhaAnexo4Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("RECEITA"), Receita, Nome, Tipo, Titulo, Id, Filtro);
}

void GravaLinhaAnexo4Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, Tipo, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo4Receita(ClientDataSet& ds, const QString& pasta)
{
    // The client record's fiscal year chooses the first row's condition.
    dm->qrCliente.open();
    // qrCliente is opened and left open, and the year is read from its current record before the
    // file is touched. For example, 2004 selects kPatronaisAte2004 and 2005 selects
    // kPatronaisDesde2005.
    const int exercicio = dm->qrCliente.fieldByName(QStringLiteral("mexer")).asInteger();
    AtualizaArquivo(ds, Caminho(pasta, Txt(kReceita)), [&] {
        Grava1(ds, &GravaLinhaAnexo4Receita, exercicio <= 2004 ? kPatronaisAte2004 : kPatronaisDesde2005);
        for (const Linha& l : kLinhasReceita) Grava1(ds, &GravaLinhaAnexo4Receita, l);
    });
}

void AtualizaLinhasAnexo4ReceitaFin(ClientDataSet& ds, const QString& pasta)
{
    // The financial-plan revenue file uses the revenue writer, since its key column is also
    // RECEITA.
    Atualiza(ds, Caminho(pasta, Txt(kReceitaFin)), &GravaLinhaAnexo4Receita, kLinhasReceitaFin);
}

void AtualizaLinhasAnexo4Despesa(ClientDataSet& ds, const QString& pasta)
{
    Atualiza(ds, Caminho(pasta, Txt(kDespesa)), &GravaLinhaAnexo4Despesa, kLinhasDespesa);
}

void AtualizaLinhasAnexo4DespesaFin(ClientDataSet& ds, const QString& pasta)
{
    Atualiza(ds, Caminho(pasta, Txt(kDespesaFin)), &GravaLinhaAnexo4Despesa, kLinhasDespesaFin);
}

void CriaAnexo4(ClientDataSet& ds, const QString& pasta)
{
    // The order is revenue, financial revenue, expense, financial expense; each file is finished
    // before the next because ds is reused.
    CriaSeAusente(ds, Caminho(pasta, Txt(kReceita)), CamposReceita());
    AtualizaLinhasAnexo4Receita(ds, pasta);
    CriaSeAusente(ds, Caminho(pasta, Txt(kReceitaFin)), CamposReceitaFin());
    AtualizaLinhasAnexo4ReceitaFin(ds, pasta);
    CriaSeAusente(ds, Caminho(pasta, Txt(kDespesa)), CamposDespesa());
    AtualizaLinhasAnexo4Despesa(ds, pasta);
    CriaSeAusente(ds, Caminho(pasta, Txt(kDespesaFin)), CamposDespesaFin());
    AtualizaLinhasAnexo4DespesaFin(ds, pasta);
}

#include "f_Anexo1.h"

#include "f_Figura.h"
#include "paths.h"

using namespace figura;

namespace {

const char* const kReceita = "NORVA_Anexo1_Receita.xml";
const char* const kDespesa = "NORVA_Anexo1_Despesa.xml";

// Revenue lines: code, ID, caption, kind, class, condition.
const Linha kLinhasReceita[] = {
    {"1000.00.00", "00010", "Receitas Correntes (A)", "TI", "", "(codre like '1%' or codre like '97%' or codre like '95%')"},
    {"1100.00.00", "00020", " Tributárias", "TI", "", "(codre like '112%' or codre like '113%' or substring(codre from 1 for 7) in ('1112.02','1112.04','1113.05','1112.08'))"},
    {"1110.00.00", "00030", "  Impostos", "TI", "", "substring(codre from 1 for 7) in ('1112.02','1112.04','1113.05','1112.08')"},
    {"1112.02.00", "00040", "   IPTU", "VA", "", "codre like '1112.02%'"},
    {"1113.05.00", "00050", "   ISSQN", "VA", "", "codre like '1113.05%'"},
    {"1112.08.00", "00060", "   ITBI", "VA", "", "codre like '1112.08%'"},
    {"1112.04.00", "00065", "   IRRF", "VA", "", "codre like '1112.04%'"},
    {"1120.00.00", "00070", "  Taxas", "VA", "", "codre like '112%'"},
    {"1130.00.00", "00080", "  Contribuição de Melhorias", "VA", "", "codre like '113%'"},
    {"1200.00.00", "00090", " Contribuições", "VA", "", "codre like '12%'"},
    {"1300.00.00", "00100", " Patrimoniais", "VA", "", "codre like '13%'"},
    {"1500.00.00", "00110", " Industriais", "VA", "", "codre like '15%'"},
    {"1400.00.00", "00120", " Agropecuárias", "VA", "", "codre like '14%'"},
    {"1600.00.00", "00130", " Serviços", "VA", "", "codre like '16%'"},
    {"1700.00.00", "00140", " Transferências Correntes", "VA", "", "codre like '17%'"},
    {"9700.00.00", "00145", " (-)Contas Redutoras (ICMS,FPM,IPI,EXP)", "VA", "", "(codre like '97%' OR codre like '95%')"},
    {"1900.00.00", "00150", " Outras Receitas Correntes", "VA", "", "((codre like '19%') or (codre like '111%' and substring(codre from 1 for 7) not in ('1112.02','1112.04','1113.05','1112.08')))"},
    {"2000.00.00", "00160", "Receitas de Capital (B)", "TI", "", "codre like '2%'"},
    {"2100.00.00", "00170", " Operações de Crédito", "TI", "", "codre like '21%'"},
    {"2110.00.00", "00180", "  Refinanciamento da Dívida", "VA", "RD", "(codre like '21%' AND RECDIS.TIPO='RD')"},
    {"2120.00.00", "00190", "  Outras Operações de Crédito", "VA", "", "(codre like '21%' AND (RECDIS.TIPO<>'RD' OR RECDIS.TIPO IS NULL))"},
    {"2200.00.00", "00200", " Alienação de Bens", "VA", "", "codre like '22%'"},
    {"2300.00.00", "00210", " Amortização de Empréstimos", "VA", "", "codre like '23%'"},
    {"2400.00.00", "00220", " Transferências de Capital", "VA", "", "codre like '24%'"},
    {"2500.00.00", "00230", " Outras Receitas de Capital", "VA", "", "codre like '25%'"},
    {"2600.00.00", "00240", "RECEITA TOTAL (A+B)", "TI", "", "(codre like '1%' or codre like '2%' or codre like '97%' OR  codre like '95%')"},
};

// Expense lines.
const Linha kLinhasDespesa[] = {
    {"3.0.00.00", "00250", "Despesas Correntes (C)", "TI", "", "catec like '3%'"},
    {"3.1.00.00", "00260", " Pessoal/Encargos Sociais", "VA", "", "catec like '3.1%'"},
    {"3.2.00.00", "00270", " Juros/Encargos da Dívida Interna", "VA", "", "catec like '3.2%'"},
    {"3.2.99.99", "00280", " Juros/Encargos da Dívida Externa", "VA", "", ""},
    {"3.3.00.00", "00290", " Outras Despesas Correntes", "VA", "", "catec like '3.3%'"},
    {"4.0.00.00", "00300", "Despesas de Capital (D)", "TI", "", "catec like '4%'"},
    {"4.4.00.00", "00310", " Investimentos", "VA", "", "catec like '4.4%'"},
    {"4.5.00.00", "00320", " Inversões Financeiras", "VA", "", "catec like '4.5%'"},
    {"4.6.00.00", "00330", " Amortização da Dívida", "TI", "", "catec like '4.6%'"},
    {"4.6.01.00", "00340", "  Amort. Ref. Div. Mobiliária", "VA", "RD", "(catec like '4.6%' and tipo='RD')"},
    {"4.6.02.00", "00350", "  Outras Amortizações", "VA", "", "(catec like '4.6%' and (tipo<>'RD' or Tipo is null ))"},
    {"4.9.99.99", "00360", " Outras Despesas de Capital", "VA", "", ""},
    {"9.9.99.99", "00370", "Reserva de Contingência (E)", "VA", "", "catec like '9%'"},
    {"5.0.00.00", "00380", "DESPESA TOTAL (C+D)", "TI", "", "(catec like '3%' or catec like '4%')"},
    {"6.0.00.00", "00390", "SUPERÁVIT/DÉFICIT (A+B-C-D)", "TI", "", ""},
};

// Revenue layout: five leading fields, then PREVISTO_BIM and REALIZADO_BIM interleaved for
// bimesters 1 to 6 (PREVISTO_BIM1, REALIZADO_BIM1, PREVISTO_BIM2, ...), then TITULO, ID and
// FILTRO, twenty fields in all; the same list feeds both file creation and the money-field list,
// so a field added here reaches both.
std::vector<FieldDef> CamposReceita()
{
    std::vector<FieldDef> c{Texto("RECEITA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("PREVISAO_ANUAL"),
                            Moeda("PREVISAO_ATUALIZADA")};
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("PREVISTO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("REALIZADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

// Expense layout in the same shape, with EMPENHADO_BIM and LIQUIDADO_BIM pairs and DESPESA as the
// key.
std::vector<FieldDef> CamposDespesa()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("DOTACAO_ANUAL"),
                            Moeda("DOTACAO_ATUALIZADA")};
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("EMPENHADO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("LIQUIDADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

// The fourteen money fields of a new row start at 0.
std::vector<QString> MoedasDe(const std::vector<FieldDef>& campos)
{
    // Names come back in layout order, selected by FieldType::Money alone.
    std::vector<QString> r;
    for (const FieldDef& f : campos)
        if (f.type == FieldType::Money) r.push_back(f.name);
    return r;
}

} // namespace

void GravaLinhaAnexo1Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    // Built on the first call only, as a function-local static, then shared by every later row
    // written.
    static const std::vector<QString> moedas = MoedasDe(CamposReceita());
    GravaLinhaCatalogo(ds, QStringLiteral("RECEITA"), Receita, Nome, Tipo, Titulo, Id, Filtro, &moedas);
}

void GravaLinhaAnexo1Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    static const std::vector<QString> moedas = MoedasDe(CamposDespesa());
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, Tipo, Titulo, Id, Filtro, &moedas);
}

void AtualizaLinhasAnexo1Receita(ClientDataSet& ds, const QString& pasta)
{
    // The routine writes into the same ds that AtualizaArquivo receives, one row per catalogue
    // entry in table order.
    AtualizaArquivo(ds, Caminho(pasta, Txt(kReceita)), [&] {
        for (const Linha& l : kLinhasReceita)
            GravaLinhaAnexo1Receita(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id),
                                    Txt(l.filtro));
    });
}

void AtualizaLinhasAnexo1Despesa(ClientDataSet& ds, const QString& pasta)
{
    // Same for the expense file, with its 15 rows.
    AtualizaArquivo(ds, Caminho(pasta, Txt(kDespesa)), [&] {
        for (const Linha& l : kLinhasDespesa)
            GravaLinhaAnexo1Despesa(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id),
                                    Txt(l.filtro));
    });
}

void CriaAnexo1(ClientDataSet& ds, const QString& pasta)
{
    // The revenue file is looked for as "NORVA_ANEXO1_RECEITA.XML": any letter
    // case of the name is the same file; a new one gets the usual spelling.
    if (paths::findNoCase(Caminho(pasta, QStringLiteral("NORVA_ANEXO1_RECEITA.XML"))).isEmpty())
        CriaSeAusente(ds, Caminho(pasta, Txt(kReceita)), CamposReceita());
    // Runs in both cases, whether the file was just created or already existed.
    AtualizaLinhasAnexo1Receita(ds, pasta);

    // The expense file gets no case-insensitive lookup; its path is passed with kDespesa's
    // spelling as it stands.
    CriaSeAusente(ds, Caminho(pasta, Txt(kDespesa)), CamposDespesa());
    AtualizaLinhasAnexo1Despesa(ds, pasta);
}

/*
 * Builds and refreshes the three yearly annex-5 files: revenue, expense and the debt statement,
 * each named after Ano. CriaAnexo5 creates each file from its schema when absent and refreshes it
 * before moving on. The revenue and expense refreshes parse Ano with AnoNumero and choose rows by
 * year, one set up to 2005 and another from 2006 on. The debt statement has the same rows every
 * year and goes through the expense writer, because its key column is DESPESA.
 */
#include "f_Anexo5.h"

#include "f_Figura.h"

#include <stdexcept>

using namespace figura;

namespace {

// Ano goes into the names as given; only the row refreshes parse it.
QString NomeReceita(const QString& Ano) { return QStringLiteral("NORVA_Anexo5_Receita_") + Ano + QStringLiteral(".xml"); }
QString NomeDespesa(const QString& Ano) { return QStringLiteral("NORVA_Anexo5_Despesa_") + Ano + QStringLiteral(".xml"); }
QString NomeEspecificacao(const QString& Ano)
{
    return QStringLiteral("NORVA_Anexo5_Especificacao_") + Ano + QStringLiteral(".xml");
}

// Revenue rows up to "00030".
const Linha kReceitaInicio[] = {
    {"1000.00.00", "00010", "Receitas Correntes", "VA", "", "(codre like '1%' or codre like '97%' OR codre like '95%')"},
    {"2000.00.00", "00020", "Receitas de Capital", "VA", "", "(codre like '2%')"},
    {"3000.00.00", "00030", "  SubTotal", "TI", "", ""},
};
// Row "00040": without alienations up to 2005, with them from 2006 on.
const Linha kDeducoesAte2005 = {"3100.00.00", "00040", "(-) Deduções", "VA", "", "(codre like '21%' or codre like '1325%' or codre like'23%')"};
// Both variants share code "3100.00.00" and ID "00040"; from 2006 the condition also takes codes
// starting with 22.
const Linha kDeducoesDesde2006 = {"3100.00.00", "00040", "(-) Deduções", "VA", "", "(codre like '21%' or codre like '1325%' or codre like'23%' or codre like'22%')"};
const Linha kReceitaMeio[] = {
    {"2100.00.00", "00050", "  Receitas de Operações de Crédito", "VA", "", "(codre like '21%')"},
    {"1325.00.00", "00060", "  Rendimento de Aplicações Financeiras", "VA", "", "(codre like '1325%')"},
    {"2300.00.00", "00070", "  Amortização de Empréstimos", "VA", "", "(codre like '23%')"},
};
// From 2006 on only.
const Linha kAlienacao = {"2200.00.00", "00075", "  Alienação de Ativos", "VA", "", "(codre like '22%')"};
const Linha kReceitaFim[] = {
    {"3200.00.00", "00080", "  SubTotal", "TI", "", ""},
    {"5000.00.00", "00090", "I - RECEITAS FISCAIS LÍQUIDAS", "TI", "", ""},
};

// Expense: nine fixed rows, then three by the year.
const Linha kDespesaFixas[] = {
    {"3.0.00.00", "00010", "Despesas Correntes", "VA", "", "(catec like '3%')"},
    {"3.2.00.00", "00020", "(-) Juros/Encargos da Dívida Interna", "VA", "", "(catec like '3.2%')"},
    {"3.2.99.99", "00030", "  SubTotal", "TI", "", ""},
    {"4.0.00.00", "00040", "Despesas de Capital", "VA", "", "(catec like '4%')"},
    {"4.1.00.00", "00050", "(-) Deduções", "TI", "", "(catec like '4.6%' or catec like '4.5.__.66%' or catec like '4.5.__.64%')"},
    {"4.6.00.00", "00060", "  Amortização da Dívida", "VA", "", "(catec like '4.6%')"},
    {"4.5.__.66", "00070", "  Concessão de Empréstimos", "VA", "", "(catec like '4.5.__.66%')"},
    {"4.5.__.64", "00080", "  Aquis. Tít. Capital já Integralizado", "VA", "", "(catec like '4.5.__.64%')"},
    {"4.5.99.99", "00090", "  SubTotal", "TI", "", ""},
};
// Up to 2005 the three closing rows are all titles. From 2006 row "00100" becomes a value row with
// a condition, and the captions shift. Codes and IDs match between the two tables, so the same
// three rows are rewritten.
const Linha kDespesaAte2005[] = {
    {"5.0.00.00", "00100", "II - DESPESAS FISCAIS LÍQUIDAS", "TI", "", ""},
    {"6.0.00.00", "00110", "III - SALDOS DE EXERCÍCIOS ANTERIORES", "TI", "", ""},
    {"7.0.00.00", "00120", "IV - SALDO PRIMÁRIO (I + III - II)", "TI", "", ""},
};
const Linha kDespesaDesde2006[] = {
    {"5.0.00.00", "00100", "II - RESERVA DE CONTINGÊNCIA", "VA", "", "(catec like '9.9.%')"},
    {"6.0.00.00", "00110", "III - DESPESAS FISCAIS LÍQUIDAS", "TI", "", ""},
    {"7.0.00.00", "00120", "IV - RESULTADO PRIMÁRIO (I - III + II)", "TI", "", ""},
};

// Debt statement ("Especificacao"), the same for every year.
const Linha kEspecificacao[] = {
    {"1.0.00.00", "00010", "I.    Dívida Consolidada", "VA", "", ""},
    {"2.0.00.00", "00020", "II.(-)Deduções ", "TI", "", ""},
    {"3.0.00.00", "00030", "       Ativo Disponível", "VA", "", ""},
    {"4.0.00.00", "00040", "       Haveres Financeiros", "VA", "AF", ""},
    {"5.0.00.00", "00050", "       (-)Restos a Pagar Processados", "VA", "", ""},
    {"6.0.00.00", "00060", "III.  Dívida Consolidada Líquida (I - II)", "TI", "", ""},
    {"7.0.00.00", "00070", "IV.   Receitas de Privatizações", "VA", "PV", ""},
    {"8.0.00.00", "00080", "V.    Passívos Reconhecidos", "VA", "", ""},
    {"9.0.00.00", "00090", "DÍVIDA FISCAL LÍQUIDA (III + IV - V)", "VA", "", ""},
};

const std::vector<FieldDef> kFimComum = {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)};

std::vector<FieldDef> CamposReceita()
{
    std::vector<FieldDef> c{Texto("RECEITA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("EXERCICIO_ANTERIOR"),
                            Moeda("PREVISAO_ANUAL"), Moeda("PREVISAO_ATUALIZADA")};
    // Pairs per period, PREVISTO_BIMn then REALIZADO_BIMn, give twelve money fields after the
    // three annual ones.
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("PREVISTO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("REALIZADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

std::vector<FieldDef> CamposDespesa()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("EXERCICIO_ANTERIOR"),
                            Moeda("DOTACAO_ANUAL"), Moeda("DOTACAO_ATUALIZADA")};
    // Triplets per period, PREVISTO, EMPENHADO and LIQUIDADO for n from 1 to 6, give eighteen
    // money fields.
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("PREVISTO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("EMPENHADO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("LIQUIDADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

std::vector<FieldDef> CamposEspecificacao()
{
    // Keyed on DESPESA like the expense file, with the six period values added by MoedaSeq under
    // the prefix BIM.
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2), Moeda("EXERCICIO_ANTERIOR")};
    MoedaSeq(c, "BIM", 6);
    c.insert(c.end(), kFimComum.begin(), kFimComum.end());
    return c;
}

// The year of the file as a number; a text that is not one fails.
int AnoNumero(const QString& Ano)
{
    bool ok = false;
    // toInt reports failure through ok rather than through the value, so "abc" and "0" are told
    // apart: the first throws, the second returns 0.
    const int n = Ano.toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' não é um valor inteiro válido").arg(Ano).toStdString());
    return n;
}

// Adapters that unpack a table row into the matching public writer.
void Receita(ClientDataSet& ds, const Linha& l)
{
    GravaLinhaAnexo5Receita(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

void Despesa(ClientDataSet& ds, const Linha& l)
{
    // Used for both the expense table and the debt-statement table.
    GravaLinhaAnexo5Despesa(ds, Txt(l.codigo), Txt(l.nome), Txt(l.tipo), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

} // namespace

void GravaLinhaAnexo5Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("RECEITA"), Receita, Nome, Tipo, Titulo, Id, Filtro);
}

void GravaLinhaAnexo5Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, Tipo, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo5Receita(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    AtualizaArquivo(ds, Caminho(pasta, NomeReceita(Ano)), [&] {
        for (const Linha& l : kReceitaInicio) Receita(ds, l);
        // AnoNumero runs after the three kReceitaInicio rows are written, so a non-numeric Ano
        // throws from inside the callback with those rows already upserted.
        const int ano = AnoNumero(Ano);
        // Example: Ano "2005" gives kDeducoesAte2005 and no "00075" row, while "2006" gives
        // kDeducoesDesde2006 and adds kAlienacao.
        Receita(ds, ano <= 2005 ? kDeducoesAte2005 : kDeducoesDesde2006);
        for (const Linha& l : kReceitaMeio) Receita(ds, l);
        if (ano >= 2006) Receita(ds, kAlienacao);
        for (const Linha& l : kReceitaFim) Receita(ds, l);
    });
}

void AtualizaLinhasAnexo5Despesa(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    AtualizaArquivo(ds, Caminho(pasta, NomeDespesa(Ano)), [&] {
        for (const Linha& l : kDespesaFixas) Despesa(ds, l);
        // Ano is parsed only after the nine fixed rows, so a bad Ano throws once those are already
        // written.
        if (AnoNumero(Ano) <= 2005)
            for (const Linha& l : kDespesaAte2005) Despesa(ds, l);
        else
            for (const Linha& l : kDespesaDesde2006) Despesa(ds, l);
    });
}

void AtualizaLinhasAnexo5Especificacao(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    AtualizaArquivo(ds, Caminho(pasta, NomeEspecificacao(Ano)), [&] {
        // There is no year choice here: Ano only names the file and is never parsed, so any text
        // works.
        for (const Linha& l : kEspecificacao) Despesa(ds, l);
    });
}

void CriaAnexo5(ClientDataSet& ds, const QString& pasta, const QString& Ano)
{
    // An exception from the revenue refresh stops CriaAnexo5 before the expense and debt-statement
    // files are created.
    CriaSeAusente(ds, Caminho(pasta, NomeReceita(Ano)), CamposReceita());
    AtualizaLinhasAnexo5Receita(ds, pasta, Ano);
    CriaSeAusente(ds, Caminho(pasta, NomeDespesa(Ano)), CamposDespesa());
    AtualizaLinhasAnexo5Despesa(ds, pasta, Ano);
    CriaSeAusente(ds, Caminho(pasta, NomeEspecificacao(Ano)), CamposEspecificacao());
    AtualizaLinhasAnexo5Especificacao(ds, pasta, Ano);
}

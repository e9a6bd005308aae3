#include "f_AnexoGE.h"

#include "dialogs.h"
#include "f_Figura.h"

#include <exception>

using namespace figura;

namespace {

const char* const kArquivoGE = "NORVA_ANXGE.XML";
const char* const kArquivoGED = "NORVA_ANXGED.XML";

struct LinhaGE {
    const char* id;
    int seq;
    const char* nome;
    const char* titulo;
};

// ID, SEQ, caption, kind: the same rows in both files.
const LinhaGE kLinhas[] = {
    {"00010", 1, "RECEITA CORRENTE LÍQUIDA", "VC"},
    {"00020", 2, "DESPESAS TOTAIS COM PESSOAL", "TI"},
    {"00030", 3, "  Limite Prudencial 95% (Par.Un. Art.22)", "VA"},
    {"00040", 4, "  Limite Legal (Art. 20)", "VA"},
    {"00050", 5, "  Excesso a Regularizar", "VA"},
    {"00060", 6, "DESPESA LÍQUIDA COM INATIVOS E PENSIONISTAS", "TI"},
    {"00070", 7, "  Total Depesa Líquida", "VA"},
    {"00080", 8, "  Limite Legal", "VA"},
    {"00090", 9, "  Excesso a Regularizar", "VA"},
    {"00100", 10, "DÍVIDA CONSOLIDADA LÍQUIDA", "TI"},
    {"00110", 11, "  Saldo Devedor", "VA"},
    {"00120", 12, "  Limite Legal", "VA"},
    {"00130", 13, "  Excesso a Regularizar", "VA"},
    {"00140", 14, "DÍVIDA MOBILIÁRIA", "TI"},
    {"00150", 15, "  Saldo Devedor", "VA"},
    {"00160", 16, "  Limite Legal", "VA"},
    {"00170", 17, "  Excesso a Regularizar", "VA"},
    {"00180", 18, "CONCESSÕES E GARANTIAS", "TI"},
    {"00190", 19, "  Montante", "VA"},
    {"00200", 20, "  Limite Legal", "VA"},
    {"00210", 21, "  Excesso a Regularizar", "VA"},
    {"00220", 22, "OPERAÇÕES DE CRÉDITO (Exceto ARO)", "TI"},
    {"00230", 23, "  Realizado no Período", "VA"},
    {"00240", 24, "  Limite Legal", "VA"},
    {"00250", 25, "  Excesso a Regularizar", "VA"},
    {"00260", 26, "ANTECIPAÇÃO DE RECEITAS ORÇAMENTÁRIAS", "TI"},
    {"00270", 27, "  Saldo Devedor", "VA"},
    {"00280", 28, "  Limite Legal", "VA"},
    {"00290", 29, "  Excesso a Regularizar", "VA"},
    {"00300", 30, "MEDIDAS", "TI"},
    {"00310", 31, "DISPONIBILIDADES FINANCEIRAS EM 31/12", "TI"},
    {"00400", 32, "  Caixa", "VA"},
    {"00410", 33, "  Bancos - c/Movimento", "VA"},
    {"00420", 34, "  Bancos - c/Especial", "VA"},
    {"00430", 35, "  Bancos - c/Vinculada", "VA"},
    {"00440", 36, "  Aplicações Financeiras", "VA"},
    {"00450", 37, "TOTAL", "TI"},
    {"00460", 38, "DESPESAS INSCRITAS EM RESTOS A PAGAR", "TI"},
    {"00470", 39, "  Processadas", "VA"},
    {"00480", 40, "  Não Processadas", "VA"},
    {"00490", 41, "TOTAL", "TI"},
    {"00500", 42, "OPER. CRÉDITO P/ ANTEC. DE REC  ORÇAMENT.", "TI"},
};

std::vector<FieldDef> CamposGE()
{
    return {Texto("ID", 5), Texto("NOME", 55), Texto("TITULO", 2), Inteiro("SEQ"), Moeda("VALOR"), Moeda("PORC"),
            Moeda("VALOR1"), Moeda("PORC1"), Texto("DIGITA", 1)};
}

std::vector<FieldDef> CamposGED()
{
    return {Texto("ID", 5), Texto("NOME", 55), Texto("TITULO", 2), Inteiro("SEQ"), Moeda("ANTERIOR"),
            Moeda("LIM_ANTERIOR"), Moeda("QUAD1"), Moeda("QUAD2"), Moeda("QUAD3")};
}

// The typed summary's table creation: a failure is shown and the builder
// carries on.
void CriaTabelaGED(ClientDataSet& ds)
{
    try {
        ds.createDataSet();
    } catch (const std::exception& e) {
        ui::dialogs().showMessage(QString::fromUtf8(e.what()));
    }
}

} // namespace

void GravaLinhaAnexoGE(ClientDataSet& ds, const QString& Id, const QString& Nome, const QString& Titulo, int Seq)
{
    EditaOuInclui(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("NOME"), Nome);
    GravaTexto(ds, QStringLiteral("TITULO"), Titulo);
    ds.fieldByName(QStringLiteral("SEQ")).setAsInteger(Seq);
    ds.post();
    // Rewritten after every row; the last save of the refresh flushes.
    ds.saveToFile(QString(), false);
}

namespace {

// The refresh of the summary rows in the file `arquivo`.
void AtualizaLinhas(ClientDataSet& ds, const QString& arquivo)
{
    ds.close();
    const FileWriteLock trava(Resolve(arquivo));
    ds.loadFromFile(Resolve(arquivo));
    ds.open();
    for (const LinhaGE& l : kLinhas) GravaLinhaAnexoGE(ds, Txt(l.id), Txt(l.nome), Txt(l.titulo), l.seq);
    GravaEFecha(ds);
}

} // namespace

void AtualizaLinhasAnexoGE(ClientDataSet& ds, const QString& pasta)
{
    AtualizaLinhas(ds, Caminho(pasta, Txt(ds.tag == 1 ? kArquivoGE : kArquivoGED)));
}

void CriaAnexoGE(ClientDataSet& ds, const QString& pasta) { CriaResumoGE(ds, Caminho(pasta, Txt(kArquivoGE))); }

void CriaResumoGE(ClientDataSet& ds, const QString& arquivo)
{
    CriaSeAusente(ds, arquivo, CamposGE());
    ds.tag = 1;
    AtualizaLinhas(ds, arquivo);
}

void CriaAnexoGED(ClientDataSet& ds, const QString& pasta)
{
    CriaSeAusente(ds, Caminho(pasta, Txt(kArquivoGED)), CamposGED(), &CriaTabelaGED);
    ds.tag = 2;
    AtualizaLinhasAnexoGE(ds, pasta);
}

/*
 * Builds Annex 2 from its working copy: each line's appropriations, commitments and liquidations
 * are summed from the database, printed through relatorio3 and written into sheet "mod2 6b".
 * btncalculaClick gives AnexoRun the steps in order: CriaAnexo2 on the figure file, the copy of
 * Arquivo to Copia loaded into cdsImp, CalculaLinhas, the heading, the preview, the export and the
 * closing of the data. CalculaLinhas queues every sum of every line on one SomasLinhas and runs
 * them together. A second pass stores the results and adds the "VA" lines into the totals line.
 * While printing, the report events read cdsImp's current record, and b_ (set before the run)
 * chooses which bimester columns are read.
 */
#include "f_ImpAnexo2.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "FormAnexo.h"
#include "NORVAPrincipal.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "dialogs.h"
#include "f_Anexo2.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TImpAnexo2* ImpAnexo2 = nullptr;

const QString TImpAnexo2::Arquivo = QStringLiteral("NORVA_Anexo2.xml");
const QString TImpAnexo2::Copia = QStringLiteral("NORVA_Anexo2_2.xml");

namespace {

using anexo::N;

// FUNCAO of the totals line: CalculaLinhas writes the accumulated sums there, and the group header
// never enables a subtotal footer for it.
const QString kTotais = QStringLiteral("XX");

// A block row of "mod2 6b" whose codes are not numbers.
class ErroBlocoPlanilha : public ErroPlanilha {
public:
    using ErroPlanilha::ErroPlanilha;
};

// Rows of sheet "mod2 6b" owned by each function 1..28.
const std::pair<int, int> kBlocos[29] = {
    {0, 0},     {13, 22},   {24, 30},   {32, 38},   {40, 61},   {62, 69},   {71, 78},   {80, 86},
    {88, 96},   {98, 106},  {108, 123}, {125, 133}, {135, 152}, {154, 166}, {168, 175}, {177, 185},
    {187, 193}, {195, 201}, {203, 212}, {214, 221}, {223, 239}, {241, 247}, {249, 258}, {260, 269},
    {271, 277}, {279, 287}, {289, 298}, {300, 307}, {309, 314},
};

// Codes pasted into the statements come from the figure file: quotes are
// doubled so that a code can never end the SQL text's literal.
using anexo::literal;

// A function line's code has two characters once trimmed, so anything longer marks a sub-function
// line whose figures are printed.
bool ehSubfuncao(ClientDataSet& ds) { return ds.fieldByName(QStringLiteral("SUBFUNCAO")).asString().trimmed().size() > 2; }

// A cell's text read as a whole number, as the sheet's codes are compared.
bool inteiro(const QString& texto, int& n)
{
    bool ok = false;
    // Empty or non-numeric text leaves ok false, and n is then 0; surrounding blanks are ignored,
    // so " 4 " reads as 4.
    n = texto.trimmed().toInt(&ok);
    return ok;
}

} // namespace

std::pair<int, int> TImpAnexo2::blocoFuncao(int f)
{
    // Entry 0 of the table is a filler so that a function number indexes its own block; any f
    // outside 1..28 gets {0, 0}.
    return f >= 1 && f <= 28 ? kBlocos[f] : std::pair<int, int>{0, 0};
}

QString TImpAnexo2::condicaoLinha(const QString& funcao, const QString& subfuncao)
{
    // A two-character code is a function line and is filtered on FUNCAO alone. Any other length,
    // an empty one included, takes the second form with characters 3..5 as the sub-function. For
    // example, funcao "04" with subfuncao "04.122" gives " FUNCAO='04' and SUBFUNCAO='122'", and
    // an empty subfuncao gives SUBFUNCAO=''.
    if (subfuncao.trimmed().size() == 2)
        return QStringLiteral(" FUNCAO='") + literal(funcao) + QStringLiteral("'");
    return QStringLiteral(" FUNCAO='") + literal(funcao) + QStringLiteral("' and ") + QStringLiteral("SUBFUNCAO='") +
           literal(subfuncao.mid(3, 3)) + QStringLiteral("'");
}

TImpAnexo2::TImpAnexo2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo2"));
    btncalcula = BotaoDoAnexo(this, QStringLiteral("btncalcula"), QStringLiteral("Calcula"), [this] { btncalculaClick(); });

    relatorio3 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo2.report.xml"));
    relatorio3->bindDataSet(QStringLiteral("ppDBPipeline4"), &cdsImp);
    // The detail variables share one calculation: ppVariable1Calc sets all seven through
    // variaveis(1), and this handler then hands back the value just stored in ppVariable1.
    relatorio3->element(QStringLiteral("ppVariable1"))->onCalc = [this](ReportElement&, Value& v) {
        ppVariable1Calc();
        v = relatorio3->element(QStringLiteral("ppVariable1"))->value;
    };
    // Before each detail line, the seven amounts are hidden on function lines and shown on
    // sub-function lines.
    relatorio3->band(QStringLiteral("ppDetailBand3"))->beforePrint = [this](ReportBand&) { ppDetailBand3BeforePrint(); };
    // After the group header prints, the footer is switched on and variables 8 to 14 are loaded
    // from the group's first line, so the footer shows them as the subtotal.
    relatorio3->band(QStringLiteral("ppGroupHeaderBand1"))->afterPrint = [this](ReportBand&) {
        ppGroupHeaderBand1AfterPrint();
    };
    // The footer hides itself after printing, so the next group shows one only if its header turns
    // it back on.
    relatorio3->band(QStringLiteral("ppGroupFooterBand1"))->afterPrint = [this](ReportBand&) {
        ppGroupFooterBand1AfterPrint();
    };
}

TImpAnexo2::~TImpAnexo2()
{
    // The global is cleared only when it still points at this form, so a newer instance stays
    // registered.
    if (ImpAnexo2 == this)
        ImpAnexo2 = nullptr;
}

void TImpAnexo2::btncalculaClick()
{
    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    run.preparaDentroDoAguarde = true;
    // dm->cdsAux is closed, its field definitions are cleared and its file name is emptied before
    // CriaAnexo2 runs on dm->cdsXML, so no earlier annex's layout or file is left on it.
    run.CriaAnexoN = [] {
        dm->cdsAux.close();
        dm->cdsAux.clearFieldDefs();
        dm->cdsAux.setFileName(QString());
        CriaAnexo2(dm->cdsXML, CaminhoDados);
    };
    run.arquivos = {{Arquivo, Copia, &cdsImp}};
    // The combo index is zero-based: index 0 is bimester 1. The value is set before executa so
    // that CalculaLinhas and EscrevePlanilha both read it.
    b_ = FrmImprime->combomes->currentIndex() + 1;
    run.CalculaLinhas = [this] { CalculaLinhas(); };
    run.EscreveCabecalho = [this] {
        cabecalho_ = CabecalhoDoRelatorio(*relatorio3, QStringLiteral("PPcli3"), QStringLiteral("PPmuni3"), QStringLiteral("PERI3"));
        relatorio3->fileTitle = QStringLiteral("Anexo 2 - ") + cabecalho_.bimestre;
    };
    run.Visualiza = [this] {
        // The footer starts hidden; only ppGroupHeaderBand1AfterPrint enables it, one group at a
        // time.
        relatorio3->band(QStringLiteral("ppGroupFooterBand1"))->setVisible(false);
        cdsImp.first();
        relatorio3->preview();
    };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    run.FechaDados = [this] {
        dm->cdsAux.close();
        cdsImp.close();
    };
    run.executa();
}

void TImpAnexo2::funcional()
{
    // These are the same computation steps as the run, in the same order (figure file, working
    // copy, lines), without the progress window, report or export.
    b_ = FrmImprime->combomes->currentIndex() + 1;
    CriaAnexo2(dm->cdsXML, CaminhoDados);
    CopiaArquivoTrabalho(CaminhoDados, {Arquivo, Copia, &cdsImp});
    CalculaLinhas();
}

void TImpAnexo2::CalculaLinhas()
{
    // When b_ was not set to a bimester 1..6 beforehand, it is read again from the combo.
    if (b_ < 1 || b_ > 6)
        b_ = FrmImprime->combomes->currentIndex() + 1;
    const int b = b_;
    // The ID order fixes recNo, which both passes below use as the line key, so the two loops must
    // see the same order.
    cdsImp.setIndexFieldNames(QStringLiteral("ID"));
    MaximoAguarde(cdsImp.recordCount());

    SomasLinhas somas(dm->Conexao);
    somas.somas.aoConsultar = aoConsultar;
    FonteSoma dot;
    // In these templates, {C} takes the line's condition and {DE}/{ATE} take the month range given
    // to each request below. A bimester k covers months 2k-1 and 2k.
    dot.modelo = QStringLiteral("select sum(dotac) as previsao from desdis where {C}");
    dot.tabelas = QStringLiteral("desdis");
    dot.medida = QStringLiteral("dotac");
    FonteSoma alt;
    alt.modelo = QStringLiteral("select sum(b.valor) as atualmais from desald b,desdis a where {C} and a.ficha=b.ficha and "
                                "extract(month from b.dtlan)<={ATE}");
    alt.tabelas = QStringLiteral("desald b inner join desdis a on a.ficha=b.ficha");
    alt.medida = QStringLiteral("b.valor");
    alt.mes = QStringLiteral("b.dtlan");
    FonteSoma liq;
    liq.modelo = QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f  inner join despes d on d.pkemp=f.pkemp  "
                                "inner join desdis e on e.ficha=d.ficha  where d.pkemp=f.pkemp and ") +
                 FiltroReserva + QStringLiteral("{C} and extract(month from f.datae)>={DE} and extract(month from f.datae)<={ATE}");
    liq.tabelas = QStringLiteral("viewliq f inner join despes d on d.pkemp=f.pkemp inner join desdis e on e.ficha=d.ficha");
    liq.medida = QStringLiteral("f.vadem");
    liq.tabelasPelaChave = QStringLiteral("desdis e left join despes d on d.ficha=e.ficha and {C} left join viewliq f on f.pkemp=d.pkemp");
    liq.filtro = FiltroFixoReserva(FiltroReserva);
    liq.mes = QStringLiteral("f.datae");
    FonteSoma emp;
    emp.modelo = QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  inner join desdis e on e.ficha=d.ficha  where ") +
                 FiltroReserva + QStringLiteral("{C} and extract(month from d.datae)<={ATE} and extract(month from d.datae)>={DE}");
    emp.tabelas = QStringLiteral("despes d inner join desdis e on e.ficha=d.ficha");
    emp.medida = QStringLiteral("d.vadem");
    emp.filtro = FiltroFixoReserva(FiltroReserva);
    emp.mes = QStringLiteral("d.datae");
    // Each source is registered once, and its handle is reused by every line's requests.
    const int fDot = somas.fonte(dot), fAlt = somas.fonte(alt), fLiq = somas.fonte(liq), fEmp = somas.fonte(emp);

    for (cdsImp.first(); !cdsImp.eof(); cdsImp.next()) {
        const int linha = cdsImp.recNo();
        const QString c = condicaoLinha(cdsImp.fieldByName(QStringLiteral("FUNCAO")).asString(),
                                        cdsImp.fieldByName(QStringLiteral("SUBFUNCAO")).asString());
        somas.pede(linha, QStringLiteral("DOTACAO_ANUAL"), fDot, c);
        // DOTACAO_ATUALIZADA gets two requests, the appropriation and its changes up to month 2b
        // (month 6 for b = 3). DOTACAO_ANUAL gets the appropriation alone.
        somas.pede(linha, QStringLiteral("DOTACAO_ATUALIZADA"), fDot, c);
        somas.pede(linha, QStringLiteral("DOTACAO_ATUALIZADA"), fAlt, c, 1, 2 * b);
        // Only bimesters 1..b are requested. With b = 2, k = 2 asks for months 3 to 4 and k = 1
        // for months 1 to 2; the columns of later bimesters get no request.
        for (int k = b; k >= 1; --k) {
            somas.pede(linha, QStringLiteral("LIQUIDADO_BIM") + N(k), fLiq, c, 2 * k - 1, 2 * k);
            somas.pede(linha, QStringLiteral("EMPENHADO_BIM") + N(k), fEmp, c, 2 * k - 1, 2 * k);
        }
    }
    // All the queued requests are run here, before any field is written; the results are read back
    // line by line in the next loop.
    somas.executa();

    // Running sums of the sub-function lines, typed amounts included.
    Money anual, atualizada, empenhado[7], liquidado[7];
    for (cdsImp.first(); !cdsImp.eof(); cdsImp.next()) {
        const int linha = cdsImp.recNo();
        AvancaAguarde(linha);
        cdsImp.edit();
        somas.acrescenta(cdsImp, linha);
        // Only lines with TITULO "VA" feed the totals. Indexes 1..b of the arrays are used; index
        // 0 stays unused.
        if (cdsImp.fieldByName(QStringLiteral("TITULO")).asString() == QLatin1String("VA")) {
            anual += ValorCampo(cdsImp, QStringLiteral("DOTACAO_ANUAL"));
            atualizada += ValorCampo(cdsImp, QStringLiteral("DOTACAO_ATUALIZADA"));
            for (int k = 1; k <= b; ++k) {
                empenhado[k] += ValorCampo(cdsImp, QStringLiteral("EMPENHADO_BIM") + N(k));
                liquidado[k] += ValorCampo(cdsImp, QStringLiteral("LIQUIDADO_BIM") + N(k));
            }
        }
        cdsImp.post();
    }

    // Without an "XX" line the accumulated sums are dropped. When it exists, all six bimester
    // columns are written, and those after b receive the untouched default Money.
    if (cdsImp.locate(QStringLiteral("FUNCAO"), Value(kTotais))) {
        cdsImp.edit();
        cdsImp.fieldByName(QStringLiteral("DOTACAO_ANUAL")).setAsMoney(anual);
        cdsImp.fieldByName(QStringLiteral("DOTACAO_ATUALIZADA")).setAsMoney(atualizada);
        for (int k = 1; k <= 6; ++k) {
            cdsImp.fieldByName(QStringLiteral("EMPENHADO_BIM") + N(k)).setAsMoney(empenhado[k]);
            cdsImp.fieldByName(QStringLiteral("LIQUIDADO_BIM") + N(k)).setAsMoney(liquidado[k]);
        }
        cdsImp.post();
    }
}

// Loads seven report variables, numbered from primeira, from cdsImp's current record. The
// variables are: initial and updated appropriation, bimester b's commitments and liquidations, the
// same accumulated over bimesters 1..b, and the updated appropriation minus the accumulated
// commitments.
void TImpAnexo2::variaveis(int primeira)
{
    const int b = b_;
    Money v[8];
    v[1] = ValorCampo(cdsImp, QStringLiteral("DOTACAO_ANUAL"));
    v[2] = ValorCampo(cdsImp, QStringLiteral("DOTACAO_ATUALIZADA"));
    v[3] = ValorCampo(cdsImp, QStringLiteral("EMPENHADO_BIM") + N(b));
    v[4] = ValorCampo(cdsImp, QStringLiteral("LIQUIDADO_BIM") + N(b));
    for (int k = 1; k <= b; ++k) {
        v[5] += ValorCampo(cdsImp, QStringLiteral("EMPENHADO_BIM") + N(k));
        v[6] += ValorCampo(cdsImp, QStringLiteral("LIQUIDADO_BIM") + N(k));
    }
    // For example, an updated appropriation of 1000 with commitments of 200 and 300 in bimesters 1
    // and 2 (b = 2) gives v[5] = 500 and a balance of 500.
    v[7] = v[2] - v[5];
    for (int i = 1; i <= 7; ++i)
        relatorio3->element(QStringLiteral("ppVariable") + N(primeira + i - 1))->setValue(v[i]);
}

void TImpAnexo2::ppDetailBand3BeforePrint()
{
    const bool valores = ehSubfuncao(cdsImp);
    for (int i = 1; i <= 7; ++i)
        relatorio3->element(QStringLiteral("ppVariable") + N(i))->setVisible(valores);
}

void TImpAnexo2::ppVariable1Calc() { variaveis(1); }

void TImpAnexo2::ppGroupHeaderBand1AfterPrint()
{
    // The subtotal of a function is its function line's own figures (the
    // group's first line); the totals group prints none.
    if (cdsImp.fieldByName(QStringLiteral("FUNCAO")).asString() != kTotais)
        relatorio3->band(QStringLiteral("ppGroupFooterBand1"))->setVisible(true);
    // When the header has printed, the current record is still the group's first line, the
    // function line, so variables 8 to 14 hold its figures.
    variaveis(8);
}

void TImpAnexo2::ppGroupFooterBand1AfterPrint()
{
    relatorio3->band(QStringLiteral("ppGroupFooterBand1"))->setVisible(false);
}

void TImpAnexo2::EscrevePlanilha(Planilha& planilha)
{
    const int b = b_;
    const QString aba = QStringLiteral("mod2 6b");
    planilha.selecionaAba(aba);
    // Each bimester has a pair of columns starting at F/G: with b = 3, commitments go to J and
    // liquidations to K.
    const QString colEmp = QString(QChar('F' + 2 * (b - 1)));
    const QString colLiq = QString(QChar('G' + 2 * (b - 1)));
    for (int f = 1; f <= 28; ++f) {
        // Function numbers are zero-padded to match FUNCAO, so 4 becomes "04".
        const QString funcao = ZerosEsquerda(N(f), 2);
        const auto [de, ate] = kBlocos[f];
        // The whole dataset is scanned once per function; function lines and other codes are
        // skipped by the two tests below.
        for (cdsImp.first(); !cdsImp.eof(); cdsImp.next()) {
            if (cdsImp.fieldByName(QStringLiteral("FUNCAO")).asString() != funcao)
                continue;
            const QString sub = cdsImp.fieldByName(QStringLiteral("SUBFUNCAO")).asString();
            if (sub.size() != 6)
                continue;
            const QString codigoSub = sub.mid(3, 3);
            // Within the block, a line takes the first row that is either empty in column B or
            // already holds its own codes. If the block has neither, the line is not written.
            for (int r = de; r <= ate; ++r) {
                const QString l = N(r);
                const QString a = planilha.leTexto(aba, QStringLiteral("A") + l);
                const QString bb = planilha.leTexto(aba, QStringLiteral("B") + l);
                bool escreve = false;
                if (bb.isEmpty()) {
                    // The codes as the user would type them: the court's
                    // sheet reads them as numbers.
                    planilha.escreveComoDigitado(aba, QStringLiteral("A") + l, funcao);
                    planilha.escreveComoDigitado(aba, QStringLiteral("B") + l, codigoSub);
                    planilha.escreveTexto(aba, QStringLiteral("C") + l, cdsImp.fieldByName(QStringLiteral("NOME")).asString());
                    escreve = true;
                } else {
                    int na = 0, nb = 0;
                    // The error stops the whole export; ExportaPlanilha catches it and reports it.
                    if (!inteiro(a, na) || !inteiro(bb, nb))
                        throw ErroBlocoPlanilha(
                            QStringLiteral("A linha %1 da planilha \"%2\" não traz os códigos de função e subfunção em números "
                                           "(A%1 = \"%3\", B%1 = \"%4\"). A exportação parou nessa linha; o que já foi escrito "
                                           "continua na planilha aberta.")
                                .arg(l, aba, a, bb));
                    // The numbers are padded back before comparing: A "4" and B "122" match funcao
                    // "04" and sub-function "122".
                    escreve = ZerosEsquerda(N(na), 2) == funcao && ZerosEsquerda(N(nb), 3) == codigoSub;
                }
                if (!escreve)
                    continue;
                planilha.escreveNumero(aba, QStringLiteral("D") + l, ValorCampo(cdsImp, QStringLiteral("DOTACAO_ANUAL")).toDouble());
                planilha.escreveNumero(aba, QStringLiteral("E") + l,
                                       ValorCampo(cdsImp, QStringLiteral("DOTACAO_ATUALIZADA")).toDouble());
                planilha.escreveMoeda(aba, colEmp + l, ValorCampo(cdsImp, QStringLiteral("EMPENHADO_BIM") + N(b)));
                planilha.escreveMoeda(aba, colLiq + l, ValorCampo(cdsImp, QStringLiteral("LIQUIDADO_BIM") + N(b)));
                // Once a line has been written to one row, the search for that line ends.
                break;
            }
        }
    }
}

void TImpAnexo2::ExportaPlanilha()
{
    try {
        // Only ErroBlocoPlanilha is handled here; any other failure of the export passes on to the
        // caller.
        ExportaBimestreTCE(cabecalho_, [this](Planilha& p) { EscrevePlanilha(p); });
    } catch (const ErroBlocoPlanilha& erro) {
        // The workbook stays open with the cells written so far; the run
        // goes on to close its data and delete the working copy.
        ui::dialogs().messageBox(FrmImprime, QString::fromUtf8(erro.what()), QStringLiteral("Atenção"), ui::Icon::Error,
                                 ui::Ok);
    }
}

/*
 * Builds Annex 6, the statement of restos a pagar for the chosen bimester, as a report preview and
 * a workbook export. BtnImprimirClick gives an AnexoRun its steps as callbacks. calcula_restos
 * fixes the period from the client year and the chooser's bimester, then opens the two queries the
 * report is bound to. The totals step fills the heading and stores the client and year, and the
 * export writes sheet "mod 6" from cdsRestos. Because cliente_ and exercicio_ are only set during
 * a run, EscrevePlanilha and ExportaPlanilha depend on those earlier steps having run.
 */
#include "f_ImpAnexo6.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "FormAnexo.h"
#include "NORVAPrincipal.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "dialogs.h"
#include "f_Anexo6.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

TImpAnexo6* ImpAnexo6 = nullptr;

const QString TImpAnexo6::Arquivo = QStringLiteral("NORVA_Anexo6.xml");
// Computed copy of the figure file, which the run leaves in the data folder because apagaCopias is
// false.
const QString TImpAnexo6::Copia = QStringLiteral("NORVA_Anexo6_2.xml");
const QString TImpAnexo6::SqlVinculos = QStringLiteral(
    "SELECT GRP,NOME,(RP_ANT) RP_ANT,(RP_EXER) RP_EXER, (NP_EXER) NP_EXER, (DIS_FIN) DIS_FIN, (N_INSCR) N_INSCR FROM "
    "STN_ANX06_440_VINC");
const QString TImpAnexo6::SqlPoder =
    QStringLiteral("SELECT NOME FROM TABPODER WHERE PODER='01' AND UPPER(NOME) LIKE '%LEGIS%'");

namespace {

using anexo::N;

// Dates go into the SQL text as day.month.four-digit year, with dots and no time part.
QString dataSql(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// Opens a dataset on a query, letting the run's observer see the text.
void abre(ClientDataSet& ds, const QString& sql, const std::function<void(const QString&)>& aoConsultar)
{
    if (aoConsultar)
        aoConsultar(sql);
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

} // namespace

// The three values are pasted into the text as quoted literals, in the order power, period start,
// period end.
QString TImpAnexo6::sqlRestos(const QString& poder, const QDate& inicio, const QDate& fim)
{
    return QStringLiteral("SELECT * FROM STN_ANX06_440('") + poder + QStringLiteral("','") + dataSql(inicio) +
           QStringLiteral("','") + dataSql(fim) + QStringLiteral("')");
}

TImpAnexo6::TImpAnexo6(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo6"));
    BtnImprimir = BotaoDoAnexo(this, QStringLiteral("BtnImprimir"), QStringLiteral("&Imprimir"), [this] { BtnImprimirClick(); });
    cdsRestos.setConnection(&dm->Conexao);
    cdsRestos_Vinc.setConnection(&dm->Conexao);

    // The report reads the restos and their links through these two named pipelines, so both
    // datasets must be open before preview.
    relatorio1 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo6.report.xml"));
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline2"), &cdsRestos);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline3"), &cdsRestos_Vinc);
}

TImpAnexo6::~TImpAnexo6()
{
    // The global is cleared only when it still points at this instance, so freeing an older form
    // leaves a newer one registered.
    if (ImpAnexo6 == this)
        ImpAnexo6 = nullptr;
}

void TImpAnexo6::BtnImprimirClick()
{
    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    run.preparaDentroDoAguarde = true;
    run.CriaAnexoN = [] { CriaAnexo6(dm->cdsXML, CaminhoDados); };
    run.arquivos = {{Arquivo, Copia, &cdsImp}};
    run.apagaCopias = false; // the copy stays in the data folder
    run.CalculaLinhas = [this] {
        // Eight steps in all: calcula_restos advances to 5 and the totals step fills the bar at 8.
        MaximoAguarde(8);
        AvancaAguarde(1);
        calcula_restos();
    };
    run.CalculaTotais = [this] {
        const Cabecalho c = PreencheCabecalho(FrmImprime->combomes->currentText());
        cliente_ = c.cliente;
        exercicio_ = c.exercicio;
        relatorio1->element(QStringLiteral("CL2"))->setText(c.cliente);
        relatorio1->fileTitle = QStringLiteral("Anexo 6 - ") + c.bimestre;
        relatorio1->element(QStringLiteral("ppperiodo"))
            ->setText(N(BimestreSelecionado) + QStringLiteral("º BIMESTRE DE ") + c.exercicio);
        // Rewinds the restos so the preview begins at the first row.
        cdsRestos.first();
        AvancaAguarde(8);
    };
    run.Visualiza = [this] {
        // The sub-report is shown only for the sixth bimester.
        relatorio1->element(QStringLiteral("ppSubReport2"))->setVisible(BimestreSelecionado == 6);
        relatorio1->preview();
    };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    run.FechaDados = [this] {
        cdsImp.close();
        // Detaches the working file from the dataset once the run ends.
        cdsImp.setFileName(QString());
        dm->cdsAux.close();
        dm->cdsAux2.close();
        dm->qrCliente.close();
    };
    run.executa();
}

void TImpAnexo6::calcula_restos()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    const int ano = cli.fieldByName(QStringLiteral("MEXER")).asString().trimmed().toInt();
    cli.close();

    // The bimester digit of the chooser's text; the period is the bimester
    // alone, its end the last day of its second month.
    const QString texto = FrmImprime->combomes->currentText();
    // Only the first character is read, e.g. "3º BIMESTRE" gives 3; a text starting with a
    // non-digit gives 0 and is rejected below.
    const int b = texto.isEmpty() ? 0 : texto.left(1).toInt();
    if (b < 1 || b > 6 || ano <= 0)
        throw std::invalid_argument("Bimestre ou exercício inválido para o demonstrativo dos restos a pagar");
    // For b = 3, f = 5, so the period runs from 1 May to the last day of June, as given by
    // UltimoDiaMes for month 6.
    const int f = 2 * b - 1;
    inicio_ = QDate(ano, f, 1);
    fim_ = QDate(ano, f + 1, UltimoDiaMes(uint16_t(f + 1), uint16_t(ano)));
    AvancaAguarde(2);

    ClientDataSet& q = dm->qrAtualiza;
    abre(q, SqlPoder, aoConsultar);
    // "P" when a legislative power row exists in TABPODER, otherwise "O".
    poder_ = q.isEmpty() ? QStringLiteral("O") : QStringLiteral("P");
    q.close();
    AvancaAguarde(3);

    abre(cdsRestos, sqlRestos(poder_, inicio_, fim_), aoConsultar);
    AvancaAguarde(4);
    abre(cdsRestos_Vinc, SqlVinculos, aoConsultar);
    AvancaAguarde(5);
}

void TImpAnexo6::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = QStringLiteral("mod 6");
    planilha.selecionaAba(aba);
    // Clears the names of the first three item rows so a shorter run does not leave names from an
    // earlier export.
    for (const char* c : {"A19", "A20", "A21"})
        planilha.escreveTexto(aba, QString::fromLatin1(c), QString());

    bool ok = false;
    const int ano = exercicio_.trimmed().toInt(&ok);
    const bool colunaI = ok && ano <= 2005;
    int contador = 18;
    Money disponivel, anteriores;
    for (cdsRestos.first(); !cdsRestos.eof(); cdsRestos.next()) {
        const QString adm = cdsRestos.fieldByName(QStringLiteral("ADM")).asString().trimmed();
        auto v = [&](const char* campo) { return ValorCampo(cdsRestos, QString::fromLatin1(campo)); };
        // The "D" row is not written itself. Its DIS_FIN and RP_ANT serve as fallbacks for row 16,
        // but only if the D row comes before D02 in the result.
        if (adm == QLatin1String("D")) {
            disponivel = v("DIS_FIN");
            anteriores = v("RP_ANT");
            continue;
        }
        int linha = 0;
        if (adm == QLatin1String("D01"))
            linha = 14;
        else if (adm == QLatin1String("D02"))
            linha = 16;
        else if (adm == QLatin1String("I"))
            linha = ++contador;
        else
            continue;
        const QString l = N(linha);
        auto num = [&](const char* col, Money valor) {
            planilha.escreveNumero(aba, QString::fromLatin1(col) + l, valor.toDouble());
        };
        // Names are written only once an "I" row has been met; a D01 or D02 row that comes later
        // also gets its name in column A.
        if (contador >= 19)
            planilha.escreveTexto(aba, QStringLiteral("A") + l, cdsRestos.fieldByName(QStringLiteral("NOME")).asString());
        if (linha == 16)
            num("B", v("RP_ANT").isZero() ? anteriores : v("RP_ANT"));
        num("C", v("RP_EXER"));
        num("D", v("NP_EXER"));
        num("E", v("RP_CANC_BIM"));
        num("F", v("RP_CANC_ACU"));
        num("G", v("RP_PAGO_BIM"));
        num("H", v("RP_PAGO_ACU"));
        if (colunaI)
            num("I", v("RP_ANT") + v("RP_EXER") + v("NP_EXER") - (v("RP_CANC_ACU") + v("RP_PAGO_ACU")));
        if (linha == 16 && v("DIS_FIN").isZero())
            num("J", disponivel);
    }
}

void TImpAnexo6::ExportaPlanilha()
{
    tce::ExportacaoTCE e;
    e.caminho = FrmImprime->Edit1->text();
    // The export is addressed to the client name stored by the run's totals step.
    e.testeCamara = tce::TesteCamara::MaiusculasCam;
    e.clnt1 = cliente_;
    e.reacaoCaminho = tce::ReacaoCaminho::Mensagem;
    e.dono = FrmImprime;
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    tce::ExportaPlanilhaTCE(e);
}

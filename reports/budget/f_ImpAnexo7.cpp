/*
 * Builds and prints Annex 7 for one bimester. BtnImprimirClick takes the bimester from
 * FrmImprime's month list, creates the typed annex file, copies it to a working copy named for
 * this run and fills the heading. gera_Receita_Despesa then runs the TextoConsulta query, writes
 * its sums into row 00010 of that copy, saves the copy again over Copia and loads cdsPrint. When
 * the credit operations exceed the net capital expenses the justification editor opens, and any
 * saved justification prints under the report. After the preview, EscrevePlanilha fills sheet "mod
 * 7" through tce::ExportaPlanilhaTCE. The working copy is deleted when BtnImprimirClick returns,
 * and errors end as a message.
 */
#include "f_ImpAnexo7.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "PassosAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "UnitJustific.h"
#include "dialogs.h"
#include "f_Anexo7.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

TImpAnexo7* ImpAnexo7 = nullptr;

const QString TImpAnexo7::Arquivo = QStringLiteral("NORVA_Anexo7.XML");
const QString TImpAnexo7::Copia = QStringLiteral("NORVA_Anx7P.XML");
const QString TImpAnexo7::Justificativa = QStringLiteral("NORVA_Anx7Jus.XML");

namespace {

using anexo::N;

// The data folder "D" in native form, with a '/' added when it is not empty and has none, so file
// names can be appended directly.
QString pastaDados()
{
    QString p = paths::toNative(RetornaCaminho(QStringLiteral("D")));
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// The hourglass while the annex computes; the default cursor again when it
// is let go (or the run ends in an error).
class Ampulheta {
public:
    // Sets the override cursor only once per object, so a second call does not stack an override
    // that a single desliga would leave behind.
    void liga()
    {
        if (!ligada_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        ligada_ = true;
    }
    // Restores only what this object set; a second call does nothing.
    void desliga()
    {
        if (ligada_)
            QApplication::restoreOverrideCursor();
        ligada_ = false;
    }
    // The cursor comes back on every way out of the scope, exceptions included.
    ~Ampulheta() { desliga(); }

private:
    bool ligada_ = false;
};

// Copies the typed file onto the run's own working copy `copia`; false when
// the copy could not be made.
bool copiaDigitado(const QString& pasta, const QString& copia)
{
    try {
        CopiaArquivoTrabalho(pasta, {TImpAnexo7::Arquivo, copia, nullptr});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void LimpaCdsXML()
{
    dm->cdsXML.close();
    dm->cdsXML.clearFieldDefs();
    dm->cdsXML.setFileName(QString());
}

// The report's first pipeline prints cdsPrint and its second prints cdsJustif; cdsAux queries
// through the shared connection dm->Conexao.
TImpAnexo7::TImpAnexo7(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo7"));
    BtnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnImprimirClick(); });
    cdsAux.setConnection(&dm->Conexao);

    relatorio1 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo7.report.xml"));
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline1"), &cdsPrint);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline2"), &cdsJustif);
    relatorio1->onPreviewFormCreate = [this](Report&) { relatorio1PreviewFormCreate(); };
}

TImpAnexo7::~TImpAnexo7()
{
    if (ImpAnexo7 == this)
        ImpAnexo7 = nullptr;
}

// Bimester b covers months 2b-1 and 2b. Example for b=2 and ano=2023: inicio is "03/01/2023", and
// fim is month "04", day UltimoDiaMes(4, 2023), year 2023. Only the liquidation sums are limited
// to inicio–fim: ALTERACAO and OP_EXERC take every entry up to fim, and PREV_INICIAL has no date
// limit.
QString TImpAnexo7::TextoConsulta(int b, int ano)
{
    const QString a = N(ano);
    const QString inicio = QStringLiteral("%1/01/%2").arg(2 * b - 1, 2, 10, QLatin1Char('0')).arg(a);
    const QString fim = QStringLiteral("%1/%2/%3")
                            .arg(2 * b, 2, 10, QLatin1Char('0'))
                            .arg(int(UltimoDiaMes(uint16_t(2 * b), uint16_t(ano))), 2, 10, QLatin1Char('0'))
                            .arg(a);
    // The three sums of the period's liquidations come from one reading of
    // them: each is the sum of the rows its own comparisons select (null
    // when none), in one row joined to each row of CADCLI.
    const QString incorporacao =
        QStringLiteral("(DESPES.CATEC LIKE '4.4.50%' OR DESPES.CATEC LIKE '4.4.60%' OR DESPES.CATEC LIKE '4.5.50%')");
    // The CROSS JOIN repeats the single sums row for each CADCLI row; gera_Receita_Despesa reads
    // only the row the dataset is on after opening.
    return QStringLiteral("SELECT (SELECT SUM(TOTOR) FROM RECDIS WHERE CODRE LIKE '21%') AS PREV_INICIAL,(SELECT "
                          "SUM(RECALP.VALOR) FROM RECALP INNER JOIN RECDIS ON RECDIS.FICHA=RECALP.FICHA WHERE "
                          "(RECDIS.CODRE LIKE '21%') AND RECALP.DTLAN<='") +
           fim + QStringLiteral("') AS ALTERACAO,") +
           QStringLiteral("(SELECT SUM(RECEIT.VAREC) FROM RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE "
                          "(RECDIS.CODRE LIKE '21%') AND RECEIT.DTLAN<='") +
           fim + QStringLiteral("') AS OP_EXERC,") +
           QStringLiteral("L.DESP_LIQ,L.DC_INC_I,L.DC_INC_II FROM CADCLI CROSS JOIN (SELECT "
                          "SUM(CASE WHEN (DESPES.CATEC LIKE '4%') THEN VIEWLIQ.VADEM END) AS DESP_LIQ,"
                          "SUM(CASE WHEN DESPES.TIPO='IC' AND ") +
           incorporacao + QStringLiteral(" THEN VIEWLIQ.VADEM END) AS DC_INC_I,SUM(CASE WHEN DESPES.TIPO='IF' AND ") + incorporacao +
           QStringLiteral(" THEN VIEWLIQ.VADEM END) AS DC_INC_II FROM VIEWLIQ INNER JOIN DESPES ON DESPES.PKEMP=VIEWLIQ.PKEMP "
                          "WHERE VIEWLIQ.DATAE BETWEEN '") +
           inicio + QStringLiteral("' AND '") + fim + QStringLiteral("') L");
}

void TImpAnexo7::BtnImprimirClick()
{
    // The run's own working copy goes with it.
    struct ApagaCopia {
        TImpAnexo7* f;
        ~ApagaCopia()
        {
            if (!f->copia_.isEmpty())
                ApagaArquivoTrabalho(pastaDados(), {f->copia_});
        }
    } apagaCopia{this};
    Ampulheta ampulheta;
    try {
        pediuJustificativa_ = false;
        const QString pasta = pastaDados();
        const QString texto = FrmImprime->combomes->currentText();
        // The bimester is the first character of the chosen text, so text starting with "3" gives
        // 3. An empty or non-digit start gives 0, which gera_Receita_Despesa rejects.
        b_ = texto.isEmpty() ? 0 : texto.left(1).toInt();

        CriaAnexo7(cdsXML, pasta);
        ApagaCopiasAbandonadas(pasta, Copia);
        copia_ = CopiaDaExecucao(Copia);
        // A failed copy only warns; the run is not stopped here.
        if (!copiaDigitado(pasta, copia_))
            ui::dialogs().showMessage(QStringLiteral(
                "Atenção: O Arquivo referente aos Dados Digitados está Danificado!!! Redigite as informações."));
        // Turned on after the warning, so that message shows with the normal cursor.
        ampulheta.liga();

        const CabecalhoAnual c = LeCabecalhoAnual();
        dm->qrCliente.open();
        chave_ = c.chave;
        exercicio_ = c.exercicio;
        relatorio1->element(QStringLiteral("MUNI"))->setText(c.municipio);
        relatorio1->element(QStringLiteral("cli1"))->setText(c.cliente);
        relatorio1->element(QStringLiteral("PERI"))->setText(c.periodo);
        relatorio1->fileTitle = QStringLiteral("Anexo 7 - ") + c.exercicio;
        relatorio1->element(QStringLiteral("pptit"))->setText(QStringLiteral("ADMINISTRAÇÃO DIRETA, INDIRETA e FUNDACIONAL "));
        PreencheAssinaturas(*relatorio1, c);

        gera_Receita_Despesa();

        // Credit operations above the net capital expenses (equal is fine)
        // ask for the justification, on the executive's row only.
        const Money operacoes = ValorCampo(cdsXML, QStringLiteral("OPE_CRE_EXR"));
        const Money liquidas = ValorCampo(cdsXML, QStringLiteral("DC_LIQUIDAS"));
        // Released before the comparison, so its message and the justification editor show with
        // the normal cursor.
        ampulheta.desliga();
        // cdsXML is still filtered to ID '00010', so both values come from that row. Example:
        // operations 100 against net 90 asks for a justification, while 90 against 90 does not.
        if (operacoes > liquidas) {
            pediuJustificativa_ = true;
            ui::dialogs().showMessage(QStringLiteral("O montante das operações de crédito ultrapassou as despesas de "
                                                     "capital líquidas. Deverá ser apresentado uma justificativa."));
            AbreJustificativa(FrmImprime, 0);
        }

        // The justification saved for the annex (in this run or an earlier
        // one) prints under the report.
        ReportElement* memo = relatorio1->element(QStringLiteral("MemoJus"));
        // Reset on every run, so that with no justification file the memo stays unbound and
        // nothing is left of an earlier run's filter or file.
        memo->setDataField(QString());
        cdsJustif.close();
        cdsJustif.setFilter(QString());
        cdsJustif.setFiltered(false);
        cdsJustif.setFileName(QString());
        // The name is matched without regard to case. The filter is set before loading, so only
        // record 1 shows.
        const QString jus = paths::findNoCase(pasta + Justificativa);
        if (!jus.isEmpty()) {
            cdsJustif.setFilter(QStringLiteral("CODIGO=1"));
            cdsJustif.setFiltered(true);
            cdsJustif.loadFromFile(jus);
            memo->setDataField(QStringLiteral("DESCRICAO"));
        }

        relatorio1->preview();

        const QString caminho = FrmImprime->Edit1->text();
        // Export only with a typed destination path and a client key other than "CAM".
        if (!caminho.isEmpty() && chave_ != QLatin1String("CAM")) {
            tce::ExportacaoTCE e;
            e.caminho = caminho;
            e.testeCamara = tce::TesteCamara::MaiusculasCam;
            e.clnt1 = c.cliente;
            e.reacaoCaminho = tce::ReacaoCaminho::Mensagem;
            e.dono = FrmImprime;
            e.capa = tce::capaBimestre(exercicio_, texto);
            e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
            tce::ExportaPlanilhaTCE(e);
        }
        dm->qrCliente.close();
    } catch (const std::exception& e) {
        // Clears the shared dm->cdsXML, releases this run's hourglass and then restores any
        // override cursor still stacked, so the error message shows with the normal cursor.
        LimpaCdsXML();
        ampulheta.desliga();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ui::dialogs().showMessage(QStringLiteral("O seguinte erro ocorreu!") + QChar(13) + QStringLiteral("Erro: ") +
                                  QString::fromUtf8(e.what()));
    }
}

// The year comes from the client's MEXER field after trimming, so " 2023 " reads as 2023. A
// non-numeric year or a bimester outside 1–6 throws, and BtnImprimirClick shows the error.
void TImpAnexo7::gera_Receita_Despesa()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    const QString mexer = cli.fieldByName(QStringLiteral("MEXER")).asString().trimmed();
    cli.close();
    bool ok = false;
    const int ano = mexer.toInt(&ok);
    if (!ok || b_ < 1 || b_ > 6)
        throw std::invalid_argument(QStringLiteral("Período inválido: bimestre \"%1\" de \"%2\".").arg(b_).arg(mexer).toStdString());

    const QString sql = TextoConsulta(b_, ano);
    if (aoConsultar)
        aoConsultar(sql);
    cdsAux.close();
    cdsAux.setCommandText(sql);
    cdsAux.open();
    // With no result row or a null sum the value is zero, so a period without liquidations gives 0
    // instead of failing.
    auto q = [this](const char* nome) {
        if (cdsAux.isEmpty())
            return Money();
        Field f = cdsAux.fieldByName(QString::fromLatin1(nome));
        return f.isNull() ? Money() : f.asMoney();
    };
    const Money prevInicial = q("PREV_INICIAL"), alteracao = q("ALTERACAO"), opExerc = q("OP_EXERC"),
                despLiq = q("DESP_LIQ"), incI = q("DC_INC_I"), incII = q("DC_INC_II");
    cdsAux.close();

    const QString copia = pastaDados() + copia_;
    cdsXML.close();
    cdsXML.setFileName(QString());
    cdsXML.clearFieldDefs();
    // The filter is set before loading, so first() lands on row 00010 and only that row is edited.
    cdsXML.setFilter(QStringLiteral("ID='00010'"));
    cdsXML.setFiltered(true);
    cdsXML.loadFromFile(copia);
    // Without a row 00010 nothing is computed, but the copy is still saved and printed.
    if (!cdsXML.isEmpty()) {
        cdsXML.first();
        cdsXML.edit();
        AcrescentaCampo(cdsXML, QStringLiteral("PREV_INICIAL"), prevInicial);
        // The updated forecast is initial plus alterations: 1000 + 250 gives 1250.
        AcrescentaCampo(cdsXML, QStringLiteral("PREV_ATUAL"), prevInicial + alteracao);
        AcrescentaCampo(cdsXML, QStringLiteral("DC_LIQUIDADA"), despLiq);
        AcrescentaCampo(cdsXML, QStringLiteral("DEDU_INC_I"), incI);
        AcrescentaCampo(cdsXML, QStringLiteral("DEDU_INC_II"), incII);
        // Read back from the fields just set. Example: 500 − 80 − 20 gives 400.
        cdsXML.fieldByName(QStringLiteral("DC_LIQUIDAS"))
            .setAsMoney(ValorCampo(cdsXML, QStringLiteral("DC_LIQUIDADA")) - ValorCampo(cdsXML, QStringLiteral("DEDU_INC_I")) -
                        ValorCampo(cdsXML, QStringLiteral("DEDU_INC_II")));
        AcrescentaCampo(cdsXML, QStringLiteral("OPE_CRE_EXR"), opExerc);
        cdsXML.post();
    }
    // Every row is saved, whatever the filter shows; the computed copy then
    // replaces the data folder's copy whole.
    cdsXML.saveToFile(paths::findNoCase(copia).isEmpty() ? copia : paths::findNoCase(copia));
    const QString publicada = pastaDados() + Copia;
    cdsXML.saveToFile(paths::findNoCase(publicada).isEmpty() ? publicada : paths::findNoCase(publicada));

    // Loaded unfiltered and in ID order, so the report and the export see every row.
    cdsPrint.close();
    cdsPrint.setFileName(QString());
    cdsPrint.clearFieldDefs();
    cdsPrint.setIndexFieldNames(QStringLiteral("ID"));
    cdsPrint.loadFromFile(copia);
}

void TImpAnexo7::relatorio1PreviewFormCreate()
{
    relatorio1->maximized = true;
    relatorio1->zoomPercent = 80;
}

// Clears A16–A18, then writes each row but ID 00900 to the next sheet row from 15 on. Example: IDs
// 00010, 00020, 00900, 00030 go to rows 15, 16 and 17. Column G is never written.
void TImpAnexo7::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = QStringLiteral("mod 7");
    planilha.selecionaAba(aba);
    for (const char* c : {"A16", "A17", "A18"})
        planilha.escreveTexto(aba, QString::fromLatin1(c), QString());
    int linha = 14;
    for (cdsPrint.first(); !cdsPrint.eof(); cdsPrint.next()) {
        if (cdsPrint.fieldByName(QStringLiteral("ID")).asString() == QLatin1String("00900"))
            continue;
        ++linha;
        const QString l = N(linha);
        // Row 15 keeps the workbook's own caption.
        if (linha != 15)
            planilha.escreveTexto(aba, QStringLiteral("A") + l, cdsPrint.fieldByName(QStringLiteral("NOME")).asString());
        auto numero = [&](const char* col, const char* campo) {
            planilha.escreveNumero(aba, QString::fromLatin1(col) + l, ValorCampo(cdsPrint, QString::fromLatin1(campo)).toDouble());
        };
        numero("B", "PREV_INICIAL");
        numero("C", "PREV_ATUAL");
        numero("D", "DC_LIQUIDADA");
        numero("E", "DEDU_INC_I");
        numero("F", "DEDU_INC_II");
        numero("H", "OPE_CRE_EXR");
    }
}

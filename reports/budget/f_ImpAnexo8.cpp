/*
 * Prints Annex 8 from the typed projection file alone. btncalculaClick creates the file with
 * CriaAnexo8 when it is absent, loads it in year order and fills the heading. It then computes
 * each year's result in memory and previews the report. Finally it hands the export to
 * tce::ExportaPlanilhaTCE, which calls EscrevePlanilha to fill sheet "mod 8". No accounting data
 * is read and no working copy is made.
 */
#include "f_ImpAnexo8.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "PassosAnexo.h"
#include "SomasLinhas.h"
#include "f_Anexo8.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

TImpAnexo8* ImpAnexo8 = nullptr;

const QString TImpAnexo8::Arquivo = QStringLiteral("NORVA_Anexo8.XML");

namespace {

// Same as the other annexes: the native data folder, ending in '/' unless it is empty.
QString pastaDados()
{
    QString p = paths::toNative(RetornaCaminho(QStringLiteral("D")));
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

TImpAnexo8::TImpAnexo8(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo8"));
    btncalcula = CriaBotaoCalcula(this, [this] { btncalculaClick(); });
    RelatorioProjecao = Report::fromResource(QStringLiteral(":/forms/ImpAnexo8.report.xml"));
    RelatorioProjecao->bindDataSet(QStringLiteral("ppDBPipeline1"), &cdsProjecao);
}

TImpAnexo8::~TImpAnexo8()
{
    if (ImpAnexo8 == this)
        ImpAnexo8 = nullptr;
}

void TImpAnexo8::btncalculaClick()
{
    const QString pasta = pastaDados();
    // The shared dm->cdsXML is closed and stripped of field definitions, so CriaAnexo8 starts from
    // nothing.
    if (!paths::existsNoCase(pasta + Arquivo)) {
        dm->cdsXML.close();
        dm->cdsXML.clearFieldDefs();
        CriaAnexo8(dm->cdsXML, pasta);
    }

    cdsProjecao.close();
    cdsProjecao.setFileName(QString());
    cdsProjecao.setIndexFieldNames(QStringLiteral("ANO"));
    cdsProjecao.loadFromFile(paths::resolve(pasta + Arquivo));

    const CabecalhoAnual c = LeCabecalhoAnual();
    exercicio_ = c.exercicio;
    RelatorioProjecao->element(QStringLiteral("MUNI"))->setText(c.municipio);
    RelatorioProjecao->element(QStringLiteral("cli1"))->setText(c.cliente);
    RelatorioProjecao->element(QStringLiteral("ppperi"))->setText(c.periodo);
    RelatorioProjecao->fileTitle = QStringLiteral("Anexo 8 - ") + c.exercicio;
    PreencheAssinaturas(*RelatorioProjecao, c);

    // Results in memory only: the file on disk is not written.
    for (cdsProjecao.first(); !cdsProjecao.eof(); cdsProjecao.next()) {
        cdsProjecao.edit();
        cdsProjecao.fieldByName(QStringLiteral("RESULTADO"))
            .setAsMoney(ValorCampo(cdsProjecao, QStringLiteral("RECEITA")) - ValorCampo(cdsProjecao, QStringLiteral("DESPESA")));
        cdsProjecao.post();
    }

    RelatorioProjecao->preview();

    tce::ExportacaoTCE e;
    e.caminho = FrmImprime->Edit1->text();
    e.testeCamara = tce::TesteCamara::MaiusculasCam;
    e.clnt1 = c.cliente;
    e.reacaoCaminho = tce::ReacaoCaminho::MensagemEProcura;
    e.procurar = [] { FrmImprime->SpeedButton1Click(); };
    e.dono = FrmImprime;
    // The annex runs without a bimester, but its cover needs one: the export
    // then says so before it opens anything.
    try {
        // When this throws, e.capa keeps its default and e.falta carries the message instead.
        e.capa = tce::capaBimestre(exercicio_, FrmImprime->combomes->currentText());
    } catch (const ErroPlanilha&) {
        e.falta = QStringLiteral("Especifique o Bimestre! A capa da Planilha do TCE leva o bimestre do "
                                 "relatório: escolha-o na lista de bimestres (o do período que a planilha "
                                 "vai receber) e calcule o Anexo 8 de novo. A planilha não foi aberta.");
    }
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    tce::ExportaPlanilhaTCE(e);
}

// Column A of rows 16–50 must hold years; ZerosEsquerda pads each to 4 digits. A cell that is not
// a year stops the export with ErroPlanilha naming that cell. Years missing from the file leave B
// and C as they are, and RESULTADO is never written.
void TImpAnexo8::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = QStringLiteral("mod 8");
    planilha.selecionaAba(aba);
    for (int r = 16; r <= 50; ++r) {
        const QString linha = QString::number(r);
        const QString texto = planilha.leTexto(aba, QStringLiteral("A") + linha).trimmed();
        QString ano;
        try {
            ano = ZerosEsquerda(texto, 4);
        } catch (const std::invalid_argument&) {
            throw ErroPlanilha(QStringLiteral("A célula A%1 da aba \"%2\" não contém um ano: \"%3\".").arg(linha, aba, texto));
        }
        if (!cdsProjecao.locateNoCase(QStringLiteral("ANO"), Value(ano)))
            continue;
        planilha.escreveNumero(aba, QStringLiteral("B") + linha, ValorCampo(cdsProjecao, QStringLiteral("RECEITA")).toDouble());
        planilha.escreveNumero(aba, QStringLiteral("C") + linha, ValorCampo(cdsProjecao, QStringLiteral("DESPESA")).toDouble());
    }
}

/*
 * Helpers the annex forms call around the chooser FrmImprime: a run button that reports errors,
 * headings from the chosen bimester, and the bimester export over tce::ExportaPlanilhaTCE.
 */
#include "FormAnexo.h"

#include "f_Anexos.h"
#include "report.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

QPushButton* BotaoDoAnexo(QWidget* form, const QString& nome, const QString& texto, const std::function<void()>& acao)
{
    auto* botao = new QPushButton(texto, form);
    botao->setObjectName(nome);
    // acao is captured by copy, so the caller's function object may go away, and the exception is
    // caught so none leaves the slot.
    QObject::connect(botao, &QPushButton::clicked, form, [acao] {
        try {
            acao();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    });
    return botao;
}

Cabecalho CabecalhoDoRelatorio(Report& relatorio, const QString& rotuloCliente, const QString& rotuloMunicipio,
                               const QString& rotuloPeriodo)
{
    const Cabecalho c = PreencheCabecalho(FrmImprime->combomes->currentText());
    relatorio.element(rotuloCliente)->setText(c.cliente);
    relatorio.element(rotuloMunicipio)->setText(c.municipio);
    relatorio.element(rotuloPeriodo)->setText(c.periodo);
    return c;
}

void ExportaBimestreTCE(const Cabecalho& cabecalho, const std::function<void(Planilha&)>& escreve)
{
    tce::ExportacaoTCE e;
    e.caminho = FrmImprime->Edit1->text();
    e.testeCamara = tce::TesteCamara::MaiusculasCam;
    e.clnt1 = cabecalho.cliente;
    e.reacaoCaminho = tce::ReacaoCaminho::MensagemEProcura;
    e.procurar = [] { FrmImprime->SpeedButton1Click(); };
    e.dono = FrmImprime;
    e.escreveCelulas = escreve;
    // Repeats ExportaPlanilhaTCE's empty-path and chamber tests so a skipped report returns before
    // capaBimestre, which throws when no bimester is chosen.
    if (e.caminho.isEmpty() || tce::pulaPorCamara(e.testeCamara, e.clnt1))
        return;
    e.capa = tce::capaBimestre(cabecalho.exercicio, FrmImprime->combomes->currentText());
    tce::ExportaPlanilhaTCE(e);
}

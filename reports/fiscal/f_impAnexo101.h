#pragma once
// The fiscal management report ("RELATÓRIO DE GESTÃO FISCAL", "- Modelo 10 -"):
// for a bimester or a four-month period, the net current revenue, the
// personnel expense, the net inactive-staff expense, the debt, the
// securities debt, the guarantees, the credit operations and the revenue
// anticipation beside their legal limits, with the previous fiscal year in
// a second column; cash availability and unpaid commitments at the period's
// end.
//
// The dialog is created once by the report chooser and shown modally at
// every request; it keeps its choices between requests. A run reads the
// results other reports left in the data folder (the net current revenue of
// annex 3, the personnel expense of its annex, the annex-5 debt copy), the
// figures typed for it ("NORVA_ANXGED.XML") and account balances, and fills
// the summary file "NORVA_ANXGE.XML" that the report prints. A run computes
// the summary and the unpaid commitments on files of its own, which replace
// the data folder's "NORVA_ANXGE.XML" and "NORVA_APAGAR.XML" when the
// computation completes (other workstations may run the report meanwhile).
//
// Amounts are exact money values (four decimals) throughout; a percentage
// is stored as a money value too (12.3456 means 12.3456 %).
#include "dataset.h"
#include "money.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class Report;
class Planilha;
namespace Ui { class TForm101; }

// The chosen bimester (1..6) or four-month period (1..3) of the last run.
extern int PeriodoGestao;
// Set when an amount of the current period is above its limit (legal or,
// for the personnel expense, prudential); cleared at the start of a run.
extern bool LimiteUltrapassado;
// Net current revenue of the current column and of the previous year's
// column, as the last computation took them (row 00010 of each column).
extern Money RCLPeriodo;
extern Money RCLAnterior;

class TForm101 : public QDialog {
    Q_OBJECT
public:
    explicit TForm101(QWidget* parent = nullptr);
    ~TForm101() override;

    // Controls, named as in the form.
    QLabel* Panel11 = nullptr;
    QRadioButton* RBim = nullptr;
    QRadioButton* RQua = nullptr;
    QFrame* PBim = nullptr;
    QComboBox* CBim = nullptr;
    QFrame* PQua = nullptr;
    QComboBox* combomes = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* btncancel = nullptr;

    ClientDataSet cdsGestao;  // the summary file, the report's detail rows
    ClientDataSet cdsGe3;     // the summary's net current revenue row (page header)
    ClientDataSet cdsGeJus;   // the justification file, record 2 (summary band)
    ClientDataSet cdsRCL;     // annex 3's revenue table
    ClientDataSet cdsApagar;  // unpaid commitments at the period's end
    ClientDataSet cdsDP;      // personnel, debt and typed-figure files
    ClientDataSet cdsAux;     // queries on the year's database
    std::unique_ptr<Report> relatorio1;

    // ---- the dialog --------------------------------------------------------
    void RBimClick();
    void RQuaClick();
    // The whole run: checks, computation, justification, preview, export.
    void BtnImprimirClick();
    void relatorio1PreviewFormCreate();

    // ---- inputs --------------------------------------------------------------
    // Writes "NORVA_APAGAR.XML" (during a run, the run's own file): the
    // unpaid commitments at the period's last day (reserve commitments left
    // out when the user's setting says so).
    void calcula_restos();
    // Runs `sql` (the unpaid commitments, ordered by its last column) into
    // that file on `aux`, adding up the file's sums.
    void salvaApagar(ClientDataSet& aux, const QString& sql);
    Money Devolve_Total_Receita();
    Money Devolve_Total_ReceitaAnterior();
    Money Devolve_Total_Despesa();
    Money Devolve_Total_DespesaAnterior();
    Money Devolve_Total_DespesaINATIVOS();
    Money Devolve_Total_DespesaINATIVOSAnterior();
    Money Devolve_Total_DIVIDA();
    Money Devolve_Total_DIVIDA_ANTERIOR();
    Money DevolveDadosDigitado(const QString& IdLinha, bool Atual);
    Money DevolvePorcentagemDigitado(const QString& IdLinha, bool Atual);
    Money DevolveDadosBanco(const QString& Conta);
    Money DevolveDadosBancoAnterior(const QString& Conta);

    // ---- computation -----------------------------------------------------------
    void CALCULAR();
    void CALCULARAnterior();
    void CALCULARANTERIOR_INEXISTENTE();
    void RECALCULA_VALORES();
    void RECALCULA_VALORESAnterior();

    Money retorna_receita();
    Money retorna_receitaAnterior();
    Money devolve_porc(Money valor);
    Money devolve_valor(Money porcentagem);
    Money devolve_porcAnterior(Money valor);
    Money devolve_valorAnterior(Money porcentagem);

    // ---- export ----------------------------------------------------------------
    void ExportaPlanilhaTCE();
    // Writes the report's cells into an open workbook (sheet by entity kind).
    void EscrevePlanilha(Planilha& planilha);

    // ---- what a run derives ----------------------------------------------------
    bool quadrimestral() const;
    // The period chosen in the visible list (0 when none).
    int periodoEscolhido() const;
    int bimestreResultado() const;
    int mesResultado() const;
    // True for a municipal chamber (NomeDeCamara of the client name).
    bool camara() const;
    // The section filter of the printed rows.
    QString filtroSecao() const;

    // Legal percentages of the personnel limits.
    static Money limiteLegalPessoal(bool camara);
    static Money limitePrudencialPessoal(bool camara);

    static const QString ArquivoResumo;    // "NORVA_ANXGE.XML"
    static const QString ArquivoDigitado;  // "NORVA_ANXGED.XML"
    static const QString ArquivoApagar;    // "NORVA_APAGAR.XML"

    // Sees every SQL text sent, before it is sent.
    std::function<void(const QString&)> aoConsultar;

private:
    QString arquivo(const QString& nome) const;
    bool existe(const QString& nome) const;
    // The summary and unpaid-commitments files computed on: the run's own
    // during a run (resumo_, apagar_), else the data folder's.
    QString arquivoResumo() const;
    QString arquivoApagar() const;
    // The sums of the unpaid-commitments file the run wrote: its APAGAR,
    // NPROCESSADO and PROCESSADO over all rows.
    struct SomasApagar {
        Money apagar, naoProcessado, processado;
    };
    SomasApagar somasApagar_;
    // The summary file, created with its rows when missing.
    QString resumoCriado();
    void publicaResultados();
    void abreResumo();
    Money consulta(const QString& sql);
    Money leDespesa(const QString& id, bool atual);
    Money leDivida(bool atual);
    Money leDigitado(const QString& id, bool atual);
    // Every typed figure the computation reads, read once before it.
    void exigeDigitados();
    QString arquivoPessoal() const;
    void exigePessoalPositivo(Money pessoal);
    // Steps of the run, in order. A step that ends the run tells the user
    // why first.
    bool periodoVerificado();
    void preencheCabecalhoGestao();
    // The results of other reports the run needs, each read whole.
    void exigeEntradas();
    void calculaResumo();
    void confereReceita();
    void carregaDadosDoRelatorio();
    void pedeJustificativa();
    void visualiza();
    void recalcula(bool atual);
    void grava(const QString& id, const QString& campo, Money valor);
    QString exercicioTexto() const;
    Ui::TForm101* ui;
    QString cliente_;
    bool camara_ = false;
    QString resumo_;
    QString apagar_;
};

extern TForm101* Form101;

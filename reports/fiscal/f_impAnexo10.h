#pragma once
// The personnel-expense annex of the fiscal management report ("Anexo I -
// Modelo 10 - RGF"): the twelve months ending with a chosen month, typed
// figures plus the database's sums. A modal dialog that the chooser creates
// once and keeps; each click of "&Imprimir" is a complete run. Closing the
// preview of a bimester-end month leaves "NORVA_DP" + month + ".XML" in the
// data folder, which the fiscal management report reads.
#include "dataset.h"
#include "money.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class Report;
class Planilha;
namespace Ui { class TImpAnexo10; }

// Set at each run: the entity is the executive (CLNT1 begins with "P").
extern bool EhExecutivo;
// Month names of the 24-month scale, 1-based: [1..12] the previous fiscal
// year, [13..24] the current one ("Março" with its cedilla); [0] is empty.
extern const QString Meses24[25];

class TImpAnexo10 : public QDialog {
    Q_OBJECT
public:
    explicit TImpAnexo10(QWidget* parent = nullptr);
    ~TImpAnexo10() override;

    QComboBox* combomes = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* btncancel = nullptr;

    ClientDataSet cdsAnx10; // the working copy under computation
    ClientDataSet cdsDP1;   // the working copy's first section (SEQ < 30)
    ClientDataSet cdsDP2;   // the second section (SEQ > 29)
    ClientDataSet cdsAux;   // rebuilds the working copy when the copy fails
    std::unique_ptr<Report> relatorio1;

    // The run of "&Imprimir". Errors go on to the caller (the button's
    // handler shows them as the application's error report).
    void BtnImprimirClick();
    // Steps of the run (public for the tools that time them).
    void Calcula_Dados();
    void Totaliza();
    void TITMeses();
    Money TotaisCalc();
    Money ppVariable1Calc();
    void relatorio1PreviewFormClose();
    void ExportaPlanilha();
    void EscrevePlanilha(Planilha& planilha);

    // Sees every SQL text the run sends, before it is sent, and whether it
    // goes to the previous year's database.
    std::function<void(const QString& sql, bool anoAnterior)> aoConsultar;

    // Reference month of the last run (1..12) and its two digits.
    int mes() const { return m_; }
    QString mm() const { return mm_; }
    // Whether the last run had to rebuild its working copy (no database sums).
    bool copiaRefeita() const { return copiaRefeita_; }
    // Whether the last run read the previous year's database.
    bool leuAnoAnterior() const { return anterior_; }

    static const QString ArquivoFigura;   // "NORVA_ANX10.XML"
    static const QString ArquivoCopia;    // "NORVA_ANX10C.XML"
    // The working copy of the last run: ArquivoCopia under a name of that run
    // alone (CopiaDaExecucao), deleted when its preview closes.
    QString copiaDeTrabalho() const { return copia_; }
    // "NORVA_DP" + mm + ".XML"
    static QString ArquivoResultado(const QString& mm);
    // Whether mm ends a bimester ("02", "04" .. "12").
    static bool FimDeBimestre(const QString& mm);

private:
    std::unique_ptr<Ui::TImpAnexo10> ui;
    QString pasta() const;
    void carregaCopia(ClientDataSet& ds, const QString& filtro);
    int m_ = 0;
    QString mm_;
    QString ano_;       // Y, the client record's MEXER
    bool copiaRefeita_ = false;
    bool anterior_ = false;
    QString copia_ = ArquivoCopia;
};

extern TImpAnexo10* ImpAnexo10;

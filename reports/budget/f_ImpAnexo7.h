#pragma once
// Annex 7, credit operations against capital expenses ("MOD 07"). The form
// is never shown: the chooser creates it, runs BtnImprimirClick and frees it.
// The executive's row comes from the database for the chosen bimester; the
// other rows are the typed ones. When the credit operations exceed the net
// capital expenses the user must write a justification, printed under the
// report.
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;

// Closes the shared work dataset dm->cdsXML and forgets its field
// definitions and file name.
void LimpaCdsXML();

class TImpAnexo7 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo7(QWidget* parent = nullptr);
    ~TImpAnexo7() override;

    QPushButton* BtnImprimir = nullptr;
    ClientDataSet cdsAux;     // the annex query, on dm->Conexao
    ClientDataSet cdsXML;     // the figure-file builder; edits the working copy
    ClientDataSet cdsPrint;   // the working copy as printed, in ID order
    ClientDataSet cdsJustif;  // record 1 of the justification file
    std::unique_ptr<Report> relatorio1;

    // The whole run; reports its own errors ("O seguinte erro ocorreu!").
    void BtnImprimirClick();
    // Computes row 00010 into the working copy and loads cdsPrint.
    void gera_Receita_Despesa();
    void relatorio1PreviewFormCreate();
    // Cells of sheet "mod 7" (after the cover sheet).
    void EscrevePlanilha(Planilha& planilha);

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    int bimestre() const { return b_; }
    // Whether the last run asked for a justification.
    bool pediuJustificativa() const { return pediuJustificativa_; }

    static const QString Arquivo;        // "NORVA_Anexo7.XML"
    static const QString Copia;          // "NORVA_Anx7P.XML", replaced when a run has computed it
    static const QString Justificativa;  // "NORVA_Anx7Jus.XML"

    // The annex query for bimester b of year `ano` (dates month/day/year).
    static QString TextoConsulta(int b, int ano);

private:
    QString copia_; // the run's own working copy (CopiaDaExecucao of Copia)
    void run();
    int b_ = 0;
    bool pediuJustificativa_ = false;
    QString chave_, exercicio_;
};

extern TImpAnexo7* ImpAnexo7;

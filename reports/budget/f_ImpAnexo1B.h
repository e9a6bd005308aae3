#pragma once
// Annex 1B, the budget result by powers and organs: one line per organ (the
// direct administration and each entity of TABEMPRESA) with its revenue,
// commitments and liquidations of the bimester and accumulated, the result
// and its share of the municipality's revenue. The form is never shown: the
// chooser creates it, runs btncalculaClick and frees it.
#include "AnexoRun.h"
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo1B : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo1B(QWidget* parent = nullptr);
    ~TImpAnexo1B() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsRec;   // working copy "NORVA_Anexo1B_Receita2.xml", in ID order
    ClientDataSet cdsDes;   // working copy "NORVA_Anexo1B_Despesa2.xml", stored order
    std::unique_ptr<Report> RELATORIO2;

    // The whole run: computation inside the progress window, heading,
    // preview, export, deletion of the working copies.
    void btncalculaClick();

    // Builder, working copies and every line with the totals line.
    void gera_receita_despesa_tcm01B();
    void CalculaLinhas();
    void CalculaTotais();
    // Sets the eight report variables from the current line of cdsRec.
    void ppVariable1Calc();
    // Audit court export of sheets "Com" and "mod1 anexo" (after the preview).
    void ExportaPlanilha();
    // Writes the cells of sheet "mod1 anexo" into an open workbook.
    void EscrevePlanilha(Planilha& planilha);

    // The municipality's revenue from January to the end of bimester b
    // (the base of the percentage column).
    Money receitaMunicipio() const { return receitaTotal_; }

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    int bimestre() const { return b_; }

    static const QString ArquivoReceita;   // "NORVA_Anexo1B_Receita.xml"
    static const QString ArquivoDespesa;   // "NORVA_Anexo1B_Despesa.xml"
    static const QString CopiaReceita;     // "NORVA_Anexo1B_Receita2.xml"
    static const QString CopiaDespesa;     // "NORVA_Anexo1B_Despesa2.xml"
    static const QString CodigoTotais;     // "0900.00"
    static const QString CodigoAdmDireta;  // "0100.00"

    // The entity condition of a line code, for the revenue pass or (with
    // its trailing blank on the direct administration) the expense pass.
    static QString condicaoEntidade(const QString& codigo, bool despesa);

private:
    int b_ = 0;
    Cabecalho cabecalho_;
    Money receitaTotal_;
    Money baseDasLinhas_; // the base as the lines' reading of the receipts gave it
};

extern TImpAnexo1B* ImpAnexo1B;

#pragma once
// Annex 1, the budget balance of the bimester ("MOD 01"). The form is never
// shown: the chooser creates it, runs btncalculaClick and frees it.
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;
class SomasAnexo;

// The answer to the forecast-division question of the current run.
extern bool DividePrevisao;

class TImpAnexo1 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo1(QWidget* parent = nullptr);
    ~TImpAnexo1() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsRec;   // working copy "NORVA_Anexo1_Receita2.xml"
    ClientDataSet cdsDes;   // working copy "NORVA_Anexo1_Despesa2.xml"
    ClientDataSet cdsAux;   // scratch dataset for the sums, on dm->Conexao
    std::unique_ptr<Report> relatorio1;

    // The whole run: question, computation inside the progress window,
    // heading, preview, export, deletion of the working copies.
    void btncalculaClick();

    // Steps of the run (public for the tools that time them).
    // Builder, working copies and every line (CalculaLinhas + CalculaTotais).
    void gera_receita_despesa();
    void CalculaLinhas();
    void CalculaTotais();
    void relatorio1PreviewFormCreate();
    void ppVariable1Calc();
    void ppVariable4Calc();
    // Audit court export of sheets "Com" and "mod1 6b" (after the preview).
    void ExportaPlanilha();
    // Writes the annex's cells of sheet "mod1 6b" into an open workbook
    // (after the cover); false, with nothing written, when cell A26 shows a
    // workbook of another version.
    bool EscrevePlanilha(Planilha& planilha);

    // Sees every SQL text the run sends, before it is sent (tools that
    // time the queries alone).
    std::function<void(const QString&)> aoConsultar;

    // The annex's sources of sums (the line-by-line statements with the
    // current reserve filter), registered in `somas`; public for the tools
    // that time them.
    struct Fontes {
        int previsao, atualMais, atualMenos, bimestre; // revenue
        int dotacao, creditos, liquidado, empenhado;   // expense
    };
    static Fontes registraFontes(SomasAnexo& somas);

    int bimestre() const { return b_; }
    QString chaveCamara() const { return chave_; }

    static const QString ArquivoReceita;   // "NORVA_Anexo1_Receita.xml"
    static const QString ArquivoDespesa;   // "NORVA_Anexo1_Despesa.xml"
    static const QString CopiaReceita;     // "NORVA_Anexo1_Receita2.xml"
    static const QString CopiaDespesa;     // "NORVA_Anexo1_Despesa2.xml"

private:
    int b_ = 0;
    QString chave_;
    QString cliente_;
    QString exercicio_;
};

extern TImpAnexo1* ImpAnexo1;

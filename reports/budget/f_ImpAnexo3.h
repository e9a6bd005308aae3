#pragma once
// Annex 3, the net current revenue ("MOD 03"): the twelve months ending with
// the last month of the bimester, month by month, with the twelve-month total
// and that of the previous bimester. The form is never shown: the chooser
// creates it, runs btncalculaClick and frees it. Closing the preview leaves
// the result file "NORVA_RCL" + bimester + ".XML" in the data folder, which
// the fiscal management report reads.
#include "dataset.h"
#include "money.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo3 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo3(QWidget* parent = nullptr);
    ~TImpAnexo3() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsImp;    // the work table: printed, exported and saved
    ClientDataSet cdsDig;    // the fiscal year's typed file
    ClientDataSet cdsDigAnt; // the previous year's typed file
    std::unique_ptr<Report> relatorio4;

    // The whole run: computation inside the progress window, heading,
    // preview, result file, export.
    void btncalculaClick();

    // Steps of the run (public for the tools that time them).
    // Work table, typed files and the ten query rows of both years.
    void ReceitaLiquida();
    // The FUNDEF rule on row 00110.
    void LIQUIDO();
    // Total row `Total` := the rows from `De` to `Ate` (ID order), or
    // 00060 - 00140 for "00300".
    void TOTALIZA(const QString& Total, const QString& De, const QString& Ate);
    // Saves the work table as the bimester's result file.
    void relatorio4PreviewFormClose();
    // The report's twelve-month totals of the row being printed.
    Money ppVariable1Calc();
    Money ppVariable2Calc();
    // Writes the sheet "mod 3" into an open workbook (after the cover).
    void EscrevePlanilha(Planilha& planilha);
    void ExportaPlanilha();

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    int bimestre() const { return b_; }

    // "NORVA_RCL" + bimester digit + ".XML".
    static QString ArquivoResultado(const QString& digitoBimestre);

private:
    struct Somas;
    std::unique_ptr<Somas> somas_; // the sums of both years, asked for at once
    void preencheLinha(const QString& id);
    int b_ = 0;
    QString digito_;
    QString cliente_;
    QString exercicio_;
};

extern TImpAnexo3* ImpAnexo3;

#pragma once
// Annex 2, expenses by function and sub-function ("- Modelo 2 -"): initial
// and updated appropriation, commitments and liquidations of the bimester and
// accumulated, and the balance to commit, with a subtotal per function and a
// totals line. The form is never shown: the chooser creates it, runs
// btncalculaClick and frees it.
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo2 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo2(QWidget* parent = nullptr);
    ~TImpAnexo2() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsImp;   // working copy "NORVA_Anexo2_2.xml", in ID order
    std::unique_ptr<Report> relatorio3;

    // The whole run: computation inside the progress window, heading,
    // preview, export, deletion of the working copy.
    void btncalculaClick();

    // Working copy, every line and the totals line.
    void funcional();
    void CalculaLinhas();
    // Report events.
    void ppDetailBand3BeforePrint();
    void ppVariable1Calc();
    void ppGroupHeaderBand1AfterPrint();
    void ppGroupFooterBand1AfterPrint();
    // Audit court export of sheets "Com" and "mod2 6b" (after the preview).
    void ExportaPlanilha();
    // Writes the sub-function lines into the blocks of sheet "mod2 6b".
    // ErroPlanilha when a block row holds codes that are not numbers.
    void EscrevePlanilha(Planilha& planilha);

    // The condition of a line on DESDIS: its function, and its sub-function
    // for a sub-function line.
    static QString condicaoLinha(const QString& funcao, const QString& subfuncao);

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    int bimestre() const { return b_; }

    static const QString Arquivo;  // "NORVA_Anexo2.xml"
    static const QString Copia;    // "NORVA_Anexo2_2.xml"

    // First and last sheet rows of the block of function f (1..28).
    static std::pair<int, int> blocoFuncao(int f);

private:
    void variaveis(int primeira);
    int b_ = 0;
    QString cliente_;
    QString exercicio_;
};

extern TImpAnexo2* ImpAnexo2;

#pragma once
// Annex 6, unpaid commitments ("- Modelo 6 -", "DEMONSTRATIVO DOS RESTOS A
// PAGAR"): the rows of the database procedure STN_ANX06_440 for the
// bimester, and in the sixth bimester the table by destination of resources
// of STN_ANX06_440_VINC. The form is never shown: the chooser creates it,
// runs BtnImprimirClick and frees it.
#include "dataset.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo6 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo6(QWidget* parent = nullptr);
    ~TImpAnexo6() override;

    QPushButton* BtnImprimir = nullptr;
    ClientDataSet cdsRestos;       // rows of STN_ANX06_440
    ClientDataSet cdsRestos_Vinc;  // rows of STN_ANX06_440_VINC
    ClientDataSet cdsImp;          // working copy of the typed annex-6 file (not printed)
    std::unique_ptr<Report> relatorio1;

    // The whole run: typed file and its copy, procedures, heading, preview,
    // export.
    void BtnImprimirClick();
    // Period, power code and the two procedures.
    void calcula_restos();
    // Audit court export of sheet "mod 6" (after the preview).
    void ExportaPlanilha();
    // Writes the cells of sheet "mod 6" into an open workbook.
    void EscrevePlanilha(Planilha& planilha);

    // The procedure call for a power code and a period.
    static QString sqlRestos(const QString& poder, const QDate& inicio, const QDate& fim);
    static const QString SqlVinculos;
    static const QString SqlPoder;

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    QString codigoPoder() const { return poder_; }
    QDate inicio() const { return inicio_; }
    QDate fim() const { return fim_; }

    static const QString Arquivo;  // "NORVA_Anexo6.xml"
    static const QString Copia;    // "NORVA_Anexo6_2.xml"

private:
    QString poder_;
    QDate inicio_, fim_;
    QString cliente_;
    QString exercicio_;
};

extern TImpAnexo6* ImpAnexo6;

#pragma once
// Annex 8, the actuarial projection of the municipality's own pension scheme
// ("MOD 08"): the years typed in "NORVA_Anexo8.XML" with their revenue,
// expense and result. No accounting data is read. The form is never shown:
// the chooser creates it, runs btncalculaClick and frees it.
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <memory>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo8 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo8(QWidget* parent = nullptr);
    ~TImpAnexo8() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsProjecao;  // the typed file, read only; results in memory
    std::unique_ptr<Report> RelatorioProjecao;

    // The run: the file (created when missing), heading, results, preview,
    // export.
    void btncalculaClick();
    // Cells of sheet "mod 8" (after the cover sheet).
    void EscrevePlanilha(Planilha& planilha);

    static const QString Arquivo; // "NORVA_Anexo8.XML"

private:
    QString exercicio_;
};

extern TImpAnexo8* ImpAnexo8;

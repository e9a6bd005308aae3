#pragma once
// Pieces every annex form repeats: the hidden run button, the heading labels
// of a bimester report and the audit court export of a bimester report with
// a cover sheet.
#include "AnexoRun.h"
#include "ExportaTCE.h"

#include <QString>
#include <functional>

class QPushButton;
class QWidget;
class Report;

// The form's run button (never shown): its click runs `acao` and reports an
// error as the application's error report does.
QPushButton* BotaoDoAnexo(QWidget* form, const QString& nome, const QString& texto, const std::function<void()>& acao);

// PreencheCabecalho for the chooser's bimester, written into the report's
// labels of client name, municipality and period.
Cabecalho CabecalhoDoRelatorio(Report& relatorio, const QString& rotuloCliente, const QString& rotuloMunicipio,
                               const QString& rotuloPeriodo);

// The export of a bimester report after its preview: skipped for an empty
// workbook path or a chamber ("CAM", ASCII upper-casing); otherwise the
// question, the path test (message and the chooser's browse action), the
// cover sheet "Com" and `escreve`.
void ExportaBimestreTCE(const Cabecalho& cabecalho, const std::function<void(Planilha&)>& escreve);

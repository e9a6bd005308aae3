#include "AvisoGravacao.h"
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "PackForm.h"
#include "TraducaoQt.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_Digitacao.h"
#include "report.h"
#include "sinais.h"
#include "spreadsheet.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    sinais::inicia();          // SIGTERM and SIGINT: before any thread starts
    sinais::fimImediatoNaPartida();   // a signal in the start-up ends the process at once
    QApplication app(argc, argv);
    sinais::vigia();
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    CarregaTraducoesQt(app);   // Qt's own dialogs in Portuguese
    ui::setDialogs(nullptr);   // the interactive dialogs
    installReportPreview();    // and the report preview window behind them
    InstalaAvisoDeGravacao();  // a save that waits for another user's says so

    dm = new Tdm;
    registraDigitacao();       // the entry screen of the menu
    RegistraFrmImprime();      // the report chooser of the "ANEXOS" button
    auto* principal = new TFrmPrincipalNORVA;
    sinais::partidaConcluida();   // from here on the user may type and save
    int resultado = 0;
    // A signal during the start-up ends the program before its loop starts.
    if (!principal->terminated() && !sinais::encerramentoPedido()) {
        principal->showMaximized();
        if (argc > 2 && std::strcmp(argv[2], "design") == 0) {
            auto* pacotes = new TForm1(principal);
            ui::dialogs().execModal(pacotes);
            delete pacotes;
        }
        if (!principal->terminated() && !sinais::encerramentoPedido()) resultado = app.exec();
    }
    sinais::termina();
    delete principal;
    delete dm;
    // The office started for the audit court's workbook ends with the
    // program, unless it shows a workbook the user has not saved.
    encerraPlanilhas();
    return resultado;
}

// The program's start and end without its windows, for the test of how a
// signal ends the program: connects the data module to the data folder of
// NORVA_HOME (both years), reads the client record, writes "conectado" on
// the standard output and runs the message loop. When the loop ends (a
// SIGTERM or SIGINT, or after `segundos` when given) it writes "encerrado",
// closes the connections and returns 0.
//
//   NORVA_HOME=<demo folder> sinal_conectado [segundos]
#include "Dados.h"
#include "dialogs.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::ScriptedDialogs dialogos;   // no message box waits for anyone
    ui::setDialogs(&dialogos);
    dm = new Tdm;
    try {
        dm->Conexao.open();
        dm->qrCliente.open();
        std::printf("conectado %s\n", dm->qrCliente.fieldByName(QStringLiteral("CLNT1")).asString().toUtf8().constData());
        dm->qrCliente.close();
    } catch (const std::exception& e) {
        std::printf("erro %s\n", e.what());
        return 2;
    }
    std::fflush(stdout);
    if (argc > 1) QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QCoreApplication::quit);
    const int r = app.exec();
    std::printf("encerrado\n");
    std::fflush(stdout);
    delete dm;
    ui::setDialogs(nullptr);
    return r;
}

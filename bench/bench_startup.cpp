// Start-up to the main window shown, on a generated demo folder (the
// current and the previous year's databases), offscreen.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "generator.h"
#include "paths.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Builds a fresh demo folder for the current year and the year before, points the executable
// directory at it and installs scripted dialogs before timing. Each iteration creates a Tdm and
// the main window, shows the window maximized, drains pending events, then deletes both.
void BM_StartupToMainWindow(benchmark::State& state)
{
    QTemporaryDir pasta;
    const int ano = QDate::currentDate().year();
    db::createDemoFolder(pasta.path(), ano);
    paths::setExeDir(pasta.path());
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);

    for (auto _ : state) {
        dm = new Tdm;
        auto* janela = new TFrmPrincipalNORVA;
        janela->showMaximized();
        QApplication::processEvents();
        if (janela->terminated()) state.SkipWithError("start-up ended the program");
        delete janela;
        delete dm;
    }
    // Restores the global dialog handler and the executable directory, so nothing keeps pointing
    // at the temporary folder that is removed when the function returns.
    ui::setDialogs(nullptr);
    paths::setExeDir(QString());
}
BENCHMARK(BM_StartupToMainWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

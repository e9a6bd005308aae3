#pragma once
// Set-up shared by the benchmarks of the annexes that read both years: the
// large generated year and the one before (NORVA_BENCH_DIR names a folder
// that already holds them, e.g. made by `brixgen --size large`; otherwise
// they are generated into a temporary folder first, several minutes), the
// data module connected to both, the chooser, and a way to time the SQL
// texts of a run when they are sent alone.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "generator.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

namespace anogrande {

constexpr int kAno = 2006;

inline double agora()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The SQL texts of one run, each with the connection it went to.
struct Consulta {
    QString sql;
    bool anterior;
};

// Time of the texts sent alone, one after the other, in milliseconds.
inline double tempoSozinhas(const std::vector<Consulta>& consultas)
{
    const double t0 = agora();
    for (const Consulta& c : consultas) {
        ClientDataSet ds;
        (c.anterior ? dm->ConexaoAnt : dm->Conexao).select(c.sql, ds);
        (void)ds.recordCount();
    }
    return agora() - t0;
}

// Prepares the folder and the data module; false (with a message) on error.
inline bool prepara(std::unique_ptr<QTemporaryDir>& temporaria)
{
    QString base = qEnvironmentVariable("NORVA_BENCH_DIR");
    static ui::ScriptedDialogs inicio;
    ui::setDialogs(&inicio);
    try {
        if (base.isEmpty()) {
            temporaria = std::make_unique<QTemporaryDir>();
            base = temporaria->path();
            std::fprintf(stderr, "gerando os anos grandes em %s ...\n", qPrintable(base));
            db::GeneratorOptions o;
            o.size = db::GeneratorOptions::Size::Large;
            db::createDemoFolder(base, kAno, o);
        }
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        db::writeDemoIni(base, kAno);
        paths::setExeDir(base);
        dm = new Tdm;
        dm->Conexao.open();
        CaminhoDados = base + QStringLiteral("ARQ%1/").arg(kAno);
        AnoExercicio = QString::number(kAno);
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return false;
    }
    ui::setDialogs(nullptr);
    return true;
}

inline void encerra()
{
    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
}

// The whole benchmark program of an annex: `roda` runs the annex once,
// recording its SQL texts; the run is timed, then the same texts sent alone.
// `titulo` names the run in the summary line.
inline int principal(int argc, char** argv, const char* nomeRun, const char* titulo,
                     std::function<void(std::vector<Consulta>&)> roda)
{
    static std::vector<Consulta> consultas;
    static double msAnexo = 0, msConsultas = 0;
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    std::unique_ptr<QTemporaryDir> temporaria;
    if (!prepara(temporaria))
        return 1;
    benchmark::RegisterBenchmark(nomeRun, [roda](benchmark::State& state) {
        ui::ScriptedDialogs dialogos;
        ui::setDialogs(&dialogos);
        dialogos.onPreview = [](Report& r) { r.generate(); };
        double total = 0;
        for (auto _ : state) {
            std::vector<Consulta> textos;
            const double t0 = agora();
            roda(textos);
            total += agora() - t0;
            consultas = textos;
        }
        msAnexo = total / static_cast<double>(state.iterations());
        state.counters["consultas"] = double(consultas.size());
        ui::setDialogs(nullptr);
    })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_MesmasConsultasSozinhas", [](benchmark::State& state) {
        if (consultas.empty()) {
            state.SkipWithError("the annex run did not record its queries");
            return;
        }
        double total = 0;
        for (auto _ : state)
            total += tempoSozinhas(consultas);
        msConsultas = total / static_cast<double>(state.iterations());
        state.counters["consultas"] = double(consultas.size());
    })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("%s: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", titulo, msAnexo,
                    static_cast<long long>(consultas.size()), msConsultas, msAnexo / msConsultas);
    encerra();
    benchmark::Shutdown();
    return 0;
}

} // namespace anogrande

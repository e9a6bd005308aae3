#pragma once
// The benchmark program of the annexes that read both years: the large
// generated year and the one before (opened by PreparaAnoGrande, see
// ano_grande.h), the chooser, and a way to time the SQL texts of a run when
// they are sent alone.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "ano_grande.h"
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

// The SQL texts of one run, each with the connection it went to.
struct Consulta {
    QString sql;
    bool anterior;
};

// Time of the texts sent alone, one after the other, in milliseconds.
inline double tempoSozinhas(const std::vector<Consulta>& consultas)
{
    const double t0 = AgoraMs();
    for (const Consulta& c : consultas) {
        ClientDataSet ds;
        (c.anterior ? dm->ConexaoAnt : dm->Conexao).select(c.sql, ds);
        (void)ds.recordCount();
    }
    return AgoraMs() - t0;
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
    OpcoesAnoGrande opcoes;
    opcoes.anoAnterior = true;
    if (!PreparaAnoGrande(kAno, temporaria, opcoes))
        return 1;
    benchmark::RegisterBenchmark(nomeRun, [roda](benchmark::State& state) {
        ui::ScriptedDialogs dialogos;
        ui::setDialogs(&dialogos);
        dialogos.onPreview = [](Report& r) { r.generate(); };
        double total = 0;
        for (auto _ : state) {
            std::vector<Consulta> textos;
            const double t0 = AgoraMs();
            roda(textos);
            total += AgoraMs() - t0;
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
    FechaAnoGrande();
    benchmark::Shutdown();
    return 0;
}

} // namespace anogrande

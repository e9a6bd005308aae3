// Annex 1 for the sixth bimester on the large generated year, beside the
// time that the same SQL texts take when sent alone (no figure files, no
// datasets, no report). The ratio says what the run adds to its queries.
//
// The large year: see ano_grande.h (NORVA_BENCH_DIR).
#include "Dados.h"
#include "ano_grande.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "generator.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 6;

QStringList consultas;          // the SQL texts of one run, in order
double msAnexo = 0, msConsultas = 0;

void BM_Anexo1Bimestre6(benchmark::State& state)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    double total = 0;
    for (auto _ : state) {
        dialogos.answers = {ui::No};
        dialogos.onPreview = [](Report& r) { r.generate(); };
        QStringList textos;
        const double t0 = AgoraMs();
        {
            TImpAnexo1 form;
            ImpAnexo1 = &form;
            form.aoConsultar = [&textos](const QString& sql) { textos << sql; };
            form.btncalculaClick();
        }
        total += AgoraMs() - t0;
        consultas = textos;
    }
    msAnexo = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = consultas.size();
    ui::setDialogs(nullptr);
}
BENCHMARK(BM_Anexo1Bimestre6)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MesmasConsultasSozinhas(benchmark::State& state)
{
    if (consultas.isEmpty()) {
        state.SkipWithError("the annex run did not record its queries");
        return;
    }
    double total = 0;
    for (auto _ : state)
        total += MsConsultasSozinhas(consultas);
    msConsultas = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = consultas.size();
}
BENCHMARK(BM_MesmasConsultasSozinhas)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));

    std::unique_ptr<QTemporaryDir> temporaria;
    ui::ScriptedDialogs inicio;
    ui::setDialogs(&inicio);
    try {
        AbreAnoGrande(kAno, temporaria);
        FrmImprime->combomes->setCurrentIndex(kBimestre - 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    ui::setDialogs(nullptr);

    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("anexo 1, bimestre 6: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", msAnexo,
                    static_cast<long long>(consultas.size()), msConsultas, msAnexo / msConsultas);

    FechaAnoGrande();
    benchmark::Shutdown();
    return 0;
}

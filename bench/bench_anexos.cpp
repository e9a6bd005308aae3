// Annexes 1B, 2 and 6 for the sixth bimester on the large generated year
// (with the twelve entities of GeneratorOptions::manyEntities), each beside
// the time that its SQL texts take when sent alone (no figure files, no
// datasets of the form, no report).
//
// NORVA_BENCH_DIR, when set, names a folder that already holds Brix.ini and
// ARQ2006/BRIX2006.FDB; otherwise the large year is generated into a
// temporary folder first (a few minutes).
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1B.h"
#include "f_ImpAnexo2.h"
#include "f_ImpAnexo6.h"
#include "generator.h"
#include "paths.h"
#include "report.h"
#include "ano_grande.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 6;

// Per annex, the texts of its last run and the mean times of the run and of those texts sent
// alone; the run benchmark fills it and the matching "alone" benchmark reads it, both through the
// annex's name.
struct Medida {
    QStringList consultas;
    double msAnexo = 0, msConsultas = 0;
};
// Keyed by the annex's name, so the summary at the end prints the annexes in the map's key order.
std::map<std::string, Medida> medidas;

// Runs the form's button once per iteration, taking every SQL text the form reports through
// aoConsultar. The global form pointer is set only while the form exists. With Iterations(1),
// total divided by iterations is the time of the single run.
template <class T>
void roda(benchmark::State& state, const char* nome, T*& global, void (T::*botao)())
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    BimestreSelecionado = kBimestre;
    Medida& m = medidas[nome];
    double total = 0;
    for (auto _ : state) {
        // The preview generates the report, so building it counts in the run's time.
        dialogos.onPreview = [](Report& r) { r.generate(); };
        QStringList textos;
        const double t0 = AgoraMs();
        {
            T form;
            global = &form;
            form.aoConsultar = [&textos](const QString& sql) { textos << sql; };
            (form.*botao)();
            global = nullptr;
        }
        total += AgoraMs() - t0;
        // Each iteration replaces the texts, so only the last run's are kept.
        m.consultas = textos;
    }
    m.msAnexo = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = m.consultas.size();
    ui::setDialogs(nullptr);
}

// Needs the run benchmark of the same name to have run first; the registration order below places
// each run before its "alone" benchmark. If that run was filtered out, the lookup makes an empty
// entry and this benchmark is skipped with an error.
void sozinhas(benchmark::State& state, const char* nome)
{
    Medida& m = medidas[nome];
    if (m.consultas.isEmpty()) {
        state.SkipWithError("the annex run did not record its queries");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double t0 = AgoraMs();
        for (const QString& sql : m.consultas) {
            ClientDataSet ds;
            // Every text goes to the current year's connection.
            dm->Conexao.select(sql, ds);
            benchmark::DoNotOptimize(ds.recordCount());
        }
        total += AgoraMs() - t0;
    }
    m.msConsultas = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = m.consultas.size();
}

void BM_Anexo1BBimestre6(benchmark::State& s) { roda(s, "anexo 1B", ImpAnexo1B, &TImpAnexo1B::btncalculaClick); }
void BM_Anexo1BConsultasSozinhas(benchmark::State& s) { sozinhas(s, "anexo 1B"); }
void BM_Anexo2Bimestre6(benchmark::State& s) { roda(s, "anexo 2", ImpAnexo2, &TImpAnexo2::btncalculaClick); }
void BM_Anexo2ConsultasSozinhas(benchmark::State& s) { sozinhas(s, "anexo 2"); }
void BM_Anexo6Bimestre6(benchmark::State& s) { roda(s, "anexo 6", ImpAnexo6, &TImpAnexo6::BtnImprimirClick); }
void BM_Anexo6ConsultasSozinhas(benchmark::State& s) { sozinhas(s, "anexo 6"); }
// Registration order is run order: each annex's run, then its texts alone.
BENCHMARK(BM_Anexo1BBimestre6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Anexo1BConsultasSozinhas)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Anexo2Bimestre6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Anexo2ConsultasSozinhas)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Anexo6Bimestre6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Anexo6ConsultasSozinhas)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));

    std::unique_ptr<QTemporaryDir> temporaria;
    OpcoesAnoGrande opcoes;
    opcoes.bimestre = kBimestre;
    opcoes.muitasEntidades = true;
    if (!PreparaAnoGrande(kAno, temporaria, opcoes))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    // Only annexes whose texts were timed alone are printed; for example, a 1200 ms run whose
    // texts take 800 ms alone gives a ratio of 1.50.
    for (const auto& [nome, m] : medidas)
        if (m.msConsultas > 0)
            std::printf("%s, bimestre 6: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", nome.c_str(),
                        m.msAnexo, static_cast<long long>(m.consultas.size()), m.msConsultas, m.msAnexo / m.msConsultas);

    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
    benchmark::Shutdown();
    return 0;
}

// Annex 5 for the sixth bimester on the large generated year (and its large
// previous year), beside the time that the same SQL texts take when sent
// alone on their databases (no figure files, no datasets, no report). The
// ratio says what the run adds to its queries.
//
// NORVA_BENCH_DIR, when set, names a folder that already holds Brix.ini,
// ARQ2006/BRIX2006.FDB and ARQ2005/BRIX2005.FDB (e.g. made by
// `brixgen --size large`); otherwise both large years are generated into a
// temporary folder first (several minutes).
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo5.h"
#include "generator.h"
#include "paths.h"
#include "report.h"
#include "ano_grande.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 6;

struct Consulta {
    QString sql;
    bool anterior;
    double ms = 0;  // time alone
};
std::vector<Consulta> consultas;  // the SQL texts of one run, in order
double msAnexo = 0, msConsultas = 0;

void BM_Anexo5Bimestre6(benchmark::State& state)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    double total = 0;
    for (auto _ : state) {
        dialogos.onPreview = [](Report& r) { r.generate(); };
        std::vector<Consulta> textos;
        const double t0 = AgoraMs();
        {
            TImpAnexo5 form;
            ImpAnexo5 = &form;
            form.aoConsultar = [&textos](const QString& sql, bool anterior) { textos.push_back({sql, anterior, 0}); };
            form.btncalculaClick();
            ImpAnexo5 = nullptr;
        }
        total += AgoraMs() - t0;
        consultas = textos;
    }
    msAnexo = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = consultas.size();
    ui::setDialogs(nullptr);
}
BENCHMARK(BM_Anexo5Bimestre6)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MesmasConsultasSozinhas(benchmark::State& state)
{
    if (consultas.empty()) {
        state.SkipWithError("the annex run did not record its queries");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double t0 = AgoraMs();
        for (Consulta& c : consultas) {
            ClientDataSet ds;
            const double t = AgoraMs();
            (c.anterior ? dm->ConexaoAnt : dm->Conexao).select(c.sql, ds);
            c.ms = AgoraMs() - t;
            benchmark::DoNotOptimize(ds.recordCount());
        }
        total += AgoraMs() - t0;
    }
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
    OpcoesAnoGrande opcoes;
    opcoes.bimestre = kBimestre;
    opcoes.anoAnterior = true;
    if (!PreparaAnoGrande(kAno, temporaria, opcoes))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("anexo 5, bimestre 6: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", msAnexo,
                    static_cast<long long>(consultas.size()), msConsultas, msAnexo / msConsultas);

    // The slowest texts, to see where the time goes.
    std::vector<Consulta> lentas = consultas;
    std::sort(lentas.begin(), lentas.end(), [](const Consulta& a, const Consulta& b) { return a.ms > b.ms; });
    for (size_t i = 0; i < lentas.size() && i < 8; ++i)
        std::printf("%9.1f ms %s %s\n", lentas[i].ms, lentas[i].anterior ? "(ano anterior)" : "", qPrintable(lentas[i].sql));

    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
    benchmark::Shutdown();
    return 0;
}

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

#include <QApplication>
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
};
std::vector<Consulta> consultas;  // the SQL texts of one run, in order
double msAnexo = 0, msConsultas = 0;

double agora()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void BM_Anexo5Bimestre6(benchmark::State& state)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    double total = 0;
    for (auto _ : state) {
        dialogos.onPreview = [](Report& r) { r.generate(); };
        std::vector<Consulta> textos;
        const double t0 = agora();
        {
            TImpAnexo5 form;
            ImpAnexo5 = &form;
            form.aoConsultar = [&textos](const QString& sql, bool anterior) { textos.push_back({sql, anterior}); };
            form.btncalculaClick();
            ImpAnexo5 = nullptr;
        }
        total += agora() - t0;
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
        const double t0 = agora();
        for (const Consulta& c : consultas) {
            ClientDataSet ds;
            (c.anterior ? dm->ConexaoAnt : dm->Conexao).select(c.sql, ds);
            benchmark::DoNotOptimize(ds.recordCount());
        }
        total += agora() - t0;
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
    QString base = qEnvironmentVariable("NORVA_BENCH_DIR");
    ui::ScriptedDialogs inicio;
    ui::setDialogs(&inicio);
    try {
        if (base.isEmpty()) {
            temporaria = std::make_unique<QTemporaryDir>();
            base = temporaria->path();
            std::fprintf(stderr, "gerando o ano grande em %s ...\n", qPrintable(base));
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
        if (!dm->ConexaoAnt.connected())
            throw std::runtime_error("o banco do ano anterior não abriu");
        CaminhoDados = base + QStringLiteral("ARQ%1/").arg(kAno);
        AnoExercicio = QString::number(kAno);
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        FrmImprime->combomes->setCurrentIndex(kBimestre - 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    ui::setDialogs(nullptr);

    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("anexo 5, bimestre 6: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", msAnexo,
                    static_cast<long long>(consultas.size()), msConsultas, msAnexo / msConsultas);

    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
    benchmark::Shutdown();
    return 0;
}

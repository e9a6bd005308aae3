// The personnel-expense annex for December on the large generated year
// (and the year before: both are queried), beside the time that the same SQL texts take when sent alone.
#include "AnoGrande.h"
#include "f_impAnexo10.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <benchmark/benchmark.h>

namespace {

std::vector<anogrande::Consulta> consultas;
double msAnexo = 0, msConsultas = 0;

void BM_Anexo10Dezembro(benchmark::State& state)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    double total = 0;
    for (auto _ : state) {
        dialogos.onPreview = [](Report& r) { r.generate(); };
        std::vector<anogrande::Consulta> textos;
        const double t0 = anogrande::agora();
        {
            TImpAnexo10 form;
            ImpAnexo10 = &form;
            form.combomes->setCurrentIndex(11);
            form.aoConsultar = [&](const QString& sql, bool anterior) { textos.push_back({sql, anterior}); };
            form.BtnImprimirClick();
        }
        ImpAnexo10 = nullptr;
        total += anogrande::agora() - t0;
        consultas = textos;
    }
    msAnexo = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = double(consultas.size());
    ui::setDialogs(nullptr);
}
BENCHMARK(BM_Anexo10Dezembro)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MesmasConsultasSozinhas(benchmark::State& state)
{
    if (consultas.empty()) {
        state.SkipWithError("the annex run did not record its queries");
        return;
    }
    double total = 0;
    for (auto _ : state)
        total += anogrande::tempoSozinhas(consultas);
    msConsultas = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = double(consultas.size());
}
BENCHMARK(BM_MesmasConsultasSozinhas)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    std::unique_ptr<QTemporaryDir> temporaria;
    if (!anogrande::prepara(temporaria))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("anexo 10, dezembro: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n", msAnexo,
                    static_cast<long long>(consultas.size()), msConsultas, msAnexo / msConsultas);
    anogrande::encerra();
    benchmark::Shutdown();
    return 0;
}

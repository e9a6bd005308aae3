// The fiscal management report for the third four-month period on the large
// generated year, beside the time its SQL texts take when sent alone.
//
// The results of other reports that the run reads (net current revenue of
// bimester 6, personnel expense of month 12, annex 5's debt copy, typed
// figures) are written by the benchmark itself before the run.
//
// The large year: see ano_grande.h (NORVA_BENCH_DIR).
#include "Dados.h"
#include "ano_grande.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_impAnexo101.h"
#include "generator.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kAno = 2006;

QStringList consultas;
std::vector<double> momentos; // when each query of the run was sent, ms from the start
double msRelatorio = 0, msConsultas = 0;

void BM_GestaoQuadrimestre3(benchmark::State& state)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    double total = 0;
    for (auto _ : state) {
        dialogos.answers = {ui::No};
        dialogos.onPreview = [](Report& r) { r.generate(); };
        QStringList textos;
        momentos.clear();
        const double t0 = AgoraMs();
        {
            TForm101 form;
            Form101 = &form;
            form.aoConsultar = [&textos, t0](const QString& sql) {
                textos << sql;
                momentos.push_back(AgoraMs() - t0);
            };
            form.RQua->setChecked(true);
            form.combomes->setCurrentIndex(2);
            form.BtnImprimirClick();
            Form101 = nullptr;
        }
        total += AgoraMs() - t0;
        consultas = textos;
    }
    if (dialogos.previews != static_cast<int>(state.iterations()))
        state.SkipWithError(qPrintable(QStringLiteral("o relatório não chegou à visualização: ") + dialogos.texts().join(QLatin1Char('|'))));
    msRelatorio = total / static_cast<double>(state.iterations());
    state.counters["consultas"] = consultas.size();
    ui::setDialogs(nullptr);
}
BENCHMARK(BM_GestaoQuadrimestre3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MesmasConsultasSozinhas(benchmark::State& state)
{
    if (consultas.isEmpty()) {
        state.SkipWithError("the report run did not record its queries");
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
    // The inputs other reports would have left.
    const bool aberto = PreparaAnoGrande(kAno, temporaria, {}, [] {
        using namespace gestao_teste;
        escreveRCL(CaminhoDados, 6, Meses[12], mesesIguais(Money::fromUnits(120000000)));
        std::array<Money, 24> pessoal, inativos;
        pessoal.fill(Money::fromUnits(4500000));
        inativos.fill(Money::fromUnits(300000));
        escreveDP(CaminhoDados, 12, pessoal, inativos);
        escreveDivida(CaminhoDados, QString::number(kAno), {}, Money());
        digitaGestao(CaminhoDados, QStringLiteral("00120"), {{QStringLiteral("QUAD3"), Money::fromUnits(144000000)}});
    });
    if (!aberto)
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    if (msConsultas > 0)
        std::printf("gestão fiscal, 3º quadrimestre: %.1f ms; as mesmas %lld consultas sozinhas: %.1f ms; razão %.2f\n",
                    msRelatorio, static_cast<long long>(consultas.size()), msConsultas, msRelatorio / msConsultas);

    // Where the run's time goes: the steps between consecutive queries.
    for (size_t i = 0; i < momentos.size(); ++i) {
        const double fim = i + 1 < momentos.size() ? momentos[i + 1] : msRelatorio;
        if (fim - momentos[i] > 500)
            std::printf("  %.1f ms desde: %s\n", fim - momentos[i], qPrintable(consultas[i].left(90)));
    }
    FechaAnoGrande();
    benchmark::Shutdown();
    return 0;
}

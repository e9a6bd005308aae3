// Annexes 4 and 7 for the sixth bimester on the large generated year, each
// beside the time its SQL texts take when sent alone (no figure files, no
// datasets of the form, no report). Annex 4 also runs with the line-by-line
// statements, and the figures of both forms are compared (a difference
// fails the run).
//
// NORVA_BENCH_DIR, when set, names a folder that already holds Brix.ini and
// ARQ2006/BRIX2006.FDB; otherwise the large year is generated into a
// temporary folder first (a few minutes).
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo4.h"
#include "f_ImpAnexo7.h"
#include "generator.h"
#include "paths.h"
#include "report.h"
#include "sqldb.h"
#include "ano_grande.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 6;

struct Execucao {
    double ms = 0;
    double soConsultas = 0;
    QStringList consultas;
    std::vector<std::pair<double, QString>> cada; // time of each text alone, slowest first
    std::vector<std::unique_ptr<ClientDataSet>> tabelas;
    QStringList paginas;
};
std::map<QString, Execucao> execucoes;
int diferencas = 0;

// Sends each text alone; keeps the time of each.
double consultasSozinhas(const QStringList& consultas, std::vector<std::pair<double, QString>>& cada)
{
    const double t0 = AgoraMs();
    for (const QString& sql : consultas) {
        const double t = AgoraMs();
        ClientDataSet ds;
        dm->Conexao.select(sql, ds);
        benchmark::DoNotOptimize(ds.recordCount());
        cada.emplace_back(AgoraMs() - t, sql);
    }
    std::sort(cada.begin(), cada.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return AgoraMs() - t0;
}

template <class Form>
Execucao roda(Form*& global, const std::function<void(Form&, Execucao&)>& guarda, void (Form::*botao)())
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    dialogos.answers = {};
    Execucao e;
    const double t0 = AgoraMs();
    {
        Form form;
        global = &form;
        form.aoConsultar = [&e](const QString& sql) { e.consultas << sql; };
        dialogos.onPreview = [&](Report& r) {
            e.paginas = r.renderText();
            guarda(form, e);
        };
        (form.*botao)();
        global = nullptr;
    }
    e.ms = AgoraMs() - t0;
    ui::setDialogs(nullptr);
    e.soConsultas = consultasSozinhas(e.consultas, e.cada);
    return e;
}

void guardaAnexo4(TImpAnexo4& f, Execucao& e)
{
    for (ClientDataSet* ds : {&f.cdsRec, &f.cdsDes, &f.cdsRecFin, &f.cdsDesFin}) {
        e.tabelas.push_back(std::make_unique<ClientDataSet>());
        e.tabelas.back()->copyFrom(*ds);
    }
}

void BM_Anexo4(benchmark::State& state)
{
    const bool linhaALinha = state.range(0) != 0;
    SomasAnexo::porLinha = linhaALinha;
    for (auto _ : state)
        execucoes[linhaALinha ? QStringLiteral("4 linha a linha") : QStringLiteral("4")] =
            roda<TImpAnexo4>(ImpAnexo4, guardaAnexo4, &TImpAnexo4::btncalculaClick);
    SomasAnexo::porLinha = false;
}
// The line-by-line form (Arg 1) repeats every scan per line and takes long
// on the large year; --benchmark_filter='BM_Anexo4/linhaALinha:0|BM_Anexo7'
// leaves it out.
BENCHMARK(BM_Anexo4)->ArgName("linhaALinha")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Anexo7(benchmark::State& state)
{
    for (auto _ : state)
        execucoes[QStringLiteral("7")] = roda<TImpAnexo7>(
            ImpAnexo7,
            [](TImpAnexo7& f, Execucao& e) {
                e.tabelas.push_back(std::make_unique<ClientDataSet>());
                e.tabelas.back()->copyFrom(f.cdsPrint);
            },
            &TImpAnexo7::BtnImprimirClick);
}
BENCHMARK(BM_Anexo7)->Unit(benchmark::kMillisecond)->Iterations(1);

void compara()
{
    if (!execucoes.count(QStringLiteral("4")) || !execucoes.count(QStringLiteral("4 linha a linha")))
        return;
    const Execucao& a = execucoes[QStringLiteral("4")];
    const Execucao& b = execucoes[QStringLiteral("4 linha a linha")];
    if (a.tabelas.size() != 4 || b.tabelas.size() != 4 || a.paginas != b.paginas) {
        std::fprintf(stderr, "DIFERENÇA: execuções do anexo 4 diferentes\n");
        ++diferencas;
        return;
    }
    for (size_t t = 0; t < 4; ++t) {
        ClientDataSet& x = *a.tabelas[t];
        ClientDataSet& y = *b.tabelas[t];
        for (int r = 0; r < x.recordCount(); ++r)
            for (int f = 0; f < x.fieldCount(); ++f)
                if (!(x.valueAt(r, f) == y.valueAt(r, f))) {
                    std::fprintf(stderr, "DIFERENÇA: tabela %zu linha %d %s\n", t, r, qPrintable(x.fieldDefs()[size_t(f)].name));
                    ++diferencas;
                }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));

    std::unique_ptr<QTemporaryDir> temporaria;
    OpcoesAnoGrande opcoes;
    opcoes.bimestre = kBimestre;
    if (!PreparaAnoGrande(kAno, temporaria, opcoes))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    compara();

    for (const auto& [nome, e] : execucoes) {
        std::printf("anexo %s, bimestre 6: execução %.0f ms (%lld consultas); as mesmas consultas sozinhas %.0f ms\n",
                    qPrintable(nome), e.ms, static_cast<long long>(e.consultas.size()), e.soConsultas);
        for (size_t i = 0; i < e.cada.size() && i < 4; ++i)
            std::printf("   %.0f ms: %s\n", e.cada[i].first, qPrintable(e.cada[i].second.left(150)));
    }
    std::printf("figuras e texto do anexo 4 iguais nas duas formas: %s\n", diferencas == 0 ? "sim" : "NÃO");

    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
    benchmark::Shutdown();
    return diferencas == 0 ? 0 : 1;
}

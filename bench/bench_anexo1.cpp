// Annex 1 for the sixth bimester on the large generated year, with both
// reserve settings:
//   - the whole run with the line-by-line statements (one per line, measure
//     and bimester) and with the grouped ones (a few per source), and their
//     ratio (the grouped run, the floor and the statements alone are the
//     fastest of three: the machine may be shared);
//   - the join floor: the joins of the receipts, commitments and
//     liquidations with their budget lines at their cheapest (PisoJuncoes.h),
//     and one bare scan of the rows of each other source (its tables and
//     fixed filter), what reading the data the lines need costs at the least;
//   - the same SQL texts sent alone, without figure files, datasets or
//     report (what the run adds to its queries);
//   - every figure of both working copies and the text of the printed
//     report compared between the two forms (a difference fails the run).
//
// NORVA_BENCH_DIR, when set, names a folder that already holds Brix.ini and
// ARQ2006/BRIX2006.FDB (e.g. made by `brixgen --size large`); otherwise the
// large year is generated into a temporary folder first (a few minutes).
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "PisoJuncoes.h"
#include "CondicaoSql.h"
#include "SomasAnexo.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "generator.h"
#include "paths.h"
#include "report.h"
#include "sqldb.h"
#include "ano_grande.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 6;

struct Execucao {
    double ms = 0;
    double msAntes = 0;         // up to the first statement (builder, copies, requests)
    double msAteVisualizar = 0; // up to the preview (every sum written, totals, heading)
    QStringList consultas;
    std::unique_ptr<ClientDataSet> rec, des;
    QStringList paginas;
};

// key: reserve shown?  value: per-line run, grouped run, floor (ms)
std::map<bool, Execucao> porLinha, agrupado;
std::map<bool, double> piso, soConsultas;
int diferencas = 0;

void reserva(bool mostra)
{
    dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(mostra ? 'T' : 'F'));
    FrmImprime->FormShow(); // reads the setting into FiltroReserva
    FrmImprime->combomes->setCurrentIndex(kBimestre - 1);
}

Execucao roda(bool linhaALinha)
{
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);
    Execucao e;
    e.rec = std::make_unique<ClientDataSet>();
    e.des = std::make_unique<ClientDataSet>();
    dialogos.answers = {ui::No};
    // The copy of the report's text and tables for the comparison is not
    // the run's own work: its time is taken out.
    double captura = 0;
    double t0 = 0;
    dialogos.onPreview = [&e, &captura, &t0](Report& r) {
        const double c0 = AgoraMs();
        e.msAteVisualizar = c0 - t0;
        e.paginas = r.renderText();
        e.rec->copyFrom(ImpAnexo1->cdsRec);
        e.des->copyFrom(ImpAnexo1->cdsDes);
        captura += AgoraMs() - c0;
    };
    SomasAnexo::porLinha = linhaALinha;
    t0 = AgoraMs();
    {
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&e, t0](const QString& sql) {
            if (e.consultas.isEmpty())
                e.msAntes = AgoraMs() - t0;
            e.consultas << sql;
        };
        form.btncalculaClick();
    }
    e.ms = AgoraMs() - t0 - captura;
    SomasAnexo::porLinha = false;
    ui::setDialogs(nullptr);
    return e;
}

void compara(bool mostra)
{
    const Execucao& a = porLinha[mostra];
    const Execucao& b = agrupado[mostra];
    auto tabela = [&](ClientDataSet& x, ClientDataSet& y, const char* nome) {
        if (x.recordCount() != y.recordCount() || x.fieldCount() != y.fieldCount()) {
            std::fprintf(stderr, "DIFERENÇA: %s com tamanhos diferentes\n", nome);
            ++diferencas;
            return;
        }
        for (int r = 0; r < x.recordCount(); ++r)
            for (int f = 0; f < x.fieldCount(); ++f)
                if (!(x.valueAt(r, f) == y.valueAt(r, f))) {
                    std::fprintf(stderr, "DIFERENÇA: %s linha %d %s: %s / %s\n", nome, r,
                                 qPrintable(x.fieldDefs()[size_t(f)].name), qPrintable(x.valueAt(r, f).toString()),
                                 qPrintable(y.valueAt(r, f).toString()));
                    ++diferencas;
                }
    };
    tabela(*a.rec, *b.rec, "receita");
    tabela(*a.des, *b.des, "despesa");
    if (a.paginas != b.paginas) {
        std::fprintf(stderr, "DIFERENÇA: texto do relatório\n");
        ++diferencas;
    }
    if (a.rec->recordCount() == 0 || a.paginas.isEmpty()) {
        std::fprintf(stderr, "DIFERENÇA: a execução não chegou à visualização\n");
        ++diferencas;
    }
}

void BM_PorLinha(benchmark::State& state)
{
    const bool mostra = state.range(0) != 0;
    reserva(mostra);
    for (auto _ : state)
        porLinha[mostra] = roda(true);
    state.counters["consultas"] = porLinha[mostra].consultas.size();
}
BENCHMARK(BM_PorLinha)->ArgName("reserva")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The machine may be shared: the cheap measures are taken a few times and
// the fastest kept.
constexpr int kRepeticoes = 3;

void BM_Agrupado(benchmark::State& state)
{
    const bool mostra = state.range(0) != 0;
    reserva(mostra);
    for (auto _ : state) {
        Execucao e = roda(false);
        if (!agrupado.count(mostra) || e.ms < agrupado[mostra].ms)
            agrupado[mostra] = std::move(e);
    }
    state.counters["consultas"] = agrupado[mostra].consultas.size();
    state.counters["menor_ms"] = agrupado[mostra].ms;
    state.counters["antes_ms"] = agrupado[mostra].msAntes;
    state.counters["ate_visualizar_ms"] = agrupado[mostra].msAteVisualizar;
    // NORVA_BENCH_SQL names a file that gets the grouped statements.
    if (const QString f = qEnvironmentVariable("NORVA_BENCH_SQL"); !f.isEmpty()) {
        QFile arq(f + (mostra ? QStringLiteral(".com") : QStringLiteral(".sem")));
        if (arq.open(QIODevice::WriteOnly))
            arq.write((agrupado[mostra].consultas.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    }
    if (porLinha.count(mostra))
        compara(mostra);
}
BENCHMARK(BM_Agrupado)->ArgName("reserva")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(kRepeticoes);

void BM_Piso(benchmark::State& state)
{
    const bool mostra = state.range(0) != 0;
    reserva(mostra);
    SomasAnexo somas(dm->Conexao);
    TImpAnexo1::registraFontes(somas);
    // The joins, and the scans of the sources that read a table they do not.
    QStringList textos;
    QSet<QString> cobertas;
    for (const pisojuncao::Juncao& j : pisojuncao::doRelatorio(QStringLiteral("anexo1"))) {
        textos << j.sql;
        for (const QString& t : j.cobre)
            cobertas.insert(t);
    }
    for (const FonteSoma& f : somas.fontes())
        for (const condicao::Tabela& t : condicao::tabelasDoFrom(f.tabelas))
            if (!cobertas.contains(t.nome)) {
                textos << SomasAnexo::textoVarredura(f);
                break;
            }
    for (auto _ : state) {
        const double t0 = AgoraMs();
        for (const QString& sql : textos) {
            ClientDataSet ds;
            dm->Conexao.select(sql, ds);
            benchmark::DoNotOptimize(ds.recordCount());
        }
        const double ms = AgoraMs() - t0;
        if (!piso.count(mostra) || ms < piso[mostra])
            piso[mostra] = ms;
    }
    state.counters["menor_ms"] = piso[mostra];
}
BENCHMARK(BM_Piso)->ArgName("reserva")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(kRepeticoes);

void BM_ConsultasAgrupadasSozinhas(benchmark::State& state)
{
    const bool mostra = state.range(0) != 0;
    if (!agrupado.count(mostra)) {
        state.SkipWithError("the grouped run did not record its queries");
        return;
    }
    for (auto _ : state) {
        const double t0 = AgoraMs();
        for (const QString& sql : agrupado[mostra].consultas) {
            ClientDataSet ds;
            dm->Conexao.select(sql, ds);
            benchmark::DoNotOptimize(ds.recordCount());
        }
        const double ms = AgoraMs() - t0;
        if (!soConsultas.count(mostra) || ms < soConsultas[mostra])
            soConsultas[mostra] = ms;
    }
    state.counters["menor_ms"] = soConsultas[mostra];
}
BENCHMARK(BM_ConsultasAgrupadasSozinhas)->ArgName("reserva")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(kRepeticoes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));

    std::unique_ptr<QTemporaryDir> temporaria;
    QString rdOriginal;
    OpcoesAnoGrande opcoes;
    opcoes.bimestre = kBimestre;
    if (!PreparaAnoGrande(kAno, temporaria, opcoes, [&] {
            rdOriginal = dm->Conexao.selectValue(QStringLiteral("select rd from paramedu")).toString();
        }))
        return 1;

    benchmark::RunSpecifiedBenchmarks();

    bool ok = diferencas == 0;
    for (bool mostra : {true, false}) {
        if (!porLinha.count(mostra) || !agrupado.count(mostra))
            continue;
        const Execucao& a = porLinha[mostra];
        const Execucao& b = agrupado[mostra];
        const double razao = a.ms / b.ms;
        // The floor is query time: the grouped statements alone are set against it.
        const double consultasAgrupadas = soConsultas.count(mostra) ? soConsultas[mostra] : 0.0;
        const double sobrePiso = piso.count(mostra) && piso[mostra] > 0 ? consultasAgrupadas / piso[mostra] : 0;
        std::printf("anexo 1, bimestre 6, reserva %s: linha a linha %.0f ms (%lld consultas); agrupado %.0f ms "
                    "(%lld consultas; as mesmas sozinhas %.0f ms); razão %.1f; piso das junções %.0f ms; consultas agrupadas/piso %.2f; "
                    "execução agrupada/piso %.2f\n",
                    mostra ? "mostrada" : "excluída", a.ms, static_cast<long long>(a.consultas.size()), b.ms,
                    static_cast<long long>(b.consultas.size()), consultasAgrupadas, razao,
                    piso.count(mostra) ? piso[mostra] : 0.0, sobrePiso,
                    piso.count(mostra) && piso[mostra] > 0 ? b.ms / piso[mostra] : 0.0);
        if (mostra && razao < 10) {
            std::printf("  ABAIXO DO ESPERADO: razão menor que 10\n");
            ok = false;
        }
        // Grouping the commitments by their own columns needs a sort of some
        // hundred thousand rows that no join avoids: four times the join floor.
        if (sobrePiso > 4) {
            std::printf("  ABAIXO DO ESPERADO: mais de 4 vezes o piso das junções\n");
            ok = false;
        }
    }
    double carga[3] = {0, 0, 0};
    if (getloadavg(carga, 3) > 0)
        std::printf("carga da máquina ao fim: %.1f %.1f %.1f\n", carga[0], carga[1], carga[2]);
    std::printf("figuras e texto do relatório iguais nas duas formas: %s\n", diferencas == 0 ? "sim" : "NÃO");

    try {
        if (!rdOriginal.isEmpty())
            dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(rdOriginal.left(1)));
    } catch (const std::exception&) {
    }
    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
    benchmark::Shutdown();
    return ok ? 0 : 1;
}

// Catalogue refresh of the figure files: load, upsert the whole catalogue,
// save. The annex-1 revenue file is refreshed after every entry-screen load
// and report run; the personnel-expense table (the largest file, 30 fields)
// is saved after every row. Target: a refresh well under 20 ms.
#include "dataset.h"
#include "f_Anexo1.h"
#include "f_Anexo10.h"
#include "f_Anexo3.h"
#include "f_AnexoGE.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A data folder whose files have every money field typed. Every save is
// flushed to disk, so the disk's latency dominates the files that are saved
// after every row; the same runs in memory (/dev/shm) show the program's own
// share.
struct Pasta {
    QTemporaryDir dir;
    QString pasta;
    explicit Pasta(const QString& modelo = QString()) : dir(modelo)
    {
        pasta = dir.path() + QStringLiteral("/");
        ClientDataSet ds;
        CriaAnexo1(ds, pasta);
        CriaAnexo10(ds, pasta);
        CriaAnexo3(ds, pasta, QStringLiteral("2006"));
        CriaAnexoGED(ds, pasta);
        for (const char* nome : {"NORVA_Anexo1_Receita.xml", "NORVA_ANX10.XML", "NORVA_Anexo3_2006.xml",
                                 "NORVA_ANXGED.XML"}) {
            ds.loadFromFile(pasta + QString::fromUtf8(nome));
            int k = 0;
            for (ds.first(); !ds.eof(); ds.next()) {
                ds.edit();
                for (int i = 0; i < ds.fieldCount(); ++i)
                    if (ds.field(i).type() == FieldType::Money) ds.field(i).setAsMoney(Money::fromRaw(++k * 1234567));
                ds.post();
            }
            ds.saveToFile();
            ds.close();
        }
    }
};

Pasta& disco()
{
    static Pasta p;
    return p;
}

Pasta& memoria()
{
    static Pasta p(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/norva-bench-XXXXXX")
                                                            : QString());
    return p;
}

Pasta& pasta(const benchmark::State& state) { return state.range(0) ? memoria() : disco(); }

void BM_Anexo1Receita(benchmark::State& state)
{
    ClientDataSet ds;
    for (auto _ : state) AtualizaLinhasAnexo1Receita(ds, pasta(state).pasta);
}
BENCHMARK(BM_Anexo1Receita)->Unit(benchmark::kMillisecond)->ArgName("memoria")->Arg(0)->Arg(1);

void BM_CriaAnexo1(benchmark::State& state)
{
    ClientDataSet ds;
    for (auto _ : state) CriaAnexo1(ds, pasta(state).pasta);
}
BENCHMARK(BM_CriaAnexo1)->Unit(benchmark::kMillisecond)->ArgName("memoria")->Arg(0)->Arg(1);

void BM_Anexo3(benchmark::State& state)
{
    ClientDataSet ds;
    for (auto _ : state) CriaAnexo3(ds, pasta(state).pasta, QStringLiteral("2006"));
}
BENCHMARK(BM_Anexo3)->Unit(benchmark::kMillisecond)->ArgName("memoria")->Arg(0)->Arg(1);

// 25 rows, each followed by a save of the whole file.
void BM_Anexo10(benchmark::State& state)
{
    ClientDataSet ds;
    for (auto _ : state) AtualizaLinhasAnexo10(ds, pasta(state).pasta);
}
BENCHMARK(BM_Anexo10)->Unit(benchmark::kMillisecond)->ArgName("memoria")->Arg(0)->Arg(1);

// 42 rows, each followed by a save.
void BM_AnexoGED(benchmark::State& state)
{
    ClientDataSet ds;
    for (auto _ : state) CriaAnexoGED(ds, pasta(state).pasta);
}
BENCHMARK(BM_AnexoGED)->Unit(benchmark::kMillisecond)->ArgName("memoria")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();

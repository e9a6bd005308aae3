// Time to generate a fiscal year's accounting database (schema + data in one
// transaction): the Small year of the tests and the Large year (about one
// million receipts and 300 thousand commitments) used by the other
// benchmarks.
#include "generator.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

static void generate(benchmark::State& state, db::GeneratorOptions::Size size)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/norva-bench-XXXXXX"));
    int n = 0;
    for (auto _ : state) {
        db::GeneratorOptions o;
        o.year = 2006;
        o.size = size;
        db::createBrixDatabase(dir.path() + QStringLiteral("/BRIX%1.FDB").arg(++n), o);
    }
}

static void BM_GenerateSmallYear(benchmark::State& state) { generate(state, db::GeneratorOptions::Size::Small); }
static void BM_GenerateLargeYear(benchmark::State& state) { generate(state, db::GeneratorOptions::Size::Large); }

BENCHMARK(BM_GenerateSmallYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GenerateLargeYear)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();

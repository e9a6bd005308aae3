// Data-packet files: (a) load and save of a 10 000-row annex-style file,
// (b) a catalogue refresh (load, locate/upsert of 120 lines, save) of a
// 200-row file, as every entry-screen load and report run does.
#include "dataset.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Defines 20 fields whose order fixes the indices used elsewhere: 0 to 2 are RECEITA, NOME and
// TIPO, 3 to 16 are the 14 money fields, and 17 to 19 are TITULO, ID and FILTRO.
void defineAnnex(ClientDataSet& ds)
{
    ds.addFieldDef("RECEITA", FieldType::String, 13);
    ds.addFieldDef("NOME", FieldType::String, 45);
    ds.addFieldDef("TIPO", FieldType::String, 2);
    ds.addFieldDef("PREVISAO_ANUAL", FieldType::Money);
    ds.addFieldDef("PREVISAO_ATUALIZADA", FieldType::Money);
    for (int b = 1; b <= 6; ++b) {
        ds.addFieldDef(QString("PREVISTO_BIM%1").arg(b), FieldType::Money);
        ds.addFieldDef(QString("REALIZADO_BIM%1").arg(b), FieldType::Money);
    }
    ds.addFieldDef("TITULO", FieldType::String, 2);
    ds.addFieldDef("ID", FieldType::String, 5);
    ds.addFieldDef("FILTRO", FieldType::String, 150);
}

// The first part is 1000 + i/100 padded to 4 digits and the second is i%100 padded to 2. For
// example, i = 1234 gives "1012.34.00" and i = 5 gives "1000.05.00".
QString code(int i) { return QString("%1.%2.00").arg(1000 + i / 100, 4, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0')); }

void writeAnnexFile(const QString& path, int rows)
{
    ClientDataSet ds;
    defineAnnex(ds);
    ds.createDataSet();
    for (int i = 0; i < rows; ++i) {
        ds.append();
        ds.field(0).setAsString(code(i));
        ds.field(1).setAsString(QString::fromUtf8("  Receita Tributária nº %1 – ação").arg(i));
        ds.field(2).setAsString(i % 7 == 0 ? "RD" : "");
        // m runs over exactly the 14 money fields (3 to 16), giving each cell of each row its own
        // raw value.
        for (int m = 3; m < 17; ++m) ds.field(m).setAsMoney(Money::fromRaw(int64_t(i) * 1234567 + m * 5700));
        ds.field(17).setAsString(i % 10 == 0 ? "TI" : "VA");
        // (i+1)*10 is wrapped below 100000 and zero-padded to 5 digits. For example, i = 9 gives
        // "00100".
        ds.field(18).setAsString(QString("%1").arg((i + 1) * 10 % 100000, 5, 10, QChar('0')));
        // left(7) keeps the first two parts of the code, so for i = 1234 the filter is "codre like
        // '1012.34%'".
        ds.field(19).setAsString(QString("codre like '%1%'").arg(code(i).left(7)));
        ds.post();
    }
    ds.saveToFile(path);
}

void BM_LoadSave10000(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo1_Receita.xml");
    // The file is written once, before the timed loop, so each iteration measures only a load and
    // a save.
    writeAnnexFile(path, 10000);
    for (auto _ : state) {
        ClientDataSet ds;
        ds.loadFromFile(path);
        ds.saveToFile();
        benchmark::DoNotOptimize(ds.recordCount());
    }
}
BENCHMARK(BM_LoadSave10000)->Unit(benchmark::kMillisecond);

void BM_CatalogueRefresh200(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo1_Receita.xml");
    writeAnnexFile(path, 200);
    int n = 0;
    for (auto _ : state) {
        ClientDataSet ds;
        ds.tag = 1;
        ds.loadFromFile(path);
        ++n;
        for (int i = 0; i < 120; ++i) {
            // every other line already exists; the rest are new (appended)
            const QString key = i % 2 ? code(i * 2) : code(100000 + n * 1000 + i);
            if (ds.locate("RECEITA", Value(key))) {
                ds.edit();
            } else {
                ds.append();
                // On the append path each of the 14 money fields is set to Money(); an edited row
                // keeps its existing amounts.
                for (int m = 3; m < 17; ++m) ds.field(m).setAsMoney(Money());
            }
            ds.fieldByName("RECEITA").setAsString(key);
            ds.fieldByName("NOME").setAsString("Linha do catálogo");
            ds.fieldByName("TIPO").setAsString("");
            ds.fieldByName("TITULO").setAsString("VA");
            ds.fieldByName("ID").setAsString("00100");
            ds.fieldByName("FILTRO").setAsString("codre like '1112.02%'");
            ds.post();
        }
        ds.saveToFile();
        ds.close();
        ds.tag = 0;
        state.PauseTiming();
        // The rewrite runs with timing paused, so each round starts again from a 200-row file
        // without its cost being measured.
        writeAnnexFile(path, 200); // back to 200 rows for the next round
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatalogueRefresh200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

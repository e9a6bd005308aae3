#pragma once
// Generator of plausible accounting databases for demonstrations, tests and
// benchmarks: one municipality's fiscal year (budget, receipts, forecast and
// appropriation changes, commitments with liquidations and payments, unpaid
// commitments carried from earlier years, cash accounts and movements,
// accounting entries, entities and the client record).
//
// The output depends only on the options: the pseudo-random sequence is our
// own (SplitMix64), with integer arithmetic only, so the same options give
// the same database on every machine and library version.
#include <QString>
#include <cstdint>

namespace db {

struct GeneratorOptions {
    int year = 2006;
    enum class Size {
        Small,  // a few hundred rows per table (tests)
        Large,  // about 1 million receipts and 300 thousand commitments (benchmarks)
        Half,   // the large year's budget lines and entities with half its rows
        Double, // the same with twice its rows (the reports' growth over data size)
    };
    Size size = Size::Small;
    // The client record is the municipal chamber ("CAMARA MUNICIPAL DE ...")
    // instead of the executive ("PREFEITURA MUNICIPAL DE ...").
    bool chamber = false;
    // Seven more entities of the indirect administration (twelve in all, the
    // last one without any row), each with its resource link, cash account,
    // budget lines, receipts, commitments in every bimester and carried
    // unpaid commitments; a function with a budget line that is never
    // committed and a function without budget lines; the power "01" named
    // without "LEGIS". Off, the database is the same as without this option.
    bool manyEntities = false;
    // The municipality keeps its own social-security regime: revenue and
    // expense lines and cash accounts of TIPO 'PR'. Without it no line or
    // account carries that class.
    bool regimeProprio = true;
    uint64_t seed = 0x4E4F525641ULL;
};

// Creates the database file `path` (it must not exist), applies the schema
// and fills it in one transaction. Throws SqlError (or std::runtime_error
// when the file already exists).
void createBrixDatabase(const QString& path, const GeneratorOptions& options);

// Demo/test folder in the local layout:
//   baseDir/Brix.ini                      [BRIX] Ano=<year>, Caminho_Base_Dados=<baseDir>/, DLL=
//   baseDir/ARQ<year>/BRIX<year>.FDB      the year's database (its folder is also the data folder)
//   baseDir/ARQ<year-1>/BRIX<year-1>.FDB  the previous year's database
// options.year is ignored (the two years above are generated); each year
// gets its own seed derived from options.seed. Existing databases are
// replaced.
void createDemoFolder(const QString& baseDir, int year, const GeneratorOptions& options = {});

// Writes only baseDir/Brix.ini for the local layout above.
void writeDemoIni(const QString& baseDir, int year);

} // namespace db

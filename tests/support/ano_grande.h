#pragma once
// The large generated year the report benchmarks run on, with the data
// module connected to it and the chooser created:
//
//   std::unique_ptr<QTemporaryDir> temporaria;
//   AbreAnoGrande(2006, temporaria);   // throws on failure
//   ... benchmarks ...
//   FechaAnoGrande();
//
// NORVA_BENCH_DIR, when set, names a folder that already holds Brix.ini and
// ARQ<year>/BRIX<year>.FDB (e.g. made by `brixgen --size large`); otherwise
// the large year is generated into a temporary folder first (a few minutes).
// The half and doubled years (OpcoesAnoGrande::tamanho) are found the same
// way in NORVA_BENCH_DIR_MEIO and NORVA_BENCH_DIR_DOBRO (`brixgen --size
// half` and `--size double`).
#include "generator.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct OpcoesAnoGrande {
    bool muitasEntidades = false;   // the year generated with many entities
    bool anoAnterior = false;       // the year before generated too, and its connection required
    int bimestre = 0;               // the chooser's period, when not 0
    db::GeneratorOptions::Size tamanho = db::GeneratorOptions::Size::Large;
};

// The variable naming the folder of a year of that size ("NORVA_BENCH_DIR"
// for the large one).
const char* VariavelDoAno(db::GeneratorOptions::Size tamanho);

// Returns the folder holding Brix.ini (with a trailing '/'); sets
// CaminhoDados, AnoExercicio, dm and FrmImprime (FormShow done).
QString AbreAnoGrande(int ano, std::unique_ptr<QTemporaryDir>& temporaria, const OpcoesAnoGrande& opcoes = {});
// The opening of a benchmark program: AbreAnoGrande and then `depois` (the
// inputs the benchmarks need), with message boxes answered by a script.
// On failure prints the error and returns false.
bool PreparaAnoGrande(int ano, std::unique_ptr<QTemporaryDir>& temporaria, const OpcoesAnoGrande& opcoes = {},
                      const std::function<void()>& depois = {});
// Frees the chooser, the windows left open and the data module.
void FechaAnoGrande();

// Milliseconds of a steady clock.
double AgoraMs();
// Milliseconds that the SQL texts take when sent alone, one after the
// other, on the year's connection (each result read into a dataset).
double MsConsultasSozinhas(const QStringList& consultas);

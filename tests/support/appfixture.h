#pragma once
// Shared set-up of the tests that drive windows on a private copy of the
// databases:
//
//   aplicacaoDeTeste("test_x");                      // once, before any widget
//   env_ = abreAmbientePrivado(2006, dialogos_);     // SetUp
//   fechaAmbientePrivado(env_);                      // TearDown (windows closed first)
//
// or, for a whole suite sharing one connected data module,
//   env_ = abreAmbienteDaSuite(2006, inicio_);       // SetUpTestSuite
//   fechaAmbienteDaSuite(env_);                      // TearDownTestSuite
#include "testdb.h"

#include <QString>
#include <utility>
#include <vector>

class QApplication;
namespace ui {
class Dialogs;
}

// The process's QApplication, named `nome`: made on the first call and never
// destroyed (Qt's own statics go first at exit).
QApplication& aplicacaoDeTeste(const char* nome);

// A private copy of the year's databases (makeTestEnv), `dialogos` installed
// as the dialogs and a new, not yet connected, data module in dm.
TestEnv abreAmbientePrivado(int ano, ui::Dialogs& dialogos);
// Deletes dm, uninstalls the dialogs, forgets the executable's folder and
// removes the private folder.
void fechaAmbientePrivado(const TestEnv& env);

// A private copy of the year's databases, `inicio` installed as the dialogs
// while a new data module (dm) connects to it, CaminhoDados and AnoExercicio
// set to its data folder and year. The caller owns the result.
TestEnv* abreAmbienteDaSuite(int ano, ui::Dialogs& inicio);
// The same on databases generated with `opcoes` (its year is ignored).
TestEnv* abreAmbienteDaSuite(int ano, ui::Dialogs& inicio, const db::GeneratorOptions& opcoes);
// Deletes dm, removes the folder, deletes `env` (set to null) and
// uninstalls the dialogs.
void fechaAmbienteDaSuite(TestEnv*& env);

// The start of each test of a suite: the suite's folder as the executable's,
// `dialogos` installed, and the data folder's files matching `padrao` (an
// annex's earlier results, e.g. "NORVA_Anexo4_*") removed.
void entraNoAmbienteDaSuite(const TestEnv& env, ui::Dialogs& dialogos, const QString& padrao = {});
// A new report chooser in FrmImprime, shown, for the town hall.
void abreEscolha();
// Deletes the chooser and removes any spreadsheet factory the test set.
void fechaEscolha();
// Whether the budget reserve is shown (PARAMEDU.RD) on the connected database.
void mostraReserva(bool mostra);
// Appends a row of the user's own (one the catalogue does not know) to the
// figure file `arquivo`, each field given as text, and saves the file.
void acrescentaLinhaDoUsuario(const QString& arquivo, const std::vector<std::pair<QString, QString>>& campos);

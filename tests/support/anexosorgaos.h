#pragma once
// Shared pieces of the tests of the annexes by organ, function and unpaid
// commitments (1B, 2, 6): a suite environment generated with twelve
// entities, and a workbook that records what an export writes.
#include "money.h"
#include "planilha_observada.h"
#include "spreadsheet.h"
#include "testdb.h"

#include "dialogs.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

class Report;

// Like abreAmbienteDaSuite, on a year generated with
// GeneratorOptions::manyEntities.
TestEnv* abreAmbienteOrgaos(int ano, ui::Dialogs& inicio);

// Cells written by an export, and texts the workbook already holds.
struct GravacaoPlanilha {
    std::map<QString, QString> textos;  // "aba!celula" -> text (written, or preset to be read)
    std::map<QString, double> numeros;  // "aba!celula" -> number written
    std::map<QString, int> escritas;    // "aba!celula" -> times written
    std::vector<QString> ordem;         // cells in the order they were written
    QString abaSelecionada;
    bool aberta = false;
    bool mostrada = false;
    bool fechada = false;

    QString texto(const QString& aba, const QString& celula) const;
    bool temNumero(const QString& aba, const QString& celula) const;
    double numero(const QString& aba, const QString& celula) const;
};
// Installs a workbook factory whose workbooks record into `g`
// (defineFabricaPlanilha(nullptr) removes it).
void gravaPlanilhasEm(GravacaoPlanilha& g);

// What an export did with the office workbook it was handed
// (observaPlanilhaReal hands the next export one).
using ObservacaoPlanilha = Observacao;

// Fixture of the annex tests on the twelve-entity year: one private
// environment per suite, a fresh chooser per test, the dialogs scripted.
class TesteAnexoOrgaos : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The reserve setting of PARAMEDU (the chooser reads it when shown).
    static void reserva(bool mostra);
    // Clicks chooser row `linha` for bimester b with the message boxes
    // answered `respostas`; `aoVisualizar` sees the report at its preview.
    // Fails the test unless exactly one preview was shown.
    void clica(int linha, int b, const std::vector<int>& respostas, const std::function<void(Report&)>& aoVisualizar);
    // An (empty) file that stands for the audit court's workbook, named in
    // the chooser's path box.
    void planilhaNoCaminho();

    static Money sql(const QString& texto);

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
};

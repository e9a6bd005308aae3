#pragma once
// Shared pieces of the tests of the annexes by organ, function and unpaid
// commitments (1B, 2, 6): a suite environment generated with twelve
// entities, and a workbook that records what an export writes.
#include "money.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QString>
#include <map>
#include <memory>

namespace ui {
class Dialogs;
}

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

// What an export did with the office workbook it was handed. In headless
// mode the office closes a workbook when its object goes away, so a copy is
// stored at that moment: the workbook exactly as the export leaves it.
struct ObservacaoPlanilha {
    int criadas = 0;
    bool mostrada = false;
    bool fechada = false;
    QString copiaFinal;              // where the copy is stored
    bool copiaFinalGravada = false;
};
// Hands the next export an office workbook that stores the copy above when
// the export lets it go (defineFabricaPlanilha(nullptr) removes it).
void observaPlanilhaReal(ObservacaoPlanilha& obs);

#pragma once
// The inputs of the fiscal management report that other reports leave in a
// data folder, written by the tests themselves through the dataset layer
// with figures the test chooses: annex 3's net current revenue table, the
// personnel-expense table of a month, annex 5's debt copy, the typed
// figures and the previous year's typed annex-3 figures.
#include "money.h"

#include <QString>
#include <array>
#include <functional>
#include <map>

class QDialog;

namespace gestao_teste {

// "NORVA_RCL<bimestre>.XML" in `pasta`: a first row (ID "00010") whose month
// title M is `mes`, and row 00300 with MES, MES1 .. MES13 from `meses`
// (MES is meses[0]); the other amounts are zero.
void escreveRCL(const QString& pasta, int bimestre, const QString& mes, const std::array<Money, 14>& meses,
                bool comLinha300 = true);
// Twelve equal months (MES .. MES11) summing to `total` (which must divide
// by twelve to the ten-thousandth) and MES12, MES13 set to `total` / 12 too.
std::array<Money, 14> mesesIguais(Money total);

// "NORVA_DP<mm>.XML" in `pasta`: rows 00170 and 00250 (and the others of the
// catalogue left at zero) with VALOR1 .. VALOR24 from the arrays (index 0 is
// VALOR1).
void escreveDP(const QString& pasta, int mes, const std::array<Money, 24>& pessoal, const std::array<Money, 24>& inativos);

// "NORVA_Anexo5_Especificacao_<ano>_2.XML": row 00060 with BIM1 .. BIM6 and
// EXERCICIO_ANTERIOR.
void escreveDivida(const QString& pasta, const QString& ano, const std::array<Money, 6>& bimestres, Money anterior);

// Types figures into "NORVA_ANXGED.XML" (created by its builder first):
// field -> value for row `id`.
void digitaGestao(const QString& pasta, const QString& id, const std::map<QString, Money>& valores);

// "NORVA_Anexo3_<ano>.xml" (the typed annex-3 figures of a year) with row
// 00300's twelve months (index 0 January).
void escreveAnexo3Digitado(const QString& pasta, const QString& ano, const std::array<Money, 12>& meses);

// Renames the client of the year's database (dm) and closes the client
// record so that it is read afresh.
void defineCliente(const QString& nome);
// Deletes every "NORVA_*" file of `pasta` (results and figure files).
void apagaArquivosNorva(const QString& pasta);

// The report's percentage of a figure over the revenue: zero unless both
// are positive.
inline Money pct(Money v, Money r) { return v > Money() && r > Money() ? (v * 100) / r : Money(); }

// Answers for the dialog the chooser opens (ScriptedDialogs::onModal): the
// personnel-expense annex for month m, the fiscal management report for
// four-month period q, each printed with its "Imprimir" button.
std::function<int(QDialog*)> respondePessoal(int m);
std::function<int(QDialog*)> respondeGestao(int q);

} // namespace gestao_teste

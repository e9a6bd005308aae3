#pragma once
// The short forms the tests write amounts, texts and numbers with, and the
// search of a printed line.
#include "money.h"

#include <QString>
#include <QStringList>

// An amount as the figure files write it: '.' before the decimals, no
// grouping ("1234.5", "-0.57", "0.0001"). The text must be a valid amount.
Money M(const char* s);
// A text as this source spells it (UTF-8), accents included.
QString U(const char* s);
// A whole number as text ("12").
QString N(int n);

// The first, or the last, line of the rendered pages that holds `trecho`;
// empty when none does.
QString primeiraLinhaCom(const QStringList& paginas, const QString& trecho);
QString ultimaLinhaCom(const QStringList& paginas, const QString& trecho);

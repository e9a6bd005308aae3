/*
 * Short builders for amounts, texts and numbers, plus searches for a line in rendered pages.
 */
#include "literais.h"

// The result of parse is dereferenced without a check, so `s` must parse.
Money M(const char* s) { return *Money::parse(QString::fromLatin1(s)); }

QString U(const char* s) { return QString::fromUtf8(s); }

QString N(int n) { return QString::number(n); }

namespace {

// Joining the pages with '\n' and splitting again gives one flat list of lines, so a match never
// spans two pages.
QStringList linhas(const QStringList& paginas) { return paginas.join(QLatin1Char('\n')).split(QLatin1Char('\n')); }

} // namespace

QString primeiraLinhaCom(const QStringList& paginas, const QString& trecho)
{
    for (const QString& l : linhas(paginas))
        if (l.contains(trecho))
            return l;
    return QString();
}

QString ultimaLinhaCom(const QStringList& paginas, const QString& trecho)
{
    const QStringList ls = linhas(paginas);
    // Walks backwards, so the first match found is the last line that holds `trecho`.
    for (auto l = ls.crbegin(); l != ls.crend(); ++l)
        if (l->contains(trecho))
            return *l;
    return QString();
}

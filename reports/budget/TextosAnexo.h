#pragma once
// Small helpers the annex forms share: the texts they build field names and
// statements from, and the sheet row of a line in the audit court's
// workbook. (Money fields of a row: ValorCampo, AcrescentaCampo in
// SomasLinhas.h.)
#include <QString>
#include <cstddef>

namespace anexo {

// A whole number as text: a field's suffix ("BIM" + N(2)), a sheet row.
inline QString N(int n) { return QString::number(n); }

// A text written in the program's source (the sources are UTF-8).
inline QString S(const char* s) { return QString::fromUtf8(s); }

// A text of a figure file put between quotes in a statement: its quotes
// doubled, so it stays a literal whatever it holds.
inline QString literal(QString s) { return s.replace(QLatin1Char('\''), QStringLiteral("''")); }

// A line of a report and its row on a sheet of the workbook.
struct CelulaPlanilha {
    const char* id;
    int linha;
};

// The entry of line `id` in a table of sheet rows (entries with `id` and
// `linha`); null when the line is not on the sheet.
template <class Celula, std::size_t K>
const Celula* celulaDaLinha(const Celula (&tabela)[K], const QString& id)
{
    for (const Celula& c : tabela)
        if (id == QLatin1String(c.id))
            return &c;
    return nullptr;
}

// The sheet row of line `id`; 0 when the line is not on the sheet.
template <class Celula, std::size_t K>
int linhaDaPlanilha(const Celula (&tabela)[K], const QString& id)
{
    const Celula* c = celulaDaLinha(tabela, id);
    return c ? c->linha : 0;
}

} // namespace anexo

#pragma once
// The join floor of the reports: the joins a report's lines cannot do
// without, each at its cheapest. A bare count of each table a report reads
// is no fair floor for a report whose lines sum the big tables (receipts,
// commitments, liquidations) by their budget lines' columns: every big
// row must meet its budget line. Here each such join starts from the
// budget lines (a few thousand rows) and follows the big table's index on
// the lines' key, the engine counting what the join gives and sorting
// nothing; the LEFT JOINs keep the engine from starting anywhere else.
#include <QString>
#include <QStringList>
#include <vector>

namespace pisojuncao {

struct Juncao {
    QString sql;
    bool anterior = false; // sent to the previous year's database
    QStringList cobre;     // the tables it reads: their bare count leaves the floor
};

// Each receipt must meet its budget line: the lines' conditions name the
// budget line's columns (revenue code, type, entity, resource link), never
// the receipt's own.
inline Juncao receitas(bool anterior = false)
{
    return {QStringLiteral("select count(r.varec) from recdis f left join receit r on r.ficha = f.ficha"), anterior,
            {QStringLiteral("RECDIS"), QStringLiteral("RECEIT")}};
}

// Each commitment must meet its budget line: the lines' conditions name the
// budget line's columns (function, sub-function, account).
inline Juncao empenhos()
{
    return {QStringLiteral("select count(d.vadem) from desdis e left join despes d on d.ficha = e.ficha"), false,
            {QStringLiteral("DESDIS"), QStringLiteral("DESPES")}};
}

// Each liquidation must meet its commitment (the reserve rule is the
// commitment's) and through it the budget line.
inline Juncao liquidacoes()
{
    return {QStringLiteral("select count(l.vadem) from desdis e left join despes d on d.ficha = e.ficha "
                           "left join viewliq l on l.pkemp = d.pkemp"),
            false,
            {QStringLiteral("DESDIS"), QStringLiteral("DESPES"), QStringLiteral("VIEWLIQ")}};
}

// The joins of a report of the chooser (its name in the benchmarks). None:
// the report reads procedures and small tables, and its bare floor is its
// join floor.
inline std::vector<Juncao> doRelatorio(const QString& nome)
{
    if (nome == QLatin1String("anexo1") || nome == QLatin1String("anexo1b"))
        return {receitas(), empenhos(), liquidacoes()};
    if (nome == QLatin1String("anexo2"))
        return {empenhos(), liquidacoes()};
    // The net current revenue of twelve months: this year's and the
    // previous year's receipts.
    if (nome == QLatin1String("anexo3"))
        return {receitas(), receitas(true)};
    return {};
}

} // namespace pisojuncao

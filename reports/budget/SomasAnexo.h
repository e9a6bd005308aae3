#pragma once
// The sums of an annex's lines, asked for all at once.
//
// An annex describes each source of sums once (receipts joined to their
// budget lines, commitments, liquidations...), asks for every sum it needs
// (the line's condition exactly as its figure file stores it, and the
// months), runs them together and then reads the answers:
//
//   SomasAnexo somas(dm->Conexao);
//   const int rec = somas.fonte(fonteReceitas);
//   for each line:  pedidos[linha][k] = somas.pede(rec, condicao, 2 * k - 1, 2 * k);
//   somas.executa();
//   for each line:  valor += somas.valor(pedidos[linha][k]);
//
// The answers are those of the line-by-line statements of `FonteSoma::modelo`
// (one statement per line and period), to the cent, nulls included; how
// they are obtained is this unit's business.
#include "money.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class ClientDataSet;
class SqlConnection;

struct FonteSoma {
    // The line-by-line statement, exactly as the annex sends it for one
    // line and one period: "{C}" stands for the line's condition, "{DE}" and
    // "{ATE}" for the first and last month of the period (numbers without
    // leading zeros). The statement returns one row with one column.
    QString modelo;

    // What the grouped statements need. `tabelas` is the FROM text with its
    // joins ("receit r inner join recdis f on f.ficha=r.ficha"), `medida` the
    // summed expression ("r.varec"), `filtro` any fixed part of the WHERE
    // that is not the line's condition nor the period (empty when none;
    // no leading or trailing AND), `mes` the date expression whose month
    // picks the period (empty when the source has no period).
    QString tabelas;
    QString medida;
    QString filtro;
    QString mes;
};

class SomasAnexo {
public:
    explicit SomasAnexo(SqlConnection& conexao);
    ~SomasAnexo();
    SomasAnexo(const SomasAnexo&) = delete;
    SomasAnexo& operator=(const SomasAnexo&) = delete;

    // Registers a source; returns its number.
    int fonte(const FonteSoma& f);
    // Asks for the sum of `fonte` over the rows that meet `condicao` in
    // months mesDe..mesAte (ignored when the source has no period). Returns
    // the request's number. Asking for the same sum twice is allowed.
    int pede(int fonte, const QString& condicao, int mesDe = 0, int mesAte = 0);
    // Runs every request not yet answered. An engine error (a condition that
    // is not valid SQL, a lost connection) goes on to the caller.
    void executa();

    // The answer to a request (after executa): zero when the sum is null.
    Money valor(int pedido) const;
    // Whether the sum was null (no row met the condition).
    bool nulo(int pedido) const;

    // Sees every SQL text sent, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    // The line-by-line statements instead of the grouped ones (the
    // reference form the tests compare with).
    static bool porLinha;

    // The line-by-line statement of one request, as `modelo` makes it.
    static QString textoPorLinha(const FonteSoma& f, const QString& condicao, int mesDe, int mesAte);

private:
    struct Pedido {
        int fonte;
        QString condicao;
        int de, ate;
        std::optional<Money> resposta;
        bool respondido = false;
    };
    SqlConnection& conexao_;
    std::vector<FonteSoma> fontes_;
    std::vector<Pedido> pedidos_;
    void executaPorLinha();
};

// One value of a one-row query (`campo` of its first row) on `aux`, which
// is closed again; empty when there is no row or the value is null.
std::optional<Money> SomaUnica(ClientDataSet& aux, const QString& sql, const QString& campo);

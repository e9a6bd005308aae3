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
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class ClientDataSet;
class SqlConnection;

struct FonteSoma {
    // The line-by-line statement, exactly as the annex sends it for one
    // line and one period: "{C}" stands for the line's condition (pasted in
    // its own parentheses, so that nothing in it mixes with the rest of the
    // WHERE), "{DE}" and "{ATE}" for the first and last month of the period
    // (numbers without leading zeros). The statement returns one row with
    // one column.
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

    // The tables whose columns the lines' conditions may name, as a FROM
    // text ("desald b, desdis a"). Empty: those of `tabelas`, or else those
    // of the FROM of `modelo`.
    QString tabelasCondicao;

    // The rows of `tabelas` reached from the small table whose key groups
    // them, as a FROM text that starts with it and brings in the big tables
    // through LEFT JOINs, "{C}" standing where the conditions select the
    // small table's rows ("desdis e left join despes d on d.ficha=e.ficha
    // and {C} left join viewliq f on f.pkemp=d.pkemp"). The extra rows a
    // LEFT JOIN adds have no `medida` and add to no sum, so the sums are
    // those of `tabelas`; the engine then reads the big tables through their
    // join indexes in the key's order and sorts nothing. Used only when the
    // lines are grouped by that table's key; empty: `tabelas` always.
    QString tabelasPelaChave;

    // The measured table of `tabelas`, with its alias ("viewliq f"), and its
    // column that joins it to the others ("f.pkemp"), when `medida` and `mes`
    // are its columns and `filtro` names none of its columns but that one.
    // Statements that group the rows by the columns the conditions name (not
    // by a small table's key) then read it summed per value of that column,
    // "(select f.pkemp, <sum per period> from viewliq f group by f.pkemp) f":
    // the engine walks its index on the column and sorts only the joined
    // groups. Each row's value still reaches every joined row it reached
    // before, once per period, so the sums and nulls are those of `tabelas`.
    // Statements whose conditions name a column of that table read it as it
    // is. Empty: never.
    QString tabelaMedida;
    QString chaveMedida;

    // The same rows reached line by line: `tabelasDasLinhas` is the FROM
    // text of `tabelas` without the measured table (the small tables the
    // conditions name, with their joins: "recdis f inner join tabempresa t
    // on t.empresa=f.empresa"), `chaveDasLinhas` their column that the
    // measured table's `chaveMedida` equals ("f.ficha"). When the lines are
    // grouped by a small table's key, and `medida` and `mes` are columns of
    // the measured table, the sums are then made by one block of procedural
    // SQL sent with the statement: for each row of these tables that a
    // condition selects, the measured table's rows of its key are walked
    // through the index, each row's month taken once, and each condition
    // adds the row's period sums where it holds. Every measured row still
    // meets every joined row it met in `tabelas`, so the sums and nulls are
    // the same. Empty: never.
    QString tabelasDasLinhas;
    QString chaveDasLinhas;
};

// A stored condition outside the language the catalogues use (see
// CondicaoSql.h): nothing is sent to the database.
class CondicaoRecusada : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // The condition is checked here, against the columns of the source's
    // tables (the first request reads them from the database's catalogue):
    // one outside the catalogues' language raises CondicaoRecusada (naming
    // the file and line of defineOrigem).
    int pede(int fonte, const QString& condicao, int mesDe = 0, int mesAte = 0);
    // The figure file and line (ID) the following conditions come from, for
    // the message that refuses one, and the characters its condition field
    // holds (0: no limit): a longer condition is refused.
    void defineOrigem(const QString& arquivo, const QString& linha, int tamanhoCampo = 0);
    // Runs every request not yet answered. An engine error goes on to the
    // caller; when the engine refuses a statement (a condition it cannot
    // evaluate on the data) the SqlError says so in Portuguese, naming the
    // file and line the condition comes from, with the engine's text after.
    void executa();

    // The answer to a request (after executa): zero when the sum is null.
    Money valor(int pedido) const;
    // Whether the sum was null (no row met the condition).
    bool nulo(int pedido) const;

    // Sees every SQL text of the sums, before it is sent (not the reads of
    // the database's catalogue that check the conditions).
    std::function<void(const QString&)> aoConsultar;

    // The line-by-line statements instead of the grouped ones (the
    // reference form the tests compare with).
    static bool porLinha;

    // The line-by-line statement of one request, as `modelo` makes it (the
    // condition without a leading AND).
    static QString textoPorLinha(const FonteSoma& f, const QString& condicao, int mesDe, int mesAte);

    // The registered sources.
    const std::vector<FonteSoma>& fontes() const { return fontes_; }
    // One bare scan of a source's rows (its tables and fixed filter, every
    // period): what reading the source costs at the least.
    static QString textoVarredura(const FonteSoma& f);

    // Longest statement text (bytes) and most sums per statement of the
    // grouped form; a source's requests beyond them go into further statements.
    static int limiteTexto;
    static int limiteColunas;
    // A table of at most this many rows whose columns alone the conditions
    // name groups the rows by its primary key; a bigger one, by the columns.
    static int linhasTabelaPequena;

private:
    struct Pedido {
        int fonte;
        QString condicao;
        int de, ate;
        std::optional<Money> resposta;
        bool respondido = false;
        int analise = -1; // index in the source's checked conditions
        QString origem;   // " da linha X do arquivo Y", for the messages
    };
    struct Fonte;
    struct Catalogo;
    SqlConnection& conexao_;
    std::unique_ptr<Catalogo> catalogo_;
    std::vector<FonteSoma> fontes_;
    std::vector<Pedido> pedidos_;
    std::vector<std::unique_ptr<Fonte>> estado_;
    QString arquivo_, linha_;
    int tamanhoCampo_ = 0;
    QString origem() const;
    // Sends one statement of the sums of request `p` on `aux` (seen by
    // aoConsultar). The engine's refusal of it goes on as relancaRecusaDoBanco
    // says it, or returns false when `haOutraForma` (the caller has another
    // text with the same answers).
    bool abreSoma(ClientDataSet& aux, const QString& sql, const Pedido& p, bool haOutraForma = false);
    void executaPorLinha(const std::vector<int>& quais);
    void executaPorCondicao(int fonte, const std::vector<int>& quais);
    void executaAgrupado(int fonte, const std::vector<int>& quais, bool porChaves = true);
    // The sums of `quais`, grouped by the key of a small table, made line by
    // line in procedural blocks (see FonteSoma::tabelasDasLinhas), with the
    // columns the conditions name; false (nothing sent) when the source does
    // not give that form.
    bool executaEmBloco(int fonte, const std::vector<int>& quais, const std::vector<std::pair<int, QString>>& colunas);
    QString tabelasComMedidaSomada(int fonte, const std::vector<std::pair<int, QString>>& colunas,
                                   const std::vector<std::pair<int, int>>& periodos, const QString& meses, QString& tabelas) const;
    Fonte& estado(int fonte);
};

// One value of a one-row query (`campo` of its first row) on `aux`, which
// is closed again; empty when there is no row or the value is null.
std::optional<Money> SomaUnica(ClientDataSet& aux, const QString& sql, const QString& campo);

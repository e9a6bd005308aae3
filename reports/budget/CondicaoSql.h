#pragma once
// The conditions that figure files store for their lines ("codre like
// '1112.02%'", "(catec like '4.6%' and tipo='RD')") are pasted into the
// WHERE of the annexes' sums. A figure file lives in the shared data folder,
// so a condition is accepted only when it stands in the small language the
// built-in catalogues use:
//
//   condition   := [AND] or-expr            (a leading AND: a fragment that
//                                             follows another condition)
//   or-expr     := and-expr { OR and-expr }
//   and-expr    := not-expr { AND not-expr }
//   not-expr    := NOT not-expr | "(" or-expr ")" | predicate
//   predicate   := value ( compare value
//                        | [NOT] LIKE value
//                        | [NOT] IN "(" literal { "," literal } ")"
//                        | IS [NOT] NULL )
//   compare     := = | <> | != | < | > | <= | >=
//   value       := column | [alias "."] column | literal
//                | SUBSTRING "(" value FROM number [FOR number] ")"
//                | CAST "(" value AS VARCHAR "(" number ")" ")"
//                | UPPER "(" value ")"
//   literal     := 'text' | number | -number
//
// Columns are those of the tables the annex's query reads, named by the
// table's alias (or by the table's name when it has no alias) or alone when
// only one of those tables has that column. Every predicate names a column
// (so "1=1" is refused). Anything else (comments, ";", subqueries, functions
// other than the three above, generators, quoted names, blanks other than
// the space, the tab and line breaks) is refused, and so is a condition
// nested (parentheses, NOT, functions) deeper than kProfundidadeMaxima.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class SqlConnection;

namespace condicao {

// Deepest nesting of parentheses, NOTs and functions a condition may have
// (the catalogues' conditions use a few).
constexpr int kProfundidadeMaxima = 40;

// A column of a table the condition may name.
struct Coluna {
    QString nome;          // upper case
    bool blob = false;     // BLOB (cannot be grouped)
    bool texto = false;    // CHAR or VARCHAR
    bool varchar = false;  // VARCHAR (compares equal to itself with trailing blanks)
    QString conjunto;      // character set of a text column ("WIN1252")
    QString colacao;       // its collation when it is not the set's own binary one; empty otherwise
};

// A table (or view) of the query, as its FROM names it.
struct Tabela {
    QString nome;          // upper case ("RECDIS")
    QString apelido;       // upper case; empty when the FROM gives none
    std::vector<Coluna> colunas;
    QStringList chave;     // primary key columns, upper case (empty: none, or a view)

    const Coluna* coluna(const QString& nomeMaiusculo) const;
    // The name a condition uses for it: the alias, or the table's name.
    QString qualificador() const { return apelido.isEmpty() ? nome : apelido; }
};

// A column named by a condition.
struct Referencia {
    int tabela = -1;       // index in the tables given to analisa
    QString coluna;        // upper case
    int inicio = 0;        // its text in the condition: [inicio, fim)
    int fim = 0;
};

struct Analise {
    bool valida = false;
    QString erro;                          // why it was refused (Portuguese)
    std::vector<Referencia> referencias;   // in text order, repeated when named twice
    bool comecaComAnd = false;             // "AND ..." fragment
    bool ouForaDeParenteses = false;       // an OR outside every parenthesis
    int inicio = 0;                        // where the expression starts (after a leading AND)
    // The expression (without a leading AND) with the operands of every AND
    // and OR put in an order where those naming a BLOB column come after the
    // others, each kept as written. Both operators are commutative, so every
    // row gets the same truth value; the engine stops at the first operand
    // that decides, and reads a BLOB only for the rows the others leave open.
    QString blobPorUltimo;

    // The expression (without a leading AND) with every column reference
    // replaced by what `troca` returns for it.
    QString reescreve(const QString& condicao, const std::function<QString(const Referencia&)>& troca) const;
    // The distinct columns named, as (table index, column), in first-use order.
    std::vector<std::pair<int, QString>> colunas() const;
};

// Checks `texto` against the language above over `tabelas`.
Analise analisa(const QString& texto, const std::vector<Tabela>& tabelas);

// The tables of a FROM text ("receit, recdis", "desald b, desdis a",
// "receit r inner join recdis f on f.ficha=r.ficha"), without columns.
// Empty when the text holds anything but table names, aliases and joins.
std::vector<Tabela> tabelasDoFrom(const QString& from);

// The FROM text of a one-table-list SELECT ("select ... from X where ..."):
// what lies between its first FROM and the WHERE after it; empty when none.
QString fromDaConsulta(const QString& select);

// Fills the columns (and primary keys) of the tables from the database's own catalogue.
void preencheColunas(SqlConnection& conexao, std::vector<Tabela>& tabelas);
// Fills the columns from the built-in schema script (for checks that have
// no database at hand; the views' columns come without types).
void preencheColunasDoEsquema(std::vector<Tabela>& tabelas);

} // namespace condicao

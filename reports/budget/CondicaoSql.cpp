/*
 * Checks a condition typed by a user as an SQL WHERE clause against the tables of a query's FROM
 * clause, and records where it names columns. separa cuts the text into tokens and refuses
 * comments, ';', double quotes, '||' and unknown characters. Leitor parses the tokens by recursive
 * descent into an Analise: the column references with their source offsets, whether the condition
 * opens with AND, whether an OR stands outside parentheses, and a version with BLOB comparisons
 * moved last. A refusal is thrown as Recusa and turned into Analise::erro by analisa. The tables
 * come from fromDaConsulta and tabelasDoFrom, and their columns from the database catalogue
 * (preencheColunas) or the schema script (preencheColunasDoEsquema). All of this must happen
 * before analisa.
 */
#include "CondicaoSql.h"

#include "dataset.h"
#include "schema.h"
#include "sqldb.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace condicao {

// Comparison is exact, so the caller passes the name upper-cased. Returns null when the table has
// no such column.
const Coluna* Tabela::coluna(const QString& nomeMaiusculo) const
{
    for (const Coluna& c : colunas)
        if (c.nome == nomeMaiusculo)
            return &c;
    return nullptr;
}

namespace {

// Every token list ends in one Fim token, so lookahead can stop on it without an index check.
enum class Tipo { Fim, Nome, Texto, Numero, Simbolo };

struct Token {
    Tipo tipo = Tipo::Fim;
    QString texto;  // names upper-cased; symbols as written
    // These are offsets into the source text, with fim exclusive. They are used to cut a
    // predicate's text and to replace column spans in reescreve.
    int inicio = 0;
    int fim = 0;
};

// Thrown inside the parser and caught by analisa and tabelasDoFrom; it never leaves this file.
struct Recusa {
    QString motivo;
};

// Only ASCII letters count, so a name with 'ç' stops at that character, which then reaches the
// final refusal in separa.
bool letra(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_'); }
bool digito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// The blanks between words: the space, the tab and line breaks (not the
// no-break space nor the other Unicode spaces, which the engine does not take).
bool branco(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A character as a refusal names it: itself, or its code when it cannot be seen.
QString caractere(const QString& s, int i)
{
    const QChar c = s[i];
    char32_t codigo = c.unicode();
    // A valid surrogate pair is named by its full code point. A printable, non-space character is
    // quoted as itself. A tab becomes "U+0009".
    if (c.isHighSurrogate() && i + 1 < int(s.size()) && s[i + 1].isLowSurrogate())
        codigo = QChar::surrogateToUcs4(c, s[i + 1]);
    else if (c.isPrint() && !c.isSpace())
        return QStringLiteral("'%1'").arg(c);
    return QStringLiteral("U+") + QString::number(uint(codigo), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

std::vector<Token> separa(const QString& s)
{
    std::vector<Token> r;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (branco(c)) {
            ++i;
            continue;
        }
        Token t;
        t.inicio = i;
        if (letra(c)) {
            int j = i + 1;
            // Names may go on with digits and '$', so "RDB$FIELD_NAME" is one name. Upper-casing
            // makes every later comparison case-insensitive.
            while (j < n && (letra(s[j]) || digito(s[j]) || s[j] == QLatin1Char('$')))
                ++j;
            t.tipo = Tipo::Nome;
            t.texto = s.mid(i, j - i).toUpper();
            i = j;
        } else if (digito(c)) {
            int j = i + 1;
            while (j < n && digito(s[j]))
                ++j;
            // A point counts only when a digit follows. "12." leaves the point unread, and the
            // check below then refuses it.
            if (j + 1 < n && s[j] == QLatin1Char('.') && digito(s[j + 1])) {
                ++j;
                while (j < n && digito(s[j]))
                    ++j;
            }
            // A letter or a second point right after a number is refused, with the offending
            // character in the message: "1.5.2" is refused as "1.5.", and "1e5" as "1e".
            if (j < n && (letra(s[j]) || s[j] == QLatin1Char('.')))
                throw Recusa{QStringLiteral("número mal formado em \"%1\"").arg(s.mid(i, j - i + 1))};
            t.tipo = Tipo::Numero;
            t.texto = s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'')) {
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    throw Recusa{QStringLiteral("um texto entre aspas simples não foi fechado")};
                if (s[j] == QLatin1Char('\'')) {
                    // A doubled quote is part of the text, so 'it''s' is one token. The token
                    // keeps its outer quotes.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            t.tipo = Tipo::Texto;
            t.texto = s.mid(i, j + 1 - i);
            i = j + 1;
        } else {
            const QString dois = s.mid(i, 2);
            // Two-character checks come first, so "<=" is not split and "--" is refused before '-'
            // could be taken as a minus.
            if (dois == QLatin1String("--") || dois == QLatin1String("/*"))
                throw Recusa{QStringLiteral("comentários não são permitidos")};
            if (dois == QLatin1String("<>") || dois == QLatin1String("!=") || dois == QLatin1String("<=") ||
                dois == QLatin1String(">=")) {
                t.tipo = Tipo::Simbolo;
                t.texto = dois;
                i += 2;
            } else if (QStringLiteral("(),.=<>-").contains(c)) {
                t.tipo = Tipo::Simbolo;
                t.texto = QString(c);
                ++i;
            } else if (c == QLatin1Char(';')) {
                throw Recusa{QStringLiteral("o ponto e vírgula não é permitido")};
            } else if (c == QLatin1Char('"')) {
                throw Recusa{QStringLiteral("nomes entre aspas duplas não são permitidos")};
            } else if (c == QLatin1Char('|')) {
                throw Recusa{QStringLiteral("a concatenação de textos (||) não é permitida")};
            } else {
                throw Recusa{QStringLiteral("o caractere %1 não é permitido").arg(caractere(s, i))};
            }
        }
        t.fim = i;
        r.push_back(t);
    }
    Token fim;
    // The end token sits at the text's length, so the text following it is empty.
    fim.inicio = fim.fim = n;
    r.push_back(fim);
    return r;
}

// Words that end a value or belong to the language, never column names.
const QSet<QString>& reservadas()
{
    // A name in this set is refused where a column is expected and stops an alias in
    // tabelasDoFrom.
    static const QSet<QString> r = {
        QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("LIKE"),
        QStringLiteral("IN"), QStringLiteral("IS"), QStringLiteral("NULL"), QStringLiteral("FROM"),
        QStringLiteral("FOR"), QStringLiteral("AS"), QStringLiteral("SELECT"), QStringLiteral("WHERE"),
        QStringLiteral("UNION"), QStringLiteral("EXISTS"), QStringLiteral("NEXT"), QStringLiteral("VALUE"),
        QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"), QStringLiteral("CASE"), QStringLiteral("WHEN"),
        QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("END"), QStringLiteral("EXECUTE"),
        QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("INTO"),
    };
    return r;
}

class Leitor {
public:
    Leitor(const QString& texto, const std::vector<Tabela>& tabelas, Analise& a)
        : texto_(texto), tabelas_(tabelas), a_(a), t_(separa(texto))
    {
    }

    void condicao()
    {
        // One token means only the end token: the text was empty or blank.
        if (t_.size() == 1)
            throw Recusa{QStringLiteral("a condição está vazia")};
        // A leading AND is skipped and recorded. inicio then points past it, so reescreve leaves
        // it out.
        if (ehPalavra(QStringLiteral("AND"))) {
            a_.comecaComAnd = true;
            ++p_;
        }
        a_.inicio = atual().inicio;
        // The parse returns the whole condition rebuilt with BLOB comparisons after the others at
        // every AND and OR.
        a_.blobPorUltimo = ou(0).texto;
        // Anything left over is refused, e.g. "A = 1 B".
        if (atual().tipo != Tipo::Fim)
            throw Recusa{QStringLiteral("texto inesperado: \"%1\"").arg(resto())};
    }

private:
    const QString& texto_;
    const std::vector<Tabela>& tabelas_;
    Analise& a_;
    std::vector<Token> t_;
    size_t p_ = 0;
    int profundidade_ = 0;

    // One more level of nesting for the life of the object: the reading
    // recurses once per level, so the depth is bounded before the stack is.
    struct Nivel {
        explicit Nivel(Leitor& l) : l_(l)
        {
            // The destructor undoes the increment even while a Recusa unwinds, so the count always
            // equals the active Nivel objects.
            if (++l_.profundidade_ > kProfundidadeMaxima)
                throw Recusa{QStringLiteral("a condição tem parênteses, NOT ou funções um dentro do outro em mais de %1 níveis")
                                 .arg(kProfundidadeMaxima)};
        }
        ~Nivel() { --l_.profundidade_; }
        Leitor& l_;
    };

    const Token& atual() const { return t_[p_]; }
    // Clamped to the last token, so looking past the end yields the end token.
    const Token& seguinte() const { return t_[std::min(p_ + 1, t_.size() - 1)]; }
    bool ehPalavra(const QString& w) const { return atual().tipo == Tipo::Nome && atual().texto == w; }
    bool ehSimbolo(const QString& s) const { return atual().tipo == Tipo::Simbolo && atual().texto == s; }
    // Shows at most 40 characters of source, starting at the current token.
    QString resto() const { return texto_.mid(atual().inicio, 40).trimmed(); }
    QString ondeEsta() const
    {
        return atual().tipo == Tipo::Fim ? QStringLiteral("o fim da condição")
                                          : QStringLiteral("\"%1\"").arg(resto());
    }
    void espera(const QString& simbolo)
    {
        if (!ehSimbolo(simbolo))
            throw Recusa{QStringLiteral("esperava \"%1\" e encontrou %2").arg(simbolo, ondeEsta())};
        ++p_;
    }
    void esperaPalavra(const QString& w)
    {
        if (!ehPalavra(w))
            throw Recusa{QStringLiteral("esperava %1 e encontrou %2").arg(w, ondeEsta())};
        ++p_;
    }
    QString numero()
    {
        if (atual().tipo != Tipo::Numero)
            throw Recusa{QStringLiteral("esperava um número e encontrou %1").arg(ondeEsta())};
        return t_[p_++].texto;
    }

    // A piece of the expression as blobPorUltimo writes it, and whether it
    // names a BLOB column.
    struct Parte {
        QString texto;
        bool blob = false;
    };
    // The operands of one AND or OR: those naming a BLOB after the others,
    // each group in its written order.
    static Parte junta(std::vector<Parte> partes, const QString& operador)
    {
        // stable_partition moves the non-BLOB parts first and keeps the order within each group.
        // With BLOB column B, "B = 'x' AND A = 1" becomes "A = 1 AND B = 'x'".
        std::stable_partition(partes.begin(), partes.end(), [](const Parte& p) { return !p.blob; });
        Parte r;
        for (const Parte& p : partes) {
            r.texto += (r.texto.isEmpty() ? QString() : operador) + p.texto;
            r.blob = r.blob || p.blob;
        }
        return r;
    }

    Parte ou(int nivel)
    {
        std::vector<Parte> partes{e(nivel)};
        while (ehPalavra(QStringLiteral("OR"))) {
            // Level 0 is outside all parentheses. An OR inside "( … )" is parsed at a deeper level
            // and does not set the flag.
            if (nivel == 0)
                a_.ouForaDeParenteses = true;
            ++p_;
            partes.push_back(e(nivel));
        }
        return junta(std::move(partes), QStringLiteral(" OR "));
    }
    Parte e(int nivel)
    {
        std::vector<Parte> partes{nao(nivel)};
        while (ehPalavra(QStringLiteral("AND"))) {
            ++p_;
            partes.push_back(nao(nivel));
        }
        return junta(std::move(partes), QStringLiteral(" AND "));
    }
    Parte nao(int nivel)
    {
        // Each NOT and each parenthesis takes a level, so "NOT NOT … A = 1" also counts toward the
        // depth limit.
        const Nivel n(*this);
        if (ehPalavra(QStringLiteral("NOT"))) {
            ++p_;
            Parte p = nao(nivel);
            p.texto = QStringLiteral("NOT ") + p.texto;
            return p;
        }
        if (ehSimbolo(QStringLiteral("("))) {
            ++p_;
            if (ehPalavra(QStringLiteral("SELECT")))
                throw Recusa{QStringLiteral("subconsultas não são permitidas")};
            Parte p = ou(nivel + 1);
            espera(QStringLiteral(")"));
            // The inner part is already reordered; the parentheses are put back around it.
            p.texto = QLatin1Char('(') + p.texto + QLatin1Char(')');
            return p;
        }
        return predicado();
    }

    Parte predicado()
    {
        // The count of references before this predicate marks which references are its own, for
        // the column check and the BLOB flag below.
        const size_t refs0 = a_.referencias.size();
        const size_t primeiro = p_;
        valor();
        bool negado = false;
        if (ehPalavra(QStringLiteral("IS"))) {
            ++p_;
            if (ehPalavra(QStringLiteral("NOT")))
                ++p_;
            esperaPalavra(QStringLiteral("NULL"));
        } else {
            // A NOT before the operator is allowed only with LIKE or IN. "A NOT = 1" reaches the
            // refusal because of !negado.
            if (ehPalavra(QStringLiteral("NOT"))) {
                negado = true;
                ++p_;
            }
            if (ehPalavra(QStringLiteral("LIKE"))) {
                ++p_;
                valor();
                if (ehPalavra(QStringLiteral("ESCAPE")))
                    throw Recusa{QStringLiteral("ESCAPE não é permitido")};
            } else if (ehPalavra(QStringLiteral("IN"))) {
                ++p_;
                espera(QStringLiteral("("));
                if (ehPalavra(QStringLiteral("SELECT")))
                    throw Recusa{QStringLiteral("subconsultas não são permitidas")};
                // IN takes literal values only, never columns or expressions.
                literal();
                while (ehSimbolo(QStringLiteral(","))) {
                    ++p_;
                    literal();
                }
                espera(QStringLiteral(")"));
            } else if (!negado && atual().tipo == Tipo::Simbolo &&
                       QStringList({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
                                    QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")})
                           .contains(atual().texto)) {
                ++p_;
                valor();
            } else {
                throw Recusa{QStringLiteral("esperava uma comparação (=, <>, LIKE, IN, IS NULL) e encontrou %1")
                                 .arg(ondeEsta())};
            }
        }
        // "1 = 1" or "'a' LIKE 'a'" names no column and is refused.
        if (a_.referencias.size() == refs0)
            throw Recusa{QStringLiteral("uma comparação não cita nenhuma coluna (seria sempre verdadeira ou sempre falsa)")};
        Parte r;
        // The text is cut from the source, from the first token to the last one read, so spacing
        // and letter case stay as written.
        r.texto = texto_.mid(t_[primeiro].inicio, t_[p_ - 1].fim - t_[primeiro].inicio);
        for (size_t i = refs0; i < a_.referencias.size(); ++i) {
            const Referencia& ref = a_.referencias[i];
            const Coluna* c = tabelas_[size_t(ref.tabela)].coluna(ref.coluna);
            r.blob = r.blob || (c && c->blob);
        }
        return r;
    }

    void literal()
    {
        // After a minus only a number may follow, so "-'x'" is refused by numero.
        if (ehSimbolo(QStringLiteral("-")))
            ++p_;
        else if (atual().tipo == Tipo::Texto) {
            ++p_;
            return;
        }
        numero();
    }

    void valor()
    {
        const Nivel n(*this);
        const Token& t = atual();
        // A value also takes a nesting level, so nested function calls count toward the depth
        // limit.
        if (t.tipo == Tipo::Texto || t.tipo == Tipo::Numero || ehSimbolo(QStringLiteral("-"))) {
            literal();
            return;
        }
        if (t.tipo == Tipo::Simbolo) {
            if (t.texto == QLatin1String("(") && seguinte().tipo == Tipo::Nome && seguinte().texto == QLatin1String("SELECT"))
                throw Recusa{QStringLiteral("subconsultas não são permitidas")};
            throw Recusa{QStringLiteral("esperava uma coluna ou um valor e encontrou %1").arg(ondeEsta())};
        }
        if (t.tipo != Tipo::Nome)
            throw Recusa{QStringLiteral("a condição terminou antes do esperado")};

        const QString nome = t.texto;
        // A name directly followed by '(' is a function call. Only SUBSTRING(v FROM n [FOR n]),
        // CAST(v AS VARCHAR(n)) and UPPER(v) pass, and their arguments recurse through valor.
        if (seguinte().tipo == Tipo::Simbolo && seguinte().texto == QLatin1String("(")) {
            if (nome == QLatin1String("SUBSTRING")) {
                p_ += 2;
                valor();
                esperaPalavra(QStringLiteral("FROM"));
                numero();
                if (ehPalavra(QStringLiteral("FOR"))) {
                    ++p_;
                    numero();
                }
                espera(QStringLiteral(")"));
                return;
            }
            if (nome == QLatin1String("CAST")) {
                p_ += 2;
                valor();
                esperaPalavra(QStringLiteral("AS"));
                esperaPalavra(QStringLiteral("VARCHAR"));
                espera(QStringLiteral("("));
                numero();
                espera(QStringLiteral(")"));
                espera(QStringLiteral(")"));
                return;
            }
            if (nome == QLatin1String("UPPER")) {
                p_ += 2;
                valor();
                espera(QStringLiteral(")"));
                return;
            }
            if (nome == QLatin1String("GEN_ID"))
                throw Recusa{QStringLiteral("geradores (GEN_ID) não são permitidos")};
            throw Recusa{QStringLiteral("a função %1 não é permitida").arg(nome)};
        }
        if (nome == QLatin1String("SELECT"))
            throw Recusa{QStringLiteral("subconsultas não são permitidas")};
        if (nome == QLatin1String("NEXT") || nome == QLatin1String("GEN_ID"))
            throw Recusa{QStringLiteral("geradores (NEXT VALUE FOR) não são permitidos")};
        // Reserved words cannot stand as values, e.g. "NULL = A" or "A = AND".
        if (reservadas().contains(nome))
            throw Recusa{QStringLiteral("esperava uma coluna ou um valor e encontrou %1").arg(ondeEsta())};
        coluna();
    }

    void coluna()
    {
        // The first name is either a column or the qualifier of a "qualifier.column" pair.
        const Token primeiro = t_[p_++];
        Referencia r;
        r.inicio = primeiro.inicio;
        if (ehSimbolo(QStringLiteral("."))) {
            ++p_;
            if (atual().tipo != Tipo::Nome || reservadas().contains(atual().texto))
                throw Recusa{QStringLiteral("esperava o nome de uma coluna depois de \"%1.\"").arg(primeiro.texto)};
            const Token col = t_[p_++];
            int achada = -1;
            // When several tables share a qualifier, the last one listed is taken.
            for (int i = 0; i < int(tabelas_.size()); ++i)
                if (tabelas_[size_t(i)].qualificador() == primeiro.texto)
                    achada = i;
            if (achada < 0)
                throw Recusa{QStringLiteral("%1 não é tabela nem apelido desta consulta (%2)").arg(primeiro.texto, nomesDasTabelas())};
            if (!tabelas_[size_t(achada)].coluna(col.texto))
                throw Recusa{QStringLiteral("a coluna %1 não existe em %2").arg(col.texto, tabelas_[size_t(achada)].nome)};
            r.tabela = achada;
            r.coluna = col.texto;
            r.fim = col.fim;
        } else {
            // An unqualified name must belong to exactly one table; zero or more than one is
            // refused.
            QStringList onde;
            for (int i = 0; i < int(tabelas_.size()); ++i)
                if (tabelas_[size_t(i)].coluna(primeiro.texto)) {
                    onde << tabelas_[size_t(i)].nome;
                    r.tabela = i;
                }
            if (onde.isEmpty())
                throw Recusa{QStringLiteral("a coluna %1 não existe nas tabelas desta consulta (%2)").arg(primeiro.texto, nomesDasTabelas())};
            if (onde.size() > 1)
                throw Recusa{QStringLiteral("a coluna %1 existe em mais de uma tabela (%2): diga de qual").arg(primeiro.texto, onde.join(QStringLiteral(", ")))};
            r.coluna = primeiro.texto;
            r.fim = primeiro.fim;
        }
        // References are pushed in source order, which is the ascending order of their offsets
        // that reescreve depends on.
        a_.referencias.push_back(r);
    }

    QString nomesDasTabelas() const
    {
        QStringList n;
        for (const Tabela& t : tabelas_)
            n << (t.apelido.isEmpty() ? t.nome : t.nome + QLatin1Char(' ') + t.apelido);
        return n.join(QStringLiteral(", "));
    }
};

} // namespace

Analise analisa(const QString& texto, const std::vector<Tabela>& tabelas)
{
    Analise a;
    try {
        // valida is set only when the whole condition was read without a refusal.
        Leitor(texto, tabelas, a).condicao();
        a.valida = true;
    } catch (const Recusa& r) {
        // The result is reset, so no partial references or flags outlive a refusal; only erro is
        // filled.
        a = Analise();
        a.erro = r.motivo;
    }
    return a;
}

QString Analise::reescreve(const QString& condicao, const std::function<QString(const Referencia&)>& troca) const
{
    QString r;
    // Starting at inicio drops a leading AND. With troca returning "T.A", "AND a = 1" becomes "T.A
    // = 1".
    int pos = inicio;
    for (const Referencia& ref : referencias) {
        r += condicao.mid(pos, ref.inicio - pos);
        r += troca(ref);
        pos = ref.fim;
    }
    r += condicao.mid(pos);
    return r.trimmed();
}

std::vector<std::pair<int, QString>> Analise::colunas() const
{
    std::vector<std::pair<int, QString>> r;
    for (const Referencia& ref : referencias) {
        const std::pair<int, QString> c{ref.tabela, ref.coluna};
        // Each table and column pair is listed once, in order of first appearance.
        if (std::find(r.begin(), r.end(), c) == r.end())
            r.push_back(c);
    }
    return r;
}

std::vector<Tabela> tabelasDoFrom(const QString& from)
{
    std::vector<Token> t;
    try {
        // A text the tokenizer refuses yields no tables, as does every other shape not handled
        // below.
        t = separa(from);
    } catch (const Recusa&) {
        return {};
    }
    static const QSet<QString> juncao = {QStringLiteral("INNER"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
                                         QStringLiteral("FULL"), QStringLiteral("OUTER"), QStringLiteral("JOIN"),
                                         QStringLiteral("ON"), QStringLiteral("AS")};
    std::vector<Tabela> r;
    size_t p = 0;
    for (;;) {
        // Each table must start with a name that is neither a join word nor a reserved word.
        if (t[p].tipo != Tipo::Nome || juncao.contains(t[p].texto) || reservadas().contains(t[p].texto))
            return {};
        Tabela tab;
        tab.nome = t[p++].texto;
        // A selectable procedure's arguments.
        if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String("(")) {
            int nivel = 0;
            do {
                if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String("("))
                    ++nivel;
                else if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String(")"))
                    --nivel;
                ++p;
            } while (nivel > 0 && t[p].tipo != Tipo::Fim);
            if (nivel > 0)
                return {};
        }
        if (t[p].tipo == Tipo::Nome && t[p].texto == QLatin1String("AS"))
            ++p;
        // The next name is an alias unless it is a join word or a reserved word.
        if (t[p].tipo == Tipo::Nome && !juncao.contains(t[p].texto) && !reservadas().contains(t[p].texto))
            tab.apelido = t[p++].texto;
        r.push_back(tab);
        // ON clause: skipped up to the next table (its columns are the query's own business).
        if (t[p].tipo == Tipo::Nome && t[p].texto == QLatin1String("ON")) {
            int nivel = 0;
            ++p;
            while (t[p].tipo != Tipo::Fim) {
                if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String("("))
                    ++nivel;
                else if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String(")"))
                    --nivel;
                else if (nivel == 0 && ((t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String(",")) ||
                                        (t[p].tipo == Tipo::Nome && juncao.contains(t[p].texto) &&
                                         t[p].texto != QLatin1String("ON") && t[p].texto != QLatin1String("AS"))))
                    break;
                ++p;
            }
        }
        if (t[p].tipo == Tipo::Fim)
            return r;
        if (t[p].tipo == Tipo::Simbolo && t[p].texto == QLatin1String(",")) {
            ++p;
            continue;
        }
        bool junta = false;
        // Between tables only join words may appear, and at least one must be JOIN. "T1 LEFT OUTER
        // JOIN T2" passes, while "T1 X T2" gives no tables.
        while (t[p].tipo == Tipo::Nome && juncao.contains(t[p].texto) && t[p].texto != QLatin1String("ON")) {
            junta = junta || t[p].texto == QLatin1String("JOIN");
            ++p;
        }
        if (!junta)
            return {};
    }
}

QString fromDaConsulta(const QString& select)
{
    // The words FROM and WHERE outside parentheses and quotes (a FROM inside
    // "extract(month from ...)" is not the statement's).
    int nivel = 0, inicio = -1;
    bool aspas = false;
    // A match needs a non-letter, non-digit, non-underscore character (or the text's edge) on both
    // sides, so "fromx" and "xfrom" are not FROM.
    auto palavra = [&](int i, const char* w) {
        const int n = int(qstrlen(w));
        auto separa = [&](int k) { return k < 0 || k >= int(select.size()) || !(select[k].isLetterOrNumber() || select[k] == QLatin1Char('_')); };
        return separa(i - 1) && separa(i + n) && select.mid(i, n).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < int(select.size()); ++i) {
        const QChar c = select[i];
        // A doubled quote inside text toggles twice and leaves the state as it was.
        if (c == QLatin1Char('\''))
            aspas = !aspas;
        if (aspas)
            continue;
        if (c == QLatin1Char('('))
            ++nivel;
        else if (c == QLatin1Char(')'))
            --nivel;
        else if (nivel == 0 && inicio < 0 && palavra(i, "from"))
            inicio = i + 4;
        else if (nivel == 0 && inicio >= 0 && palavra(i, "where"))
            return select.mid(inicio, i - inicio).trimmed();
    }
    return QString();
}

void preencheColunas(SqlConnection& conexao, std::vector<Tabela>& tabelas)
{
    if (tabelas.empty())
        return;
    QStringList nomes;
    for (const Tabela& t : tabelas)
        nomes << QStringLiteral("'%1'").arg(t.nome); // names made of letters, digits, _ and $ only
    ClientDataSet ds;
    // Tables and views, then the output columns of selectable procedures.
    const QString juncoes = QStringLiteral(
        "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
        "left join rdb$collations co on co.rdb$character_set_id = f.rdb$character_set_id and "
        "co.rdb$collation_id = coalesce(%1.rdb$collation_id, f.rdb$collation_id, 0) ");
    // Joins table and view columns with procedure output parameters (parameter_type = 1), ordered
    // by table and position.
    conexao.select(
        QStringLiteral("select trim(rf.rdb$relation_name) as tabela, trim(rf.rdb$field_name) as coluna, "
                       "f.rdb$field_type as tipo, coalesce(rf.rdb$collation_id, f.rdb$collation_id, 0) as colacao, "
                       "trim(cs.rdb$character_set_name) as conjunto, trim(co.rdb$collation_name) as nome_colacao, "
                       "rf.rdb$field_position as posicao "
                       "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source ") +
            juncoes.arg(QStringLiteral("rf")) +
            QStringLiteral("where rf.rdb$relation_name in (%1) "
                           "union all "
                           "select trim(pp.rdb$procedure_name), trim(pp.rdb$parameter_name), f.rdb$field_type, "
                           "coalesce(pp.rdb$collation_id, f.rdb$collation_id, 0), trim(cs.rdb$character_set_name), "
                           "trim(co.rdb$collation_name), pp.rdb$parameter_number "
                           "from rdb$procedure_parameters pp join rdb$fields f on f.rdb$field_name = pp.rdb$field_source ")
                .arg(nomes.join(QLatin1Char(','))) +
            juncoes.arg(QStringLiteral("pp")) +
            QStringLiteral("where pp.rdb$parameter_type = 1 and pp.rdb$procedure_name in (%1) order by 1, 7")
                .arg(nomes.join(QLatin1Char(','))),
        ds);
    ds.first();
    while (!ds.eof()) {
        const QString tabela = ds.fieldByName(QStringLiteral("TABELA")).asString();
        Coluna c;
        c.nome = ds.fieldByName(QStringLiteral("COLUNA")).asString();
        const int tipo = ds.fieldByName(QStringLiteral("TIPO")).asInteger();
        // One type code marks a BLOB and two mark text, one of which is varchar. Only text columns
        // get a character set, and a collation name only when the collation id is not 0.
        c.blob = tipo == 261;
        c.texto = tipo == 14 || tipo == 37;
        c.varchar = tipo == 37;
        if (c.texto) {
            c.conjunto = ds.fieldByName(QStringLiteral("CONJUNTO")).asString();
            if (ds.fieldByName(QStringLiteral("COLACAO")).asInteger() != 0)
                c.colacao = ds.fieldByName(QStringLiteral("NOME_COLACAO")).asString();
        }
        // Every entry with that name gets the column, so a table listed twice under two aliases is
        // filled twice.
        for (Tabela& t : tabelas)
            if (t.nome == tabela)
                t.colunas.push_back(c);
        ds.next();
    }
    ds.close();

    conexao.select(QStringLiteral("select trim(rc.rdb$relation_name) as tabela, trim(s.rdb$field_name) as coluna "
                                  "from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
                                  "where rc.rdb$constraint_type = 'PRIMARY KEY' and rc.rdb$relation_name in (%1) "
                                  "order by 1, s.rdb$field_position")
                       .arg(nomes.join(QLatin1Char(','))),
                   ds);
    // Primary key columns go into chave in the order of their index segments.
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString tabela = ds.fieldByName(QStringLiteral("TABELA")).asString();
        for (Tabela& t : tabelas)
            if (t.nome == tabela)
                t.chave << ds.fieldByName(QStringLiteral("COLUNA")).asString();
    }
    ds.close();
}

void preencheColunasDoEsquema(std::vector<Tabela>& tabelas)
{
    static const QRegularExpression tabela(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression visao(QStringLiteral("^CREATE\\s+VIEW\\s+(\\w+)\\s*\\(([^)]*)\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& st : db::splitSqlScript(db::schemaScript())) {
        QString nome;
        std::vector<Coluna> colunas;
        if (const auto m = tabela.match(st); m.hasMatch()) {
            nome = m.captured(1).toUpper();
            // Column definitions split at commas outside parentheses.
            QStringList defs;
            int nivel = 0;
            QString atual;
            // Commas are split only outside parentheses, so "NUMERIC(15,2)" stays one definition.
            for (QChar c : m.captured(2)) {
                if (c == QLatin1Char('(')) ++nivel;
                if (c == QLatin1Char(')')) --nivel;
                if (c == QLatin1Char(',') && nivel == 0) {
                    defs << atual;
                    atual.clear();
                } else {
                    atual += c;
                }
            }
            defs << atual;
            for (const QString& d : defs) {
                // The first word is the column name and the second its type. Lines that open with
                // a constraint keyword or have fewer than two words are skipped.
                const QStringList w = d.simplified().toUpper().split(QLatin1Char(' '));
                if (w.size() < 2 || w[0] == QLatin1String("CONSTRAINT") || w[0] == QLatin1String("PRIMARY") ||
                    w[0] == QLatin1String("FOREIGN") || w[0] == QLatin1String("UNIQUE") || w[0] == QLatin1String("CHECK"))
                    continue;
                Coluna c;
                c.nome = w[0];
                c.blob = w[1] == QLatin1String("BLOB");
                c.varchar = w[1].startsWith(QLatin1String("VARCHAR"));
                c.texto = c.varchar || w[1].startsWith(QLatin1String("CHAR"));
                if (c.texto) {
                    // Text columns from the script are given the WIN1252 set. The word after
                    // COLLATE, when present, is the collation.
                    c.conjunto = QStringLiteral("WIN1252");
                    const int k = int(w.indexOf(QStringLiteral("COLLATE")));
                    if (k > 0 && k + 1 < w.size())
                        c.colacao = w[k + 1];
                }
                colunas.push_back(c);
            }
        } else if (const auto v = visao.match(st); v.hasMatch()) {
            nome = v.captured(1).toUpper();
            // View columns carry only names, so their BLOB and text flags stay false.
            for (const QString& c : v.captured(2).split(QLatin1Char(','))) {
                Coluna col;
                col.nome = c.trimmed().toUpper();
                colunas.push_back(col);
            }
        } else {
            continue;
        }
        // Columns replace, not extend, those of each matching table. Statements for tables outside
        // the list change nothing.
        for (Tabela& t : tabelas)
            if (t.nome == nome)
                t.colunas = colunas;
    }
}

} // namespace condicao

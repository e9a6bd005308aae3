/*
 * Parses a small filter language (comparisons, IS [NOT] NULL, AND, OR, NOT and parentheses) into a
 * tree of Node, binds it to a record layout and tests rows of Value against it. Filter::parse
 * tokenizes the text and builds the tree by recursive descent, throwing DataSetError with a
 * 1-based position on bad syntax. bind must run before matches: it resolves field names to column
 * indexes and picks how each comparison is made (text, prefix, number, date or field against
 * field). Numbers compare exactly as Money when both sides fit, otherwise as doubles.
 * compareForIndex and sameValue reuse the same conversions to order values and test equality
 * outside a filter.
 */
#include "dsfilter.h"

#include <cmath>

namespace dsfilter {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Kind records how the operand was written. A Number keeps its text as written and is converted
// again at bind time.
struct Operand {
    enum Kind { FieldRef, Text, Number } kind = Text;
    QString text; // field name, literal text or number as written
};

// A number compared exactly when both sides fit the four-decimal money type,
// else as doubles.
struct Num {
    bool exact = true;
    Money m;
    double d = 0;
};

// Returns -1, 0 or 1. When only one side is exact, both are compared as doubles. Example: Money
// 0.5 against the double 0.00001 gives 1.
int cmpNum(const Num& a, const Num& b)
{
    if (a.exact && b.exact)
        return a.m < b.m ? -1 : (b.m < a.m ? 1 : 0);
    const double x = a.exact ? a.m.toDouble() : a.d;
    const double y = b.exact ? b.m.toDouble() : b.d;
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Turns a three-way result into the truth of op; every comparison in this file ends here.
bool apply(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

// Used when the operands of a comparison are swapped, so 5 < x becomes x > 5. Eq and Ne are
// symmetric and stay as they are.
Op mirror(Op op)
{
    switch (op) {
    case Op::Lt: return Op::Gt;
    case Op::Gt: return Op::Lt;
    case Op::Le: return Op::Ge;
    case Op::Ge: return Op::Le;
    default: return op;
    }
}

std::optional<Num> numFromText(const QString& t)
{
    const QString s = t.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // More than four decimals would be rounded by the money type: keep those
    // as doubles so that "x < 0.00001" means what it says.
    const qsizetype dot = s.indexOf(u'.');
    // Example: "1.23456" has five decimals and becomes a double, while "1.2345" goes to
    // Money::parse. If Money::parse rejects a short text, parsing it as a double is still tried.
    if (dot < 0 || s.size() - dot - 1 <= 4) {
        if (auto m = Money::parse(s))
            return Num{true, *m, 0};
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    // Non-finite results are rejected, so every Num that is produced can be ordered.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return Num{false, Money(), d};
}

std::optional<Num> numFromValue(const Value& v)
{
    if (v.isNull())
        return std::nullopt;
    // Integers become exact Money. An int64 whose magnitude reaches INT64_MAX / kScale is kept as
    // a double instead. Strings are parsed as numbers, and every other type gives no number.
    if (v.is<Money>()) return Num{true, v.get<Money>(), 0};
    if (v.is<int32_t>()) return Num{true, Money::fromUnits(v.get<int32_t>()), 0};
    if (v.is<int64_t>()) {
        const int64_t x = v.get<int64_t>();
        if (x < INT64_MAX / Money::kScale && x > INT64_MIN / Money::kScale)
            return Num{true, Money::fromUnits(x), 0};
        return Num{false, Money(), static_cast<double>(x)};
    }
    if (v.is<double>()) return Num{false, Money(), v.get<double>()};
    if (v.is<QString>()) return numFromText(v.get<QString>());
    return std::nullopt;
}

bool isNumeric(FieldType t)
{
    return t == FieldType::Money || t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float;
}
bool isTextual(FieldType t) { return t == FieldType::String || t == FieldType::Memo; }
bool isTemporal(FieldType t) { return t == FieldType::Date || t == FieldType::DateTime; }

// Date-only formats are tried first and give midnight; then the date-time formats are tried, and
// the first valid parse wins. A text in dd/MM/yyyy HH:mm form fails every date-only format and
// matches the last pattern.
std::optional<QDateTime> dateFromText(const QString& t)
{
    const QString s = t.trimmed();
    for (const char* f : {"yyyy-MM-dd", "dd/MM/yyyy", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    for (const char* f : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"}) {
        const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// Invalid QDate or QDateTime values count as no date, so every comparison with them is false.
std::optional<QDateTime> dateFromValue(const Value& v)
{
    if (v.is<QDate>()) return v.get<QDate>().isValid() ? std::optional(QDateTime(v.get<QDate>(), QTime(0, 0))) : std::nullopt;
    if (v.is<QDateTime>()) return v.get<QDateTime>().isValid() ? std::optional(v.get<QDateTime>()) : std::nullopt;
    if (v.is<QString>()) return dateFromText(v.get<QString>());
    return std::nullopt;
}

// A null becomes the empty string, so a null text field equals ''.
QString textOf(const Value& v) { return v.isNull() ? QString() : v.toString(); }

// Compares by character code without locale rules, and the result is clamped to -1, 0 or 1.
int cmpText(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// The parser fills lhs, rhs, op and negate. bindNode fills the bound fields and can also turn a
// Compare into a Const.
struct Node {
    enum Kind { Or, And, Not, Compare, IsNull, Const } kind = Const;
    std::vector<std::unique_ptr<Node>> kids;

    // Compare / IsNull, as parsed
    Operand lhs, rhs;
    Op op = Op::Eq;
    bool negate = false; // IS NOT NULL

    // bound form
    enum Mode { TextLit, Prefix, NumLit, TextVsNum, DateLit, FieldField } mode = TextLit;
    // Column indexes into the row, which stay -1 until bindNode sets them.
    int field = -1, field2 = -1;
    FieldType type = FieldType::String, type2 = FieldType::String;
    QString lit;
    Num num;
    QDateTime date;
    // Result of a Const node, fixed by bindNode when both operands are constants.
    bool constValue = true;

    bool eval(const std::vector<Value>& row) const;
};

bool Node::eval(const std::vector<Value>& row) const
{
    // Or and And stop at the first child that decides the result; Not always has exactly one
    // child.
    switch (kind) {
    case Const: return constValue;
    case Or:
        for (const auto& k : kids) if (k->eval(row)) return true;
        return false;
    case And:
        for (const auto& k : kids) if (!k->eval(row)) return false;
        return true;
    case Not: return !kids[0]->eval(row);
    case IsNull: {
        const Value& v = row[field];
        // For String and Memo fields an empty string also counts as null, so IS NULL matches both.
        const bool null = v.isNull() || (isTextual(type) && v.is<QString>() && v.get<QString>().isEmpty());
        return negate ? !null : null;
    }
    case Compare: break;
    }
    // Only Compare nodes reach this point, and their mode was chosen by bindNode.
    const Value& v = row[field];
    switch (mode) {
    case TextLit: return apply(op, cmpText(textOf(v), lit));
    case Prefix: {
        const bool starts = textOf(v).startsWith(lit, Qt::CaseSensitive);
        // bindNode only picks Prefix for = and <>, so any op other than Eq here is Ne.
        return op == Op::Eq ? starts : !starts;
    }
    case NumLit:
    case TextVsNum: {
        // A value that cannot be read as a number makes every comparison false, <> included.
        // Example: a text field holding 'abc' fails both = 10 and <> 10.
        const auto n = numFromValue(v);
        if (!n) return false;
        return apply(op, cmpNum(*n, num));
    }
    case DateLit: {
        // As with numbers, a value that is not a date fails every comparison.
        const auto d = dateFromValue(v);
        if (!d) return false;
        const int c = *d < date ? -1 : (date < *d ? 1 : 0);
        return apply(op, c);
    }
    case FieldField: {
        const Value& w = row[field2];
        // Two numeric fields or two date fields compare by value; any other mix of types compares
        // their text forms.
        if (isNumeric(type) && isNumeric(type2)) {
            const auto a = numFromValue(v), b = numFromValue(w);
            if (!a || !b) return false;
            return apply(op, cmpNum(*a, *b));
        }
        if (isTemporal(type) && isTemporal(type2)) {
            const auto a = dateFromValue(v), b = dateFromValue(w);
            if (!a || !b) return false;
            return apply(op, *a < *b ? -1 : (*b < *a ? 1 : 0));
        }
        return apply(op, cmpText(textOf(v), textOf(w)));
    }
    }
    return false;
}

// ---------------------------------------------------------------- parsing

namespace {

struct Token {
    enum Kind { End, LParen, RParen, Ident, Text, Number, Oper } kind = End;
    QString text;
    Op op = Op::Eq;
    int pos = 0;
};

[[noreturn]] void syntaxError(const QString& expr, const QString& what, int pos)
{
    // pos is 0-based in the tokens and is reported 1-based.
    throw DataSetError(QStringLiteral("Expressão de filtro inválida \"%1\": %2 (posição %3)")
                           .arg(expr, what).arg(pos + 1).toStdString());
}

// Each token keeps its 0-based start position. The vector always ends with an End token, so the
// parser can read the current token without a bounds check.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto isIdentChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.pos = i;
        if (c == u'(') { t.kind = Token::LParen; ++i; }
        else if (c == u')') { t.kind = Token::RParen; ++i; }
        else if (c == u'\'') {
            t.kind = Token::Text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'\'') {
                    // A doubled quote inside a text stands for one quote: 'it''s' gives it's.
                    if (i + 1 < n && s[i + 1] == u'\'') { t.text += u'\''; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += s[i++];
            }
            if (!closed) syntaxError(s, QStringLiteral("texto sem aspas de fechamento"), t.pos);
        }
        else if (c == u'[') {
            t.kind = Token::Ident;
            const int close = static_cast<int>(s.indexOf(u']', i + 1));
            if (close < 0) syntaxError(s, QStringLiteral("nome de campo sem ']'"), i);
            // A bracketed name may contain characters that a bare name cannot, such as spaces;
            // surrounding blanks are trimmed.
            t.text = s.mid(i + 1, close - i - 1).trimmed();
            if (t.text.isEmpty()) syntaxError(s, QStringLiteral("nome de campo vazio"), i);
            i = close + 1;
        }
        else if (c == u'=') { t.kind = Token::Oper; t.op = Op::Eq; ++i; }
        else if (c == u'<') {
            t.kind = Token::Oper;
            if (i + 1 < n && s[i + 1] == u'>') { t.op = Op::Ne; i += 2; }
            else if (i + 1 < n && s[i + 1] == u'=') { t.op = Op::Le; i += 2; }
            else { t.op = Op::Lt; ++i; }
        }
        else if (c == u'>') {
            t.kind = Token::Oper;
            if (i + 1 < n && s[i + 1] == u'=') { t.op = Op::Ge; i += 2; }
            else { t.op = Op::Gt; ++i; }
        }
        else if (c == u'!' && i + 1 < n && s[i + 1] == u'=') { t.kind = Token::Oper; t.op = Op::Ne; i += 2; }
        else if ((c.isDigit() && c.unicode() < 128) || c == u'.' ||
                 ((c == u'-' || c == u'+') && i + 1 < n && ((s[i + 1].isDigit() && s[i + 1].unicode() < 128) || s[i + 1] == u'.')
                  && (out.empty() || out.back().kind == Token::Oper || out.back().kind == Token::LParen))) {
            // A sign starts a number only at the beginning, after an operator or after '(', and
            // only ASCII digits count. So [x] > -5 reads -5 as one token, while a '-' after a
            // field or number is an unexpected character.
            t.kind = Token::Number;
            int j = i + 1;
            while (j < n && ((s[j].isDigit() && s[j].unicode() < 128) || s[j] == u'.')) ++j;
            t.text = s.mid(i, j - i);
            // The digits and dots gathered must form a valid number, and a number glued to
            // letters, such as 12abc, is rejected by the next check.
            if (!numFromText(t.text)) syntaxError(s, QStringLiteral("número inválido '%1'").arg(t.text), i);
            if (j < n && isIdentChar(s[j])) syntaxError(s, QStringLiteral("número inválido '%1'").arg(s.mid(i, j - i + 1)), i);
            i = j;
        }
        else if (isIdentStart(c)) {
            // Keywords are tokenized as identifiers too and are recognised later, ignoring case,
            // through isKeyword.
            t.kind = Token::Ident;
            int j = i + 1;
            while (j < n && isIdentChar(s[j])) ++j;
            t.text = s.mid(i, j - i);
            i = j;
        }
        else syntaxError(s, QStringLiteral("caractere inesperado '%1'").arg(c), i);
        out.push_back(std::move(t));
    }
    Token end;
    end.pos = n;
    // The End token sits one past the last character, so errors at the end report length + 1.
    out.push_back(end);
    return out;
}

bool isKeyword(const Token& t, const char* kw)
{
    return t.kind == Token::Ident && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
}

// Words that parseOperand refuses as operands and that the parser reads as keywords.
bool isReserved(const Token& t)
{
    return isKeyword(t, "AND") || isKeyword(t, "OR") || isKeyword(t, "NOT") || isKeyword(t, "IS") || isKeyword(t, "NULL");
}

// Recursive descent with precedence OR, then AND, then NOT and parentheses, then single
// comparisons. pos_ walks toks_ and never moves past the End token.
class Parser {
public:
    Parser(const QString& expr) : expr_(expr), toks_(tokenize(expr)) {}

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseOr();
        if (cur().kind != Token::End)
            fail(QStringLiteral("'%1' inesperado").arg(describe(cur())));
        return n;
    }

private:
    const Token& cur() const { return toks_[pos_]; }
    // Stopping at End lets error paths call cur() after the input has run out.
    void advance() { if (pos_ + 1 < toks_.size()) ++pos_; }
    [[noreturn]] void fail(const QString& what) const { syntaxError(expr_, what, cur().pos); }

    static QString describe(const Token& t)
    {
        switch (t.kind) {
        case Token::End: return QStringLiteral("fim da expressão");
        case Token::LParen: return QStringLiteral("(");
        case Token::RParen: return QStringLiteral(")");
        case Token::Text: return QStringLiteral("'") + t.text + QStringLiteral("'");
        case Token::Oper: return QStringLiteral("operador");
        default: return t.text;
        }
    }

    std::unique_ptr<Node> parseOr()
    {
        // A single operand is returned unwrapped. Example: a OR b OR c gives one Or node with
        // three kids rather than a nested chain.
        auto first = parseAnd();
        if (!isKeyword(cur(), "OR")) return first;
        auto n = std::make_unique<Node>();
        n->kind = Node::Or;
        n->kids.push_back(std::move(first));
        while (isKeyword(cur(), "OR")) {
            advance();
            n->kids.push_back(parseAnd());
        }
        return n;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto first = parseNot();
        if (!isKeyword(cur(), "AND")) return first;
        auto n = std::make_unique<Node>();
        n->kind = Node::And;
        n->kids.push_back(std::move(first));
        while (isKeyword(cur(), "AND")) {
            advance();
            n->kids.push_back(parseNot());
        }
        return n;
    }

    std::unique_ptr<Node> parseNot()
    {
        // depth_ counts nested calls of this function through NOT and parentheses. More than 200
        // levels raise an error instead of growing the call stack further.
        if (++depth_ > 200) fail(QStringLiteral("expressão aninhada demais"));
        std::unique_ptr<Node> r;
        if (isKeyword(cur(), "NOT")) {
            advance();
            r = std::make_unique<Node>();
            r->kind = Node::Not;
            r->kids.push_back(parseNot());
        } else if (cur().kind == Token::LParen) {
            advance();
            if (cur().kind == Token::RParen) fail(QStringLiteral("parênteses vazios"));
            r = parseOr();
            if (cur().kind != Token::RParen) fail(QStringLiteral("falta ')' antes de %1").arg(describe(cur())));
            advance();
        } else {
            r = parseComparison();
        }
        --depth_;
        return r;
    }

    Operand parseOperand()
    {
        const Token& t = cur();
        Operand o;
        // A reserved word cannot be an operand, so NOT = 1 is a syntax error rather than a field
        // named NOT.
        if (t.kind == Token::Ident && !isReserved(t)) o.kind = Operand::FieldRef;
        else if (t.kind == Token::Text) o.kind = Operand::Text;
        else if (t.kind == Token::Number) o.kind = Operand::Number;
        else fail(QStringLiteral("esperava um campo, um texto ou um número e encontrou %1").arg(describe(t)));
        o.text = t.text;
        advance();
        return o;
    }

    std::unique_ptr<Node> parseComparison()
    {
        auto n = std::make_unique<Node>();
        n->lhs = parseOperand();
        // Both IS [NOT] NULL and comparisons begin with an operand; only IS NULL requires that
        // operand to be a field.
        if (isKeyword(cur(), "IS")) {
            if (n->lhs.kind != Operand::FieldRef) fail(QStringLiteral("IS NULL exige um campo"));
            advance();
            n->kind = Node::IsNull;
            if (isKeyword(cur(), "NOT")) { n->negate = true; advance(); }
            if (!isKeyword(cur(), "NULL")) fail(QStringLiteral("esperava NULL"));
            advance();
            return n;
        }
        if (cur().kind != Token::Oper)
            fail(QStringLiteral("esperava um operador de comparação após %1").arg(n->lhs.text.isEmpty() ? QStringLiteral("''") : n->lhs.text));
        n->kind = Node::Compare;
        n->op = cur().op;
        advance();
        n->rhs = parseOperand();
        return n;
    }

    QString expr_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int depth_ = 0;
};

// Names are matched ignoring case, the first of several matches wins, and -1 means no field has
// that name.
int findField(const std::vector<FieldDef>& defs, const QString& name)
{
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

} // namespace

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::parse(const QString& expr)
{
    Filter f;
    f.text_ = expr;
    // A blank expression leaves root_ empty, and such a filter matches every row.
    if (expr.trimmed().isEmpty()) return f;
    Parser p(expr);
    f.root_ = p.parseAll();
    return f;
}

namespace {

// Throws DataSetError for an unknown field name or for a literal that does not suit the field's
// type.
void bindNode(Node& n, const std::vector<FieldDef>& defs, const QString& expr)
{
    auto fieldOf = [&](const Operand& o) {
        const int i = findField(defs, o.text);
        if (i < 0)
            throw DataSetError(QStringLiteral("Expressão de filtro \"%1\": campo '%2' não encontrado").arg(expr, o.text).toStdString());
        return i;
    };
    auto badConst = [&](const QString& lit, const FieldDef& f) {
        throw DataSetError(QStringLiteral("Expressão de filtro \"%1\": o valor '%2' não serve para o campo %3")
                               .arg(expr, lit, f.name).toStdString());
    };
    switch (n.kind) {
    case Node::Or: case Node::And: case Node::Not:
        for (auto& k : n.kids) bindNode(*k, defs, expr);
        return;
    case Node::Const: return;
    case Node::IsNull:
        n.field = fieldOf(n.lhs);
        n.type = defs[n.field].type;
        return;
    case Node::Compare: break;
    }
    // Puts the field on the left. Example: 10 < [Qty] becomes [Qty] > 10.
    if (n.lhs.kind != Operand::FieldRef && n.rhs.kind == Operand::FieldRef) {
        std::swap(n.lhs, n.rhs);
        n.op = mirror(n.op);
    }
    if (n.lhs.kind != Operand::FieldRef) {
        // Two constants: evaluated once.
        n.kind = Node::Const;
        // Number tokens have already passed numFromText in tokenize, so these dereferences hold.
        // Two numbers compare by value; any other pair of constants compares as text, so '10' = 10
        // is false.
        if (n.lhs.kind == Operand::Number && n.rhs.kind == Operand::Number)
            n.constValue = apply(n.op, cmpNum(*numFromText(n.lhs.text), *numFromText(n.rhs.text)));
        else
            n.constValue = apply(n.op, cmpText(n.lhs.text, n.rhs.text));
        return;
    }
    n.field = fieldOf(n.lhs);
    const FieldDef& f = defs[n.field];
    n.type = f.type;
    if (n.rhs.kind == Operand::FieldRef) {
        n.field2 = fieldOf(n.rhs);
        n.type2 = defs[n.field2].type;
        n.mode = Node::FieldField;
        return;
    }
    // A trailing * on a text literal with = or <> means "starts with": [Name] = 'Ab*' matches Abc.
    // With other operators the * is compared literally.
    const bool prefix = n.rhs.kind == Operand::Text && n.rhs.text.endsWith(u'*') && (n.op == Op::Eq || n.op == Op::Ne);
    if (prefix) {
        n.mode = Node::Prefix;
        n.lit = n.rhs.text.left(n.rhs.text.size() - 1);
        return;
    }
    if (isTextual(f.type)) {
        // A text field compared with a number literal is read as a number in each row, through
        // numFromValue.
        if (n.rhs.kind == Operand::Number) {
            n.mode = Node::TextVsNum;
            n.num = *numFromText(n.rhs.text);
        } else {
            n.mode = Node::TextLit;
            n.lit = n.rhs.text;
        }
        return;
    }
    if (isNumeric(f.type)) {
        // A quoted literal is accepted for a numeric field when it parses as a number: [Qty] = '5'
        // binds, [Qty] = 'x' throws.
        const auto num = numFromText(n.rhs.text);
        if (!num) badConst(n.rhs.text, f);
        n.mode = Node::NumLit;
        n.num = *num;
        return;
    }
    // dates
    if (n.rhs.kind != Operand::Text) badConst(n.rhs.text, f);
    const auto d = dateFromText(n.rhs.text);
    if (!d) badConst(n.rhs.text, f);
    n.mode = Node::DateLit;
    n.date = *d;
}

} // namespace

void Filter::bind(const std::vector<FieldDef>& defs)
{
    // Throws at the first node that cannot be bound, leaving the nodes bound before it with their
    // indexes set.
    if (root_) bindNode(*root_, defs, text_);
}

bool Filter::matches(const std::vector<Value>& row) const
{
    // A filter with no tree matches every row.
    return !root_ || root_->eval(row);
}

} // namespace dsfilter

namespace dsfilter {

int compareForIndex(const Value& a, const Value& b, FieldType t)
{
    // Orders values for sorting: nulls come first. In numeric or date fields, a value that cannot
    // be converted comes before one that can. Everything else compares by text. Example for a
    // numeric field: null < 'abc' < 5.
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (isNumeric(t)) {
        const auto x = numFromValue(a), y = numFromValue(b);
        if (x && y) return cmpNum(*x, *y);
        if (x || y) return x ? 1 : -1;
    } else if (isTemporal(t)) {
        const auto x = dateFromValue(a), y = dateFromValue(b);
        if (x && y) return *x < *y ? -1 : (*y < *x ? 1 : 0);
        if (x || y) return x ? 1 : -1;
    }
    // Also reached when neither side of a numeric or date field converts.
    return cmpText(a.toString(), b.toString());
}

bool sameValue(const Value& field, const Value& wanted, FieldType t, bool caseInsensitive)
{
    // For numeric fields, a null or blank wanted value asks for a null field, and for date fields
    // a null wanted value does the same. Other types compare their text forms, optionally ignoring
    // case, so 'abc' equals 'ABC' when caseInsensitive is set.
    if (isNumeric(t)) {
        if (wanted.isNull() || (wanted.is<QString>() && wanted.get<QString>().trimmed().isEmpty()))
            return field.isNull();
        const auto x = numFromValue(field), y = numFromValue(wanted);
        return x && y && cmpNum(*x, *y) == 0;
    }
    if (isTemporal(t)) {
        if (wanted.isNull()) return field.isNull();
        const auto x = dateFromValue(field), y = dateFromValue(wanted);
        return x && y && *x == *y;
    }
    return textOf(field).compare(textOf(wanted), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

} // namespace dsfilter

#pragma once
// Filter expressions of the client datasets: parsing (syntax only, so a
// filter can be set before the dataset has fields) and binding to the field
// definitions of an open dataset, then evaluation row by row.
//
//   expr       := orExpr
//   orExpr     := andExpr { OR andExpr }
//   andExpr    := notExpr { AND notExpr }
//   notExpr    := NOT notExpr | '(' expr ')' | comparison
//   comparison := operand op operand | field IS [NOT] NULL
//   op         := '=' | '<>' | '!=' | '<' | '>' | '<=' | '>='
//   operand    := field name (letters, digits, '_', or [any name]) |
//                 'quoted text' ('' stands for one quote) | number
//
// Keywords and field names are case-insensitive. A quoted text that ends in
// '*' compared with '=' or '<>' matches every text that begins with what
// precedes the '*'. Money and integer fields compare with numbers by value;
// text fields compare by text (case-sensitive, in character order). An empty
// text field reads as '' whether it holds an empty text or nothing; a number
// or date field without value makes every comparison of it false.
#include "dataset.h"

#include <memory>
#include <vector>

namespace dsfilter {

struct Node;

class Filter {
public:
    Filter();
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    // Throws DataSetError with a Portuguese message on a malformed text.
    // An empty (or blank) text gives a filter that accepts every row.
    static Filter parse(const QString& expr);

    // Resolves field names against `defs` and converts the constants to the
    // types of the fields they are compared with. Throws DataSetError for an
    // unknown field or a constant that does not fit its field.
    void bind(const std::vector<FieldDef>& defs);

    bool acceptsAll() const { return !root_; }
    // Only after bind().
    bool matches(const std::vector<Value>& row) const;

private:
    std::unique_ptr<Node> root_;
    QString text_;
};

} // namespace dsfilter

namespace dsfilter {

// Order of two values of a field of type `t` for the index: nothing first,
// numbers by value, texts by character code, dates by date.
int compareForIndex(const Value& a, const Value& b, FieldType t);
// Locate's match: the field's text form equals the wanted text exactly
// (optionally ignoring letter case); numbers and dates by value. An empty
// text field matches an empty text and nothing.
bool sameValue(const Value& field, const Value& wanted, FieldType t, bool caseInsensitive);

} // namespace dsfilter

#pragma once
// A nullable field value, as held by datasets and passed to SQL statements.
#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>

class Value {
public:
    using Storage = std::variant<std::monostate, QString, Money, int32_t, int64_t, double, QDate, QDateTime>;

    Value() = default;
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(Money m) : v_(m) {}
    Value(int32_t i) : v_(i) {}
    Value(int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const QDate& d) : v_(d) {}
    Value(const QDateTime& d) : v_(d) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    const Storage& storage() const { return v_; }

    template <class T> bool is() const { return std::holds_alternative<T>(v_); }
    template <class T> const T& get() const { return std::get<T>(v_); }

    // Conversions follow the client-dataset rules: null reads as "" / 0;
    // a text converts to a number only when it is one (else std::invalid_argument).
    QString toString() const;     // money as "1234.5", dates as yyyy-MM-dd
    Money toMoney() const;
    int32_t toInt() const;
    int64_t toInt64() const;
    double toDouble() const;
    QDate toDate() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    Storage v_;
};

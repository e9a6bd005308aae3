#pragma once
// Exact money: a signed 64-bit count of ten-thousandths (four decimal places).
// Values coming from the database as scaled integers and values read from
// figure files are converted without ever passing through a double.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

class MoneyOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

class Money {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Money() = default;

    // raw: amount in ten-thousandths.
    static constexpr Money fromRaw(int64_t raw) { Money m; m.raw_ = raw; return m; }
    // value * 10^scale, as the engine hands scaled integers over (scale <= 0
    // usually, e.g. -2 for NUMERIC(15,2)). Rounds half away from zero when the
    // scale is finer than four decimals. Throws MoneyOverflow when out of range.
    static Money fromScaled(int64_t value, int scale);
    static Money fromUnits(int64_t units);
    // Nearest four-decimal value to d (half away from zero). Only for values
    // that were doubles already (ratios, float columns).
    static Money fromDouble(double d);

    // "1234.5678", "-0.57", "12", "+3." : '.' as decimal separator, no grouping.
    // More than four decimals are rounded half away from zero.
    static std::optional<Money> parse(QStringView text);
    // Brazilian typing: "1.234,56", "1234,5", "-0,57"; a text with a single '.'
    // and no ',' is read as a decimal point ("1234.5" -> 1234,5), as users type
    // on the numeric keypad.
    static std::optional<Money> parseBr(QStringView text);
    // A value typed in a grid cell. The grid turns every "." key into ",", so
    // "." and "," both stand for the decimal comma and a text holding more
    // than one of them is refused: "2.500.000" is neither 2500 nor 2500000,
    // it is no value ("1234.5" and "1234,5" are 1234,5). Blanks around the
    // text are ignored; no grouping, no currency sign.
    static std::optional<Money> parseTyped(QStringView text);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / kScale; }
    bool isZero() const { return raw_ == 0; }

    // "1234.5", "-0.57", "0": shortest exact text with '.' (file format).
    QString toString() const;
    // Display "#,0.00;-#,0.00" with Brazilian separators: "1.234,56", "-0,57".
    // Rounds half away from zero to the number of decimals asked.
    QString formatBr(int decimals = 2) const;

    Money operator-() const;
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money& operator+=(Money o) { *this = *this + o; return *this; }
    Money& operator-=(Money o) { *this = *this - o; return *this; }
    Money operator*(int64_t k) const;
    // Product of two money values rounded to four decimals (half away from zero).
    Money operator*(Money o) const;
    // Quotient rounded to four decimals (half away from zero): 100 / 6 = 16.6667.
    // Throws std::domain_error on division by zero.
    Money operator/(int64_t k) const;
    Money operator/(Money o) const;
    // a / b as a ratio (percentages); b == 0 throws std::domain_error.
    static double ratio(Money a, Money b);
    // Rounds to n decimals (n in 0..4), half away from zero.
    Money rounded(int decimals) const;

    constexpr auto operator<=>(const Money&) const = default;

private:
    int64_t raw_ = 0;
};

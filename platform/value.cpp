/*
 * Converts the single alternative held in a Value into text, money, 64- or 32-bit integer, double
 * or date. Each conversion except toDate visits the variant and picks a branch at compile time for
 * the stored type. Null reads as empty text, zero or a null date. Text becomes a number only when
 * it parses; otherwise badConversion throws std::invalid_argument quoting the text. A date or
 * date-time asked for as a number also throws. toInt reuses toInt64 and then checks the 32-bit
 * range.
 */
#include "value.h"

#include <cmath>
#include <stdexcept>

namespace {
[[noreturn]] void badConversion(const QString& what)
{
    // Being [[noreturn]] lets the visitor branches that call it end without returning a value of
    // the lambda's type.
    throw std::invalid_argument(("'" + what + "' não é um valor numérico válido").toStdString());
}
} // namespace

QString Value::toString() const
{
    return std::visit([](const auto& x) -> QString {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return QString();
        else if constexpr (std::is_same_v<T, QString>) return x;
        else if constexpr (std::is_same_v<T, Money>) return x.toString();
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) return QString::number(x);
        else if constexpr (std::is_same_v<T, double>) return QString::number(x, 'g', 17);
        else if constexpr (std::is_same_v<T, QDate>) return x.toString(Qt::ISODate);
        else return x.toString(Qt::ISODate);
    }, v_);
}

Money Value::toMoney() const
{
    return std::visit([](const auto& x) -> Money {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return Money();
        else if constexpr (std::is_same_v<T, QString>) {
            // Blank or all-space text reads as zero money, not as an error.
            if (x.trimmed().isEmpty()) return Money();
            auto m = Money::parse(x);
            if (!m) badConversion(x);
            return *m;
        }
        else if constexpr (std::is_same_v<T, Money>) return x;
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) return Money::fromUnits(x);
        else if constexpr (std::is_same_v<T, double>) return Money::fromDouble(x);
        else { badConversion(QStringLiteral("data")); }
    }, v_);
}

int64_t Value::toInt64() const
{
    return std::visit([](const auto& x) -> int64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0;
        else if constexpr (std::is_same_v<T, QString>) {
            bool ok = false;
            const qlonglong v = x.trimmed().toLongLong(&ok);
            if (!ok) badConversion(x);
            return v;
        }
        else if constexpr (std::is_same_v<T, Money>) return x.rounded(0).raw() / Money::kScale;
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) return x;
        else if constexpr (std::is_same_v<T, double>) return static_cast<int64_t>(std::llround(x));
        else { badConversion(QStringLiteral("data")); }
    }, v_);
}

int32_t Value::toInt() const
{
    const int64_t v = toInt64();
    // A value such as 3000000000 fits in int64 but raises std::out_of_range here.
    if (v > INT32_MAX || v < INT32_MIN) throw std::out_of_range("inteiro fora do limite");
    return static_cast<int32_t>(v);
}

double Value::toDouble() const
{
    return std::visit([](const auto& x) -> double {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0.0;
        else if constexpr (std::is_same_v<T, QString>) {
            bool ok = false;
            const double v = x.trimmed().toDouble(&ok);
            // Blank text reads as 0.0. Any other text that does not parse throws.
            if (!ok && !x.trimmed().isEmpty()) badConversion(x);
            return ok ? v : 0.0;
        }
        else if constexpr (std::is_same_v<T, Money>) return x.toDouble();
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, double>) return static_cast<double>(x);
        else { badConversion(QStringLiteral("data")); }
    }, v_);
}

QDate Value::toDate() const
{
    // Never throws: text is read as an ISO date, so "2006-13-01" or any other invalid text gives a
    // null QDate, as do numbers and money.
    if (auto d = std::get_if<QDate>(&v_)) return *d;
    if (auto dt = std::get_if<QDateTime>(&v_)) return dt->date();
    if (auto s = std::get_if<QString>(&v_)) return QDate::fromString(*s, Qt::ISODate);
    return QDate();
}

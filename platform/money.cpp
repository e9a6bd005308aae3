/*
 * Implements Money's conversions, parsers, formatting and arithmetic on the raw count of
 * ten-thousandths. Any step that can leave the int64 range goes through checkedAdd, checkedMul or
 * divRound, which throw MoneyOverflow instead of wrapping. Products and quotients of two money
 * values are widened to __int128 before rescaling by kScale, then rounded half away from zero by
 * divRound. The three parsers share parseDigits and differ only in the characters they pass as
 * decimal and group separators.
 */
#include "money.h"

#include <cmath>
#include <limits>

namespace {

int64_t checkedAdd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw MoneyOverflow("valor monetário fora do limite");
    return r;
}

int64_t checkedMul(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw MoneyOverflow("valor monetário fora do limite");
    return r;
}

// Rounds num/den to the nearest integer, halves away from zero (den != 0).
int64_t divRound(__int128 num, __int128 den)
{
    // Making the divisor positive lets the remainder test below work on magnitudes alone.
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) r = -r;
    // Example: num -7, den 2 gives q -3, r 1; 2*1 >= 2, so q becomes -4 (-3.5 rounds away from
    // zero).
    if (2 * r >= den) q += (num < 0) ? -1 : 1;
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
        throw MoneyOverflow("valor monetário fora do limite");
    return static_cast<int64_t>(q);
}

std::optional<Money> parseDigits(QStringView t, QChar decimalSep, QChar groupSep)
{
    t = t.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    qsizetype i = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        ++i;
    }
    __int128 intPart = 0;
    __int128 frac = 0; // in ten-thousandths, plus a rounding digit
    int fracDigits = 0;
    bool anyDigit = false;
    bool inFrac = false;
    // Only the first digit past the fourth decides the rounding: "0.12345" gives 1234 plus 1, i.e.
    // raw 1235, while "0.123449" gives 1234.
    int roundDigit = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // Unicode digits outside ASCII fail this test and are refused below.
        if (c.isDigit() && c.unicode() < 128) {
            anyDigit = true;
            const int d = c.unicode() - '0';
            if (!inFrac) {
                intPart = intPart * 10 + d;
                // The integer part is bounded as it grows, so a long run of digits cannot overflow
                // the 128-bit accumulator.
                if (intPart > (__int128)std::numeric_limits<int64_t>::max())
                    return std::nullopt;
            } else if (fracDigits < 4) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (roundDigit < 0) {
                roundDigit = d;
            }
        } else if (c == decimalSep && !inFrac) {
            // A second decimal separator, or a group separator after the decimal one, falls
            // through to the refusal below.
            inFrac = true;
        } else if (!groupSep.isNull() && c == groupSep && !inFrac) {
            // Group separators are skipped wherever they stand in the integer part; their spacing
            // is not checked.
            continue;
        } else {
            return std::nullopt;
        }
    }
    // A sign or separators with no digit, such as "-" or ",", give no value, while "+3." is
    // accepted.
    if (!anyDigit)
        return std::nullopt;
    // Example: "1.5" leaves frac at 5 with one digit, padded to 5000, so raw is 15000.
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    __int128 raw = intPart * Money::kScale + frac;
    // Rounding is applied to the magnitude before the sign, so "-0.00005" becomes raw -1 (half
    // away from zero).
    if (roundDigit >= 5) raw += 1;
    if (neg) raw = -raw;
    if (raw > std::numeric_limits<int64_t>::max() || raw < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return Money::fromRaw(static_cast<int64_t>(raw));
}

} // namespace

Money Money::fromScaled(int64_t value, int scale)
{
    // value * 10^scale expressed in 10^-4 units: value * 10^(scale+4)
    int e = scale + 4;
    // Example: value 12345 with scale -2 gives e 2 and raw 1234500 (123.45); value 1234567 with
    // scale -6 gives e -2 and divRound(1234567, 100) = 12346 (1.2346).
    if (e >= 0) {
        int64_t r = value;
        for (int k = 0; k < e; ++k) r = checkedMul(r, 10);
        return fromRaw(r);
    }
    __int128 den = 1;
    for (int k = 0; k < -e; ++k) den *= 10;
    return fromRaw(divRound(value, den));
}

Money Money::fromUnits(int64_t units) { return fromRaw(checkedMul(units, kScale)); }

Money Money::fromDouble(double d)
{
    if (!std::isfinite(d))
        throw MoneyOverflow("valor monetário inválido");
    const double r = std::round(d * kScale);
    // 9.2e18 stays just under the int64 limit of about 9.22e18, so the cast below is defined.
    if (r >= 9.2e18 || r <= -9.2e18)
        throw MoneyOverflow("valor monetário fora do limite");
    return fromRaw(static_cast<int64_t>(r));
}

std::optional<Money> Money::parse(QStringView text) { return parseDigits(text, u'.', QChar()); }

std::optional<Money> Money::parseBr(QStringView text)
{
    const QStringView t = text.trimmed();
    // A single dot with no comma is a decimal point: "1234.5" reads as 1234.5, and "1.234" reads
    // as 1.234, not 1234.
    if (!t.contains(u',') && t.count(u'.') == 1)
        return parseDigits(t, u'.', QChar());
    return parseDigits(t, u',', u'.');
}

std::optional<Money> Money::parseTyped(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype separators = 0;
    for (QChar c : t)
        if (c == u'.' || c == u',')
            ++separators;
    if (separators > 1)
        return std::nullopt;
    QString n = t.toString();
    // Dots become commas so that both stand for the decimal separator; no group separator is
    // passed.
    n.replace(u'.', u',');
    return parseDigits(n, u',', QChar());
}

QString Money::toString() const
{
    const bool neg = raw_ < 0;
    // Negating in 128 bits keeps the magnitude of the smallest int64 representable.
    const unsigned __int128 a = neg ? -(__int128)raw_ : (__int128)raw_;
    const uint64_t ip = static_cast<uint64_t>(a / kScale);
    uint64_t fp = static_cast<uint64_t>(a % kScale);
    QString s = QString::number(ip);
    if (fp) {
        // Example: raw 12050 gives ip 1 and fp 2050, so "2050" trimmed to "205" gives "1.205".
        QString f = QString::number(fp).rightJustified(4, u'0');
        while (f.endsWith(u'0')) f.chop(1);
        s += u'.' + f;
    }
    return neg ? u'-' + s : s;
}

QString Money::formatBr(int decimals) const
{
    const Money r = rounded(decimals);
    const bool neg = r.raw_ < 0;
    const unsigned __int128 a = neg ? -(__int128)r.raw_ : (__int128)r.raw_;
    const uint64_t ip = static_cast<uint64_t>(a / kScale);
    uint64_t fp = static_cast<uint64_t>(a % kScale);
    QString digits = QString::number(ip);
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A dot goes before each digit that has a multiple of three digits after it: "1234567"
        // becomes "1.234.567".
        if (i > 0 && (n - i) % 3 == 0) grouped += u'.';
        grouped += digits[i];
    }
    if (decimals > 0) {
        // After rounded(), the dropped digits are zero: decimals 2 and fp 5600 give 56, so the
        // text ends in ",56".
        for (int k = decimals; k < 4; ++k) fp /= 10;
        grouped += u',' + QString::number(fp).rightJustified(decimals, u'0');
    }
    return neg ? u'-' + grouped : grouped;
}

Money Money::operator-() const
{
    if (raw_ == std::numeric_limits<int64_t>::min())
        throw MoneyOverflow("valor monetário fora do limite");
    return fromRaw(-raw_);
}
Money Money::operator+(Money o) const { return fromRaw(checkedAdd(raw_, o.raw_)); }
Money Money::operator-(Money o) const { return fromRaw(checkedAdd(raw_, -o.raw_)); }
Money Money::operator*(int64_t k) const { return fromRaw(checkedMul(raw_, k)); }
// The product of two raws is in units of 10^-8: 1.5 * 2.25 gives 15000*22500 = 337500000, divided
// by 10000 gives 33750 (3.375).
Money Money::operator*(Money o) const { return fromRaw(divRound((__int128)raw_ * o.raw_, kScale)); }
Money Money::operator/(int64_t k) const
{
    if (k == 0) throw std::domain_error("Divisão por zero");
    return fromRaw(divRound(raw_, k));
}
Money Money::operator/(Money o) const
{
    if (o.raw_ == 0) throw std::domain_error("Divisão por zero");
    // The dividend is scaled up first: 100/6 gives 1000000*10000 / 60000 = 166666.67, which rounds
    // to 166667 (16.6667).
    return fromRaw(divRound((__int128)raw_ * kScale, o.raw_));
}
double Money::ratio(Money a, Money b)
{
    if (b.raw_ == 0) throw std::domain_error("Divisão por zero");
    // The scale factors cancel, so the raws are divided directly.
    return static_cast<double>(a.raw_) / static_cast<double>(b.raw_);
}
Money Money::rounded(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    int64_t unit = 1;
    for (int k = decimals; k < 4; ++k) unit *= 10;
    // Example: rounded(2) of raw 12345 (1.2345) uses unit 100; divRound gives 123 (remainder 45 is
    // under half), so the result is 12300 (1.23).
    return fromRaw(checkedMul(divRound(raw_, unit), unit));
}

// libFuzzer target for the reading of an amount typed in a grid cell
// (Money::parseTyped, what the entry screen's cells read). The input is what
// the user typed, as UTF-8; the grid turns each "." key into ",". The
// target reads the same keys on its own, with plain arithmetic on the
// digits, and aborts when the two readings differ: a text the user typed
// must be read as exactly the amount it shows, or refused.
#include "money.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Blanks around a typed text (what the cell ignores): the Unicode spaces,
// line and paragraph separators, and the ASCII and C1 control blanks.
bool blank(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The typed keys read by hand: optional sign, ASCII digits with at most one
// decimal separator ("." or ","), at least one digit; four decimals kept,
// the fifth rounds half away from zero; out of the 64-bit range is refused.
std::optional<int64_t> independent(const std::u16string& typed)
{
    size_t b = 0, e = typed.size();
    while (b < e && blank(typed[b])) ++b;
    while (e > b && blank(typed[e - 1])) --e;
    if (b == e) return std::nullopt;
    bool negative = false;
    if (typed[b] == u'-' || typed[b] == u'+') {
        negative = typed[b] == u'-';
        ++b;
    }
    std::string whole, fraction;
    int separators = 0;
    for (size_t i = b; i < e; ++i) {
        const char16_t c = typed[i];
        if (c >= u'0' && c <= u'9') (separators ? fraction : whole) += static_cast<char>(c);
        else if (c == u'.' || c == u',') ++separators;
        else return std::nullopt;
    }
    if (separators > 1 || whole.size() + fraction.size() == 0) return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.erase(whole.begin());
    if (whole.size() > 16) return std::nullopt; // far beyond 922337203685477
    __int128 units = 0;
    for (char d : whole) units = units * 10 + (d - '0');
    __int128 tenThousandths = 0;
    for (int k = 0; k < 4; ++k)
        tenThousandths = tenThousandths * 10 + (k < static_cast<int>(fraction.size()) ? fraction[k] - '0' : 0);
    __int128 raw = units * 10000 + tenThousandths;
    if (fraction.size() > 4 && fraction[4] >= '5') raw += 1;
    if (negative) raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN) return std::nullopt;
    return static_cast<int64_t>(raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // What the cell holds: every "." key arrived as ",".
    QString cell = typed;
    cell.replace(u'.', u',');

    const std::optional<int64_t> expected = independent(typed.toStdU16String());
    for (const QString& text : {typed, cell}) {
        const std::optional<Money> read = Money::parseTyped(text);
        if (read.has_value() != expected.has_value()) std::abort();
        if (read && read->raw() != *expected) std::abort();
    }
    // An accepted amount shown for editing again reads back the same.
    if (expected) {
        const Money m = Money::fromRaw(*expected);
        QString edit = m.toString();
        edit.replace(u'.', u',');
        const std::optional<Money> again = Money::parseTyped(edit);
        if (!again || *again != m) std::abort();
        // Its display form with thousands separators is never read as another
        // amount: it is the same amount or it is refused.
        const std::optional<Money> shown = Money::parseTyped(m.formatBr(4));
        if (shown && *shown != m) std::abort();
    }
    return 0;
}

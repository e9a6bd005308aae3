/*
 * Turns a table of field definitions and rows into the flat XML packet format and back. Writing
 * runs through Writer: its constructor checks the field names and emits the METADATA header, row()
 * or encoded() appends one ROW element per record, finish() closes the document, and take()
 * returns what is still buffered; without a sink the whole text stays in memory, while with a sink
 * it is handed over in chunks of about 1 MiB. Reading runs through Reader: one forward cursor over
 * the bytes first checks the encoding, then walks the tags in a fixed order, fills the field
 * definitions and passes each row to a callback as soon as it is parsed. Any error is thrown as
 * DataSetError, naming the source and a line number.
 */
#include "datapacket.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <set>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

// The packets are written and read by hand rather than through a general
// XML library: the format is a fixed, flat subset of XML and a general
// reader costs several times the whole budget of a large file. The reader
// accepts well-formed XML only (UTF-8, the five predefined entities and
// character references, comments and processing instructions between
// elements; no document type declarations) and checks the structure
// element by element, so anything else is reported, never guessed at.

namespace datapacket {

namespace {

// Dates are written in this compact form, and the reader tries it before falling back to ISO
// dates.
const QString kDateFormat = QStringLiteral("yyyyMMdd");
// Written with milliseconds and a literal T; the reader also accepts the form without
// milliseconds, and ISO.
const QString kDateTimeFormat = QStringLiteral("yyyyMMdd'T'HH:mm:sszzz");
// Largest WIDTH the reader accepts for a string field (1,048,576).
constexpr int kMaxWidth = 1 << 20;

// The attribute texts a FIELD element carries for one FieldType.
struct TypeName {
    const char* fieldtype;
    const char* subtype; // nullptr = none
};

// readField performs the reverse mapping. Money and Float both use r8 and are told apart only by
// SUBTYPE Money, so dropping the subtype would turn money into floating point on reading.
TypeName typeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return {"string", nullptr};
    case FieldType::Money: return {"r8", "Money"};
    case FieldType::Integer: return {"i4", nullptr};
    // Long texts keep the classic field type of memo fields, but the text
    // itself is stored as the attribute's (escaped) text rather than as
    // hexadecimal bytes: the files stay readable and diffable.
    case FieldType::Memo: return {"bin.hex", "Text"};
    case FieldType::LargeInt: return {"i8", nullptr};
    case FieldType::Float: return {"r8", nullptr};
    case FieldType::Date: return {"date", nullptr};
    case FieldType::DateTime: return {"dateTime", nullptr};
    }
    return {"string", nullptr};
}

// Every read error goes through here; an empty source is reported under a generic name.
[[noreturn]] void fail(const QString& source, const QString& what)
{
    const QString src = source.isEmpty() ? QStringLiteral("pacote de dados") : source;
    throw DataSetError(QStringLiteral("Não foi possível ler o %1: %2").arg(src, what).toStdString());
}

// The XML 1.0 Char ranges. Surrogates, U+FFFE and U+FFFF are excluded, and both decoded UTF-8 and
// numeric character references are checked against these ranges.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// ---------------------------------------------------------------- writing

class Out {
public:
    // Only a capacity hint; the buffer still grows as needed.
    explicit Out(size_t reserve) { buf_.reserve(reserve); }
    void raw(const char* s) { buf_.append(s); }
    void raw(const char* s, qsizetype n) { buf_.append(s, static_cast<size_t>(n)); }
    void ch(char c) { buf_.push_back(c); }

    // Appends `s` as UTF-8 with the escapes an attribute value needs.
    // Returns false on a character that XML cannot carry.
    bool escaped(const QString& s)
    {
        // The QString's UTF-16 units are read directly, and surrogate pairs are combined further
        // down.
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i];
            // runs of plain ASCII go in one piece
            if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"') {
                const size_t at = buf_.size();
                qsizetype j = i;
                while (j < n && p[j] >= 0x20 && p[j] < 0x80 && p[j] != '&' && p[j] != '<' && p[j] != '>' && p[j] != '"') ++j;
                // The buffer grows once for the whole run and the bytes are then stored in place.
                buf_.resize(at + static_cast<size_t>(j - i));
                char* d = buf_.data() + at;
                for (qsizetype k = i; k < j; ++k) *d++ = static_cast<char>(p[k]);
                // j - 1 because the loop's ++i then lands on the first character after the run.
                i = j - 1;
                continue;
            }
            if (c < 0x80) {
                switch (c) {
                case '&': raw("&amp;", 5); continue;
                case '<': raw("&lt;", 4); continue;
                case '>': raw("&gt;", 4); continue;
                case '"': raw("&quot;", 6); continue;
                // Line breaks and tabs go out as character references because the reader turns
                // literal ones into blanks (see value()), so only references make them round-trip.
                case '\n': raw("&#10;", 5); continue;
                case '\r': raw("&#13;", 5); continue;
                case '\t': raw("&#9;", 4); continue;
                default:
                    // Other C0 controls cannot appear in XML 1.0 in any form, so the whole value
                    // is refused and put() reports the field and row.
                    if (c < 0x20) return false;
                    ch(static_cast<char>(c));
                    continue;
                }
            }
            // A high surrogate must be followed by a low one. For example, D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
                return false;
            }
            // Encoded by code point range. For example, U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6)
            // and 0x80 | (0xE9 & 0x3F).
            char b[4];
            int k;
            if (c < 0x800) {
                b[0] = static_cast<char>(0xC0 | (c >> 6));
                b[1] = static_cast<char>(0x80 | (c & 0x3F));
                k = 2;
            } else if (c < 0x10000) {
                b[0] = static_cast<char>(0xE0 | (c >> 12));
                b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                b[2] = static_cast<char>(0x80 | (c & 0x3F));
                k = 3;
            } else {
                b[0] = static_cast<char>(0xF0 | (c >> 18));
                b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                b[3] = static_cast<char>(0x80 | (c & 0x3F));
                k = 4;
            }
            raw(b, k);
        }
        return true;
    }

    // Base-10 text with a minus sign when negative; 24 bytes holds any int64.
    void integer(int64_t v)
    {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        raw(b, r.ptr - b);
    }

    // Same text as Money::toString(): shortest exact form with '.'.
    void money(Money m)
    {
        const int64_t raw_ = m.raw();
        const bool neg = raw_ < 0;
        // The magnitude is taken in 128 bits so that negating the most negative raw value cannot
        // overflow.
        const unsigned __int128 a = neg ? -(__int128)raw_ : (__int128)raw_;
        const uint64_t ip = static_cast<uint64_t>(a / Money::kScale);
        uint64_t fp = static_cast<uint64_t>(a % Money::kScale);
        if (neg) ch('-');
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, ip);
        raw(b, r.ptr - b);
        if (fp) {
            // The fraction is padded to four digits and then stripped of trailing zeros; fp 50
            // becomes "0050", then "005", giving ".005". Because fp is nonzero, the trimming loop
            // stops at a nonzero digit.
            char f[5] = {char('0' + fp / 1000), char('0' + fp / 100 % 10), char('0' + fp / 10 % 10), char('0' + fp % 10), 0};
            int len = 4;
            while (f[len - 1] == '0') --len;
            ch('.');
            raw(f, len);
        }
    }

    // Copies the text out; the buffer keeps its contents.
    QByteArray take() const { return QByteArray(buf_.data(), static_cast<qsizetype>(buf_.size())); }
    const char* data() const { return buf_.data(); }
    size_t size() const { return buf_.size(); }
    void clear() { buf_.clear(); }

private:
    std::string buf_;
};

// Field names become attribute names: ASCII letters, digits, '_', '.' and
// '-', starting with a letter or '_'.
bool isXmlName(const QString& s)
{
    if (s.isEmpty()) return false;
    auto letter = [](char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(s[0].unicode())) return false;
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    }
    return true;
}

// Appends one value; false when it holds a character XML cannot carry.
bool writeValue(Out& o, const Value& v, FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        return o.escaped(v.is<QString>() ? v.get<QString>() : v.toString());
    case FieldType::Money:
        o.money(v.is<Money>() ? v.get<Money>() : v.toMoney());
        return true;
    case FieldType::Integer:
    case FieldType::LargeInt:
        o.integer(v.is<int32_t>() ? v.get<int32_t>() : v.toInt64());
        return true;
    case FieldType::Float:
        return o.escaped(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    case FieldType::Date:
        return o.escaped(v.toDate().toString(kDateFormat));
    case FieldType::DateTime:
        if (v.is<QDateTime>()) return o.escaped(v.get<QDateTime>().toString(kDateTimeFormat));
        return o.escaped(QDateTime(v.toDate(), QTime(0, 0)).toString(kDateTimeFormat));
    }
    return false;
}

} // namespace

// State shared by all Writer calls. defs is copied, and names holds each field name as UTF-8,
// computed once so that rows only copy bytes. rowNo counts rows from both row() and encoded(); it
// decides when ROWDATA opens and numbers the rows in error messages.
struct Writer::Impl {
    Impl(const std::vector<FieldDef>& d, size_t reserve) : defs(d), o(reserve) {}
    std::vector<FieldDef> defs;
    std::vector<QByteArray> names;
    Out o;
    // May be empty; then everything stays in o until take().
    std::function<void(const char*, qsizetype)> sink;
    int rowNo = 0;
    // Keeps finish() from writing the closing tags twice.
    bool finished = false;

    // One row's ROW element and line break; `no` names it in an error.
    void put(Out& to, const std::vector<Value>& row, int no) const;

    // Hands the buffer to the sink once it reaches 1 MiB, or unconditionally when all is true, and
    // then clears it. With a sink, take() after finish() therefore returns nothing. Without a sink
    // this does nothing.
    void pass(bool all)
    {
        if (sink && (all || o.size() >= (1 << 20))) {
            sink(o.data(), qsizetype(o.size()));
            o.clear();
        }
    }
};

// Every field name is checked before any text is produced, so a bad name throws before the sink
// ever sees output. The header only stays in the buffer until the first flush.
Writer::Writer(const std::vector<FieldDef>& defs, std::function<void(const char*, qsizetype)> sink, size_t reserve)
    : d_(std::make_unique<Impl>(defs, reserve))
{
    d_->sink = std::move(sink);
    Out& o = d_->o;
    for (const FieldDef& f : defs) {
        if (!isXmlName(f.name))
            throw DataSetError(QStringLiteral("O nome de campo '%1' não pode ser gravado no arquivo").arg(f.name).toStdString());
        d_->names.push_back(f.name.toUtf8());
    }
    // Fixed header; the reader requires exactly this element order.
    o.raw("<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\">\n <METADATA>\n  <FIELDS>\n");
    for (size_t i = 0; i < defs.size(); ++i) {
        const TypeName tn = typeName(defs[i].type);
        o.raw("   <FIELD attrname=\"");
        o.raw(d_->names[i].constData(), d_->names[i].size());
        o.raw("\" fieldtype=\"");
        o.raw(tn.fieldtype);
        o.ch('"');
        if (tn.subtype) {
            o.raw(" SUBTYPE=\"");
            o.raw(tn.subtype);
            o.ch('"');
        }
        // Only string fields carry WIDTH. The reader refuses a string field whose WIDTH is missing
        // or outside 1..kMaxWidth.
        if (defs[i].type == FieldType::String) {
            o.raw(" WIDTH=\"");
            o.integer(defs[i].size);
            o.ch('"');
        }
        o.raw("/>\n");
    }
    o.raw("  </FIELDS>\n  <PARAMS/>\n </METADATA>\n");
}

Writer::~Writer() = default;

// Null values are left out entirely, and the reader leaves such a slot as a default Value. The
// loop stops at the shorter of defs and row, so extra values are dropped. Attributes follow the
// order of defs, which lets the reader's hint in fieldFor match each one on the first comparison.
void Writer::Impl::put(Out& to, const std::vector<Value>& row, int no) const
{
    to.raw("  <ROW");
    for (size_t i = 0; i < defs.size() && i < row.size(); ++i) {
        const Value& v = row[i];
        if (v.isNull()) continue;
        to.ch(' ');
        to.raw(names[i].constData(), names[i].size());
        to.raw("=\"");
        if (!writeValue(to, v, defs[i].type))
            throw DataSetError(QStringLiteral("O campo %1 da linha %2 contém um caractere de controle que não pode ser gravado")
                                   .arg(defs[i].name).arg(no).toStdString());
        to.ch('"');
    }
    to.raw("/>\n");
}

void Writer::row(const std::vector<Value>& row)
{
    // Incremented first, so the first row opens ROWDATA and error messages count rows from 1.
    if (++d_->rowNo == 1)
        d_->o.raw(" <ROWDATA>\n");
    d_->put(d_->o, row, d_->rowNo);
    d_->pass(false);
}

// Produces the bytes row() would append, in a separate buffer, without touching the writer's count
// or output. encoded() appends such bytes later, and the caller supplies the row number used in
// errors.
QByteArray Writer::encode(const std::vector<Value>& row, int rowNo) const
{
    Out to(512);
    d_->put(to, row, rowNo);
    return to.take();
}

// The bytes are appended unchecked and counted as one row, so they must be a complete ROW element
// as encode() makes it.
void Writer::encoded(const char* bytes, qsizetype n)
{
    if (++d_->rowNo == 1)
        d_->o.raw(" <ROWDATA>\n");
    d_->o.raw(bytes, n);
    d_->pass(false);
}

// A packet without rows gets a self-closing ROWDATA, which the reader accepts like an empty pair.
// The final pass sends everything left to the sink.
void Writer::finish()
{
    if (d_->finished) return;
    d_->finished = true;
    d_->o.raw(d_->rowNo == 0 ? " <ROWDATA/>\n" : " </ROWDATA>\n");
    d_->o.raw("</DATAPACKET>\n");
    d_->pass(true);
}

// Does not call finish(); without it the text has no closing tags.
QByteArray Writer::take() { return d_->o.take(); }

QByteArray write(const std::vector<FieldDef>& defs, const Rows& rows)
{
    // Size estimate. For example, 3 fields and 100 rows give 256 + 192 + 100 * (16 + 72) = 9,248
    // bytes. Without a sink, the whole document is returned by take().
    Writer w(defs, {}, 256 + defs.size() * 64 + rows.size() * (16 + defs.size() * 24));
    for (const auto& row : rows)
        w.row(row);
    w.finish();
    return w.take();
}

// ---------------------------------------------------------------- reading

namespace {

// Views into the caller's QByteArray, valid only while it lives. plain lets value() convert the
// bytes directly, without expansion.
struct Attr {
    std::string_view name;
    const char* begin; // raw value, between the quotes
    const char* end;
    bool plain;        // no reference and no literal tab or line break
};

// Reused across nextTag() calls; name also points into the input.
struct Tag {
    enum Kind { Start, End } kind = Start;
    std::string_view name;
    std::vector<Attr> attrs;
};

// XML's four whitespace characters only.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Any byte from 0x80 up counts as a name character, so multibyte UTF-8 names pass here. Field
// names are then held to isXmlName in readField.
bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80; }
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Used for character references; isXmlChar has already ruled out surrogates and anything above
// U+10FFFF.
void appendUtf8(std::string& s, char32_t c)
{
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) { s += static_cast<char>(0xC0 | (c >> 6)); s += static_cast<char>(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One pass over the bytes with the cursor p_. begin_ is kept only for counting lines in error
// messages.
class Reader {
public:
    Reader(const QByteArray& xml, const QString& source)
        : begin_(xml.constData()), p_(xml.constData()), end_(xml.constData() + xml.size()), source_(source) {}

    // The required order is DATAPACKET, METADATA, FIELDS with FIELD children, an optional PARAMS,
    // the end of METADATA, an optional ROWDATA with ROW children, and the end of DATAPACKET. Each
    // row is handed to the callback when read, so rows before a later error have already been
    // delivered.
    void run(std::vector<FieldDef>& defs, const std::function<void(std::vector<Value>&&)>& rows)
    {
        checkEncoding();
        prolog();
        Tag t;
        expectStart(t, "DATAPACKET");
        expectStart(t, "METADATA");
        expectStart(t, "FIELDS");
        for (;;) {
            // A start tag here must be FIELD; the first end tag closes the loop and must be
            // </FIELDS>.
            need(t);
            if (t.kind != Tag::Start) break;
            if (t.name != "FIELD") unexpected(t, "FIELDS");
            readField(t, defs);
            expectEnd(t, "FIELD");
        }
        checkEnd(t, "FIELDS");
        // A structurally correct packet with no fields is still refused.
        if (defs.empty()) bad(QStringLiteral("o arquivo não define nenhum campo"));
        need(t);
        // PARAMS is optional, its attributes are only checked for duplicates, and it must have no
        // children.
        if (t.kind == Tag::Start && t.name == "PARAMS") {
            noDuplicates(t);
            expectEnd(t, "PARAMS");
            need(t);
        }
        checkEnd(t, "METADATA");
        need(t);
        // ROWDATA may be omitted when there are no rows.
        if (t.kind == Tag::Start) {
            if (t.name != "ROWDATA") unexpected(t, "DATAPACKET");
            noDuplicates(t);
            // Row attributes are matched against these byte names, built only once all fields are
            // known.
            prepareNames(defs);
            for (;;) {
                need(t);
                if (t.kind != Tag::Start) break;
                if (t.name != "ROW") unexpected(t, "ROWDATA");
                readRow(t, defs, rows);
                expectEnd(t, "ROW");
            }
            checkEnd(t, "ROWDATA");
            need(t);
        }
        checkEnd(t, "DATAPACKET");
        // After the packet only whitespace, comments and processing instructions may follow.
        if (nextTag(t)) bad(QStringLiteral("conteúdo após o fim do pacote de dados"));
    }

private:
    // ---- errors

    [[noreturn]] void bad(const QString& what) const
    {
        // The line is counted only when an error is raised, by counting '\n' up to p_. Callers
        // move p_ to the offending byte first so the number points at it.
        int line = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q)
            if (*q == '\n') ++line;
        fail(source_, QStringLiteral("%1 (linha %2)").arg(what).arg(line));
    }

    // Lossless because checkEncoding has validated all input as UTF-8.
    static QString str(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

    [[noreturn]] void unexpected(const Tag& t, const char* parent) const
    {
        bad(QStringLiteral("elemento <%1> inesperado dentro de <%2>").arg(str(t.name), QLatin1String(parent)));
    }

    // ---- lexical level

    // The whole text must be UTF-8 made of characters XML allows; after
    // this check every byte range converts to text without loss.
    void checkEncoding()
    {
        const unsigned char* q = reinterpret_cast<const unsigned char*>(begin_);
        const unsigned char* e = reinterpret_cast<const unsigned char*>(end_);
        // A byte order mark is skipped in both cursors, so parsing starts after it.
        if (e - q >= 3 && q[0] == 0xEF && q[1] == 0xBB && q[2] == 0xBF) {
            q += 3;
            p_ += 3;
        }
        while (q < e) {
            const unsigned char c = *q;
            if (c < 0x80) {
                // Controls other than tab, LF and CR are refused, with p_ moved onto the byte.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    p_ = reinterpret_cast<const char*>(q);
                    bad(QStringLiteral("não é um XML válido (caractere de controle)"));
                }
                ++q;
                continue;
            }
            int len;
            char32_t cp;
            // Lead bytes 0x80–0xBF and 0xF8–0xFF get len 0 and are refused. F5–F7 decode above
            // 0x10FFFF and fail isXmlChar.
            if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
            else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
            else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
            else { len = 0; cp = 0; }
            bool ok = len > 0 && e - q >= len;
            // For example, E2 82 AC gives cp 0x02, then 0x82, then 0x20AC.
            for (int k = 1; ok && k < len; ++k) {
                if ((q[k] & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (q[k] & 0x3F);
            }
            if (ok) {
                // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. isXmlChar
                // rejects encoded surrogates such as ED A0 80.
                const char32_t minimum = len == 2 ? 0x80 : (len == 3 ? 0x800 : 0x10000);
                ok = cp >= minimum && isXmlChar(cp);
            }
            if (!ok) {
                p_ = reinterpret_cast<const char*>(q);
                bad(QStringLiteral("o texto não está em UTF-8 válido"));
            }
            q += len;
        }
    }

    bool startsWith(const char* s) const
    {
        const size_t n = std::strlen(s);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_)) ++p_;
    }

    // The XML declaration, if any: only UTF-8 is accepted.
    void prolog()
    {
        // The declaration is recognised only at the very start, and only with whitespace after
        // "<?xml". Otherwise the text is left to nextTag, where "<?xmlfoo?>" is an ordinary
        // processing instruction.
        if (!startsWith("<?xml") || end_ - p_ < 6 || !isSpace(p_[5])) return;
        const char* close = static_cast<const char*>(memmem(p_, end_ - p_, "?>", 2));
        if (!close) bad(QStringLiteral("o arquivo está incompleto"));
        const std::string_view decl(p_ + 5, close - p_ - 5);
        // version is only looked for as a substring. The encoding value lies between the first
        // quote after "encoding" and the next matching quote; 'utf8' is accepted and "ISO-8859-1"
        // is refused.
        if (decl.find("version") == std::string_view::npos) bad(QStringLiteral("declaração XML sem versão"));
        const size_t enc = decl.find("encoding");
        if (enc != std::string_view::npos) {
            size_t q = decl.find_first_of("\"'", enc);
            const size_t qe = q == std::string_view::npos ? q : decl.find(decl[q], q + 1);
            if (q == std::string_view::npos || qe == std::string_view::npos)
                bad(QStringLiteral("declaração XML inválida"));
            const QString name = str(decl.substr(q + 1, qe - q - 1));
            if (name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0 &&
                name.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
                bad(QStringLiteral("codificação '%1' não suportada").arg(name));
        }
        p_ = close + 2;
    }

    std::string_view name()
    {
        const char* s = p_;
        // Throws when no name starts here; the name ends at the first byte that cannot be part of
        // one.
        if (p_ >= end_ || !isNameStart(static_cast<unsigned char>(*p_))) bad(QStringLiteral("não é um XML válido (nome esperado)"));
        while (p_ < end_ && isNameChar(static_cast<unsigned char>(*p_))) ++p_;
        return std::string_view(s, p_ - s);
    }

    // Next start or end tag; false at the end of the text. An empty-element
    // tag gives its start and then its end.
    bool nextTag(Tag& t)
    {
        // After an empty-element tag the queued end is returned here. t.name is left as it was, so
        // the caller must pass the same Tag to get the right name.
        if (pendingEnd_) {
            pendingEnd_ = false;
            t.kind = Tag::End;
            t.attrs.clear();
            return true;
        }
        for (;;) {
            skipSpace();
            if (p_ >= end_) return false;
            if (*p_ != '<') bad(QStringLiteral("texto inesperado no pacote de dados"));
            // The comment ends at the first "--", which must be followed by '>' because XML
            // forbids "--" inside a comment.
            if (startsWith("<!--")) {
                const char* close = static_cast<const char*>(memmem(p_ + 4, end_ - p_ - 4, "--", 2));
                if (!close) bad(QStringLiteral("o arquivo está incompleto"));
                if (end_ - close < 3 || close[2] != '>') { p_ = close; bad(QStringLiteral("não é um XML válido (comentário)")); }
                p_ = close + 3;
                continue;
            }
            // A target named xml, in any case, is refused here since the declaration belongs only
            // at the start. The target must be followed by whitespace or directly by "?>".
            if (startsWith("<?")) {
                p_ += 2;
                const std::string_view target = name();
                if (target.size() == 3 && QLatin1String(target.data(), 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
                    bad(QStringLiteral("declaração XML fora do lugar"));
                const char* close = static_cast<const char*>(memmem(p_, end_ - p_, "?>", 2));
                if (!close) bad(QStringLiteral("o arquivo está incompleto"));
                if (close != p_ && !isSpace(*p_)) bad(QStringLiteral("não é um XML válido (instrução)"));
                p_ = close + 2;
                continue;
            }
            // DOCTYPE, CDATA sections and every other declaration end up here.
            if (startsWith("<!")) bad(QStringLiteral("declarações de documento não são aceitas"));
            if (startsWith("</")) {
                p_ += 2;
                t.kind = Tag::End;
                t.name = name();
                t.attrs.clear();
                skipSpace();
                if (p_ >= end_) bad(QStringLiteral("o arquivo está incompleto"));
                if (*p_ != '>') bad(QStringLiteral("não é um XML válido (fim de elemento)"));
                ++p_;
                return true;
            }
            ++p_;
            t.kind = Tag::Start;
            t.name = name();
            t.attrs.clear();
            for (;;) {
                // Records whether whitespace came before the next attribute, since XML requires
                // it: a="1"b="2" is refused.
                const bool spaced = p_ < end_ && isSpace(*p_);
                skipSpace();
                if (p_ >= end_) bad(QStringLiteral("o arquivo está incompleto"));
                if (*p_ == '>') { ++p_; return true; }
                if (*p_ == '/') {
                    if (end_ - p_ < 2) bad(QStringLiteral("o arquivo está incompleto"));
                    if (p_[1] != '>') bad(QStringLiteral("não é um XML válido"));
                    p_ += 2;
                    // The start tag is returned now and its end is queued for the next call.
                    pendingEnd_ = true;
                    return true;
                }
                if (!spaced) bad(QStringLiteral("não é um XML válido (falta espaço entre atributos)"));
                Attr a;
                a.name = name();
                skipSpace();
                if (p_ >= end_) bad(QStringLiteral("o arquivo está incompleto"));
                if (*p_ != '=') bad(QStringLiteral("não é um XML válido ('=' esperado)"));
                ++p_;
                skipSpace();
                if (p_ >= end_) bad(QStringLiteral("o arquivo está incompleto"));
                const char quote = *p_;
                if (quote != '"' && quote != '\'') bad(QStringLiteral("não é um XML válido (aspas esperadas)"));
                ++p_;
                a.begin = p_;
                a.plain = true;
                while (p_ < end_ && *p_ != quote) {
                    const char c = *p_;
                    if (c == '<') bad(QStringLiteral("não é um XML válido ('<' dentro de um valor)"));
                    // '&' or a literal tab or line break sends the value through the slow path in
                    // value(); '>' is allowed as it is.
                    if (c == '&' || c == '\t' || c == '\n' || c == '\r') a.plain = false;
                    ++p_;
                }
                if (p_ >= end_) bad(QStringLiteral("o arquivo está incompleto"));
                a.end = p_;
                ++p_;
                t.attrs.push_back(a);
            }
        }
    }

    void need(Tag& t)
    {
        // The text ended where a tag was still required.
        if (!nextTag(t)) bad(QStringLiteral("o arquivo está incompleto"));
    }

    void expectStart(Tag& t, const char* nm)
    {
        need(t);
        if (t.kind != Tag::Start || t.name != nm)
            bad(QStringLiteral("esperava o elemento <%1>").arg(QLatin1String(nm)));
        // Every expected start tag is checked for repeated attribute names. ROW attributes are
        // checked in readRow instead, through seen_.
        noDuplicates(t);
    }

    void checkEnd(const Tag& t, const char* nm) const
    {
        // A start tag where an end was expected is reported as an unexpected child of nm.
        if (t.kind == Tag::Start) unexpected(t, nm);
        if (t.name != nm) bad(QStringLiteral("esperava o fim do elemento <%1>").arg(QLatin1String(nm)));
    }

    void expectEnd(Tag& t, const char* nm)
    {
        need(t);
        checkEnd(t, nm);
    }

    void noDuplicates(const Tag& t) const
    {
        // Copies the names, sorts them and looks for equal neighbours; the comparison is exact,
        // byte for byte.
        std::vector<std::string_view> names;
        names.reserve(t.attrs.size());
        for (const Attr& a : t.attrs) names.push_back(a.name);
        std::sort(names.begin(), names.end());
        const auto dup = std::adjacent_find(names.begin(), names.end());
        if (dup != names.end()) bad(QStringLiteral("atributo %1 repetido").arg(str(*dup)));
    }

    // Attribute value after reference expansion and normalisation (literal
    // tabs and line breaks become blanks; references keep what they stand for).
    QString value(const Attr& a)
    {
        // No references and no literal breaks, so the bytes are already the value.
        if (a.plain) return QString::fromUtf8(a.begin, a.end - a.begin);
        std::string out;
        out.reserve(a.end - a.begin);
        for (const char* q = a.begin; q < a.end;) {
            const char c = *q;
            if (c == '\r') {
                out += ' ';
                // A CR LF pair becomes a single blank, like a lone CR or LF. A reference such as
                // &#10; keeps the real line break.
                q += (q + 1 < a.end && q[1] == '\n') ? 2 : 1;
                continue;
            }
            if (c == '\n' || c == '\t') { out += ' '; ++q; continue; }
            if (c != '&') { out += c; ++q; continue; }
            const char* semi = static_cast<const char*>(std::memchr(q, ';', a.end - q));
            if (!semi) { p_ = q; bad(QStringLiteral("não é um XML válido (referência sem ';')")); }
            const std::string_view ref(q + 1, semi - q - 1);
            if (ref == "amp") out += '&';
            else if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                // Only lowercase 'x' marks hexadecimal; "&#X41;" is read as decimal and refused.
                // from_chars fails on values beyond 32 bits, and isXmlChar then rejects code
                // points outside XML.
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                uint32_t cp = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
                if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !isXmlChar(cp)) {
                    p_ = q;
                    bad(QStringLiteral("não é um XML válido (referência de caractere inválida)"));
                }
                appendUtf8(out, cp);
            } else {
                p_ = q;
                bad(QStringLiteral("não é um XML válido (entidade desconhecida)"));
            }
            q = semi + 1;
        }
        return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
    }

    // ---- structure

    void readField(const Tag& t, std::vector<FieldDef>& defs)
    {
        // Attributes other than the four known ones are ignored.
        noDuplicates(t);
        QString name, type, sub, width;
        bool hasWidth = false;
        for (const Attr& a : t.attrs) {
            if (a.name == "attrname") name = value(a);
            else if (a.name == "fieldtype") type = value(a);
            else if (a.name == "SUBTYPE") sub = value(a);
            else if (a.name == "WIDTH") { width = value(a); hasWidth = true; }
        }
        if (name.isEmpty()) bad(QStringLiteral("campo sem nome"));
        if (!isXmlName(name)) bad(QStringLiteral("nome de campo inválido '%1'").arg(name.left(60)));
        // Names must differ even when case is ignored ("Total" and "TOTAL" clash), matching
        // fieldFor's case-insensitive fallback.
        if (!fieldNames_.insert(name.toCaseFolded()).second)
            bad(QStringLiteral("o campo %1 está definido duas vezes").arg(name));
        FieldDef f;
        f.name = name;
        // string.uni, i2 and WideText are read as well, though the writer never produces them.
        if (type == u"string" || type == u"string.uni") {
            f.type = FieldType::String;
            bool ok = false;
            // A missing WIDTH leaves ok false, so the field is refused.
            f.size = hasWidth ? width.toInt(&ok) : 0;
            if (!ok || f.size <= 0 || f.size > kMaxWidth)
                bad(QStringLiteral("tamanho inválido para o campo %1").arg(name));
        } else if (type == u"i4" || type == u"i2") {
            f.type = FieldType::Integer;
        } else if (type == u"i8") {
            f.type = FieldType::LargeInt;
        } else if (type == u"r8") {
            f.type = sub == u"Money" ? FieldType::Money : FieldType::Float;
        } else if (type == u"bin.hex" && (sub == u"Text" || sub == u"WideText")) {
            f.type = FieldType::Memo;
        } else if (type == u"date") {
            f.type = FieldType::Date;
        } else if (type == u"dateTime") {
            f.type = FieldType::DateTime;
        } else {
            bad(QStringLiteral("tipo de campo desconhecido '%1' no campo %2").arg(type, name));
        }
        defs.push_back(f);
    }

    void prepareNames(const std::vector<FieldDef>& defs)
    {
        names_.clear();
        // The UTF-8 bytes let fieldFor compare attribute names without converting them.
        for (const FieldDef& f : defs) names_.push_back(f.name.toUtf8());
    }

    // Tries the hint first (the field after the previous attribute), then an exact byte match,
    // then a case-insensitive one. Returns -1 when nothing matches.
    int fieldFor(std::string_view nm, int hint) const
    {
        const int n = static_cast<int>(names_.size());
        auto same = [&](int i) {
            return static_cast<size_t>(names_[i].size()) == nm.size() && std::memcmp(names_[i].constData(), nm.data(), nm.size()) == 0;
        };
        if (hint >= 0 && hint < n && same(hint)) return hint;
        for (int i = 0; i < n; ++i)
            if (same(i)) return i;
        const QString s = str(nm);
        for (int i = 0; i < n; ++i)
            if (QString::fromUtf8(names_[i]).compare(s, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    std::optional<Value> parseValue(const Attr& a, const FieldDef& f)
    {
        // Numbers are plain ASCII: parsed straight from the bytes.
        const std::string_view raw(a.begin, a.end - a.begin);
        switch (f.type) {
        case FieldType::String: {
            QString s = value(a);
            // Length is counted in UTF-16 units. readField guarantees a positive size for string
            // fields, so this check always applies.
            if (f.size > 0 && s.size() > f.size) return std::nullopt;
            return Value(std::move(s));
        }
        case FieldType::Memo: return Value(value(a));
        case FieldType::Money: {
            // A money value containing a reference or a literal line break is refused.
            if (!a.plain) return std::nullopt;
            if (auto m = fastMoney(raw)) return Value(*m);
            // Values the fast path declines reach Money::parse only without surrounding blanks and
            // with at most 40 bytes.
            if (raw.empty() || raw.size() > 40 || isSpace(raw.front()) || isSpace(raw.back())) return std::nullopt;
            const QString s = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
            auto m = Money::parse(s);
            if (!m) return std::nullopt;
            return Value(*m);
        }
        case FieldType::Integer: {
            int32_t v = 0;
            // from_chars accepts no '+', no blanks and nothing out of range, and the value must
            // use up every byte.
            const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
            if (raw.empty() || r.ec != std::errc() || r.ptr != raw.data() + raw.size()) return std::nullopt;
            return Value(v);
        }
        case FieldType::LargeInt: {
            int64_t v = 0;
            const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
            if (raw.empty() || r.ec != std::errc() || r.ptr != raw.data() + raw.size()) return std::nullopt;
            return Value(v);
        }
        case FieldType::Float: {
            double v = 0;
            const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
            if (raw.empty() || r.ec != std::errc() || r.ptr != raw.data() + raw.size()) return std::nullopt;
            return Value(v);
        }
        case FieldType::Date: {
            const QString t = value(a);
            QDate d = QDate::fromString(t, kDateFormat);
            // The compact form is tried first, then ISO.
            if (!d.isValid()) d = QDate::fromString(t, Qt::ISODate);
            if (!d.isValid()) return std::nullopt;
            return Value(d);
        }
        case FieldType::DateTime: {
            const QString t = value(a);
            QDateTime d = QDateTime::fromString(t, kDateTimeFormat);
            if (!d.isValid()) d = QDateTime::fromString(t, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!d.isValid()) return std::nullopt;
            return Value(d);
        }
        }
        return std::nullopt;
    }

    // "-123.4567": optional '-', digits, optional '.' and one to four digits.
    static std::optional<Money> fastMoney(std::string_view s)
    {
        size_t i = 0;
        const bool neg = !s.empty() && s[0] == '-';
        if (neg) ++i;
        const size_t intStart = i;
        uint64_t ip = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (i - intStart >= 15) return std::nullopt; // leave big ones to the general parser
            ip = ip * 10 + static_cast<uint64_t>(s[i] - '0');
            ++i;
        }
        if (i == intStart) return std::nullopt;
        uint64_t fp = 0;
        int fd = 0;
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9' && fd < 4) {
                fp = fp * 10 + static_cast<uint64_t>(s[i] - '0');
                ++fd;
                ++i;
            }
            if (fd == 0) return std::nullopt;
        }
        if (i != s.size()) return std::nullopt;
        for (; fd < 4; ++fd) fp *= 10;
        const int64_t raw = static_cast<int64_t>(ip * Money::kScale + fp);
        return Money::fromRaw(neg ? -raw : raw);
    }

    void readRow(const Tag& t, const std::vector<FieldDef>& defs, const std::function<void(std::vector<Value>&&)>& rows)
    {
        // Fields with no attribute keep a default Value.
        std::vector<Value> row(defs.size());
        // One reused buffer marks the fields already given in this row.
        seen_.assign(defs.size(), 0);
        int hint = 0;
        for (const Attr& a : t.attrs) {
            const int i = fieldFor(a.name, hint);
            if (i < 0) bad(QStringLiteral("a linha %1 tem o valor '%2', que não é um campo").arg(rowNo_ + 1).arg(str(a.name)));
            // A repeat also counts when two attribute names reach the same field through the
            // case-insensitive match.
            if (seen_[i]) bad(QStringLiteral("a linha %1 repete o campo %2").arg(rowNo_ + 1).arg(defs[i].name));
            seen_[i] = 1;
            auto v = parseValue(a, defs[i]);
            if (!v)
                bad(QStringLiteral("valor inválido '%1' no campo %2 da linha %3")
                        .arg(value(a).left(60), defs[i].name).arg(rowNo_ + 1));
            row[i] = std::move(*v);
            // A row written in field order finds each next field on its first comparison.
            hint = i + 1;
        }
        ++rowNo_;
        rows(std::move(row));
    }

    const char* begin_;
    size_t rowNo_ = 0;
    const char* p_;
    const char* end_;
    QString source_;
    // Set by an empty-element tag until its end has been returned.
    bool pendingEnd_ = false;
    std::vector<QByteArray> names_;
    std::vector<char> seen_;
    // Case-folded field names seen so far, used to catch duplicates.
    std::set<QString> fieldNames_;
};

} // namespace

void read(const QByteArray& xml, const QString& source, std::vector<FieldDef>& defs, Rows& rows)
{
    // On an error, rows keeps the rows read before it.
    rows.clear();
    read(xml, source, defs, [&rows](std::vector<Value>&& row) { rows.push_back(std::move(row)); });
}

void read(const QByteArray& xml, const QString& source, std::vector<FieldDef>& defs,
          const std::function<void(std::vector<Value>&&)>& eachRow)
{
    // A new Reader on each call, so no state carries over from an earlier read.
    defs.clear();
    Reader r(xml, source);
    r.run(defs, eachRow);
}

} // namespace datapacket

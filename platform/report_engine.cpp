// Report engine: runs the bands over the datasets and lays them out on pages.
#include "report.h"
#include "report_render.h"

#include "dataset.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <map>

// ---- formats -----------------------------------------------------------------

namespace reportfmt {

// Returns one static 4×4 image whose resolution comes from kMeasureDpi, converted to dots per
// metre by dividing by 0.0254. Every font metric and text layout in the engine is measured on it,
// so line breaks and shrunken sizes do not depend on the screen the program runs on. The image is
// created on the first call.
QPaintDevice* measureDevice()
{
    static QImage img = [] {
        QImage i(4, 4, QImage::Format_ARGB32);
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

namespace {

// Removes every single and double quote, so a quoted literal such as "'Total: '" in a format
// section keeps its text without the quotes.
QString unquote(QString s)
{
    s.remove('"');
    s.remove('\'');
    return s;
}

// Number in a format section such as "#,0.00", "-#,0.00", "0", "#,0.##".
QString formatNumberSection(const QString& sec, Money m, bool absolute, int* decimalsOut, bool* groupingOut)
{
    // The number pattern runs from the first to the last of the characters '#', '0', ',' and '.'.
    // Everything before it is the prefix and everything after it is the suffix. For example,
    // "-#,0.00" gives the prefix "-", the pattern "#,0.00" and an empty suffix.
    const QString numChars = QStringLiteral("#0,.");
    qsizetype start = -1, end = -1;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        if (numChars.contains(sec[i])) {
            if (start < 0) start = i;
            end = i;
        }
    }
    // A section with none of those characters is literal text only, such as a third section that
    // reads "zero". It prints without the value.
    if (start < 0) {
        if (groupingOut) *groupingOut = false;
        return unquote(sec); // literal only
    }
    const QString prefix = unquote(sec.left(start));
    const QString suffix = unquote(sec.mid(end + 1));
    const QString num = sec.mid(start, end - start + 1);
    // A ',' anywhere in the pattern turns on thousands grouping. After the '.', each '0' is a
    // fixed decimal and each '#' is an optional one. For example, "#,0.0#" gives zeros=1 and
    // hashes=1, so it shows 2 decimals.
    const bool grouping = num.contains(',');
    const qsizetype dot = num.indexOf('.');
    int zeros = 0, hashes = 0;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < num.size(); ++i) {
            if (num[i] == '0') ++zeros;
            else if (num[i] == '#') ++hashes;
        }
    }
    // The decimals are capped at 4, however many digits the pattern lists.
    const int decimals = std::min(4, zeros + hashes);
    // The negative section supplies its own sign through its prefix, so the value is made positive
    // first. With "-#,0.00", the value -0.57 becomes 0.57, is formatted as "0,57" and gets the
    // prefix, giving "-0,57".
    if (absolute && m < Money()) m = -m;
    QString s = m.formatBr(decimals);
    // formatBr groups thousands with '.'. A pattern without ',' removes those dots, so "1.234,56"
    // becomes "1234,56".
    if (!grouping) s.remove('.');
    // Trailing zeros are dropped only in the optional '#' positions, and a comma left dangling
    // goes too. With "#,0.0#", 1.50 prints "1,5". With "0.##", 3.00 prints "3,", which then
    // becomes "3".
    if (hashes > 0 && decimals > 0) {
        int optional = decimals - zeros;
        while (optional-- > 0 && s.endsWith('0')) s.chop(1);
        if (s.endsWith(',')) s.chop(1);
    }
    if (decimalsOut) *decimalsOut = decimals;
    if (groupingOut) *groupingOut = grouping;
    return prefix + s + suffix;
}

// Maps 'm' to Qt's month letter 'M' and 'n' to Qt's minute letter 'm'. Every other character
// passes through unchanged and is then read by QDate/QDateTime::toString.
QString delphiDateFormat(const QString& f)
{
    // dd/mm/yyyy hh:nn:ss -> dd/MM/yyyy hh:mm:ss
    QString out;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == 'm') out += 'M';
        else if (c == 'n') out += 'm';
        else out += c;
    }
    return out;
}

} // namespace

// Produces the display text of a value. The optional outputs tell whether it is numeric, its
// number (rounded as printed), its decimals and whether it is grouped. textOps copies them into
// each text ReportOp. A null value returns empty text with isNumber false, and leaves the other
// outputs untouched.
QString formatValue(const Value& v, const QString& format, bool* isNumber, double* number, int* decimals,
                    bool* grouped)
{
    if (isNumber) *isNumber = false;
    if (v.isNull()) return {};
    std::optional<Money> money;
    double d = 0;
    bool numeric = true;
    // Money, int32 and int64 values become Money. An int64 that Money::fromUnits rejects keeps
    // only its double. A double becomes Money only when it is finite and below 9e14 in size;
    // otherwise the format is not applied and the double is printed with 15 significant digits.
    if (v.is<Money>()) money = v.get<Money>();
    else if (v.is<int32_t>()) money = Money::fromUnits(v.get<int32_t>());
    else if (v.is<int64_t>()) {
        try { money = Money::fromUnits(v.get<int64_t>()); } catch (const std::exception&) {}
        d = static_cast<double>(v.get<int64_t>());
    } else if (v.is<double>()) {
        d = v.get<double>();
        if (std::isfinite(d) && std::fabs(d) < 9e14) money = Money::fromDouble(d);
    } else numeric = false;

    if (numeric) {
        int dec = 2;
        bool grouping = false; // without a format: digits only
        QString s;
        // Without a format (or without Money), integers print their plain text with 0 decimals
        // reported. Money prints its own text with '.' turned into ',' and reports 4 decimals. No
        // grouping is applied in any of these cases.
        if (format.isEmpty() || !money) {
            if (v.is<int32_t>() || v.is<int64_t>()) { s = v.toString(); dec = 0; }
            else if (money) { s = money->toString().replace('.', ','); dec = 4; }
            else s = QString::number(d, 'g', 15).replace('.', ',');
        } else {
            // The sections are positive;negative;zero. A negative value uses the second section
            // with its absolute value; an empty second section falls back to the first section
            // with the sign kept. Zero uses the third section when there is one, and an empty
            // third section prints nothing. For example, -1234.5 with "#,0.00;-#,0.00" prints
            // "-1.234,50".
            const QStringList sections = format.split(';');
            const Money m = *money;
            if (m < Money() && sections.size() >= 2) {
                if (sections[1].isEmpty()) s = formatNumberSection(sections[0], m, false, &dec, &grouping);
                else s = formatNumberSection(sections[1], m, true, &dec, &grouping);
            } else if (m.isZero() && sections.size() >= 3) {
                s = sections[2].isEmpty() ? QString() : formatNumberSection(sections[2], m, false, &dec, &grouping);
            } else {
                s = formatNumberSection(sections[0], m, false, &dec, &grouping);
            }
        }
        // With a format, the number reported is the Money rounded to the decimals actually shown,
        // so exports that carry the number agree with the printed text. Without a format, the
        // unrounded Money is reported.
        if (money) d = (format.isEmpty() ? *money : money->rounded(dec)).toDouble();
        if (isNumber) *isNumber = true;
        if (number) *number = d;
        if (decimals) *decimals = dec;
        if (grouped) *grouped = grouping;
        return s;
    }
    // Dates default to dd/MM/yyyy, and date-times add hh:mm:ss. A given format is translated by
    // delphiDateFormat.
    if (v.is<QDate>()) {
        const QDate dt = v.get<QDate>();
        return dt.toString(format.isEmpty() ? QStringLiteral("dd/MM/yyyy") : delphiDateFormat(format));
    }
    if (v.is<QDateTime>()) {
        const QDateTime dt = v.get<QDateTime>();
        return dt.toString(format.isEmpty() ? QStringLiteral("dd/MM/yyyy hh:mm:ss") : delphiDateFormat(format));
    }
    // Any other type prints as its own text form.
    return v.toString();
}

// Builds the QFont at an explicit point size, which may differ from f.size after shrinking.
// Hinting is switched off so that widths measured on the measuring image do not depend on hinting.
QFont qfont(const ReportFont& f, double size)
{
    QFont q(f.family);
    q.setPointSizeF(size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

} // namespace reportfmt

// ---- layout ------------------------------------------------------------------

namespace {

// The floor that fit="shrink" stops at, in points. Text that still does not fit at this size is
// wrapped.
constexpr double kMinFontSize = 4.0;
// The tolerance in mm for layout comparisons, so tiny rounding differences neither move an element
// nor break a page.
constexpr double kEps = 0.01;

// Millimetres and measuring-device pixels convert through kMeasureDpi, at 25.4 mm per inch.
double pxToMm(double px) { return px * 25.4 / reportfmt::kMeasureDpi; }
double mmToPx(double mm) { return mm * reportfmt::kMeasureDpi / 25.4; }

// The result of layoutText: the final lines, the font size chosen after any shrinking, and the
// height of one line in mm.
struct TextLines {
    QStringList lines;
    double size = 8;
    double lineHeight = 0; // mm
};

// Splits the text into paragraphs after normalising CR LF and CR to LF. Each paragraph is laid out
// with QTextLayout at widthPx, breaking at word boundaries, or inside a word too long for the
// width. An empty paragraph yields one empty line, so blank lines keep their height. The width is
// clamped to at least 1 px, so a zero width still ends the layout.
QStringList wrapLines(const QString& text, const QFont& font, double widthPx)
{
    QStringList out;
    const QStringList paras = QString(text).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (const QString& para : paras) {
        if (para.isEmpty()) { out << QString(); continue; }
        QTextLayout layout(para, font, reportfmt::measureDevice());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // Each line's text is taken from the paragraph by its start and length, and the
            // trailing spaces where the break fell are cut off.
            line.setLineWidth(std::max(1.0, widthPx));
            QString piece = para.mid(line.textStart(), line.textLength());
            while (piece.endsWith(' ')) piece.chop(1);
            out << piece;
        }
        layout.endLayout();
    }
    return out;
}

// With Shrink and a positive width, the font steps down 0.25 pt at a time until the widest
// paragraph fits within the width plus 0.5 px, or 4 pt is reached. For example, 8 pt text 10% too
// wide ends near 7.25 pt. The text is then wrapped at the chosen size. A width of 0 or less leaves
// the paragraphs as lines, without shrinking or wrapping.
TextLines layoutText(const QString& text, const ReportFont& f, double widthMm, ReportFit fit)
{
    TextLines t;
    t.size = f.size;
    const double widthPx = mmToPx(widthMm);
    QStringList paras = QString(text).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    if (fit == ReportFit::Shrink && widthMm > 0) {
        auto widest = [&](double size) {
            QFontMetricsF fm(reportfmt::qfont(f, size), reportfmt::measureDevice());
            double w = 0;
            for (const QString& p : paras) w = std::max(w, fm.horizontalAdvance(p));
            return w;
        };
        while (t.size > kMinFontSize && widest(t.size) > widthPx + 0.5) t.size = std::max(kMinFontSize, t.size - 0.25);
    }
    const QFont font = reportfmt::qfont(f, t.size);
    QFontMetricsF fm(font, reportfmt::measureDevice());
    t.lineHeight = pxToMm(fm.lineSpacing());
    if (widthMm <= 0) t.lines = paras;
    else t.lines = wrapLines(text, font, widthPx);
    return t;
}

// Rich text is laid out on the same measuring device with no document margin, at the element's
// width. The content is loaded as HTML only when Qt::mightBeRichText judges it so, otherwise as
// plain text. richHeight and richBreak both use this function, so the measured height and the
// break points agree.
std::unique_ptr<QTextDocument> richDocument(const QString& content, const ReportFont& f, double widthMm)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(reportfmt::measureDevice());
    doc->setDefaultFont(reportfmt::qfont(f, f.size));
    doc->setDocumentMargin(0);
    if (Qt::mightBeRichText(content)) doc->setHtml(content);
    else doc->setPlainText(content);
    doc->setTextWidth(mmToPx(widthMm));
    return doc;
}

// Largest position (mm, from the document's top) not after `limit` where a
// text line ends, so a page break does not cut a line in half.
double richBreak(const ReportOp& op, double limitMm)
{
    // clipTop is how far into the document earlier pages have already printed, so the search
    // starts there. When no line ends between clipTop and the limit, clipTop itself comes back and
    // the caller sees a part of zero height.
    auto doc = richDocument(op.text, op.font, op.rect.width());
    const double from = op.clipTop;
    double best = from;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF br = doc->documentLayout()->blockBoundingRect(b);
        QTextLayout* l = b.layout();
        for (int i = 0; i < l->lineCount(); ++i) {
            const QTextLine line = l->lineAt(i);
            // A line's bottom, measured from the document's top, is its block's top plus the
            // line's y and height, converted from px to mm.
            const double bottom = pxToMm(br.top() + line.y() + line.height());
            if (bottom <= limitMm + kEps && bottom > best) best = bottom;
        }
    }
    return best;
}

// The full laid-out height of the content in mm. It is used as the height of a rich-text element
// before any page split.
double richHeight(const QString& content, const ReportFont& f, double widthMm)
{
    auto doc = richDocument(content, f, widthMm);
    return pxToMm(doc->size().height());
}

// A horizontal slice of output that pagination places as a unit. newPageBefore asks for a fresh
// page. keepWithNext holds the strip in pending_ until the next strip arrives, as for titles and
// group headers. pageSection decides which header and footer any page it opens gets.
struct Strip {
    double height = 0;
    std::vector<ReportOp> ops; // y relative to the strip's top
    bool newPageBefore = false;
    bool keepWithNext = false;
    const ReportSection* pageSection = nullptr;
};

// Moves every op's rectangle; placeStrip uses it to lift the remainder of a split strip to its own
// top.
void translate(std::vector<ReportOp>& ops, double dx, double dy)
{
    for (ReportOp& op : ops) op.rect.translate(dx, dy);
}

// Performs one layout run of a report into a ReportDocument. Bands run their events and are laid
// out into strips, and strips are paginated onto pages. Report::generate builds a new Engine each
// time, so all paginator state starts fresh.
class Engine {
public:
    Engine(Report& r, ReportDocument& doc) : r_(r), doc_(doc) {}

    // Captures the date and time once, so every {date} and {time} in the run agrees. It then
    // collects the variables of all sections and renders the main section at the left margin.
    // Strips still held by keepWithNext are flushed, and a page is opened when nothing was
    // printed, so even an empty report has one page. Finally the last page is closed, which draws
    // its footer.
    void run()
    {
        doc_.pages.clear();
        doc_.widthMm = r_.pageWidthMm();
        doc_.heightMm = r_.pageHeightMm();
        doc_.paper = r_.paper;
        doc_.orientation = r_.orientation;
        doc_.title = r_.caption.isEmpty() ? r_.name : r_.caption;
        today_ = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        now_ = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        for (ReportSection* s : r_.sections()) collectVariables(*s);
        ReportSection& main = r_.main();
        renderSection(main, r_.marginLeft, &main);
        flushPending();
        if (!pageOpen_) openPage(&main);
        closePage();
    }

private:
    Report& r_;
    ReportDocument& doc_;
    QString today_, now_;
    // Every variable element of every section, in band order. It serves the page resets and,
    // filtered by section, the aggregates.
    std::vector<ReportElement*> allVariables_;

    // paginator state
    bool pageOpen_ = false;
    bool bodyUsed_ = false;
    double cursor_ = 0;
    const ReportSection* pageSection_ = nullptr;
    // pending_ holds strips kept with the next one. capture_ is a stack of column buffers: while
    // it is non-empty, pushed strips go to the innermost buffer instead of to pages. forceNewPage_
    // makes the next pushed strip start a page.
    std::vector<Strip> pending_;
    std::vector<std::vector<Strip>*> capture_;
    bool forceNewPage_ = false;

    // ---- variables -----------------------------------------------------
    void collectVariables(ReportSection& s)
    {
        auto scan = [&](ReportBand* b) {
            if (!b) return;
            for (const auto& e : b->elements)
                if (e->kind == ReportElement::Kind::Variable) allVariables_.push_back(e.get());
        };
        scan(s.pageHeader.get());
        scan(s.title.get());
        for (ReportGroup& g : s.groups) { scan(g.header.get()); scan(g.footer.get()); }
        scan(s.detail.get());
        scan(s.summary.get());
        scan(s.pageFooter.get());
    }

    // Returns the sum/count variables whose band belongs to this very section, so a sub-report's
    // totals are kept apart from the main report's.
    std::vector<ReportElement*> aggregatesOf(const ReportSection& s) const
    {
        std::vector<ReportElement*> out;
        for (ReportElement* v : allVariables_)
            if (v->aggregate != ReportElement::Aggregate::None && v->band && v->band->section == &s) out.push_back(v);
        return out;
    }

    // Clears to null only the variables whose resetOn equals the key, ignoring case. The keys used
    // are "report", "page" and "group:<name>".
    void resetVariables(const std::vector<ReportElement*>& vars, const QString& resetOn)
    {
        for (ReportElement* v : vars)
            if (v->resetOn.compare(resetOn, Qt::CaseInsensitive) == 0) v->value = Value();
    }

    // ---- data access -------------------------------------------------------
    ClientDataSet* dataSetFor(const ReportElement& e) const
    {
        // An element naming its own pipeline must have a dataset bound to it, otherwise
        // ReportError names both. Without a pipeline, the element uses its section's dataset,
        // which may be null.
        if (!e.dataSetName.isEmpty()) {
            ClientDataSet* ds = r_.boundDataSet(e.dataSetName);
            if (!ds)
                throw ReportError(QStringLiteral("A fonte de dados \"%1\" do elemento \"%2\" não foi associada a uma tabela.")
                                      .arg(e.dataSetName, e.name).toStdString());
            return ds;
        }
        return e.band && e.band->section ? e.band->section->dataSet : nullptr;
    }

    // Returns a null value when there is no dataset. An unknown field is tolerated, also as null,
    // only when the dataset is inactive and has no fields defined; otherwise it raises
    // ReportError. recNo is 1-based while valueAt takes a 0-based row, hence the -1. A dataset
    // that is inactive or not on a row reads as null.
    static Value currentValue(ClientDataSet* ds, const QString& field, const QString& who)
    {
        if (!ds) return {};
        const int idx = ds->fieldIndex(field);
        if (idx < 0) {
            if (!ds->active() && ds->fieldCount() == 0) return {};
            throw ReportError(QStringLiteral("O campo \"%1\" usado por \"%2\" não existe na tabela %3.")
                                  .arg(field, who, ds->name()).toStdString());
        }
        if (!ds->active() || ds->recNo() < 1) return {};
        return ds->valueAt(ds->recNo() - 1, idx);
    }

    // ---- bands -------------------------------------------------------------
    // Lays out a band (no sub-reports) into a strip whose ops are at x offset
    // `xOff` (page mm) and y relative to the strip's top. Returns false when
    // the band is hidden.
    bool layoutPlain(const std::vector<ReportElement*>& elems, double designHeight, double xOff, double yBase,
                     Strip& out)
    {
        // laidH is the element's height after layout, which is larger for wrapped text. shift is
        // how far grown elements above push it down.
        struct Placed {
            ReportElement* e;
            double laidH;
            std::vector<ReportOp> ops; // relative to the element's top
            double shift = 0;
        };
        std::vector<Placed> placed;
        for (ReportElement* e : elems) {
            // Hidden elements and sub-reports are skipped here; sub-reports are laid out by
            // printBandWithSubReports.
            if (!e->visible || e->kind == ReportElement::Kind::SubReport) continue;
            Placed p{e, e->height, {}};
            layoutElement(*e, xOff, p.ops, p.laidH);
            placed.push_back(std::move(p));
        }
        // Elements below a grown element move down with it.
        std::vector<size_t> order(placed.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Elements are taken by design y; the stable sort keeps layout order for equal y. An
        // earlier element that grew, and whose design bottom is at or above this element's top,
        // pushes it down by its own shift plus its growth. For example, a memo at y=2, h=4 laid
        // out to 10 grows by 6, so a label at y=6 moves to 12, while a label at y=3 beside it
        // stays put.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placed[a].e->y < placed[b].e->y; });
        double maxGrowth = 0;
        for (size_t oi = 0; oi < order.size(); ++oi) {
            Placed& p = placed[order[oi]];
            for (size_t oj = 0; oj < oi; ++oj) {
                const Placed& a = placed[order[oj]];
                const double growth = a.laidH - a.e->height;
                if (growth > kEps && p.e->y >= a.e->y + a.e->height - kEps)
                    p.shift = std::max(p.shift, a.shift + growth);
            }
            // The band grows by the largest shift plus own growth. An 8 mm band whose memo grows 6
            // mm becomes 14 mm.
            maxGrowth = std::max(maxGrowth, p.shift + std::max(0.0, p.laidH - p.e->height));
        }
        const double height = std::max(0.0, designHeight) + maxGrowth;
        for (Placed& p : placed) {
            // yBase is the top of the band segment being laid out, so a band split around
            // sub-reports yields ops relative to each strip's own top.
            const double top = p.e->y - yBase + p.shift;
            for (ReportOp op : p.ops) {
                // Rectangles and vertical lines marked stretchWithBand are lengthened by the
                // band's growth, so frames still enclose grown text.
                if (p.e->stretchWithBand && (p.e->kind == ReportElement::Kind::Rect || p.e->vertical))
                    op.rect.setHeight(op.rect.height() + (height - designHeight));
                op.rect.translate(0, top);
                out.ops.push_back(std::move(op));
            }
        }
        out.height = std::max(out.height, height);
        // The strip is at least as tall as its lowest op, so wrapped text that extends past the
        // band's design height is not cut off.
        for (const ReportOp& op : out.ops) out.height = std::max(out.height, op.rect.bottom());
        return true;
    }

    void textOps(const ReportElement& e, const QString& text, double xOff, bool isNum, double num, int dec,
                 std::vector<ReportOp>& ops, double& laidH, bool tokens = false, bool grouped = true)
    {
        QString measured = text;
        // Page tokens are measured as "999", so shrinking reserves room for three-digit page
        // numbers. The op keeps the token text with hasTokens set, and stays on one line.
        if (tokens) measured.replace(QLatin1String("{page}"), "999").replace(QLatin1String("{pages}"), "999");
        const TextLines t = layoutText(measured, e.font, e.width, e.fit);
        QStringList lines = t.lines;
        if (tokens) lines = QStringList{text}; // system texts stay on one line
        if (lines.isEmpty()) lines << QString();
        bool first = true;
        for (int i = 0; i < lines.size(); ++i) {
            ReportOp op;
            op.kind = ReportOp::Kind::Text;
            // Line i is placed at i × lineHeight. A lone line gets at least the element's design
            // height, so alignment acts on the whole box; wrapped lines get one line height each.
            op.rect = QRectF(xOff + e.x, i * t.lineHeight, e.width, std::max(t.lineHeight, lines.size() == 1 ? e.height : 0));
            op.text = lines[i];
            op.font = e.font;
            op.font.size = t.size;
            op.align = e.align;
            op.hasTokens = tokens;
            // The number is carried only when the text stayed on one line.
            op.isNumber = isNum && lines.size() == 1;
            op.number = num;
            op.decimals = dec;
            op.grouped = grouped;
            // Empty lines emit no op but still count toward the height, except token texts, which
            // always emit. For wrapped text, the first emitted op carries the whole text in
            // wrappedText and the later ones are flagged wrapContinuation, so the lines can be
            // handled as one text.
            if (!op.text.isEmpty() || tokens) {
                if (lines.size() > 1) {
                    if (first) op.wrappedText = text;
                    else op.wrapContinuation = true;
                    first = false;
                }
                ops.push_back(op);
            }
        }
        laidH = lines.size() <= 1 ? e.height : std::max(e.height, lines.size() * t.lineHeight);
    }

    void layoutElement(ReportElement& e, double xOff, std::vector<ReportOp>& ops, double& laidH)
    {
        using K = ReportElement::Kind;
        // The design height is the default; only text kinds and rich text may raise it.
        laidH = e.height;
        switch (e.kind) {
        case K::Label:
            textOps(e, e.text, xOff, false, 0, 0, ops, laidH);
            break;
        case K::DBText:
        case K::Variable: {
            // A data text reads the current row of its dataset. A variable shows the value left by
            // onCalc, setValue or its aggregate before layout.
            Value v = e.kind == K::DBText ? currentValue(dataSetFor(e), e.dataField, e.name) : e.value;
            bool isNum = false;
            double num = 0;
            int dec = 2;
            bool grouped = true;
            const QString s = reportfmt::formatValue(v, e.displayFormat, &isNum, &num, &dec, &grouped);
            textOps(e, s, xOff, isNum, num, dec, ops, laidH, false, grouped);
            break;
        }
        case K::Memo: {
            const QString s = e.dataField.isEmpty() ? e.text
                                                    : reportfmt::formatValue(currentValue(dataSetFor(e), e.dataField, e.name),
                                                                             e.displayFormat);
            textOps(e, s, xOff, false, 0, 0, ops, laidH);
            if (!e.stretch) laidH = std::max(e.height, laidH); // never clipped: grows anyway
            break;
        }
        case K::RichText: {
            const QString s = e.dataField.isEmpty() ? e.text : currentValue(dataSetFor(e), e.dataField, e.name).toString();
            // Blank rich text produces no op and keeps its design height.
            if (s.trimmed().isEmpty()) break;
            const double h = richHeight(s, e.font, e.width);
            ReportOp op;
            op.kind = ReportOp::Kind::RichText;
            op.rect = QRectF(xOff + e.x, 0, e.width, h);
            op.text = s;
            op.font = e.font;
            ops.push_back(op);
            laidH = std::max(e.height, h);
            break;
        }
        case K::SystemText: {
            QString s = e.text;
            // Date and time are replaced now with the values captured for the run. The token flag
            // checks "{page", which matches both {page} and {pages}.
            s.replace(QLatin1String("{date}"), today_).replace(QLatin1String("{time}"), now_);
            textOps(e, s, xOff, false, 0, 0, ops, laidH, s.contains(QLatin1String("{page")));
            break;
        }
        case K::Line: {
            ReportOp op;
            op.kind = ReportOp::Kind::Line;
            op.vertical = e.vertical;
            op.lineStyle = e.lineStyle;
            op.lineWeight = e.lineWeight;
            // A horizontal line runs along the element's top edge over its width; a vertical one
            // runs down its left edge over its height.
            op.rect = e.vertical ? QRectF(xOff + e.x, 0, 0, e.height) : QRectF(xOff + e.x, 0, e.width, 0);
            ops.push_back(op);
            break;
        }
        case K::Rect: {
            ReportOp op;
            op.kind = ReportOp::Kind::Rect;
            op.lineStyle = e.lineStyle;
            op.lineWeight = e.lineWeight;
            op.fill = e.fill;
            op.rect = QRectF(xOff + e.x, 0, e.width, e.height);
            ops.push_back(op);
            break;
        }
        case K::SubReport:
            break;
        }
    }

    // Each onCalc works on a copy of the variable's value, which is then written back. beforePrint
    // therefore already sees this row's calculated values, and onPrint runs last.
    void runBandEvents(ReportBand& b)
    {
        for (const auto& e : b.elements) {
            if (e->kind == ReportElement::Kind::Variable && e->onCalc) {
                Value v = e->value;
                e->onCalc(*e, v);
                e->value = v;
            }
        }
        if (b.beforePrint) b.beforePrint(b);
        for (const auto& e : b.elements)
            if (e->onPrint) e->onPrint(*e);
    }

    // Prints a band into the flow: events, layout (with its sub-reports), strips.
    void printBand(ReportBand* b, double xOff, const ReportSection* pageSec, bool keepWithNext = false)
    {
        if (!b) return;
        // The events run before the visibility test, so beforePrint can hide or show the band for
        // this one print. afterPrint runs only for a band that was printed.
        runBandEvents(*b);
        if (!b->visible) return;
        std::vector<ReportElement*> subs;
        for (const auto& e : b->elements)
            if (e->kind == ReportElement::Kind::SubReport && e->visible && e->section) subs.push_back(e.get());
        if (subs.empty()) {
            std::vector<ReportElement*> all;
            for (const auto& e : b->elements) all.push_back(e.get());
            Strip s;
            s.pageSection = pageSec;
            s.keepWithNext = keepWithNext;
            // keepWithNext is passed for titles and group headers, so they never end a page alone.
            layoutPlain(all, b->height, xOff, 0, s);
            pushStrip(std::move(s));
        } else {
            printBandWithSubReports(*b, subs, xOff, pageSec);
        }
        if (b->afterPrint) b->afterPrint(*b);
    }

    void printBandWithSubReports(ReportBand& b, std::vector<ReportElement*> subs, double xOff, const ReportSection* pageSec)
    {
        // Sub-reports are grouped into rows by y: one joins the current row when it starts within
        // 1 mm of that row's first. For example, y=10, 10.5 and 30 give the rows {10, 10.5} and
        // {30}.
        std::stable_sort(subs.begin(), subs.end(), [](ReportElement* a, ReportElement* c) { return a->y < c->y; });
        // Rows of sub-reports: those starting within 1 mm of each other print side by side.
        std::vector<std::vector<ReportElement*>> rows;
        for (ReportElement* s : subs) {
            if (rows.empty() || s->y > rows.back().front()->y + 1.0) rows.push_back({});
            rows.back().push_back(s);
        }
        std::vector<ReportElement*> plain;
        for (const auto& e : b.elements)
            if (e->kind != ReportElement::Kind::SubReport) plain.push_back(e.get());

        double origin = 0;
        // The loop runs once more than there are rows; that last pass prints the part of the band
        // below the last row of sub-reports.
        for (size_t ri = 0; ri <= rows.size(); ++ri) {
            const double rowTop = ri < rows.size() ? rows[ri].front()->y : std::max(b.height, origin);
            double rowBottom = rowTop;
            if (ri < rows.size())
                for (ReportElement* s : rows[ri]) rowBottom = std::max(rowBottom, s->y + s->height);
            // Elements above this row of sub-reports.
            std::vector<ReportElement*> above, beside;
            // "above" holds the plain elements between the previous row's bottom and this row's
            // top. "beside" holds those starting within the row's own span, which print as a
            // column next to the sub-reports. On the last pass, everything from origin down counts
            // as "above".
            for (ReportElement* e : plain) {
                if (e->y >= origin - kEps && e->y < rowTop - kEps) above.push_back(e);
                else if (ri < rows.size() && e->y >= rowTop - kEps && e->y < rowBottom - kEps) beside.push_back(e);
                else if (ri == rows.size() && e->y >= origin - kEps) above.push_back(e);
            }
            // The segment's design height is the gap from origin to the row's top, or, on the last
            // pass, what is left of the band. A zero-height segment with no elements pushes
            // nothing.
            const double segHeight = ri < rows.size() ? rowTop - origin : std::max(0.0, b.height - origin);
            if (!above.empty() || segHeight > kEps) {
                Strip s;
                s.pageSection = pageSec;
                layoutPlain(above, segHeight, xOff, origin, s);
                if (s.height > kEps || !s.ops.empty()) pushStrip(std::move(s));
            }
            if (ri == rows.size()) break;
            // The sub-reports of the row (and what stands beside them), as columns.
            std::vector<std::vector<Strip>> columns;
            if (!beside.empty()) {
                Strip s;
                s.pageSection = pageSec;
                layoutPlain(beside, 0, xOff, rowTop, s);
                columns.push_back({std::move(s)});
            }
            // A single sub-report with nothing beside it renders straight into the flow, so it
            // paginates strip by strip. Otherwise each sub-report is captured in its own column,
            // and strips with the same index are merged side by side at the height of the tallest.
            if (rows[ri].size() == 1 && beside.empty()) {
                ReportElement* sub = rows[ri].front();
                renderSection(*sub->section, xOff + sub->x, pageSec);
            } else {
                for (ReportElement* sub : rows[ri]) {
                    std::vector<Strip> col;
                    capture_.push_back(&col);
                    renderSection(*sub->section, xOff + sub->x, pageSec);
                    capture_.pop_back();
                    columns.push_back(std::move(col));
                }
                size_t n = 0;
                for (const auto& c : columns) n = std::max(n, c.size());
                for (size_t i = 0; i < n; ++i) {
                    Strip merged;
                    merged.pageSection = pageSec;
                    for (auto& c : columns) {
                        if (i >= c.size()) continue;
                        merged.height = std::max(merged.height, c[i].height);
                        // A merged strip asks for a new page, or keeps with the next, when any of
                        // its column strips does.
                        merged.newPageBefore = merged.newPageBefore || c[i].newPageBefore;
                        merged.keepWithNext = merged.keepWithNext || c[i].keepWithNext;
                        for (ReportOp& op : c[i].ops) merged.ops.push_back(std::move(op));
                    }
                    pushStrip(std::move(merged));
                }
            }
            // The next segment starts at the design bottom of the row's tallest sub-report.
            origin = rowBottom;
        }
    }

    // ---- sections ----------------------------------------------------------
    void renderSection(ReportSection& s, double xOff, const ReportSection* parentPageSec)
    {
        // A sub-report that starts a new page and has its own header or footer becomes the page
        // section, so the pages it opens use its header and footer. Any other section uses its
        // parent's.
        const ReportSection* pageSec =
            (s.owner && s.newPage && (s.pageHeader || s.pageFooter)) ? &s : parentPageSec;
        if (s.owner && s.newPage) forceNewPage_ = true;
        const auto aggregates = aggregatesOf(s);
        // Report-scoped aggregates restart on every run of the section, so a sub-report's totals
        // restart each time its band prints.
        resetVariables(aggregates, QStringLiteral("report"));

        printBand(s.title.get(), xOff, pageSec, true);

        ClientDataSet* ds = s.dataSet;
        // A section naming an unbound pipeline raises ReportError. A section with neither a
        // pipeline nor a dataset prints its detail band once.
        if (!ds && !s.dataSetName.isEmpty())
            throw ReportError(QStringLiteral("A fonte de dados \"%1\" do relatório \"%2\" não foi associada a uma tabela.")
                                  .arg(s.dataSetName, s.name).toStdString());
        int saved = 0;
        if (!ds) {
            printBand(s.detail.get(), xOff, pageSec);
        } else if (ds->active()) {
            saved = ds->recNo();
            const int n = ds->recordCount();
            std::vector<int> groupFields;
            // Group fields are resolved once, before any row prints; an unknown field raises
            // ReportError.
            for (const ReportGroup& g : s.groups) {
                const int idx = ds->fieldIndex(g.field);
                if (idx < 0)
                    throw ReportError(QStringLiteral("O campo \"%1\" do grupo \"%2\" não existe na tabela %3.")
                                          .arg(g.field, g.name, ds->name()).toStdString());
                groupFields.push_back(idx);
            }
            QStringList previous;
            for (int row = 1; row <= n; ++row) {
                QStringList keys;
                // Group keys are compared as text. On the first row all groups start. Later, the
                // outermost group whose key changed restarts together with every group inside it.
                // With groups A,B and rows (1,x), (1,y), (2,y): row 2 closes and reopens B only;
                // row 3 closes B then A, and opens A then B.
                for (int idx : groupFields) keys << ds->valueAt(row - 1, idx).toString();
                size_t firstChanged = s.groups.size();
                if (row == 1) firstChanged = 0;
                else
                    for (size_t gi = 0; gi < s.groups.size(); ++gi)
                        if (keys[gi] != previous[gi]) { firstChanged = gi; break; }
                if (row > 1 && firstChanged < s.groups.size()) {
                    // Footers of the groups that end, innermost first, on their last row.
                    ds->setRecNo(row - 1);
                    for (size_t gi = s.groups.size(); gi-- > firstChanged;)
                        printBand(s.groups[gi].footer.get(), xOff, pageSec);
                }
                ds->setRecNo(row);
                for (size_t gi = firstChanged; gi < s.groups.size(); ++gi) {
                    ReportGroup& g = s.groups[gi];
                    resetVariables(aggregates, QStringLiteral("group:") + g.name);
                    // A newPage group starts a page only for groups after the first row, so the
                    // report does not begin with a blank page.
                    if (g.newPage && row > 1) forceNewPage_ = true;
                    printBand(g.header.get(), xOff, pageSec, true);
                }
                // Aggregates accumulate before the detail prints, so the detail sees a running
                // total that includes its own row.
                accumulate(aggregates, ds);
                printBand(s.detail.get(), xOff, pageSec);
                previous = keys;
            }
            // After the last row, every group's footer prints, innermost first, with the dataset
            // on that row.
            if (n > 0) {
                ds->setRecNo(n);
                for (size_t gi = s.groups.size(); gi-- > 0;) printBand(s.groups[gi].footer.get(), xOff, pageSec);
            }
        }
        printBand(s.summary.get(), xOff, pageSec);
        // The dataset goes back to the row it was on before, when that row is still valid.
        if (ds && ds->active() && saved >= 1 && saved <= ds->recordCount()) ds->setRecNo(saved);
        if (s.owner && s.newPage) forceNewPage_ = false; // printed nothing: no page to start
    }

    // Count adds 1 per row. Sum adds the field's value as Money, with a null variable counting as
    // zero and a null field adding nothing.
    void accumulate(const std::vector<ReportElement*>& vars, ClientDataSet* ds)
    {
        for (ReportElement* v : vars) {
            if (v->aggregate == ReportElement::Aggregate::Count) {
                v->value = Value(static_cast<int32_t>((v->value.isNull() ? 0 : v->value.toInt()) + 1));
            } else if (v->aggregate == ReportElement::Aggregate::Sum) {
                const Value add = currentValue(ds, v->aggregateField, v->name);
                Money total = v->value.isNull() ? Money() : v->value.toMoney();
                if (!add.isNull()) total += add.toMoney();
                v->value = Value(total);
            }
        }
    }

    // ---- pagination --------------------------------------------------------
    void pushStrip(Strip&& s)
    {
        // A pending forced page break is consumed by the first strip pushed after it.
        if (forceNewPage_) {
            s.newPageBefore = true;
            forceNewPage_ = false;
        }
        // Strips captured for columns are not paginated here; they are merged and pushed again
        // later.
        if (!capture_.empty()) {
            capture_.back()->push_back(std::move(s));
            return;
        }
        pending_.push_back(std::move(s));
        // Strips that keep with the next are held, and the whole run is flushed together once a
        // strip that does not keep arrives.
        if (!pending_.back().keepWithNext) flushPending();
    }

    // Places the held strips as one unit. An explicit new page breaks only when the current page
    // already has body content. A unit that does not fit in the space left, but fits on an empty
    // page, moves whole to a new page. For example, with bodyBottom 270 and cursor 262, a 5 mm
    // group header plus a 4 mm detail needs 271, so both move. A taller unit starts here and
    // placeStrip splits it.
    void flushPending()
    {
        if (pending_.empty()) return;
        std::vector<Strip> unit;
        unit.swap(pending_);
        double total = 0;
        for (const Strip& s : unit) total += s.height;
        const ReportSection* sec = unit.front().pageSection;
        if (!pageOpen_) openPage(sec);
        if (unit.front().newPageBefore && bodyUsed_) {
            closePage();
            openPage(sec);
        } else if (cursor_ + total > bodyBottom() + kEps && bodyUsed_ && total <= bodyHeight(sec)) {
            closePage();
            openPage(sec);
        }
        for (Strip& s : unit) placeStrip(std::move(s));
    }

    // Page header and footer of the pages a section's strips open: its own,
    // else those of the report around it.
    static const ReportSection* parentOf(const ReportSection* sec)
    {
        // The parent is the section of the band holding the sub-report element; the main report
        // has none.
        return sec && sec->owner && sec->owner->band ? sec->owner->band->section : nullptr;
    }
    // The nearest section up the chain that has its own page header, so a sub-report without one
    // uses its parent's.
    static ReportBand* headerOf(const ReportSection* sec)
    {
        for (; sec; sec = parentOf(sec))
            if (sec->pageHeader) return sec->pageHeader.get();
        return nullptr;
    }
    static ReportBand* footerOf(const ReportSection* sec)
    {
        for (; sec; sec = parentOf(sec))
            if (sec->pageFooter) return sec->pageFooter.get();
        return nullptr;
    }
    // Uses the footer's visibility as it stands when asked; a hidden footer reserves no space.
    double footerHeight(const ReportSection* sec) const
    {
        ReportBand* f = footerOf(sec);
        return f && f->visible ? f->height : 0;
    }
    // The lowest y that body content may reach on the current page.
    double bodyBottom() const { return doc_.heightMm - r_.marginBottom - footerHeight(pageSection_); }
    // The body space on a fresh page opened for sec, once its header and footer are taken out.
    double bodyHeight(const ReportSection* sec) const
    {
        ReportBand* h = headerOf(sec);
        const double header = h && h->visible ? h->height : 0;
        return doc_.heightMm - r_.marginBottom - r_.marginTop - footerHeight(sec) - header;
    }

    // Places a strip at the cursor. When it does not fit and the page already has body content, a
    // new page is opened and the strip tries again. When it does not fit even on an empty page, it
    // is cut at the body bottom: whole ops above the cut stay, rich text splits at a line end, and
    // rectangles and vertical lines are cut in two. Every other op moves to the remainder, which
    // continues on the next page. The guard bounds the number of passes.
    void placeStrip(Strip s)
    {
        for (int guard = 0; guard < 10000; ++guard) {
            if (cursor_ + s.height <= bodyBottom() + kEps) break;
            if (bodyUsed_) {
                closePage();
                openPage(s.pageSection);
                continue;
            }
            // Taller than a whole page: what fits stays here, the rest goes on.
            const double cut = bodyBottom() - cursor_;
            Strip rest;
            rest.pageSection = s.pageSection;
            std::vector<ReportOp> here;
            double restTop = 1e9;
            for (ReportOp& op : s.ops) {
                if (op.rect.bottom() <= cut + kEps) here.push_back(op);
                else if (op.kind == ReportOp::Kind::RichText && op.rect.top() < cut - 1.0) {
                    // The break limit in document coordinates is the already printed offset plus
                    // the space left above the cut. Rich text is split only when it starts more
                    // than 1 mm above the cut.
                    const double brk = richBreak(op, op.clipTop + (cut - op.rect.top()));
                    const double part = brk - op.clipTop;
                    if (part > kEps) {
                        ReportOp first = op;
                        first.rect.setHeight(part);
                        here.push_back(first);
                        op.clipTop = brk;
                        op.rect.setTop(op.rect.top() + part);
                    }
                    restTop = std::min(restTop, op.rect.top());
                    rest.ops.push_back(op);
                } else if ((op.kind == ReportOp::Kind::Rect || op.vertical) && op.rect.top() < cut) {
                    ReportOp first = op;
                    first.rect.setBottom(cut);
                    here.push_back(first);
                    op.rect.setTop(cut);
                    restTop = std::min(restTop, cut);
                    rest.ops.push_back(op);
                } else {
                    restTop = std::min(restTop, op.rect.top());
                    rest.ops.push_back(op);
                }
            }
            // When no op fits above the cut, splitting stops and the strip is placed as a whole,
            // overflowing the page.
            if (here.empty()) break; // nothing fits a page: place it anyway
            // A remainder without ops keeps the sentinel 1e9, so it starts at the cut.
            if (restTop > 1e8) restTop = cut;
            restTop = std::min(restTop, cut);
            translate(rest.ops, 0, -restTop);
            // The remainder is lifted so its top op starts at 0. With a 300 mm strip cut at 260
            // and no op starting above the cut, the remainder is 40 mm tall.
            rest.height = std::max(0.0, s.height - restTop);
            for (ReportOp& op : here) op.rect.translate(0, cursor_);
            for (ReportOp& op : here) doc_.pages.back().ops.push_back(std::move(op));
            // The page is closed right after the part placed here, so its footer is drawn before
            // the remainder's page opens.
            cursor_ += cut;
            bodyUsed_ = true;
            closePage();
            openPage(rest.pageSection);
            s = std::move(rest);
        }
        for (ReportOp& op : s.ops) {
            op.rect.translate(0, cursor_);
            doc_.pages.back().ops.push_back(std::move(op));
        }
        cursor_ += s.height;
        bodyUsed_ = true;
    }

    // Lays out a page header or footer (no pagination, no sub-reports).
    Strip fixedBand(ReportBand* b, const ReportSection* sec)
    {
        Strip s;
        s.pageSection = sec;
        if (!b) return s;
        runBandEvents(*b);
        if (!b->visible) return s;
        std::vector<ReportElement*> all;
        for (const auto& e : b->elements) all.push_back(e.get());
        double x = r_.marginLeft;
        for (const ReportSection* p = sec; p && p->owner; p = parentOf(p)) x += p->owner->x;
        layoutPlain(all, b->height, x, 0, s);
        if (b->afterPrint) b->afterPrint(*b);
        return s;
    }

    // Page variables are reset before the header's events run. The header is placed at the top
    // margin, and the page section is recorded for the footer drawn at closing.
    void openPage(const ReportSection* sec)
    {
        doc_.pages.emplace_back();
        pageOpen_ = true;
        bodyUsed_ = false;
        pageSection_ = sec;
        cursor_ = r_.marginTop;
        resetVariables(allVariables_, QStringLiteral("page"));
        if (ReportBand* band = headerOf(sec)) {
            Strip h = fixedBand(band, band->section);
            for (ReportOp& op : h.ops) {
                op.rect.translate(0, cursor_);
                doc_.pages.back().ops.push_back(std::move(op));
            }
            cursor_ += h.height;
        }
    }

    // The footer is aligned to the bottom margin by the larger of its laid-out height and its
    // reserved height, so a footer that grew moves up rather than past the margin.
    void closePage()
    {
        if (!pageOpen_) return;
        const ReportSection* sec = pageSection_;
        if (ReportBand* band = footerOf(sec)) {
            Strip f = fixedBand(band, band->section);
            const double top = doc_.heightMm - r_.marginBottom - std::max(f.height, footerHeight(sec));
            for (ReportOp& op : f.ops) {
                op.rect.translate(0, top);
                doc_.pages.back().ops.push_back(std::move(op));
            }
        }
        pageOpen_ = false;
    }
};

} // namespace

// ---- Report output ------------------------------------------------------------

const ReportDocument& Report::generate()
{
    // The run writes into a new document, and doc_ is replaced only when the run ends without an
    // exception; a ReportError during layout leaves the previous document in place.
    auto doc = std::make_unique<ReportDocument>();
    Engine(*this, *doc).run();
    doc_ = std::move(doc);
    return *doc_;
}

const ReportDocument& Report::document()
{
    // A document is generated lazily, only when none exists yet.
    if (!doc_) return generate();
    return *doc_;
}

// pageCount uses the cached document. Every export below generates anew, which reruns all
// calculation and print events.
int Report::pageCount() { return static_cast<int>(document().pageCount()); }
QStringList Report::renderText() { return generate().pageTexts(); }
void Report::exportPdf(const QString& path) { generate().writePdf(path); }
QStringList Report::exportPng(const QString& basePath, int dpi) { return generate().writePng(basePath, dpi); }
void Report::exportHtml(const QString& path) { generate().writeHtml(path, false); }
void Report::exportXhtml(const QString& path) { generate().writeHtml(path, true); }
void Report::exportRtf(const QString& path) { generate().writeRtf(path); }
void Report::exportXlsx(const QString& path) { generate().writeXlsx(path); }
void Report::exportText(const QString& path) { generate().writeText(path); }
QStringList Report::exportTo(const QString& path) { return generate().writeTo(path); }
void Report::print(QPrinter& printer) { generate().print(printer); }

// One entry per export format, in the order the save dialog lists them.
QString Report::saveFilter()
{
    return QStringLiteral("Documento PDF (*.pdf);;Planilha Excel (*.xlsx);;Página HTML (*.html *.htm);;"
                          "Página XHTML (*.xhtml);;Documento RTF (*.rtf);;Imagens PNG (*.png);;Texto (*.txt)");
}

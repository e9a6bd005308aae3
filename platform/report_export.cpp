// Report devices: painting laid-out pages and writing them to files.
#include "report_render.h"
#include "textoerro.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

[[noreturn]] void writeFailed(const QString& path, const QString& why = QString())
{
    QString msg = QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(QDir::toNativeSeparators(path));
    if (!why.isEmpty()) msg += QStringLiteral("\n") + erros::traduzTextoSistema(why);
    throw ReportError(msg.toStdString());
}

// Lays out an op's text on `device` so that the font metrics match that device. The width in
// device pixels is the rect's width in mm times `pxPerMm`, and the zero margin makes the text
// start at the rect's edge. Both richLines (for measuring) and paintPage (for painting) build
// their layout here, so both see the same line breaks. The caller owns the returned document.
std::unique_ptr<QTextDocument> richDoc(const ReportOp& op, QPaintDevice* device, double pxPerMm)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(device);
    doc->setDefaultFont(reportfmt::qfont(op.font, op.font.size));
    doc->setDocumentMargin(0);
    // Qt::mightBeRichText is a heuristic: text that looks like markup is parsed as HTML, and
    // anything else keeps its literal characters.
    if (Qt::mightBeRichText(op.text)) doc->setHtml(op.text);
    else doc->setPlainText(op.text);
    doc->setTextWidth(op.rect.width() * pxPerMm);
    return doc;
}

// Lines of a rich-text op inside its visible part: (top in mm relative to the
// op's rect, text).
std::vector<std::pair<double, QString>> richLines(const ReportOp& op)
{
    // Measures on reportfmt's fixed measuring device, so line positions don't depend on the output
    // device. Dividing a pixel position by `pxPerMm` turns it back into millimetres.
    const double pxPerMm = reportfmt::kMeasureDpi / 25.4;
    auto doc = richDoc(op, reportfmt::measureDevice(), pxPerMm);
    std::vector<std::pair<double, QString>> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF br = doc->documentLayout()->blockBoundingRect(b);
        QTextLayout* l = b.layout();
        for (int i = 0; i < l->lineCount(); ++i) {
            const QTextLine line = l->lineAt(i);
            // A line's top on the page is its block's top plus the line's offset inside the block.
            const double top = (br.top() + line.y()) / pxPerMm;
            // Keeps only lines whose top falls in [clipTop, clipTop + height). The 0.01 mm
            // tolerance keeps rounding from adding or dropping a line at either edge. For example,
            // with clipTop 10 and height 20, a line at 9.995 stays and a line at 29.995 goes.
            if (top + 0.01 < op.clipTop || top >= op.clipTop + op.rect.height() - 0.01) continue;
            // Leading blanks (indentation) stay; the blank a line breaks on goes.
            QString t = b.text().mid(line.textStart(), line.textLength());
            while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
            // Soft line breaks inside a line's text become spaces, so each entry holds one
            // physical line.
            t.replace(QChar::LineSeparator, ' ');
            // The top is made relative to the visible part, so the first visible line sits at 0.
            out.emplace_back(top - op.clipTop, t);
        }
    }
    return out;
}

// A text item of a page, for the text-like devices.
struct Item {
    QRectF rect; // mm
    QString text;
    // Points into the page's operations, so it stays valid only while the document's pages are
    // unchanged.
    const ReportOp* op = nullptr;
    bool wrapped = false; // a wrapped text, whole (see pageLines)
    // The op itself plus the wrap-continuation ops that follow it directly.
    int lines = 1;        // lines the report prints it on
};

// Text items of a page in lines, top to bottom, each line left to right.
// `wholeWrapped`: a wrapped text is one item on its first line, holding the
// whole text (its other lines give no item).
std::vector<std::vector<Item>> pageLines(const ReportDocument& doc, int page, bool wholeWrapped = false)
{
    // Collects the items, sorts them by top, groups them into lines and then sorts each line by
    // left edge.
    std::vector<Item> items;
    const std::vector<ReportOp>& ops = doc.pages[page].ops;
    for (size_t i = 0; i < ops.size(); ++i) {
        const ReportOp& op = ops[i];
        if (op.kind == ReportOp::Kind::Text) {
            // In whole mode a continuation carries no item, because its first line holds the whole
            // wrapped text.
            if (wholeWrapped && op.wrapContinuation) continue;
            if (wholeWrapped && !op.wrappedText.isEmpty()) {
                // Its other lines follow it among the page's operations.
                int lines = 1;
                while (i + lines < ops.size() && ops[i + lines].wrapContinuation) ++lines;
                items.push_back({op.rect, op.wrappedText, &op, true, lines});
                continue;
            }
            // Page tokens are resolved before the check, and text that is only blanks produces no
            // item.
            const QString t = doc.opText(op, page);
            if (!t.trimmed().isEmpty()) items.push_back({op.rect, t, &op});
        } else if (op.kind == ReportOp::Kind::RichText) {
            for (const auto& [top, text] : richLines(op)) {
                if (text.isEmpty()) continue;
                // A measured rich line gets a nominal 3 mm height; only its top and left take part
                // in grouping into lines and columns.
                items.push_back({QRectF(op.rect.left(), op.rect.top() + top, op.rect.width(), 3), text, &op});
            }
        }
    }
    // The stable sort keeps the operations' order among items with equal tops.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rect.top() < b.rect.top(); });
    std::vector<std::vector<Item>> lines;
    double lineTop = -1e9;
    for (Item& it : items) {
        // A new line starts when an item's top is more than 1 mm below the top of the current
        // line's first item, not the previous item's top. For example, tops 10, 10.8 and 11.5 give
        // one line of 10 and 10.8, then a new line at 11.5.
        if (lines.empty() || it.rect.top() > lineTop + 1.0) {
            lines.push_back({});
            lineTop = it.rect.top();
        }
        lines.back().push_back(it);
    }
    for (auto& l : lines)
        std::stable_sort(l.begin(), l.end(), [](const Item& a, const Item& b) { return a.rect.left() < b.rect.left(); });
    return lines;
}

void saveOrFail(QSaveFile& f)
{
    // Until commit nothing replaces the target; a failed commit throws with the file's own error
    // text.
    if (!f.commit()) writeFailed(f.fileName(), f.errorString());
}

// Writes through QSaveFile, so a failed open, a short write or a failed commit leaves any existing
// file untouched and throws.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) writeFailed(path, f.errorString());
    // On a short write the temporary data is discarded before throwing, so the commit never
    // happens.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        writeFailed(path, f.errorString());
    }
    saveOrFail(f);
}

QPageSize pageSize(const ReportDocument& doc)
{
    // Any paper other than A4 maps to Letter.
    return QPageSize(doc.paper == Report::Paper::A4 ? QPageSize::A4 : QPageSize::Letter);
}

QPageLayout::Orientation pageOrientation(const ReportDocument& doc)
{
    return doc.orientation == Report::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

// ---- painting ----------------------------------------------------------------

QString ReportDocument::opText(const ReportOp& op, int pageIndex) const
{
    // Tokens are replaced only when the op is marked as having them. For example, on page index 2
    // of 5, "{page}/{pages}" becomes "3/5".
    if (!op.hasTokens) return op.text;
    QString t = op.text;
    t.replace(QLatin1String("{pages}"), QString::number(pages.size()));
    t.replace(QLatin1String("{page}"), QString::number(pageIndex + 1));
    return t;
}

void ReportDocument::paintPage(QPainter& p, int pageIndex, double pxPerMm, QPointF origin) const
{
    // An index outside the pages paints nothing.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(pages.size())) return;
    // Converts a rect from page millimetres to device pixels, shifted by `origin`.
    auto px = [&](const QRectF& r) {
        return QRectF(origin.x() + r.left() * pxPerMm, origin.y() + r.top() * pxPerMm, r.width() * pxPerMm,
                      r.height() * pxPerMm);
    };
    // Saving and restoring around the loop leaves the caller's painter state as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ReportOp& op : pages[pageIndex].ops) {
        switch (op.kind) {
        case ReportOp::Kind::Text: {
            p.setPen(Qt::black);
            p.setFont(reportfmt::qfont(op.font, op.font.size));
            // Single-line text that isn't clipped: a text wider than its rect still prints in
            // full, placed by its alignment inside the rect.
            int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
            flags |= op.align == ReportAlign::Right ? Qt::AlignRight
                     : op.align == ReportAlign::Center ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
            p.drawText(px(op.rect), flags, opText(op, pageIndex));
            break;
        }
        case ReportOp::Kind::Line:
        case ReportOp::Kind::Rect: {
            QPen pen(Qt::black);
            // The pen is never thinner than half a device pixel. For example, a 0.1 mm line at
            // 3.78 px/mm would be 0.378 px and becomes 0.5.
            pen.setWidthF(std::max(0.5, op.lineWeight * pxPerMm));
            // The flat cap ends each stroke exactly at its endpoints instead of running past them.
            pen.setCapStyle(Qt::FlatCap);
            if (op.lineStyle == LineStyle::Dotted) pen.setStyle(Qt::DotLine);
            else if (op.lineStyle == LineStyle::Dashed) pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            const QRectF r = px(op.rect);
            if (op.kind == ReportOp::Kind::Rect) {
                // A rect fills only when it has a valid colour; otherwise only its outline is
                // drawn.
                p.setBrush(op.fill.isValid() ? QBrush(op.fill) : QBrush(Qt::NoBrush));
                p.drawRect(r);
                if (op.lineStyle == LineStyle::Double) {
                    // The second outline is inset by at least 2 px or 0.6 mm, whichever is larger.
                    // At 600 dpi (about 23.6 px/mm) that is about 14.2 px.
                    const double g = std::max(2.0, 0.6 * pxPerMm);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r.adjusted(g, g, -g, -g));
                }
                break;
            }
            // A double line's second stroke lies `gap` to the right of a vertical line, or below a
            // horizontal one.
            const double gap = std::max(2.0, 0.6 * pxPerMm);
            if (op.vertical) {
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
                if (op.lineStyle == LineStyle::Double)
                    p.drawLine(QPointF(r.left() + gap, r.top()), QPointF(r.left() + gap, r.bottom()));
            } else {
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
                if (op.lineStyle == LineStyle::Double)
                    p.drawLine(QPointF(r.left(), r.top() + gap), QPointF(r.right(), r.top() + gap));
            }
            break;
        }
        case ReportOp::Kind::RichText: {
            // The text is laid out again on the target device for every paint, so its breaks
            // follow that device's metrics.
            auto doc = richDoc(op, p.device(), pxPerMm);
            const QRectF r = px(op.rect);
            p.save();
            // The translation puts the document's clipTop position at the rect's top. The clip, in
            // document coordinates, then shows only the part from clipTop down for the rect's
            // height, 2 px wider than the rect.
            p.translate(r.left(), r.top() - op.clipTop * pxPerMm);
            const QRectF clip(0, op.clipTop * pxPerMm, r.width() + 2, r.height());
            p.setClipRect(clip);
            doc->drawContents(&p, clip);
            p.restore();
            break;
        }
        }
    }
    p.restore();
}

QImage ReportDocument::pageImage(int pageIndex, double dpi) const
{
    const double pxPerMm = dpi / 25.4;
    // The image size rounds up. For example, 210 mm at 300 dpi is 11.811 px/mm × 210 = 2480.3,
    // giving 2481 px.
    QImage img(static_cast<int>(std::ceil(widthMm * pxPerMm)), static_cast<int>(std::ceil(heightMm * pxPerMm)),
               QImage::Format_RGB32);
    // Dots per metre are dpi divided by 0.0254; 300 dpi gives 11811.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // Format_RGB32 starts with undefined pixels, so the page is filled white before painting.
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, pageIndex, pxPerMm);
    // The painter is ended before the image is returned, so all painting is finished.
    p.end();
    return img;
}

// ---- text --------------------------------------------------------------------

QStringList ReportDocument::pageTexts() const
{
    // Gives one string per page: each line's trimmed items joined by single spaces, and the lines
    // joined by newlines.
    QStringList out;
    for (int pg = 0; pg < static_cast<int>(pages.size()); ++pg) {
        QStringList lines;
        for (const auto& line : pageLines(*this, pg)) {
            QStringList parts;
            for (const Item& it : line) parts << it.text.trimmed();
            lines << parts.join(' ');
        }
        out << lines.join('\n');
    }
    return out;
}

// Places each page's lines on a fixed character grid. Pages are separated by form feeds, lines end
// in CR LF, and the file is UTF-8.
void ReportDocument::writeText(const QString& path) const
{
    // Character grid of a condensed dot-matrix line (17 characters per inch).
    constexpr double mmPerChar = 25.4 / 17.0;
    QString all;
    for (int pg = 0; pg < static_cast<int>(pages.size()); ++pg) {
        if (pg > 0) all += QChar('\f');
        for (const auto& line : pageLines(*this, pg)) {
            QString row;
            for (const Item& it : line) {
                const QString t = it.text.trimmed();
                // A left-aligned item starts at the column nearest its left edge. A right-aligned
                // item ends at the column of its right edge, and a centred one is centred on its
                // middle. For example, "12,50" right-aligned at 100 mm gives round(66.93) - 5 =
                // 62.
                int col = static_cast<int>(std::lround(it.rect.left() / mmPerChar));
                if (it.op && it.op->align == ReportAlign::Right)
                    col = static_cast<int>(std::lround(it.rect.right() / mmPerChar)) - static_cast<int>(t.size());
                else if (it.op && it.op->align == ReportAlign::Center)
                    col = static_cast<int>(std::lround(it.rect.center().x() / mmPerChar)) - static_cast<int>(t.size()) / 2;
                col = std::max(col, 0);
                // An item that would overlap the row so far moves one past its end, keeping one
                // blank between items. For example, after "Total" (5 characters) a wanted column
                // of 3 becomes 6.
                if (!row.isEmpty() && col <= row.size()) col = static_cast<int>(row.size()) + 1;
                // leftJustified pads the row with blanks up to the item's column.
                row = row.leftJustified(col, ' ') + t;
            }
            all += row + QStringLiteral("\r\n");
        }
    }
    writeBytes(path, all.toUtf8());
}

// ---- PDF, PNG, printer -----------------------------------------------------------

void ReportDocument::writePdf(const QString& path) const
{
    // Paints into a QSaveFile. The inner scope ends the painter and the writer before the commit,
    // so the file is complete when it replaces the target.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) writeFailed(path, f.errorString());
    {
        QPdfWriter w(&f);
        // At 600 dpi a millimetre is about 23.62 device pixels.
        w.setResolution(600);
        w.setTitle(title);
        w.setCreator(QStringLiteral("NORVA"));
        // Zero margins make the page's mm coordinates measure from the paper's corner.
        w.setPageLayout(QPageLayout(pageSize(*this), pageOrientation(*this), QMarginsF(0, 0, 0, 0)));
        QPainter p;
        // If painting can't start, the temporary data is discarded and nothing replaces the
        // target.
        if (!p.begin(&w)) {
            f.cancelWriting();
            writeFailed(path);
        }
        const double pxPerMm = w.resolution() / 25.4;
        for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
            // A new page goes in between pages only, so N pages give N PDF pages.
            if (i > 0) w.newPage();
            paintPage(p, i, pxPerMm);
        }
        p.end();
    }
    saveOrFail(f);
}

QStringList ReportDocument::writePng(const QString& basePath, int dpi) const
{
    QString base = basePath;
    // A trailing ".png" in any case is removed, then the page number is added. For example,
    // "out.PNG" gives "out-1.png", "out-2.png" and so on.
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    QStringList written;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        const QString name = QStringLiteral("%1-%2.png").arg(base).arg(i + 1);
        QSaveFile f(name);
        if (!f.open(QIODevice::WriteOnly)) writeFailed(name, f.errorString());
        // Each page file is committed on its own, so a failure throws after earlier pages have
        // already been written.
        if (!pageImage(i, dpi).save(&f, "PNG")) {
            f.cancelWriting();
            writeFailed(name);
        }
        saveOrFail(f);
        written << name;
    }
    return written;
}

void ReportDocument::print(QPrinter& printer) const
{
    // Full page with zero margins, so coordinates measure from the physical paper and not the
    // printable area.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(pageSize(*this), pageOrientation(*this), QMarginsF(0, 0, 0, 0)));
    printer.setDocName(title);
    QPainter p;
    // Throws when printing can't start, before any page is painted.
    if (!p.begin(&printer)) throw ReportError("Não foi possível iniciar a impressão.");
    const double pxPerMm = printer.resolution() / 25.4;
    // The printable area's origin may lie inside the physical page.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const QPointF origin(paper.left() - area.left(), paper.top() - area.top());
    // The printer's page range is 1-based and 0 means unset, in which case every page prints. The
    // end is clamped to the page count; for example, range 2–10 on 4 pages prints indices 1 to 3.
    // A start past the end prints nothing.
    int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int to = printer.toPage() > 0 ? std::min<int>(printer.toPage(), pages.size()) - 1 : static_cast<int>(pages.size()) - 1;
    for (int i = from; i <= to; ++i) {
        if (i > from) printer.newPage();
        paintPage(p, i, pxPerMm, origin);
    }
    p.end();
}

// ---- HTML and XHTML ----------------------------------------------------------------

namespace {
QString cssFont(const ReportFont& f)
{
    // The family goes in single quotes, the size in points with two decimals, and each style is
    // added only when it is set.
    return QStringLiteral("font-family:'%1';font-size:%2pt;%3%4%5")
        .arg(f.family)
        .arg(f.size, 0, 'f', 2)
        .arg(f.bold ? "font-weight:bold;" : "")
        .arg(f.italic ? "font-style:italic;" : "")
        .arg(f.underline ? "text-decoration:underline;" : "");
}
// For example, 12.5 gives "12.50mm".
QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }
QString borderCss(const ReportOp& op)
{
    const QString style = op.lineStyle == LineStyle::Dotted ? "dotted"
                          : op.lineStyle == LineStyle::Dashed ? "dashed"
                          : op.lineStyle == LineStyle::Double ? "double"
                                                              : "solid";
    // A CSS double border splits its width into two lines and a gap, so it gets three times the
    // weight, at least 0.8 mm; the other styles get at least 0.1 mm. For example, weight 0.2 gives
    // "0.80mm double #000" or "0.20mm solid #000".
    const double w = op.lineStyle == LineStyle::Double ? std::max(0.8, op.lineWeight * 3) : std::max(0.1, op.lineWeight);
    return QStringLiteral("%1 %2 #000").arg(mm(w), style);
}
} // namespace

// Each page becomes a fixed-size div in mm, and each op an absolutely positioned div inside it.
// The xhtml flag changes only the prologue. Rich text is written as one div per measured line, in
// the op's font.
void ReportDocument::writeHtml(const QString& path, bool xhtml) const
{
    QString h;
    if (xhtml) {
        h += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"pt-BR\" lang=\"pt-BR\">\n<head>\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n");
    } else {
        h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"UTF-8\">\n");
    }
    // The title is HTML-escaped; `white-space:pre` on text divs keeps the report's blanks and
    // keeps each text on one line.
    h += QStringLiteral("<title>%1</title>\n<style type=\"text/css\">\n"
                        "body{background:#ddd;margin:0;padding:8px}\n"
                        ".page{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden;"
                        "page-break-after:always}\n"
                        ".t{position:absolute;white-space:pre;line-height:1.15}\n"
                        ".g{position:absolute}\n</style>\n</head>\n<body>\n")
             .arg(title.toHtmlEscaped());
    const QString close = xhtml ? QStringLiteral(" /") : QString();
    Q_UNUSED(close);
    for (int pg = 0; pg < static_cast<int>(pages.size()); ++pg) {
        h += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(mm(widthMm), mm(heightMm));
        // Ops are written in page order, so later ones stack above earlier ones, as in painting.
        for (const ReportOp& op : pages[pg].ops) {
            switch (op.kind) {
            case ReportOp::Kind::Text: {
                const QString align = op.align == ReportAlign::Right ? "right" : op.align == ReportAlign::Center ? "center" : "left";
                h += QStringLiteral("<div class=\"t\" style=\"left:%1;top:%2;width:%3;text-align:%4;%5\">%6</div>\n")
                         .arg(mm(op.rect.left()), mm(op.rect.top()), mm(op.rect.width()), align, cssFont(op.font),
                              opText(op, pg).toHtmlEscaped());
                break;
            }
            case ReportOp::Kind::RichText:
                // Each measured line is placed at the op's top plus its offset inside the visible
                // part.
                for (const auto& [top, text] : richLines(op))
                    h += QStringLiteral("<div class=\"t\" style=\"left:%1;top:%2;width:%3;%4\">%5</div>\n")
                             .arg(mm(op.rect.left()), mm(op.rect.top() + top), mm(op.rect.width()), cssFont(op.font),
                                  text.toHtmlEscaped());
                break;
            case ReportOp::Kind::Line:
                // A line is a zero-width or zero-height div whose single border draws the stroke.
                if (op.vertical)
                    h += QStringLiteral("<div class=\"g\" style=\"left:%1;top:%2;height:%3;width:0;border-left:%4\"></div>\n")
                             .arg(mm(op.rect.left()), mm(op.rect.top()), mm(op.rect.height()), borderCss(op));
                else
                    h += QStringLiteral("<div class=\"g\" style=\"left:%1;top:%2;width:%3;height:0;border-top:%4\"></div>\n")
                             .arg(mm(op.rect.left()), mm(op.rect.top()), mm(op.rect.width()), borderCss(op));
                break;
            case ReportOp::Kind::Rect:
                h += QStringLiteral("<div class=\"g\" style=\"left:%1;top:%2;width:%3;height:%4;border:%5;%6\"></div>\n")
                         .arg(mm(op.rect.left()), mm(op.rect.top()), mm(op.rect.width()), mm(op.rect.height()), borderCss(op),
                              op.fill.isValid() ? QStringLiteral("background:%1").arg(op.fill.name()) : QString());
                break;
            }
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    // Written as UTF-8, matching the charset the prologue declares.
    writeBytes(path, h.toUtf8());
}

// ---- RTF -------------------------------------------------------------------------

namespace {
QString rtfEscape(const QString& s)
{
    QString out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (c == '\\' || c == '{' || c == '}') out += QString(QChar('\\')) + c;
        else if (u == '\t') out += QStringLiteral("\\tab ");
        else if (u < 0x80) out += c;
        else out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
    }
    return out;
}
// 1440 twips per inch; for example, 10 mm → 566.9 → 567.
int twips(double mmv) { return static_cast<int>(std::lround(mmv * 1440.0 / 25.4)); }
} // namespace

// Builds one RTF in which each page's text lines and horizontal rules become paragraphs in
// vertical order. Space-before reproduces the vertical gaps, and tab stops place the items. Among
// graphics, only horizontal lines produce output.
void ReportDocument::writeRtf(const QString& path) const
{
    // Fonts table: every family used.
    QStringList families;
    for (const ReportPage& pg : pages)
        for (const ReportOp& op : pg.ops)
            if ((op.kind == ReportOp::Kind::Text || op.kind == ReportOp::Kind::RichText) && !families.contains(op.font.family))
                families << op.font.family;
    // Arial is the fallback when the report has no text, so the font table is never empty.
    if (families.isEmpty()) families << QStringLiteral("Arial");
    const double left = 0; // positions are page coordinates; margins set to zero-based tabs below
    Q_UNUSED(left);
    // The smallest left edge of any op becomes every margin; with no ops it falls back to 6.35 mm,
    // a quarter inch.
    double minLeft = widthMm;
    for (const ReportPage& pg : pages)
        for (const ReportOp& op : pg.ops) minLeft = std::min(minLeft, op.rect.left());
    if (minLeft >= widthMm) minLeft = 6.35;

    QString r = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl");
    // Font number i is the family's index here, which the rows later look up with indexOf.
    for (int i = 0; i < families.size(); ++i) r += QStringLiteral("{\\f%1\\fswiss %2;}").arg(i).arg(rtfEscape(families[i]));
    r += QStringLiteral("}\n{\\info{\\title %1}}\n").arg(rtfEscape(title));
    // All four margins equal minLeft, so tab stops and indents below are measured from minLeft.
    r += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%3\\margt%3\\margb%3%4\n")
             .arg(twips(widthMm))
             .arg(twips(heightMm))
             .arg(twips(minLeft))
             .arg(orientation == Report::Orientation::Landscape ? "\\landscape" : "");

    for (int pg = 0; pg < static_cast<int>(pages.size()); ++pg) {
        if (pg > 0) r += QStringLiteral("\\page\n");
        // Text lines and horizontal rules in vertical order.
        struct Row {
            double top;
            std::vector<Item> items;
            const ReportOp* rule = nullptr;
        };
        std::vector<Row> rows;
        // A line's row takes the leftmost item's top, which lies within 1 mm of the others'.
        for (auto& line : pageLines(*this, pg)) rows.push_back({line.front().rect.top(), line, nullptr});
        for (const ReportOp& op : pages[pg].ops)
            if (op.kind == ReportOp::Kind::Line && !op.vertical) rows.push_back({op.rect.top(), {}, &op});
        // The stable sort keeps text lines ahead of rules that share their top.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
        // Starts at minLeft because the top margin equals it.
        double prevBottom = minLeft; // top margin equals the left one
        for (const Row& row : rows) {
            // The space before a paragraph is the gap since the previous row's bottom, with
            // negatives clamped to 0. For example, a bottom at 30 mm and a top at 35 mm give 283
            // twips.
            const int before = std::max(0, twips(row.top - prevBottom));
            if (row.rule) {
                const QString style = row.rule->lineStyle == LineStyle::Double  ? "\\brdrdb"
                                      : row.rule->lineStyle == LineStyle::Dotted ? "\\brdrdot"
                                      : row.rule->lineStyle == LineStyle::Dashed ? "\\brdrdash"
                                                                                 : "\\brdrs";
                // A tiny font and an exact 1-point line make the rule paragraph almost no height.
                // Its top border runs between indents taken from the rule's ends. For example, a
                // rule from 20 to 190 mm on a 210 mm page with minLeft 10 gets li 567 and ri 567.
                r += QStringLiteral("\\pard\\sb%1\\sa0\\sl-20\\slmult0\\li%2\\ri%3\\brdrt%4\\brdrw10 {\\fs2 \\par}\n")
                         .arg(before)
                         .arg(twips(row.rule->rect.left() - minLeft))
                         .arg(std::max(0, twips(widthMm - minLeft - row.rule->rect.right())))
                         .arg(style);
                // The rule's own height is treated as zero.
                prevBottom = row.top;
                continue;
            }
            double height = 0;
            QString tabs, text;
            for (const Item& it : row.items) {
                const ReportOp* op = it.op;
                // A row is as high as its largest font's line: points to mm times 1.2. For
                // example, 10 pt → 3.528 × 1.2 = 4.233 mm = 240 twips.
                const double fontMm = op->font.size * 25.4 / 72.0 * 1.2;
                height = std::max(height, fontMm);
                // Every text family is in the table, and the clamp keeps the index at 0 or more.
                int fi = std::max<qsizetype>(0, families.indexOf(op->font.family));
                // \fs is in half-points, so 10 pt gives 20 and 10.5 gives 21.
                QString fmt = QStringLiteral("\\f%1\\fs%2").arg(fi).arg(static_cast<int>(std::lround(op->font.size * 2)));
                if (op->font.bold) fmt += "\\b";
                if (op->font.italic) fmt += "\\i";
                if (op->font.underline) fmt += "\\ul";
                double stop = it.rect.left();
                QString kind;
                // Right- and centre-aligned texts get a right or centred tab at their right edge
                // or centre. Rich lines and left-aligned texts get a left tab at their left edge.
                if (op->kind == ReportOp::Kind::Text && op->align == ReportAlign::Right) { stop = it.rect.right(); kind = "\\tqr"; }
                else if (op->kind == ReportOp::Kind::Text && op->align == ReportAlign::Center) { stop = it.rect.center().x(); kind = "\\tqc"; }
                // Stops are measured from the left margin and are at least 1 twip.
                tabs += QStringLiteral("%1\\tx%2").arg(kind).arg(std::max(1, twips(stop - minLeft)));
                // Each item starts with a tab to reach its stop, and the braces confine its font
                // settings to that item.
                text += QStringLiteral("\\tab{%1 %2}").arg(fmt, rtfEscape(it.text.trimmed()));
            }
            // A negative \sl sets the line height exactly to the row's height.
            r += QStringLiteral("\\pard\\sb%1\\sa0\\sl-%2\\slmult0%3%4\\par\n")
                     .arg(before)
                     .arg(twips(height))
                     .arg(tabs, text);
            prevBottom = row.top + height;
        }
    }
    r += QStringLiteral("}\n");
    // Every text passed through rtfEscape, so the output is ASCII and Latin-1 encoding keeps it
    // unchanged.
    writeBytes(path, r.toLatin1());
}

// ---- XLSX --------------------------------------------------------------------------

namespace {
// Width in spreadsheet characters (the default font's digit) that a text
// needs: capitals and bold type run wider than digits.
double textWidth(const QString& t, bool bold)
{
    // For example, "Total" is 1.3 + 4 × 1.05 = 5.5 characters, or 6.05 in bold.
    double w = 0;
    for (QChar c : t) w += c.isUpper() ? 1.3 : c.isSpace() ? 0.6 : 1.05;
    return (bold ? 1.1 : 1.0) * w;
}
// Millimetres of one character of a column's width (the default font's digit).
constexpr double kMmPerChar = 1.9;
// Points of one line of a cell's text (Arial 10): the sheet's default row.
constexpr double kLinePt = 12.75;
// Lines a text takes wrapped at word boundaries in a cell `width`
// characters wide (character widths as textWidth; a word wider than the
// cell is broken inside it).
int wrappedLines(const QString& t, bool bold, double width)
{
    const double room = std::max(1.0, width - 1.0); // the cell's margins
    const double space = textWidth(QStringLiteral(" "), bold);
    int lines = 0;
    for (const QString& paragraph : t.split(QLatin1Char('\n'))) {
        ++lines;
        double used = 0;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            double w = textWidth(word, bold);
            if (used > 0 && used + space + w <= room) {
                used += space + w;
                continue;
            }
            if (used > 0) ++lines;
            while (w > room) {
                ++lines;
                w -= room;
            }
            used = w;
        }
    }
    return lines;
}
// Horizontal alignment of a cell: the report's for its text.
uint8_t horizontalAlign(const ReportOp* op)
{
    // A null op (a cell whose texts were merged) sets no alignment, leaving the sheet's default.
    // Rich lines align left.
    if (!op) return LXW_ALIGN_NONE;
    if (op->kind != ReportOp::Kind::Text) return LXW_ALIGN_LEFT;
    switch (op->align) {
    case ReportAlign::Center: return LXW_ALIGN_CENTER;
    case ReportAlign::Right: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_LEFT;
    }
}
// What the sheet shows for a number in "#,##0.00" (or "0.00" without
// grouping): digits, group separators, decimals and sign.
int numberChars(double v, int decimals, bool grouped)
{
    // For example, -1234567.5 with 2 decimals, grouped, counts 7 digits + 2 separators + 3 + 1
    // sign = 13, as in "-1,234,567.50".
    const QString digits = QString::number(std::floor(std::fabs(v)), 'f', 0);
    int n = static_cast<int>(digits.size() + (grouped ? (digits.size() - 1) / 3 : 0));
    if (decimals > 0) n += 1 + decimals;
    if (v < 0) ++n;
    return n;
}
} // namespace

// Gathers every page's lines (wrapped texts whole) and clusters text anchors into columns. It
// writes each line as a row, widens columns to fit their contents and sizes the rows of wrapped
// texts. It sets up printing, then writes the workbook to a temporary file that replaces the
// target.
void ReportDocument::writeXlsx(const QString& path) const
{
    // Columns: the anchors of the texts (left edge, right edge of right-aligned
    // texts) gathered over the whole report. Centred texts (titles, column
    // headings) make no column of their own: a heading goes to the column
    // nearest its centre, a title alone on its line to the first column
    // inside its width.
    std::vector<std::vector<std::vector<Item>>> all;
    std::vector<double> anchors, centred;
    auto isCentred = [](const Item& it) {
        return it.op && it.op->kind == ReportOp::Kind::Text && it.op->align == ReportAlign::Center;
    };
    auto anchorOf = [](const Item& it) {
        if (it.op && it.op->kind == ReportOp::Kind::Text && it.op->align == ReportAlign::Right) return it.rect.right();
        if (it.op && it.op->kind == ReportOp::Kind::Text && it.op->align == ReportAlign::Center) return it.rect.center().x();
        return it.rect.left();
    };
    for (int pg = 0; pg < static_cast<int>(pages.size()); ++pg) {
        all.push_back(pageLines(*this, pg, true));
        for (const auto& line : all.back())
            for (const Item& it : line) (isCentred(it) ? centred : anchors).push_back(anchorOf(it));
    }
    // When every text is centred, their centres become the anchors, so columns exist whenever any
    // text does.
    if (anchors.empty()) anchors = centred;
    std::sort(anchors.begin(), anchors.end());
    std::vector<double> columns; // representative anchor of each column
    // An anchor more than 2 mm past the current column's first anchor starts a new column. For
    // example, 10, 11.5, 12.5 and 40 give columns 10, 12.5 and 40.
    for (double a : anchors)
        if (columns.empty() || a > columns.back() + 2.0) columns.push_back(a);
    auto columnOf = [&](double a) {
        // The nearest column wins, and a tie goes to the lower index.
        int best = 0;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            if (std::fabs(columns[i] - a) < std::fabs(columns[best] - a)) best = i;
        return best;
    };
    auto columnOfItem = [&](const Item& it, bool alone) {
        // A centred text alone on its line goes to the first column within 1 mm left of its left
        // edge or to the right of it. With none, it goes to the column nearest its centre.
        if (isCentred(it) && alone) {
            for (int i = 0; i < static_cast<int>(columns.size()); ++i)
                if (columns[i] >= it.rect.left() - 1.0) return i;
        }
        return columnOf(anchorOf(it));
    };

    // The workbook is built under "<path>.tmp" and is renamed only once complete; any stale
    // temporary file is removed first.
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    lxw_workbook_options opts{};
    // Keeps the whole sheet in memory, which setting row heights after all cells have been written
    // depends on.
    opts.constant_memory = LXW_FALSE;
    opts.tmpdir = nullptr;
    // encodeName gives the file name in the local 8-bit encoding the library opens.
    const QByteArray tmpName = QFile::encodeName(tmp);
    lxw_workbook* wb = workbook_new_opt(tmpName.constData(), &opts);
    if (!wb) writeFailed(path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Relatorio");
    // Cells with equal attributes share one format; the workbook owns each one.
    std::map<QString, lxw_format*> formats;
    // Each cell as the report prints its text: horizontal alignment, at the
    // top of its line; numbers with thousands separators only where the
    // report shows them.
    auto formatFor = [&](const ReportOp* op, bool number, int decimals, bool wrap, bool grouped) -> lxw_format* {
        const bool bold = op && op->font.bold;
        const uint8_t align = horizontalAlign(op);
        // For example, bold, number, 2 decimals, no wrap, grouped and alignment 3 give the key
        // "1/1/2/0/1/3".
        const QString key =
            QStringLiteral("%1/%2/%3/%4/%5/%6").arg(bold).arg(number).arg(decimals).arg(wrap).arg(grouped).arg(align);
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        format_set_font_name(f, "Arial");
        format_set_font_size(f, 10);
        if (bold) format_set_bold(f);
        if (align != LXW_ALIGN_NONE) format_set_align(f, align);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (wrap) format_set_text_wrap(f);
        if (number) {
            QString nf = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
            if (decimals > 0) nf += QLatin1Char('.') + QString(decimals, '0');
            // A positive and a negative section with an explicit minus. For example, grouped with
            // 2 decimals gives "#,##0.00;-#,##0.00".
            nf = nf + ";-" + nf;
            format_set_num_format(f, nf.toLatin1().constData());
        }
        formats[key] = f;
        return f;
    };
    lxw_error err = LXW_NO_ERROR;
    int row = 0;
    // Widths the contents need: numbers and texts followed by another cell
    // must fit their column; a text followed by empty cells may run over them.
    std::vector<double> widths(columns.size(), 8.0);
    struct Overflow {
        int col, next; // next: the next filled column on the line (-1: none)
        double need;
    };
    std::vector<Overflow> overflows;
    // Wrapped texts, for the height of their rows once the widths are known.
    struct Wrapped {
        int row, first, last; // the cells it takes (merged when more than one)
        QString text;
        bool bold;
        int lines; // as the report prints it
    };
    std::vector<Wrapped> wrappedCells;
    const int columnCount = static_cast<int>(columns.size());
    // The columns a text alone on its line, or a wrapped text, takes: its
    // own and the empty ones after it inside the report's room for it.
    auto lastColumn = [&](const Item& it, int col, int next) {
        // Extends over the following columns whose anchors lie no more than 1 mm past the text's
        // right edge, stopping before the next filled column. For example, right edge 100 and
        // columns 10, 50, 90, 105 give columns 0 to 2.
        const int limit = next < 0 ? columnCount : next;
        int last = col;
        while (last + 1 < limit && columns[last + 1] <= it.rect.right() + 1.0) ++last;
        return last;
    };
    for (const auto& page : all) {
        for (const auto& line : page) {
            std::map<int, QString> texts;
            std::map<int, const Item*> owners;
            std::map<int, bool> wrapped;
            for (const Item& it : line) {
                // `alone` tells a title alone on its line from a heading among other texts.
                const int col = columnOfItem(it, line.size() == 1);
                // Leading blanks are the caption's indentation: kept.
                QString t = it.text;
                while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
                // Texts falling in the same column share one cell joined by a space. Its owner is
                // cleared, so the cell gets a plain format and counts as text, not a number.
                if (texts.count(col)) {
                    texts[col] += ' ' + t.trimmed();
                    owners[col] = nullptr; // merged: text
                } else {
                    texts[col] = t;
                    owners[col] = &it;
                }
                // A cell is wrapped if any of its texts is.
                wrapped[col] = wrapped[col] || it.wrapped;
            }
            for (auto cell = texts.begin(); cell != texts.end(); ++cell) {
                const auto& [col, text] = *cell;
                const Item* it = owners[col];
                const ReportOp* op = it ? it->op : nullptr;
                const auto after = std::next(cell);
                // The next filled column on this line, or -1 when this is the last cell.
                const int next = after == texts.end() ? -1 : after->first;
                const bool bold = op && op->font.bold;
                const QByteArray utf8 = text.toUtf8();
                // Numbers without page tokens, owned by one item, are written as numbers. Their
                // column needs the shown characters × 1.15 + 2; for example, 13 characters need
                // 16.95.
                if (it && op && op->isNumber && !op->hasTokens) {
                    err = worksheet_write_number(ws, row, col, op->number,
                                                 formatFor(op, true, op->decimals, false, op->grouped));
                    widths[col] = std::max(widths[col], numberChars(op->number, op->decimals, op->grouped) * 1.15 + 2.0);
                } else if (wrapped[col]) {
                    // Whole in its cell, wrapped as the report wraps it: the
                    // cell (with the empty ones after it inside the text's
                    // room) needs about the width the report gives the text.
                    const int last = it ? lastColumn(*it, col, next) : col;
                    lxw_format* f = formatFor(op, false, 0, true, false);
                    err = last > col ? worksheet_merge_range(ws, row, col, row, last, utf8.constData(), f)
                                     : worksheet_write_string(ws, row, col, utf8.constData(), f);
                    // Room is the report's width for the text in characters plus one. The need is
                    // capped at that room, so a long wrapped text widens its cells only to the
                    // report's width and wraps there.
                    const double room = it ? it->rect.width() / kMmPerChar + 1.0 : 8.0;
                    const double need = std::min(room, textWidth(text, bold) + 1.5);
                    // The width is set directly only for a single cell with a filled cell right
                    // after it. Otherwise the need is spread over the merged cells later.
                    if (last == col && next == col + 1) widths[col] = std::max(widths[col], need);
                    else overflows.push_back({col, last + 1, need});
                    // Recorded so the row's height can be set once all column widths are known.
                    wrappedCells.push_back({row, col, last, text, bold, it ? it->lines : 1});
                } else if (it && op && op->kind == ReportOp::Kind::Text && op->align == ReportAlign::Center &&
                           line.size() == 1 && lastColumn(*it, col, next) > col) {
                    // A title alone on its line: centred over the report's
                    // width, as printed.
                    const int last = lastColumn(*it, col, next);
                    err = worksheet_merge_range(ws, row, col, row, last, utf8.constData(),
                                                formatFor(op, false, 0, false, false));
                    // The merged title's width is checked over all its cells together.
                    overflows.push_back({col, last + 1, textWidth(text, bold) + 1.5});
                } else {
                    err = worksheet_write_string(ws, row, col, utf8.constData(), formatFor(op, false, 0, false, false));
                    const double need = textWidth(text, bold) + 1.5;
                    // A text followed directly by a filled cell must fit its column. A later
                    // filled cell means it may run over the empty ones between. The line's last
                    // text may spill freely.
                    if (next == col + 1) widths[col] = std::max(widths[col], need);
                    else if (next > col) overflows.push_back({col, next, need});
                }
                // The first library error stops the cell, line and page loops; `err` carries it to
                // the end.
                if (err != LXW_NO_ERROR) break;
            }
            if (err != LXW_NO_ERROR) break;
            ++row;
        }
        if (err != LXW_NO_ERROR) break;
        // Keeps the pages apart in the sheet.
        ++row; // a blank row between pages
    }
    for (const Overflow& o : overflows) {
        double room = 0;
        for (int c = o.col; c < o.next; ++c) room += widths[c];
        // When spanned columns are too narrow together, the first one gets the shortfall. For
        // example, widths 8 and 8 with a need of 20 make the first 12. Overflows run in order, so
        // an earlier widening counts in later sums.
        if (room < o.need) widths[o.col] += o.need - room;
    }
    // A row holding a wrapped text is as high as its lines: those the
    // report prints, or more when its cells are narrower than the report.
    std::map<int, int> rowLines;
    for (const Wrapped& w : wrappedCells) {
        double width = 0;
        // Each column counts at most 120, the same cap its width gets below.
        for (int c = w.first; c <= w.last; ++c) width += std::min(widths[c], 120.0);
        // The report's own line count is the minimum; narrower cells can add lines.
        const int lines = std::max(w.lines, wrappedLines(w.text, w.bold, width));
        rowLines[w.row] = std::max(rowLines[w.row], lines);
    }
    for (const auto& [r, lines] : rowLines)
        if (lines > 1 && err == LXW_NO_ERROR) err = worksheet_set_row(ws, r, lines * kLinePt, nullptr);
    for (int i = 0; i < static_cast<int>(columns.size()) && err == LXW_NO_ERROR; ++i)
        err = worksheet_set_column(ws, i, i, std::min(widths[i], 120.0), nullptr);
    // Printed as the report: its paper, orientation and margins, the
    // columns fitted to the page's width, on no more pages than the report.
    if (orientation == Report::Orientation::Landscape) worksheet_set_landscape(ws);
    else worksheet_set_portrait(ws);
    // The library's paper code for A4 or for Letter.
    worksheet_set_paper(ws, paper == Report::Paper::A4 ? 9 : 1);
    // Margins are in inches.
    worksheet_set_margins(ws, 0.25, 0.25, 0.25, 0.25);
    // One page wide and no more pages tall than the report, clamped to 1–32767 to fit the 16-bit
    // field.
    worksheet_fit_to_pages(ws, 1, static_cast<uint16_t>(std::clamp<size_t>(pages.size(), 1, 32767)));
    // The workbook is closed even after an error, so it is freed; its own error counts only when
    // none came before.
    const lxw_error closeErr = workbook_close(wb);
    if (err == LXW_NO_ERROR) err = closeErr;
    if (err != LXW_NO_ERROR) {
        QFile::remove(tmp);
        writeFailed(path, QString::fromUtf8(lxw_strerror(err)));
    }
    // The old file is removed first, because QFile::rename doesn't overwrite; if removal fails,
    // the temporary file goes and nothing is replaced.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(tmp);
        writeFailed(path);
    }
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        writeFailed(path);
    }
}

// ---- by extension ----------------------------------------------------------------

QStringList ReportDocument::writeTo(const QString& path) const
{
    // Picks the format from the lower-cased suffix, so "Report.HTM" writes HTML. PNG returns each
    // page's file name, every other format just `path`, and an unknown suffix throws a message
    // naming the file.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "pdf") writePdf(path);
    else if (ext == "xlsx") writeXlsx(path);
    else if (ext == "html" || ext == "htm") writeHtml(path, false);
    else if (ext == "xhtml") writeHtml(path, true);
    else if (ext == "rtf") writeRtf(path);
    else if (ext == "png") return writePng(path);
    else if (ext == "txt") writeText(path);
    else
        throw ReportError(QStringLiteral("Formato de arquivo não suportado: \"%1\". Use PDF, XLSX, HTML, XHTML, RTF, PNG ou TXT.")
                              .arg(QFileInfo(path).fileName())
                              .toStdString());
    return {path};
}

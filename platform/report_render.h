#pragma once
// Laid-out pages of a report: drawing operations in millimetres on each page,
// painted on any QPainter and written by the export devices.
#include "report.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPaintDevice;

struct ReportOp {
    enum class Kind { Text, Line, Rect, RichText };
    Kind kind = Kind::Text;
    QRectF rect;                 // mm, page coordinates
    // Text: one line of text, drawn with `font` (size already shrunk to fit)
    // aligned in rect. May hold {page} and {pages}, resolved per page.
    QString text;
    ReportFont font;
    ReportAlign align = ReportAlign::Left;
    bool hasTokens = false;
    // Number shown by the text (for spreadsheets); valid when isNumber.
    bool isNumber = false;
    double number = 0;
    int decimals = 2;
    bool grouped = true;         // shown with thousands separators
    // A text wrapped on several lines gives one op per line: the first
    // carries the whole text in `wrappedText`, the others are marked as
    // continuations (a spreadsheet keeps the text whole in one cell).
    QString wrappedText;
    bool wrapContinuation = false;
    // Lines and rectangles. A line runs along the top edge of rect (horizontal)
    // or its left edge (vertical).
    bool vertical = false;
    LineStyle lineStyle = LineStyle::Single;
    double lineWeight = 0.2;     // mm
    QColor fill;
    // RichText: the HTML, laid out to rect.width(); the part from clipTop to
    // clipTop + rect.height() (mm, in the document) is shown in rect.
    double clipTop = 0;
};

struct ReportPage {
    std::vector<ReportOp> ops;
};

class ReportDocument {
public:
    double widthMm = 216, heightMm = 279;
    Report::Paper paper = Report::Paper::Letter;
    Report::Orientation orientation = Report::Orientation::Portrait;
    QString title;
    std::vector<ReportPage> pages;

    size_t pageCount() const { return pages.size(); }
    // Text of an op on a page (tokens resolved).
    QString opText(const ReportOp& op, int pageIndex) const;

    // Paints a page with its top-left corner at `origin` (device pixels) and
    // `pxPerMm` device pixels per millimetre. Fonts are sized in points, so
    // the device's logical resolution must be pxPerMm * 25.4 (true for
    // printers, PDF writers and images made by pageImage).
    void paintPage(QPainter& p, int pageIndex, double pxPerMm, QPointF origin = QPointF()) const;
    // The page as a white image at `dpi`.
    QImage pageImage(int pageIndex, double dpi) const;

    // Text of each page: lines top to bottom, texts of a line left to right,
    // separated by blanks so columns stay apart.
    QStringList pageTexts() const;

    // Export devices (files written atomically; ReportError on failure).
    void writePdf(const QString& path) const;
    QStringList writePng(const QString& basePath, int dpi = 150) const;
    void writeHtml(const QString& path, bool xhtml) const;
    void writeRtf(const QString& path) const;
    void writeXlsx(const QString& path) const;
    void writeText(const QString& path) const;
    QStringList writeTo(const QString& path) const; // by extension
    void print(QPrinter& printer) const;
};

namespace reportfmt {
// Display format of a value ("#,0.00;-#,0.00", "dd/mm/yyyy", ...), Brazilian
// separators. Null prints "". Sets *number/*decimals/*grouped (thousands
// separators shown) when the value is numeric.
QString formatValue(const Value& v, const QString& format, bool* isNumber = nullptr, double* number = nullptr,
                    int* decimals = nullptr, bool* grouped = nullptr);
// Paint device used to measure text (fixed resolution, so layout does not
// depend on the screen).
QPaintDevice* measureDevice();
constexpr double kMeasureDpi = 600.0;
// Font of a report element at point size `size`, unhinted so measuring and
// painting agree on every device.
QFont qfont(const ReportFont& f, double size);
} // namespace reportfmt

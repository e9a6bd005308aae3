#pragma once
// Banded report engine: every printed report of the program is described by a
// layout file (forms/<Name>.report.xml, built in as ":/forms/<Name>.report.xml"),
// laid out over client datasets into pages, shown in a modal preview from
// which the user prints or saves to PDF, XLSX, HTML, XHTML, RTF, PNG or text.
//
// Typical use by a report form:
//
//   auto rep = Report::fromResource(":/forms/ImpAnexo1.report.xml");
//   rep->bindDataSet("ppDBPipeline1", &cdsRec);       // main detail
//   rep->bindDataSet("ppDBPipeline2", &cdsDes);       // sub-report detail
//   rep->element("PPCLI")->setText(cliente);           // heading labels
//   rep->element("ppVariable1")->onCalc = [&](ReportElement&, Value& v) {
//       v = soma;                                      // per printed row
//   };
//   rep->element("ppVariable2")->setValue(Money(...)); // set from another callback
//   rep->band("ppDetailBand3")->beforePrint = [&](ReportBand& b) {
//       b.element("ppVariable1")->setVisible(...);     // per row
//   };
//   rep->onPreviewFormCreate = [&](Report& r) {
//       r.element("PPMES1")->setDataField("PREVISTO_BIM" + QString::number(b));
//   };
//   rep->preview();   // hooks, then ui::dialogs().preview(*rep) (modal)
//
// Layout file format (all positions and sizes in millimetres, font sizes in
// points; every element and band may carry a name= that C++ looks up):
//
//   <report name="ImpAnexo1" paper="Carta|Letter|A4" orientation="portrait|landscape"
//           margins="6.35" (or marginLeft= marginTop= marginRight= marginBottom=)
//           zoom="pagewidth|80" maximized="true" dataset="ppDBPipeline1"
//           font="Arial" fontSize="8" caption="Relatório">
//     <pageHeader height="40"> ...elements... </pageHeader>   every page, at the top
//     <title height="10"> ... </title>                         first page only, below the header
//     <group name="ppGroup1" field="FUNCAO" keepTogether="true" newPage="false">
//       <header name="ppGroupHeaderBand1" height="0"/>         when the field's value changes
//       <footer name="ppGroupFooterBand1" height="5" visible="false"> ... </footer>
//     </group>                                                 (outer group first)
//     <detail name="ppDetailBand1" height="4"> ... </detail>  one per row of the dataset
//     <summary height="10"> ... </summary>                     once, after the last row
//     <pageFooter height="5"> ... </pageFooter>                every page, at the bottom
//   </report>
//
//   Elements (x, y relative to the band's top-left corner inside the margins):
//     <label name x y width height align="left|center|right" font size bold italic
//            underline fit="shrink|wrap">static text</label>
//     <dbtext name x y width height field="NOME" dataset="ppDBPipeline4" format="#,0.00;-#,0.00"
//            align fit .../>                       value of a field of the current row
//     <memo name x y width height field=".." stretch="true">static text</memo>
//                                                   word-wrapped; stretch grows the band
//     <richtext name x y width height field=".." stretch="true"><![CDATA[<b>html</b>]]></richtext>
//     <variable name x y width height format="#,0.00;-#,0.00" align
//            aggregate="sum|count" field="VALOR" reset="report|group:ppGroup1|page"/>
//                                                   value set by onCalc / setValue, or summed
//     <system name x y width height align format="Página {page} de {pages}"/>
//                                                   tokens {page} {pages} {date} {time}
//     <line name x y width height orient="h|v" style="single|double|dotted|dashed"
//            weight="0.2" stretchWithBand="true"/>  h: along y from x to x+width; v: down x
//     <rect name x y width height style weight fill="#RRGGBB" stretchWithBand="true"/>
//     <subreport name x y width dataset="ppDBPipeline2" newPage="false" visible="true">
//        <title/> <pageHeader/> <group/> <detail/> <summary/> <pageFooter/>
//     </subreport>   the sub-report's bands print in the flow where its band is; its own
//                    pageHeader/pageFooter (only with newPage="true") replace the report's
//                    on the pages it occupies. Sub-reports side by side in one band print
//                    in parallel columns.
//
// Texts are never clipped: with fit="shrink" (default for labels, data texts,
// variables and system texts) a text too wide for its box is drawn in a
// smaller font (down to 4 pt) and then wrapped; with fit="wrap" (default for
// memos) it wraps and, with stretch="true", grows the band, moving elements
// below it down. Memo and rich-text bands taller than a page continue on the
// next page.
//
// Display formats: "#,0.00;-#,0.00" and the like print numbers with Brazilian
// separators ("1.234,56", "-0,57"; money through Money::formatBr); the number
// of zeros after the point gives the decimals; an optional third section is
// used for zero. "dd/mm/yyyy" style formats apply to dates. A null value
// prints nothing. Without a format, money and floats print with a decimal
// comma and no grouping ("1234,5"), other values as their text.
//
// Order of events for each printed band: the band's variables are calculated
// (onCalc, in layout order; aggregates accumulate), then the band's
// beforePrint, then each element's onPrint, then the band is laid out, then
// afterPrint. While a detail band (and the group bands around it) prints, its
// dataset is positioned on the row (setRecNo), so callbacks read the row
// through the dataset. Group footers see the group's last row.
#include "value.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class ClientDataSet;
class QPainter;
class QPrinter;
class QWidget;
class QRectF;

// Raised for a layout that cannot be read, an element/band name that does
// not exist, or an export that cannot be written. what() is a Portuguese
// message fit to show the user.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ReportAlign { Left, Center, Right };
enum class ReportFit { Shrink, Wrap };
enum class LineStyle { Single, Double, Dotted, Dashed };

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double size = 8.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class ReportBand;
class ReportSection;

class ReportElement {
public:
    enum class Kind { Label, DBText, Memo, RichText, Variable, SystemText, Line, Rect, SubReport };

    QString name;
    Kind kind = Kind::Label;
    double x = 0, y = 0, width = 0, height = 0; // mm, relative to the band
    QString text;          // label caption, memo text, rich text HTML, system text template
    QString dataField;     // DBText / Memo / RichText bound to a field (empty: static text)
    QString dataSetName;   // pipeline of the field; empty = the band's section dataset
    QString displayFormat; // "#,0.00;-#,0.00", "dd/mm/yyyy"...
    ReportAlign align = ReportAlign::Left;
    ReportFont font;
    ReportFit fit = ReportFit::Shrink;
    bool stretch = false;          // memo / rich text: grows the band with its text
    bool visible = true;
    // Lines and rectangles.
    bool vertical = false;
    LineStyle lineStyle = LineStyle::Single;
    double lineWeight = 0.2;       // mm
    QColor fill;                   // rectangles; invalid = no fill
    bool stretchWithBand = false;  // vertical lines / rects follow a stretched band
    // Variables.
    Value value;                   // current value (set by onCalc, setValue or the aggregate)
    enum class Aggregate { None, Sum, Count } aggregate = Aggregate::None;
    QString aggregateField;        // field summed (of the band's dataset)
    QString resetOn;               // "report" (default), "page" or "group:<name>"
    // Sub-report (kind SubReport): its section, owned by the report.
    ReportSection* section = nullptr;

    // Calculation event of a variable: runs each time its band prints, before
    // the band's beforePrint; `value` is the variable's own value (in/out).
    std::function<void(ReportElement& self, Value& value)> onCalc;
    // Runs just before the element is laid out (may change text, visibility).
    std::function<void(ReportElement& self)> onPrint;

    ReportBand* band = nullptr; // the band holding the element

    // Conveniences with the names report forms use.
    void setText(const QString& t) { text = t; }
    QString caption() const { return text; }
    void setDataField(const QString& f) { dataField = f; }
    void setVisible(bool v) { visible = v; }
    void setValue(const Value& v) { value = v; }
    Money asMoney() const { return value.isNull() ? Money() : value.toMoney(); }
};

class ReportBand {
public:
    enum class Kind { PageHeader, Title, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

    QString name;
    Kind kind = Kind::Detail;
    double height = 0; // design height, mm
    bool visible = true;
    std::vector<std::unique_ptr<ReportElement>> elements;
    ReportSection* section = nullptr;

    std::function<void(ReportBand& band)> beforePrint;
    std::function<void(ReportBand& band)> afterPrint;

    // nullptr when absent.
    ReportElement* findElement(const QString& name) const;
    // ReportError when absent.
    ReportElement* element(const QString& name) const;
    void setVisible(bool v) { visible = v; }
};

struct ReportGroup {
    QString name;
    QString field;            // group by this field's value (text form)
    bool keepTogether = false;// header stays with the first row of the group
    bool newPage = false;     // each group after the first starts a new page
    std::unique_ptr<ReportBand> header;
    std::unique_ptr<ReportBand> footer;
};

// A report body: the main report or a sub-report.
class ReportSection {
public:
    QString name;
    QString dataSetName;         // pipeline name the C++ binds
    ClientDataSet* dataSet = nullptr;
    bool newPage = false;        // sub-report starts on a new page
    ReportElement* owner = nullptr; // the sub-report element (nullptr for the main report)

    std::unique_ptr<ReportBand> pageHeader, title, detail, summary, pageFooter;
    std::vector<ReportGroup> groups; // outermost first

    ReportBand* findBand(const QString& name) const;
    ReportElement* findElement(const QString& name) const; // recursive into sub-reports
};

class ReportDocument; // laid-out pages (report_render.h)

class Report {
public:
    enum class Paper { Letter, A4 };
    enum class Orientation { Portrait, Landscape };

    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // ---- loading ---------------------------------------------------------
    // ReportError naming the source when the layout does not parse or holds
    // an unknown element, attribute value or duplicate name.
    static std::unique_ptr<Report> fromResource(const QString& resourcePath);
    static std::unique_ptr<Report> fromFile(const QString& path);
    static std::unique_ptr<Report> fromXml(const QByteArray& xml, const QString& sourceName = QString());

    // ---- settings ----------------------------------------------------------
    QString name;
    QString caption;                 // preview window title
    QString fileTitle;               // name proposed when saving ("Anexo 1 - 2º bimestre de 2006");
                                     // empty: the caption, else the name
    Paper paper = Paper::Letter;
    Orientation orientation = Orientation::Portrait;
    double marginLeft = 6.35, marginTop = 6.35, marginRight = 6.35, marginBottom = 6.35; // mm
    int zoomPercent = 0;             // 0 = fit page width
    bool maximized = true;
    double pageWidthMm() const;      // with orientation
    double pageHeightMm() const;

    // ---- structure ---------------------------------------------------------
    ReportSection& main() { return *main_; }
    // Look-ups across the main report and every sub-report. element()/band()/
    // subReport() raise ReportError when the name is absent; find* return nullptr.
    ReportElement* element(const QString& name) const;
    ReportElement* findElement(const QString& name) const;
    ReportBand* band(const QString& name) const;
    ReportBand* findBand(const QString& name) const;
    ReportSection* subReport(const QString& name) const; // by the sub-report element's name
    ReportGroup* group(const QString& name) const;
    // All sections, the main one first.
    std::vector<ReportSection*> sections() const;

    // ---- data --------------------------------------------------------------
    // Binds a dataset to every section and element that names this pipeline.
    // ReportError when no section or element of the layout uses the name.
    void bindDataSet(const QString& pipelineName, ClientDataSet* ds);
    // Binds the main report's dataset.
    void setDataSet(ClientDataSet* ds);
    // The dataset bound to a pipeline name (nullptr when none).
    ClientDataSet* boundDataSet(const QString& pipelineName) const;

    // ---- hooks ---------------------------------------------------------------
    // Run by preview(): before the pages are generated and after the preview closes.
    std::function<void(Report&)> onPreviewFormCreate;
    std::function<void(Report&)> onPreviewFormClose;

    // Runs onPreviewFormCreate, shows the report through ui::dialogs().preview
    // (modal: the interactive preview, or the tests' handler), then runs
    // onPreviewFormClose.
    void preview();

    // ---- output --------------------------------------------------------------
    // Lays the report out (runs every calculation and print event anew) and
    // returns the pages. The document is kept until the next generate().
    const ReportDocument& generate();
    // The last generated document, generating one when there is none yet.
    const ReportDocument& document();
    int pageCount();

    // Each of these generates the report anew and writes it. Files are written
    // atomically; failures raise ReportError ("Não foi possível gravar o arquivo ...").
    QStringList renderText();                          // text of each page, in reading order
    void exportPdf(const QString& path);               // compressed, fonts embedded
    QStringList exportPng(const QString& basePath, int dpi = 150); // base-1.png, base-2.png ...
    void exportHtml(const QString& path);
    void exportXhtml(const QString& path);
    void exportRtf(const QString& path);
    void exportXlsx(const QString& path);
    void exportText(const QString& path);              // plain text pages, form feed between
    // By the extension of the path (.pdf .xlsx .html .htm .xhtml .rtf .png .txt);
    // returns the files written. ReportError for an unknown extension.
    QStringList exportTo(const QString& path);
    // Filter string for the save dialog, one entry per format.
    static QString saveFilter();
    // Prints every page on the printer (paper and orientation of the report).
    void print(QPrinter& printer);

private:
    friend class ReportLoader;
    std::unique_ptr<ReportSection> main_;
    std::vector<std::unique_ptr<ReportSection>> subSections_;
    std::unique_ptr<ReportDocument> doc_;
    std::map<QString, ClientDataSet*> bound_; // pipeline name (lower case) -> dataset
};

// Shows the interactive preview window for a report (modal, maximised, with
// zoom, page navigation, Print and Save). Used as the interactive
// ui::Dialogs::preview handler.
void showReportPreview(Report& report, QWidget* owner = nullptr);
// Installs showReportPreview as the interactive preview of ui::QtDialogs
// (ui::setPreviewHandler). The engine installs it by itself when the program
// is loaded; calling it again is harmless.
void installReportPreview();

// Report structure: loading the layout files and looking elements up.
#include "report.h"
#include "report_render.h"

#include "dataset.h"
#include "dialogs.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// ---- bands and sections ----------------------------------------------------

ReportElement* ReportBand::findElement(const QString& n) const
{
    // Linear scan of this band's own elements only; the name match ignores case and the first
    // match wins. Elements inside a subreport placed on this band are not searched here.
    for (const auto& e : elements)
        if (e->name.compare(n, Qt::CaseInsensitive) == 0) return e.get();
    return nullptr;
}

// Throwing form of findElement, for callers that treat a missing element as an error; the message
// names both the element and this band.
ReportElement* ReportBand::element(const QString& n) const
{
    if (ReportElement* e = findElement(n)) return e;
    throw ReportError(QStringLiteral("O elemento \"%1\" não existe na faixa \"%2\" do relatório.")
                          .arg(n, name).toStdString());
}

namespace {
// Visits the bands that exist in a fixed order: page header, title, each group's header then
// footer in the order the groups were loaded, then detail, summary and page footer. First-match
// searches that use this helper depend on that order to pick a winner. The walk cannot stop early,
// so callers guard with their own flag.
template <class F> void forEachBand(const ReportSection& s, F f)
{
    if (s.pageHeader) f(s.pageHeader.get());
    if (s.title) f(s.title.get());
    for (const ReportGroup& g : s.groups) {
        if (g.header) f(g.header.get());
        if (g.footer) f(g.footer.get());
    }
    if (s.detail) f(s.detail.get());
    if (s.summary) f(s.summary.get());
    if (s.pageFooter) f(s.pageFooter.get());
}
} // namespace

ReportBand* ReportSection::findBand(const QString& n) const
{
    // Unnamed bands are skipped, so an empty query returns null rather than the first unnamed
    // band.
    ReportBand* found = nullptr;
    forEachBand(*this, [&](ReportBand* b) {
        if (!found && !b->name.isEmpty() && b->name.compare(n, Qt::CaseInsensitive) == 0) found = b;
    });
    return found;
}

// Searches depth-first: each band's own elements come before the sections of any subreports on
// that band, and nested subreports are searched recursively through this same method.
ReportElement* ReportSection::findElement(const QString& n) const
{
    ReportElement* found = nullptr;
    forEachBand(*this, [&](ReportBand* b) {
        // forEachBand keeps calling after a hit, so this early return leaves the first match in
        // place.
        if (found) return;
        if (ReportElement* e = b->findElement(n)) { found = e; return; }
        for (const auto& e : b->elements)
            if (!found && e->kind == ReportElement::Kind::SubReport && e->section)
                found = e->section->findElement(n);
    });
    return found;
}

// ---- loader ------------------------------------------------------------------

class ReportLoader {
public:
    // The source name appears only in error messages; the Report is filled in place through the
    // reference.
    ReportLoader(Report& r, const QString& source) : r_(r), source_(source) {}

    // Parses the document, checks the root and its page attributes, sets the base font, and then
    // builds the main section. Any error throws through fail(), so a half-filled Report is never
    // returned to the caller.
    void load(const QByteArray& xml)
    {
        QDomDocument doc;
        QString msg;
        int line = 0, col = 0;
        // On a parse failure, setContent fills msg, line and col, which are then placed in the
        // error text.
        if (!doc.setContent(xml, &msg, &line, &col))
            fail(QStringLiteral("XML inválido na linha %1, coluna %2: %3").arg(line).arg(col).arg(msg));
        QDomElement root = doc.documentElement();
        if (root.tagName() != QLatin1String("report")) fail(QStringLiteral("o elemento raiz deve ser <report>"));

        allowOnly(root, {"name", "caption", "paper", "orientation", "margins", "marginLeft", "marginTop", "marginRight",
                         "marginBottom", "zoom", "maximized", "dataset", "font", "fontSize"});
        r_.name = root.attribute("name");
        // The caption falls back to the report name when it is absent.
        r_.caption = root.attribute("caption", r_.name);
        // Values are lowercased, so "A4" and "a4" both work; a missing paper attribute means
        // Letter.
        const QString paper = root.attribute("paper", "Carta").toLower();
        if (paper == "carta" || paper == "letter") r_.paper = Report::Paper::Letter;
        else if (paper == "a4") r_.paper = Report::Paper::A4;
        else fail(QStringLiteral("papel desconhecido \"%1\"").arg(paper));
        const QString orient = root.attribute("orientation", "portrait").toLower();
        if (orient == "portrait" || orient == "retrato") r_.orientation = Report::Orientation::Portrait;
        else if (orient == "landscape" || orient == "paisagem") r_.orientation = Report::Orientation::Landscape;
        else fail(QStringLiteral("orientação desconhecida \"%1\"").arg(orient));
        // The margins attribute sets all four sides first, and the single-side attributes below
        // then override it. For example, margins="10" marginLeft="20" gives left 20 and the other
        // three sides 10.
        if (root.hasAttribute("margins")) {
            const double m = number(root, "margins", 6.35);
            r_.marginLeft = r_.marginTop = r_.marginRight = r_.marginBottom = m;
        }
        // When a side is absent, number() returns the value already held by the Report, so that
        // side keeps its current margin.
        r_.marginLeft = number(root, "marginLeft", r_.marginLeft);
        r_.marginTop = number(root, "marginTop", r_.marginTop);
        r_.marginRight = number(root, "marginRight", r_.marginRight);
        r_.marginBottom = number(root, "marginBottom", r_.marginBottom);
        // "pagewidth" is stored as 0. Any other value has its percent signs removed and must be an
        // integer from 10 to 400; for example, "150%" becomes 150. The copy keeps the original
        // text for the error message.
        const QString zoom = root.attribute("zoom", "pagewidth").toLower();
        if (zoom == "pagewidth") r_.zoomPercent = 0;
        else {
            bool ok = false;
            int z = QString(zoom).remove('%').toInt(&ok);
            if (!ok || z < 10 || z > 400) fail(QStringLiteral("zoom inválido \"%1\"").arg(zoom));
            r_.zoomPercent = z;
        }
        r_.maximized = boolean(root, "maximized", true);

        // The root's font and fontSize set the base that font() copies for every element.
        ReportFont base;
        base.family = root.attribute("font", base.family);
        base.size = number(root, "fontSize", base.size);
        defaultFont_ = base;

        // Replaces the empty section made by the constructor; the main section takes the report's
        // name.
        r_.main_ = std::make_unique<ReportSection>();
        r_.main_->name = r_.name;
        loadSection(root, *r_.main_);
    }

private:
    Report& r_;
    QString source_;
    ReportFont defaultFont_;
    // Holds the lowercased names claimed during this load. Bands, groups, elements and subreport
    // contents all share this one set, so names are unique across the whole layout.
    QSet<QString> names_;

    // Never returns; the branches that call it rely on this and leave their fields unset.
    [[noreturn]] void fail(const QString& what) const
    {
        throw ReportError(QStringLiteral("Layout de relatório inválido (%1): %2").arg(source_, what).toStdString());
    }

    // A missing attribute gives the default, but a present one must parse. A comma is accepted as
    // the decimal separator, so "6,35" reads as 6.35. An empty value fails.
    double number(const QDomElement& e, const char* attr, double def) const
    {
        if (!e.hasAttribute(attr)) return def;
        bool ok = false;
        const double v = e.attribute(attr).trimmed().replace(',', '.').toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("valor numérico inválido em %1=\"%2\" (<%3>)").arg(attr, e.attribute(attr), e.tagName()));
        return v;
    }

    // Matching ignores case and accepts English and Portuguese words as well as 1 and 0. Any other
    // value reaches fail(), which does not return, so the function needs no final return.
    bool boolean(const QDomElement& e, const char* attr, bool def) const
    {
        if (!e.hasAttribute(attr)) return def;
        const QString v = e.attribute(attr).trimmed().toLower();
        if (v == "true" || v == "1" || v == "yes" || v == "sim") return true;
        if (v == "false" || v == "0" || v == "no" || v == "nao" || v == "não") return false;
        fail(QStringLiteral("valor lógico inválido em %1=\"%2\"").arg(attr, e.attribute(attr)));
    }

    // Attribute names are checked, so a misspelt one is reported instead of
    // silently ignored.
    void allowOnly(const QDomElement& e, std::initializer_list<const char*> allowed) const
    {
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QString n = attrs.item(i).nodeName();
            bool ok = false;
            // Names are compared exactly, so "MarginLeft" is rejected where "marginLeft" is
            // allowed.
            for (const char* a : allowed) ok = ok || n == QLatin1String(a);
            if (!ok) fail(QStringLiteral("atributo desconhecido %1= em <%2>").arg(n, e.tagName()));
        }
    }

    // Unnamed items are not checked. Names are compared without case, so "Total" on a band and
    // "total" on an element clash.
    void claim(const QString& name, const QDomElement& e)
    {
        if (name.isEmpty()) return;
        const QString key = name.toLower();
        if (names_.contains(key)) fail(QStringLiteral("nome repetido \"%1\" (<%2>)").arg(name, e.tagName()));
        names_.insert(key);
    }

    // Each band tag fills a single slot no matter where it appears among the children. Groups are
    // appended in file order, and that order is the one forEachBand later follows.
    void loadSection(const QDomElement& root, ReportSection& s)
    {
        s.dataSetName = root.attribute("dataset");
        for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString tag = c.tagName();
            if (tag == "pageHeader") setBand(s.pageHeader, c, ReportBand::Kind::PageHeader, s);
            else if (tag == "title") setBand(s.title, c, ReportBand::Kind::Title, s);
            else if (tag == "detail") setBand(s.detail, c, ReportBand::Kind::Detail, s);
            else if (tag == "summary") setBand(s.summary, c, ReportBand::Kind::Summary, s);
            else if (tag == "pageFooter") setBand(s.pageFooter, c, ReportBand::Kind::PageFooter, s);
            else if (tag == "group") {
                allowOnly(c, {"name", "field", "keepTogether", "newPage"});
                ReportGroup g;
                g.name = c.attribute("name");
                claim(g.name, c);
                g.field = c.attribute("field");
                // A group must name the field it breaks on; the group's own name may be empty.
                if (g.field.isEmpty()) fail(QStringLiteral("grupo \"%1\" sem field=").arg(g.name));
                g.keepTogether = boolean(c, "keepTogether", false);
                g.newPage = boolean(c, "newPage", false);
                // Only header and footer children are allowed, and setBand rejects a second of
                // either one.
                for (QDomElement b = c.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
                    if (b.tagName() == "header") setBand(g.header, b, ReportBand::Kind::GroupHeader, s);
                    else if (b.tagName() == "footer") setBand(g.footer, b, ReportBand::Kind::GroupFooter, s);
                    else fail(QStringLiteral("elemento <%1> inesperado em <group>").arg(b.tagName()));
                }
                s.groups.push_back(std::move(g));
            } else fail(QStringLiteral("elemento <%1> inesperado").arg(tag));
        }
    }

    // A second tag of the same band kind fails before anything is overwritten. The band keeps a
    // pointer back to its section, and every child element becomes an element of this band in file
    // order.
    void setBand(std::unique_ptr<ReportBand>& slot, const QDomElement& e, ReportBand::Kind kind, ReportSection& s)
    {
        if (slot) fail(QStringLiteral("faixa <%1> repetida").arg(e.tagName()));
        allowOnly(e, {"name", "height", "visible"});
        slot = std::make_unique<ReportBand>();
        ReportBand& b = *slot;
        b.kind = kind;
        b.name = e.attribute("name");
        claim(b.name, e);
        b.height = number(e, "height", 0);
        b.visible = boolean(e, "visible", true);
        b.section = &s;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            b.elements.push_back(loadElement(c, b));
    }

    // Starts from the report's base font. The size attribute here is "size", not "fontSize". A
    // size of zero or less fails, so size="0" is an error.
    ReportFont font(const QDomElement& e) const
    {
        ReportFont f = defaultFont_;
        f.family = e.attribute("font", f.family);
        f.size = number(e, "size", f.size);
        if (f.size <= 0) fail(QStringLiteral("tamanho de fonte inválido"));
        f.bold = boolean(e, "bold", f.bold);
        f.italic = boolean(e, "italic", f.italic);
        f.underline = boolean(e, "underline", f.underline);
        return f;
    }

    std::unique_ptr<ReportElement> loadElement(const QDomElement& e, ReportBand& band)
    {
        using K = ReportElement::Kind;
        auto el = std::make_unique<ReportElement>();
        ReportElement& x = *el;
        const QString tag = e.tagName();
        if (tag == "label") x.kind = K::Label;
        else if (tag == "dbtext") x.kind = K::DBText;
        else if (tag == "memo") x.kind = K::Memo;
        else if (tag == "richtext") x.kind = K::RichText;
        else if (tag == "variable") x.kind = K::Variable;
        else if (tag == "system") x.kind = K::SystemText;
        else if (tag == "line") x.kind = K::Line;
        else if (tag == "rect") x.kind = K::Rect;
        else if (tag == "subreport") x.kind = K::SubReport;
        else fail(QStringLiteral("elemento <%1> desconhecido").arg(tag));
        // Each kind has its own attribute list. Lines and rectangles get line attributes, and
        // subreports get only placement, dataset and newPage. All other kinds share the text list,
        // with narrower limits applied just below.
        switch (x.kind) {
        case K::Line:
        case K::Rect:
            allowOnly(e, {"name", "x", "y", "width", "height", "visible", "orient", "style", "weight", "fill",
                          "stretchWithBand"});
            break;
        case K::SubReport:
            allowOnly(e, {"name", "x", "y", "width", "height", "visible", "dataset", "newPage"});
            break;
        default:
            allowOnly(e, {"name", "x", "y", "width", "height", "visible", "font", "size", "bold", "italic", "underline",
                          "align", "fit", "stretch", "field", "dataset", "format", "aggregate", "reset"});
            // aggregate and reset are allowed only on variables, and labels may not take field or
            // format.
            if ((x.kind != K::Variable && (e.hasAttribute("aggregate") || e.hasAttribute("reset"))) ||
                (x.kind == K::Label && (e.hasAttribute("field") || e.hasAttribute("format"))))
                fail(QStringLiteral("atributo não se aplica a <%1>").arg(tag));
            break;
        }
        x.band = &band;
        x.name = e.attribute("name");
        claim(x.name, e);
        x.x = number(e, "x", 0);
        x.y = number(e, "y", 0);
        x.width = number(e, "width", 0);
        x.height = number(e, "height", 0);
        x.visible = boolean(e, "visible", true);
        // Every kind gets a font. Lines, rectangles and subreports cannot carry font attributes,
        // so theirs is always the report's base font.
        x.font = font(e);
        const QString align = e.attribute("align", "left").toLower();
        if (align == "left") x.align = ReportAlign::Left;
        else if (align == "center" || align == "centre") x.align = ReportAlign::Center;
        else if (align == "right") x.align = ReportAlign::Right;
        else fail(QStringLiteral("alinhamento desconhecido \"%1\"").arg(align));
        // Memo and rich text wrap by default; every other kind shrinks unless fit says otherwise.
        const bool wrapping = x.kind == K::Memo || x.kind == K::RichText;
        const QString fit = e.attribute("fit", wrapping ? "wrap" : "shrink").toLower();
        if (fit == "shrink") x.fit = ReportFit::Shrink;
        else if (fit == "wrap") x.fit = ReportFit::Wrap;
        else fail(QStringLiteral("fit desconhecido \"%1\"").arg(fit));
        x.stretch = boolean(e, "stretch", false);
        x.dataField = e.attribute("field");
        x.dataSetName = e.attribute("dataset");
        x.displayFormat = e.attribute("format");
        // A dbtext without a field fails, because it has nothing to show.
        if (x.kind == K::DBText && x.dataField.isEmpty())
            fail(QStringLiteral("<dbtext name=\"%1\"> sem field=").arg(x.name));

        if (x.kind == K::Line || x.kind == K::Rect) {
            const QString orient = e.attribute("orient", "h").toLower();
            if (orient == "h" || orient == "horizontal") x.vertical = false;
            else if (orient == "v" || orient == "vertical") x.vertical = true;
            else fail(QStringLiteral("orient desconhecido \"%1\"").arg(orient));
            const QString style = e.attribute("style", "single").toLower();
            if (style == "single") x.lineStyle = LineStyle::Single;
            else if (style == "double") x.lineStyle = LineStyle::Double;
            else if (style == "dotted") x.lineStyle = LineStyle::Dotted;
            else if (style == "dashed") x.lineStyle = LineStyle::Dashed;
            else fail(QStringLiteral("estilo de linha desconhecido \"%1\"").arg(style));
            // weight defaults to 0.2. Fill is set only when given and must be a color that QColor
            // can parse, such as "#ff0000" or "red".
            x.lineWeight = number(e, "weight", 0.2);
            if (e.hasAttribute("fill")) {
                x.fill = QColor(e.attribute("fill"));
                if (!x.fill.isValid()) fail(QStringLiteral("cor inválida \"%1\"").arg(e.attribute("fill")));
            }
            x.stretchWithBand = boolean(e, "stretchWithBand", false);
        }
        // For variables, the field attribute becomes the field being aggregated and dataField is
        // cleared. Sum needs a field, while count and none do not.
        if (x.kind == K::Variable) {
            const QString agg = e.attribute("aggregate", "none").toLower();
            if (agg == "none") x.aggregate = ReportElement::Aggregate::None;
            else if (agg == "sum") x.aggregate = ReportElement::Aggregate::Sum;
            else if (agg == "count") x.aggregate = ReportElement::Aggregate::Count;
            else fail(QStringLiteral("aggregate desconhecido \"%1\"").arg(agg));
            x.aggregateField = x.dataField;
            x.dataField.clear();
            if (x.aggregate == ReportElement::Aggregate::Sum && x.aggregateField.isEmpty())
                fail(QStringLiteral("variável \"%1\" com aggregate=\"sum\" sem field=").arg(x.name));
            // reset must be "report", "page" or begin with "group:". These checks are
            // case-sensitive, and the text after "group:" is not checked against the loaded groups
            // here.
            x.resetOn = e.attribute("reset", "report");
            if (x.resetOn != "report" && x.resetOn != "page" && !x.resetOn.startsWith("group:"))
                fail(QStringLiteral("reset desconhecido \"%1\"").arg(x.resetOn));
        }
        // For system text, format is both the text template, which defaults to "{page}", and
        // displayFormat. Label, memo and rich text take the element's inner text.
        if (x.kind == K::SystemText) x.text = e.attribute("format", "{page}");
        else if (x.kind == K::Label || x.kind == K::Memo || x.kind == K::RichText) x.text = e.text();

        // The Report owns the subreport's section through subSections_, and the element holds a
        // raw pointer to it. The section is pushed before its contents are loaded, so a nested
        // subreport's section comes after its parent's in subSections_. Its dataset and bands are
        // read from the subreport tag itself, with names checked against the same set.
        if (x.kind == K::SubReport) {
            auto sec = std::make_unique<ReportSection>();
            sec->name = x.name;
            sec->owner = &x;
            sec->newPage = boolean(e, "newPage", false);
            x.section = sec.get();
            r_.subSections_.push_back(std::move(sec));
            loadSection(e, *x.section);
        }
        return el;
    }
};

// ---- Report ------------------------------------------------------------------

Report::Report() : main_(std::make_unique<ReportSection>()) {}
Report::~Report() = default;

std::unique_ptr<Report> Report::fromXml(const QByteArray& xml, const QString& sourceName)
{
    auto r = std::make_unique<Report>();
    // An empty source name is shown as "layout" in error messages.
    ReportLoader(*r, sourceName.isEmpty() ? QStringLiteral("layout") : sourceName).load(xml);
    return r;
}

std::unique_ptr<Report> Report::fromFile(const QString& path)
{
    // Error messages use only the file name, without its directory.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Não foi possível abrir o layout de relatório \"%1\".").arg(path).toStdString());
    return fromXml(f.readAll(), QFileInfo(path).fileName());
}

std::unique_ptr<Report> Report::fromResource(const QString& resourcePath)
{
    // Goes through QFile, so Qt resource paths such as ":/..." open the same way as disk paths.
    return fromFile(resourcePath);
}

double Report::pageWidthMm() const
{
    // Page sizes are in millimetres: Letter is 215.9 by 279.4 and A4 is 210 by 297. Landscape
    // swaps width and height.
    const double w = paper == Paper::A4 ? 210.0 : 215.9;
    const double h = paper == Paper::A4 ? 297.0 : 279.4;
    return orientation == Orientation::Portrait ? w : h;
}

double Report::pageHeightMm() const
{
    const double w = paper == Paper::A4 ? 210.0 : 215.9;
    const double h = paper == Paper::A4 ? 297.0 : 279.4;
    return orientation == Orientation::Portrait ? h : w;
}

std::vector<ReportSection*> Report::sections() const
{
    // The main section comes first, then the subreport sections in the order they were created
    // during loading.
    std::vector<ReportSection*> out{main_.get()};
    for (const auto& s : subSections_) out.push_back(s.get());
    return out;
}

// Unlike ReportSection::findElement, this does not recurse into subreports, since their sections
// already appear in sections(). The main section is searched first, then each subreport in load
// order.
ReportElement* Report::findElement(const QString& n) const
{
    for (ReportSection* s : sections()) {
        ReportElement* found = nullptr;
        forEachBand(*s, [&](ReportBand* b) {
            if (!found) found = b->findElement(n);
        });
        if (found) return found;
    }
    return nullptr;
}

ReportElement* Report::element(const QString& n) const
{
    if (ReportElement* e = findElement(n)) return e;
    throw ReportError(QStringLiteral("O elemento \"%1\" não existe no relatório \"%2\".").arg(n, name).toStdString());
}

// Returns the first named band, across sections in sections() order, whose name matches without
// regard to case.
ReportBand* Report::findBand(const QString& n) const
{
    for (ReportSection* s : sections())
        if (ReportBand* b = s->findBand(n)) return b;
    return nullptr;
}

ReportBand* Report::band(const QString& n) const
{
    if (ReportBand* b = findBand(n)) return b;
    throw ReportError(QStringLiteral("A faixa \"%1\" não existe no relatório \"%2\".").arg(n, name).toStdString());
}

// Searches only subreport sections, never the main one, and throws when none matches.
ReportSection* Report::subReport(const QString& n) const
{
    for (const auto& s : subSections_)
        if (s->name.compare(n, Qt::CaseInsensitive) == 0) return s.get();
    throw ReportError(QStringLiteral("O sub-relatório \"%1\" não existe no relatório \"%2\".").arg(n, name).toStdString());
}

// Searches groups across all sections, main first, and returns the first name match without regard
// to case.
ReportGroup* Report::group(const QString& n) const
{
    for (ReportSection* s : sections())
        for (ReportGroup& g : s->groups)
            if (g.name.compare(n, Qt::CaseInsensitive) == 0) return &g;
    throw ReportError(QStringLiteral("O grupo \"%1\" não existe no relatório \"%2\".").arg(n, name).toStdString());
}

// Binds ds to every section whose dataset name matches. Elements that name the pipeline count as a
// use but are not bound here. If nothing uses the name, it throws before recording anything;
// otherwise the pipeline is stored under its lowercased name.
void Report::bindDataSet(const QString& pipelineName, ClientDataSet* ds)
{
    bool used = false;
    for (ReportSection* s : sections()) {
        if (s->dataSetName.compare(pipelineName, Qt::CaseInsensitive) == 0) {
            s->dataSet = ds;
            used = true;
        }
        forEachBand(*s, [&](ReportBand* b) {
            for (const auto& e : b->elements)
                if (e->dataSetName.compare(pipelineName, Qt::CaseInsensitive) == 0) used = true;
        });
    }
    if (!used)
        throw ReportError(QStringLiteral("O relatório \"%1\" não usa a fonte de dados \"%2\".")
                              .arg(name, pipelineName).toStdString());
    bound_[pipelineName.toLower()] = ds;
}

// Sets the main section directly, with no name check and no entry in the bound pipeline map.
void Report::setDataSet(ClientDataSet* ds) { main_->dataSet = ds; }

// The lookup lowercases the name, matching how bindDataSet stores it, and returns null for an
// unbound name.
ClientDataSet* Report::boundDataSet(const QString& pipelineName) const
{
    auto it = bound_.find(pipelineName.toLower());
    return it == bound_.end() ? nullptr : it->second;
}

// Each callback is optional and runs before or after the modal preview dialog.
void Report::preview()
{
    if (onPreviewFormCreate) onPreviewFormCreate(*this);
    ui::dialogs().preview(*this);
    if (onPreviewFormClose) onPreviewFormClose(*this);
}

// The interactive preview is the report engine's own window; installed once
// when the program links the engine (installReportPreview() does it again
// explicitly for a program that prefers to).
namespace {
// The lambda runs once during this file's static initialization; it exists only to make the
// installation call.
const bool previewInstalled = [] {
    installReportPreview();
    return true;
}();
} // namespace

/*
 * Reads back what the office stored in a flat-XML workbook and printed to PDF. lePastaFods first
 * gathers style facts by style name (wrap, horizontal alignment, row height) and the page layout's
 * orientation and width scaling. It then walks the first sheet's rows and gives each cell its
 * text, its own style or else its column's, and that style's facts. Cell text is rebuilt by
 * textoDe from the paragraph markup. paginasPdf asks pdfinfo, and abaAtivaFods scans the view
 * settings.
 */
#include "pasta_lida.h"

#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QStandardPaths>
#include <algorithm>
#include <map>

namespace {

// A paragraph's text with its blanks: runs of blanks are stored as elements.
QString textoDe(const QDomNode& n)
{
    QString t;
    // Text nodes are copied as they are. Elements that are not blanks, tabs or breaks, such as
    // spans, are read recursively.
    for (QDomNode f = n.firstChild(); !f.isNull(); f = f.nextSibling()) {
        if (f.isText()) {
            t += f.nodeValue();
        } else if (f.isElement()) {
            const QDomElement e = f.toElement();
            if (e.localName() == "s") {
                bool ok = false;
                // text:c holds the number of blanks; when it is absent or not a number, one blank
                // is added.
                const int n = e.attributeNS("urn:oasis:names:tc:opendocument:xmlns:text:1.0", "c").toInt(&ok);
                t += QString(ok ? n : 1, ' ');
            } else if (e.localName() == "tab") {
                t += '\t';
            } else if (e.localName() == "line-break") {
                t += '\n';
            } else {
                t += textoDe(e);
            }
        }
    }
    return t;
}

// A length of the flat XML ("0.452cm", "0.1783in", "12.8pt") in points.
double pontos(const QString& t)
{
    // Accepts only an unsigned decimal followed by a unit. For example, "0.452cm" gives 0.452 /
    // 2.54 * 72, about 12.81 points. An unknown unit or any other text gives 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([0-9.]+)([a-z]+)$")).match(t.trimmed());
    if (!m.hasMatch()) return 0;
    const double v = m.captured(1).toDouble();
    const QString u = m.captured(2);
    if (u == QLatin1String("cm")) return v / 2.54 * 72;
    if (u == QLatin1String("mm")) return v / 25.4 * 72;
    if (u == QLatin1String("in")) return v * 72;
    if (u == QLatin1String("pt")) return v;
    return 0;
}

} // namespace

bool lePastaFods(const QString& fods, PastaLida& l)
{
    QFile f(fods);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QDomDocument d;
    // Parsing is namespace-aware (true), which is what lets localName() and attributeNS work
    // below.
    if (!d.setContent(f.readAll(), true)) return false;
    const QDomElement raiz = d.documentElement();
    auto todos = [&](const QString& nome) { return raiz.elementsByTagName(nome); };
    // Finds an attribute by its local name whatever its prefix, and returns the first one that
    // matches.
    auto atributo = [](const QDomElement& e, const QString& local) {
        const QDomNamedNodeMap a = e.attributes();
        for (int i = 0; i < a.count(); ++i)
            if (a.item(i).localName() == local) return a.item(i).nodeValue();
        return QString();
    };
    // Cell styles that wrap, their horizontal alignment; row heights.
    QSet<QString> quebram;
    std::map<QString, QString> alinhamentos;
    std::map<QString, double> alturas;
    // Every style element in the document is read. A later style with the same name overwrites the
    // earlier entry in the maps.
    const QDomNodeList estilos = todos("style");
    for (int i = 0; i < estilos.count(); ++i) {
        const QDomElement e = estilos.item(i).toElement();
        const QDomNodeList p = e.elementsByTagName("table-cell-properties");
        if (!p.isEmpty() && atributo(p.item(0).toElement(), "wrap-option") == "wrap") quebram.insert(atributo(e, "name"));
        const QDomNodeList par = e.elementsByTagName("paragraph-properties");
        if (!par.isEmpty() && !atributo(par.item(0).toElement(), "text-align").isEmpty())
            alinhamentos[atributo(e, "name")] = atributo(par.item(0).toElement(), "text-align");
        const QDomNodeList r = e.elementsByTagName("table-row-properties");
        if (!r.isEmpty()) alturas[atributo(e, "name")] = pontos(atributo(r.item(0).toElement(), "row-height"));
    }
    const QDomNodeList paginas = todos("page-layout-properties");
    for (int i = 0; i < paginas.count(); ++i) {
        const QDomElement e = paginas.item(i).toElement();
        // Only page layouts that set scale-to-X are used; when several do, the last one wins.
        if (!atributo(e, "scale-to-X").isEmpty()) {
            l.orientacao = atributo(e, "print-orientation");
            l.ajusteLargura = atributo(e, "scale-to-X");
        }
    }
    // The first sheet's rows; a cell without a style of its own takes its
    // column's.
    const QDomElement tabela = todos("table").item(0).toElement();
    std::vector<QString> estiloColuna;
    const QDomNodeList colunas = tabela.elementsByTagName("table-column");
    for (int i = 0; i < colunas.count(); ++i) {
        const QDomElement c = colunas.item(i).toElement();
        const int n = std::max(1, atributo(c, "number-columns-repeated").toInt());
        // Repeated columns are expanded one entry each, up to 200 entries across all columns.
        for (int k = 0; k < n && estiloColuna.size() < 200; ++k) estiloColuna.push_back(atributo(c, "default-cell-style-name"));
    }
    const QDomNodeList linhas = tabela.elementsByTagName("table-row");
    // At most 2000 rows are read.
    for (int i = 0; i < linhas.count() && l.linhas.size() < 2000; ++i) {
        std::vector<PastaLida::Celula> linha;
        for (QDomElement c = linhas.item(i).firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            // Skips any child that is not a table-cell.
            if (c.localName() != "table-cell") continue;
            QStringList ps;
            for (QDomElement p = c.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                if (p.localName() == "p") ps << textoDe(p);
            QString estilo = atributo(c, "style-name");
            // linha.size() is the column index of this cell, because repeated cells are expanded
            // before the next cell is read.
            if (estilo.isEmpty() && linha.size() < estiloColuna.size()) estilo = estiloColuna[linha.size()];
            // The repeat is capped at 50. For example, a trailing run of 1024 empty cells adds 50
            // cells.
            const int n = std::min(50, std::max(1, atributo(c, "number-columns-repeated").toInt()));
            const auto a = alinhamentos.find(estilo);
            for (int k = 0; k < n; ++k)
                linha.push_back({ps.join('\n'), quebram.contains(estilo), a == alinhamentos.end() ? QString() : a->second});
        }
        l.linhas.push_back(linha);
        const auto h = alturas.find(atributo(linhas.item(i).toElement(), "style-name"));
        // A row whose style has no known height records 0.
        l.alturas.push_back(h == alturas.end() ? 0 : h->second);
    }
    return true;
}

int paginasPdf(const QString& pdf)
{
    // Returns -1 when pdfinfo is not on PATH.
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty()) return -1;
    QProcess info;
    info.start(pdfinfo, {pdf});
    // Waits up to 30 seconds; a timeout also gives -1.
    if (!info.waitForFinished(30000)) return -1;
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString abaAtivaFods(const QString& fods)
{
    QFile f(fods);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        // Compares the qualified name, so the element is found only when the file uses the
        // "config:" prefix.
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.qualifiedName() == QLatin1String("config:config-item") &&
            xml.attributes().value(QStringLiteral("config:name")) == QLatin1String("ActiveTable"))
            return xml.readElementText();
    }
    return {};
}

// Report preview window.
#include "report_preview.h"
#include "report_render.h"

#include "dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Builds the toolbar and the scrolling page area, wires the buttons, then generates the report and
// chooses the starting zoom before the first render; the dialog keeps only a pointer to the
// generated document, so what generate() returns must stay valid while the dialog is open.
ReportPreviewDialog::ReportPreviewDialog(Report& report, QWidget* parent) : QDialog(parent), report_(report)
{
    setWindowTitle(report.caption.isEmpty() ? QStringLiteral("Visualização do relatório")
                                            : QStringLiteral("Visualização - %1").arg(report.caption));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setModal(true);

    auto* bar = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Imprimir"), this);
    print->setObjectName("btnImprimir");
    auto* save = new QPushButton(QStringLiteral("&Salvar..."), this);
    save->setObjectName("btnSalvar");
    auto tool = [this](const QString& text, const QString& tip, const char* name) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setObjectName(name);
        return b;
    };
    first_ = tool(QStringLiteral("|<"), QStringLiteral("Primeira página"), "btnPrimeira");
    prev_ = tool(QStringLiteral("<"), QStringLiteral("Página anterior"), "btnAnterior");
    next_ = tool(QStringLiteral(">"), QStringLiteral("Próxima página"), "btnProxima");
    last_ = tool(QStringLiteral(">|"), QStringLiteral("Última página"), "btnUltima");
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName("lblPagina");
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("cbZoom");
    // Item data 0 selects page-width mode: render() treats any zoom_ of 0 or less as "fit the page
    // width to the viewport".
    zoomBox_->addItem(QStringLiteral("Largura da página"), 0);
    for (int z : {50, 75, 80, 100, 125, 150, 200}) zoomBox_->addItem(QStringLiteral("%1 %").arg(z), z);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setObjectName("btnFechar");
    bar->addWidget(print);
    bar->addWidget(save);
    bar->addSpacing(16);
    bar->addWidget(first_);
    bar->addWidget(prev_);
    bar->addWidget(pageLabel_);
    bar->addWidget(next_);
    bar->addWidget(last_);
    bar->addSpacing(16);
    bar->addWidget(zoomBox_);
    bar->addStretch(1);
    bar->addWidget(close);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new QLabel;
    canvas_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(canvas_);
    scroll_->setWidgetResizable(false);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(scroll_, 1);

    connect(print, &QPushButton::clicked, this, &ReportPreviewDialog::printReport);
    connect(save, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(first_, &QToolButton::clicked, this, &ReportPreviewDialog::firstPage);
    connect(prev_, &QToolButton::clicked, this, &ReportPreviewDialog::previousPage);
    connect(next_, &QToolButton::clicked, this, &ReportPreviewDialog::nextPage);
    connect(last_, &QToolButton::clicked, this, &ReportPreviewDialog::lastPage);

    // The zoom combo's signal is connected only after its index has been set, so choosing the
    // starting zoom does not trigger a render before the document and zoom_ are ready; the single
    // first render happens at the end of the constructor.
    doc_ = &report_.generate();
    zoom_ = report_.zoomPercent;
    // A report zoom missing from the list (say 90) is appended as "90 %" and selected, so the
    // combo always shows the zoom in use.
    const int idx = zoomBox_->findData(zoom_);
    if (idx >= 0) zoomBox_->setCurrentIndex(idx);
    else {
        zoomBox_->addItem(QStringLiteral("%1 %").arg(zoom_), zoom_);
        zoomBox_->setCurrentIndex(zoomBox_->count() - 1);
    }
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoomPercent(zoomBox_->itemData(i).toInt()); });
    resize(900, 700);
    // In page-width mode the viewport width is not final until the window is shown; resizeEvent
    // renders again once the real size is known.
    if (report_.maximized) setWindowState(windowState() | Qt::WindowMaximized);
    render();
}

int ReportPreviewDialog::pageCount() const { return doc_ ? static_cast<int>(doc_->pageCount()) : 0; }

QString ReportPreviewDialog::pageLabelText() const
{
    // With no pages this reads "Página 0 de 0" instead of showing page 1.
    return QStringLiteral("Página %1 de %2").arg(pageCount() ? page_ + 1 : 0).arg(pageCount());
}

void ReportPreviewDialog::setZoomPercent(int percent)
{
    zoom_ = percent;
    render();
}

void ReportPreviewDialog::firstPage() { goToPage(0); }
// Out-of-range targets are left to goToPage: previous on page 0 asks for -1, which is clamped back
// to 0.
void ReportPreviewDialog::previousPage() { goToPage(page_ - 1); }
void ReportPreviewDialog::nextPage() { goToPage(page_ + 1); }
// With zero pages this asks for -1, but goToPage returns before clamping.
void ReportPreviewDialog::lastPage() { goToPage(pageCount() - 1); }

void ReportPreviewDialog::goToPage(int index)
{
    if (pageCount() == 0) return;
    index = std::clamp(index, 0, pageCount() - 1);
    // Skips redrawing the page already shown; the null-pixmap check still lets the first
    // navigation draw when nothing has been rendered yet.
    if (index == page_ && !canvas_->pixmap().isNull()) return;
    page_ = index;
    render();
    // A new page always starts scrolled to its top.
    scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreviewDialog::render()
{
    pageLabel_->setText(pageLabelText());
    // The buttons are updated before the no-pages return, so an empty report leaves all four
    // disabled (0 > 0 and 1 < 0 are both false).
    first_->setEnabled(page_ > 0);
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < pageCount());
    last_->setEnabled(page_ + 1 < pageCount());
    if (!doc_ || pageCount() == 0) return;
    double dpi;
    if (zoom_ <= 0) {
        // The page is fitted to the viewport width minus a 24 px margin, never below 200 px.
        // Example: a 924 px viewport gives 900 px; a 216 mm page is 8.504 in, so dpi ≈ 105.8.
        const int avail = std::max(200, scroll_->viewport()->width() - 24);
        dpi = avail / (doc_->widthMm / 25.4);
    } else {
        // Percent of real size on screen: at 96 logical dpi and 125 %, the page renders at 120
        // dpi.
        dpi = logicalDpiX() * zoom_ / 100.0;
    }
    QImage img = doc_->pageImage(page_, dpi);
    canvas_->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not resize its widget, so the label is sized to the image for the
    // scrollbars to cover the whole page.
    canvas_->resize(img.size());
}

void ReportPreviewDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Only page-width mode depends on the window size; fixed zooms keep their image.
    if (zoom_ <= 0) render();
}

void ReportPreviewDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    // PageDown and PageUp always navigate; Home and End navigate only with Ctrl, otherwise they
    // and all other keys go to QDialog.
    case Qt::Key_PageDown: nextPage(); return;
    case Qt::Key_PageUp: previousPage(); return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) { firstPage(); return; }
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) { lastPage(); return; }
        break;
    default: break;
    }
    QDialog::keyPressEvent(e);
}

void ReportPreviewDialog::printReport()
{
    if (!doc_) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(doc_->title);
    // The print dialog opens with the whole document as its range, and setMinMax stops the user
    // from choosing pages outside it.
    printer.setFromTo(1, pageCount());
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("Imprimir"));
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(1, pageCount());
    if (ui::dialogs().execModal(&dlg) != QDialog::Accepted) return;
    try {
        doc_->print(printer);
    } catch (const ReportError& e) {
        // Only ReportError is caught and shown; any other exception leaves this slot.
        ui::dialogs().messageBox(this, QString::fromStdString(e.what()), QStringLiteral("Erro"), ui::Icon::Error, ui::Ok);
    }
}

namespace {
// The folder of the last save in this session.
QString& lastSaveFolder()
{
    // A function-local static shared by every preview dialog for the life of the process; it stays
    // empty until the first save.
    static QString folder;
    return folder;
}

// The extension of a save dialog's file type: "Planilha Excel (*.xlsx)" -> "xlsx".
QString extensionOf(const QString& fileType)
{
    static const QRegularExpression first(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = first.match(fileType);
    // Falls back to "pdf" when the type holds no "*.ext" pattern; the capture is lowercased, so
    // "*.PDF" gives "pdf".
    return m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("pdf");
}

// A file name from the report's title: no folder separators nor characters
// other systems refuse in names.
QString fileNameFrom(QString title)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    // Each refused character becomes "-", then simplified() trims and collapses whitespace: "A/B:
    // C" gives "A-B- C", and a title of only blanks becomes empty and falls back to "Relatório".
    title.replace(bad, QStringLiteral("-"));
    title = title.simplified();
    return title.isEmpty() ? QStringLiteral("Relatório") : title;
}
} // namespace

QStringList ReportPreviewDialog::saveReport()
{
    if (!doc_) return {};
    // Proposed: the report's descriptive title, in the last folder used or
    // the user's documents folder.
    QString folder = lastSaveFolder();
    // Tries the last folder, then the documents folder, then the home folder, skipping any that is
    // empty or no longer a directory.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    }
    // Title priority: fileTitle, then caption, then the report's name.
    const QString title = !report_.fileTitle.isEmpty() ? report_.fileTitle
                          : !report_.caption.isEmpty() ? report_.caption
                                                       : report_.name;
    QString fileType;
    QString path = ui::dialogs().saveFileName(this, QStringLiteral("Salvar relatório"),
                                               QDir(folder).filePath(fileNameFrom(title)), Report::saveFilter(),
                                               &fileType);
    if (path.isEmpty()) return {};
    // The folder is remembered as soon as a path is chosen, even if the overwrite is declined or
    // the write fails.
    lastSaveFolder() = QFileInfo(path).absolutePath();
    // A name typed without extension takes the chosen file type's; the
    // dialog asked about the name typed, so an existing file under the
    // completed name is confirmed here.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u'.' + extensionOf(fileType);
        if (QFileInfo::exists(path) &&
            ui::dialogs().messageBox(this,
                                     QStringLiteral("O arquivo \"%1\" já existe.\nDeseja substituí-lo?")
                                         .arg(QDir::toNativeSeparators(path)),
                                     QStringLiteral("Salvar relatório"), ui::Icon::Question,
                                     ui::Yes | ui::No | ui::DefaultNo) != ui::Yes)
            return {};
    }
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // writeTo picks the format from the path's extension and returns the list of files it
        // wrote.
        QStringList files = doc_->writeTo(path);
        QApplication::restoreOverrideCursor();
        return files;
    } catch (const ReportError& e) {
        QApplication::restoreOverrideCursor();
        ui::dialogs().messageBox(this, QString::fromStdString(e.what()), QStringLiteral("Erro"), ui::Icon::Error, ui::Ok);
    }
    return {};
}

void showReportPreview(Report& report, QWidget* owner)
{
    // Without an owner, the active window becomes the parent so the modal dialog stays over it.
    ReportPreviewDialog dlg(report, owner ? owner : QApplication::activeWindow());
    ui::dialogs().execModal(&dlg);
}

void installReportPreview()
{
    // Registers this dialog as the handler ui uses for report preview requests.
    ui::setPreviewHandler([](Report& r) { showReportPreview(r); });
}

#pragma once
// The report preview window: pages of a generated report at a zoom, page
// navigation, printing and saving to files.
#include "report.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Generates the report's pages at once (the report's events run here).
    explicit ReportPreviewDialog(Report& report, QWidget* parent = nullptr);

    int currentPage() const { return page_; } // 0-based
    int pageCount() const;
    // Zoom in percent of the real size; 0 = page width.
    int zoomPercent() const { return zoom_; }
    void setZoomPercent(int percent);
    QString pageLabelText() const;

public slots:
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void goToPage(int index);
    // Print dialog, then the pages on the chosen printer.
    void printReport();
    // Save dialog (ui::dialogs().saveFileName); the format follows the file
    // name's extension. Returns the files written (empty when cancelled or failed).
    QStringList saveReport();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void render();
    Report& report_;
    const ReportDocument* doc_ = nullptr;
    int page_ = 0;
    int zoom_ = 0;
    QScrollArea* scroll_ = nullptr;
    QLabel* canvas_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QToolButton *first_ = nullptr, *prev_ = nullptr, *next_ = nullptr, *last_ = nullptr;
};

#pragma once
// A workbook as the office reads it, for checks of the workbooks the program
// writes: its flat XML (.fods: the cells, their styles, the page set-up) and
// the PDF the office prints of it.
#include <QString>
#include <vector>

struct PastaLida {
    struct Celula {
        QString texto;       // as the office shows it (numbers in their format)
        bool quebra = false; // wrap on
        QString alinhamento; // horizontal: "start", "center", "end" (empty: the office's default)
    };
    std::vector<std::vector<Celula>> linhas; // rows of the first sheet
    std::vector<double> alturas;             // height of each row in points
    QString orientacao;                      // print orientation of its page style
    QString ajusteLargura;                   // pages wide it is scaled to
    int paginas = 0;                         // pages printed (set by the caller)
};

// Reads a workbook the office stored as flat XML; false when the file cannot
// be read.
bool lePastaFods(const QString& fods, PastaLida& l);

// The sheet the workbook's view shows, as the office stored it in the flat
// XML's view settings ("ActiveTable"); empty when there is none.
QString abaAtivaFods(const QString& fods);

// Pages of a PDF as poppler's pdfinfo counts them; -1 when it cannot tell
// (pdfinfo missing, file unreadable).
int paginasPdf(const QString& pdf);

#pragma once
// The justification editor: a small modal window in which the user writes
// the justification that a report prints when a legal limit is exceeded.
// Both texts live in "NORVA_Anx7Jus.XML" of the year's data folder: record 1
// for annex 7, record 2 for the fiscal management report.
#include "dataset.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace Ui { class FormJustific; }

class TFormJustific : public QDialog {
    Q_OBJECT
public:
    // Longest text that can be typed. A longer stored text (written by an
    // earlier version or another program) is shown and kept whole: typing
    // cannot make it longer, and it is saved as stored unless edited.
    static constexpr int kMaxCaracteres = 700;

    explicit TFormJustific(QWidget* parent = nullptr);
    ~TFormJustific() override;

    // Record selector, set by the caller between creating and showing:
    // 0 selects record 1 (annex 7), any other value record 2 (fiscal
    // management report).
    int Tag = 0;

    QLabel* Label1;
    QPlainTextEdit* DBMemo1;
    QPushButton* BitBtn1;
    ClientDataSet cdsJus;

    // Code of the record being edited (1 or 2).
    int CodigoRegistro() const { return Tag == 0 ? 1 : 2; }

    // Creates the file when missing, loads it filtered to the selected record
    // (appending the record, in memory, when there is none) and puts it into
    // editing. File errors are raised to the caller.
    void FormShow();
    // "OK": posts the text and saves both records to the file, then closes.
    // A save that fails is reported and the window stays open.
    void BitBtn1Click();
    // Closing (by "OK" or by the window's close button): the window releases
    // itself; the close button saves nothing.
    void FormClose();
    // The text was changed since the window was shown and not saved.
    bool TemAlteracoes() const;
    // The close button with a changed text asks "Deseja gravar as
    // alterações?": Sim saves as "OK" does, Não drops the text, Cancelar
    // stays. True when the window may close: no question when nothing
    // changed, nor once the program is asked to end by a signal.
    bool ConfirmaSaida();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc does not close the window: only "OK" and the close button do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void limitaTexto();
    Ui::FormJustific* ui;
    bool limitando_ = false;
    QString textoAceito_;   // the memo's text as last accepted
    QString textoMostrado_; // the memo's text right after loading
};

// Opens the editor modally for record 1 (Tag 0, annex 7) or record 2 (any
// other Tag, fiscal management report): reuses a window named "FormJustific"
// when one exists, else creates one. Errors creating or loading the file are
// raised to the caller. Returns the window's result code.
int AbreJustificativa(QWidget* owner, int Tag);

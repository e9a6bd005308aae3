#pragma once
// The report chooser: the user picks the reference bimester, optionally the
// audit court's workbook, and clicks a row of the report list. The chooser
// stays open while a report runs; the report forms read its controls
// (combomes, Edit1, SpeedButton1) and the globals below directly.
#include <QApplication>
#include <QString>
#include <QWidget>
#include <memory>

#include "dialogs.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QLabel;
class QDialog;
class Report;
namespace Ui { class TFrmImprime; }

// Set true when the chooser is shown for a municipal chamber (the first three
// characters of the client's name, ASCII letters lower-cased, are "câm");
// never set back to false.
extern bool EhCamara;
// SQL fragment pasted between "where " (or "and ") and a row condition, with
// DESPES under the alias D: excludes reserve commitments when the reserve
// setting is off; a single blank when it is on.
extern QString FiltroReserva;
// combomes index + 1 at the last click on the list (0: no bimester chosen).
extern int BimestreSelecionado;
// Month names, 1-based: Meses[1] = "Janeiro" .. Meses[12] = "Dezembro"
// ("Marco" without cedilla); Meses[0] is empty.
extern const QString Meses[13];
// Last month of bimester n, 1-based: MesFinalBimestre[1] = 2 .. [6] = 12.
extern const int MesFinalBimestre[7];

// The exclusion fragment used when reserve commitments are left out.
extern const QString FiltroReservaExclui;

// Text of an annex not built in this version of the program.
extern const QString MensagemAnexoIndisponivel;

class TFrmImprime : public QWidget {
    Q_OBJECT
public:
    // Runs FormCreate (path of the workbook from "davovaz.ini").
    explicit TFrmImprime(QWidget* parent = nullptr);
    ~TFrmImprime() override;

    QTreeWidget* ListView1 = nullptr;
    QComboBox* combomes = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Panel1 = nullptr;

    // Event handlers (public so that the report forms and the tests can run
    // them as the user would).
    void FormCreate();
    void FormShow();
    // Dispatch of the selected row. Errors of row 0 are caught and shown;
    // errors of the other rows go on to the caller (the click wrapper shows
    // them as the application's error report).
    void ListView1Click();
    void SpeedButton1Click();
    void Edit1Exit();

    // Selects row `linha` of the list (no click).
    void selecionaLinha(int linha);
    // The chamber instruction sheet for row `linha`, previewed modally.
    void ImprimeInstrucaoCamara(int linha);
    // Bimester b of the chooser (combomes index + 1; 0 when none chosen).
    int bimestre() const;
    // The chooser's bimester text ("2 - Março - Abril"), empty when none.
    QString textoBimestre() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void executaLinha(int linha);
    bool exigeBimestre();
    // The version check of leaving the path box by a click on the list waits
    // for the click to end (its message would swallow the click), then runs
    // before the clicked row.
    bool verificacaoPendente_ = false;
    void verificaPendente();
    std::unique_ptr<Ui::TFrmImprime> ui;
};

extern TFrmImprime* FrmImprime;

// Registers the chooser with the main window (its "ANEXOS" button and menu
// item create it through TFrmPrincipalNORVA::fabricaImprime). Also done by a
// static initializer of this unit; main() calls it so that the unit is linked.
void RegistraFrmImprime();

// Shows an error the way the application reports an error nobody caught:
// a message box with the error's text. A run the user cancelled is no error:
// its one sentence is shown with the information icon.
void RelataErroAplicacao(const std::exception& e);
// Whether `e` is the end of a run the user cancelled ("Cancelar" of the
// progress window).
bool EhCancelamento(const std::exception& e);

// Finds the form called `nome` that the application owns (a top-level window
// created earlier and left alive by a run that ended in an error).
template <class T>
T* AchaFormulario(const QString& nome)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == nome)
            if (auto* f = qobject_cast<T*>(w))
                return f;
    return nullptr;
}

// Runs a report form: creates it hidden (unless a form of that name is still
// alive), runs its button's handler, which does the whole report, and frees
// it. When the handler raises, the form stays alive and the error goes on.
template <class T>
void ExecutaAnexo(T*& variavel, const QString& nome, void (T::*botao)())
{
    T* form = AchaFormulario<T>(nome);
    if (!form) {
        form = new T();
        form->setObjectName(nome);
    }
    variavel = form;
    (form->*botao)();
    variavel = nullptr;
    delete form;
}

// Shows a dialog that lives on between requests modally: shown again, it
// comes back where it was when it closed (also where the user dragged it),
// not placed anew by the window system.
void MostraNoMesmoLugar(QDialog* dialogo);

// Shows a dialog report modally; the dialog is created on first use and
// lives on, with its choices and its place, for the next request.
template <class T>
void AbreDialogoAnexo(T*& variavel, const QString& nome)
{
    T* form = AchaFormulario<T>(nome);
    if (!form) {
        form = new T();
        form->setObjectName(nome);
    }
    variavel = form;
    MostraNoMesmoLugar(form);
}

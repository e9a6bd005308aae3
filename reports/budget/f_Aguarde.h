#pragma once
// Progress window shown while a report computes. It is modeless and the
// computation runs without processing window messages, so whoever moves the
// bar repaints the window at once (see AvancaAguarde). While a database
// statement runs, the window keeps painting and its "Cancelar" button stops
// the run (see espera.h): the statement is cancelled by the engine and the
// run fails with the message that it was cancelled.
#include <QWidget>
#include <memory>

class QProgressBar;
class QFrame;
class QLabel;
class QPushButton;
namespace Ui { class TFrmAguarde; }

class TFrmAguarde : public QWidget {
    Q_OBJECT
public:
    // owner: the running report form (may be hidden); the window is a
    // borderless top-level placed at left 451, top 442 of the screen, at
    // least 309 x 81 and as large as its texts need.
    explicit TFrmAguarde(QWidget* owner = nullptr);
    ~TFrmAguarde() override;

    QFrame* Panel1() const;
    QFrame* Panel2() const;
    QLabel* Panel2Caption() const;
    QProgressBar* gauge1() const;
    QPushButton* btnCancelar() const;

    // Shows the window and paints it before returning.
    void mostra();
    // Paints the window now (no event loop needed).
    void atualiza();
    // While one statement runs long (true) the bar moves on its own, as
    // work without a count; afterwards (false) it shows the count again.
    void demorado(bool sim);

private:
    std::unique_ptr<Ui::TFrmAguarde> ui;
    int maximoAntes_ = 100;
    int posicaoAntes_ = 0;
    bool demorado_ = false;
    void ajustaTamanho();
};

// The progress window of the computation under way; null outside it.
extern TFrmAguarde* FrmAguarde;

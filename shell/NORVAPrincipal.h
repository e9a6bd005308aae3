#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>

// Data folder of the fiscal year (RetornaCaminho("D")) and the fiscal year,
// set once by the start-up.
extern QString CaminhoDados;
extern QString AnoExercicio;

class TFrmPrincipalNORVA;
extern TFrmPrincipalNORVA* FrmPrincipalNORVA;

class QMdiArea;
class QStatusBar;
class QToolButton;
namespace Ui { class TFrmPrincipalNORVA; }

// The MDI frame: title strip, button bar, menu and status bar. Creating it
// runs the whole start-up (FormCreate); afterwards it only dispatches to the
// screens, and shows at most one of them at a time.
class TFrmPrincipalNORVA : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmPrincipalNORVA(QWidget* parent = nullptr);
    ~TFrmPrincipalNORVA() override;

    // How the entry screen and the report chooser are made; their units
    // register them. The entry screen receives the text of its label
    // `relato`. Unset: the menu item does nothing.
    static std::function<QWidget*(QWidget* parent, const QString& relato)> fabricaDigitacao;
    static std::function<QWidget*(QWidget* parent)> fabricaImprime;

    // The button bar (the entry screen hides it while open).
    QWidget* Barra() const;
    QMdiArea* mdiArea() const;
    QStatusBar* StatusBar1() const;
    // Text of status bar panel 0, 1 or 2.
    QString painelStatus(int indice) const;
    // The open screen (the active MDI child's widget), or nullptr.
    QWidget* telaAtiva() const;

    // True once the start-up asked the program to end; the message loop then
    // ends as soon as it starts.
    bool terminated() const { return terminated_; }

    // Replaces the open screen by novaTela: the active screen is closed (its
    // close handler runs) and freed, then novaTela becomes the only MDI
    // child, maximised. When the open screen refuses to close (the user
    // stays on it) novaTela is freed and false returned.
    bool substituiTela(QWidget* novaTela);

    // Version stamped into the program by the build (four numbers).
    static QString VersaoExe();

    // Event handlers (public so that other screens and tests can click).
    void FormCreate();
    void ExecuoOramentria1Click();
    void GestoFiscal1Click();
    void SpeedButton5Click();
    void Anexos1Click();
    void EmpenhosdeReserva1Click();
    void SpeedButton8Click();
    void N2Click();
    void SpeedButton1Click();
    void Sair1Click();
    void SpeedButton12Click();
    void SpeedButton13Click();

    Ui::TFrmPrincipalNORVA* ui;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void encerra();       // asks the program to end
    void abreAjuda(bool aoIniciar);
    bool terminated_ = false;
};

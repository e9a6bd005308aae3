#pragma once
// The data-entry screen: the user picks an annex (and, where the annex needs
// them, a year and a file type), presses "&Digitar" to have the annex's
// builder create or refresh its figure files and load the chosen one into the
// grid, types the money columns of the value lines, and on "Ok" saves the file
// and recomputes the lines that are not typed (annex-1 revenue title lines,
// annex-3 row formulas).
#include "dataset.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class DataSetGrid;
class DataSetModel;
namespace Ui { class FrmDigitacao; }

// ---- totals and row formulas (usable without the screen) -------------------

// Adds to each of the fourteen money fields of the current row of Totais the
// same field of the current row of Detalhe (exact money arithmetic) and posts.
void SOMA_VALOR(ClientDataSet& Totais, ClientDataSet& Detalhe);

// Recomputes the six title lines of the annex-1 revenue file `arquivo` as the
// sums of its value lines and saves the file. The file is only rewritten when
// it could be loaded.
void SomaTitulosAnexo1Receita(const QString& arquivo);

// One term of an annex-3 row formula: the identifier and the operator that
// applies to it ('+' for an identifier that ends the text).
struct TermoFormula {
    QString id;
    QChar operador;
};
// Splits a row formula into its terms; an operator without an identifier
// before it gives no term.
std::vector<TermoFormula> DecompoeFormula(const QString& formula);

// Evaluates the row formulas of the annex-3 file `arquivo` over its twelve
// month columns and saves the file. False (and nothing done) when there is no
// such file.
bool CalculaFormulasAnexo3(const QString& arquivo);

// The question of a cell this user typed that another user saved with
// another value meanwhile ("O valor da linha IPTU (PREVISAO_ANUAL) foi
// alterado por outro usuário para 222,00. Manter o seu valor 111,00?").
QString PerguntaDeConflito(const MergeConflict& c);

// Month fields of the annex-3 files ("MARCO" without cedilla).
extern const QStringList MesesCampos;

// ---- the screen ------------------------------------------------------------------

class TFrmDigitacao : public QWidget {
    Q_OBJECT
public:
    explicit TFrmDigitacao(QWidget* parent = nullptr);
    ~TFrmDigitacao() override;

    // Controls, named as in the form.
    QFrame* Panel5;
    QLabel* relato;
    QFrame* Panel1;
    QComboBox* cmbAnexos;
    QFrame* paginas;
    QLabel* Panel4;
    QFrame* Panel11;
    QLabel* Label6;
    QComboBox* cmbmes;
    QLabel* labeltipo;
    QComboBox* comboTipo;
    QPushButton* btnmes;
    DataSetGrid* DBGrid;
    QFrame* Panel10;
    QPushButton* btnok;
    QPushButton* btncancel;

    // The loaded figure file; its tag is the layout kind (0, 1 or 2).
    ClientDataSet cdsDig;
    DataSetModel* dsDig;

    bool CalculaFormulas = false;
    std::array<QString, 30> TitulosColunas;

    // Key of the chosen annex: the first five characters of its item, trimmed.
    QString AnexoEscolhido() const;
    // Full name of the file that "&Digitar" loads for the current choice.
    QString ArquivoEscolhido() const;

    // Event handlers.
    void FormShow();
    void FormClose();
    void cmbAnexosChange();
    void cmbmesChange();
    void comboTipoChange();
    void btnmesClick();
    void btnokClick();
    void btncancelClick();
    void cdsDigAfterOpen();
    // Key typed in the grid (or its cell editor): false discards it; `tecla`
    // may be replaced.
    bool DBGridKeyPress(QString& tecla);

    // Figures typed since "&Digitar" and not saved by "Ok" (also a cell
    // still being typed).
    bool TemAlteracoes() const;
    // Leaving the screen, or its file, with unsaved figures asks
    // "Deseja gravar as alterações?": Sim saves as "Ok" does, Não drops them
    // (as "Cancela"), Cancelar stays. True when the screen may be left: no
    // question when nothing changed, nor once the program is asked to end
    // by a signal (nothing is written then).
    bool ConfirmaSaida();

    void CAMPOS_VISIVEIS(const std::array<QString, 30>& Titulos, int Primeiro);
    void SOMA_ANEXO_1();
    void CAMPOS_CALCULADOS();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void corLinhas();
    void mostraErro(const std::exception& e);
    // A cell this user typed that another user saved with another value
    // meanwhile: asks which to keep; true keeps the typed one.
    bool MantemValorDigitado(const MergeConflict& c);
    // The choice a leave refused by Cancelar goes back to.
    void restauraEscolha();
    Ui::FrmDigitacao* ui;
    bool mostrada_ = false;
    // The loaded table as "&Digitar" loaded it, and the choice it was
    // loaded for (annex, year and type box indexes).
    QByteArray carregado_;
    int escolha_[3] = {-1, -1, -1};
};

// Registers the entry screen with the main window's menu
// (TFrmPrincipalNORVA::fabricaDigitacao).
void registraDigitacao();

// Opens the entry screen as a modal window with its label `relato` set to
// `relato` (the fiscal management report opens it with
// "2- Relatório de Gestão Fiscal"); returns when the user closes it.
int AbreDigitacaoModal(QWidget* owner, const QString& relato);

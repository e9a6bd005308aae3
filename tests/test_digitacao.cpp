// The data-entry screen, opened from the main window's menu on a generated
// database and data folder, with real widgets (offscreen) and scripted
// message boxes.
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "f_Digitacao.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Creates the single QApplication that all the widgets need. It is added as a global environment,
// so it exists before any fixture builds a window. The static argc and argv outlive the
// application, as QApplication requires of the arguments it is given.
class QtEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "test_digitacao";
        static char* argv[] = {arg0, nullptr};
        // The guard keeps a repeated environment set-up from building a second application. The
        // application is never deleted and lives until the process ends.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};
// Registering at namespace scope runs during static initialisation, before the tests run. Google
// Test takes ownership of the environment; the pointer is kept only so the call has somewhere to
// go.
const auto* const qtEnv = ::testing::AddGlobalTestEnvironment(new QtEnv);

// Exact text of the message expected when a key is typed on a title line.
const char* const kTitulo = "Esse campo não é digitado ele será calculado posteriormente!";

// Fixture shared by every test below. One main window, one data module and one generated
// environment live for the whole suite. Each test starts from an empty data folder, empty scripted
// dialogs and exercise year 2006, and ends with the screen dropped and the main window shown
// again.
class Digitacao : public ::testing::Test {
protected:
    // The scripted dialogs are installed first, so any message raised while the data module or
    // main window is built goes to the script. The test environment is made before dm and the main
    // window are constructed. registraDigitacao runs before the main window exists.
    static void SetUpTestSuite()
    {
        ui::setDialogs(&dialogos_);
        env_ = makeTestEnv(2006);
        dm = new Tdm();
        registraDigitacao();
        principal_ = new TFrmPrincipalNORVA();
        principal_->show();
    }
    // Teardown runs in the reverse order of creation. The globals are reset to null so nothing
    // later sees a deleted object, and the dialog hook is removed last.
    static void TearDownTestSuite()
    {
        delete principal_;
        principal_ = nullptr;
        delete dm;
        dm = nullptr;
        env_.remove();
        ui::setDialogs(nullptr);
    }

    void SetUp() override
    {
        // A test that closes the main window must leave it usable. SetUp stops here rather than
        // running against a terminated window.
        ASSERT_FALSE(principal_->terminated());
        // Checks that the global data path names the 2006 folder of the generated environment.
        ASSERT_TRUE(CaminhoDados.contains(QStringLiteral("ARQ2006")));
        // A fresh data folder for every test.
        QDir pasta(pasta_());
        // Only NORVA_* files are removed. Tests rely on files being created anew by "&Digitar",
        // for example that annex 3 makes its 2005 file and no 2006 file.
        for (const QString& f : pasta.entryList({QStringLiteral("NORVA_*")}, QDir::Files))
            pasta.remove(f);
        dialogos_.messages.clear();
        dialogos_.answers.clear();
        // MesesPessoal changes the exercise year to 2010, so every test resets it to 2006 before
        // it runs.
        exercicio(2006);
    }
    void TearDown() override
    {
        // Figures a test left unsaved are dropped with the screen.
        dialogos_.answers.clear();
        // With no scripted answers left, any "save changes?" question raised while the screen is
        // dropped is answered No. The figures are discarded, not written into the next test's
        // files.
        dialogos_.defaultAnswer = ui::No;
        // Passing null removes the active screen.
        principal_->substituiTela(nullptr);
        // The default answer goes back to Ok for the next test's ordinary messages.
        dialogos_.defaultAnswer = ui::Ok;
        // Some tests close the main window, so it is shown again before the next test.
        principal_->show();
    }

    static QString pasta_() { return env_.dataDir; }
    // The name is appended to dataDir as it stands, with no separator added between them.
    static QString arquivo(const char* nome) { return pasta_() + U(nome); }
    static QByteArray bytes(const QString& arq)
    {
        QFile f(arq);
        // A file that cannot be opened reads as an empty array. Two reads of the same missing file
        // therefore compare equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void exercicio(int ano)
    {
        // Sets the exercise year on every CADCLI row.
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET MEXER = '%1'").arg(ano));
        // Closing the client query makes the next user of it read the new year. MesesPessoal later
        // checks that it is left closed.
        dm->qrCliente.close();
    }

    // Opens the screen from the menu, as the user does.
    TFrmDigitacao* abre(bool gestaoFiscal = false)
    {
        // The fiscal-management menu gives the two fiscal annexes; the other menu gives the nine
        // budget-execution annexes.
        if (gestaoFiscal)
            principal_->GestoFiscal1Click();
        else
            principal_->ExecuoOramentria1Click();
        auto* t = qobject_cast<TFrmDigitacao*>(principal_->telaAtiva());
        // A failed cast records a failure but still returns null to the caller.
        EXPECT_NE(t, nullptr);
        // Closes the annex box's popup in case the newly opened screen left it open.
        if (t)
            t->cmbAnexos->hidePopup();
        return t;
    }
    // Selects the first item of a combo box that matches, then calls the screen's own change
    // handler for that box.
    static void escolhe(QComboBox* c, const QString& texto, const std::function<void()>& aoMudar)
    {
        int i = 0;
        // An item matches when its first five characters, trimmed, equal the text, or when the
        // whole item equals it. For example "10-b  Demonst..." gives "10-b " and so "10-b", while
        // "10    Gestão Fiscal" gives "10". Year and type items such as "2006" or "RECEITA FINANC"
        // match whole.
        while (i < c->count() && c->itemText(i).left(5).trimmed() != texto && c->itemText(i) != texto)
            ++i;
        // On no match this ASSERT only leaves the helper. The test goes on running, and the
        // handler is not called.
        ASSERT_LT(i, c->count()) << texto.toStdString();
        c->setCurrentIndex(i);
        aoMudar();
    }
    static void anexo(TFrmDigitacao* t, const char* chave)
    {
        escolhe(t->cmbAnexos, U(chave), [t] { t->cmbAnexosChange(); });
    }
    static void tipo(TFrmDigitacao* t, const char* texto)
    {
        escolhe(t->comboTipo, U(texto), [t] { t->comboTipoChange(); });
    }
    static void ano(TFrmDigitacao* t, const char* texto)
    {
        escolhe(t->cmbmes, U(texto), [t] { t->cmbmesChange(); });
    }

    // Grid row of the line with that ID, and grid column of a field.
    static int linha(TFrmDigitacao* t, const char* id)
    {
        const int f = t->cdsDig.fieldIndex(QStringLiteral("ID"));
        for (int r = 0; r < t->cdsDig.recordCount(); ++r)
            if (t->cdsDig.valueAt(r, f).toString() == U(id))
                return r;
        ADD_FAILURE() << "no line " << id;
        return -1;
    }
    // -1 when the field is not shown in the grid. Several tests use this to check that columns are
    // hidden.
    static int coluna(TFrmDigitacao* t, const char* campo) { return t->dsDig->columnOfField(U(campo)); }
    static QModelIndex celula(TFrmDigitacao* t, const char* id, const char* campo)
    {
        // An unknown ID or hidden field gives -1, and so an invalid index.
        return t->dsDig->index(linha(t, id), coluna(t, campo));
    }
    static Money valor(TFrmDigitacao* t, const char* id, const char* campo)
    {
        // Reads the in-memory record, which may not be saved yet.
        return t->cdsDig.valueAt(linha(t, id), t->cdsDig.fieldIndex(U(campo))).toMoney();
    }
    static Money valorNoArquivo(const QString& arq, const char* id, const char* campo)
    {
        // Loads a separate dataset from disk, so it sees only what was saved, independently of the
        // screen.
        ClientDataSet ds;
        ds.loadFromFile(arq);
        EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id))));
        return ds.fieldByName(U(campo)).asMoney();
    }

    // Keys as the keyboard sends them: to the grid, or to its cell editor
    // once one is open.
    static QLineEdit* editor(TFrmDigitacao* t)
    {
        // When the grid is not editing, keys go to the grid itself.
        if (!t->DBGrid->editing())
            return nullptr;
        // Item views put their cell editor inside the viewport, so the open editor is the
        // viewport's line edit.
        return t->DBGrid->viewport()->findChild<QLineEdit*>();
    }
    static void tecla(QWidget* w, int key, const QString& text)
    {
        // Events are sent synchronously, so the widget has handled the key before tecla returns,
        // with no event loop needed.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &release);
    }
    static void digita(TFrmDigitacao* t, const QString& texto)
    {
        // An editor closed before (by "Ok", "Cancela" or a question) is
        // deleted later: gone before the first key.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QChar c : texto) {
            // The target is looked up for each character. The first key goes to the grid, which
            // opens an editor, and the later keys go into that editor.
            QWidget* alvo = editor(t);
            // The key code is the upper-case Unicode of the character, which matches Qt's key
            // codes for letters, digits and "." (Qt::Key_Period). The character itself goes in the
            // event text.
            tecla(alvo ? alvo : static_cast<QWidget*>(t->DBGrid), c.toUpper().unicode(), QString(c));
        }
    }
    static void enter(TFrmDigitacao* t)
    {
        QWidget* alvo = editor(t);
        tecla(alvo ? alvo : static_cast<QWidget*>(t->DBGrid), Qt::Key_Return, QStringLiteral("\r"));
        // The cell is committed by a queued call, and the editor deleted later.
        QCoreApplication::processEvents();
        // Removes the closed editor now, so the next keys do not reach it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whether the screen is in the editing state (after "&Digitar").
    static bool editando(TFrmDigitacao* t)
    {
        // The screen is taken to be editing when "Ok" is enabled.
        const bool e = t->btnok->isEnabled();
        // The other controls must agree with it. "Cancela" is enabled exactly when "Ok" is, while
        // "&Digitar" and the three choice boxes are disabled while editing and enabled otherwise.
        EXPECT_EQ(t->btncancel->isEnabled(), e);
        EXPECT_EQ(t->btnmes->isEnabled(), !e);
        EXPECT_EQ(t->cmbAnexos->isEnabled(), !e);
        EXPECT_EQ(t->cmbmes->isEnabled(), !e);
        EXPECT_EQ(t->comboTipo->isEnabled(), !e);
        return e;
    }

    // C++17 inline statics shared by every test, including the MesesPessoal suite derived from
    // this fixture.
    static inline TestEnv env_;
    static inline ui::ScriptedDialogs dialogos_;
    static inline TFrmPrincipalNORVA* principal_ = nullptr;
};

// ---- lists and boxes ------------------------------------------------------------

TEST_F(Digitacao, BudgetListAndBarHiddenWhileOpen)
{
    // The main window's bar is visible before the screen opens and must hide while it is open.
    EXPECT_TRUE(principal_->Barra()->isVisible());
    TFrmDigitacao* t = abre();
    EXPECT_EQ(t->relato->text(), U("1- Relatório Resumido da Execução Orçamentária"));
    ASSERT_EQ(t->cmbAnexos->count(), 9);
    EXPECT_EQ(t->cmbAnexos->itemText(0), U("1    Relatório Resumido da Execução Orçamentária"));
    EXPECT_EQ(t->cmbAnexos->itemText(8), U("8    Demonst. Projeção Atuarial do Regime de Previdência própria"));
    // No annex is selected at first, so the work pages stay hidden.
    EXPECT_TRUE(t->cmbAnexos->currentText().isEmpty());
    EXPECT_FALSE(t->paginas->isVisibleTo(t));
    EXPECT_FALSE(principal_->Barra()->isVisible());
    // Closing the screen leaves no active screen and brings the bar back.
    principal_->SpeedButton1Click(); // closes the screen
    EXPECT_EQ(principal_->telaAtiva(), nullptr);
    EXPECT_TRUE(principal_->Barra()->isVisible());
}

// Before an annex is chosen the title keeps its own height at the top, with
// the annex box right under the title; the work panel then fills the rest.
TEST_F(Digitacao, TitleStaysAtTheTopWithTheAnnexBoxUnderIt)
{
    TFrmDigitacao* t = abre();
    QApplication::processEvents();
    // Needs a window several times taller than the title's preferred height. Otherwise a title
    // stretched to fill the window could still pass the height check below.
    ASSERT_GT(t->height(), 3 * t->Panel5->sizeHint().height());
    auto confere = [&](const char* quando) {
        SCOPED_TRACE(quando);
        EXPECT_EQ(t->Panel5->y(), 0);
        EXPECT_LE(t->Panel5->height(), t->Panel5->sizeHint().height());
        // Maps the bottom edge of the annex box into screen coordinates to compare it with the
        // title panel's height.
        const int caixa = t->cmbAnexos->mapTo(t, QPoint(0, t->cmbAnexos->height())).y();
        EXPECT_LE(caixa, t->Panel5->height());
        EXPECT_GT(t->relato->height(), 0);
        EXPECT_LT(t->relato->mapTo(t, QPoint(0, 0)).y(), t->cmbAnexos->mapTo(t, QPoint(0, 0)).y());
    };
    confere("no annex chosen");
    anexo(t, "1");
    QApplication::processEvents();
    confere("annex chosen");
    // Once an annex is chosen the work pages start below the title and reach the bottom of the
    // screen, allowing one pixel.
    EXPECT_GE(t->paginas->y(), t->Panel5->height());
    EXPECT_GE(t->paginas->y() + t->paginas->height(), t->height() - 1);
}

TEST_F(Digitacao, FiscalListFromMenuAndModally)
{
    TFrmDigitacao* t = abre(true);
    ASSERT_EQ(t->cmbAnexos->count(), 2);
    EXPECT_EQ(t->cmbAnexos->itemText(0), U("10    Gestão Fiscal"));
    EXPECT_EQ(t->cmbAnexos->itemText(1), U("10-b  Demonst. Despesa com Pessoal e Previdênciaria"));
    // Removes the embedded screen so the next check sees only the one in the modal dialog.
    principal_->substituiTela(nullptr);

    bool viu = false;
    // The scripted dialogs hand this hook the dialog that AbreDigitacaoModal opens. The hook shows
    // it, checks the screen inside it, and rejects it. Returning 0 is QDialog::Rejected.
    dialogos_.onModal = [&](QDialog* d) {
        auto* tela = d->findChild<TFrmDigitacao*>();
        EXPECT_NE(tela, nullptr);
        if (!tela)
            return 0;
        d->show();
        tela->cmbAnexos->hidePopup();
        EXPECT_EQ(tela->relato->text(), U("2- Relatório de Gestão Fiscal"));
        EXPECT_EQ(tela->cmbAnexos->count(), 2);
        // The bar stays hidden while the modal screen is up and is visible again once the dialog
        // has returned.
        EXPECT_FALSE(principal_->Barra()->isVisible());
        viu = true;
        d->reject();
        return 0;
    };
    AbreDigitacaoModal(principal_, U("2- Relatório de Gestão Fiscal"));
    dialogos_.onModal = nullptr;
    EXPECT_TRUE(viu);
    EXPECT_TRUE(principal_->Barra()->isVisible());
}

// Checks that Return inside the modal dialog does not trigger one of the screen's buttons. A
// dialog normally sends Return to a default or focused push button.
TEST_F(Digitacao, EnterInTheModalScreenPressesNoButton)
{
    bool viu = false;
    dialogos_.onModal = [&](QDialog* d) {
        auto* tela = d->findChild<TFrmDigitacao*>();
        if (!tela)
            return 0;
        d->show();
        tela->cmbAnexos->hidePopup();
        anexo(tela, "10");
        tela->cmbAnexos->setFocus();
        // Return in the annex box must not press "&Digitar": the dataset stays closed and the
        // screen is not editing.
        tecla(tela->cmbAnexos, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_FALSE(tela->cdsDig.active());
        EXPECT_FALSE(editando(tela));
        tela->btnmes->click();
        EXPECT_TRUE(editando(tela));
        d->activateWindow();
        QApplication::setActiveWindow(d);
        // Gives "Ok" the focus once, so it could become the dialog's default button.
        tela->btnok->setFocus(); // a button that had the focus once
        EXPECT_TRUE(tela->btnok->hasFocus());
        tela->DBGrid->setFocus();
        tela->DBGrid->setCurrentIndex(tela->dsDig->index(0, 0));
        // Return in the grid must neither press "Ok" nor close the dialog, so both the editing
        // state and the dialog survive.
        tecla(tela->DBGrid, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_TRUE(editando(tela));
        EXPECT_TRUE(d->isVisible());
        viu = true;
        d->reject();
        return 0;
    };
    AbreDigitacaoModal(principal_, U("2- Relatório de Gestão Fiscal"));
    dialogos_.onModal = nullptr;
    EXPECT_TRUE(viu);
}

// Annex 5 needs both a year and a type. They are checked in that order, and nothing is created
// until both are given.
TEST_F(Digitacao, BlankYearThenBlankType)
{
    TFrmDigitacao* t = abre();
    anexo(t, "5");
    EXPECT_TRUE(t->paginas->isVisibleTo(t));
    EXPECT_TRUE(t->cmbmes->isVisibleTo(t));
    EXPECT_EQ(t->Label6->text(), U("Ano de Referência"));
    EXPECT_EQ(t->cmbmes->count(), 2);
    // The year box holds 2005 and 2006 while the exercise year is 2006.
    EXPECT_EQ(t->cmbmes->itemText(0), QStringLiteral("2005"));
    EXPECT_EQ(t->cmbmes->itemText(1), QStringLiteral("2006"));
    EXPECT_EQ(t->comboTipo->count(), 3);

    t->btnmes->click();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, U("Entre com o ano de referência!"));
    EXPECT_EQ(dialogos_.messages[0].caption, U("Atenção"));
    EXPECT_EQ(dialogos_.messages[0].icon, ui::Icon::Information);

    ano(t, "2006");
    t->btnmes->click();
    ASSERT_EQ(dialogos_.messages.size(), 2u);
    EXPECT_EQ(dialogos_.messages[1].text, U("Entre com o tipo!"));
    EXPECT_EQ(dialogos_.messages[1].caption, U("Atenção"));
    EXPECT_FALSE(editando(t));
    EXPECT_FALSE(t->cdsDig.active());
    // Two refused attempts leave no annex 5 file in the folder.
    EXPECT_TRUE(QDir(pasta_()).entryList({QStringLiteral("NORVA_Anexo5*")}).isEmpty());

    tipo(t, "ESPECIFICACAO");
    t->btnmes->click();
    EXPECT_EQ(dialogos_.messages.size(), 2u) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_TRUE(editando(t));
    // The file name combines annex, type and year, and the screen's dataset is opened on that
    // file.
    EXPECT_TRUE(QFile::exists(arquivo("NORVA_Anexo5_Especificacao_2006.xml")));
    EXPECT_EQ(t->cdsDig.fileName().section(u'/', -1), QStringLiteral("NORVA_Anexo5_Especificacao_2006.xml"));
}

TEST_F(Digitacao, Annex3PreviousYearFileIsCreatedAndLoaded)
{
    TFrmDigitacao* t = abre();
    anexo(t, "3");
    // For annex 3 the year box is hidden and the type box lists years instead.
    EXPECT_FALSE(t->cmbmes->isVisibleTo(t));
    EXPECT_FALSE(t->Label6->isVisibleTo(t));
    ASSERT_TRUE(t->comboTipo->isVisibleTo(t));
    EXPECT_EQ(t->comboTipo->itemText(0), QStringLiteral("2005"));
    EXPECT_TRUE(t->CalculaFormulas);
    tipo(t, "2005");
    t->btnmes->click();
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    // Choosing 2005 creates only that year's file.
    EXPECT_TRUE(QFile::exists(arquivo("NORVA_Anexo3_2005.xml")));
    EXPECT_FALSE(QFile::exists(arquivo("NORVA_Anexo3_2006.xml")));
    EXPECT_TRUE(t->CalculaFormulas);
    ASSERT_TRUE(t->cdsDig.active());
    EXPECT_EQ(t->cdsDig.recordCount(), 15);
    // Tag 0 selects the first grid layout; annex 8 and the fiscal annexes use tags 1 and 2.
    EXPECT_EQ(t->cdsDig.tag, 0);
    // Layout 0: code, caption and class read-only; months editable; the last
    // three columns hidden; rows in ID order.
    EXPECT_EQ(t->dsDig->gridColumnCount(), 15);
    EXPECT_EQ(t->dsDig->fieldNameAt(0), QStringLiteral("RECEITA"));
    EXPECT_TRUE(t->dsDig->columnReadOnly(0));
    EXPECT_TRUE(t->dsDig->columnReadOnly(1));
    EXPECT_FALSE(t->dsDig->columnReadOnly(coluna(t, "MARCO")));
    EXPECT_EQ(t->dsDig->columnTitle(coluna(t, "MARCO")), QStringLiteral("MARCO"));
    EXPECT_EQ(coluna(t, "TITULO"), -1);
    EXPECT_EQ(coluna(t, "ID"), -1);
    EXPECT_EQ(coluna(t, "FILTRO"), -1);
    EXPECT_EQ(linha(t, "00010"), 0);
    EXPECT_EQ(linha(t, "00300"), 14);

    // "Ok" evaluates the formulas of that year's file.
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00030", "JANEIRO"), QStringLiteral("10"), Qt::EditRole));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00040", "JANEIRO"), QStringLiteral("20"), Qt::EditRole));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00050", "JANEIRO"), QStringLiteral("30"), Qt::EditRole));
    t->btnok->click();
    EXPECT_FALSE(editando(t));
    // The expected formula result at 00020 is the sum of the three typed lines: 10 + 20 + 30 = 60.
    EXPECT_EQ(valorNoArquivo(arquivo("NORVA_Anexo3_2005.xml"), "00020", "JANEIRO"), M("60"));
    // Any other annex switches the formulas off again.
    anexo(t, "6");
    // CalculaFormulas is true only while annex 3 is chosen.
    EXPECT_FALSE(t->CalculaFormulas);
}

TEST_F(Digitacao, Annex8ThenAnnex1GetTheirOwnLayouts)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    EXPECT_EQ(coluna(t, "TITULO"), -1);
    // Leaves the editing state so the annex box can be changed again.
    t->btncancel->click();

    anexo(t, "8");
    EXPECT_FALSE(t->comboTipo->isVisibleTo(t));
    EXPECT_FALSE(t->labeltipo->isVisibleTo(t));
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active()) << dialogos_.texts().join(u'|').toStdString();
    // Layout 1 has four columns, all editable, each titled with its field name.
    EXPECT_EQ(t->cdsDig.tag, 1);
    EXPECT_EQ(t->cdsDig.recordCount(), 35);
    ASSERT_EQ(t->dsDig->gridColumnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(t->dsDig->columnReadOnly(c));
        EXPECT_EQ(t->dsDig->columnTitle(c), t->dsDig->fieldNameAt(c));
    }
    // Every column can be typed, ANO included, and no title-line message.
    t->DBGrid->setCurrentIndex(t->dsDig->index(0, 0));
    // Typing digits on the grid opens the editor and fills it; Enter commits the value.
    digita(t, QStringLiteral("2099"));
    enter(t);
    EXPECT_EQ(t->cdsDig.valueAt(0, 0).toInt(), 2099);
    t->DBGrid->setCurrentIndex(t->dsDig->index(1, 1));
    // "7.5" arrives in the editor as "7,5" and is stored as 7.5.
    digita(t, QStringLiteral("7.5"));
    enter(t);
    EXPECT_EQ(t->cdsDig.valueAt(1, 1).toMoney(), M("7.5"));
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    // No colours of their own in layout 1.
    EXPECT_FALSE(t->dsDig->data(t->dsDig->index(0, 1), Qt::BackgroundRole).isValid());
    t->btncancel->click();

    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active());
    // Annex 1 goes back to layout 0 after layout 1 was used.
    EXPECT_EQ(t->cdsDig.tag, 0);
    EXPECT_EQ(coluna(t, "TITULO"), -1);
    EXPECT_EQ(coluna(t, "ID"), -1);
    EXPECT_EQ(coluna(t, "FILTRO"), -1);
    EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, "RECEITA")));
    EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, "NOME")));
    EXPECT_FALSE(t->dsDig->columnReadOnly(coluna(t, "PREVISAO_ANUAL")));
    // Title lines $BFDFDF, other lines $E6EFEF (odd) / $EFF7F7 (even), as
    // Windows colours (blue in the high byte).
    auto fundo = [&](const char* id) {
        return t->dsDig->data(celula(t, id, "PREVISAO_ANUAL"), Qt::BackgroundRole).value<QColor>();
    };
    // Trace of the Windows colour $BFDFDF: the high byte BF is blue and the two DF bytes are green
    // and red, giving red DF, green DF, blue BF.
    EXPECT_EQ(fundo("00010"), QColor(0xDF, 0xDF, 0xBF));
    EXPECT_EQ(linha(t, "00040"), 3);
    // Row 3 is record 4, an even record number, so it takes $EFF7F7, which is red F7, green F7,
    // blue EF.
    EXPECT_EQ(fundo("00040"), QColor(0xF7, 0xF7, 0xEF)); // record 4
    EXPECT_EQ(fundo("00050"), QColor(0xEF, 0xEF, 0xE6)); // record 5
    EXPECT_EQ(t->dsDig->data(celula(t, "00050", "PREVISAO_ANUAL"), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
    EXPECT_EQ(t->DBGrid->palette().color(QPalette::Highlight), QColor(0xD1, 0xD1, 0xA5));
}

TEST_F(Digitacao, EveryAnnexLoadsItsFile)
{
    // One row per annex and choice. An empty year or type means that box is hidden and is not set,
    // and layout is the expected grid tag.
    struct Caso {
        bool gestao;
        const char* anexo;
        const char* ano;  // "" = year box hidden
        const char* tipo; // "" = type box hidden
        const char* arquivo;
        int layout;
    } casos[] = {
        {false, "1", "", "DESPESA", "NORVA_Anexo1_Despesa.xml", 0},
        {false, "1-b", "", "RECEITA", "NORVA_Anexo1B_Receita.xml", 0},
        {false, "1-b", "", "DESPESA", "NORVA_Anexo1B_Despesa.xml", 0},
        {false, "2", "", "", "NORVA_Anexo2.xml", 0},
        {false, "3", "", "2006", "NORVA_Anexo3_2006.xml", 0},
        {false, "4", "", "RECEITA", "NORVA_Anexo4_Receita.xml", 0},
        {false, "4", "", "RECEITA FINANC", "NORVA_Anexo4_Receita_Fin.xml", 0},
        {false, "5", "2005", "RECEITA", "NORVA_Anexo5_Receita_2005.xml", 0},
        {false, "5", "2006", "DESPESA", "NORVA_Anexo5_Despesa_2006.xml", 0},
        {false, "6", "", "", "NORVA_Anexo6.xml", 0},
        {false, "7", "", "", "NORVA_Anexo7.XML", 0},
        {false, "8", "", "", "NORVA_Anexo8.XML", 1},
        {true, "10", "", "", "NORVA_ANXGED.XML", 1},
        {true, "10-b", "2006", "", "NORVA_ANX10.XML", 2},
    };
    // Each case opens the screen again from the menu. The previous one was left after "Ok", so no
    // save question is raised.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo);
        TFrmDigitacao* t = abre(c.gestao);
        anexo(t, c.anexo);
        // CalculaFormulas is set when the annex is chosen and is still set after "&Digitar"; only
        // annex 3 turns it on.
        EXPECT_EQ(t->CalculaFormulas, QByteArray(c.anexo) == "3");
        // An empty string has a zero first character, so "" stands for a hidden box.
        EXPECT_EQ(t->cmbmes->isVisibleTo(t), *c.ano != 0);
        EXPECT_EQ(t->Label6->isVisibleTo(t), *c.ano != 0);
        EXPECT_EQ(t->comboTipo->isVisibleTo(t), *c.tipo != 0);
        EXPECT_EQ(t->labeltipo->isVisibleTo(t), *c.tipo != 0);
        if (*c.ano)
            ano(t, c.ano);
        if (*c.tipo)
            tipo(t, c.tipo);
        t->btnmes->click();
        EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
        dialogos_.messages.clear();
        ASSERT_TRUE(t->cdsDig.active());
        EXPECT_TRUE(editando(t));
        EXPECT_EQ(t->cdsDig.tag, c.layout);
        // Compared in upper case because some files are named with .XML and others with .xml.
        EXPECT_EQ(QFileInfo(t->cdsDig.fileName()).fileName().toUpper(), U(c.arquivo).toUpper());
        EXPECT_EQ(t->CalculaFormulas, QByteArray(c.anexo) == "3");
        EXPECT_GT(t->cdsDig.recordCount(), 0);
        if (c.layout == 0) {
            EXPECT_EQ(coluna(t, "TITULO"), -1);
            EXPECT_EQ(coluna(t, "FILTRO"), -1);
            EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, "NOME")));
        }
        // "Ok" with nothing typed must leave the editing state without any message.
        t->btnok->click();
        EXPECT_FALSE(editando(t));
        EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    }
}

// ---- personnel-expense grid ----------------------------------------------------------

struct CasoPessoal {
    int exercicio;
    const char* ano;
    int primeiroVisivel;  // first VALOR field shown
    int ultimoVisivel;    // last VALOR field shown
    int primeiroTitulado; // VALOR fields titled JANEIRO.. from this one
};

class MesesPessoal : public Digitacao, public ::testing::WithParamInterface<CasoPessoal> {};

TEST_P(MesesPessoal, MonthColumnsOfTheChosenYear)
{
    const CasoPessoal c = GetParam();
    exercicio(c.exercicio);
    TFrmDigitacao* t = abre(true);
    anexo(t, "10-b");
    EXPECT_TRUE(t->cmbmes->isVisibleTo(t));
    EXPECT_FALSE(t->comboTipo->isVisibleTo(t));
    ano(t, c.ano);
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active()) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_EQ(t->cdsDig.tag, 2);

    const char* meses[] = {"JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO",
                           "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
    // For each VALOR field, shown or hidden must match the case's range. Shown fields titled with
    // a month are editable; the rest have a blank title and are read-only.
    for (int v = 1; v <= 24; ++v) {
        const int col = t->dsDig->columnOfField(QStringLiteral("VALOR%1").arg(v));
        const bool visivel = v >= c.primeiroVisivel && v <= c.ultimoVisivel;
        ASSERT_EQ(col >= 0, visivel) << "VALOR" << v;
        if (!visivel)
            continue;
        // k is the month index. With exercise 2010 and year 2006, VALOR13 gives k = 13 - 1 = 12,
        // outside the twelve months, so it must be blank and read-only.
        const int k = v - c.primeiroTitulado;
        if (k >= 0 && k < 12) {
            EXPECT_EQ(t->dsDig->columnTitle(col), U(meses[k])) << "VALOR" << v;
            EXPECT_FALSE(t->dsDig->columnReadOnly(col)) << "VALOR" << v;
        } else {
            EXPECT_TRUE(t->dsDig->columnTitle(col).isEmpty()) << "VALOR" << v;
            EXPECT_TRUE(t->dsDig->columnReadOnly(col)) << "VALOR" << v;
        }
    }
    for (const char* campo : {"ID", "NOME", "TITULO"}) {
        EXPECT_TRUE(t->dsDig->columnTitle(coluna(t, campo)).isEmpty()) << campo;
        EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, campo))) << campo;
    }
    // In layout 2 SEQ is titled LINHA and read-only, unlike layout 1, where SEQ keeps its own name
    // and can be typed.
    EXPECT_EQ(t->dsDig->columnTitle(coluna(t, "SEQ")), QStringLiteral("LINHA"));
    EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, "SEQ")));
    EXPECT_TRUE(t->dsDig->columnTitle(coluna(t, "TOTAL")).isEmpty());
    EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, "TOTAL")));
    EXPECT_EQ(coluna(t, "FILTRO"), -1);
    EXPECT_EQ(t->DBGrid->columnWidth(coluna(t, "NOME")), 250);
    EXPECT_EQ(t->DBGrid->columnWidth(coluna(t, "SEQ")), 45);
    // Title cells of layout 2 have their own fixed background colour.
    EXPECT_EQ(t->dsDig->data(t->dsDig->index(0, coluna(t, "TITULO")), Qt::BackgroundRole).value<QColor>(),
              QColor(0x80, 0x80, 0xC0));
    // The client query is left closed after the year is read.
    EXPECT_FALSE(dm->qrCliente.active());
}

INSTANTIATE_TEST_SUITE_P(Casos, MesesPessoal,
                         ::testing::Values(CasoPessoal{2006, "2006", 13, 24, 13},
                                           CasoPessoal{2006, "2005", 1, 12, 1},
                                           CasoPessoal{2010, "2006", 1, 24, 1}),
                         [](const auto& info) {
                             // Names come out as Year_2006, Year_2005 and NeitherYear_2006; test
                             // names may hold only letters, digits and underscores.
                             return std::string(info.param.exercicio == 2010 ? "NeitherYear_" : "Year_") +
                                    info.param.ano;
                         });

TEST_F(Digitacao, FiscalManagementTypedFigures)
{
    TFrmDigitacao* t = abre(true);
    anexo(t, "10");
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active()) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_EQ(t->cdsDig.tag, 1);
    EXPECT_TRUE(t->cdsDig.fileName().endsWith(QStringLiteral("NORVA_ANXGED.XML"), Qt::CaseInsensitive));
    // In layout 1 SEQ keeps its own name as title and is editable.
    EXPECT_EQ(t->dsDig->columnTitle(coluna(t, "SEQ")), QStringLiteral("SEQ"));
    EXPECT_FALSE(t->dsDig->columnReadOnly(coluna(t, "SEQ")));
    const char* titulos[] = {"ANO ANTERIOR", "% LIMITE ANO ANTERIOR", "ATÉ 1º QUADRIMESTRE", "ATÉ 2º QUADRIMESTRE",
                             "ATÉ 3º QUADRIMESTRE"};
    const char* campos[] = {"ANTERIOR", "LIM_ANTERIOR", "QUAD1", "QUAD2", "QUAD3"};
    // The five amount columns of annex 10 carry titles of their own, paired by position with their
    // fields, and all are editable.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t->dsDig->columnTitle(coluna(t, campos[i])), U(titulos[i]));
        EXPECT_FALSE(t->dsDig->columnReadOnly(coluna(t, campos[i])));
    }
    for (const char* campo : {"ID", "NOME", "TITULO"}) {
        EXPECT_TRUE(t->dsDig->columnTitle(coluna(t, campo)).isEmpty()) << campo;
        EXPECT_TRUE(t->dsDig->columnReadOnly(coluna(t, campo))) << campo;
    }
}

// ---- typing ---------------------------------------------------------------------------

TEST_F(Digitacao, DecimalPointTypedBecomesComma)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    t->DBGrid->setCurrentIndex(celula(t, "00040", "REALIZADO_BIM1"));
    digita(t, QStringLiteral("1234."));
    ASSERT_NE(editor(t), nullptr);
    // The typed "." reaches the editor as ",", so "1234." reads "1234,".
    EXPECT_EQ(editor(t)->text(), QStringLiteral("1234,"));
    digita(t, QStringLiteral("5"));
    enter(t);
    EXPECT_FALSE(t->DBGrid->editing());
    EXPECT_EQ(valor(t, "00040", "REALIZADO_BIM1"), M("1234.5"));
    // Stored as 1234.5 and shown grouped, with two decimals.
    EXPECT_EQ(t->dsDig->data(celula(t, "00040", "REALIZADO_BIM1"), Qt::DisplayRole).toString(),
              QStringLiteral("1.234,50"));
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
}

// What the refusal of an amount typed with separators goes on to say.
const char kComoDigitar[] = "\" não é um valor numérico válido. Digite o valor sem separador de milhares, com vírgula "
                            "antes dos centavos (por exemplo, 1234,56).";

TEST_F(Digitacao, AmountWithMoreThanOneSeparatorIsRefusedNotShrunk)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    // Sets a known earlier value, 10, so each refusal can be shown to leave it in place.
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00050", "REALIZADO_BIM1"), QStringLiteral("10"), Qt::EditRole));
    // Every "." typed arrives as ",": thousands separators typed key by key
    // make a text the cell cannot read as the amount meant, so it is refused
    // and the value before it stays (never 2500 for 2.500.000).
    struct {
        const char* digitado;
        const char* naCelula;
    } casos[] = {
        {"2.500.000", "2,500,000"}, {"1.234.567", "1,234,567"}, {"1.234,56", "1,234,56"},
        {"2,500,000", "2,500,000"}, {"1.5.", "1,5,"},
    };
    // Each case types into the same cell. The refused text stays in the open editor, so cancelEdit
    // closes it before the next case.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        dialogos_.messages.clear();
        t->DBGrid->setCurrentIndex(celula(t, "00050", "REALIZADO_BIM1"));
        digita(t, U(c.digitado));
        ASSERT_NE(editor(t), nullptr);
        EXPECT_EQ(editor(t)->text(), U(c.naCelula));
        enter(t);
        ASSERT_EQ(dialogos_.messages.size(), 1u);
        // The message quotes the text as the editor shows it, with the commas, not as it was
        // typed.
        EXPECT_EQ(dialogos_.messages[0].text, U("Valor inválido: \"") + U(c.naCelula) + U(kComoDigitar));
        EXPECT_EQ(valor(t, "00050", "REALIZADO_BIM1"), M("10"));
        t->DBGrid->cancelEdit();
    }
    // Pasted grouped text is refused alike.
    dialogos_.messages.clear();
    // setData returning false is how a refused paste shows; it also raises a single message.
    EXPECT_FALSE(t->dsDig->setData(celula(t, "00060", "REALIZADO_BIM1"), QStringLiteral("2.500.000,1"), Qt::EditRole));
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_TRUE(dialogos_.messages[0].text.startsWith(U("Valor inválido: ")));
    // One separator, point or comma, is the decimal comma.
    t->DBGrid->setCurrentIndex(celula(t, "00050", "REALIZADO_BIM1"));
    digita(t, QStringLiteral("2500000.5"));
    enter(t);
    // A single "." becomes the decimal comma, so 2500000.5 is kept, and "Ok" saves it.
    EXPECT_EQ(valor(t, "00050", "REALIZADO_BIM1"), M("2500000.5"));
    t->btnok->click();
    EXPECT_EQ(valorNoArquivo(arquivo("NORVA_Anexo1_Receita.xml"), "00050", "REALIZADO_BIM1"), M("2500000.5"));
}

// The grid shows amounts as "1.234,56": one separator followed by exactly
// three digits is a thousands point (or decimals no amount has), refused
// with the same message, never taken as 1,50. Every other entry keeps the
// key rule ("." typed is the decimal comma).
TEST_F(Digitacao, ThousandsPointAloneIsRefusedNotShrunk)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    // Starts the cell at 10; antes then follows the last accepted entry.
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00040", "PREVISAO_ANUAL"), QStringLiteral("10"), Qt::EditRole));
    struct {
        const char* digitado;
        const char* naCelula;
        const char* valor; // nullptr: refused, the value before it stays
    } casos[] = {
        {"1.500", "1,500", nullptr},   {"12.000", "12,000", nullptr}, {"1,500", "1,500", nullptr},
        {"2.000", "2,000", nullptr},   {"-1.500", "-1,500", nullptr}, {"0,125", "0,125", nullptr},
        {"1.5", "1,5", "1.5"},         {"1.50", "1,50", "1.5"},       {"1500", "1500", "1500"},
        {"1500,5", "1500,5", "1500.5"}, {"1500.55", "1500,55", "1500.55"}, {"1.5000", "1,5000", "1.5"},
        {"1500.", "1500,", "1500"},
    };
    Money antes = M("10");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        dialogos_.messages.clear();
        t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
        digita(t, U(c.digitado));
        ASSERT_NE(editor(t), nullptr);
        EXPECT_EQ(editor(t)->text(), U(c.naCelula));
        enter(t);
        if (c.valor) {
            EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
            EXPECT_FALSE(t->DBGrid->editing());
            // A refused entry keeps the last accepted value, not the first 10. After "1.5" the
            // cell holds 1.5 until the next accepted case.
            antes = M(c.valor);
        } else {
            ASSERT_EQ(dialogos_.messages.size(), 1u);
            EXPECT_EQ(dialogos_.messages[0].text, U("Valor inválido: \"") + U(c.naCelula) + U(kComoDigitar));
            EXPECT_EQ(dialogos_.messages[0].caption, U("Atenção"));
            t->DBGrid->cancelEdit();
        }
        EXPECT_EQ(valor(t, "00040", "PREVISAO_ANUAL"), antes);
    }
    // Pasted alike.
    dialogos_.messages.clear();
    EXPECT_FALSE(t->dsDig->setData(celula(t, "00040", "PREVISAO_ANUAL"), QStringLiteral("1.500"), Qt::EditRole));
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, U("Valor inválido: \"1.500") + U(kComoDigitar));
    // "Ok" with "1.500" still in the cell: refused, nothing saved, still typing.
    const QString arq = arquivo("NORVA_Anexo1_Receita.xml");
    const QByteArray salvo = bytes(arq);
    dialogos_.messages.clear();
    t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
    // Typed without Enter, so the editor is still open when "Ok" is pressed. "Ok" commits it, the
    // commit is refused, and the screen stays in the editing state.
    digita(t, QStringLiteral("1.500"));
    t->btnok->click();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_TRUE(editando(t));
    // The file bytes are those from before, so nothing was written.
    EXPECT_EQ(bytes(arq), salvo);
    // Typed as asked, it is the amount meant, in the file and in annex 1.
    t->DBGrid->cancelEdit();
    t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
    // Typed without a separator, the same amount is taken as 1500.
    digita(t, QStringLiteral("1500"));
    enter(t);
    t->btnok->click();
    EXPECT_FALSE(editando(t));
    EXPECT_EQ(valorNoArquivo(arq, "00040", "PREVISAO_ANUAL"), M("1500"));
}

// A stored amount of three decimals (a row formula's result) can be opened
// for editing and left as it is: its own text is not a typed thousands point.
TEST_F(Digitacao, ThreeDecimalAmountOpenedAndLeftStays)
{
    TFrmDigitacao* t = abre();
    anexo(t, "8");
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active());
    const QModelIndex c = t->dsDig->index(0, coluna(t, "RECEITA"));
    // recNo is 1-based, so record 1 is grid row 0.
    t->cdsDig.setRecNo(1);
    t->cdsDig.edit();
    // Writes an amount with three decimals straight into the dataset, bypassing the typing rules.
    t->cdsDig.fieldByName(QStringLiteral("RECEITA")).setAsMoney(M("1234.125"));
    t->cdsDig.post();
    dialogos_.messages.clear();
    t->DBGrid->edit(c);
    ASSERT_NE(editor(t), nullptr);
    // The editor opens with the stored amount's own text, three decimals after the comma.
    EXPECT_EQ(editor(t)->text(), QStringLiteral("1234,125"));
    // Enter with that text unchanged raises no refusal and keeps 1234.125.
    enter(t);
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_FALSE(t->DBGrid->editing());
    EXPECT_EQ(t->cdsDig.valueAt(0, t->cdsDig.fieldIndex(QStringLiteral("RECEITA"))).toMoney(), M("1234.125"));
    t->btncancel->click();
}

TEST_F(Digitacao, NonNumberIsRefusedAndNeverReachesTheFile)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    const QString arq = arquivo("NORVA_Anexo1_Receita.xml");
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00040", "PREVISAO_ANUAL"), QStringLiteral("10"), Qt::EditRole));
    // First saves a known value so the file has a snapshot to compare against.
    t->btnok->click();
    const QByteArray salvo = bytes(arq);

    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    struct {
        const char* texto;
        const char* mensagem;
    } casos[] = {
        {"abc", "Valor inválido: \"abc\" não é um valor numérico válido."},
        {"12a", "Valor inválido: \"12a\" não é um valor numérico válido."},
        {"1,2,3", "Valor inválido: \"1,2,3\" não é um valor numérico válido. Digite o valor sem separador de milhares, "
                  "com vírgula antes dos centavos (por exemplo, 1234,56)."},
        {"99999999999999999999", "Valor inválido: \"99999999999999999999\" está fora do limite dos valores monetários."},
    };
    for (const auto& c : casos) {
        dialogos_.messages.clear();
        // Each refusal leaves the earlier 10 in the record.
        EXPECT_FALSE(t->dsDig->setData(celula(t, "00040", "PREVISAO_ANUAL"), U(c.texto), Qt::EditRole)) << c.texto;
        ASSERT_EQ(dialogos_.messages.size(), 1u) << c.texto;
        EXPECT_EQ(dialogos_.messages[0].text, U(c.mensagem));
        EXPECT_EQ(dialogos_.messages[0].caption, U("Atenção"));
        EXPECT_EQ(valor(t, "00040", "PREVISAO_ANUAL"), M("10"));
    }
    // Typed in the cell and "Ok" pressed: refused, nothing saved, still typing.
    dialogos_.messages.clear();
    t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
    // "x1" typed into an open editor; "Ok" must refuse it, stay in editing, and write nothing.
    digita(t, QStringLiteral("x1"));
    ASSERT_TRUE(t->DBGrid->editing());
    t->btnok->click();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_TRUE(dialogos_.messages[0].text.startsWith(U("Valor inválido: ")));
    EXPECT_TRUE(editando(t));
    EXPECT_EQ(bytes(arq), salvo);
    EXPECT_EQ(valorNoArquivo(arq, "00040", "PREVISAO_ANUAL"), M("10"));
}

TEST_F(Digitacao, TypingOnATitleLineIsRefused)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    // A value line takes the key; Enter posts it.
    t->DBGrid->setCurrentIndex(celula(t, "00070", "PREVISAO_ANUAL"));
    digita(t, QStringLiteral("3"));
    enter(t);
    EXPECT_EQ(valor(t, "00070", "PREVISAO_ANUAL"), M("3"));
    // After Enter the record is posted and the dataset is back in browsing state.
    EXPECT_EQ(t->cdsDig.state(), ClientDataSet::State::Browse);
    // Moving to a title line and typing shows the message and drops the key.
    t->DBGrid->setCurrentIndex(celula(t, "00020", "PREVISAO_ANUAL"));
    // Moving the grid's current cell moves the dataset's record too (recNo is the row plus one).
    EXPECT_EQ(t->cdsDig.recNo(), linha(t, "00020") + 1);
    digita(t, QStringLiteral("5"));
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, U(kTitulo));
    EXPECT_EQ(dialogos_.messages[0].caption, U("Linha de Título!"));
    EXPECT_EQ(dialogos_.messages[0].icon, ui::Icon::Information);
    EXPECT_FALSE(t->DBGrid->editing());
    // The key on a title line is dropped, so the title's value stays 0.
    EXPECT_EQ(valor(t, "00020", "PREVISAO_ANUAL"), M("0"));
    // Also when an editor was opened there (double click): keys are dropped.
    t->DBGrid->edit(celula(t, "00020", "PREVISAO_ANUAL"));
    ASSERT_NE(editor(t), nullptr);
    // An editor opened on a title line also refuses keys, with a second message each time.
    digita(t, QStringLiteral("9"));
    EXPECT_EQ(dialogos_.messages.size(), 2u);
    EXPECT_FALSE(editor(t)->text().contains(u'9'));
    t->DBGrid->cancelEdit();
}

TEST_F(Digitacao, CancelaLeavesTheFileAsAtTheLastOk)
{
    TFrmDigitacao* t = abre();
    anexo(t, "4");
    // Annex 4 offers four types.
    EXPECT_EQ(t->comboTipo->count(), 4);
    tipo(t, "DESPESA FINANC");
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active()) << dialogos_.texts().join(u'|').toStdString();
    const QString arq = arquivo("NORVA_Anexo4_Despesa_Fin.xml");
    EXPECT_TRUE(t->cdsDig.fileName().endsWith(QStringLiteral("NORVA_Anexo4_Despesa_Fin.xml")));
    const QByteArray antes = bytes(arq);
    // The file already exists with content right after "&Digitar", before any "Ok".
    ASSERT_FALSE(antes.isEmpty());
    const int r = t->cdsDig.recordCount() - 1;
    const int c = coluna(t, "REALIZADA_BIM1");
    ASSERT_TRUE(t->dsDig->setData(t->dsDig->index(r, c), QStringLiteral("123,45"), Qt::EditRole));
    // "Cancela" closes the dataset and leaves the file byte for byte as it was.
    t->btncancel->click();
    EXPECT_FALSE(editando(t));
    EXPECT_FALSE(t->cdsDig.active());
    EXPECT_EQ(bytes(arq), antes);

    // Esc presses "Cancela" too.
    t->btnmes->click();
    ASSERT_TRUE(t->dsDig->setData(t->dsDig->index(r, c), QStringLiteral("9"), Qt::EditRole));
    // Esc is sent to the grid itself while no cell editor is open.
    tecla(t->DBGrid, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_FALSE(editando(t));
    EXPECT_EQ(bytes(arq), antes);
}

TEST_F(Digitacao, OkSavesAndComputesTheRevenueTitleLines)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    EXPECT_FALSE(editando(t));
    t->btnmes->click();
    EXPECT_TRUE(editando(t));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00040", "REALIZADO_BIM1"), QStringLiteral("100"), Qt::EditRole));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00050", "REALIZADO_BIM1"), QStringLiteral("50"), Qt::EditRole));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00070", "REALIZADO_BIM1"), QStringLiteral("10"), Qt::EditRole));
    t->btnok->click();
    EXPECT_FALSE(editando(t));
    EXPECT_FALSE(t->cdsDig.active());
    const QString arq = arquivo("NORVA_Anexo1_Receita.xml");
    EXPECT_EQ(valorNoArquivo(arq, "00040", "REALIZADO_BIM1"), M("100"));
    // The saved totals: 00030 is 100 + 50 = 150, and 00020 adds 10 from 00070 to make 160. 00010
    // and 00240 carry the same 160.
    EXPECT_EQ(valorNoArquivo(arq, "00030", "REALIZADO_BIM1"), M("150"));
    EXPECT_EQ(valorNoArquivo(arq, "00020", "REALIZADO_BIM1"), M("160"));
    EXPECT_EQ(valorNoArquivo(arq, "00010", "REALIZADO_BIM1"), M("160"));
    EXPECT_EQ(valorNoArquivo(arq, "00240", "REALIZADO_BIM1"), M("160"));

    // The expense file is shown again as saved, in the browsing state.
    tipo(t, "DESPESA");
    t->btnmes->click();
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00260", "EMPENHADO_BIM2"), QStringLiteral("42"), Qt::EditRole));
    t->btnok->click();
    EXPECT_FALSE(editando(t));
    // Unlike the revenue file above, which closes on "Ok", the expense file stays open for
    // browsing, with its cells no longer editable.
    ASSERT_TRUE(t->cdsDig.active());
    EXPECT_EQ(valor(t, "00260", "EMPENHADO_BIM2"), M("42"));
    EXPECT_EQ(valorNoArquivo(arquivo("NORVA_Anexo1_Despesa.xml"), "00260", "EMPENHADO_BIM2"), M("42"));
    EXPECT_FALSE(t->dsDig->flags(celula(t, "00260", "EMPENHADO_BIM2")) & Qt::ItemIsEditable);

    // Choosing another annex closes the grid.
    anexo(t, "2");
    // Choosing another annex closes the dataset and turns the formulas off.
    EXPECT_FALSE(t->cdsDig.active());
    EXPECT_FALSE(t->CalculaFormulas);
}

// Another workstation saved the same file while this user typed: "Ok" keeps
// the other's figures, asks about the cell both changed, and the screen shows
// the merged file.
TEST_F(Digitacao, OkKeepsAnotherUsersSaveAndAsksAboutTheSameCell)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "DESPESA");
    t->btnmes->click();
    ASSERT_TRUE(editando(t));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00260", "EMPENHADO_BIM2"), QStringLiteral("42"), Qt::EditRole));
    ASSERT_TRUE(t->dsDig->setData(celula(t, "00270", "EMPENHADO_BIM2"), QStringLiteral("5"), Qt::EditRole));
    const QString arq = arquivo("NORVA_Anexo1_Despesa.xml");
    {
        ClientDataSet outro;
        outro.loadFromFile(arq);
        // The other save changes 00290, which this user left alone, and 00270, which this user set
        // to 5.
        for (const auto& [id, v] : {std::pair{"00290", 7}, std::pair{"00270", 9}}) {
            ASSERT_TRUE(outro.locate(QStringLiteral("ID"), Value(U(id))));
            outro.edit();
            outro.fieldByName(QStringLiteral("EMPENHADO_BIM2")).setAsMoney(Money::fromUnits(v));
            outro.post();
        }
        outro.saveToFile();
    }
    // Answers No to "keep your value?", so the other user's 9 wins for the one cell both changed.
    dialogos_.answers = {ui::No};
    t->btnok->click();
    EXPECT_FALSE(editando(t));
    // Only the cell changed on both sides raises a question.
    ASSERT_EQ(dialogos_.messages.size(), 1u) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogos_.messages[0].text, U("O valor da linha Juros/Encargos da Dívida Interna (EMPENHADO_BIM2) foi "
                                             "alterado por outro usuário para 9,00. Manter o seu valor 5,00?"));
    EXPECT_EQ(dialogos_.messages[0].caption, U("Atenção"));
    EXPECT_EQ(dialogos_.messages[0].buttons, ui::Yes | ui::No);
    // After the merge, both the file and the screen hold 42 (this user), 9 (the other, by the No)
    // and 7 (the other, untouched here).
    for (const auto& [id, v] : {std::pair{"00260", 42}, std::pair{"00270", 9}, std::pair{"00290", 7}}) {
        EXPECT_EQ(valorNoArquivo(arq, id, "EMPENHADO_BIM2"), Money::fromUnits(v)) << id;
        ASSERT_TRUE(t->cdsDig.active());
        EXPECT_EQ(valor(t, id, "EMPENHADO_BIM2"), Money::fromUnits(v)) << id;
    }
}

// ---- leaving with figures not saved ------------------------------------------------------

const char kPerguntaGravar[] = "Deseja gravar as alterações?";

// Every way out of the screen with a figure typed and not saved asks first:
// Sim saves as "Ok" does and leaves, Não drops the figure and leaves,
// Cancelar stays with the figure still typed. Nothing typed: no question.
TEST_F(Digitacao, LeavingWithFiguresNotSavedAsksFirst)
{
    // One way out of the screen: its name, the annex and type to open, and the action that leaves.
    struct Saida {
        const char* nome;
        const char* anexo;
        const char* tipo;
        std::function<void(TFrmDigitacao*)> sai;
    };
    const Saida saidas[] = {
        {"menu", "1", "RECEITA", [](TFrmDigitacao*) { principal_->GestoFiscal1Click(); }},
        {"Sair", "1", "RECEITA", [](TFrmDigitacao*) { principal_->Sair1Click(); }},
        {"outro anexo", "1", "RECEITA", [](TFrmDigitacao* t) { anexo(t, "2"); }},
        {"outro tipo", "1", "RECEITA", [](TFrmDigitacao* t) { tipo(t, "DESPESA"); }},
        {"outro ano", "5", "RECEITA", [](TFrmDigitacao* t) { ano(t, "2005"); }},
        {"janela principal", "1", "RECEITA", [](TFrmDigitacao*) { principal_->close(); }},
    };
    // vez counts every pass, so each figure typed differs from those saved in earlier passes.
    int vez = 0;
    for (const Saida& s : saidas) {
        // Each way out is tried with the answers Yes, No and Cancel, and with 0, the pass where
        // nothing is typed.
        for (const int resposta : {int(ui::Yes), int(ui::No), int(ui::Cancel), 0}) {
            ++vez;
            SCOPED_TRACE(std::string(s.nome) + " " + std::to_string(resposta));
            // The "janela principal" way out closes the main window, so each pass shows it again
            // first.
            principal_->show();
            TFrmDigitacao* t = abre();
            ASSERT_NE(t, nullptr);
            // QPointer becomes null when the screen is deleted, which some ways out do.
            QPointer<TFrmDigitacao> tela = t;
            anexo(t, s.anexo);
            // Annex 5 also needs a year before "&Digitar".
            if (t->cmbmes->isVisibleTo(t))
                ano(t, "2006");
            tipo(t, s.tipo);
            t->btnmes->click();
            ASSERT_TRUE(editando(t));
            const QString arq = t->cdsDig.fileName();
            // A value line of the file.
            int r = 0;
            const int ti = t->cdsDig.fieldIndex(QStringLiteral("TITULO"));
            // Looks for the first record whose TITULO is "VA", a line that can be typed.
            while (r < t->cdsDig.recordCount() && t->cdsDig.valueAt(r, ti).toString() != u"VA")
                ++r;
            ASSERT_LT(r, t->cdsDig.recordCount());
            const QString id = t->cdsDig.valueAt(r, t->cdsDig.fieldIndex(QStringLiteral("ID"))).toString();
            const QByteArray antes = bytes(arq);
            // A figure that differs from every earlier iteration's.
            const Money figura = Money::fromUnits(1000 + vez);
            // The pass for 0 types nothing, so no question is expected.
            if (resposta != 0)
                ASSERT_TRUE(t->dsDig->setData(t->dsDig->index(r, coluna(t, "PREVISAO_ANUAL")),
                                              QString::number(1000 + vez), Qt::EditRole));
            dialogos_.messages.clear();
            dialogos_.answers = {resposta};
            s.sai(t);
            if (resposta == 0) {
                // Nothing typed: no question, the way out as before.
                EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
                EXPECT_EQ(bytes(arq), antes);
                // Having left means one of three things: the screen is deleted, its dataset is
                // closed, or it is no longer the active screen.
                EXPECT_TRUE(tela.isNull() || !tela->cdsDig.active() || principal_->telaAtiva() != tela);
                dialogos_.answers.clear();
                continue;
            }
            ASSERT_EQ(dialogos_.messages.size(), 1u) << dialogos_.texts().join(u'|').toStdString();
            EXPECT_EQ(dialogos_.messages[0].text, U(kPerguntaGravar));
            EXPECT_EQ(dialogos_.messages[0].caption, U("Atenção"));
            EXPECT_EQ(dialogos_.messages[0].icon, ui::Icon::Question);
            EXPECT_EQ(dialogos_.messages[0].buttons, ui::Yes | ui::No | ui::Cancel);
            ClientDataSet noDisco;
            // The file is read after the question, so for Yes it already holds the saved figure.
            noDisco.loadFromFile(arq);
            ASSERT_TRUE(noDisco.locate(QStringLiteral("ID"), Value(id)));
            const Money gravado = noDisco.fieldByName(QStringLiteral("PREVISAO_ANUAL")).asMoney();
            if (resposta == ui::Cancel) {
                // Stays: the screen, its choice and the figure typed.
                ASSERT_FALSE(tela.isNull());
                EXPECT_EQ(principal_->telaAtiva(), tela.data());
                EXPECT_TRUE(principal_->isVisible());
                EXPECT_TRUE(editando(t));
                EXPECT_EQ(t->AnexoEscolhido(), U(s.anexo));
                EXPECT_EQ(t->comboTipo->currentText(), U(s.tipo));
                if (t->cmbmes->isVisibleTo(t))
                    EXPECT_EQ(t->cmbmes->currentText(), QStringLiteral("2006"));
                EXPECT_EQ(valor(t, id.toLatin1().constData(), "PREVISAO_ANUAL"), figura);
                EXPECT_EQ(bytes(arq), antes);
                // "Cancela" drops the figure so the next pass starts clean.
                t->btncancel->click();
                continue;
            }
            // Left: the screen, or its file.
            EXPECT_TRUE(tela.isNull() || !tela->cdsDig.active() || principal_->telaAtiva() != tela);
            if (resposta == ui::Yes)
                EXPECT_EQ(gravado, figura);
            else
                EXPECT_EQ(bytes(arq), antes);
        }
    }
}

// A cell still being typed counts as typed: Sim saves it; a figure refused
// there keeps the screen open (nothing lost, nothing written).
TEST_F(Digitacao, LeavingWhileACellIsBeingTyped)
{
    TFrmDigitacao* t = abre();
    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    const QString arq = arquivo("NORVA_Anexo1_Receita.xml");
    t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
    // "77" is still in the open editor and was never committed.
    digita(t, QStringLiteral("77"));
    ASSERT_TRUE(t->DBGrid->editing());
    dialogos_.messages.clear();
    dialogos_.answers = {ui::Yes};
    anexo(t, "2");
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, U(kPerguntaGravar));
    EXPECT_FALSE(t->cdsDig.active());
    // Yes commits the open editor, then saves as "Ok" would.
    EXPECT_EQ(valorNoArquivo(arq, "00040", "PREVISAO_ANUAL"), M("77"));

    anexo(t, "1");
    tipo(t, "RECEITA");
    t->btnmes->click();
    const QByteArray antes = bytes(arq);
    t->DBGrid->setCurrentIndex(celula(t, "00040", "PREVISAO_ANUAL"));
    // "1,500" in the editor will be refused when Yes tries to commit it.
    digita(t, QStringLiteral("1.500"));
    dialogos_.messages.clear();
    dialogos_.answers = {ui::Yes};
    QPointer<TFrmDigitacao> tela = t;
    principal_->GestoFiscal1Click();
    // The question, then the refusal of "1,500": still there, still typing.
    ASSERT_EQ(dialogos_.messages.size(), 2u) << dialogos_.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogos_.messages[0].text, U(kPerguntaGravar));
    EXPECT_TRUE(dialogos_.messages[1].text.startsWith(U("Valor inválido: ")));
    ASSERT_FALSE(tela.isNull());
    EXPECT_EQ(principal_->telaAtiva(), tela.data());
    EXPECT_TRUE(editando(t));
    EXPECT_EQ(bytes(arq), antes);
    // Opening an editor and leaving it as it was is no change.
    t->DBGrid->cancelEdit();
    t->btncancel->click();
    t->btnmes->click();
    // An editor opened and left unchanged counts as no change.
    t->DBGrid->edit(celula(t, "00040", "PREVISAO_ANUAL"));
    ASSERT_TRUE(t->DBGrid->editing());
    dialogos_.messages.clear();
    principal_->GestoFiscal1Click();
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    // Leaving through the menu with nothing changed replaces the screen and deletes it.
    EXPECT_TRUE(tela.isNull());
}

// The screen opened modally (by the fiscal management report): closing its
// window asks alike.
TEST_F(Digitacao, ModalScreenAsksWhenClosed)
{
    // Cancel, No and Yes are tried in that order. The data folder is cleared only between tests,
    // so Yes runs last and its save cannot reach the checks of the other two.
    for (const int resposta : {int(ui::Cancel), int(ui::No), int(ui::Yes)}) {
        SCOPED_TRACE(resposta);
        // perguntas counts the questions raised by the first close; fins counts how often the
        // dialog finishes.
        int perguntas = -1, fins = 0;
        dialogos_.onModal = [&](QDialog* d) {
            auto* t = d->findChild<TFrmDigitacao*>();
            if (!t)
                return int(QDialog::Rejected);
            QObject::connect(d, &QDialog::finished, d, [&fins] { ++fins; });
            d->show();
            t->cmbAnexos->hidePopup();
            anexo(t, "10");
            t->btnmes->click();
            EXPECT_TRUE(t->dsDig->setData(t->dsDig->index(linha(t, "00120"), coluna(t, "QUAD3")),
                                          QStringLiteral("1200000"), Qt::EditRole));
            dialogos_.messages.clear();
            dialogos_.answers = {resposta};
            // Closing the window raises the save question; the script answers it.
            d->reject();
            perguntas = static_cast<int>(dialogos_.messages.size());
            if (resposta == ui::Cancel) {
                // Still open, still typing; "Cancela" and then the window closes
                // without a question.
                EXPECT_EQ(fins, 0);
                EXPECT_TRUE(editando(t));
                t->btncancel->click();
                // After "Cancela" nothing is pending, so this close raises no new question.
                d->reject();
                EXPECT_EQ(dialogos_.messages.size(), 1u);
            }
            // The hook's return stands for the dialog's result.
            return d->result();
        };
        AbreDigitacaoModal(principal_, U("2- Relatório de Gestão Fiscal"));
        dialogos_.onModal = nullptr;
        EXPECT_EQ(perguntas, 1);
        // Each pass finishes the dialog exactly once, even after a refused close.
        EXPECT_EQ(fins, 1);
        ClientDataSet ds;
        ds.loadFromFile(arquivo("NORVA_ANXGED.XML"));
        ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(QStringLiteral("00120"))));
        const Field f = ds.fieldByName(QStringLiteral("QUAD3"));
        // A null QUAD3 counts as zero. Only the Yes pass leaves 1,200,000 in the file.
        EXPECT_EQ(f.isNull() ? Money() : f.asMoney(), resposta == ui::Yes ? M("1200000") : Money());
    }
}

TEST_F(Digitacao, RowsCanBeAppendedAndDeletedWithConfirmation)
{
    TFrmDigitacao* t = abre();
    anexo(t, "8");
    t->btnmes->click();
    ASSERT_TRUE(t->cdsDig.active());
    const int n = t->cdsDig.recordCount();
    // An untouched new row is dropped when the cursor leaves it.
    t->DBGrid->setCurrentIndex(t->dsDig->index(n - 1, 0));
    // Down from the last row appends an empty row.
    tecla(t->DBGrid, Qt::Key_Down, QString());
    EXPECT_EQ(t->cdsDig.recordCount(), n + 1);
    t->DBGrid->setCurrentIndex(t->dsDig->index(0, 0));
    // Leaving that untouched row drops it again.
    EXPECT_EQ(t->cdsDig.recordCount(), n);
    // A typed one stays.
    tecla(t->DBGrid, Qt::Key_Insert, QString());
    ASSERT_EQ(t->cdsDig.recordCount(), n + 1);
    const int nova = t->dsDig->currentRow();
    ASSERT_TRUE(t->dsDig->setData(t->dsDig->index(nova, 0), QStringLiteral("2100"), Qt::EditRole));
    t->DBGrid->setCurrentIndex(t->dsDig->index(0, 0));
    EXPECT_EQ(t->cdsDig.recordCount(), n + 1);
    // Deleting asks first.
    dialogos_.answers = {ui::No};
    // The script answers No, so nothing is deleted and the call returns false.
    EXPECT_FALSE(t->dsDig->deleteCurrentRow(t));
    EXPECT_EQ(t->cdsDig.recordCount(), n + 1);
    dialogos_.answers = {ui::Yes};
    // The current row is row 0 after the move above, and that is the row removed; the test checks
    // only the count.
    EXPECT_TRUE(t->dsDig->deleteCurrentRow(t));
    EXPECT_EQ(t->cdsDig.recordCount(), n);
    // Both delete attempts asked, one message each.
    ASSERT_EQ(dialogos_.messages.size(), 2u);
    EXPECT_EQ(dialogos_.messages[0].text, QStringLiteral("Excluir registro?"));
}

} // namespace

namespace {

// ---- the grid's conversions ------------------------------------------------------------

TEST(GradeConversao, TypedTextToFieldValues)
{
    const FieldDef moeda{QStringLiteral("VALOR"), FieldType::Money, 0};
    const FieldDef inteiro{QStringLiteral("ANO"), FieldType::Integer, 0};
    const FieldDef texto{QStringLiteral("NOME"), FieldType::String, 5};
    struct Caso {
        const FieldDef* campo;
        const char* digitado;
        // Each case is a field, the text as typed, and the expected value; an empty optional means
        // the text is refused.
        std::optional<Value> esperado; // nothing = refused
    } casos[] = {
        {&moeda, "1234.5", Value(M("1234.5"))},
        {&moeda, "1234,5", Value(M("1234.5"))},
        {&moeda, "1.234,56", std::nullopt}, // "." is typed as ",": two separators
        {&moeda, "1,234,56", std::nullopt},
        {&moeda, "2.500.000", std::nullopt},
        {&moeda, "2,500,000", std::nullopt},
        {&moeda, "1.500", std::nullopt}, // a thousands point, or three decimals: refused
        {&moeda, "1,500", std::nullopt},
        {&moeda, "12345,678", std::nullopt},
        {&moeda, "1.5", Value(M("1.5"))},
        {&moeda, "1,50", Value(M("1.5"))},
        {&moeda, "1,5000", Value(M("1.5"))},
        {&moeda, ",5", Value(M("0.5"))},
        {&moeda, "7.", Value(M("7"))},
        {&moeda, "-0,57", Value(M("-0.57"))},
        {&moeda, " 12 ", Value(M("12"))},
        {&moeda, "0,12345", Value(M("0.1235"))},
        {&moeda, "922337203685477,5807", Value(Money::fromRaw(INT64_MAX))},
        {&moeda, "", Value()},
        {&moeda, "922337203685477,5808", std::nullopt},
        {&moeda, "abc", std::nullopt},
        {&moeda, "1.2.3,4,5", std::nullopt},
        {&moeda, "1,234.56", std::nullopt},
        {&moeda, "R$ 10", std::nullopt},
        {&inteiro, "2040", Value(int32_t(2040))},
        {&inteiro, "20,5", std::nullopt},
        {&inteiro, "99999999999", std::nullopt},
        {&texto, "abcde", Value(QStringLiteral("abcde"))},
        {&texto, "abcdef", std::nullopt},
    };
    for (const Caso& c : casos) {
        QString erro;
        // parseTyped is tested directly, without a grid. A refusal must put a "Valor inválido: "
        // message in erro.
        const auto v = DataSetModel::parseTyped(U(c.digitado), *c.campo, &erro);
        EXPECT_EQ(v.has_value(), c.esperado.has_value()) << c.digitado;
        if (v && c.esperado)
            EXPECT_TRUE(*v == *c.esperado) << c.digitado;
        if (!v)
            EXPECT_TRUE(erro.startsWith(U("Valor inválido: "))) << c.digitado;
    }
}

TEST(GradeConversao, MoneyShownWithBrazilianSeparators)
{
    struct {
        const char* valor;
        const char* mostrado;
        const char* editado;
    } casos[] = {
        {"1234.5", "1.234,50", "1234,5"},       {"0", "0,00", "0"},
        {"-0.57", "-0,57", "-0,57"},            {"1234567.891", "1.234.567,891", "1234567,891"},
        {"0.0001", "0,0001", "0,0001"},         {"1000000", "1.000.000,00", "1000000"},
    };
    for (const auto& c : casos) {
        // Display text groups thousands with "." and shows at least two decimals, keeping more
        // when the amount has them, as in 1.234.567,891.
        EXPECT_EQ(DataSetModel::displayText(Value(M(c.valor)), FieldType::Money), U(c.mostrado)) << c.valor;
        // Edit text has no grouping and no trailing zeros, so 1234.5 becomes "1234,5" and 0
        // becomes "0".
        EXPECT_EQ(DataSetModel::editText(Value(M(c.valor)), FieldType::Money), U(c.editado)) << c.valor;
    }
    // A null amount shows as empty text.
    EXPECT_TRUE(DataSetModel::displayText(Value(), FieldType::Money).isEmpty());
    // Integers show without grouping.
    EXPECT_EQ(DataSetModel::displayText(Value(int32_t(2040)), FieldType::Integer), QStringLiteral("2040"));
}

} // namespace

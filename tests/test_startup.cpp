// Program start, main window and its one-screen-at-a-time dispatching.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "TrataErros.h"
#include "appfixture.h"
#include "sqldb.h"
#include "dialogs.h"
#include "funcoes.h"
#include "paths.h"
#include "testdb.h"
#include "ui_NORVAPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Year written to Brix.ini and passed to abreAmbientePrivado; the previous year's database is
// addressed as kAno - 1, so 2005 here.
constexpr int kAno = 2006;

// Warning recorded at startup when the help file is absent; mensagens() drops it, so tests that do
// not create the help file can still compare whole message lists.
const QString kAjudaAusente =
    QStringLiteral("O arquivo sobre as instruções das classificações especiais não foi encontrado!\rFaça o Download do "
                   "Item: \"BRIX - Auxiliares(Tabdef\"Usando o Atulizador de Arquivos (Download.exe)");
// Warning that lets startup go on; it is raised both for a missing and for an unreadable
// previous-year file.
const QString kAnoAnteriorAusente = QStringLiteral(
    "Não foi encontrada a Base de Dados do ano Anterior ! Alguns relatórios ficarão incompletos sem essas informações!");
// Fatal text; the bad-file and in-use cases start with it and then append their own reason.
const QString kBaseAusente = QStringLiteral("Base de Dados do sistema não encontrada !!! O Sistema será finalizado.");

// A screen that records its close handler and, like the entry screen, hides
// the button bar while it is open.
class TelaTeste : public QWidget {
public:
    // registro is not owned and must outlive the screen, because closeEvent writes to it.
    TelaTeste(const QString& nome, QStringList* registro, bool escondeBarra)
        : nome_(nome), registro_(registro), escondeBarra_(escondeBarra)
    {
        setObjectName(nome);
        // Hiding happens inside the factory call, before the main window places the screen, which
        // is why a replacement screen still leaves the bar hidden. The null check covers the case
        // where no main window is set.
        if (escondeBarra_ && FrmPrincipalNORVA) FrmPrincipalNORVA->Barra()->hide();
    }
    // Filled by the test's digitacao factory with the report title the main window passes, then
    // read back to tell which menu item opened the screen.
    QString relato;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Logging before the base handler runs makes the record show the close before any creation
        // that follows it.
        registro_->append(QStringLiteral("fechou ") + nome_);
        // Undoes the constructor's hide, so closing an entry screen brings the bar back.
        if (escondeBarra_ && FrmPrincipalNORVA) FrmPrincipalNORVA->Barra()->show();
        QWidget::closeEvent(e);
    }

private:
    QString nome_;
    QStringList* registro_;
    bool escondeBarra_;
};

class Startup : public ::testing::Test {
protected:
    // A private folder with both years' databases and its Brix.ini.
    void SetUp() override
    {
        // Names the application instance for this suite before the environment is built.
        aplicacaoDeTeste("test_startup");
        // env_ keeps the folder path; dialogos_ is handed over so dialogs and opened documents are
        // captured instead of shown.
        env_ = abreAmbientePrivado(kAno, dialogos_);
    }
    void TearDown() override
    {
        // The window goes first, so it is freed before the private environment it started against
        // is closed.
        janela_.reset();
        fechaAmbientePrivado(env_);
        // The factories are static and would outlive the test; clearing them stops a later test
        // from calling lambdas that captured a local registro that no longer exists.
        TFrmPrincipalNORVA::fabricaDigitacao = nullptr;
        TFrmPrincipalNORVA::fabricaImprime = nullptr;
    }

    QString base() const { return env_.base; }
    QString arquivo(const QString& nome) const { return env_.base + nome; }
    // Writes a CRLF INI with section BRIX, for example Ano=2006 and Caminho_Base_Dados set to the
    // private folder, and an empty DLL key. Truncate replaces any earlier file.
    void escreveIni(const QString& ano)
    {
        QFile f(arquivo(QStringLiteral("Brix.ini")));
        // ASSERT in a void helper only returns from the helper, so the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[BRIX]\r\nAno=%1\r\nCaminho_Base_Dados=%2\r\nDLL=\r\n").arg(ano, base()).toUtf8());
    }
    void removeBase(int ano)
    {
        // For 2006 this removes ARQ2006/BRIX2006.FDB under the base folder.
        ASSERT_TRUE(QFile::remove(arquivo(QStringLiteral("ARQ%1/BRIX%1.FDB").arg(ano))));
    }
    void criaAjuda()
    {
        // An empty file is enough, because only the help file's presence is tested.
        QDir(env_.base).mkpath(QStringLiteral("tabdef"));
        QFile f(arquivo(QStringLiteral("tabdef/reri.hlp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TFrmPrincipalNORVA* inicia()
    {
        // make_unique builds the new window before the old one is released, so two windows briefly
        // coexist; tests that start twice reset janela_ first.
        janela_ = std::make_unique<TFrmPrincipalNORVA>();
        return janela_.get();
    }
    // Messages other than the help file's.
    QStringList mensagens() const
    {
        // Filtering by exact text removes only the startup help warning; the help button's
        // differently worded warning would stay.
        QStringList r;
        for (const auto& m : dialogos_.messages)
            if (m.text != kAjudaAusente) r << m.text;
        return r;
    }
    // Returns the first message with that text, or nullptr. The pointer points into
    // dialogos_.messages and becomes invalid when that list is cleared.
    const ui::ScriptedDialogs::Message* mensagem(const QString& texto) const
    {
        for (const auto& m : dialogos_.messages)
            if (m.text == texto) return &m;
        return nullptr;
    }

    TestEnv env_;
    ui::ScriptedDialogs dialogos_;
    std::unique_ptr<TFrmPrincipalNORVA> janela_;
};

TEST_F(Startup, YearBefore2003EndsWithoutTouchingTheDatabase)
{
    // 2002 is below 2003, so startup stops at the year check before any connection is opened and
    // AnoExercicio is never set.
    escreveIni(QStringLiteral("2002"));   // the databases are there, but never looked at
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_TRUE(w->terminated());
    ASSERT_EQ(mensagens(), QStringList{QStringLiteral(
                               "Para Exercícios anteriores a 2003, este módulo deve ser executado na versão 7.0 do BRIX.")});
    const auto* m = mensagem(mensagens().first());
    EXPECT_EQ(m->caption, QStringLiteral("Atenção"));
    EXPECT_EQ(m->icon, ui::Icon::Warning);
    // dm is the global data module that the window's startup uses.
    EXPECT_FALSE(dm->Conexao.connected());
    EXPECT_FALSE(dm->ConexaoAnt.connected());
    EXPECT_TRUE(AnoExercicio.isEmpty());
}

TEST_F(Startup, MissingDatabaseEndsWithItsMessage)
{
    escreveIni(QString::number(kAno));
    removeBase(kAno);
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_TRUE(w->terminated());
    ASSERT_EQ(mensagens(), QStringList{kBaseAusente});
    EXPECT_EQ(mensagem(kBaseAusente)->caption, QStringLiteral("Erro na Base de Dados"));
    EXPECT_EQ(mensagem(kBaseAusente)->icon, ui::Icon::Error);
    EXPECT_FALSE(dm->Conexao.connected());
}

TEST_F(Startup, AFileThatIsNotADatabaseIsRefusedLikeAMissingOne)
{
    escreveIni(QString::number(kAno));
    QFile f(arquivo(QStringLiteral("ARQ2006/BRIX2006.FDB")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A non-empty file that is not a database reaches the open attempt, unlike a removed file.
    f.write("isto não é uma base de dados\n");
    f.close();
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_TRUE(w->terminated());
    // The file is there: the message keeps its text and says why it
    // cannot be opened.
    ASSERT_EQ(mensagens().size(), 1);
    // The fixed text is followed by two carriage returns and an explanation, then a reason line.
    EXPECT_TRUE(mensagens().front().startsWith(kBaseAusente + QStringLiteral("\r\rO arquivo da Base de Dados existe")))
        << mensagens().front().toStdString();
    EXPECT_TRUE(mensagens().front().contains(QStringLiteral("Motivo: Erro de acesso ao arquivo do banco de dados")))
        << mensagens().front().toStdString();
}

// An external isql-fb session attached as KRDBRIX8 keeps the 2006 database busy while the window
// starts.
TEST_F(Startup, ADatabaseInUseByAnotherProgramSaysSo)
{
    escreveIni(QString::number(kAno));
    // Another program holds the year's database open with its own engine.
    QProcess outro;
    outro.setProcessChannelMode(QProcess::MergedChannels);
    outro.start(QStringLiteral("/usr/bin/isql-fb"),
                {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("KRDBRIX8"), arquivo(QStringLiteral("ARQ2006/BRIX2006.FDB"))});
    ASSERT_TRUE(outro.waitForStarted(5000));
    outro.write("SELECT COUNT(*) FROM CADCLI;\n");
    // Waiting for the query's output ensures the other program is really attached before startup
    // tries to open the file.
    ASSERT_TRUE(outro.waitForReadyRead(15000));
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_TRUE(w->terminated());
    ASSERT_EQ(mensagens().size(), 1);
    const QString m = mensagens().front();
    EXPECT_TRUE(m.startsWith(kBaseAusente)) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("Motivo: O arquivo do banco de dados está em uso por outro programa.")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("Detalhe: "))) << m.toStdString();
    // The other session is ended after the checks, with a bounded wait.
    outro.write("QUIT;\n");
    outro.closeWriteChannel();
    outro.waitForFinished(10000);
}

TEST_F(Startup, StartsWithBothYears)
{
    escreveIni(QString::number(kAno));
    // With the help file present no message is recorded at all, and the startup opens the file as
    // a document.
    criaAjuda();
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_FALSE(w->terminated());
    EXPECT_TRUE(dialogos_.messages.empty()) << dialogos_.texts().join(u'|').toStdString();
    // The help file is found whatever the letter case of its name.
    EXPECT_EQ(dialogos_.documentsOpened, QStringList{base() + QStringLiteral("tabdef/reri.hlp")});
    EXPECT_TRUE(dm->Conexao.connected());
    EXPECT_TRUE(dm->ConexaoAnt.connected());
    // The data path is the base folder plus the year folder, ending in a backslash.
    EXPECT_EQ(CaminhoDados, base() + QStringLiteral("ARQ2006\\"));
    EXPECT_EQ(AnoExercicio, QStringLiteral("2006"));
    EXPECT_EQ(w->painelStatus(0), QStringLiteral("Exercício 2006"));
    // Status panel 1 is expected to match the client name read here from CADCLI.
    const QString cliente = dm->Conexao.selectValue(QStringLiteral("SELECT CLNT1 FROM CADCLI")).toString();
    EXPECT_FALSE(cliente.isEmpty());
    EXPECT_EQ(w->painelStatus(1), cliente);
    EXPECT_EQ(w->painelStatus(2), QStringLiteral("Contabilidade - Tavenor S/C Ltda. Software"));
    // The client dataset is left closed after startup.
    EXPECT_FALSE(dm->qrCliente.active());
    // No program file in the folder: the design caption stays.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("NORVA"));
}

TEST_F(Startup, MissingPreviousYearWarnsOnceAndStarts)
{
    escreveIni(QString::number(kAno));
    // For 2006 this removes ARQ2005/BRIX2005.FDB.
    removeBase(kAno - 1);
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_FALSE(w->terminated());
    ASSERT_EQ(mensagens(), QStringList{kAnoAnteriorAusente});
    // The exact caption spelling is pinned here, and it differs from the captions used for the
    // other messages.
    EXPECT_EQ(mensagem(kAnoAnteriorAusente)->caption, QStringLiteral("Atençao"));
    EXPECT_EQ(mensagem(kAnoAnteriorAusente)->icon, ui::Icon::Warning);
    // The help file is missing: its two-line warning, no icon.
    const auto* ajuda = mensagem(kAjudaAusente);
    ASSERT_NE(ajuda, nullptr);
    EXPECT_EQ(ajuda->caption, QStringLiteral("Atenção"));
    EXPECT_EQ(ajuda->icon, ui::Icon::None);
    EXPECT_TRUE(dm->Conexao.connected());
    // Only the previous-year connection stays down; the current year still opens.
    EXPECT_FALSE(dm->ConexaoAnt.connected());
    EXPECT_EQ(w->painelStatus(0), QStringLiteral("Exercício 2006"));
}

TEST_F(Startup, ProgramFileInTheFolderPutsTheVersionInTheCaption)
{
    // Year 2002 ends startup early, yet the versioned caption is still expected, so the caption
    // depends only on the program file being present.
    escreveIni(QStringLiteral("2002"));
    QFile f(arquivo(QStringLiteral("norva.exe")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("BRIX 8.0 - MÓDULO NORVA - Versão ") + TFrmPrincipalNORVA::VersaoExe());
    // The version is expected to have four dot-separated parts, such as a.b.c.d.
    EXPECT_EQ(TFrmPrincipalNORVA::VersaoExe().split(u'.').size(), 4);
}

TEST_F(Startup, BadConfigurationGivesAClearMessageAndEnds)
{
    struct Caso {
        const char* ano;
        const char* trecho;
    };
    // An empty, alphabetic or partly numeric Ano fails number parsing; nullptr means no Brix.ini
    // is written at all.
    const Caso casos[] = {{"", "não é um número válido"}, {"abc", "não é um número válido"},
                          {"20x6", "não é um número válido"}, {nullptr, "Brix.ini não foi encontrado"}};
    for (const Caso& c : casos) {
        // Each case starts from a cleared message list and no INI. A failed remove is ignored
        // because the file may already be gone.
        dialogos_.messages.clear();
        QFile::remove(arquivo(QStringLiteral("Brix.ini")));
        if (c.ano) escreveIni(QString::fromUtf8(c.ano));
        TFrmPrincipalNORVA* w = inicia();
        EXPECT_TRUE(w->terminated()) << (c.ano ? c.ano : "(sem Brix.ini)");
        ASSERT_EQ(mensagens().size(), 1) << dialogos_.texts().join(u'|').toStdString();
        EXPECT_TRUE(mensagens().first().contains(QString::fromUtf8(c.trecho))) << mensagens().first().toStdString();
        EXPECT_TRUE(mensagens().first().endsWith(QStringLiteral("O Sistema será finalizado.")));
        EXPECT_FALSE(dm->Conexao.connected());
        // The window is released before the next case, because inicia would otherwise build the
        // next window while this one still exists.
        janela_.reset();
    }
}

TEST_F(Startup, MenuCaptionsAndButtonBar)
{
    // 2002 keeps the databases untouched, while the menus and buttons are still built.
    escreveIni(QStringLiteral("2002"));
    TFrmPrincipalNORVA* w = inicia();
    QStringList titulos;
    for (QAction* a : w->menuBar()->actions()) titulos << a->text();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Digitação Adm Indireta      "), QStringLiteral("Relatórios     "),
                                    QStringLiteral("Configuração   "), QStringLiteral("Sair     "),
                                    QStringLiteral("?")}));
    EXPECT_EQ(w->ui->SpeedButton5->text(), QStringLiteral("ANEXOS"));
    EXPECT_EQ(w->ui->Label4->text(), QStringLiteral("NORVA\nTCE - Tribunal de Contas do Estado"));

    // isVisible is only true once the window is shown, so the bar checks need show first.
    w->show();
    EXPECT_TRUE(w->Barra()->isVisible());
    EXPECT_TRUE(w->ui->SpeedButton13->isVisible());
    EXPECT_FALSE(w->ui->SpeedButton12->isVisible());
    // SpeedButton13 hides the bar and swaps places with SpeedButton12; SpeedButton12 restores
    // both.
    w->ui->SpeedButton13->click();
    EXPECT_FALSE(w->Barra()->isVisible());
    EXPECT_FALSE(w->ui->SpeedButton13->isVisible());
    EXPECT_TRUE(w->ui->SpeedButton12->isVisible());
    w->ui->SpeedButton12->click();
    EXPECT_TRUE(w->Barra()->isVisible());
    EXPECT_TRUE(w->ui->SpeedButton13->isVisible());
    EXPECT_FALSE(w->ui->SpeedButton12->isVisible());
}

TEST_F(Startup, HelpButtonOpensTheFileOrWarns)
{
    escreveIni(QStringLiteral("2002"));
    TFrmPrincipalNORVA* w = inicia();
    dialogos_.messages.clear();
    // The N2 menu item and SpeedButton8 both lead to the help file; without it the warning names
    // the TABDEF item, has no icon and has caption Atenção.
    w->ui->N2->trigger();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_TRUE(dialogos_.messages[0].text.startsWith(QStringLiteral(
        "O arquivo sobre as instruções das classificações especiais não foi encontrado!\r")));
    EXPECT_TRUE(dialogos_.messages[0].text.contains(QStringLiteral("\"TABDEF - Definição da Base de Dados\"")));
    EXPECT_EQ(dialogos_.messages[0].icon, ui::Icon::None);
    EXPECT_EQ(dialogos_.messages[0].caption, QStringLiteral("Atenção"));
    criaAjuda();
    w->ui->SpeedButton8->click();
    // Once the file exists, the button opens it by its path under tabdef.
    EXPECT_EQ(dialogos_.documentsOpened, QStringList{base() + QStringLiteral("tabdef/reri.hlp")});
}

TEST_F(Startup, OneOpenScreenAtATime)
{
    escreveIni(QString::number(kAno));
    QStringList registro;
    TFrmPrincipalNORVA* w = inicia();
    w->show();

    // Without the screens' units the menu items do nothing.
    w->ui->ExecuoOramentria1->trigger();
    w->ui->SpeedButton5->click();
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());

    // The entry-screen factory receives the parent and the report title chosen by the menu item;
    // the test records each creation.
    TFrmPrincipalNORVA::fabricaDigitacao = [&](QWidget* pai, const QString& relato) {
        registro.append(QStringLiteral("criou digitacao"));
        auto* t = new TelaTeste(QStringLiteral("digitacao"), &registro, true);
        t->setParent(pai);
        t->relato = relato;
        return t;
    };
    TFrmPrincipalNORVA::fabricaImprime = [&](QWidget* pai) {
        registro.append(QStringLiteral("criou imprime"));
        auto* t = new TelaTeste(QStringLiteral("imprime"), &registro, false);
        t->setParent(pai);
        return t;
    };

    w->ui->GestoFiscal1->trigger();
    // QPointer turns null when the screen is deleted, which lets the test prove the old screen was
    // freed.
    QPointer<QWidget> digitacao = w->telaAtiva();
    ASSERT_TRUE(digitacao);
    EXPECT_EQ(static_cast<TelaTeste*>(digitacao.data())->relato, QStringLiteral("2- Relatório de Gestão Fiscal"));
    EXPECT_FALSE(w->Barra()->isVisible());
    // A placed screen fills the area as a maximized subwindow.
    EXPECT_TRUE(w->mdiArea()->subWindowList().first()->isMaximized());

    // Replacing by the same kind: the old one is closed and freed before
    // the new one is made (the new screen hides the bar again).
    registro.clear();
    w->ui->ExecuoOramentria1->trigger();
    // The order proves close-then-create, so only one screen exists at any time.
    EXPECT_EQ(registro, (QStringList{QStringLiteral("fechou digitacao"), QStringLiteral("criou digitacao")}));
    EXPECT_FALSE(w->Barra()->isVisible());
    EXPECT_TRUE(digitacao.isNull());
    digitacao = w->telaAtiva();
    ASSERT_TRUE(digitacao);
    EXPECT_EQ(static_cast<TelaTeste*>(digitacao.data())->relato,
              QStringLiteral("1- Relatório Resumido da Execução Orçamentária"));
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);

    // "ANEXOS" closes and frees the entry screen (its close handler shows the bar again).
    registro.clear();
    // Switching to a different kind also closes the current screen first; the close handler has
    // shown the bar again.
    w->ui->SpeedButton5->click();
    EXPECT_EQ(registro, (QStringList{QStringLiteral("fechou digitacao"), QStringLiteral("criou imprime")}));
    EXPECT_TRUE(digitacao.isNull());
    EXPECT_TRUE(w->Barra()->isVisible());
    QPointer<QWidget> imprime = w->telaAtiva();
    ASSERT_TRUE(imprime);
    EXPECT_EQ(imprime->objectName(), QStringLiteral("imprime"));
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);

    // The close button closes the chooser; pressed again it ends the program.
    w->ui->SpeedButton1->click();
    EXPECT_EQ(registro.last(), QStringLiteral("fechou imprime"));
    EXPECT_TRUE(imprime.isNull());
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(w->terminated());
    // Anexos1 reopens the chooser and Sair1 closes it without ending the program; only
    // SpeedButton1 with no open screen ends it.
    w->ui->Anexos1->trigger();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    w->ui->Sair1->trigger();
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(w->terminated());
    w->ui->SpeedButton1->click();
    EXPECT_TRUE(w->terminated());
}

TEST_F(Startup, EscClosesTheMainWindow)
{
    escreveIni(QStringLiteral("2002"));
    TFrmPrincipalNORVA* w = inicia();
    w->show();
    ASSERT_TRUE(w->isVisible());
    // Esc typed in an open screen that has no use for it leaves the program
    // running.
    auto* tela = new QWidget;
    auto* campo = new QLineEdit(tela);
    // substituiTela places a screen whose line edit takes the key first.
    w->substituiTela(tela);
    QKeyEvent escTela(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(campo, &escTela);
    EXPECT_TRUE(w->isVisible());
    w->ui->SpeedButton1->click();
    ASSERT_TRUE(w->mdiArea()->subWindowList().isEmpty());

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // With no screen open, Esc reaches the window and hides it.
    QApplication::sendEvent(w, &esc);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Startup, ScreenPlacedInTheMainWindowLocksItsMenuAndButtons)
{
    escreveIni(QStringLiteral("2002"));
    TFrmPrincipalNORVA* w = inicia();
    // The screen is a child of the main window, which is how ModoEdicao and ModoNavegacao find the
    // menus and buttons to lock.
    QWidget tela(w);
    auto* proprio = new QToolButton(&tela);
    const QList<QAction*> itens{w->ui->DigitaoAdmIndireta1->menuAction(), w->ui->ExecuoOramentria1,
                                w->ui->GestoFiscal1, w->ui->Anexos1, w->ui->EmpenhosdeReserva1, w->ui->Sair1,
                                w->ui->N2};
    const QList<QToolButton*> botoes{w->ui->SpeedButton1, w->ui->SpeedButton5, w->ui->SpeedButton8,
                                     w->ui->SpeedButton12, w->ui->SpeedButton13};
    // In edit mode the main window's menus and buttons are disabled, while the screen's own tool
    // button is enabled; navigation mode reverses both.
    ModoEdicao(&tela);
    for (QAction* a : itens) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QToolButton* b : botoes) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(proprio->isEnabled());   // the screen's own speed button follows its own rule
    ModoNavegacao(&tela);
    for (QAction* a : itens) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QToolButton* b : botoes) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(proprio->isEnabled());
}

} // namespace

namespace {

// Reuses the Startup fixture under its own name for the connection tests.
class Conexoes : public Startup {};

TEST_F(Conexoes, TestaConexaoLooksInTheDatabaseLocationOfTheKey)
{
    escreveIni(QString::number(kAno));
    // With Ano=2006 the key picks the folder: D means ARQ2006, DA means ARQ2005 and DA2 means
    // ARQ2004.
    EXPECT_TRUE(TestaConexao(QStringLiteral("BRIX2006.FDB"), QStringLiteral("D")));
    EXPECT_TRUE(TestaConexao(QStringLiteral("BRIX2005.FDB"), QStringLiteral("DA")));
    EXPECT_FALSE(TestaConexao(QStringLiteral("BRIX2004.FDB"), QStringLiteral("DA2")));
    QDir(env_.base).mkpath(QStringLiteral("ARQ2004"));
    // A copy of the previous-year database stands in for 2004, so the same DA2 call now succeeds.
    ASSERT_TRUE(QFile::copy(env_.previousDatabase(), arquivo(QStringLiteral("ARQ2004/BRIX2004.FDB"))));
    EXPECT_TRUE(TestaConexao(QStringLiteral("BRIX2004.FDB"), QStringLiteral("DA2")));
    // The file name is found whatever its letter case.
    EXPECT_TRUE(TestaConexao(QStringLiteral("brix2006.fdb"), QStringLiteral("D")));
    // Errors are swallowed: a bad key or a missing file is just false.
    EXPECT_FALSE(TestaConexao(QStringLiteral("BRIX2006.FDB"), QStringLiteral("DAX")));
    EXPECT_FALSE(TestaConexao(QStringLiteral("NADA.FDB"), QStringLiteral("D")));
}

TEST_F(Conexoes, RepeatedTestsLeaveNoConnectionBehind)
{
    escreveIni(QString::number(kAno));
    // Five successful tests in a row, followed by a count of user attachments that must leave only
    // the checking connection.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(TestaConexao(QStringLiteral("BRIX2006.FDB"), QStringLiteral("D")));
    SqlConnection c;
    c.params().database = env_.database();
    c.params().userName = QStringLiteral("SYSDBA");
    c.open();
    const int abertas =
        c.selectValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0")).toInt();
    c.close();
    EXPECT_EQ(abertas, 1);   // only this one
}

TEST_F(Conexoes, ClientLibraryFromTheConfiguration)
{
    escreveIni(QString::number(kAno));
    inicia();
    // With an empty DLL key the client library is expected to be gds32.DLL, with user KRDBRIX8 and
    // dialect 3.
    EXPECT_EQ(dm->Conexao.params().clientLibrary, QStringLiteral("gds32.DLL"));
    EXPECT_EQ(dm->Conexao.params().userName, QStringLiteral("KRDBRIX8"));
    EXPECT_EQ(dm->Conexao.params().sqlDialect, 3);
    EXPECT_EQ(dm->Conexao.params().database, env_.database());
    EXPECT_EQ(dm->ConexaoAnt.params().database, env_.previousDatabase());
    // The window is freed and the global data module rebuilt, so the second start begins from a
    // fresh Tdm and reads the new INI.
    janela_.reset();
    delete dm;
    dm = new Tdm;

    QFile f(arquivo(QStringLiteral("Brix.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A named DLL in the INI is expected on both connections.
    f.write(QStringLiteral("[BRIX]\r\nAno=2006\r\nCaminho_Base_Dados=%1\r\nDLL=fbclient.dll\r\n").arg(env_.base).toUtf8());
    f.close();
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_FALSE(w->terminated());
    EXPECT_EQ(dm->Conexao.params().clientLibrary, QStringLiteral("fbclient.dll"));
    EXPECT_EQ(dm->ConexaoAnt.params().clientLibrary, QStringLiteral("fbclient.dll"));
    EXPECT_TRUE(dm->ConexaoAnt.connected());
}

TEST_F(Conexoes, UnreadablePreviousYearWarnsOnceAndStarts)
{
    escreveIni(QString::number(kAno));
    QFile f(env_.previousDatabase());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short junk file stands in for the previous-year database and yields the same warning as a
    // missing one.
    f.write("lixo");
    f.close();
    TFrmPrincipalNORVA* w = inicia();
    EXPECT_FALSE(w->terminated());
    EXPECT_EQ(mensagens(), QStringList{kAnoAnteriorAusente});
    EXPECT_TRUE(dm->Conexao.connected());
    EXPECT_FALSE(dm->ConexaoAnt.connected());
}

TEST_F(Conexoes, DataModuleBindsItsDatasets)
{
    // Checked without any startup: the datasets are bound at construction while the connection
    // stays closed.
    EXPECT_EQ(dm->qrCliente.connection(), &dm->Conexao);
    EXPECT_EQ(dm->qrCliente.commandText(), QStringLiteral("SELECT * FROM CADCLI"));
    EXPECT_EQ(dm->qrAtualiza.connection(), &dm->Conexao);
    EXPECT_EQ(dm->cdsAux.connection(), &dm->Conexao);
    EXPECT_EQ(dm->cdsAux2.connection(), &dm->Conexao);
    EXPECT_EQ(dm->cdsAuxAnt.connection(), &dm->ConexaoAnt);
    // cdsXML has no connection.
    EXPECT_EQ(dm->cdsXML.connection(), nullptr);
    EXPECT_EQ(DescTransacao.TransactionID, 1);
    EXPECT_EQ(DescTransacao.IsolationLevel, TTransactionDesc::ReadCommitted);
    EXPECT_FALSE(dm->Conexao.connected());
}

} // namespace

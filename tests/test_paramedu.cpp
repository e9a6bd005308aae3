// Reserve-commitment setting: read from and written to PARAMEDU.
#include "Dados.h"
#include "appfixture.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "paramedu.h"
#include "paths.h"
#include "testdb.h"
#include "ui_NORVAPrincipal.h"
#include "ui_paramedu.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Year that abreAmbientePrivado uses to pick the databases it copies.
constexpr int kAno = 2006;

class Paramedu : public ::testing::Test {
protected:
    // A private copy of the databases: the tests write PARAMEDU.
    void SetUp() override
    {
        // The application must exist before the environment and the main window. The window is
        // created after the scripted dialogs are installed, and it is what connects dm.
        aplicacaoDeTeste("test_paramedu");
        env_ = abreAmbientePrivado(kAno, dialogos_);
        janela_ = std::make_unique<TFrmPrincipalNORVA>();
        ASSERT_FALSE(janela_->terminated());
        ASSERT_TRUE(dm->Conexao.connected());
        // Drops any messages the window's start-up produced, so each test counts only its own.
        dialogos_.messages.clear();
    }
    void TearDown() override
    {
        // The window goes before the environment closes, reversing the order of SetUp.
        janela_.reset();
        fechaAmbientePrivado(env_);
    }

    // The stored value, read on a connection of its own.
    QString rdGravado()
    {
        // A separate connection sees only committed data, so a value still inside an open
        // transaction on dm->Conexao would not show here.
        SqlConnection c;
        c.params().database = env_.database();
        c.params().userName = QStringLiteral("KRDBRIX8");
        c.open();
        const QString v = c.selectValue(QStringLiteral("SELECT RD FROM PARAMEDU")).toString();
        c.close();
        return v;
    }
    void grava(const char* valor)
    {
        // Sets the stored value directly through the application's connection, without going
        // through the form.
        dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = ?"), {Value(QString::fromLatin1(valor))});
    }

    TestEnv env_;
    ui::ScriptedDialogs dialogos_;
    // Declared last, so it is destroyed before the dialogs and the environment it may use.
    std::unique_ptr<TFrmPrincipalNORVA> janela_;
};

TEST_F(Paramedu, UntickAndOkStoresF)
{
    grava("T");
    Tfrmparamedu f(janela_.get());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Nos relatórios da NORVA"));
    EXPECT_EQ(f.ui->BitBtn2->text(), QStringLiteral("Cancela"));
    f.show();
    // A stored T shows ticked, labelled Sim in blue. One click switches it to Não in red.
    EXPECT_TRUE(f.RD()->isChecked());
    EXPECT_EQ(f.RD()->text(), QStringLiteral("Sim"));
    EXPECT_EQ(f.RD()->palette().color(QPalette::WindowText), QColor(Qt::blue));

    f.RD()->click();
    EXPECT_EQ(f.RD()->text(), QStringLiteral("Não"));
    EXPECT_EQ(f.RD()->palette().color(QPalette::WindowText), QColor(Qt::red));

    f.ui->BitBtn1->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogos_.messages.empty());
    // No transaction is left open, so the update was committed before rdGravado reads it.
    EXPECT_FALSE(dm->Conexao.inTransaction());
    EXPECT_EQ(rdGravado(), QStringLiteral("F"));

    // Opened again, it shows the stored value.
    Tfrmparamedu g(janela_.get());
    g.show();
    EXPECT_FALSE(g.RD()->isChecked());
    EXPECT_EQ(g.RD()->text(), QStringLiteral("Não"));
}

TEST_F(Paramedu, OkWithoutChangeWritesTheSameValueAndCommits)
{
    grava("F");
    Tfrmparamedu f(janela_.get());
    f.show();
    f.ui->BitBtn1->click();
    EXPECT_FALSE(dm->Conexao.inTransaction());
    EXPECT_EQ(rdGravado(), QStringLiteral("F"));
}

TEST_F(Paramedu, CancelaWritesNothing)
{
    grava("T");
    Tfrmparamedu f(janela_.get());
    f.show();
    f.RD()->click();
    // Cancela rejects the dialog even after the box was unticked, and nothing reaches PARAMEDU.
    f.ui->BitBtn2->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(rdGravado(), QStringLiteral("T"));
}

TEST_F(Paramedu, RefusedUpdateReportsAndRollsBack)
{
    grava("T");
    {
        // The database's owner makes PARAMEDU refuse every update.
        SqlConnection dono;
        dono.params().database = env_.database();
        dono.params().userName = QStringLiteral("SYSDBA");
        dono.open();
        dono.execute(QStringLiteral("CREATE EXCEPTION PARAMEDU_BLOQUEADO 'bloqueado'"));
        // The trigger raises the exception before any update applies, so the form's write fails.
        // The test expects one error message and a rollback that leaves T.
        dono.execute(QStringLiteral(
            "CREATE TRIGGER PARAMEDU_BU FOR PARAMEDU BEFORE UPDATE AS BEGIN EXCEPTION PARAMEDU_BLOQUEADO; END"));
        dono.close();
    }
    Tfrmparamedu f(janela_.get());
    f.show();
    f.RD()->click();
    f.ui->BitBtn1->click();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, QStringLiteral("Erro ao Gravar!!!"));
    EXPECT_EQ(dialogos_.messages[0].caption, QStringLiteral("Erro"));
    EXPECT_EQ(dialogos_.messages[0].icon, ui::Icon::Error);
    EXPECT_FALSE(dm->Conexao.inTransaction());
    EXPECT_EQ(rdGravado(), QStringLiteral("T"));
}

TEST_F(Paramedu, MissingRowIsReportedNotSaved)
{
    // With no row, nothing is read, so the box starts unticked. OK then reports the same error as
    // a refused update.
    dm->Conexao.execute(QStringLiteral("DELETE FROM PARAMEDU"));
    Tfrmparamedu f(janela_.get());
    f.show();
    EXPECT_FALSE(f.RD()->isChecked());
    f.ui->BitBtn1->click();
    ASSERT_EQ(dialogos_.messages.size(), 1u);
    EXPECT_EQ(dialogos_.messages[0].text, QStringLiteral("Erro ao Gravar!!!"));
    EXPECT_FALSE(dm->Conexao.inTransaction());
}

TEST_F(Paramedu, OpenedModallyFromTheMenu)
{
    grava("T");
    bool visto = false;
    // Stands in for the modal run. The scripted dialogs pass it the dialog the menu opens, and its
    // return value becomes the result of that run.
    dialogos_.onModal = [&](QDialog* d) {
        auto* f = qobject_cast<Tfrmparamedu*>(d);
        visto = f != nullptr;
        if (!f) return int(QDialog::Rejected);
        f->show();
        f->RD()->click();
        f->ui->BitBtn1->click();
        return f->result();
    };
    janela_->ui->EmpenhosdeReserva1->trigger();
    EXPECT_TRUE(visto);
    EXPECT_EQ(rdGravado(), QStringLiteral("F"));
}

} // namespace

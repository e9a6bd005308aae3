// The justification editor on a real justification file in a temporary data
// folder; the modal run goes through scripted dialogs.
#include "AvisoGravacao.h"
#include "NORVAPrincipal.h"
#include "UnitJustific.h"
#include "dataset.h"
#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

class QtEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "test_justific";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};
const auto* const qtEnv = ::testing::AddGlobalTestEnvironment(new QtEnv);

class Justificativa : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir_.path()).mkpath(QStringLiteral("ARQ2006"));
        CaminhoDados = dir_.path() + QStringLiteral("/ARQ2006/");
        ui::setDialogs(&dialogs_);
    }
    void TearDown() override
    {
        ui::setDialogs(nullptr);
        CaminhoDados.clear();
    }
    QString arquivo() const { return CaminhoDados + QStringLiteral("NORVA_Anx7Jus.XML"); }
    QByteArray bytes() const
    {
        QFile f(arquivo());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Records of the file: CODIGO -> DESCRICAO.
    std::map<int, QString> registros() const
    {
        ClientDataSet ds;
        ds.loadFromFile(arquivo());
        std::map<int, QString> r;
        for (ds.first(); !ds.eof(); ds.next())
            r[ds.fieldByName(QStringLiteral("CODIGO")).asInteger()] = ds.fieldByName(QStringLiteral("DESCRICAO")).asString();
        return r;
    }
    // Opens the editor as the reports do; `digita` runs inside the modal run.
    int abre(int tag, std::function<void(TFormJustific*)> digita)
    {
        dialogs_.onModal = [digita](QDialog* d) {
            auto* janela = qobject_cast<TFormJustific*>(d);
            EXPECT_NE(janela, nullptr);
            if (!janela)
                return int(QDialog::Rejected);
            janela->show();
            QPointer<TFormJustific> vivo = janela;
            digita(janela);
            const int r = vivo ? vivo->result() : int(QDialog::Accepted);
            if (vivo && vivo->isVisible())
                vivo->close();
            return r;
        };
        return AbreJustificativa(nullptr, tag);
    }

    QTemporaryDir dir_;
    ui::ScriptedDialogs dialogs_;
};

TEST_F(Justificativa, FirstUseCreatesTheFileAndOkSavesRecordOne)
{
    EXPECT_EQ(abre(0, [](TFormJustific* j) {
                  EXPECT_EQ(j->windowTitle(), QStringLiteral("Justificativa"));
                  EXPECT_EQ(j->CodigoRegistro(), 1);
                  EXPECT_TRUE(j->DBMemo1->toPlainText().isEmpty());
                  j->DBMemo1->setPlainText(QStringLiteral("Limite excedido por obras emergenciais."));
                  j->BitBtn1->click();
              }),
              QDialog::Accepted);
    const auto r = registros();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.at(1), QStringLiteral("Limite excedido por obras emergenciais."));
}

TEST_F(Justificativa, FiscalReportEditsRecordTwoAndLeavesRecordOne)
{
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("texto do anexo 7"));
        j->BitBtn1->click();
    });
    abre(2, [](TFormJustific* j) {
        EXPECT_EQ(j->CodigoRegistro(), 2);
        EXPECT_TRUE(j->DBMemo1->toPlainText().isEmpty());
        j->DBMemo1->setPlainText(QStringLiteral("texto da gestão fiscal"));
        j->BitBtn1->click();
    });
    auto r = registros();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.at(1), QStringLiteral("texto do anexo 7"));
    EXPECT_EQ(r.at(2), QStringLiteral("texto da gestão fiscal"));

    // Opening again shows the saved text of the same record, ready for editing.
    abre(1, [](TFormJustific* j) {
        EXPECT_EQ(j->DBMemo1->toPlainText(), QStringLiteral("texto da gestão fiscal"));
        EXPECT_EQ(j->cdsJus.state(), ClientDataSet::State::Edit);
        j->DBMemo1->setPlainText(QStringLiteral("corrigido"));
        j->BitBtn1->click();
    });
    r = registros();
    EXPECT_EQ(r.at(1), QStringLiteral("texto do anexo 7"));
    EXPECT_EQ(r.at(2), QStringLiteral("corrigido"));
}

TEST_F(Justificativa, OkWithoutTypingSavesTheAppendedRecordEmpty)
{
    abre(0, [](TFormJustific* j) { j->BitBtn1->click(); });
    const auto r = registros();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r.at(1).isEmpty());
}

TEST_F(Justificativa, CloseButtonSavesNothing)
{
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("primeira"));
        j->BitBtn1->click();
    });
    // Esc does not close the window (nor drop the text typed).
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("segunda"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(j->DBMemo1, &esc);
        EXPECT_TRUE(j->isVisible());
        EXPECT_EQ(j->DBMemo1->toPlainText(), QStringLiteral("segunda"));
        j->BitBtn1->click();
    });
    EXPECT_EQ(registros().at(1), QStringLiteral("segunda"));
    const QByteArray antes = bytes();
    ASSERT_FALSE(antes.isEmpty());
    // The window's close button, the text dropped at the question.
    dialogs_.answers = {ui::No};
    const int r = abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("digitado e abandonado"));
        j->close(); // the window's close button
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_EQ(bytes(), antes);

    // A record appended at showing is dropped too: the file stays without rows.
    QFile::remove(arquivo());
    dialogs_.answers = {ui::No};
    abre(2, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("x"));
        j->close();
    });
    EXPECT_TRUE(registros().empty());
}

// The close button with a text typed and not saved asks "Deseja gravar as
// alterações?": Sim saves as "OK" does, Não drops the text, Cancelar stays
// with the text still there. Nothing typed: no question.
TEST_F(Justificativa, CloseButtonAsksAboutATextNotSaved)
{
    abre(2, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("primeira"));
        j->BitBtn1->click();
    });
    const QByteArray antes = bytes();
    struct Caso {
        int resposta;
        const char* salvo;
    } casos[] = {{ui::Cancel, "primeira"}, {ui::No, "primeira"}, {ui::Yes, "Excesso por calamidade pública."}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.resposta);
        dialogs_.messages.clear();
        dialogs_.answers = {c.resposta};
        bool ficou = false;
        const int r = abre(2, [&](TFormJustific* j) {
            QPointer<TFormJustific> vivo = j;
            j->DBMemo1->setPlainText(QStringLiteral("Excesso por calamidade pública."));
            j->close();
            ficou = vivo && vivo->isVisible();
            if (ficou) {
                EXPECT_EQ(j->DBMemo1->toPlainText(), QStringLiteral("Excesso por calamidade pública."));
                // Then given up at a second question.
                dialogs_.answers = {ui::No};
            }
        });
        ASSERT_GE(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Deseja gravar as alterações?"));
        EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Atenção"));
        EXPECT_EQ(dialogs_.messages[0].buttons, ui::Yes | ui::No | ui::Cancel);
        EXPECT_EQ(ficou, c.resposta == ui::Cancel);
        EXPECT_EQ(r, c.resposta == ui::Yes ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(registros().at(2), QString::fromUtf8(c.salvo));
        if (c.resposta != ui::Yes)
            EXPECT_EQ(bytes(), antes);
    }
    // Nothing typed: closes at once, without a question, and saves nothing.
    const QByteArray depois = bytes();
    dialogs_.messages.clear();
    abre(2, [](TFormJustific* j) { j->close(); });
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(bytes(), depois);
}

TEST_F(Justificativa, TextIsLimitedTo700Characters)
{
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QString(800, u'a'));
        EXPECT_EQ(j->DBMemo1->toPlainText().size(), 700);
        j->BitBtn1->click();
    });
    EXPECT_EQ(registros().at(1).size(), 700);

    // What is typed or pasted past the limit is dropped; the text already
    // there is kept whole, wherever the cursor stands.
    struct Caso {
        const char* nome;
        QString inicial;
        int cursor;
        QString digitado; // one key
        QString colado;   // pasted at the cursor
        QString esperado;
    } casos[] = {
        {"key in the middle of a full text", QString(699, u'a') + u'Z', 10, QStringLiteral("x"), QString(),
         QString(699, u'a') + u'Z'},
        {"key at the start of a full text", u'A' + QString(699, u'b'), 0, QStringLiteral("x"), QString(),
         u'A' + QString(699, u'b')},
        {"key with one character left", QString(698, u'a') + u'Z', 5, QStringLiteral("x"), QString(),
         QString(5, u'a') + u'x' + QString(693, u'a') + u'Z'},
        {"paste cut to what fits", QString(694, u'a') + u'Z', 0, QString(), QStringLiteral("1234567890"),
         QStringLiteral("12345") + QString(694, u'a') + u'Z'},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        abre(0, [&c](TFormJustific* j) {
            j->DBMemo1->setPlainText(c.inicial);
            QTextCursor cur = j->DBMemo1->textCursor();
            cur.setPosition(c.cursor);
            j->DBMemo1->setTextCursor(cur);
            if (!c.digitado.isEmpty()) {
                QKeyEvent press(QEvent::KeyPress, c.digitado.at(0).toUpper().unicode(), Qt::NoModifier, c.digitado);
                QCoreApplication::sendEvent(j->DBMemo1, &press);
            } else {
                j->DBMemo1->insertPlainText(c.colado);
            }
            EXPECT_EQ(j->DBMemo1->toPlainText(), c.esperado);
            j->BitBtn1->click();
        });
        EXPECT_EQ(registros().at(1), c.esperado);
    }
}

TEST_F(Justificativa, LongerStoredTextLoadsWholeAndSavesUnchangedUnlessEdited)
{
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("curto"));
        j->BitBtn1->click();
    });
    // A text stored longer than what can be typed, with Windows line breaks.
    QString longo;
    for (int i = 0; longo.size() < 1500; ++i)
        longo += QStringLiteral("Parágrafo %1 da justificativa do limite excedido.\r\n").arg(i);
    {
        ClientDataSet ds;
        ds.loadFromFile(arquivo());
        ds.first();
        ds.edit();
        ds.fieldByName(QStringLiteral("DESCRICAO")).setAsString(longo);
        ds.post();
        ds.saveToFile();
    }
    const QByteArray gravado = bytes();
    QString mostrado = longo;
    mostrado.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // "OK" without typing: shown whole, saved as stored.
    abre(0, [&](TFormJustific* j) {
        EXPECT_EQ(j->DBMemo1->toPlainText(), mostrado);
        j->BitBtn1->click();
    });
    EXPECT_EQ(registros().at(1), longo);
    EXPECT_EQ(bytes(), gravado);

    // Typing cannot make it longer; deleting shortens it, and what is then
    // saved is the edited text.
    abre(0, [&](TFormJustific* j) {
        QTextCursor cur = j->DBMemo1->textCursor();
        cur.setPosition(10);
        j->DBMemo1->setTextCursor(cur);
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(j->DBMemo1, &x);
        EXPECT_EQ(j->DBMemo1->toPlainText(), mostrado);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(j->DBMemo1, &del);
        EXPECT_EQ(j->DBMemo1->toPlainText(), mostrado.left(10) + mostrado.mid(11));
        QCoreApplication::sendEvent(j->DBMemo1, &x);
        EXPECT_EQ(j->DBMemo1->toPlainText(), mostrado.left(10) + u'x' + mostrado.mid(11));
        j->BitBtn1->click();
    });
    EXPECT_EQ(registros().at(1), mostrado.left(10) + u'x' + mostrado.mid(11));
}

TEST_F(Justificativa, MissingDataFolderReachesTheCaller)
{
    CaminhoDados = dir_.path() + QStringLiteral("/NAOEXISTE/");
    bool mostrou = false;
    dialogs_.onModal = [&](QDialog*) {
        mostrou = true;
        return int(QDialog::Rejected);
    };
    EXPECT_ANY_THROW(AbreJustificativa(nullptr, 0));
    EXPECT_FALSE(mostrou);
}

TEST_F(Justificativa, NewWindowSelectsRecordOne)
{
    TFormJustific j;
    EXPECT_EQ(j.Tag, 0);
    EXPECT_EQ(j.CodigoRegistro(), 1);
    j.Tag = 5;
    EXPECT_EQ(j.CodigoRegistro(), 2);
}

} // namespace

// Two users justify at once, the other one a process of its own on the same
// folder: the editor saves onto the file as the other left it, record by
// record; the same record changed by both is asked, as the entry screen asks.
TEST_F(Justificativa, TwoUsersAtOnceKeepEachOthersRecord)
{
    const QString ferramenta =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/figura_usuario");
    ASSERT_TRUE(QFileInfo(ferramenta).isExecutable()) << ferramenta.toStdString();
    struct Caso {
        const char* oQue;
        bool primeiroUso;  // no file yet: both append their record
        int meu, deles;    // records typed by this user and by the other
        int resposta;      // to the question (0: none expected)
        const char* r1;    // the records then
        const char* r2;
    };
    const Caso casos[] = {
        {"first use, each its record", true, 1, 2, 0, "meu", "deles"},
        {"each its record", false, 1, 2, 0, "meu", "deles"},
        {"the other's record is not reverted", false, 2, 1, 0, "deles", "meu"},
        {"the same record, mine kept", false, 1, 1, ui::Yes, "meu", "antigo 2"},
        {"the same record, theirs kept", false, 1, 1, ui::No, "deles", "antigo 2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.oQue);
        QFile::remove(arquivo());
        if (!c.primeiroUso) {
            for (int tag : {0, 2})
                abre(tag, [tag](TFormJustific* j) {
                    j->DBMemo1->setPlainText(tag ? QStringLiteral("antigo 2") : QStringLiteral("antigo 1"));
                    j->BitBtn1->click();
                });
        }
        dialogs_.messages.clear();
        dialogs_.answers.clear();
        if (c.resposta)
            dialogs_.answers.push_back(c.resposta);
        QString saida, erros;
        int status = -1;
        abre(c.meu == 1 ? 0 : 2, [&](TFormJustific* j) {
            j->DBMemo1->setPlainText(QStringLiteral("meu"));
            // The other user saves while this one is still typing.
            QProcess outro;
            outro.start(ferramenta, {QStringLiteral("justifica"), CaminhoDados, QString::number(c.deles), QStringLiteral("deles")});
            EXPECT_TRUE(outro.waitForFinished(60000));
            status = outro.exitStatus() == QProcess::NormalExit ? outro.exitCode() : -1;
            saida = QString::fromUtf8(outro.readAllStandardOutput()).trimmed();
            erros = QString::fromUtf8(outro.readAllStandardError()).trimmed();
            j->BitBtn1->click();
        });
        EXPECT_EQ(status, 0) << erros.toStdString();
        EXPECT_EQ(saida, QString()) << "the other user was asked";
        QStringList perguntas;
        for (const auto& m : dialogs_.messages)
            perguntas << m.text;
        if (c.resposta)
            EXPECT_EQ(perguntas, QStringList{QStringLiteral("O valor da linha 1 (DESCRICAO) foi alterado por outro usuário "
                                                            "para deles. Manter o seu valor meu?")});
        else
            EXPECT_EQ(perguntas, QStringList());
        const auto r = registros();
        EXPECT_EQ(r.size(), 2u);
        EXPECT_EQ(r.count(1) ? r.at(1) : QStringLiteral("(sem registro)"), QString::fromUtf8(c.r1));
        EXPECT_EQ(r.count(2) ? r.at(2) : QStringLiteral("(sem registro)"), QString::fromUtf8(c.r2));
        EXPECT_FALSE(QFile::exists(FileWriteLock::lockFileFor(arquivo())));
    }
}

// While "OK" waits for another user's save of the file, a window says so
// (after about a second), with "Cancelar": cancelling writes nothing and
// keeps the text in the editor; once the other is done, "OK" saves.
TEST_F(Justificativa, OkWaitingForAnotherUsersSaveShowsItAndCanBeCancelled)
{
    const QString ferramenta =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/figura_usuario");
    InstalaAvisoDeGravacao();
    abre(0, [](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("antigo"));
        j->BitBtn1->click();
    });
    const QByteArray antes = bytes();
    // Another user holds the file's lock, saving.
    QProcess outro;
    outro.start(ferramenta, {QStringLiteral("trava"), arquivo(), QStringLiteral("0"), QStringLiteral("--pronto"),
                             dir_.filePath(QStringLiteral("travado"))});
    ASSERT_TRUE(outro.waitForStarted());
    for (int i = 0; i < 6000 && !QFile::exists(dir_.filePath(QStringLiteral("travado"))); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("travado"))));
    QString aviso;
    abre(0, [&](TFormJustific* j) {
        j->DBMemo1->setPlainText(QStringLiteral("novo"));
        // The window, once shown, is read and cancelled.
        QTimer olha;
        olha.setInterval(20);
        QObject::connect(&olha, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QStringLiteral("FrmAguardaGravacao") || !w->isVisible())
                    continue;
                if (auto* l = w->findChild<QLabel*>(QStringLiteral("lblAguarda")))
                    aviso = l->text();
                if (auto* b = w->findChild<QPushButton*>(QStringLiteral("btnCancelar")))
                    b->click();
            }
        });
        olha.start();
        j->BitBtn1->click();
        olha.stop();
        EXPECT_TRUE(j->isVisible());
        EXPECT_EQ(j->DBMemo1->toPlainText(), QStringLiteral("novo"));
        EXPECT_EQ(bytes(), antes);
        // The other user's program ends (its lock is left: a process of this
        // machine that no longer runs), and "OK" saves.
        outro.kill();
        outro.waitForFinished();
        j->BitBtn1->click();
    });
    FileWriteLock::setWaitObserver({});
    EXPECT_EQ(aviso, QStringLiteral("O arquivo NORVA_Anx7Jus.XML está sendo gravado por outro usuário. Aguarde..."));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, ui::Icon::Error);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("cancelada"))) << dialogs_.messages[0].text.toStdString();
    EXPECT_EQ(registros().at(1), QStringLiteral("novo"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QStringLiteral("FrmAguardaGravacao") && w->isVisible());
}

// Folder paths from Brix.ini, and the small shared routines.
#include "funcoes.h"
#include "paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A program folder with its own Brix.ini, for the length of one test.
class PastaPrograma {
public:
    // Points the program folder at the temporary folder, so RetornaCaminho reads this test's
    // Brix.ini. The destructor resets it to an empty path, so the next test starts with no program
    // folder set.
    PastaPrograma() { paths::setExeDir(dir_.path()); }
    ~PastaPrograma() { paths::setExeDir(QString()); }
    void escreveIni(const QString& corpo)
    {
        // Truncate lets one test rewrite the ini several times, with each write replacing the
        // last. The [BRIX] header is always prepended, so bodies hold only CRLF-ended key=value
        // lines.
        QFile f(dir_.filePath(QStringLiteral("Brix.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[BRIX]\r\n" + corpo).toUtf8());
    }
    QString path() const { return dir_.path(); }

private:
    // QTemporaryDir deletes the folder and the ini with it when the fixture goes out of scope.
    QTemporaryDir dir_;
};

// One key for RetornaCaminho and the exact path expected back, separators included.
struct Caso {
    const char* chave;
    const char* esperado;
};

// EXPECT rather than ASSERT, so every key is checked even after a failure; each failure names the
// mode and the key.
void confere(const Caso* casos, size_t n, const char* modo)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(RetornaCaminho(QString::fromUtf8(casos[i].chave)), QString::fromUtf8(casos[i].esperado))
            << modo << " key " << casos[i].chave;
}

} // namespace

TEST(RetornaCaminho, LocalMode)
{
    PastaPrograma p;
    // Keys match without regard to case ("d", "da2"). A number after DA or BA is subtracted from
    // the year: DA2 gives 2006 - 2 = ARQ2004, and a bare DA subtracts one. An unknown key such as
    // XYZ falls back to TABDEF in local mode.
    p.escreveIni(QStringLiteral("Ano=2006\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n"));
    const Caso casos[] = {
        {"D", "C:\\BRIX_8\\ARQ2006\\"},   {"B", "C:\\BRIX_8\\ARQ2006\\"},   {"BK", "C:\\BRIX_8\\ARQ2006\\"},
        {"d", "C:\\BRIX_8\\ARQ2006\\"},   {"DA", "C:\\BRIX_8\\ARQ2005\\"},  {"DA2", "C:\\BRIX_8\\ARQ2004\\"},
        {"da2", "C:\\BRIX_8\\ARQ2004\\"}, {"BA", "C:\\BRIX_8\\ARQ2005\\"},  {"BA3", "C:\\BRIX_8\\ARQ2003\\"},
        {"TD", "C:\\BRIX_8\\TABDEF\\"},   {"TB", "C:\\BRIX_8\\TABDEF\\"},   {"XYZ", "C:\\BRIX_8\\TABDEF\\"},
        {"AP", "C:\\BRIX_8\\"},           {"EXE", "C:\\BRIX_8\\"},
    };
    confere(casos, std::size(casos), "local");
}

TEST(RetornaCaminho, LocalModeCutsTheBaseRootAfterBrix8)
{
    PastaPrograma p;
    p.escreveIni(QStringLiteral("ano=2006\r\ncaminho_base_dados=C:\\brix_8\\dados\\\r\n"));
    const Caso casos[] = {
        {"TD", "C:\\BRIX_8\\TABDEF\\"},
        {"D", "C:\\brix_8\\dados\\ARQ2006\\"},
        {"EXE", "C:\\BRIX_8\\"},
        {"AP", "C:\\brix_8\\dados\\"},
    };
    confere(casos, std::size(casos), "local cut");
}

TEST(RetornaCaminho, ServerMode)
{
    PastaPrograma p;
    // With Servidor set, B-family keys get the "srv:" prefix on Caminho_Base_Dados, joined with
    // "/" because SO_Servidor is LINUX. D, TD, AP and EXE come from Diretorio_Servidor with "\".
    // BK takes the server path without the host prefix. An unknown key gives an empty string here,
    // unlike local mode.
    p.escreveIni(QStringLiteral("Ano=2006\r\nServidor=srv\r\nSO_Servidor=LINUX\r\n"
                                "Caminho_Base_Dados=/dados/BRIX_8/\r\nDiretorio_Servidor=F:\\BRIX_8\\\r\n"));
    const Caso casos[] = {
        {"B", "srv:/dados/BRIX_8/ARQ2006/"},  {"BA", "srv:/dados/BRIX_8/ARQ2005/"},
        {"BA2", "srv:/dados/BRIX_8/ARQ2004/"}, {"D", "F:\\BRIX_8\\ARQ2006\\"},
        {"DA", "F:\\BRIX_8\\ARQ2005\\"},       {"TD", "F:\\BRIX_8\\TABDEF\\"},
        {"TB", "srv:/dados/BRIX_8/TABDEF/"},   {"BK", "/dados/BRIX_8/ARQ2006/"},
        {"AP", "F:\\BRIX_8\\"},                {"EXE", "F:\\BRIX_8\\"},
        {"XYZ", ""},
    };
    confere(casos, std::size(casos), "server");
}

TEST(RetornaCaminho, ServerModeSeparatorAndTabdefServer)
{
    PastaPrograma p;
    // "linux" in lower case is not LINUX: the separator stays "\".
    p.escreveIni(QStringLiteral("Ano=2006\r\nServidor=srv\r\nSO_Servidor=linux\r\nServidorTABDEF=tab\r\n"
                                "Caminho_Base_Dados=D:\\BRIX_8\\dados\\\r\nCaminho_Base_Dados_TABDEF=E:\\TAB\\\r\n"
                                "Diretorio_Servidor=F:\\Brix_8\\x\\\r\n"));
    const Caso casos[] = {
        {"B", "srv:D:\\BRIX_8\\dados\\ARQ2006\\"},
        {"TB", "tab:E:\\TAB\\TABDEF\\"},
        {"TD", "F:\\BRIX_8\\TABDEF\\"},
        {"EXE", "F:\\BRIX_8\\"},
    };
    confere(casos, std::size(casos), "server windows");
}

TEST(RetornaCaminho, ReadsTheFileAfreshAndDefaultsWhenMissing)
{
    PastaPrograma p;
    // With no Brix.ini, year and base are both empty, so D yields just "ARQ\" and TD "\TABDEF\".
    EXPECT_EQ(RetornaCaminho(QStringLiteral("D")), QStringLiteral("ARQ\\"));
    EXPECT_EQ(RetornaCaminho(QStringLiteral("TD")), QStringLiteral("\\TABDEF\\"));
    // Each rewrite changes the very next answer, so the file is read on every call and nothing is
    // cached.
    p.escreveIni(QStringLiteral("Ano=2006\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n"));
    EXPECT_EQ(RetornaCaminho(QStringLiteral("D")), QStringLiteral("C:\\BRIX_8\\ARQ2006\\"));
    p.escreveIni(QStringLiteral("Ano=2007\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n"));
    EXPECT_EQ(RetornaCaminho(QStringLiteral("D")), QStringLiteral("C:\\BRIX_8\\ARQ2007\\"));
}

TEST(RetornaCaminho, BadYearOffsetFailsTheConversion)
{
    PastaPrograma p;
    p.escreveIni(QStringLiteral("Ano=2006\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n"));
    // "DAX" has a non-numeric offset and throws invalid_argument. With Ano=abcd, BA throws because
    // it must subtract from the year. D only appends the year text and gives ARQabcd.
    EXPECT_THROW(RetornaCaminho(QStringLiteral("DAX")), std::invalid_argument);
    p.escreveIni(QStringLiteral("Ano=abcd\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n"));
    EXPECT_THROW(RetornaCaminho(QStringLiteral("BA")), std::invalid_argument);
    EXPECT_EQ(RetornaCaminho(QStringLiteral("D")), QStringLiteral("C:\\BRIX_8\\ARQabcd\\"));
}

TEST(RetornaCaminho, EnsuredFoldersAreCreatedOneLevel)
{
    PastaPrograma p;
    // The base ends in "/" while the function appends "\"-separated parts, so results mix
    // separators; existence is checked through paths::toNative.
    const QString base = p.path() + QStringLiteral("/");
    p.escreveIni(QStringLiteral("Ano=2006\r\nCaminho_Base_Dados=") + base + QStringLiteral("\r\n"));

    // The year's folder is missing: one level only, so the backup folder fails.
    try {
        // Only the last level is created: BCK under a missing ARQ2006 fails with a runtime_error
        // whose message carries the full path.
        RetornaCaminho(QStringLiteral("BKAD"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Não é possível criar o diretório: ") + base + QStringLiteral("ARQ2006\\BCK\\"));
    }
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("ARQ2006")));
    // Once the year folder exists, each key creates its single subfolder: BKAD and BKAB make BCK,
    // TPD makes TEMP, DE makes EXPORTA, DI makes IMPORTA, and RTM sits directly under the base.
    const Caso casos[] = {{"BKAD", "ARQ2006\\BCK\\"}, {"BKAB", "ARQ2006\\BCK\\"},   {"TPD", "ARQ2006\\TEMP\\"},
                          {"DE", "ARQ2006\\EXPORTA\\"}, {"DI", "ARQ2006\\IMPORTA\\"}, {"RTM", "RTM\\"}};
    for (const Caso& c : casos) {
        const QString r = RetornaCaminho(QString::fromUtf8(c.chave));
        EXPECT_EQ(r, base + QString::fromUtf8(c.esperado)) << c.chave;
        EXPECT_TRUE(QDir(paths::toNative(r)).exists()) << c.chave;
    }
    // An existing folder is used as it is.
    EXPECT_EQ(RetornaCaminho(QStringLiteral("TPB")), base + QStringLiteral("ARQ2006\\TEMP\\"));
}

TEST(RetornaCaminho, ServerModeEnsuresWorkstationFolders)
{
    PastaPrograma p;
    const QString dir = p.path() + QStringLiteral("/");
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("ARQ2006")));
    p.escreveIni(QStringLiteral("Ano=2006\r\nServidor=srv\r\nSO_Servidor=LINUX\r\nCaminho_Base_Dados=/dados/\r\n"
                                "Diretorio_Servidor=") + dir + QStringLiteral("\r\n"));
    // BKAB returns the server-side path /dados/ARQ2006/BCK/. The folder is still created under
    // Diretorio_Servidor on the workstation, as the next check shows.
    EXPECT_EQ(RetornaCaminho(QStringLiteral("BKAB")), QStringLiteral("/dados/ARQ2006/BCK/"));
    EXPECT_TRUE(QDir(dir + QStringLiteral("ARQ2006/BCK")).exists());
    EXPECT_EQ(RetornaCaminho(QStringLiteral("TPB")), QStringLiteral("/dados/ARQ2006/TEMP/"));
    // TPD returns the workstation path: "\" parts appended to a Diretorio_Servidor that ends in
    // "/".
    EXPECT_EQ(RetornaCaminho(QStringLiteral("TPD")), dir + QStringLiteral("ARQ2006\\TEMP\\"));
    EXPECT_TRUE(QDir(dir + QStringLiteral("ARQ2006/TEMP")).exists());
}

TEST(ZerosEsquerda, Table)
{
    struct C {
        const char* texto;
        int largura;
        const char* esperado;
    };
    // "007" at width 2 gives "07", so the text is read as a number before padding. For "-5" at
    // width 3 the sign counts in the width and the zero goes before it. Wider text is never cut
    // ("123" stays), a leading space is dropped, and width 0 leaves the value as is.
    const C casos[] = {{"7", 2, "07"},   {"30", 5, "00030"}, {"123", 2, "123"}, {"007", 2, "07"},
                       {"-5", 3, "0-5"}, {"0", 3, "000"},    {" 7", 2, "07"},   {"5", 0, "5"}};
    for (const C& c : casos)
        EXPECT_EQ(ZerosEsquerda(QString::fromUtf8(c.texto), c.largura), QString::fromUtf8(c.esperado)) << c.texto;
    // Empty text, letters, trailing letters, a decimal point and an eleven-digit number all throw
    // invalid_argument.
    for (const char* ruim : {"", "abc", "7a", "1.5", "99999999999"})
        EXPECT_THROW(ZerosEsquerda(QString::fromUtf8(ruim), 3), std::invalid_argument) << ruim;
}

TEST(UltimoDiaMes, Table)
{
    struct C {
        uint16_t mes, ano, dia;
    };
    // February follows the Gregorian leap rule: 2004 and 2000 give 29, while 2005 and the century
    // year 1900 give 28.
    const C casos[] = {{2, 2004, 29}, {2, 2005, 28}, {12, 2005, 31}, {4, 2006, 30},
                       {1, 2006, 31}, {2, 2000, 29}, {2, 1900, 28},  {11, 2006, 30}};
    for (const C& c : casos) EXPECT_EQ(UltimoDiaMes(c.mes, c.ano), c.dia) << c.mes << "/" << c.ano;
}

TEST(ModoEdicao, SwitchesControlsByKindAndName)
{
    // Only one QApplication may exist per process, and its argc/argv must outlive it. Statics keep
    // them alive, and the app is created only when none exists yet.
    static int argc = 1;
    static char nome[] = "test";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;

    // The form owns every widget through the layout, so destroying this stack object deletes them
    // all.
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("ANEXO"));
    auto* edit = new QLineEdit(QStringLiteral("texto"));
    auto* memo = new QPlainTextEdit(QStringLiteral("memo"));
    auto* check = new QCheckBox;
    auto* incluir = new QToolButton;
    // Object names are matched exactly. In edit mode BtnIncluir and btnmes are disabled, btnok and
    // btncancel stay enabled, BtnOk is handled like any other button, and an unnamed tool button
    // is left enabled.
    incluir->setObjectName(QStringLiteral("BtnIncluir"));
    auto* outroSpeed = new QToolButton;
    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("btnok"));
    auto* cancela = new QPushButton(QStringLiteral("Cancela"));
    cancela->setObjectName(QStringLiteral("btncancel"));
    auto* digitar = new QPushButton(QStringLiteral("&Digitar"));
    digitar->setObjectName(QStringLiteral("btnmes"));
    auto* okMaiusculo = new QPushButton;
    okMaiusculo->setObjectName(QStringLiteral("BtnOk"));   // names are compared exactly
    auto* rotulo = new QLabel(QStringLiteral("rótulo"));
    auto* dentro = new QWidget;   // controls inside panels are switched too
    auto* comboDentro = new QComboBox(dentro);
    for (QWidget* w : std::initializer_list<QWidget*>{combo, edit, memo, check, incluir, outroSpeed, ok, cancela,
                                                      digitar, okMaiusculo, rotulo, dentro})
        layout->addWidget(w);

    // Edit mode disables data controls, nested ones included, and clears line and plain-text
    // edits. An editable combo keeps its text but gets the button colour as its base; labels are
    // untouched.
    ModoEdicao(&form);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(comboDentro->isEnabled());
    EXPECT_EQ(combo->currentText(), QStringLiteral("ANEXO"));   // the combo's inner edit is not cleared
    EXPECT_EQ(combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(incluir->isEnabled());
    EXPECT_TRUE(outroSpeed->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(cancela->isEnabled());
    EXPECT_FALSE(digitar->isEnabled());
    EXPECT_FALSE(okMaiusculo->isEnabled());
    EXPECT_TRUE(rotulo->isEnabled());

    // New text is typed before switching back, to show that navigation mode clears the edits as
    // well.
    edit->setText(QStringLiteral("de novo"));
    // Navigation mode reverses the enable states, restores the combo's base colour, and disables
    // the unnamed tool button, btnok and btncancel.
    ModoNavegacao(&form);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(comboDentro->isEnabled());
    EXPECT_EQ(combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(incluir->isEnabled());
    EXPECT_FALSE(outroSpeed->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(cancela->isEnabled());
    EXPECT_TRUE(digitar->isEnabled());
}

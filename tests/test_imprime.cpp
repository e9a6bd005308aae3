// The report chooser and the run every annex shares: dispatch of the rows,
// the chamber's instruction sheet, the bimester check, the reserve filter,
// the workbook path in davovaz.ini, the progress window.
#include "AnexoRun.h"
#include "appfixture.h"
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Aguarde.h"
#include "espera.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "f_impAnexo101.h"
#include "inifile.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh chooser over the database shared by the suite. SetUp restores the global
// state that earlier tests may change: the data folder, year, chamber flag, client name and
// reserve setting.
class Imprime : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_imprime");
        env_ = abreAmbienteDaSuite(2006, inicio_);
        // Keeps the generated client name so each SetUp can restore it after tests that rename the
        // client.
        clnt1_ = dm->Conexao.selectValue(QStringLiteral("SELECT CLNT1 FROM CADCLI")).toString();
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }
    void SetUp() override
    {
        paths::setExeDir(env_->base);
        // As the suite's start-up left them: a main window built and
        // destroyed by an earlier test takes both with it.
        CaminhoDados = env_->dataDir;
        AnoExercicio = QStringLiteral("2006");
        // Deleting davovaz.ini makes every chooser start with an empty workbook path.
        QFile::remove(env_->base + QStringLiteral("davovaz.ini"));
        ui::setDialogs(&dlg_);
        // Cleared before FormShow, which sets EhCamara from the client's name.
        EhCamara = false;
        cliente(clnt1_);
        // With RD = 'T', reserve commitments are shown and FiltroReserva stays a single blank, as
        // FiltroDeReservaDoParamedu checks.
        dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = 'T'"));
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
    }
    // Renames the database's client row; the next FormShow or row click reads the client again.
    static void cliente(const QString& nome)
    {
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET CLNT1 = ?"), {Value(nome)});
        // The list click leaves the client record open; read it afresh.
        dm->qrCliente.close();
    }
    // Selects the row and then calls the click handler directly, as a mouse click on the list
    // would.
    void clica(int linha)
    {
        FrmImprime->selecionaLinha(linha);
        FrmImprime->ListView1Click();
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    static inline QString clnt1_;
    ui::ScriptedDialogs dlg_;
};

// The list has twelve rows and a three-column header. The bimester combo has six entries and
// starts with none selected. Meses is indexed from 1, and MesFinalBimestre maps bimester n to
// month 2n, so 6 maps to 12.
TEST_F(Imprime, ListaEBimestres)
{
    QTreeWidget* l = FrmImprime->ListView1;
    ASSERT_EQ(l->topLevelItemCount(), 12);
    EXPECT_EQ(l->headerItem()->text(0), QStringLiteral("Nº"));
    EXPECT_EQ(l->headerItem()->text(1), QStringLiteral("MODELOS"));
    EXPECT_EQ(l->headerItem()->text(2), QStringLiteral("DEMONSTRATIVOS"));
    EXPECT_EQ(l->topLevelItem(0)->text(1), QStringLiteral("MOD 01"));
    EXPECT_EQ(l->topLevelItem(1)->text(1), QStringLiteral(" ANEXO"));
    EXPECT_EQ(l->topLevelItem(9)->text(2),
              QStringLiteral("Variação Patrim e Aplic de Recursos Decorrentes da Alienação de Ativos"));
    EXPECT_EQ(l->topLevelItem(11)->text(2), QStringLiteral("Despesas com Pessoal e Previdenciárias "));
    ASSERT_EQ(FrmImprime->combomes->count(), 6);
    EXPECT_EQ(FrmImprime->combomes->currentIndex(), -1);
    EXPECT_EQ(FrmImprime->combomes->itemText(3), QStringLiteral("4 - Julho -  Agosto"));
    EXPECT_EQ(FrmImprime->combomes->itemText(4), QStringLiteral("5 - Setembro - Outubro "));
    EXPECT_EQ(Meses[3], QStringLiteral("Marco"));
    EXPECT_EQ(Meses[12], QStringLiteral("Dezembro"));
    EXPECT_EQ(MesFinalBimestre[1], 2);
    EXPECT_EQ(MesFinalBimestre[6], 12);
}

TEST_F(Imprime, DespachoPorLinha)
{
    struct Caso {
        int linha;
        bool anexo1;
        const char* mensagem;
        const char* titulo; // name proposed when the preview is saved
    };
    const Caso casos[] = {
        {0, true, nullptr, "Anexo 1 - 2º bimestre de 2006"},
        {1, false, nullptr, "Anexo 1B - 2º bimestre de 2006"},
        {2, false, nullptr, "Anexo 2 - 2º bimestre de 2006"},
        {3, false, nullptr, "Anexo 3 - 2º bimestre de 2006"},
        {4, false, nullptr, "Anexo 4 - 2º bimestre de 2006"},
        {5, false, nullptr, "Anexo 5 - 2º bimestre de 2006"},
        {6, false, nullptr, "Anexo 6 - 2º bimestre de 2006"},
        {7, false, nullptr, "Anexo 7 - 2006"},
        {8, false, nullptr, "Anexo 8 - 2006"},
        {9, false, "Relatório não disponível nessa versão!", nullptr},
        {10, false, nullptr, nullptr}, // the fiscal management dialog, shown modally
        {11, false, nullptr, nullptr}, // the personnel-expense dialog, shown modally
    };
    // Index 1 is the second bimester, which is why every expected title reads "2º bimestre" and
    // BimestreSelecionado must be 2.
    FrmImprime->combomes->setCurrentIndex(1);
    for (const auto& c : casos) {
        dlg_.messages.clear();
        dlg_.previews = 0;
        // Each question is answered No, such as annex 1's forecast prompt, so each row takes its
        // plainest path.
        dlg_.answers = {ui::No};
        QString titulo;
        // Captures the name the preview would propose when saved. It is cleared after the click
        // because it refers to this iteration's local titulo.
        dlg_.onPreview = [&](Report& r) { titulo = r.fileTitle; };
        clica(c.linha);
        dlg_.onPreview = nullptr;
        if (c.titulo)
            EXPECT_EQ(titulo, QString::fromUtf8(c.titulo)) << c.linha;
        EXPECT_EQ(BimestreSelecionado, 2);
        // A clicked row is left ticked whatever it ran.
        EXPECT_EQ(FrmImprime->ListView1->topLevelItem(c.linha)->checkState(0), Qt::Checked) << c.linha;
        if (c.anexo1) {
            EXPECT_EQ(dlg_.previews, 1) << c.linha;
            ASSERT_FALSE(dlg_.messages.empty());
            EXPECT_EQ(dlg_.messages[0].text.left(20), QStringLiteral("Deseja que a Previsã"));
            // AchaFormulario looks a form up by object name; annex 1's form must be freed once its
            // run ends.
            EXPECT_EQ(AchaFormulario<TImpAnexo1>(QStringLiteral("ImpAnexo1")), nullptr) << "the form is freed";
        } else if (!c.mensagem) {
            // An annex that runs: its preview; the dialogs of rows 10 and
            // 11 are rejected by the scripted dialogs (nothing runs) and live on.
            const bool dialogo = c.linha == 10 || c.linha == 11;
            EXPECT_EQ(dlg_.previews, dialogo ? 0 : 1) << c.linha;
            EXPECT_FALSE(dlg_.texts().contains(MensagemAnexoIndisponivel)) << c.linha;
            if (c.linha == 10)
                EXPECT_NE(AchaFormulario<TForm101>(QStringLiteral("Form101")), nullptr) << "the dialog lives on";
        } else {
            EXPECT_EQ(dlg_.previews, 0) << c.linha;
            EXPECT_EQ(dlg_.texts(), QStringList{QString::fromUtf8(c.mensagem)}) << c.linha;
        }
    }
    // Rows never clicked stay unticked... all were clicked here; a new
    // chooser starts with none ticked.
    TFrmImprime outro;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(outro.ListView1->topLevelItem(i)->checkState(0), Qt::Unchecked);
}

TEST_F(Imprime, SemBimestre)
{
    // Rows 0 to 7 refuse to run without a bimester, show one message and leave BimestreSelecionado
    // at 0.
    for (int linha = 0; linha <= 7; ++linha) {
        dlg_.messages.clear();
        clica(linha);
        EXPECT_EQ(dlg_.texts(), QStringList{QStringLiteral("Especifique o Bimestre!")}) << linha;
        EXPECT_EQ(BimestreSelecionado, 0);
    }
    EXPECT_EQ(dlg_.previews, 0);
    // Row 8 needs no bimester: annex 8 runs and previews its report.
    dlg_.messages.clear();
    clica(8);
    EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dlg_.previews, 1);
    // A click with nothing selected does nothing visible.
    dlg_.messages.clear();
    // Clearing both the selection and the current item leaves ListView1Click with no row to act
    // on.
    FrmImprime->ListView1->clearSelection();
    FrmImprime->ListView1->setCurrentItem(nullptr);
    FrmImprime->ListView1Click();
    EXPECT_TRUE(dlg_.messages.empty());
}

TEST_F(Imprime, CamaraImprimeAFolhaDeInstrucao)
{
    // A chamber's name makes FormShow set EhCamara, which switches rows to the instruction sheet.
    cliente(QStringLiteral("Câmara Municipal de São João"));
    FrmImprime->FormShow();
    ASSERT_TRUE(EhCamara);
    FrmImprime->combomes->setCurrentIndex(1);

    struct Caso {
        int linha;
        const char* modelo;
        const char* artigo;
        const char* entidades;
    };
    const Caso folhas[] = {
        {0, "modelo I", "(Artigo 52, Incisos I e II, alíneas \"a\" e \"b\", da NORVA/00)",
         "ADMINISTRAÇÃO DIRETA / INDIRETA / FUNDACIONAL"},
        {1, "Anexo modelo I", "(Artigo 52, Incisos I e II, alíneas \"a\" e \"b\", da NORVA/00)",
         "RESULTADO DA EXECUÇÃO ORÇAMENTÁRIA PODERES/ÓRGÃOS"},
        {2, "modelo 2", "(Artigo 52, Inciso II, alínea \"c\" , da NORVA/00)",
         "RESULTADO DA EXECUÇÃO ORÇAMENTÁRIA POR FUNÇÃO/PROGRAMA"},
        {4, "modelo 4", "( Artigo 53, Incisos II e 50, Inciso IV da NORVA/00)",
         "DEMONSTRATIVO DAS RECEITAS E DESPESAS PREVIDENCIÁRIAS"},
        {5, "modelo 5", "( Artigo 53, Incisos III  da NORVA/00 )", "RESULTADO NOMINAL E PRIMÁRIO"},
        {6, "modelo 6", "( Artigo 53, Incisos III  da NORVA/00 )", "DEMONSTRATIVOS DOS RESTOS A PAGAR"},
        {7, "modelo 7", "( Artigos 53, § 1º, Inciso I, e 38, § 1º da NORVA/00)",
         "COMPARATIVO DAS RECEITAS DE OPERAÇÕES DE CRÉDITO E DESPESAS DE CAPITAL"},
        {8, "modelo 8", "( Artigo 53, Incisos II, da NORVA/00)",
         "DEMONSTRATIVO DAS PROJEÇÕES ATUARIAIS DO REGIME DE PREVIDENCIA PRÓPRIA"},
    };
    // For a chamber, rows 0 to 2 and 4 to 8 print a one-page instruction sheet in place of the
    // annex. The sheet names the model, the article, the entities, the client and the period.
    for (const auto& c : folhas) {
        QStringList paginas;
        Report* visto = nullptr;
        dlg_.onPreview = [&](Report& r) {
            visto = &r;
            paginas = r.renderText();
        };
        dlg_.messages.clear();
        dlg_.previews = 0;
        clica(c.linha);
        ASSERT_EQ(dlg_.previews, 1) << c.linha;
        EXPECT_TRUE(dlg_.messages.empty()) << c.linha << dlg_.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(paginas.size(), 1);
        const QString t = paginas[0];
        for (const QString& esperado :
             {QString::fromUtf8(c.modelo), QString::fromUtf8(c.artigo), QString::fromUtf8(c.entidades),
              QStringLiteral("RELATÓRIO RESUMIDO DA EXECUÇÃO ORÇAMENTÁRIA"), QStringLiteral("Câmara Municipal de São João"),
              QStringLiteral("2º BIMESTRE DE 2006"),
              QStringLiteral("Este Relatório deverá ser elaborado pelo Poder Executivo conforme disposto no :")})
            EXPECT_TRUE(t.contains(esperado)) << c.linha << " " << esperado.toStdString() << "\n" << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("MUNICIPIO: "))) << t.toStdString();
        EXPECT_NE(visto, nullptr);
        // Cleared inside the loop because the lambda holds references to paginas and visto, which
        // end with the iteration.
        dlg_.onPreview = nullptr; // it refers to this iteration's locals
    }
    // Row 3 runs annex 3 for a chamber too; rows 9 to 11 as for the
    // executive (rows 10 and 11 open their dialogs).
    dlg_.onPreview = nullptr;
    // Row 3 previews annex 3, row 9 gives exactly one message, and rows 10 and 11 open their
    // dialogs without preview or message.
    for (int linha : {3, 9, 10, 11}) {
        dlg_.messages.clear();
        dlg_.previews = 0;
        clica(linha);
        EXPECT_EQ(dlg_.previews, linha == 3 ? 1 : 0) << linha;
        EXPECT_EQ(dlg_.messages.size(), linha == 9 ? 1u : 0u) << linha;
    }
    // The chamber still needs a bimester for rows 0 to 7.
    FrmImprime->combomes->setCurrentIndex(-1);
    dlg_.messages.clear();
    clica(0);
    EXPECT_EQ(dlg_.texts(), QStringList{QStringLiteral("Especifique o Bimestre!")});
}

// Every spelling of a chamber's name is a chamber for the chooser: the
// instruction sheet instead of annex 8; other names run the annex.
TEST_F(Imprime, CamaraEmQualquerGrafia)
{
    struct Caso {
        const char* nome;
        bool camara;
    };
    // The cases show that letter case and the accent on "Câmara" do not matter, and that "Cama
    // Municipal" counts as a chamber. "Ca" and a name that only contains "Câmara" later on do not
    // count.
    const Caso casos[] = {
        {"Câmara Municipal de São João", true}, {"CÂMARA MUNICIPAL DE SÃO JOÃO", true},
        {"câmara municipal de são joão", true}, {"Camara Municipal de São João", true},
        {"CAMARA MUNICIPAL", true},             {"PREFEITURA MUNICIPAL DE SÃO JOÃO", false},
        {"Cama Municipal", true},               {"Ca", false},
        {"Prefeitura de Câmara", false},
    };
    FrmImprime->combomes->setCurrentIndex(1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        cliente(QString::fromUtf8(c.nome));
        // Reset so the expectation reflects only this FormShow and not the previous case.
        EhCamara = false;
        FrmImprime->FormShow();
        EXPECT_EQ(EhCamara, c.camara);
        QString folha;
        dlg_.onPreview = [&](Report& r) { folha = r.renderText().join(QLatin1Char('\n')); };
        dlg_.previews = 0;
        // Row 8 previews once either way: a chamber gets the instruction sheet and any other
        // client gets annex 8.
        clica(8);
        EXPECT_EQ(dlg_.previews, 1);
        EXPECT_EQ(folha.contains(QStringLiteral("Este Relatório deverá ser elaborado pelo Poder Executivo")), c.camara)
            << folha.left(400).toStdString();
        dlg_.onPreview = nullptr;
    }
    EhCamara = false;
}

TEST_F(Imprime, FiltroDeReservaDoParamedu)
{
    struct Caso {
        const char* rd;
        bool mostra;
    };
    // The four RD values checked: 'T' and 'y' show reserves, leaving a blank filter, while 'F' and
    // 'N' install FiltroReservaExclui.
    for (const Caso& c : {Caso{"T", true}, Caso{"F", false}, Caso{"y", true}, Caso{"N", false}}) {
        dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(QString::fromLatin1(c.rd)));
        FrmImprime->FormShow();
        EXPECT_EQ(FiltroReserva, c.mostra ? QStringLiteral(" ") : FiltroReservaExclui) << c.rd;
    }
    // The filter ends in "AND " so an annex can paste its own condition after it, as the query
    // below does with d.catec.
    EXPECT_EQ(FiltroReservaExclui,
              QStringLiteral(" (D.TPEM<>'RD') AND (COALESCE(D.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE "
                             "DESPES.TPEM='RD')) AND "));
    // The filter runs on the database as the annexes paste it.
    const Value n = dm->Conexao.selectValue(QStringLiteral("select count(*) from despes d where ") + FiltroReservaExclui +
                                            QStringLiteral("d.catec like '3%'"));
    // A non-null count shows that the pasted text forms valid SQL against DESPES aliased as d.
    EXPECT_FALSE(n.isNull());
}

TEST_F(Imprime, CaminhoDaPlanilhaNoDavovazIni)
{
    EXPECT_TRUE(FrmImprime->Edit1->text().isEmpty());
    const QString ini = env_->base + QStringLiteral("davovaz.ini");

    // Cancelled: nothing changes, no file is written.
    dlg_.fileAnswers = {QString()};
    FrmImprime->SpeedButton1Click();
    EXPECT_TRUE(FrmImprime->Edit1->text().isEmpty());
    EXPECT_FALSE(QFile::exists(ini));

    const QString xls = QStringLiteral("/dados/TCE/Planilha RREO 2006.xls");
    dlg_.fileAnswers = {xls};
    // Disabled first, to show that picking a file enables the path box again.
    FrmImprime->Edit1->setEnabled(false);
    FrmImprime->SpeedButton1Click();
    EXPECT_TRUE(FrmImprime->Edit1->isEnabled());
    EXPECT_EQ(FrmImprime->Edit1->text(), xls);
    // The path is stored under section PLANILHA, key TCE, in davovaz.ini in the program's folder.
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), xls);

    // A new chooser reads it back; cancelling keeps the stored path.
    TFrmImprime outro;
    EXPECT_EQ(outro.Edit1->text(), xls);
    dlg_.fileAnswers = {QString()};
    outro.SpeedButton1Click();
    EXPECT_EQ(outro.Edit1->text(), xls);
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), xls);

    // The other lines of the file are kept.
    QFile f(ini);
    // Appends a section of its own with CRLF line endings; saving the next path must keep it.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[OUTRA]\r\nChave=1\r\n");
    f.close();
    dlg_.fileAnswers = {QStringLiteral("/outra.xls")};
    outro.SpeedButton1Click();
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("OUTRA"), QStringLiteral("Chave")), QStringLiteral("1"));
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), QStringLiteral("/outra.xls"));
    // A path that does not exist is not checked for its version.
    dlg_.messages.clear();
    // "/outra.xls" is not on disk, so leaving the box shows no version message.
    outro.Edit1Exit();
    EXPECT_TRUE(dlg_.messages.empty());

    // Blanks and quotes around the name come back as they were picked.
    for (const QString& nome : {QStringLiteral(" /dados/TCE/RREO.xls "), QStringLiteral("\"/dados/TCE/RREO.xls\"")}) {
        dlg_.fileAnswers = {nome};
        outro.SpeedButton1Click();
        EXPECT_EQ(IniFile(ini).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), nome);
        TFrmImprime terceiro;
        EXPECT_EQ(terceiro.Edit1->text(), nome);
    }
    // A name with a line break cannot be stored: refused with a message, the
    // file and the box keep the workbook they had.
    const QString antes = outro.Edit1->text();
    QFile arquivoIni(ini);
    ASSERT_TRUE(arquivoIni.open(QIODevice::ReadOnly));
    const QByteArray bytesAntes = arquivoIni.readAll();
    arquivoIni.close();
    dlg_.messages.clear();
    // Each line break would start a new line in the ini file; the byte-for-byte comparison below
    // shows that nothing is written.
    dlg_.fileAnswers = {QStringLiteral("/dados/TCE/RREO\n[OUTRA]\nChave=2.xls")};
    // Clicks the button itself rather than calling the slot, so the refusal is also checked
    // through the signal connection.
    outro.SpeedButton1->click();
    ASSERT_EQ(dlg_.messages.size(), 1u);
    EXPECT_TRUE(dlg_.messages[0].text.contains(QStringLiteral("quebra de linha"))) << dlg_.messages[0].text.toStdString();
    EXPECT_EQ(outro.Edit1->text(), antes);
    ASSERT_TRUE(arquivoIni.open(QIODevice::ReadOnly));
    EXPECT_EQ(arquivoIni.readAll(), bytesAntes);
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("OUTRA"), QStringLiteral("Chave")), QStringLiteral("1"));
}

// Workbook that answers the version cells (the office itself is tested by
// the spreadsheet layer).
QString versaoA51, versaoA53;
// Only leTexto answers: sheet "mod 5" yields versaoA51 or versaoA53 for those two cells and empty
// text for any other cell. Any other sheet throws ErroPlanilha, writes do nothing, and numbers
// read 0.
class PlanilhaVersao : public Planilha {
public:
    void abre(const QString&) override {}
    void mostra() override {}
    void selecionaAba(const QString&) override {}
    QString leTexto(const QString& aba, const QString& celula) override
    {
        if (aba != QLatin1String("mod 5"))
            throw ErroPlanilha(QStringLiteral("aba inexistente"));
        return celula == QLatin1String("A51") ? versaoA51 : celula == QLatin1String("A53") ? versaoA53 : QString();
    }
    void escreveTexto(const QString&, const QString&, const QString&) override {}
    void escreveNumero(const QString&, const QString&, double) override {}
    void escreveMoeda(const QString&, const QString&, Money) override {}
    void escreveComoDigitado(const QString&, const QString&, const QString&) override {}
    double leNumero(const QString&, const QString&) override { return 0; }
    void fechaPastaAtiva() override {}
    void criaPasta(const QStringList&) override {}
    void salvaCopia(const QString&) override {}
};
std::unique_ptr<Planilha> criaPlanilhaVersao() { return std::make_unique<PlanilhaVersao>(); }

// A workbook file in `pasta` whose version cells the fake answers (A53:
// `a53`); the fake stands for the office until defineFabricaPlanilha(nullptr).
QString planilhaDeVersao(const QString& pasta, const QString& a53)
{
    defineFabricaPlanilha(&criaPlanilhaVersao);
    const QString xls = pasta + QStringLiteral("tce.xls");
    QFile f(xls);
    // An open failure is not reported here; callers assert that the file exists.
    if (f.open(QIODevice::WriteOnly))
        f.close();
    versaoA53 = a53;
    return xls;
}

TEST_F(Imprime, VersaoDaPlanilhaAoSairDoCaminho)
{
    defineFabricaPlanilha(&criaPlanilhaVersao);
    const QString xls = env_->base + QStringLiteral("tce.xls");
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FrmImprime->Edit1->setText(xls);

    // A 2006 client: only A53 counts, whatever A51 holds.
    versaoA51 = QStringLiteral("Versão 2005");
    versaoA53 = QStringLiteral("x");
    FrmImprime->Edit1Exit();
    EXPECT_TRUE(FrmImprime->Edit1->isEnabled());
    ASSERT_FALSE(dlg_.messages.empty());
    EXPECT_TRUE(dlg_.messages.back().text.startsWith(QStringLiteral("A Planilha selecionada não está na versão Correta!")));
    EXPECT_EQ(dlg_.messages.back().caption, QStringLiteral("Operação Cancelada."));

    // With this A53 the check passes: it shows two messages in order and disables the path box.
    versaoA53 = QStringLiteral("versão 2006");
    dlg_.messages.clear();
    FrmImprime->Edit1Exit();
    EXPECT_FALSE(FrmImprime->Edit1->isEnabled());
    EXPECT_EQ(dlg_.texts(), (QStringList{QStringLiteral("A planilha será aberta para verificação da versão!"),
                                         QStringLiteral("Versão da Planilha compativel para exportação dos dados. Calcule os anexos!")}));
    // The browse button enables the path again.
    dlg_.fileAnswers = {QString()};
    FrmImprime->SpeedButton1Click();
    EXPECT_TRUE(FrmImprime->Edit1->isEnabled());
    defineFabricaPlanilha(nullptr);
    QFile::remove(xls);
}

// The version check runs when focus leaves the path for another control, but not when the chooser
// is closed.
TEST_F(Imprime, VersaoSoAoSairDoCaminhoParaOutroControle)
{
    const QString xls = planilhaDeVersao(env_->base, QStringLiteral("v"));
    ASSERT_TRUE(QFile::exists(xls));
    QWidget janela;
    auto* outra = new QLineEdit(&janela);
    // The chooser sits 40 pixels below the other line edit in one window, so focus can move
    // between them.
    auto* tela = new TFrmImprime(&janela);
    tela->move(0, 40);
    janela.resize(800, 600);
    janela.show();
    // The window must be active for setFocus to take effect; the hasFocus assertion in the loop
    // depends on it.
    QApplication::setActiveWindow(&janela);
    tela->Edit1->setText(xls);

    struct Caso {
        const char* como;
        std::function<void()> sai;
        bool verifica;
    };
    const Caso casos[] = {
        {"another control", [&] { outra->setFocus(Qt::MouseFocusReason); }, true},
        {"the chooser closed", [&] { tela->close(); }, false},
    };
    for (const auto& c : casos) {
        // Enabled again each case, because a check that passes leaves the box disabled.
        tela->Edit1->setEnabled(true);
        tela->Edit1->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(tela->Edit1->hasFocus()) << c.como;
        dlg_.messages.clear();
        c.sai();
        QApplication::processEvents();
        EXPECT_EQ(!dlg_.messages.empty(), c.verifica) << c.como << ": " << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }
    defineFabricaPlanilha(nullptr);
    QFile::remove(xls);
}

TEST_F(Imprime, EnterExecutaComoClique)
{
    FrmImprime->selecionaLinha(9);
    // Return on the list runs the selected row as a click does; row 9 answers with its message.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(FrmImprime->ListView1, &enter);
    EXPECT_EQ(dlg_.texts(), QStringList{QStringLiteral("Relatório não disponível nessa versão!")});
}

TEST_F(Imprime, Linha9NaoEhDesenhada)
{
    FrmImprime->resize(800, 600);
    FrmImprime->show();
    QTreeWidget* l = FrmImprime->ListView1;
    const QImage img = l->viewport()->grab().toImage();
    auto uniforme = [&](int linha) {
        // Intersected with the image so a row reaching past the viewport never reads pixels
        // outside it.
        const QRect r = l->visualItemRect(l->topLevelItem(linha)).intersected(img.rect());
        const QRgb c0 = img.pixel(r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixel(x, y) != c0)
                    return false;
        return true;
    };
    // Row 9 is drawn as one flat colour, with no text, while row 8 has varying pixels.
    EXPECT_TRUE(uniforme(9));
    EXPECT_FALSE(uniforme(8));
    FrmImprime->hide();
}

TEST_F(Imprime, RegistradoNaJanelaPrincipal)
{
    // RegistraFrmImprime installs the main window's factory. The fixture's chooser is deleted
    // first so the global can be checked against the one the factory builds, which TearDown then
    // deletes.
    RegistraFrmImprime();
    ASSERT_TRUE(TFrmPrincipalNORVA::fabricaImprime);
    delete FrmImprime;
    QWidget* w = TFrmPrincipalNORVA::fabricaImprime(nullptr);
    ASSERT_NE(qobject_cast<TFrmImprime*>(w), nullptr);
    EXPECT_EQ(FrmImprime, w);
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(Imprime, BotaoAnexosDaJanelaPrincipal)
{
    RegistraFrmImprime();
    delete FrmImprime;
    // Nulled so that only the main window's request can set the global again.
    FrmImprime = nullptr;
    // Cleared so that the check below shows the chooser ran FormShow and read RD = 'T'.
    FiltroReserva.clear();
    TFrmPrincipalNORVA principal;
    ASSERT_FALSE(principal.terminated()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    principal.show();
    principal.SpeedButton5Click();
    auto* tela = qobject_cast<TFrmImprime*>(principal.telaAtiva());
    ASSERT_NE(tela, nullptr);
    EXPECT_EQ(FrmImprime, tela);
    EXPECT_EQ(FiltroReserva, QStringLiteral(" ")) << "shown: the reserve setting was read";
    // A second request replaces the chooser by a new one.
    principal.Anexos1Click();
    auto* nova = qobject_cast<TFrmImprime*>(principal.telaAtiva());
    ASSERT_NE(nova, nullptr);
    EXPECT_EQ(FrmImprime, nova);
    principal.hide();
}

// The caption of the "ANEXOS" button stands out from what is behind it,
// also while the mouse is over the button.
TEST_F(Imprime, LegendaDoBotaoAnexosLegivelSobOMouse)
{
    TFrmPrincipalNORVA principal;
    ASSERT_FALSE(principal.terminated()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    principal.show();
    auto* botao = principal.findChild<QToolButton*>(QStringLiteral("SpeedButton5"));
    ASSERT_NE(botao, nullptr);
    // The caption against what lies behind it (the bar's colour), in the
    // lower part of the button, under the icon; `sob` and `abaixado` as the
    // mouse would leave the button.
    auto contraste = [&](bool sob, bool abaixado) {
        // The window settles first (the maximised window is laid out by
        // posted events, which may also tell the button where the mouse is).
        QElapsedTimer espera;
        espera.start();
        while (espera.elapsed() < 100)
            QApplication::processEvents();
        // Sets the hover and pressed states directly and restores them after the grab, so each
        // call starts from rest.
        botao->setAttribute(Qt::WA_UnderMouse, sob);
        botao->setDown(abaixado);
        const QImage img = botao->parentWidget()->grab(botao->geometry()).toImage();
        botao->setDown(false);
        botao->setAttribute(Qt::WA_UnderMouse, false);
        const QFontMetrics fm(botao->font());
        // The strip leaves 3 pixels at each side and is one font height plus 2 tall, ending at row
        // height - 5. For a 60-pixel image with a 14-pixel font, it covers rows 40 to 55.
        const QRect legenda(3, img.height() - fm.height() - 6, img.width() - 6, fm.height() + 2);
        int menor = 255, maior = 0;
        for (int y = legenda.top(); y <= legenda.bottom(); ++y)
            for (int x = legenda.left(); x <= legenda.right(); ++x) {
                // qGray reduces each pixel to one brightness from 0 to 255.
                const int l = qGray(img.pixel(x, y));
                menor = std::min(menor, l);
                maior = std::max(maior, l);
            }
        return maior - menor;
    };
    EXPECT_GT(contraste(false, false), 100) << "at rest";
    EXPECT_GT(contraste(true, false), 100) << "under the mouse";
    EXPECT_GT(contraste(true, true), 100) << "pressed";
    principal.hide();
}

// Message boxes that take the mouse as a modal box does: the release of a
// button that was down when a message showed goes to the message.
class DialogosModais : public ui::ScriptedDialogs {
public:
    bool botaoAbaixado = false;
    bool soltouNaMensagem = false;
    void showMessage(const QString& text) override
    {
        ScriptedDialogs::showMessage(text);
        soltouNaMensagem = soltouNaMensagem || botaoAbaixado;
    }
    int messageBox(QWidget* owner, const QString& text, const QString& caption, ui::Icon icon, int buttons) override
    {
        soltouNaMensagem = soltouNaMensagem || botaoAbaixado;
        return ScriptedDialogs::messageBox(owner, text, caption, icon, buttons);
    }
};

// Leaving the workbook path by clicking a row of the list: the version check
// runs, and the row runs too (the click is not lost to the check's message).
TEST_F(Imprime, CliqueNaListaDepoisDoCaminhoRodaALinha)
{
    const QString xls = planilhaDeVersao(env_->base, QStringLiteral("v"));
    ASSERT_TRUE(QFile::exists(xls));
    DialogosModais dlg;
    ui::setDialogs(&dlg);
    QWidget janela;
    auto* tela = new TFrmImprime(&janela);
    janela.resize(900, 600);
    tela->resize(900, 600);
    janela.show();
    QApplication::setActiveWindow(&janela);
    tela->Edit1->setText(xls);
    tela->Edit1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(tela->Edit1->hasFocus());

    // The click as the window system delivers it: to the window, which
    // gives the focus and passes it on to the list.
    QTreeWidget* l = tela->ListView1;
    // The centre of row 9, mapped from the list's viewport to window coordinates for p and to
    // screen coordinates for g.
    const QPoint p = l->viewport()->mapTo(&janela, l->visualItemRect(l->topLevelItem(9)).center());
    const QPoint g = janela.mapToGlobal(p);
    QWindow* w = janela.windowHandle();
    ASSERT_NE(w, nullptr);
    QMouseEvent aperta(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The flag is true only while the press is delivered, so only a message shown during the press
    // counts.
    dlg.botaoAbaixado = true;
    QApplication::sendEvent(w, &aperta);
    dlg.botaoAbaixado = false;
    EXPECT_TRUE(l->hasFocus());
    // The release is sent only when no message appeared, because a modal box would have swallowed
    // it.
    if (!dlg.soltouNaMensagem) {
        QMouseEvent solta(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &solta);
    }
    QApplication::processEvents();
    EXPECT_FALSE(dlg.soltouNaMensagem) << "a message showed while the button was down";
    // The check's two messages come first and row 9's message last, so the click still ran the row
    // after the check.
    EXPECT_EQ(dlg.texts(), (QStringList{QStringLiteral("A planilha será aberta para verificação da versão!"),
                                        QStringLiteral("Versão da Planilha compativel para exportação dos dados. Calcule os anexos!"),
                                        QStringLiteral("Relatório não disponível nessa versão!")}));
    EXPECT_FALSE(tela->Edit1->isEnabled());
    ui::setDialogs(&dlg_);
    defineFabricaPlanilha(nullptr);
    QFile::remove(xls);
}

// "Cancelar" while a statement runs: one Portuguese sentence with the
// information icon, and the connection goes on working.
TEST_F(Imprime, CancelarMostraUmaFraseDeInformacao)
{
    QWidget form;
    // The button's action opens the progress window and runs a long query inside it.
    QPushButton* botao = CriaBotaoCalcula(&form, [&] {
        MostraAguarde(&form, [&] {
            // After 300 ms, while the query is still running, the timer clicks Cancelar if the
            // progress window is still there.
            QTimer::singleShot(300, [] {
                if (FrmAguarde)
                    FrmAguarde->btnCancelar()->click();
            });
            // A triple cross join of a system table, chosen to run long enough to be cancelled.
            dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C"));
        });
    });
    botao->click();
    ASSERT_EQ(dlg_.messages.size(), 1u) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dlg_.messages[0].text, QStringLiteral("A operação foi cancelada pelo usuário."));
    EXPECT_EQ(dlg_.messages[0].icon, ui::Icon::Information);
    EXPECT_EQ(FrmAguarde, nullptr);
    // The connection still answers after the cancel; CADCLI holds its single client row.
    EXPECT_EQ(dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM CADCLI")).toInt(), 1);
}

// The progress window shows its texts whole, and while one statement runs
// long its bar moves as work without a count, back to the count afterwards.
TEST_F(Imprime, JanelaDeEsperaInteiraEComBarraOcupadaNumComandoLongo)
{
    QStringList cortados;
    bool ocupadaDurante = false;
    bool ocupadaNumCurto = false;
    int maximoDepois = -1, posicaoDepois = -1;
    MostraAguarde(nullptr, [&] {
        ASSERT_NE(FrmAguarde, nullptr);
        auto inteira = [&] {
            QApplication::processEvents();
            QLabel* l = FrmAguarde->Panel2Caption();
            // A label counts as cut when its text's advance is wider than its contents rectangle.
            if (l->contentsRect().width() < l->fontMetrics().horizontalAdvance(l->text()))
                cortados << l->text();
        };
        inteira();
        EXPECT_EQ(FrmAguarde->pos(), QPoint(451, 442));
        MaximoAguarde(10);
        // Count 10 at position 4, the values the bar must return to after the long statement.
        AvancaAguarde(4);
        // A short statement leaves the count alone.
        QTimer::singleShot(100, [&] { ocupadaNumCurto = FrmAguarde->gauge1()->maximum() == 0; });
        espera::executa([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }, {});
        // Fires 400 ms past tempoDemorado() while the statement lasts tempoDemorado() + 900 ms, so
        // it samples the bar in the long stretch.
        QTimer::singleShot(espera::tempoDemorado() + 400, [&] { ocupadaDurante = FrmAguarde->gauge1()->maximum() == 0; });
        espera::executa([] { std::this_thread::sleep_for(std::chrono::milliseconds(espera::tempoDemorado() + 900)); }, {});
        maximoDepois = FrmAguarde->gauge1()->maximum();
        posicaoDepois = FrmAguarde->gauge1()->value();
        // Cancelar closes the window; the check after it looks at the label once more before
        // MostraAguarde returns.
        FrmAguarde->btnCancelar()->click();
        inteira();
    });
    EXPECT_TRUE(cortados.isEmpty()) << cortados.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(ocupadaNumCurto);
    EXPECT_TRUE(ocupadaDurante);
    EXPECT_EQ(maximoDepois, 10);
    EXPECT_EQ(posicaoDepois, 4);
}

// ---- the shared run ---------------------------------------------------------

class Execucao : public ::testing::Test {
protected:
    // Each test gets a temporary folder with one figure file: one row, ID 00010 and VALOR 7.
    void SetUp() override
    {
        aplicacaoDeTeste("test_imprime");
        ASSERT_TRUE(dir_.isValid());
        pasta_ = dir_.path() + QLatin1Char('/');
        ClientDataSet f;
        f.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
        f.addFieldDef(QStringLiteral("VALOR"), FieldType::Money);
        f.createDataSet();
        f.append();
        f.fieldByName(QStringLiteral("ID")).setAsString(QStringLiteral("00010"));
        f.fieldByName(QStringLiteral("VALOR")).setAsMoney(Money::fromUnits(7));
        f.post();
        // The figure file exists in another letter case.
        f.saveToFile(pasta_ + QStringLiteral("NORVA_TESTE.XML"));
    }
    QTemporaryDir dir_;
    QString pasta_;
};

TEST_F(Execucao, OrdemDosPassosECopiasApagadas)
{
    ClientDataSet ds;
    QStringList ordem;
    int maximo = -1, posicao = -1;
    AnexoRun run;
    run.pasta = pasta_;
    run.CriaAnexoN = [&] { ordem << QStringLiteral("CriaAnexoN"); };
    // Each entry gives the figure file, the name of its working copy and the dataset that the run
    // opens on the copy.
    run.arquivos = {{QStringLiteral("NORVA_Teste.xml"), QStringLiteral("NORVA_Teste2.xml"), &ds}};
    run.CalculaLinhas = [&] {
        ordem << QStringLiteral("CalculaLinhas");
        // The progress window is visible during CalculaLinhas at (451, 442) and at least 309 by
        // 81.
        ASSERT_NE(FrmAguarde, nullptr);
        EXPECT_TRUE(FrmAguarde->isVisible());
        EXPECT_EQ(FrmAguarde->geometry().topLeft(), QPoint(451, 442));
        EXPECT_GE(FrmAguarde->width(), 309);
        EXPECT_GE(FrmAguarde->height(), 81);
        EXPECT_TRUE(ds.active());
        EXPECT_EQ(ds.fieldByName(QStringLiteral("VALOR")).asMoney(), Money::fromUnits(7));
        ds.edit();
        ds.fieldByName(QStringLiteral("VALOR")).setAsMoney(Money::fromUnits(99));
        ds.post();
        // Saves to the working copy; the figure file still holds 7, as the end of the test checks.
        ds.saveToFile();
        MaximoAguarde(12);
        AvancaAguarde(12);
        maximo = FrmAguarde->gauge1()->maximum();
        posicao = FrmAguarde->gauge1()->value();
    };
    run.CalculaTotais = [&] { ordem << QStringLiteral("CalculaTotais"); };
    run.EscreveCabecalho = [&] {
        ordem << QStringLiteral("EscreveCabecalho");
        // The progress window is gone before the header is written.
        EXPECT_EQ(FrmAguarde, nullptr);
    };
    run.Visualiza = [&] { ordem << QStringLiteral("Visualiza"); };
    run.GravaResultados = [&] { ordem << QStringLiteral("GravaResultados"); };
    run.ExportaPlanilhaTCE = [&] { ordem << QStringLiteral("ExportaPlanilhaTCE"); };
    run.FechaDados = [&] {
        ordem << QStringLiteral("FechaDados");
        ds.close();
    };
    run.executa();
    EXPECT_EQ(ordem, (QStringList{QStringLiteral("CriaAnexoN"), QStringLiteral("CalculaLinhas"),
                                  QStringLiteral("CalculaTotais"), QStringLiteral("EscreveCabecalho"),
                                  QStringLiteral("Visualiza"), QStringLiteral("GravaResultados"),
                                  QStringLiteral("ExportaPlanilhaTCE"), QStringLiteral("FechaDados")}));
    EXPECT_EQ(maximo, 12);
    EXPECT_EQ(posicao, 12);
    // CopiasDeTrabalho lists the copies of a given name; an empty list means the run removed its
    // own.
    EXPECT_TRUE(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).isEmpty());
    // The user's file never receives computed values.
    ClientDataSet original;
    original.loadFromFile(pasta_ + QStringLiteral("NORVA_Teste.xml"));
    EXPECT_EQ(original.fieldByName(QStringLiteral("VALOR")).asMoney(), Money::fromUnits(7));
}

TEST_F(Execucao, ErroLiberaAJanelaEApagaAsCopiasDaExecucao)
{
    ClientDataSet ds;
    bool depois = false;
    QString copia;
    AnexoRun run;
    run.pasta = pasta_;
    // Preparation happens inside the progress window, so the failure below must still release the
    // window and delete the copy.
    run.preparaDentroDoAguarde = true;
    run.arquivos = {{QStringLiteral("NORVA_TESTE.XML"), QStringLiteral("NORVA_Teste2.xml"), &ds}};
    run.CalculaLinhas = [&] {
        copia = ds.fileName();
        throw std::runtime_error("falhou");
    };
    run.Visualiza = [&] { depois = true; };
    run.FechaDados = [&] { depois = true; };
    EXPECT_THROW(run.executa(), std::runtime_error);
    EXPECT_EQ(FrmAguarde, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFrmAguarde*>(w), nullptr);
    EXPECT_FALSE(depois);
    // The copy had a name of the run alone and went with the failed run.
    EXPECT_TRUE(QFileInfo(copia).fileName().startsWith(QStringLiteral("NORVA_Teste2~"))) << copia.toStdString();
    EXPECT_TRUE(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).isEmpty());

    // A second run on the same object, with no row calculation and no preview, completes and
    // leaves no copy either.
    run.CalculaLinhas = nullptr;
    run.Visualiza = nullptr;
    run.FechaDados = [&] { ds.close(); };
    run.executa();
    EXPECT_TRUE(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).isEmpty());
}

// Another run on the same files while one is computing (as a second
// workstation would): each works on its own copy, neither touches the other's.
TEST_F(Execucao, DuasExecucoesAoMesmoTempoNaoSeTocam)
{
    ClientDataSet a, b;
    AnexoRun externa;
    externa.pasta = pasta_;
    // Without the progress window, one run can start inside another's calculation.
    externa.mostraAguarde = false;
    externa.arquivos = {{QStringLiteral("NORVA_Teste.xml"), QStringLiteral("NORVA_Teste2.xml"), &a}};
    externa.CalculaLinhas = [&] {
        a.edit();
        a.fieldByName(QStringLiteral("VALOR")).setAsMoney(Money::fromUnits(99));
        a.post();
        a.saveToFile();
        AnexoRun interna;
        interna.pasta = pasta_;
        interna.mostraAguarde = false;
        interna.arquivos = {{QStringLiteral("NORVA_Teste.xml"), QStringLiteral("NORVA_Teste2.xml"), &b}};
        interna.CalculaLinhas = [&] {
            // The inner run opens a different copy and still sees the original 7, not the outer
            // run's 99.
            EXPECT_NE(b.fileName(), a.fileName());
            EXPECT_EQ(b.fieldByName(QStringLiteral("VALOR")).asMoney(), Money::fromUnits(7));
        };
        interna.FechaDados = [&] { b.close(); };
        interna.executa();
        // The other run's end left this run's copy as this run wrote it.
        ClientDataSet copia;
        copia.loadFromFile(a.fileName());
        EXPECT_EQ(copia.fieldByName(QStringLiteral("VALOR")).asMoney(), Money::fromUnits(99));
        // The one copy left is the outer run's, with its 99 intact after the inner run ended.
        EXPECT_EQ(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).size(), 1);
    };
    externa.FechaDados = [&] { a.close(); };
    externa.executa();
    EXPECT_TRUE(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).isEmpty());
}

// Copies kept for other reports keep their names and are replaced whole,
// with no temporary file left beside them.
TEST_F(Execucao, CopiaMantidaGuardaONomeESubstituiInteira)
{
    ClientDataSet ds;
    AnexoRun run;
    run.pasta = pasta_;
    run.mostraAguarde = false;
    // With apagaCopias false, the copy keeps the plain name "NORVA_Teste2.xml", and a second run
    // replaces it.
    run.apagaCopias = false;
    run.arquivos = {{QStringLiteral("NORVA_Teste.xml"), QStringLiteral("NORVA_Teste2.xml"), &ds}};
    for (int vez = 0; vez < 2; ++vez) {
        run.executa();
        EXPECT_EQ(QFileInfo(ds.fileName()).fileName(), QStringLiteral("NORVA_Teste2.xml"));
        ds.close();
    }
    const QStringList nomes = QDir(pasta_).entryList(QDir::Files | QDir::Hidden);
    // Neither run leaves a ".tmp" file in the folder, hidden files included, and exactly one copy
    // remains.
    EXPECT_EQ(nomes.filter(QStringLiteral(".tmp")), QStringList()) << nomes.join(u' ').toStdString();
    EXPECT_EQ(CopiasDeTrabalho(pasta_, QStringLiteral("NORVA_Teste2.xml")).size(), 1);
}

TEST_F(Execucao, FiguraAusenteFalhaComONome)
{
    ClientDataSet ds;
    try {
        // A missing figure file throws DataSetError naming it, and no copy is created; deleting a
        // copy that does not exist does not throw.
        CopiaArquivoTrabalho(pasta_, {QStringLiteral("NORVA_Nada.xml"), QStringLiteral("NORVA_Nada2.xml"), &ds});
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("NORVA_Nada.xml")));
    }
    EXPECT_FALSE(paths::existsNoCase(pasta_ + QStringLiteral("NORVA_Nada2.xml")));
    ApagaArquivoTrabalho(pasta_, {QStringLiteral("NORVA_Nada2.xml")}); // a missing copy is no error
}

// A value out of range or a missing column in a computation names the
// figure file (and line) it is about, not the working copy.
TEST_F(Execucao, ErroDeCalculoDizOArquivoEALinha)
{
    struct Caso {
        const char* como;
        std::function<void(ClientDataSet&)> calcula;
        const char* mensagem;
    };
    // Both messages name the figure file rather than the copy; the range message also gives the
    // row's ID, 00010.
    const Caso casos[] = {
        {"missing column", [](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("VALOR13")).asMoney(); },
         "Campo 'VALOR13' não encontrado no arquivo NORVA_Teste.xml"},
        {"value out of range",
         [](ClientDataSet& ds) {
             Money total = *Money::parse(u"900000000000000");
             // Adds 7 × 10^15 to 9 × 10^14, the sum the expected message reports as out of range.
             total = total + ds.fieldByName(QStringLiteral("VALOR")).asMoney() * 1000000000000000LL;
         },
         "valor monetário fora do limite (arquivo NORVA_Teste.xml, linha 00010)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        ClientDataSet ds;
        AnexoRun run;
        run.pasta = pasta_;
        run.arquivos = {{QStringLiteral("NORVA_Teste.xml"), QStringLiteral("NORVA_Teste2.xml"), &ds}};
        run.CalculaLinhas = [&] { c.calcula(ds); };
        try {
            run.executa();
            ADD_FAILURE() << "ran";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.mensagem));
        }
        // Closed in each case so the next case's run starts with no open copy.
        ds.close();
    }
}

TEST(Maiusculas, SoLetrasAscii)
{
    // Only ASCII letters change case: "Câm" becomes "CâM" and "CÂM" becomes "cÂm", with the
    // accented letter kept.
    EXPECT_EQ(MaiusculasAscii(QStringLiteral("Câm")), QStringLiteral("CâM"));
    EXPECT_EQ(MinusculasAscii(QStringLiteral("CÂM")), QStringLiteral("cÂm"));
}

} // namespace

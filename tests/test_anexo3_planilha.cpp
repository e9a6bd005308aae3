// The audit court export of annex 3 (sheet "mod 3") and of the
// personnel-expense annex (sheet "Anexo1mod10") written for real: each
// report runs from the chooser on a generated database, the export opens an
// .xls workbook made by the test in the headless office, and the test reads
// the cells back from a copy of the workbook as the export left it.
#include "ambiente_escritorio.h"
#include "appfixture.h"
#include "Dados.h"
#include "gestao_entradas.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo3.h"
#include "f_impAnexo10.h"
#include "paths.h"
#include "planilha_observada.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the annex 3 and annex 10 reports from the chooser with the export question answered Yes,
// and checks the cells the export wrote into a workbook the test made with sheets Com, mod 3 and
// Anexo1mod10. SetUp makes that workbook and installs a factory that hands the export a
// PlanilhaObservada, which saves a copy of the workbook as left at obs_.copiaFinal. abreCopia then
// opens that copy through a plain spreadsheet. Expected values come from the work table captured
// at preview time, plus one SQL sum. AmbienteEscritorio is registered once as a gtest global
// environment, which gtest owns and sets up before the first test.
[[maybe_unused]] ::testing::Environment* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

// A null field counts as Money(), so an empty month compares as zero.
Money campo(ClientDataSet& ds, const QString& nome)
{
    Field f = ds.fieldByName(nome);
    return f.isNull() ? Money() : f.asMoney();
}

const QString kCom = QStringLiteral("Com");
const QString kMod3 = QStringLiteral("mod 3");
const QString kMod10 = QStringLiteral("Anexo1mod10");
// The only question expected before an export.
const QString kPergunta = QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?");

class PlanilhaAnexos3e10 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo3_planilha");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    static void TearDownTestSuite()
    {
        // The annex 10 form is found by name and deleted once, after every test has used it.
        delete AchaFormulario<TImpAnexo10>(QStringLiteral("ImpAnexo10"));
        fechaAmbienteDaSuite(env_);
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        abreEscolha();
        // Each test gets a fresh workbook in its own temporary directory, and its path goes into
        // the chooser's path field.
        pasta_ = criaPastaTCE();
        FrmImprime->Edit1->setText(pasta_);
        obs_.copiaFinal = dir_.filePath(QStringLiteral("deixada.xls"));
        proxima_ = std::make_unique<PlanilhaObservada>(criaPlanilha(), obs_);
        // The factory moves proxima_ out, so only the first spreadsheet created afterwards is the
        // observed one; later calls get an empty pointer until abreCopia clears the factory.
        defineFabricaPlanilha([this]() -> std::unique_ptr<Planilha> { return std::move(proxima_); });
    }
    void TearDown() override
    {
        fechaEscolha();
    }

    QString criaPastaTCE()
    {
        auto p = criaPlanilha();
        p->criaPasta({kCom, kMod3, kMod10});
        const QString c = dir_.filePath(QStringLiteral("RREO e RGF 2006.xls"));
        p->salvaCopia(c);
        return c;
    }
    void exportaAnexo10(const char* cliente, bool executivo);
    std::unique_ptr<Planilha> abreCopia()
    {
        // Cleared first, otherwise criaPlanilha would return the moved-from observed pointer.
        defineFabricaPlanilha(nullptr);
        auto p = criaPlanilha();
        p->abre(obs_.copiaFinal);
        return p;
    }

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QTemporaryDir dir_;
    QString pasta_;
    Observacao obs_;
    std::unique_ptr<PlanilhaObservada> proxima_;
};

TEST_F(PlanilhaAnexos3e10, Anexo3EscreveCapaEModelo3)
{
    ClientDataSet imp;
    FrmImprime->combomes->setCurrentIndex(2); // bimester 3
    dlg_.answers = {ui::Yes};
    dlg_.onPreview = [&](Report&) { imp.copyFrom(ImpAnexo3->cdsImp); };
    FrmImprime->selecionaLinha(3);
    FrmImprime->ListView1Click();
    ASSERT_EQ(dlg_.previews, 1);
    EXPECT_EQ(dlg_.texts(), QStringList{kPergunta});
    ASSERT_TRUE(obs_.copiaFinalGravada);

    auto p = abreCopia();
    // Cover: AR6 holds the year, AH6 the bimester and AJ6 the bimester's last month, 2 × 3 = 6.
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AR6")), QStringLiteral("2006"));
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), QStringLiteral("3"));
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AJ6")), QStringLiteral("6"));
    const struct {
        const char* id;
        int linha;
    } linhas[] = {{"00010", 12}, {"00030", 14}, {"00040", 15}, {"00050", 16}, {"00080", 19},
                  {"00090", 20}, {"00100", 21}, {"00110", 22}, {"00120", 23}, {"00130", 24}};
    // N takes MES (June for bimester 3) and C takes MES11, so the oldest month is leftmost. P gets
    // the sum of MES2..MES13 and O stays empty.
    const char* const colunas = "NMLKJIHGFEDC"; // MES .. MES11
    for (const auto& l : linhas) {
        SCOPED_TRACE(l.id);
        ASSERT_TRUE(imp.locate(QStringLiteral("ID"), Value(QString::fromLatin1(l.id))));
        for (int k = 0; k <= 11; ++k) {
            const QString celula = QChar::fromLatin1(colunas[k]) + N(l.linha);
            const Money v = campo(imp, k ? QStringLiteral("MES") + N(k) : QStringLiteral("MES"));
            EXPECT_FALSE(v.isZero()) << celula.toStdString();
            EXPECT_DOUBLE_EQ(p->leNumero(kMod3, celula), v.toDouble()) << celula.toStdString();
        }
        Money anterior;
        for (int k = 2; k <= 13; ++k) anterior += campo(imp, QStringLiteral("MES") + N(k));
        EXPECT_DOUBLE_EQ(p->leNumero(kMod3, QStringLiteral("P") + N(l.linha)), anterior.toDouble());
        EXPECT_EQ(p->leTexto(kMod3, QStringLiteral("O") + N(l.linha)), QString());
    }
    // Total and heading rows are not written.
    for (int linha : {13, 17, 18, 25})
        for (char col = 'C'; col <= 'P'; ++col)
            EXPECT_EQ(p->leTexto(kMod3, QChar::fromLatin1(col) + N(linha)), QString()) << col << linha;
    // An anchor from the test's own sum: cancelled unpaid commitments of June.
    const Money rpJunho = dm->Conexao.selectValue(QStringLiteral(
        "SELECT SUM(R.VAREC) FROM RECEIT R JOIN RECDIS F ON F.FICHA = R.FICHA WHERE F.TIPO = 'RP' "
        "AND R.DTLAN BETWEEN '2006-06-01' AND '2006-06-30'")).toMoney();
    // Row 23 belongs to 00120 (F.TIPO = 'RP') and column N to its slot 0, June 2006, so the cell
    // must equal this month's sum.
    EXPECT_DOUBLE_EQ(p->leNumero(kMod3, QStringLiteral("N23")), rpJunho.toDouble());
}

TEST_F(PlanilhaAnexos3e10, Anexo3SemPlanilhaNoCaminhoPulaEmSilencio)
{
    // A missing workbook path still asks the question and still previews, but saves no copy and
    // shows no further message.
    FrmImprime->Edit1->setText(dir_.filePath(QStringLiteral("nao existe.xls")));
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::Yes};
    FrmImprime->selecionaLinha(3);
    FrmImprime->ListView1Click();
    EXPECT_EQ(dlg_.previews, 1);
    EXPECT_EQ(dlg_.texts(), QStringList{kPergunta});
    EXPECT_FALSE(obs_.copiaFinalGravada);
}

// The personnel-expense annex of April exported for a client: the cover and
// the rows of its power in "Anexo1mod10", oldest month in B. The executive
// fills both sections (rows 10 .. 34); a chamber the first section one row
// lower (11 .. 24) and nothing of the second.
void PlanilhaAnexos3e10::exportaAnexo10(const char* cliente, bool executivo)
{
    SCOPED_TRACE(cliente);
    // The client name decides the sections: both executive names fill the executive rows, and the
    // chamber name, even with leading spaces and mixed case, fills the legislative rows.
    gestao_teste::defineCliente(U(cliente));
    ClientDataSet dp1;
    dlg_.answers = {ui::Yes};
    // The annex 10 dialog is driven inside its modal call: April (index 3) is chosen and printed,
    // then Rejected is returned.
    dlg_.onModal = [](QDialog* d) {
        auto* a = qobject_cast<TImpAnexo10*>(d);
        a->combomes->setCurrentIndex(3); // April
        a->BtnImprimirClick();
        return int(QDialog::Rejected);
    };
    dlg_.onPreview = [&](Report&) {
        dp1.loadFromFile(env_->dataDir + ImpAnexo10->copiaDeTrabalho());
    };
    FrmImprime->selecionaLinha(11);
    FrmImprime->ListView1Click();
    // The client goes back to the executive name before any assertion can leave this helper early.
    gestao_teste::defineCliente(U("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    ASSERT_EQ(dlg_.previews, 1);
    EXPECT_EQ(dlg_.texts(), QStringList{kPergunta});
    ASSERT_TRUE(obs_.copiaFinalGravada);

    auto p = abreCopia();
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AR6")), QStringLiteral("2006"));
    // April lies in bimester 2, and AJ6 holds the month, 4.
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), QStringLiteral("2"));
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AJ6")), QStringLiteral("4"));
    const struct {
        const char* id;
        int executivo, legislativo; // 0: not written
    } linhas[] = {{"00020", 10, 11}, {"00030", 11, 12}, {"00040", 12, 13}, {"00050", 13, 14}, {"00060", 14, 15},
                  {"00070", 15, 16}, {"00080", 16, 17}, {"00090", 17, 18}, {"00120", 20, 21}, {"00130", 21, 22},
                  {"00140", 22, 23}, {"00150", 23, 24}, {"00190", 29, 0},  {"00200", 30, 0},  {"00210", 31, 0},
                  {"00240", 34, 0}};
    QSet<int> escritas;
    for (const auto& l : linhas) {
        SCOPED_TRACE(l.id);
        // A 0 in the chosen column means the row is not written for that power; the chamber rows
        // sit one lower and stop at 24.
        const int linha = executivo ? l.executivo : l.legislativo;
        if (!linha)
            continue;
        escritas << linha;
        ASSERT_TRUE(dp1.locate(QStringLiteral("ID"), Value(QString::fromLatin1(l.id))));
        // Column B (j = 1) gets VALOR5 and column M (j = 12) gets VALOR16.
        for (int j = 1; j <= 12; ++j) {
            const QString celula = QChar::fromLatin1(char('A' + j)) + N(linha);
            const Money v = campo(dp1, QStringLiteral("VALOR") + N(4 + j));
            EXPECT_FALSE(v.isZero()) << celula.toStdString();
            EXPECT_DOUBLE_EQ(p->leNumero(kMod10, celula), v.toDouble()) << celula.toStdString();
        }
        EXPECT_EQ(p->leTexto(kMod10, QStringLiteral("N") + N(linha)), QString());
    }
    // Every other row from 9 to 35 must have an empty B cell, so nothing lands in the other
    // section.
    for (int linha = 9; linha <= 35; ++linha)
        if (!escritas.contains(linha))
            EXPECT_EQ(p->leTexto(kMod10, QStringLiteral("B") + N(linha)), QString()) << linha;
}

TEST_F(PlanilhaAnexos3e10, Anexo10EscreveCapaEAnexo1mod10)
{
    exportaAnexo10("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", true);
}

TEST_F(PlanilhaAnexos3e10, Anexo10DoMunicipioNasLinhasDoExecutivo)
{
    exportaAnexo10("MUNICÍPIO DE SÃO JOÃO DAS PALMEIRAS", true);
}

TEST_F(PlanilhaAnexos3e10, Anexo10DaCamaraNasLinhasDoLegislativo)
{
    exportaAnexo10("  Câmara Municipal de São João das Palmeiras", false);
}

TEST_F(PlanilhaAnexos3e10, Anexo10CaminhoInexistenteAvisa)
{
    FrmImprime->Edit1->setText(dir_.filePath(QStringLiteral("nao existe.xls")));
    dlg_.answers = {ui::Yes};
    dlg_.onModal = [](QDialog* d) {
        auto* a = qobject_cast<TImpAnexo10*>(d);
        // June (index 5); with the path missing, the export asks, then warns, and saves no copy.
        a->combomes->setCurrentIndex(5);
        a->BtnImprimirClick();
        return int(QDialog::Rejected);
    };
    FrmImprime->selecionaLinha(11);
    FrmImprime->ListView1Click();
    EXPECT_EQ(dlg_.texts(), (QStringList{kPergunta, QStringLiteral("O Caminho da Planilha informado não existe !")}));
    EXPECT_FALSE(obs_.copiaFinalGravada);
}

} // namespace

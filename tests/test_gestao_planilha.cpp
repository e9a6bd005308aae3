// The fiscal management report's audit court export written for real: the
// report runs on a generated database, the export opens a workbook with the
// sheets "mod10 3q" and "mod 10 3q" in the headless office and writes the
// cells of the printed rows; the test reads them back from a copy of the
// workbook as the export left it.
#include "ambiente_escritorio.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_impAnexo101.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "planilha_observada.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gestao_teste;

namespace {

constexpr int kAno = 2006;

// Registered with gtest at static initialisation, so the office environment is up before any suite
// in this program runs; the pointer is kept only so the call happens.
[[maybe_unused]] ::testing::Environment* const ambiente =
    ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

// The two sheet names differ only by one blank. Executive clients are written to kExecutivo and
// chambers to kCamara, and each test checks that the other sheet stays at zero.
const QString kExecutivo = QStringLiteral("mod10 3q");
const QString kCamara = QStringLiteral("mod 10 3q");

class GestaoPlanilha : public ::testing::Test {
protected:
    // Runs once for the suite: it builds the application and the database for kAno, and inicio_
    // answers the dialogs shown at start-up.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_gestao_planilha");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    static void TearDownTestSuite()
    {
        // Form101 lives across tests because each SetUp replaces it, so the suite frees the last
        // one before closing the environment.
        delete Form101;
        Form101 = nullptr;
        fechaAmbienteDaSuite(env_);
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        // Removes the generated NORVA files so each export computes its report only from the
        // figures the test writes.
        apagaArquivosNorva(env_->dataDir);
        FrmImprime = new TFrmImprime;
        // FormShow makes the chooser read the client and its settings; its Edit1 holds the
        // workbook path that the export opens.
        FrmImprime->FormShow();
        delete Form101;
        Form101 = new TForm101;
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
        // Cleared again here so that a test failing between the set and the reset lines leaves no
        // fake workbook for the next test.
        defineFabricaPlanilha(nullptr);
    }

    static void cliente(const QString& nome) { defineCliente(nome); }

    QString criaPasta()
    {
        // Builds a blank workbook with the three sheets in the office and saves a copy under the
        // temporary directory; the returned path is the one the export will open.
        auto p = criaPlanilha();
        p->criaPasta({QStringLiteral("Com"), kExecutivo, kCamara});
        const QString c = dir_.filePath(QStringLiteral("RGF 2006.xls"));
        p->salvaCopia(c);
        return c;
    }

    // Runs four-month period q answering Yes to the export; returns the
    // workbook as the export left it, opened in the office.
    std::unique_ptr<Planilha> exporta(int q, const QString& copia)
    {
        // Reset so that counts and flags from the previous period of the same test do not carry
        // over.
        obs_ = Observacao{};
        obs_.copiaFinal = copia;
        // The factory moves proxima_ out, so only the first request gets the observed workbook and
        // a second would get an empty pointer; obs_.criadas counts the requests, and the test
        // expects exactly one.
        proxima_ = std::make_unique<PlanilhaObservada>(criaPlanilha(), obs_);
        defineFabricaPlanilha([this]() -> std::unique_ptr<Planilha> {
            ++obs_.criadas;
            return std::move(proxima_);
        });
        // Selects four-month periods; the combo index is q - 1, so q = 3 picks index 2.
        Form101->RQua->setChecked(true);
        Form101->combomes->setCurrentIndex(q - 1);
        dlg_.answers = {ui::Yes};
        dlg_.onPreview = [](Report&) {};
        Form101->BtnImprimirClick();
        defineFabricaPlanilha(nullptr);
        EXPECT_EQ(dlg_.texts().count(U("Deseja Exportar os Dados para a Planilha do TCE ?")), 1)
            << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(obs_.criadas, 1);
        EXPECT_TRUE(obs_.copiaFinalGravada);
        auto p = criaPlanilha();
        p->abre(copia);
        return p;
    }

    // Looks up a computed figure by ID in the annex's result file. A null field reads as an empty
    // Money, so an uncomputed value compares equal to an empty cell.
    Money valor(const char* id, const char* campo)
    {
        ClientDataSet r;
        r.loadFromFile(env_->dataDir + QStringLiteral("NORVA_ANXGE.XML"));
        EXPECT_TRUE(r.locate(QStringLiteral("ID"), Value(U(id)))) << id;
        Field f = r.fieldByName(U(campo));
        return f.isNull() ? Money() : f.asMoney();
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QTemporaryDir dir_;
    Observacao obs_;
    std::unique_ptr<PlanilhaObservada> proxima_;
};

TEST_F(GestaoPlanilha, Executivo)
{
    cliente(U("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    const QString pasta = criaPasta();
    FrmImprime->Edit1->setText(pasta);
    struct Caso {
        int q;
        const char* coluna;
    };
    for (const Caso c : {Caso{3, "I"}, Caso{2, "G"}}) {
        SCOPED_TRACE(c.q);
        // b is the bimester that closes the period: q = 3 gives 6 and q = 2 gives 4. The personnel
        // figures are written for month 2 * b, which is 12 or 8.
        const int b = 2 * c.q;
        escreveRCL(env_->dataDir, b, Meses[2 * b], mesesIguais(M("12000000")));
        escreveDP(env_->dataDir, 2 * b, {}, {});
        // Row 00020 gets the period's value in QUAD<q> and last year's value in ANTERIOR. The
        // export puts ANTERIOR in column C and QUAD<q> in the period's column.
        digitaGestao(env_->dataDir, U("00020"), {{QStringLiteral("QUAD%1").arg(c.q), M("5000000")}, {U("ANTERIOR"), M("4000000")}});
        digitaGestao(env_->dataDir, U("00110"), {{QStringLiteral("QUAD%1").arg(c.q), M("700000")}, {U("ANTERIOR"), M("650000")}});
        escreveDivida(env_->dataDir, QString::number(kAno), {}, Money());
        dlg_.messages.clear();
        auto p = exporta(c.q, dir_.filePath(QStringLiteral("deixada%1.xls").arg(c.q)));
        // Skips the cell checks when the export itself failed, because a missing or partial copy
        // would only add misleading failures.
        ASSERT_FALSE(HasFailure());
        const QString col = U(c.coluna);
        auto celula = [&](const QString& cel) { return p->leNumero(kExecutivo, cel); };
        EXPECT_DOUBLE_EQ(celula(QStringLiteral("C11")), valor("00010", "VALOR1").toDouble());
        EXPECT_DOUBLE_EQ(celula(col + QStringLiteral("11")), 12000000.0);
        EXPECT_DOUBLE_EQ(celula(QStringLiteral("C14")), 4000000.0);
        EXPECT_DOUBLE_EQ(celula(col + QStringLiteral("14")), 5000000.0);
        EXPECT_DOUBLE_EQ(celula(QStringLiteral("C25")), 650000.0);
        EXPECT_DOUBLE_EQ(celula(col + QStringLiteral("25")), 700000.0);
        // These rows come from the computed file: VALOR1 goes in column C and VALOR in the
        // period's column.
        for (const auto& [id, linha] : {std::pair{"00070", 20}, {"00190", 30}, {"00230", 35}, {"00270", 40}}) {
            EXPECT_DOUBLE_EQ(celula(QStringLiteral("C%1").arg(linha)), valor(id, "VALOR1").toDouble()) << id;
            EXPECT_DOUBLE_EQ(celula(col + QString::number(linha)), valor(id, "VALOR").toDouble()) << id;
        }
        EXPECT_NE(celula(col + QStringLiteral("35")), 0.0);
        // Year-end rows only in the third period: cash in N, commitments in U.
        const bool fim = c.q == 3;
        for (const auto& [id, cel] : {std::pair{"00400", "N12"}, {"00410", "N14"}, {"00430", "N15"}, {"00440", "N16"},
                                     {"00470", "U12"}, {"00480", "U14"}})
            EXPECT_DOUBLE_EQ(celula(U(cel)), fim ? valor(id, "VALOR1").toDouble() : 0.0) << id;
        if (fim)
            EXPECT_NE(celula(QStringLiteral("N14")), 0.0);
        // The chamber's sheet is untouched.
        EXPECT_DOUBLE_EQ(p->leNumero(kCamara, QStringLiteral("C14")), 0.0);
        // Closes the read-back workbook before the next period opens another one in the same
        // office.
        p->fechaPastaAtiva();
    }
}

TEST_F(GestaoPlanilha, Camara)
{
    cliente(U("CÂMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    const QString pasta = criaPasta();
    FrmImprime->Edit1->setText(pasta);
    // Month 12 is the last month of the third period, which is the only period this test exports.
    escreveDP(env_->dataDir, 12, {}, {});
    digitaGestao(env_->dataDir, U("00010"), {{U("QUAD3"), M("10000000")}, {U("ANTERIOR"), M("9000000")}});
    digitaGestao(env_->dataDir, U("00020"), {{U("QUAD3"), M("450000.25")}, {U("ANTERIOR"), M("400000")}});
    // The chamber exports the same way, but its two typed rows land on kCamara at rows 11 and 14.
    auto p = exporta(3, dir_.filePath(QStringLiteral("camara.xls")));
    ASSERT_FALSE(HasFailure());
    auto celula = [&](const char* cel) { return p->leNumero(kCamara, U(cel)); };
    EXPECT_DOUBLE_EQ(celula("C11"), 9000000.0);
    EXPECT_DOUBLE_EQ(celula("I11"), 10000000.0);
    EXPECT_DOUBLE_EQ(celula("C14"), 400000.0);
    EXPECT_DOUBLE_EQ(celula("I14"), 450000.25);
    // Only those four cells: no cash or commitments, nothing on the
    // executive's sheet.
    for (const char* cel : {"N12", "N14", "U12", "U14", "C20", "I20"})
        EXPECT_DOUBLE_EQ(celula(cel), 0.0) << cel;
    EXPECT_DOUBLE_EQ(p->leNumero(kExecutivo, QStringLiteral("C11")), 0.0);
    p->fechaPastaAtiva();

    // A path that names no file: the message, and no office started.
    FrmImprime->Edit1->setText(dir_.filePath(QStringLiteral("nao-existe.xls")));
    // The factory below counts requests and returns nothing; a count of zero shows that the
    // missing path is caught before any workbook is created.
    dlg_.messages.clear();
    int criadas = 0;
    defineFabricaPlanilha([&]() -> std::unique_ptr<Planilha> {
        ++criadas;
        return {};
    });
    dlg_.answers = {ui::Yes};
    Form101->BtnImprimirClick();
    defineFabricaPlanilha(nullptr);
    EXPECT_TRUE(dlg_.texts().contains(U("O Caminho da Planilha informado não existe !")));
    EXPECT_EQ(criadas, 0);
}

} // namespace

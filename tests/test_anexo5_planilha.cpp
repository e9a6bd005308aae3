// Annex 5's audit court export written for real: the annex runs from the
// chooser on a generated 2006 and a generated 2005 year, the export opens an
// .xls workbook in the headless office and writes the cover and the sheet
// "mod 5" by the year's layout; the cells are read back from a copy of the
// workbook as the export left it.
#include "ambiente_escritorio.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo5.h"
#include "f_Anexos.h"
#include "f_ImpAnexo5.h"
#include "paths.h"
#include "planilha_observada.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace {

// Runs annex 5 from the chooser for one bimester and checks the workbook its export leaves, once
// for a 2006 year and once for a 2005 year, each with its own suite environment held in the static
// members of its template instance. Each test may first type values into the annex's data files.
// It then calls exporta, whose preview callback copies the report's revenue, expense and
// specification datasets into rec_, des_ and esp_. The helpers that build expected cells read
// those copies, so exporta must run before them. confere then reopens the workbook copy and
// compares the cover cells and columns B..H of the sheet "mod 5" row by row.
[[maybe_unused]] ::testing::Environment* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

// Positions ds on the row whose ID is id and returns the named field as Money, or a default Money
// when the field is null. A failed locate is only a non-fatal failure tagged with the id, and the
// field is then read from whatever row is current.
Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(U("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

const QString kMod5 = U("mod 5");

// The cells a line must receive: column -> value.
using Celulas = std::map<QString, Money>;

// Ano is the year the suite environment is opened with. Static members belong to each
// specialization, so the 2006 and 2005 suites keep separate env_ and inicio_.
template <int Ano>
class Anexo5PlanilhaBase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per specialization, before any of its tests, and hands inicio_ to the
        // environment as it opens.
        aplicacaoDeTeste("test_anexo5_planilha");
        env_ = abreAmbienteDaSuite(Ano, inicio_);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    void SetUp() override
    {
        // A temporary folder that could not be created would make every later path in the test
        // meaningless, so the test stops here.
        ASSERT_TRUE(dir_.isValid());
        entraNoAmbienteDaSuite(*env_, dlg_, U("NORVA_Anexo5_*"));
        // Deleted before the chooser opens, so no test starts with this file left by an earlier
        // one.
        QFile::remove(env_->base + U("davovaz.ini"));
        abreEscolha();
    }
    void TearDown() override
    {
        fechaEscolha();
    }

    // Calls CriaAnexo5 for the year on the data folder, then loads arquivo, edits the row with ID
    // id, sets each listed money field and saves. An ASSERT here ends only this helper, so callers
    // check HasFailure afterwards.
    void digita(const QString& arquivo, const char* id, const std::vector<std::pair<QString, Money>>& valores)
    {
        CriaAnexo5(dm->cdsXML, env_->dataDir, N(Ano));
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + arquivo);
        ASSERT_TRUE(f.locate(U("ID"), Value(U(id))));
        f.edit();
        for (const auto& [campo, v] : valores)
            f.fieldByName(campo).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    // Runs the annex for bimester b with the export answered Yes; returns
    // the path of the copy of the workbook the export left open.
    QString exporta(int b)
    {
        // Builds a workbook with the sheets "Com" and "mod 5" and saves it as RREO.xls. It is
        // closed and released before the export opens the same path itself.
        auto p = criaPlanilha();
        p->criaPasta({U("Com"), kMod5});
        const QString pasta = dir_.filePath(U("RREO.xls"));
        p->salvaCopia(pasta);
        p->fechaPastaAtiva();
        p.reset();

        obs_ = Observacao{};
        // The bimester is part of the copy's name, e.g. b = 3 gives deixada3.ods.
        obs_.copiaFinal = dir_.filePath(U("deixada%1.ods").arg(b));
        observaPlanilhaReal(obs_);

        FrmImprime->Edit1->setText(pasta);
        // The combo is zero-based, so bimester 1 is index 0.
        FrmImprime->combomes->setCurrentIndex(b - 1);
        // Only one answer is queued: the Yes to the export question.
        dlg_.answers = {ui::Yes};
        // The datasets are copied while the report is in preview, because the helpers need them
        // after the run. Only rec_ and des_ get an ID index.
        dlg_.onPreview = [this](Report&) {
            rec_.copyFrom(ImpAnexo5->cdsRec);
            des_.copyFrom(ImpAnexo5->cdsDes);
            esp_.copyFrom(ImpAnexo5->cdsEsp);
            rec_.setIndexFieldNames(U("ID"));
            des_.setIndexFieldNames(U("ID"));
        };
        // Row 5 of the chooser's list is the one clicked to run annex 5.
        FrmImprime->selecionaLinha(5);
        FrmImprime->ListView1Click();
        defineFabricaPlanilha(nullptr);
        // The export question must be asked exactly once. On failure every dialog text is printed,
        // joined with '|'.
        EXPECT_EQ(dlg_.texts().count(U("Deseja Exportar os Dados para a Planilha do TCE ?")), 1)
            << dlg_.texts().join(QLatin1Char('|')).toStdString();
        return obs_.copiaFinal;
    }

    // Sums the fields prefixo1..prefixo6 of one row, e.g. REALIZADO_BIM1 to REALIZADO_BIM6.
    Money soma6(ClientDataSet& ds, const char* id, const char* prefixo)
    {
        Money s;
        for (int k = 1; k <= 6; ++k)
            s += valor(ds, id, U(prefixo) + N(k));
        return s;
    }

    // Every written line of the layout, with its expected cells; the other
    // columns B..H of those rows and the `vazias` rows stay empty.
    void confere(const QString& arquivo, int b, const std::map<int, Celulas>& esperado, const std::vector<int>& vazias)
    {
        auto p = criaPlanilha();
        p->abre(arquivo);
        EXPECT_EQ(p->leTexto(U("Com"), U("AR6")), N(Ano));
        EXPECT_EQ(p->leTexto(U("Com"), U("AH6")), N(b));
        EXPECT_EQ(p->leTexto(U("Com"), U("AJ6")), N(2 * b));
        int naoZeros = 0;
        for (const auto& [linha, celulas] : esperado) {
            for (char col = 'B'; col <= 'H'; ++col) {
                const QString c = QString(QChar::fromLatin1(col));
                const QString celula = c + N(linha);
                auto it = celulas.find(c);
                if (it == celulas.end()) {
                    EXPECT_EQ(p->leTexto(kMod5, celula), QString()) << celula.toStdString();
                } else {
                    EXPECT_FALSE(p->leTexto(kMod5, celula).isEmpty()) << celula.toStdString();
                    EXPECT_DOUBLE_EQ(p->leNumero(kMod5, celula), it->second.toDouble()) << celula.toStdString();
                    naoZeros += !it->second.isZero();
                }
            }
        }
        // Counts only the non-zero expected values, so a run in which every written value is zero
        // cannot pass.
        EXPECT_GT(naoZeros, 40);
        for (int linha : vazias)
            for (char col = 'B'; col <= 'H'; ++col)
                EXPECT_EQ(p->leTexto(kMod5, QChar::fromLatin1(col) + N(linha)), QString()) << col << linha;
        p->fechaPastaAtiva();
    }

    // C is the updated forecast and D its sixth. E adds the sixth b times, passing each partial
    // sum through Money::fromDouble, e.g. for b = 3 it is fromDouble(fromDouble(fromDouble(s) + s)
    // + s) and not one conversion of 3·s. F is bimester b's realized value, G the six bimesters
    // summed and H the previous year.
    Celulas receitaCompleta(const char* id, int b)
    {
        const Money atualizada = valor(rec_, id, U("PREVISAO_ATUALIZADA"));
        const double sexto = atualizada.toDouble() / 6;
        double ate = 0;
        for (int k = 1; k <= b; ++k)
            ate = Money::fromDouble(ate + sexto).toDouble();
        return {{U("C"), atualizada},
                {U("D"), atualizada / 6},
                {U("E"), Money::fromDouble(ate)},
                {U("F"), valor(rec_, id, U("REALIZADO_BIM") + N(b))},
                {U("G"), soma6(rec_, id, "REALIZADO_BIM")},
                {U("H"), valor(rec_, id, U("EXERCICIO_ANTERIOR"))}};
    }
    // Revenue rows common to both layouts.
    std::map<int, Celulas> receitas(int b)
    {
        // Rows 12, 13, 16 and 20 receive only the previous year's revenue in H, and every other
        // column must stay empty.
        std::map<int, Celulas> e;
        for (const auto& [linha, id] : {std::pair{12, "00010"}, std::pair{13, "00020"}, std::pair{16, "00050"},
                                        std::pair{20, "00070"}})
            e[linha] = {{U("H"), valor(rec_, id, U("EXERCICIO_ANTERIOR"))}};
        // Row 19 is the one revenue line common to both layouts that is written in full.
        e[19] = receitaCompleta("00060", b);
        return e;
    }
    // Same sixth and accumulated-sixth rule as receitaCompleta, applied to the updated
    // appropriation. C, F and G are absent, so confere expects them empty.
    Celulas dotacao(const char* id, int b)
    {
        const Money atualizada = valor(des_, id, U("DOTACAO_ATUALIZADA"));
        double ate = 0;
        for (int k = 1; k <= b; ++k)
            ate = Money::fromDouble(ate + atualizada.toDouble() / 6).toDouble();
        return {{U("D"), atualizada / 6}, {U("E"), Money::fromDouble(ate)}, {U("H"), valor(des_, id, U("EXERCICIO_ANTERIOR"))}};
    }
    // B is the previous year's balance. C is the previous bimester's BIM field, e.g. b = 3 reads
    // BIM2, except in bimester 1, where it repeats B. D is bimester b's field.
    Celulas especificacao(const char* id, int b)
    {
        const Money a = valor(esp_, id, U("EXERCICIO_ANTERIOR"));
        return {{U("B"), a},
                {U("C"), b == 1 ? a : valor(esp_, id, U("BIM") + N(b - 1))},
                {U("D"), valor(esp_, id, U("BIM") + N(b))}};
    }

    // Shared by every test of one specialization. It is set in SetUpTestSuite and released in
    // TearDownTestSuite.
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QTemporaryDir dir_;
    Observacao obs_;
    // Filled only by the preview callback in exporta, and overwritten on each export.
    ClientDataSet rec_, des_, esp_;
};

using Anexo5Planilha = Anexo5PlanilhaBase<2006>;
using Anexo5Planilha2005 = Anexo5PlanilhaBase<2005>;

TEST_F(Anexo5Planilha, LeiauteDesde2006)
{
    digita(TImpAnexo5::ArquivoDespesa(U("2006")), "00060", {{U("PREVISTO_BIM3"), M("30")}, {U("PREVISTO_BIM5"), M("0.5")}});
    digita(TImpAnexo5::ArquivoDespesa(U("2006")), "00070",
           {{U("PREVISTO_BIM3"), M("7")}, {U("EMPENHADO_BIM6"), M("1.25")}});
    const int b = 3;
    const QString copia = exporta(b);
    // Stops before reading the datasets if typing, the export or its question failed.
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QFile::exists(copia));

    std::map<int, Celulas> e = receitas(b);
    e[21] = receitaCompleta("00075", b);
    e[28] = dotacao("00010", b);
    e[29] = dotacao("00020", b);
    e[31] = dotacao("00040", b);
    // With the typed values, D is bimester 3's forecast of 30 and E adds 30 and 0.5 to give 30.5.
    // This row does not follow the sixths rule of dotacao.
    e[33] = {{U("D"), M("30")}, {U("E"), M("30.5")}, {U("H"), valor(des_, "00060", U("EXERCICIO_ANTERIOR"))}};
    // Rows 34 and 35 take the bimester's forecast and commitment and their six-bimester sums
    // rather than sixths.
    for (const auto& [linha, id] : {std::pair{34, "00070"}, std::pair{35, "00080"}})
        e[linha] = {{U("C"), valor(des_, id, U("DOTACAO_ATUALIZADA"))},
                    {U("D"), valor(des_, id, U("PREVISTO_BIM3"))},
                    {U("E"), soma6(des_, id, "PREVISTO_BIM")},
                    {U("F"), valor(des_, id, U("EMPENHADO_BIM3"))},
                    {U("G"), soma6(des_, id, "EMPENHADO_BIM")},
                    {U("H"), valor(des_, id, U("EXERCICIO_ANTERIOR"))}};
    // Ties row 34's expected D to the value typed above, and not only to what the report held.
    EXPECT_EQ(valor(des_, "00070", U("PREVISTO_BIM3")), M("7"));
    for (const auto& [linha, id] : {std::pair{46, "00010"}, std::pair{48, "00030"}, std::pair{49, "00040"},
                                    std::pair{50, "00050"}, std::pair{52, "00070"}, std::pair{53, "00080"}})
        e[linha] = especificacao(id, b);
    // Totals, the primary result and the statement's total lines are never
    // written; neither are the rows of the 2005 layout.
    confere(copia, b, e, {14, 15, 17, 18, 22, 27, 30, 32, 36, 37, 38, 44, 45, 47, 51, 54});
}

TEST_F(Anexo5Planilha2005, LeiauteAte2005)
{
    // Bimester 1 exercises the rule in especificacao where column C repeats the previous year's
    // balance.
    const int b = 1;
    const QString copia = exporta(b);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QFile::exists(copia));

    std::map<int, Celulas> e = receitas(b);
    for (const auto& [linha, id] : {std::pair{27, "00010"}, std::pair{28, "00020"}, std::pair{30, "00040"},
                                    std::pair{32, "00060"}, std::pair{33, "00070"}, std::pair{34, "00080"}})
        e[linha] = dotacao(id, b);
    // The specification rows sit two rows above their 2006 positions, e.g. 00010 is row 44 here
    // and row 46 there.
    for (const auto& [linha, id] : {std::pair{44, "00010"}, std::pair{46, "00030"}, std::pair{47, "00040"},
                                    std::pair{48, "00050"}, std::pair{50, "00070"}, std::pair{51, "00080"}})
        e[linha] = especificacao(id, b);
    // Bimester 1: column C is the previous year's balance, as column B.
    EXPECT_EQ(e[44][U("C")], e[44][U("B")]);
    // No line 00075 before 2006: row 21 stays empty.
    confere(copia, b, e, {21, 29, 31, 35, 45, 49, 52, 53});
}

} // namespace

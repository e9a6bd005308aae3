// Annex 8 (actuarial projections): the typed years printed, the file created
// with its yearly lines when missing, an existing file of older years printed
// as stored, a negative result.
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo8.h"
#include "f_Anexos.h"
#include "f_ImpAnexo8.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Holds what the preview leaves: a copy of the projection rows and the rendered pages.
struct Resultado {
    ClientDataSet linhas;
    QStringList paginas;
};

class Anexo8 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo8");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    void SetUp() override
    {
        entraNoAmbienteDaSuite(*env_, dlg_);
        // Each test starts without the annex 8 file, so the annex creates it unless the test
        // writes one first.
        QFile::remove(arquivo());
        abreEscolha();
    }
    void TearDown() override
    {
        fechaEscolha();
    }

    QString arquivo() const { return env_->dataDir + TImpAnexo8::Arquivo; }

    // Runs row 8 of the chooser (no bimester needed).
    void roda(Resultado& r, int b = 0, std::vector<int> respostas = {})
    {
        // With the default b = 0, the index becomes -1 and no bimester is selected.
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = respostas;
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            // The annex's dataset is indexed by ANO. The copy gets the same index so first(),
            // last() and the loops walk the years in order.
            EXPECT_EQ(ImpAnexo8->cdsProjecao.indexFieldNames(), QStringLiteral("ANO"));
            r.linhas.copyFrom(ImpAnexo8->cdsProjecao);
            r.linhas.setIndexFieldNames(QStringLiteral("ANO"));
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(8);
        FrmImprime->ListView1Click();
        // Exactly one new preview must follow; otherwise every dialog text is printed.
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // A file of the years `de`..`ate` with the amounts `f(ano)`.
    void gravaArquivo(int de, int ate, const std::function<std::pair<Money, Money>(int)>& f)
    {
        // RESULTADO is defined but never set here; the tests check that the annex fills it with
        // revenue less expense.
        ClientDataSet ds;
        ds.addFieldDef(QStringLiteral("ANO"), FieldType::Integer);
        ds.addFieldDef(QStringLiteral("RECEITA"), FieldType::Money);
        ds.addFieldDef(QStringLiteral("DESPESA"), FieldType::Money);
        ds.addFieldDef(QStringLiteral("RESULTADO"), FieldType::Money);
        ds.createDataSet();
        // Stored out of order: the report prints them by year.
        for (int ano = ate; ano >= de; --ano) {
            ds.append();
            ds.fieldByName(QStringLiteral("ANO")).setAsInteger(ano);
            const auto [rec, des] = f(ano);
            ds.fieldByName(QStringLiteral("RECEITA")).setAsMoney(rec);
            ds.fieldByName(QStringLiteral("DESPESA")).setAsMoney(des);
            ds.post();
        }
        // The file is saved under the annex's own path, the one SetUp removed.
        ds.saveToFile(arquivo());
    }

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
};

TEST_F(Anexo8, ArquivoAusenteEhCriadoComSeusAnos)
{
    ASSERT_FALSE(paths::existsNoCase(arquivo()));
    Resultado r;
    roda(r);
    EXPECT_TRUE(dlg_.messages.empty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(paths::existsNoCase(arquivo()));
    // A missing file is created with 35 yearly lines, kAno to kAno + 34, that is 2006 to 2040. The
    // last line's three amounts print as 0,00.
    ASSERT_EQ(r.linhas.recordCount(), 35);
    r.linhas.first();
    EXPECT_EQ(r.linhas.fieldByName(QStringLiteral("ANO")).asInteger(), kAno);
    r.linhas.last();
    EXPECT_EQ(r.linhas.fieldByName(QStringLiteral("ANO")).asInteger(), kAno + 34);
    const QString t = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(t.contains(QStringLiteral("-Modelo 8 -")));
    EXPECT_TRUE(t.contains(QStringLiteral("DEMONSTRATIVO DAS PROJEÇÕES ATUARIAIS DO REGIME DE PREVIDENCIA PRÓPRIA")));
    EXPECT_TRUE(t.contains(QStringLiteral("ANO DE 2006")));
    EXPECT_TRUE(t.contains(QStringLiteral("Nome do Atuario Responsável / Registro Nº")));
    EXPECT_TRUE(t.contains(QStringLiteral("Maria Aparecida Gonçalves")));
    const QString l = primeiraLinhaCom(r.paginas, QStringLiteral("2040"));
    EXPECT_EQ(l.count(QStringLiteral("0,00")), 3) << l.toStdString();
}

TEST_F(Anexo8, ArquivoDeAnosAntigosImpressoComoEsta)
{
    // Years 2000 to 2034 get revenue equal to the year and an expense of 1,000.00, so RESULTADO is
    // the year less 1,000; for example, 2003 prints 2.003,00 and 1.003,00.
    gravaArquivo(2000, 2034, [](int ano) { return std::make_pair(Money::fromUnits(ano), Money::fromUnits(1000)); });
    const QByteArray antes = [&] {
        QFile f(arquivo());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Resultado r;
    // Bimester 2 is chosen, but the stored years are kept: the first line stays 2000 instead of
    // restarting at 2006.
    roda(r, 2);
    ASSERT_EQ(r.linhas.recordCount(), 35);
    r.linhas.first();
    EXPECT_EQ(r.linhas.fieldByName(QStringLiteral("ANO")).asInteger(), 2000) << "lines are not refreshed";
    for (r.linhas.first(); !r.linhas.eof(); r.linhas.next()) {
        const int ano = r.linhas.fieldByName(QStringLiteral("ANO")).asInteger();
        EXPECT_EQ(r.linhas.fieldByName(QStringLiteral("RESULTADO")).asMoney(), Money::fromUnits(ano - 1000)) << ano;
    }
    const QString l = primeiraLinhaCom(r.paginas, QStringLiteral("2003"));
    EXPECT_TRUE(l.contains(QStringLiteral("2.003,00"))) << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("1.003,00"))) << l.toStdString();
    // The year lines print in ascending order.
    const QString t = r.paginas.join(QLatin1Char('\n'));
    EXPECT_LT(t.indexOf(QStringLiteral("2000")), t.indexOf(QStringLiteral("2034")));
    // The file on disk is only read.
    QFile f(arquivo());
    f.open(QIODevice::ReadOnly);
    // The file's bytes are compared with those read before the run, so the annex must not rewrite
    // the file.
    EXPECT_EQ(f.readAll(), antes);
}

TEST_F(Anexo8, ResultadoNegativo)
{
    // Only 2007 goes negative: 100.00 less 250.50 gives -150.50, printed with its sign.
    gravaArquivo(2006, 2008, [](int ano) {
        return ano == 2007 ? std::make_pair(M("100.00"), M("250.50")) : std::make_pair(M("10.00"), M("1.00"));
    });
    Resultado r;
    roda(r);
    ASSERT_TRUE(r.linhas.locate(QStringLiteral("ANO"), Value(int32_t(2007))));
    EXPECT_EQ(r.linhas.fieldByName(QStringLiteral("RESULTADO")).asMoney(), M("-150.50"));
    const QString l = primeiraLinhaCom(r.paginas, QStringLiteral("2007"));
    EXPECT_TRUE(l.contains(QStringLiteral("-150,50"))) << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("250,50"))) << l.toStdString();
}

} // namespace

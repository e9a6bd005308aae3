// The reports run one after the other through the chooser, as a user runs
// them on a generated 2006 year: annex 5 leaves its debt copy, annex 3 the
// net current revenue table and the personnel-expense annex its month's
// table; the fiscal management report then reads them. Each figure the last
// report uses is checked against the file the earlier report left and, for
// the debt, against the test's own SQL over the generated rows.
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "report.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace gestao_teste;

namespace {

constexpr int kAno = 2006;

Money campo(ClientDataSet& ds, const char* id, const QString& nome)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
    const Field f = ds.fieldByName(nome);
    return f.isNull() ? Money() : f.asMoney();
}

// The test's own sums of the net fiscal debt over a year's database.
class Divida {
public:
    Divida(SqlConnection& c, int ano) : c_(c), ano_(ano) {}
    Money sql(const QString& t) const { return c_.selectValue(t).toMoney(); }
    QString ate(const char* coluna, int mes) const
    {
        const QString fim = mes == 12 ? QStringLiteral("%1-01-01").arg(ano_ + 1)
                                      : QStringLiteral("%1-%2-01").arg(ano_).arg(mes + 1, 2, 10, QLatin1Char('0'));
        return QStringLiteral(" AND %1 < '%2'").arg(U(coluna), fim);
    }
    // Consolidated debt: balances of 341, 3421 and 3422.
    Money consolidada(int mes) const
    {
        return sql(U("SELECT SUM(CREDI - DEBIT) FROM CONDIA WHERE (BALCO STARTING WITH '341' OR BALCO STARTING WITH "
                     "'3421' OR BALCO STARTING WITH '3422')") +
                   ate("DATAE", mes));
    }
    // Deductions of a bimester's end: cash, receivables (313) less the
    // unpaid commitments of 3211.
    Money deducoes(int mes) const
    {
        const Money caixa = sql(U("SELECT SUM(CREDI - DEBIT) FROM ORDCAI WHERE 1 = 1") + ate("DTLAN", mes));
        const Money haveres = sql(U("SELECT SUM(DEBIT - CREDI) FROM CONDIA WHERE BALCO STARTING WITH '313'") + ate("DATAE", mes));
        const QDate fim = QDate(ano_, mes, 1).addMonths(1).addDays(-1);
        const Money apagar = sql(QStringLiteral("SELECT SUM(A.APAGAR) FROM CALCULA_APAGAR(DATE '%1') A JOIN DESDIS X ON "
                                                "X.FICHA = A.FICHA WHERE X.BALCO STARTING WITH '3211'")
                                     .arg(fim.toString(Qt::ISODate)));
        return caixa + haveres - apagar;
    }
    // Deductions of the year's opening (no typed figures).
    Money deducoesIniciais() const
    {
        const QString ie = U(" AND IE IN (1, 2, 3)");
        return sql(U("SELECT SUM(SALDOINICIAL) FROM DESCON")) +
               sql(U("SELECT SUM(DEBIT - CREDI) FROM CONDIA WHERE BALCO STARTING WITH '313'") + ie) -
               sql(U("SELECT SUM(CREDI - DEBIT) FROM CONDIA WHERE BALCO STARTING WITH '3211'") + ie);
    }
    static Money liquida(Money divida, Money deducoes) { return deducoes >= Money() ? divida - deducoes : divida; }

private:
    SqlConnection& c_;
    int ano_;
};

class Encadeamento : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_encadeamento");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
        anterior_ = new SqlConnection;
        anterior_->params().database = env_->previousDatabase();
        anterior_->open();
    }
    static void TearDownTestSuite()
    {
        delete Form101;
        Form101 = nullptr;
        delete AchaFormulario<TImpAnexo10>(QStringLiteral("ImpAnexo10"));
        delete anterior_;
        anterior_ = nullptr;
        fechaAmbienteDaSuite(env_);
    }

    void SetUp() override
    {
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        apagaArquivosNorva(pasta());
        apagaArquivosNorva(pastaAnterior());
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        dm->AbreConexaoAnt(QStringLiteral("BRIX%1.FDB").arg(kAno - 1));
        ASSERT_TRUE(dm->ConexaoAnt.connected());
        defineCliente(U("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
        dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = 'T'"));
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        FrmImprime->Edit1->clear();
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
        dlg_.onModal = nullptr;
        dlg_.onPreview = nullptr;
    }

    static QString pasta() { return env_->dataDir; }
    static QString pastaAnterior() { return env_->base + QStringLiteral("ARQ%1/").arg(kAno - 1); }

    // A chooser row run for bimester b; one preview expected.
    void linha(int row, int b)
    {
        FrmImprime->combomes->setCurrentIndex(b - 1);
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(row);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << "row " << row << ": " << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // The personnel-expense annex (row 11) for month m.
    void pessoal(int m)
    {
        dlg_.onModal = respondePessoal(m);
        dlg_.onPreview = [](Report&) {};
        linha(11, 2 * ((m + 1) / 2));
    }

    // The fiscal management report (row 10) for four-month period q; the
    // printed text is kept.
    void gestao(int q)
    {
        dlg_.onModal = respondeGestao(q);
        paginas_.clear();
        dlg_.onPreview = [this](Report& rep) { paginas_ = rep.renderText(); };
        linha(10, 2 * q);
    }

    QString linhaImpressa(const QString& trecho) const
    {
        for (const QString& l : paginas_.join(QLatin1Char('\n')).split(QLatin1Char('\n')))
            if (l.contains(trecho))
                return l;
        return QString();
    }

    // Annex-3 and personnel-expense inputs the test chooses, for runs whose
    // subject is the debt.
    void entradasDeGestao(int bimestre)
    {
        escreveRCL(pasta(), bimestre, Meses[2 * bimestre], mesesIguais(M("12000000")));
        escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("10800000")));
        std::array<Money, 24> p;
        p.fill(M("450000"));
        escreveDP(pasta(), 2 * bimestre, p, p);
    }

    static inline TestEnv* env_ = nullptr;
    static inline SqlConnection* anterior_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QStringList paginas_;
};

// Annex 5 for bimester 2 and then bimester 6; after each the fiscal
// management report of the matching four-month period prints the net debt
// of row 00060 of the copy annex 5 left, which is the test's own sum.
TEST_F(Encadeamento, DividaDoAnexo5NoRelatorioDeGestao)
{
    const Divida atual(dm->Conexao, kAno), anterior(*anterior_, kAno - 1);
    const QString copia = pasta() + QStringLiteral("NORVA_Anexo5_Especificacao_%1_2.XML").arg(kAno);
    const Money rcl = M("12000000"), rclAnterior = M("10800000");
    const Money dividaAnterior = Divida::liquida(anterior.consolidada(12), atual.deducoesIniciais());

    struct Passo {
        int bimestre, quadrimestre;
    };
    for (const Passo& p : {Passo{2, 1}, Passo{6, 3}}) {
        SCOPED_TRACE(p.bimestre);
        apagaArquivosNorva(pasta());
        // Before bimester 6 an older copy, its name in other letters than
        // annex 5 writes it: annex 5 replaces it, and there is one copy.
        if (p.bimestre == 6)
            escreveDivida(pasta(), QString::number(kAno), {}, M("1"));
        dlg_.onPreview = [](Report&) {};
        linha(5, p.bimestre);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(paths::existsNoCase(copia)) << copia.toStdString();
        EXPECT_EQ(QDir(pasta()).entryList({QFileInfo(copia).fileName()}, QDir::Files).size(), 1);

        // The copy's row 00060 against the database, every column.
        ClientDataSet esp;
        esp.loadFromFile(paths::resolve(copia));
        std::array<Money, 7> esperado;
        esperado[0] = dividaAnterior;
        for (int k = 1; k <= 6; ++k)
            esperado[size_t(k)] = Divida::liquida(atual.consolidada(2 * k), atual.deducoes(2 * k));
        EXPECT_EQ(campo(esp, "00060", QStringLiteral("EXERCICIO_ANTERIOR")), esperado[0]);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(campo(esp, "00060", QStringLiteral("BIM") + N(k)), esperado[size_t(k)]) << "BIM" << k;
        const Money divida = esperado[size_t(p.bimestre)];
        ASSERT_FALSE(divida.isZero());

        // The management report of the period.
        entradasDeGestao(p.bimestre);
        dlg_.messages.clear();
        gestao(p.quadrimestre);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(PeriodoGestao, p.quadrimestre);
        EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        ClientDataSet ge;
        ge.loadFromFile(pasta() + QStringLiteral("NORVA_ANXGE.XML"));
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("VALOR")), campo(esp, "00060", QStringLiteral("BIM") + N(p.bimestre)));
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("VALOR")), divida);
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("PORC")), pct(divida, rcl));
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("VALOR1")), campo(esp, "00060", QStringLiteral("EXERCICIO_ANTERIOR")));
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("VALOR1")), dividaAnterior);
        EXPECT_EQ(campo(ge, "00110", QStringLiteral("PORC1")), pct(dividaAnterior, rclAnterior));
        // Printed on the debt's line.
        const QString impressa = linhaImpressa(U("Saldo Devedor"));
        EXPECT_TRUE(impressa.contains(divida.formatBr())) << impressa.toStdString() << " / " << divida.formatBr().toStdString();
        EXPECT_TRUE(impressa.contains(dividaAnterior.formatBr())) << impressa.toStdString();
    }

    // A copy beside it whose name differs only in letter case (a folder
    // shared with an older version, or copied from another system): neither
    // the management report nor annex 5 takes one of the two; each names both.
    const QString fresca = paths::findNoCase(copia);
    const QString gemeo = fresca.chopped(3) + (fresca.endsWith(QLatin1String("XML")) ? QStringLiteral("xml") : QStringLiteral("XML"));
    ASSERT_TRUE(QFile::copy(fresca, gemeo));
    dlg_.onModal = [](QDialog* d) {
        if (auto* f = qobject_cast<TForm101*>(d)) {
            f->RQua->setChecked(true);
            f->RQuaClick();
            f->combomes->setCurrentIndex(2);
            f->BtnImprimirClick();
        }
        return int(QDialog::Rejected);
    };
    for (const int row : {10, 5}) {
        SCOPED_TRACE(row);
        FrmImprime->combomes->setCurrentIndex(5);
        const int antes = dlg_.previews;
        dlg_.messages.clear();
        FrmImprime->selecionaLinha(row);
        // As a click on the row: an error that ends the row is reported.
        try {
            FrmImprime->ListView1Click();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
        EXPECT_EQ(dlg_.previews, antes);
        const QString textos = dlg_.texts().join(QLatin1Char('|'));
        EXPECT_TRUE(textos.contains(fresca)) << textos.toStdString();
        EXPECT_TRUE(textos.contains(gemeo)) << textos.toStdString();
    }
    QFile::remove(gemeo);
}

// Annex 3 for bimester 6 and the personnel-expense annex for December leave
// their result files; the management report of the third four-month period
// uses exactly the revenue and personnel figures those files hold.
TEST_F(Encadeamento, ReceitaEPessoalDosAnexos3E10NoRelatorioDeGestao)
{
    dlg_.onPreview = [](Report&) {};
    linha(3, 6);
    ASSERT_FALSE(HasFailure());
    pessoal(12);
    ASSERT_FALSE(HasFailure());
    const QString arqRcl = pasta() + QStringLiteral("NORVA_RCL6.XML");
    const QString arqDp = pasta() + QStringLiteral("NORVA_DP12.XML");
    ASSERT_TRUE(paths::existsNoCase(arqRcl));
    ASSERT_TRUE(paths::existsNoCase(arqDp));
    // The previous year's revenue table and the debt copy the test chooses.
    escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("10800000")));
    escreveDivida(pasta(), N(kAno), {M("1"), M("2"), M("3"), M("4"), M("5"), M("600000")}, M("550000"));

    // What the files hold: annex 3's row 00300, twelve months ending in
    // December; the personnel rows 00170 and 00250, VALOR13 .. VALOR24 this
    // year and VALOR1 .. VALOR12 the previous one.
    ClientDataSet rclDs, dpDs;
    rclDs.loadFromFile(paths::resolve(arqRcl));
    dpDs.loadFromFile(paths::resolve(arqDp));
    Money rcl;
    rcl += campo(rclDs, "00300", QStringLiteral("MES"));
    for (int k = 1; k <= 11; ++k)
        rcl += campo(rclDs, "00300", QStringLiteral("MES") + N(k));
    auto serie = [&](const char* id, int de, int ate) {
        Money s;
        for (int k = de; k <= ate; ++k)
            s += campo(dpDs, id, QStringLiteral("VALOR") + N(k));
        return s;
    };
    const Money pessoalAtual = serie("00170", 13, 24), pessoalAnterior = serie("00170", 1, 12);
    const Money inativos = serie("00250", 13, 24), inativosAnterior = serie("00250", 1, 12);
    ASSERT_FALSE(rcl.isZero());
    ASSERT_FALSE(pessoalAtual.isZero());
    // The same figures summed again from the detail rows of the files: the
    // revenue as its entities (00010, 00030 .. 00050) less the deductions
    // (00080 .. 00130), month by month; the personnel expense as the gross
    // expense (00100) less what is not counted (00160), the inactive staff
    // as 00044 less 00240.
    Money rclDasLinhas;
    for (int k = 0; k <= 11; ++k) {
        const QString mes = QStringLiteral("MES") + (k == 0 ? QString() : N(k));
        for (const char* id : {"00010", "00030", "00040", "00050"})
            rclDasLinhas += campo(rclDs, id, mes);
        for (const char* id : {"00080", "00090", "00100", "00110", "00120", "00130"})
            rclDasLinhas -= campo(rclDs, id, mes);
    }
    EXPECT_EQ(rclDasLinhas, rcl);
    EXPECT_EQ(serie("00100", 13, 24) - serie("00160", 13, 24), pessoalAtual);
    EXPECT_EQ(serie("00100", 1, 12) - serie("00160", 1, 12), pessoalAnterior);
    EXPECT_EQ(serie("00044", 13, 24) - serie("00240", 13, 24), inativos);
    // The table is of December, the month the report asks for (the month
    // title is read from the lowest row).
    ASSERT_TRUE(rclDs.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))));
    EXPECT_EQ(rclDs.fieldByName(QStringLiteral("M")).asString().trimmed(), Meses[12]);

    dlg_.messages.clear();
    gestao(3);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    ClientDataSet ge;
    ge.loadFromFile(pasta() + QStringLiteral("NORVA_ANXGE.XML"));
    EXPECT_EQ(campo(ge, "00010", QStringLiteral("VALOR")), rcl);
    EXPECT_EQ(campo(ge, "00010", QStringLiteral("VALOR1")), M("10800000"));
    EXPECT_EQ(campo(ge, "00020", QStringLiteral("VALOR")), pessoalAtual);
    EXPECT_EQ(campo(ge, "00020", QStringLiteral("PORC")), pct(pessoalAtual, rcl));
    EXPECT_EQ(campo(ge, "00020", QStringLiteral("VALOR1")), pessoalAnterior);
    EXPECT_EQ(campo(ge, "00070", QStringLiteral("VALOR")), inativos);
    EXPECT_EQ(campo(ge, "00070", QStringLiteral("VALOR1")), inativosAnterior);
    EXPECT_EQ(campo(ge, "00110", QStringLiteral("VALOR")), M("600000"));
    // The legal limit: 54 % of the revenue.
    EXPECT_EQ(campo(ge, "00040", QStringLiteral("VALOR")), (rcl * 54) / 100);
    EXPECT_TRUE(linhaImpressa(U("RECEITA CORRENTE")).contains(rcl.formatBr())) << linhaImpressa(U("RECEITA CORRENTE")).toStdString();
}

} // namespace

// The fiscal management report run on a generated database. The inputs that
// other reports leave (net current revenue, personnel expense, annex-5 debt
// copy) are written by the test with figures it chooses; account balances
// and unpaid commitments are checked against the test's own SQL; limits and
// percentages against values computed by hand from the legal percentages.
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "UnitJustific.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Aguarde.h"
#include "f_Anexos.h"
#include "f_Digitacao.h"
#include "f_impAnexo101.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "report.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace gestao_teste;

namespace {

constexpr int kAno = 2006;

const QString kAvisoLimite = U("Os limites acima foram utrapassados. Deverá ser apresentado uma justificativa.");
const QString kPerguntaCamara =
    U("O Valor da RECEITA CORRENTE LIQUIDA do quadrimestre ainda não foi digitado! Deseja digita-lo agora?");
const QString kAvisoRclAnterior =
    U("Atenção: A RCL do Exercicio Anterior não foi calculada, favor efetuar o calculo do ultimo Bimestre do "
      "Exercicio Anterior. O Relatório será gerado utilizando os dados Digitados da RCL.");

// The summary file as a run left it.
struct Resumo {
    ClientDataSet ds;
    bool ok = false;
    explicit Resumo(const QString& pasta)
    {
        if (!QFile::exists(pasta + QStringLiteral("NORVA_ANXGE.XML")))
            return;
        ds.loadFromFile(pasta + QStringLiteral("NORVA_ANXGE.XML"));
        ok = true;
    }
    bool nulo(const char* id, const char* campo)
    {
        EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
        return ds.fieldByName(U(campo)).isNull();
    }
    Money v(const char* id, const char* campo)
    {
        EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
        Field f = ds.fieldByName(U(campo));
        return f.isNull() ? Money() : f.asMoney();
    }
    // Every value field of every row empty.
    bool vazio()
    {
        for (ds.first(); !ds.eof(); ds.next())
            for (const char* c : {"VALOR", "PORC", "VALOR1", "PORC1"})
                if (!ds.fieldByName(U(c)).isNull())
                    return false;
        return ds.recordCount() == 42;
    }
};

std::array<Money, 24> serie(const std::function<Money(int)>& f)
{
    std::array<Money, 24> a;
    for (int k = 1; k <= 24; ++k)
        a[k - 1] = f(k);
    return a;
}
Money soma(const std::array<Money, 24>& a, int de, int ate)
{
    Money s;
    for (int k = de; k <= ate; ++k)
        s += a[k - 1];
    return s;
}

class Gestao : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_gestao");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    static void TearDownTestSuite()
    {
        delete Form101;
        Form101 = nullptr;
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
        reserva(true);
        cliente(U("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        delete Form101;
        Form101 = new TForm101;
        dlg_.onModal = nullptr;
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
    }

    static QString pasta() { return env_->dataDir; }
    static QString pastaAnterior() { return env_->base + QStringLiteral("ARQ%1/").arg(kAno - 1); }

    static void reserva(bool mostra)
    {
        dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(mostra ? 'T' : 'F'));
    }
    static void cliente(const QString& nome) { defineCliente(nome); }

    static Money sql(const QString& texto) { return dm->Conexao.selectValue(texto).toMoney(); }
    static QString fimDoMes(int m)
    {
        return m == 12 ? QStringLiteral("%1-01-01").arg(kAno + 1) : QStringLiteral("%1-%2-01").arg(kAno).arg(m + 1, 2, 10, QLatin1Char('0'));
    }
    // Accounting balance of the accounts beginning with `p` up to month m.
    static Money contabil(const char* p, int m)
    {
        return sql(QStringLiteral("SELECT SUM(C.CREDI - C.DEBIT) FROM CONDIA C WHERE C.BALCO STARTING WITH '%1' AND C.DATAE < '%2'")
                       .arg(U(p), fimDoMes(m)));
    }
    static Money contabilAnterior(const char* p)
    {
        return sql(QStringLiteral("SELECT SUM(C.CREDI - C.DEBIT) FROM CONDIA C WHERE C.BALCO STARTING WITH '%1' AND C.IE < 4")
                       .arg(U(p)));
    }
    static Money caixa(const char* p, bool janeiro)
    {
        return sql(QStringLiteral("SELECT SUM(O.CREDI - O.DEBIT) FROM ORDCAI O JOIN DESCON D ON D.CONTA = O.CONTA "
                                  "WHERE D.BALCO STARTING WITH '%1'%2")
                       .arg(U(p), janeiro ? QStringLiteral(" AND O.DTLAN = '%1-01-01'").arg(kAno) : QString()));
    }
    static QString semReserva(bool mostra, const char* e)
    {
        return mostra ? QString()
                      : QStringLiteral(" AND %1.TPEM <> 'RD' AND NOT EXISTS (SELECT 1 FROM DESPES Z WHERE Z.PKEMP = "
                                       "%1.PKEMPA AND Z.TPEM = 'RD')")
                            .arg(U(e));
    }
    static Money apagar(const char* coluna, int m, bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(A.%1) FROM CALCULA_APAGAR('%2') A JOIN DESPES E ON E.PKEMP = A.PKEMP "
                                  "JOIN DESDIS X ON X.FICHA = A.FICHA WHERE 1 = 1%3")
                       .arg(U(coluna), QDate::fromString(fimDoMes(m), Qt::ISODate).addDays(-1).toString(Qt::ISODate),
                            semReserva(mostra, "E")));
    }
    static Money restos3211(bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E JOIN DESDIS X ON X.FICHA = E.FICHA "
                                  "WHERE X.BALCO STARTING WITH '3211'%1")
                       .arg(semReserva(mostra, "E")));
    }
    // The unpaid commitments at 31 December as the database's own ORDER BY
    // writes them into a file.
    static QByteArray apagarDoBanco(bool mostra)
    {
        QTemporaryDir dir;
        ClientDataSet ds;
        ds.setConnection(&dm->Conexao);
        ds.setCommandText(
            QStringLiteral("SELECT A.*,B.DATAE,B.TPEM,B.EVGRUPO,B.EVCODIGO,B.HISTO,B.DOCUM,B.VENCI,B.PRODU,B.IE,B.DTLIQ,B.LICIT,B.PROC,"
                           "B.REQUI,B.NUMLIC, B.CODLO_ANT, B.CFPRO_ANT, B.CATEC_ANT,C.CFPRO,C.CODLO,C.TIPO AS TIPOFICHA,C.EXTRA,C.BALCO "
                           "FROM CALCULA_APAGAR('12/31/%1') A INNER JOIN DESPES B ON B.PKEMP=A.PKEMP INNER JOIN DESDIS C ON "
                           "C.FICHA=A.FICHA %2ORDER BY B.NEMPG")
                .arg(kAno)
                .arg(mostra ? QString()
                            : QStringLiteral("WHERE (B.TPEM<>'RD') AND (COALESCE(B.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES "
                                             "WHERE DESPES.TPEM='RD')) ")));
        ds.saveQueryToFile(dir.filePath(QStringLiteral("apagar.xml")));
        QFile f(dir.filePath(QStringLiteral("apagar.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file of the data folder as it stands (empty when missing).
    static QByteArray bytes(const QString& nome)
    {
        QFile f(pasta() + nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The files runs compute on or lock, left in the data folder.
    static QStringList sobras()
    {
        return QDir(pasta()).entryList({QStringLiteral("*~*"), QStringLiteral("*.lock"), QStringLiteral("*.tmp")},
                                       QDir::Files | QDir::Hidden);
    }

    // The executive's inputs for four-month period q (or bimester b): a
    // net current revenue of 12,000,000.00 (previous year 10,800,000.00),
    // the personnel series given, the inactive staff 100.00 x month index,
    // the debt copy with 100,000.00 x bimester.
    void entradasExecutivo(int bimestre, Money pessoalJanela, bool anterior = true)
    {
        const int mes = 2 * bimestre;
        escreveRCL(pasta(), bimestre, Meses[mes], mesesIguais(M("12000000")));
        if (anterior)
            escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("10800000")));
        pessoal_ = serie([&](int k) { return k > mes && k <= mes + 12 ? pessoalJanela / 12 : M("450000"); });
        inativos_ = serie([](int k) { return Money::fromUnits(100 * k); });
        escreveDP(pasta(), mes, pessoal_, inativos_);
        escreveDivida(pasta(), QString::number(kAno),
                      {M("100000"), M("200000"), M("300000"), M("400000"), M("500000"), M("600000")}, M("550000"));
    }

    // The inputs of bimesters 2 and 6 and a complete run of the third
    // four-month period: the summary and unpaid commitments it left.
    std::pair<QByteArray, QByteArray> ultimaCompleta()
    {
        entradasExecutivo(2, M("5000000"));
        entradasExecutivo(6, M("6000000"));
        roda(true, 3);
        EXPECT_TRUE(previsto());
        const QByteArray resumo = bytes(QStringLiteral("NORVA_ANXGE.XML")), apagar = bytes(QStringLiteral("NORVA_APAGAR.XML"));
        EXPECT_FALSE(resumo.isEmpty());
        EXPECT_FALSE(apagar.isEmpty());
        return {resumo, apagar};
    }
    // A complete run of bimester 2 after runs that stopped: it replaces the
    // unpaid commitments `apagar` and leaves none of its own files.
    void proximaCompleta(const QByteArray& apagar)
    {
        roda(false, 2);
        ASSERT_TRUE(previsto());
        EXPECT_NE(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagar);
        EXPECT_EQ(sobras(), QStringList());
    }

    // Runs the dialog for a four-month period (q) or a bimester (b).
    void roda(bool quadrimestre, int periodo)
    {
        Form101->RQua->setChecked(quadrimestre);
        Form101->RBim->setChecked(!quadrimestre);
        (quadrimestre ? Form101->combomes : Form101->CBim)->setCurrentIndex(periodo - 1);
        paginas_.clear();
        dlg_.onPreview = [this](Report& rep) { paginas_ = rep.renderText(); };
        previewsAntes_ = dlg_.previews;
        Form101->BtnImprimirClick();
    }
    bool previsto() const { return dlg_.previews == previewsAntes_ + 1; }
    QString texto() const { return paginas_.join(QLatin1Char('\n')); }
    // The printed line holding `trecho`.
    QString linha(const QString& trecho) const { return primeiraLinhaCom(paginas_, trecho); }
    // Whether a printed line begins with `inicio` (a row's caption).
    bool comeca(const QString& inicio) const
    {
        for (const QString& l : texto().split(QLatin1Char('\n')))
            if (l.trimmed().startsWith(inicio))
                return true;
        return false;
    }
    // Types the justification when the editor opens.
    void justifica(const QString& t)
    {
        dlg_.onModal = [this, t](QDialog* d) {
            auto* j = qobject_cast<TFormJustific*>(d);
            if (!j)
                return int(QDialog::Rejected);
            ++justificativas_;
            j->DBMemo1->setPlainText(t);
            j->BitBtn1Click();
            return int(QDialog::Accepted);
        };
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QStringList paginas_;
    int previewsAntes_ = 0;
    int justificativas_ = 0;
    std::array<Money, 24> pessoal_{}, inativos_{};
};

// ---------------------------------------------------------------------------

TEST_F(Gestao, TerceiroQuadrimestreExecutivo)
{
    entradasExecutivo(6, M("6000000"));
    digitaGestao(pasta(), U("00120"), {{U("QUAD3"), M("1200000")}, {U("ANTERIOR"), M("1000000")}});
    digitaGestao(pasta(), U("00080"), {{U("QUAD3"), M("2400000")}});
    digitaGestao(pasta(), U("00150"), {{U("QUAD3"), M("1000")}, {U("ANTERIOR"), M("500")}});
    roda(true, 3);
    ASSERT_TRUE(previsto()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PeriodoGestao, 3);
    EXPECT_FALSE(LimiteUltrapassado);
    EXPECT_EQ(justificativas_, 0);
    EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();

    Resumo r(pasta());
    ASSERT_TRUE(r.ok);
    // Revenue and personnel: 6,000,000.00 of 12,000,000.00 is 50 %; the
    // limits are 51.3 % and 54 % of the revenue.
    EXPECT_EQ(r.v("00010", "VALOR"), M("12000000"));
    EXPECT_EQ(r.v("00010", "VALOR1"), M("10800000"));
    EXPECT_EQ(r.v("00020", "VALOR"), M("6000000"));
    EXPECT_EQ(r.v("00020", "PORC"), M("50"));
    EXPECT_EQ(r.v("00030", "PORC"), M("51.3"));
    EXPECT_EQ(r.v("00030", "VALOR"), M("6156000"));
    EXPECT_EQ(r.v("00040", "PORC"), M("54"));
    EXPECT_EQ(r.v("00040", "VALOR"), M("6480000"));
    EXPECT_EQ(r.v("00050", "VALOR"), Money());
    // Previous year: VALOR1 .. VALOR12 of the month's table, 450,000.00 each.
    EXPECT_EQ(r.v("00020", "VALOR1"), M("5400000"));
    EXPECT_EQ(r.v("00020", "PORC1"), M("50"));
    EXPECT_EQ(r.v("00030", "VALOR1"), M("5540400"));
    EXPECT_EQ(r.v("00040", "VALOR1"), M("5832000"));
    // Inactive staff: VALOR13 .. VALOR24 = 100.00 x (13 .. 24) = 22,200.00.
    EXPECT_EQ(r.v("00070", "VALOR"), soma(inativos_, 13, 24));
    EXPECT_EQ(r.v("00070", "VALOR"), M("22200"));
    EXPECT_EQ(r.v("00070", "PORC"), M("0.185"));
    EXPECT_EQ(r.v("00070", "VALOR1"), M("7800"));
    // Typed limit of 2,400,000.00: 20 %.
    EXPECT_EQ(r.v("00080", "PORC"), M("20"));
    EXPECT_EQ(r.v("00080", "VALOR"), M("2400000"));
    // Debt of bimester 6 and its typed limit (10 %); the previous year's
    // typed 1,000,000.00 is 9.2593 % of 10,800,000.00, which gives back
    // 1,000,004.40 (the percentage keeps four decimals).
    EXPECT_EQ(r.v("00110", "VALOR"), M("600000"));
    EXPECT_EQ(r.v("00110", "PORC"), M("5"));
    EXPECT_EQ(r.v("00110", "VALOR1"), M("550000"));
    EXPECT_EQ(r.v("00110", "PORC1"), M("5.0926"));
    EXPECT_EQ(r.v("00120", "PORC"), M("10"));
    EXPECT_EQ(r.v("00120", "VALOR"), M("1200000"));
    EXPECT_EQ(r.v("00120", "PORC1"), M("9.2593"));
    EXPECT_EQ(r.v("00120", "VALOR1"), M("1000004.4"));
    EXPECT_EQ(r.v("00130", "VALOR"), Money());
    // Balances of the accounting entries up to December, plus typed.
    const Money rcl = M("12000000"), rclAnt = M("10800000");
    EXPECT_EQ(r.v("00150", "VALOR"), contabil("3822", 12) + M("1000"));
    EXPECT_EQ(r.v("00150", "VALOR1"), contabilAnterior("3822") + M("500"));
    EXPECT_EQ(r.v("00190", "VALOR"), contabil("3833", 12) + contabil("3841", 12));
    EXPECT_EQ(r.v("00190", "VALOR1"), contabilAnterior("3833") + contabilAnterior("3841"));
    EXPECT_EQ(r.v("00230", "VALOR"), contabil("341", 12));
    EXPECT_EQ(r.v("00230", "PORC"), pct(contabil("341", 12), rcl));
    EXPECT_EQ(r.v("00270", "VALOR"), contabil("3241", 12));
    EXPECT_EQ(r.v("00270", "VALOR1"), contabilAnterior("3241"));
    EXPECT_NE(r.v("00230", "VALOR"), Money());
    // Cash to date and on 1 January; row 00400 reads 3115 for 1 January.
    struct Caixa {
        const char* id;
        const char* atual;
        const char* janeiro;
    };
    for (const Caixa& c : {Caixa{"00400", "3111", "3115"}, Caixa{"00410", "3112", "3112"}, Caixa{"00420", "3113", "3113"},
                           Caixa{"00430", "3121", "3121"}, Caixa{"00440", "3114", "3114"}}) {
        EXPECT_EQ(r.v(c.id, "VALOR"), caixa(c.atual, false)) << c.id;
        EXPECT_EQ(r.v(c.id, "VALOR1"), caixa(c.janeiro, true)) << c.id;
        EXPECT_EQ(r.v(c.id, "PORC"), pct(caixa(c.atual, false), rcl)) << c.id;
        EXPECT_EQ(r.v(c.id, "PORC1"), pct(caixa(c.janeiro, true), rclAnt)) << c.id;
    }
    EXPECT_EQ(r.v("00450", "VALOR"), caixa("", false));
    EXPECT_EQ(r.v("00450", "VALOR1"), caixa("", true));
    // Unpaid commitments at 31 December; previous column the 3211 commitments.
    EXPECT_EQ(r.v("00470", "VALOR"), apagar("PROCESSADO", 12, true));
    EXPECT_EQ(r.v("00480", "VALOR"), apagar("NPROCESSADO", 12, true));
    EXPECT_EQ(r.v("00490", "VALOR"), apagar("APAGAR", 12, true));
    for (const char* id : {"00470", "00480", "00490"})
        EXPECT_EQ(r.v(id, "VALOR1"), restos3211(true)) << id;
    EXPECT_NE(r.v("00490", "VALOR"), Money());
    // The file of unpaid commitments of the period's end.
    ClientDataSet ap;
    ap.loadFromFile(pasta() + QStringLiteral("NORVA_APAGAR.XML"));
    EXPECT_GT(ap.recordCount(), 0);
    EXPECT_GE(ap.fieldIndex(QStringLiteral("TIPOFICHA")), 0);

    // Printed: every row but the revenue row, period heading, signatures.
    EXPECT_TRUE(texto().contains(U("3º QUADRIMESTRE")));
    EXPECT_TRUE(texto().contains(U("PODER EXECUTIVO MUNICIPAL")));
    EXPECT_TRUE(linha(U("Limite Legal (Art. 20)")).contains(U("6.480.000,00")));
    EXPECT_TRUE(linha(U("Limite Legal (Art. 20)")).contains(U("54,00")));
    EXPECT_TRUE(linha(U("Prudencial")).contains(U("5.540.400,00")));
    EXPECT_TRUE(linha(U("RECEITA CORRENTE")).contains(U("12.000.000,00")));
    EXPECT_FALSE(linha(U("Caixa")).isEmpty());
    EXPECT_FALSE(linha(U("Não Processadas")).isEmpty());
    EXPECT_TRUE(texto().contains(U("José Antônio de Araújo")));
}

TEST_F(Gestao, PrimeiroQuadrimestreExecutivo)
{
    entradasExecutivo(2, M("3000000"));
    digitaGestao(pasta(), U("00120"), {{U("QUAD1"), M("600000")}, {U("QUAD3"), M("99")}});
    roda(true, 1);
    ASSERT_TRUE(previsto()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    Resumo r(pasta());
    // Month 4: window VALOR5 .. VALOR16, debt BIM2, QUAD1, balances to April.
    EXPECT_EQ(r.v("00020", "VALOR"), soma(pessoal_, 5, 16));
    EXPECT_EQ(r.v("00020", "VALOR"), M("3000000"));
    EXPECT_EQ(r.v("00020", "PORC"), M("25"));
    EXPECT_EQ(r.v("00070", "VALOR"), M("12600"));
    EXPECT_EQ(r.v("00110", "VALOR"), M("200000"));
    EXPECT_EQ(r.v("00120", "PORC"), M("5"));
    EXPECT_EQ(r.v("00120", "VALOR"), M("600000"));
    EXPECT_EQ(r.v("00230", "VALOR"), contabil("341", 4));
    EXPECT_EQ(r.v("00270", "VALOR"), contabil("3241", 4));
    EXPECT_EQ(r.v("00270", "VALOR"), M("300000"));
    EXPECT_EQ(r.v("00490", "VALOR"), apagar("APAGAR", 4, true));
    EXPECT_EQ(r.v("00470", "VALOR"), apagar("PROCESSADO", 4, true));
    EXPECT_TRUE(texto().contains(U("1º QUADRIMESTRE")));
    // Rows 00020 to 00290 only.
    EXPECT_FALSE(linha(U("ANTECIPAÇÃO DE RECEITAS")).isEmpty());
    EXPECT_TRUE(linha(U("Caixa")).isEmpty());
    EXPECT_FALSE(comeca(U("MEDIDAS")));
}

// The personnel expense against both limits (executive, revenue
// 12,000,000.00: prudential 6,156,000.00, legal 6,480,000.00).
TEST_F(Gestao, LimitesDePessoal)
{
    struct Caso {
        const char* pessoal;
        bool excede;
        const char* excesso;
        const char* porcExcesso;
    };
    const Caso casos[] = {
        {"6000000", false, "0", "0"},       // 50 %: below both
        {"6156000", false, "0", "0"},       // exactly the prudential limit
        {"6240000", true, "0", "0"},        // 52 %: above the prudential limit only
        {"6480000", true, "0", "0"},        // exactly the legal limit
        {"6600000", true, "120000", "1"},   // 55 %: 120,000.00 above the legal limit
        {"7800000", true, "1320000", "11"}, // 65 %
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pessoal);
        dlg_.messages.clear();
        justificativas_ = 0;
        const QString texto = QStringLiteral("Medidas de contenção para %1").arg(U(c.pessoal));
        justifica(texto);
        entradasExecutivo(6, M(c.pessoal));
        roda(true, 3);
        ASSERT_TRUE(previsto());
        EXPECT_EQ(LimiteUltrapassado, c.excede);
        Resumo r(pasta());
        EXPECT_EQ(r.v("00050", "VALOR"), M(c.excesso));
        EXPECT_EQ(r.v("00050", "PORC"), M(c.porcExcesso));
        EXPECT_EQ(dlg_.texts().contains(kAvisoLimite), c.excede);
        EXPECT_EQ(justificativas_, c.excede ? 1 : 0);
        // The text just typed is printed.
        EXPECT_EQ(this->texto().contains(texto), c.excede);
    }
}

// Amount equal to its limit: no excess; a limit of zero: no excess at all.
TEST_F(Gestao, ExcessoDeOutrosBlocos)
{
    entradasExecutivo(6, M("6000000"));
    escreveDivida(pasta(), QString::number(kAno), {M("0"), M("0"), M("0"), M("0"), M("0"), M("1300000")}, M("0"));
    digitaGestao(pasta(), U("00120"), {{U("QUAD3"), M("1200000")}});
    digitaGestao(pasta(), U("00270"), {{U("QUAD3"), M("50000")}});
    justifica(U("Renegociação da dívida"));
    roda(true, 3);
    ASSERT_TRUE(previsto());
    Resumo r(pasta());
    // Worked order: 1,300,000.00 is 10.8333 %; the limit 10 % is 1,200,000.00.
    EXPECT_EQ(r.v("00110", "PORC"), M("10.8333"));
    EXPECT_EQ(r.v("00130", "VALOR"), M("100000"));
    EXPECT_EQ(r.v("00130", "PORC"), M("0.8333"));
    EXPECT_TRUE(LimiteUltrapassado);
    // No typed limit for the revenue anticipation: no excess whatever the amount.
    EXPECT_EQ(r.v("00290", "VALOR"), Money());
    EXPECT_TRUE(texto().contains(U("Renegociação da dívida")));

    // Equal to the limit.
    escreveDivida(pasta(), QString::number(kAno), {M("0"), M("0"), M("0"), M("0"), M("0"), M("1200000")}, M("0"));
    justificativas_ = 0;
    roda(true, 3);
    ASSERT_TRUE(previsto());
    Resumo r2(pasta());
    EXPECT_EQ(r2.v("00130", "VALOR"), Money());
    EXPECT_FALSE(LimiteUltrapassado);
    EXPECT_EQ(justificativas_, 0);
}

// Limit amounts whose products fall between ten-thousandths: each is the
// revenue times the percentage over 100 rounded to four decimals, halves
// away from zero (figures worked by hand). Revenue 1,000,000.0025 this year
// and 1,000,000.05 the year before.
TEST_F(Gestao, LimitesArredondados)
{
    entradasExecutivo(6, M("300000"));
    std::array<Money, 14> atual{}, anterior{};
    atual[0] = M("1000000.0025");
    anterior[0] = M("1000000.05");
    escreveRCL(pasta(), 6, Meses[12], atual);
    escreveRCL(pastaAnterior(), 6, Meses[12], anterior);
    digitaGestao(pasta(), U("00120"), {{U("QUAD3"), M("20000")}, {U("ANTERIOR"), M("1000")}});
    digitaGestao(pasta(), U("00080"), {{U("QUAD3"), M("10000")}});
    justifica(U("Renegociação da dívida"));
    roda(true, 3);
    ASSERT_TRUE(previsto()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    Resumo r(pasta());
    ASSERT_EQ(r.v("00010", "VALOR"), M("1000000.0025"));
    ASSERT_EQ(r.v("00010", "VALOR1"), M("1000000.05"));

    struct Caso {
        const char* id;
        const char* campo;
        const char* esperado;
    };
    const Caso casos[] = {
        // 1,000,000.0025 x 51.3 % = 513,000.0012825: up.
        {"00030", "VALOR", "513000.0013"},
        // 1,000,000.0025 x 54 % = 540,000.00135: a half, up.
        {"00040", "VALOR", "540000.0014"},
        // 1,000,000.05 x 51.3 % = 513,000.02565: a half, up.
        {"00030", "VALOR1", "513000.0257"},
        {"00040", "VALOR1", "540000.027"},
        // Typed 20,000.00 is 2 % (1.999999995 to four decimals), which
        // gives back 20,000.00005: a half, up.
        {"00120", "PORC", "2"},
        {"00120", "VALOR", "20000.0001"},
        // Typed 1,000.00 the year before is 0.1 %: 1,000.00005, up.
        {"00120", "PORC1", "0.1"},
        {"00120", "VALOR1", "1000.0001"},
        // Typed 10,000.00 is 1 %: 10,000.000025 stays 10,000.0000.
        {"00080", "PORC", "1"},
        {"00080", "VALOR", "10000"},
        // The excess is taken from the rounded limit.
        {"00130", "VALOR", "579999.9999"},
        {"00130", "PORC", "58"},
        {"00130", "VALOR1", "548999.9999"},
        {"00130", "PORC1", "54.9"},
        {"00090", "VALOR", "12200"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(r.v(c.id, c.campo), M(c.esperado)) << c.id << " " << c.campo;
    EXPECT_TRUE(LimiteUltrapassado);
    EXPECT_EQ(justificativas_, 1);
}

TEST_F(Gestao, CamaraTerceiroEPrimeiroQuadrimestre)
{
    struct Caso {
        const char* nome;
        int q;
        const char* pessoal;
        bool excede;
    };
    // 10,000,000.00 typed: prudential 570,000.00, legal 600,000.00.
    const Caso casos[] = {
        {"CÂMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", 3, "582000", true},
        {"Camara Municipal de São João das Palmeiras", 1, "450000", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.q);
        apagaArquivosNorva(pasta());
        cliente(U(c.nome));
        const int mes = 4 * c.q;
        pessoal_ = serie([&](int k) { return k > mes && k <= mes + 12 ? M(c.pessoal) / 12 : M("40000"); });
        escreveDP(pasta(), mes, pessoal_, serie([](int) { return M("10"); }));
        digitaGestao(pasta(), U("00010"),
                     {{QStringLiteral("QUAD%1").arg(c.q), M("10000000")}, {U("ANTERIOR"), M("9600000")}});
        justificativas_ = 0;
        dlg_.messages.clear();
        justifica(U("Justificativa da Câmara"));
        roda(true, c.q);
        ASSERT_TRUE(previsto()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        // No revenue file is needed, and no message about it.
        EXPECT_FALSE(dlg_.texts().join(QLatin1Char('|')).contains(U("RCL")));
        Resumo r(pasta());
        EXPECT_EQ(r.v("00010", "VALOR"), M("10000000"));
        EXPECT_EQ(r.v("00010", "VALOR1"), M("9600000"));
        EXPECT_EQ(r.v("00020", "VALOR"), M(c.pessoal));
        EXPECT_EQ(r.v("00030", "PORC"), M("5.7"));
        EXPECT_EQ(r.v("00030", "VALOR"), M("570000"));
        EXPECT_EQ(r.v("00040", "PORC"), M("6"));
        EXPECT_EQ(r.v("00040", "VALOR"), M("600000"));
        EXPECT_EQ(r.v("00040", "VALOR1"), M("576000"));
        EXPECT_EQ(r.v("00030", "VALOR1"), M("547200"));
        // Previous year: VALOR1 .. VALOR12 of the month's table; for month 12
        // all twelve are 40,000.00 (5 % of 9,600,000.00).
        EXPECT_EQ(r.v("00020", "VALOR1"), soma(pessoal_, 1, 12));
        if (c.q == 3) {
            EXPECT_EQ(r.v("00020", "VALOR1"), M("480000"));
            EXPECT_EQ(r.v("00020", "PORC1"), M("5"));
        }
        EXPECT_EQ(LimiteUltrapassado, c.excede);
        EXPECT_EQ(justificativas_, c.excede ? 1 : 0);
        EXPECT_TRUE(texto().contains(U("PODER LEGISLATIVO MUNICIPAL")));
        // Chamber rows: personnel block, then the year-end rows in period 3.
        EXPECT_FALSE(linha(U("DESPESAS TOTAIS COM PESSOAL")).isEmpty());
        EXPECT_FALSE(linha(U("DESPESA LÍQUIDA COM INATIVOS")).isEmpty());
        EXPECT_TRUE(linha(U("DÍVIDA CONSOLIDADA")).isEmpty());
        EXPECT_TRUE(comeca(U("MEDIDAS")));
        EXPECT_EQ(comeca(U("DISPONIBILIDADES FINANCEIRAS")), c.q == 3);
        EXPECT_EQ(linha(U("Caixa")).isEmpty(), c.q != 3);
    }
}

TEST_F(Gestao, Bimestre)
{
    // Bimester 3: month 6, window VALOR7 .. VALOR18, revenue file 3, debt BIM3;
    // typed figures count only in four-month mode.
    entradasExecutivo(3, M("6600000"));
    digitaGestao(pasta(), U("00120"), {{U("QUAD1"), M("10")}, {U("QUAD2"), M("10")}, {U("QUAD3"), M("10")}});
    digitaGestao(pasta(), U("00150"), {{U("QUAD2"), M("777")}});
    FrmImprime->Edit1->setText(pasta() + QStringLiteral("BRIX2006.FDB")); // any existing file
    justifica(U("x"));
    roda(false, 3);
    ASSERT_TRUE(previsto()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    Resumo r(pasta());
    EXPECT_EQ(r.v("00020", "VALOR"), soma(pessoal_, 7, 18));
    EXPECT_EQ(r.v("00110", "VALOR"), M("300000"));
    EXPECT_EQ(r.v("00120", "PORC"), Money());
    EXPECT_EQ(r.v("00120", "VALOR"), Money());
    EXPECT_EQ(r.v("00150", "VALOR"), contabil("3822", 6));
    EXPECT_EQ(r.v("00490", "VALOR"), apagar("APAGAR", 6, true));
    // 55 % of the revenue is still above the personnel limit.
    EXPECT_EQ(r.v("00050", "VALOR"), M("120000"));
    EXPECT_TRUE(texto().contains(U("3º BIMESTRE")));
    // Bimesters 1 to 5 print rows 00020 to 00290; never the export question.
    EXPECT_TRUE(linha(U("Caixa")).isEmpty());
    EXPECT_FALSE(dlg_.texts().contains(U("Deseja Exportar os Dados para a Planilha do TCE ?")));

    // Bimester 6, the year's end, prints the year-end rows.
    entradasExecutivo(6, M("6000000"));
    roda(false, 6);
    ASSERT_TRUE(previsto());
    EXPECT_FALSE(linha(U("Caixa")).isEmpty());
    EXPECT_FALSE(linha(U("Não Processadas")).isEmpty());
    // The same after the hidden four-month list was left on another period.
    Form101->combomes->setCurrentIndex(0);
    roda(false, 6);
    ASSERT_TRUE(previsto());
    EXPECT_FALSE(linha(U("Caixa")).isEmpty());
    Form101->combomes->setCurrentIndex(2);
    roda(false, 2);
    entradasExecutivo(2, M("6000000"));
    roda(false, 2);
    ASSERT_TRUE(previsto());
    EXPECT_TRUE(linha(U("Caixa")).isEmpty());
}

// Each refusal ends the run with its message and leaves the summary and the
// unpaid commitments of the earlier complete run as they were, byte for
// byte, and no file of its own.
TEST_F(Gestao, Recusas)
{
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        bool quadrimestre;
        int periodo;
        QString mensagem;
    };
    const QString mod3 = U("Calcule primeiramente o \"MOD 3 - RECEITA CORRENTE LIQUIDA\" do bimestre ");
    const Caso casos[] = {
        {"sem receita", [&] { QFile::remove(pasta() + QStringLiteral("NORVA_RCL6.XML")); }, true, 3, mod3 + U("6")},
        {"receita de outro mes",
         [&] { escreveRCL(pasta(), 6, U("Outubro"), mesesIguais(M("12000000"))); }, true, 3, mod3 + U("6º")},
        {"sem pessoal", [&] { QFile::remove(pasta() + QStringLiteral("NORVA_DP12.XML")); }, true, 3,
         U("Calcule primeiramente o \"Anexo 1 - MOD 10 - DESPESAS COM PESSOAL E PREVIDENCIÁRIAS\" do mês 12")},
        {"receita zero", [&] { escreveRCL(pasta(), 6, U("Dezembro"), mesesIguais(Money())); }, true, 3,
         U("O valor da RECEITA CORRENTE LIQUIDA do relatorio \"Demonstrativo III\" não foi encontrado! Verifique se as "
           "receitas foram digitadas!")},
        {"sem quadrimestre", [] {}, true, 0, U("Especifique o Quadrimestre!")},
        {"sem bimestre", [] {}, false, 0, U("Especifique o Bimestre!")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        entradasExecutivo(6, M("6000000"));
        roda(true, 3);
        ASSERT_TRUE(previsto());
        ASSERT_FALSE(Resumo(pasta()).vazio());
        const QByteArray resumo = bytes(QStringLiteral("NORVA_ANXGE.XML"));
        const QByteArray apagar = bytes(QStringLiteral("NORVA_APAGAR.XML"));
        ASSERT_FALSE(apagar.isEmpty());
        c.prepara();
        dlg_.messages.clear();
        roda(c.quadrimestre, c.periodo);
        EXPECT_FALSE(previsto());
        EXPECT_EQ(dlg_.texts().value(dlg_.texts().size() - 1), c.mensagem) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
        EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagar);
        EXPECT_EQ(sobras(), QStringList());
    }
    // Bimester 1 names month 2.
    dlg_.messages.clear();
    escreveRCL(pasta(), 1, U("Fevereiro"), mesesIguais(M("12000000")));
    roda(false, 1);
    EXPECT_EQ(dlg_.texts().value(0),
              U("Calcule primeiramente o \"Anexo 1 - MOD 10 - DESPESAS COM PESSOAL E PREVIDENCIÁRIAS\" do mês 2"));
    // Four-month period 2 asks for the revenue of bimester 4.
    dlg_.messages.clear();
    roda(true, 2);
    EXPECT_EQ(dlg_.texts().value(0), mod3 + U("4"));
}

TEST_F(Gestao, CamaraSemReceitaSimENao)
{
    cliente(U("CÂMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    pessoal_ = serie([](int) { return M("50000"); });
    escreveDP(pasta(), 12, pessoal_, pessoal_);
    for (const int resposta : {int(ui::No), int(ui::Yes)}) {
        SCOPED_TRACE(resposta);
        dlg_.messages.clear();
        dlg_.answers = {resposta};
        QString relato;
        int telas = 0;
        dlg_.onModal = [&](QDialog* d) {
            if (auto* t = d->findChild<TFrmDigitacao*>()) {
                ++telas;
                relato = t->relato->text();
            }
            return int(QDialog::Rejected);
        };
        roda(true, 3);
        // Either answer goes on to the report.
        ASSERT_TRUE(previsto());
        const auto pergunta = std::find_if(dlg_.messages.begin(), dlg_.messages.end(),
                                           [](const ui::ScriptedDialogs::Message& m) { return m.text == kPerguntaCamara; });
        ASSERT_NE(pergunta, dlg_.messages.end());
        EXPECT_EQ(pergunta->caption, U("Confirma?"));
        EXPECT_EQ(pergunta->buttons, ui::Yes | ui::No);
        EXPECT_EQ(telas, resposta == ui::Yes ? 1 : 0);
        if (resposta == ui::Yes)
            EXPECT_EQ(relato, U("2- Relatório de Gestão Fiscal"));
        // Nothing divides by the zero revenue: no percentage of the expense,
        // no limit values, no excess; the legal percentages still print.
        Resumo r(pasta());
        EXPECT_TRUE(r.nulo("00020", "PORC"));
        EXPECT_EQ(r.v("00020", "VALOR"), M("600000"));
        EXPECT_EQ(r.v("00030", "VALOR"), Money());
        EXPECT_EQ(r.v("00040", "VALOR"), Money());
        EXPECT_EQ(r.v("00040", "PORC"), M("6"));
        EXPECT_EQ(r.v("00050", "VALOR"), Money());
        EXPECT_EQ(r.v("00070", "PORC"), Money());
        EXPECT_FALSE(LimiteUltrapassado);
        EXPECT_TRUE(linha(U("Limite Legal (Art. 20)")).contains(U("6,00")));
    }
    // In bimester mode a chamber's revenue is always zero: the question again.
    dlg_.messages.clear();
    dlg_.answers = {ui::No};
    escreveDP(pasta(), 4, pessoal_, pessoal_);
    roda(false, 2);
    ASSERT_TRUE(previsto());
    EXPECT_TRUE(dlg_.texts().contains(kPerguntaCamara));
}

TEST_F(Gestao, ColunaDoAnoAnterior)
{
    // With the previous year's revenue file.
    entradasExecutivo(6, M("6000000"));
    roda(true, 3);
    ASSERT_TRUE(previsto());
    EXPECT_FALSE(dlg_.texts().contains(kAvisoRclAnterior));
    EXPECT_EQ(Resumo(pasta()).v("00010", "VALOR1"), M("10800000"));
    EXPECT_EQ(RCLAnterior, M("10800000"));

    // Without it: a warning, and the typed annex-3 figures of the year before.
    QFile::remove(pastaAnterior() + QStringLiteral("NORVA_RCL6.XML"));
    std::array<Money, 12> meses;
    for (int k = 0; k < 12; ++k)
        meses[k] = Money::fromUnits(800000 + 1000 * k);
    escreveAnexo3Digitado(pasta(), QString::number(kAno - 1), meses);
    dlg_.messages.clear();
    roda(true, 3);
    ASSERT_TRUE(previsto());
    EXPECT_TRUE(dlg_.texts().contains(kAvisoRclAnterior));
    Resumo r(pasta());
    EXPECT_EQ(r.v("00010", "VALOR1"), M("9666000"));
    EXPECT_EQ(r.v("00020", "VALOR1"), M("5400000"));
    // 5,400,000.00 / 9,666,000.00 = 55.8659 %; the limit 54 % is 5,219,640.00.
    EXPECT_EQ(r.v("00020", "PORC1"), M("55.8659"));
    EXPECT_EQ(r.v("00040", "VALOR1"), M("5219640"));
    EXPECT_EQ(r.v("00050", "VALOR1"), M("180360"));
    // The previous year never sets the flag.
    EXPECT_FALSE(LimiteUltrapassado);

    // Neither file: the warning and a zero revenue; nothing divides.
    QFile::remove(pasta() + QStringLiteral("NORVA_Anexo3_2005.xml"));
    dlg_.messages.clear();
    roda(true, 3);
    ASSERT_TRUE(previsto());
    Resumo r2(pasta());
    EXPECT_EQ(r2.v("00010", "VALOR1"), Money());
    EXPECT_TRUE(r2.nulo("00020", "PORC1"));
    EXPECT_EQ(r2.v("00040", "VALOR1"), Money());
    EXPECT_EQ(r2.v("00040", "PORC1"), M("54"));

    // Without the previous year's database the report is the same: the
    // previous column reads files and the year's own entries.
    escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("10800000")));
    const QString banco = env_->previousDatabase();
    dm->ConexaoAnt.close();
    ASSERT_TRUE(QFile::rename(banco, banco + QStringLiteral(".fora")));
    roda(true, 3);
    QFile::rename(banco + QStringLiteral(".fora"), banco);
    ASSERT_TRUE(previsto());
    Resumo r3(pasta());
    EXPECT_EQ(r3.v("00010", "VALOR1"), M("10800000"));
    EXPECT_EQ(r3.v("00150", "VALOR1"), contabilAnterior("3822"));
    EXPECT_EQ(r3.v("00400", "VALOR1"), caixa("3115", true));

    // Without the typed-figures file (bimester mode): typed figures alone.
    QFile::remove(pasta() + QStringLiteral("NORVA_ANXGED.XML"));
    entradasExecutivo(3, M("6000000"));
    roda(false, 3);
    ASSERT_TRUE(previsto());
    Resumo r4(pasta());
    EXPECT_FALSE(QFile::exists(pasta() + QStringLiteral("NORVA_ANXGED.XML")));
    EXPECT_EQ(r4.v("00010", "VALOR1"), Money());
    EXPECT_EQ(r4.v("00150", "VALOR1"), Money());
    EXPECT_EQ(r4.v("00040", "PORC1"), M("54"));
}

TEST_F(Gestao, SemALinhaDePessoalDoAnoAnterior)
{
    entradasExecutivo(6, M("6000000"));
    digitaGestao(pasta(), U("00020"), {{U("ANTERIOR"), M("540000")}});
    // The month's personnel table without its personnel row (00170), which
    // holds both the period's and the previous year's months.
    ClientDataSet dp;
    dp.loadFromFile(pasta() + QStringLiteral("NORVA_DP12.XML"));
    ASSERT_TRUE(dp.locate(QStringLiteral("ID"), Value(U("00170"))));
    dp.deleteRecord();
    dp.saveToFile();
    roda(true, 3);
    // Neither column is printed from a row that is not there: one message
    // naming the file and the report to run again, and no preview.
    EXPECT_FALSE(previsto());
    ASSERT_EQ(dlg_.texts().size(), 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dlg_.texts().first().contains(QStringLiteral("NORVA_DP12.XML")));
    EXPECT_TRUE(dlg_.texts().first().endsWith(U("Calcule novamente o Despesa com Pessoal para o Mes 12")));
}

// An executive's run without annex 5's debt copy does not print a debt it
// could not read: the message names the file and the annex to run again.
TEST_F(Gestao, SemCopiaDaDividaDoAnexo5)
{
    entradasExecutivo(6, M("6000000"));
    QFile::remove(pasta() + QStringLiteral("NORVA_Anexo5_Especificacao_2006_2.XML"));
    digitaGestao(pasta(), U("00110"), {{U("QUAD3"), M("1234.56")}});
    roda(true, 3);
    EXPECT_FALSE(previsto());
    const QString aviso = U("O Arquivo NORVA_Anexo5_Especificacao_2006_2.XML, não foi encontrado") + QChar(13) +
                          U("Para obter este resultado Calcule novamente o Anexo 5 do  Bimestre : 06");
    EXPECT_EQ(dlg_.texts(), QStringList{aviso});
    EXPECT_FALSE(Resumo(pasta()).ok);
    EXPECT_EQ(sobras(), QStringList());
}

// A result file, or the file of typed figures, that cannot be read whole,
// lacks the row read or holds it twice, holds a figure out of range or an
// empty one where a figure is read, is not a regular file, or has a twin
// whose name differs only in letter case is refused as a missing result
// would be (never read as zeros): a message naming the file (both, for
// twins) and what to run again or check, no preview, and the summary of the
// earlier complete run as it was. A negative revenue is refused as a zero
// one, a negative personnel expense with its own message; a negative debt is
// a debt, and an empty typed figure is a zero one.
TEST_F(Gestao, ArquivosDeResultadoEstragados)
{
    enum Estrago { Truncado, SemLinha, TipoErrado, Enorme, Negativo, Vazio, Duplicado, OutraGrafia, Fifo, DevZero };
    const char* const nomes[] = {"truncado",        "sem a linha",  "campo de texto", "valor enorme",
                                 "negativo",        "valor vazio",  "linha duplicada", "outra grafia ao lado",
                                 "FIFO no lugar",   "/dev/zero no lugar"};
    struct Arquivo {
        const char* nome;
        const char* linha;
        const char* campo;
        QString acao;
    };
    const Arquivo rcl{"NORVA_RCL6.XML", "00300", "MES",
                      U("Calcule primeiramente o \"MOD 3 - RECEITA CORRENTE LIQUIDA\" do bimestre 6")};
    const Arquivo dp{"NORVA_DP12.XML", "00170", "VALOR24", U("Calcule novamente o Despesa com Pessoal para o Mes 12")};
    const Arquivo divida{"NORVA_Anexo5_Especificacao_2006_2.XML", "00060", "BIM6",
                         U("Calcule novamente o Anexo 5  Bimestre : 06")};
    // The other fields read: the previous year's personnel (VALOR1 ..
    // VALOR12) and the inactive staff's row, both columns; the previous
    // year's debt.
    const Arquivo dpAnterior{dp.nome, "00170", "VALOR1", dp.acao};
    const Arquivo inativos{dp.nome, "00250", "VALOR13", dp.acao};
    const Arquivo inativosAnterior{dp.nome, "00250", "VALOR12", dp.acao};
    const Arquivo dividaAnterior{divida.nome, "00060", "EXERCICIO_ANTERIOR", divida.acao};
    // The typed figures: the debt limit of 1,200,000.00 (10 % of the
    // revenue) that a debt of 1,300,000.00 exceeds.
    const Arquivo digitado{"NORVA_ANXGED.XML", "00120", "QUAD3",
                           U("Confira os valores digitados em \"Gestão Fiscal\", anexo 10")};
    struct Caso {
        const Arquivo* arquivo;
        Estrago estrago;
        bool previsto;
        QString mensagem; // empty: the file's name and its action
    };
    const QString semReceita = U("O valor da RECEITA CORRENTE LIQUIDA do relatorio \"Demonstrativo III\" não foi "
                                 "encontrado! Verifique se as receitas foram digitadas!");
    std::vector<Caso> casos;
    for (const Arquivo* a : {&rcl, &dp, &divida, &digitado})
        for (Estrago e : {Truncado, SemLinha, TipoErrado, Enorme})
            casos.push_back({a, e, false, {}});
    casos.push_back({&rcl, Negativo, false, semReceita});
    casos.push_back({&dp, Negativo, false, {}});
    casos.push_back({&divida, Negativo, true, {}});
    for (const Arquivo* a : {&rcl, &dp, &dpAnterior, &inativos, &inativosAnterior, &divida, &dividaAnterior})
        casos.push_back({a, Vazio, false, {}});
    casos.push_back({&digitado, Vazio, true, {}});
    for (const Arquivo* a : {&rcl, &dp, &divida, &digitado})
        for (Estrago e : {Duplicado, OutraGrafia, Fifo, DevZero})
            casos.push_back({a, e, false, {}});

    // The summary of a complete run, put back before each case.
    entradasExecutivo(6, M("6000000"));
    roda(true, 3);
    ASSERT_TRUE(previsto());
    QFile bom(pasta() + QStringLiteral("NORVA_ANXGE.XML"));
    ASSERT_TRUE(bom.open(QIODevice::ReadOnly));
    const QByteArray resumoBom = bom.readAll();
    bom.close();

    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.arquivo->nome) + " " + nomes[c.estrago]);
        entradasExecutivo(6, M("6000000"));
        QFile::remove(pasta() + QStringLiteral("NORVA_ANXGED.XML"));
        if (c.arquivo == &digitado) {
            escreveDivida(pasta(), QString::number(kAno), {M("0"), M("0"), M("0"), M("0"), M("0"), M("1300000")}, M("0"));
            digitaGestao(pasta(), U("00120"), {{U("QUAD3"), M("1200000")}});
            digitaGestao(pasta(), U("00080"), {{U("QUAD3"), M("2400000")}});
            digitaGestao(pasta(), U("00150"), {{U("QUAD3"), M("1000")}});
        }
        {
            QFile f(pasta() + QStringLiteral("NORVA_ANXGE.XML"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(resumoBom);
        }
        const QString arquivo = pasta() + U(c.arquivo->nome);
        const QString campo = U(c.arquivo->campo);
        // An older copy beside the file, its name in other letters.
        const QString gemeo = pasta() + U(c.arquivo->nome).chopped(3) + QStringLiteral("xml");
        switch (c.estrago) {
        case OutraGrafia:
            ASSERT_TRUE(QFile::copy(arquivo, gemeo));
            break;
        case Fifo:
            ASSERT_TRUE(QFile::remove(arquivo));
            ASSERT_EQ(::mkfifo(QFile::encodeName(arquivo).constData(), 0644), 0);
            break;
        case DevZero:
            ASSERT_TRUE(QFile::remove(arquivo));
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), arquivo));
            break;
        case Truncado: {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray b = f.readAll();
            f.close();
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b.left(b.size() / 2));
            break;
        }
        case TipoErrado: {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray b = f.readAll();
            f.close();
            const QByteArray de = "attrname=\"" + campo.toLatin1() + "\" fieldtype=\"r8\" SUBTYPE=\"Money\"";
            ASSERT_TRUE(b.contains(de));
            b.replace(de, "attrname=\"" + campo.toLatin1() + "\" fieldtype=\"string\" WIDTH=\"20\"");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b);
            break;
        }
        default: {
            ClientDataSet ds;
            ds.loadFromFile(arquivo);
            ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(c.arquivo->linha))));
            if (c.estrago == SemLinha) {
                ds.deleteRecord();
            } else if (c.estrago == Vazio) {
                ds.edit();
                ds.fieldByName(campo).clear();
                ds.post();
            } else if (c.estrago == Duplicado) {
                // The row again after it, with other figures.
                std::vector<Value> v;
                for (const FieldDef& d : ds.fieldDefs())
                    v.push_back(d.type == FieldType::Money ? Value(M("777")) : ds.fieldByName(d.name).value());
                ds.append();
                for (size_t k = 0; k < v.size(); ++k)
                    ds.fieldByName(ds.fieldDefs()[k].name).setValue(v[k]);
                ds.post();
            } else {
                ds.edit();
                for (const FieldDef& d : ds.fieldDefs()) {
                    if (d.type != FieldType::Money)
                        continue;
                    Field f = ds.fieldByName(d.name);
                    if (c.estrago == Enorme && d.name == campo)
                        f.setAsMoney(M("50000000000000"));
                    else if (c.estrago == Negativo)
                        f.setAsMoney(f.isNull() || f.asMoney().isZero() ? M("-1000") : -f.asMoney());
                }
                ds.post();
            }
            ds.saveToFile();
        }
        }
        dlg_.messages.clear();
        roda(true, 3);
        const QStringList textos = dlg_.texts();
        // Nothing of the case is left for the next.
        QFile::remove(gemeo);
        if (c.estrago == Fifo || c.estrago == DevZero)
            QFile::remove(arquivo);
        EXPECT_EQ(previsto(), c.previsto);
        if (c.previsto) {
            if (c.arquivo == &divida) {
                // The negative debt as annex 5 left it.
                EXPECT_EQ(Resumo(pasta()).v("00110", "VALOR"), M("-600000"));
                EXPECT_TRUE(textos.isEmpty()) << textos.join(QLatin1Char('|')).toStdString();
            } else {
                // The typed debt limit left empty: none, so no excess over it.
                EXPECT_EQ(Resumo(pasta()).v("00120", "VALOR"), Money());
                EXPECT_EQ(Resumo(pasta()).v("00130", "VALOR"), Money());
                EXPECT_FALSE(textos.join(QLatin1Char('|')).contains(U(c.arquivo->nome)))
                    << textos.join(QLatin1Char('|')).toStdString();
            }
            continue;
        }
        ASSERT_EQ(textos.size(), 1) << textos.join(QLatin1Char('|')).toStdString();
        const QString m = textos.first();
        if (!c.mensagem.isEmpty()) {
            EXPECT_EQ(m, c.mensagem);
        } else if (c.estrago == OutraGrafia) {
            EXPECT_TRUE(m.contains(U(c.arquivo->nome))) << m.toStdString();
            EXPECT_TRUE(m.contains(QFileInfo(gemeo).fileName())) << m.toStdString();
        } else {
            EXPECT_TRUE(m.contains(U(c.arquivo->nome))) << m.toStdString();
            EXPECT_TRUE(m.contains(c.arquivo->acao)) << m.toStdString();
        }
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumoBom);
        EXPECT_EQ(sobras(), QStringList());
    }
}

// The previous year's revenue file spoiled: as when it is missing, a warning
// (naming the file) and the typed annex-3 figures of that year. A negative
// revenue in it, as this year's, and a twin of it whose name differs only in
// letter case end the run, naming the file (both twins); so does a spoiled
// or negative typed file: no revenue is printed that was not read.
TEST_F(Gestao, RclDoAnoAnteriorEstragada)
{
    std::array<Money, 12> meses;
    for (int k = 0; k < 12; ++k)
        meses[k] = Money::fromUnits(800000 + 1000 * k);
    const QString arquivo = pastaAnterior() + QStringLiteral("NORVA_RCL6.XML");
    const QString gemeo = pastaAnterior() + QStringLiteral("NORVA_RCL6.xml");
    // Row 00300 of the file rewritten by `muda`.
    auto linha300 = [&](const std::function<void(ClientDataSet&)>& muda) {
        ClientDataSet ds;
        ds.loadFromFile(arquivo);
        ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(U("00300"))));
        muda(ds);
        ds.saveToFile();
    };
    struct Caso {
        const char* nome;
        std::function<void()> estraga;
        QString recusa; // empty: the warning and the typed figures
    };
    const QString acao = U("favor efetuar o calculo do ultimo Bimestre do Exercicio Anterior.");
    const Caso casos[] = {
        {"truncado", [&] {
             QFile f(arquivo);
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"sem a linha", [&] { escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("10800000")), false); }},
        {"valor enorme", [&] {
             std::array<Money, 14> v = mesesIguais(M("10800000"));
             v[3] = M("50000000000000");
             escreveRCL(pastaAnterior(), 6, Meses[12], v);
         }},
        {"valor vazio", [&] {
             linha300([](ClientDataSet& ds) {
                 ds.edit();
                 ds.fieldByName(QStringLiteral("MES7")).clear();
                 ds.post();
             });
         }},
        {"linha duplicada", [&] {
             linha300([](ClientDataSet& ds) {
                 ds.append();
                 ds.fieldByName(QStringLiteral("ID")).setAsString(U("00300"));
                 ds.fieldByName(QStringLiteral("MES")).setAsMoney(M("-5000000"));
                 ds.post();
             });
         }},
        {"FIFO no lugar", [&] {
             ASSERT_TRUE(QFile::remove(arquivo));
             ASSERT_EQ(::mkfifo(QFile::encodeName(arquivo).constData(), 0644), 0);
         }},
        {"/dev/zero no lugar", [&] {
             ASSERT_TRUE(QFile::remove(arquivo));
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), arquivo));
         }},
        {"negativa", [&] { escreveRCL(pastaAnterior(), 6, Meses[12], mesesIguais(M("-1200"))); },
         U("NORVA_RCL6.XML é negativa: -1.200,00 : ") + acao},
        {"outra grafia ao lado", [&] { ASSERT_TRUE(QFile::copy(arquivo, gemeo)); }, U("NORVA_RCL6.xml")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(arquivo);
        QFile::remove(gemeo);
        entradasExecutivo(6, M("6000000"));
        escreveAnexo3Digitado(pasta(), QString::number(kAno - 1), meses);
        const QByteArray resumo = bytes(QStringLiteral("NORVA_ANXGE.XML"));
        c.estraga();
        dlg_.messages.clear();
        roda(true, 3);
        const QStringList textos = dlg_.texts();
        QFile::remove(arquivo);
        QFile::remove(gemeo);
        ASSERT_EQ(textos.size(), 1) << textos.join(QLatin1Char('|')).toStdString();
        if (!c.recusa.isEmpty()) {
            EXPECT_FALSE(previsto());
            EXPECT_TRUE(textos.first().contains(c.recusa)) << textos.first().toStdString();
            EXPECT_TRUE(textos.first().contains(U("NORVA_RCL6.XML"))) << textos.first().toStdString();
            EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
            EXPECT_EQ(sobras(), QStringList());
            continue;
        }
        ASSERT_TRUE(previsto());
        EXPECT_TRUE(textos.first().contains(QStringLiteral("NORVA_RCL6.XML"))) << textos.first().toStdString();
        EXPECT_TRUE(textos.first().endsWith(kAvisoRclAnterior));
        EXPECT_EQ(Resumo(pasta()).v("00010", "VALOR1"), M("9666000"));
    }
    // Without the file, the typed figures negative: the run ends naming them.
    for (int k = 0; k < 12; ++k)
        meses[k] = k == 11 ? M("-9000000") : Money::fromUnits(1000);
    escreveAnexo3Digitado(pasta(), QString::number(kAno - 1), meses);
    {
        const QByteArray resumo = bytes(QStringLiteral("NORVA_ANXGE.XML"));
        dlg_.messages.clear();
        roda(true, 3);
        EXPECT_FALSE(previsto());
        ASSERT_EQ(dlg_.texts().size(), 2) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dlg_.texts().first(), kAvisoRclAnterior);
        EXPECT_TRUE(dlg_.texts().last().contains(U("NORVA_Anexo3_2005.xml é negativa: -8.989.000,00")))
            << dlg_.texts().last().toStdString();
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
    }
    for (int k = 0; k < 12; ++k)
        meses[k] = Money::fromUnits(800000 + 1000 * k);
    escreveAnexo3Digitado(pasta(), QString::number(kAno - 1), meses);
    // The typed figures spoiled too.
    QFile t(pasta() + QStringLiteral("NORVA_Anexo3_2005.xml"));
    ASSERT_TRUE(t.resize(t.size() / 2));
    const QByteArray resumo = bytes(QStringLiteral("NORVA_ANXGE.XML"));
    dlg_.messages.clear();
    roda(true, 3);
    EXPECT_FALSE(previsto());
    ASSERT_EQ(dlg_.texts().size(), 2) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dlg_.texts().last().contains(QStringLiteral("NORVA_Anexo3_2005.xml"))) << dlg_.texts().last().toStdString();
    EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
}

// Every spelling of a chamber's name gives the chamber's report: the
// legislative power, its limits, its typed revenue; no request for annex 3
// or annex 5.
TEST_F(Gestao, CamaraEmQualquerGrafia)
{
    pessoal_ = serie([](int) { return M("40000"); });
    escreveDP(pasta(), 12, pessoal_, serie([](int) { return M("10"); }));
    digitaGestao(pasta(), U("00010"), {{U("QUAD3"), M("10000000")}, {U("ANTERIOR"), M("9600000")}});
    for (const char* nome : {"Câmara Municipal de São João", "CÂMARA MUNICIPAL DE SÃO JOÃO", "câmara municipal de são joão",
                             "Camara Municipal de São João", "CAMARA MUNICIPAL DE SÃO JOÃO"}) {
        SCOPED_TRACE(nome);
        cliente(U(nome));
        dlg_.messages.clear();
        roda(true, 3);
        ASSERT_TRUE(previsto());
        EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texto().contains(U("PODER LEGISLATIVO MUNICIPAL")));
        Resumo r(pasta());
        EXPECT_EQ(r.v("00010", "VALOR"), M("10000000"));
        EXPECT_EQ(r.v("00040", "PORC"), M("6"));
        EXPECT_EQ(r.v("00030", "PORC"), M("5.7"));
        EXPECT_EQ(r.v("00040", "VALOR"), M("600000"));
    }
}

TEST_F(Gestao, CompromissosDeReserva)
{
    Money com[3], sem[3];
    for (const bool mostra : {true, false}) {
        reserva(mostra);
        FrmImprime->FormShow();
        entradasExecutivo(6, M("6000000"));
        roda(true, 3);
        ASSERT_TRUE(previsto());
        Resumo r(pasta());
        EXPECT_EQ(r.v("00470", "VALOR"), apagar("PROCESSADO", 12, mostra));
        EXPECT_EQ(r.v("00480", "VALOR"), apagar("NPROCESSADO", 12, mostra));
        EXPECT_EQ(r.v("00490", "VALOR"), apagar("APAGAR", 12, mostra));
        EXPECT_EQ(r.v("00490", "VALOR1"), restos3211(mostra));
        EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagarDoBanco(mostra));
        Money* v = mostra ? com : sem;
        v[0] = r.v("00490", "VALOR");
        v[1] = r.v("00490", "VALOR1");
    }
    EXPECT_NE(com[0], sem[0]) << "the generated year has unpaid reserve commitments";
    EXPECT_NE(com[1], sem[1]);
    reserva(true);
}

// The unpaid commitments' descriptions (a text BLOB) come with their rows,
// not one BLOB read per row, and the file holds them exactly as the BLOBs
// read one by one give them: no description, an empty one, every character
// of the column's character set with XML's own and line breaks, and one
// longer than a VARCHAR holds (the statement then goes again with the BLOB).
TEST_F(Gestao, DescricoesDosEmpenhosComAsLinhas)
{
    std::vector<int> pkemps;
    {
        ClientDataSet ds;
        ds.setConnection(&dm->Conexao);
        ds.setCommandText(QStringLiteral("SELECT A.PKEMP FROM CALCULA_APAGAR('%1-12-31') A WHERE A.APAGAR > 0 ORDER BY A.PKEMP ROWS 4").arg(kAno));
        ds.open();
        for (ds.first(); !ds.eof(); ds.next())
            pkemps.push_back(ds.field(0).value().toInt());
    }
    ASSERT_EQ(pkemps.size(), 4u);
    // The descriptions as they are, put back whatever happens.
    std::vector<Value> antes;
    for (int pk : pkemps)
        antes.push_back(dm->Conexao.selectValue(QStringLiteral("SELECT PRODU FROM DESPES WHERE PKEMP = ?"), {Value(int32_t(pk))}));
    struct Repoe {
        std::vector<int>& pks;
        std::vector<Value>& valores;
        ~Repoe()
        {
            for (size_t i = 0; i < pks.size(); ++i)
                dm->Conexao.execute(QStringLiteral("UPDATE DESPES SET PRODU = ? WHERE PKEMP = ?"), {valores[i], Value(int32_t(pks[i]))});
        }
    } repoe{pkemps, antes};

    QString todos;
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c >= 0x7F && c < 0xA0)
            continue;
        todos += QChar(c);
    }
    todos += U("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ <&>\"' \r\n\tfim  ");
    const QString longa = QString(8000, QLatin1Char('x')) + U("ção");
    const std::vector<std::pair<int, Value>> descricoes = {
        {0, Value()}, {1, Value(QString())}, {2, Value(todos)}, {3, Value(longa)}};
    for (const auto& [i, v] : descricoes)
        dm->Conexao.execute(QStringLiteral("UPDATE DESPES SET PRODU = ? WHERE PKEMP = ?"), {v, Value(int32_t(pkemps[size_t(i)]))});

    auto confere = [&](bool semBlobs) {
        FrmImprime->FormShow();
        entradasExecutivo(6, M("6000000"));
        const long long blobs = SqlConnection::blobsRead();
        roda(true, 3);
        ASSERT_TRUE(previsto());
        const long long lidos = SqlConnection::blobsRead() - blobs;
        const QByteArray arquivo = bytes(QStringLiteral("NORVA_APAGAR.XML"));
        EXPECT_EQ(arquivo, apagarDoBanco(true));
        EXPECT_TRUE(arquivo.contains(QStringLiteral("xxxção").toUtf8()));
        EXPECT_TRUE(arquivo.contains(QByteArrayLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"Text\"")));
        ClientDataSet ap;
        ap.loadFromFile(pasta() + QStringLiteral("NORVA_APAGAR.XML"));
        ASSERT_TRUE(ap.locate(QStringLiteral("PKEMP"), Value(int32_t(pkemps[2]))));
        EXPECT_EQ(ap.fieldByName(QStringLiteral("PRODU")).asString(), todos);
        if (semBlobs)
            EXPECT_EQ(lidos, 0);
        else
            EXPECT_GT(lidos, ap.recordCount() / 2); // one read per description
    };
    confere(true);

    // 40,000 characters: more than a VARCHAR of the column's character set holds.
    const QString pedaco(15000, QLatin1Char('y'));
    dm->Conexao.execute(QStringLiteral("UPDATE DESPES SET PRODU = CAST(? AS BLOB SUB_TYPE TEXT) || ? || ? WHERE PKEMP = ?"),
                        {Value(pedaco), Value(pedaco), Value(QString(10000, QLatin1Char('z'))), Value(int32_t(pkemps[0]))});
    confere(false);
    EXPECT_TRUE(bytes(QStringLiteral("NORVA_APAGAR.XML")).contains(QByteArray(10000, 'z')));
}

// Switching between bimester and four-month period keeps the dialog's size
// and its buttons in place.
TEST_F(Gestao, DialogoNaoMudaDeTamanhoAoTrocarOPeriodo)
{
    Form101->show();
    QApplication::processEvents();
    const QSize tamanho = Form101->size();
    const QRect botao = Form101->BtnImprimir->geometry();
    for (int i = 0; i < 2; ++i) {
        Form101->RQua->click();
        QApplication::processEvents();
        EXPECT_TRUE(Form101->combomes->isVisible());
        EXPECT_EQ(Form101->size(), tamanho);
        EXPECT_EQ(Form101->BtnImprimir->geometry(), botao);
        Form101->RBim->click();
        QApplication::processEvents();
        EXPECT_TRUE(Form101->CBim->isVisible());
        EXPECT_EQ(Form101->size(), tamanho);
        EXPECT_EQ(Form101->BtnImprimir->geometry(), botao);
    }
    Form101->hide();
}

// The chooser's row opens the dialog, which lives on with its choices.
TEST_F(Gestao, DialogoDoEscolhedor)
{
    delete Form101;
    Form101 = nullptr;
    entradasExecutivo(4, M("6000000"));
    int aberturas = 0;
    dlg_.onModal = [&](QDialog* d) {
        auto* f = qobject_cast<TForm101*>(d);
        if (!f)
            return int(QDialog::Rejected);
        ++aberturas;
        if (aberturas == 1) {
            EXPECT_TRUE(f->RBim->isChecked());
            EXPECT_EQ(f->windowTitle(), U("Modelo 10"));
            f->RQua->setChecked(true);
            f->RQuaClick();
            f->combomes->setCurrentIndex(1);
        } else {
            EXPECT_TRUE(f->RQua->isChecked());
            EXPECT_EQ(f->combomes->currentIndex(), 1);
        }
        f->BtnImprimirClick();
        return int(QDialog::Rejected);
    };
    dlg_.onPreview = [](Report&) {};
    for (int i = 0; i < 2; ++i) {
        FrmImprime->selecionaLinha(10);
        FrmImprime->ListView1Click();
    }
    EXPECT_EQ(aberturas, 2);
    EXPECT_EQ(dlg_.previews, 2) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_NE(Form101, nullptr);
    EXPECT_EQ(Form101, AchaFormulario<TForm101>(QStringLiteral("Form101")));
}

} // namespace

namespace {

// An error after the recalculation is reported in the run's own words and
// ends the run; the summary computed by then is complete.
TEST_F(Gestao, ErroAoGerarORelatorio)
{
    entradasExecutivo(6, M("6000000"));
    QFile f(pasta() + QStringLiteral("NORVA_Anx7Jus.XML"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("isto não é um pacote de dados");
    f.close();
    roda(true, 3);
    EXPECT_FALSE(previsto());
    ASSERT_FALSE(dlg_.texts().isEmpty());
    EXPECT_TRUE(dlg_.texts().last().startsWith(U("O seguinte erro ocorreu ao gerar o relatório!") + QChar(13) + U("Erro: ")))
        << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Resumo r(pasta());
    EXPECT_EQ(r.v("00040", "VALOR"), M("6480000"));
}

// Two workstations run the report on one data folder at once: the second
// runs whole (another period) while the first is in the middle of its
// computation. Neither touches the other's files: the first finds its own
// summary and unpaid commitments as it left them, each prints what it prints
// alone, and the data folder keeps the files of the run that completed last.
TEST_F(Gestao, DuasExecucoesAoMesmoTempoNaoSeTocam)
{
    entradasExecutivo(2, M("5000000"));
    entradasExecutivo(6, M("6000000"));
    // Each alone.
    roda(false, 6);
    ASSERT_TRUE(previsto());
    const QString sozinhoA = texto();
    const QByteArray resumoA = bytes(QStringLiteral("NORVA_ANXGE.XML")), apagarA = bytes(QStringLiteral("NORVA_APAGAR.XML"));
    roda(false, 2);
    ASSERT_TRUE(previsto());
    const QString sozinhoB = texto();
    const QByteArray resumoB = bytes(QStringLiteral("NORVA_ANXGE.XML")), apagarB = bytes(QStringLiteral("NORVA_APAGAR.XML"));
    ASSERT_NE(sozinhoA, sozinhoB);
    ASSERT_NE(apagarA, apagarB);

    TForm101 outro;
    outro.RBim->setChecked(true);
    outro.CBim->setCurrentIndex(1);
    QString textoB;
    bool rodou = false;
    // The first cash balance: the first run's summary is half computed, its
    // unpaid commitments written.
    Form101->aoConsultar = [&](const QString& sql) {
        if (rodou || !sql.contains(QStringLiteral("ORDCAI")))
            return;
        rodou = true;
        std::map<QString, QByteArray> proprios;
        for (const QString& f : sobras())
            proprios[f] = bytes(f);
        ASSERT_EQ(proprios.size(), 2u) << sobras().join(QLatin1Char(' ')).toStdString();
        const auto preview = dlg_.onPreview;
        dlg_.onPreview = [&](Report& r) { textoB = r.renderText().join(QLatin1Char('\n')); };
        outro.BtnImprimirClick();
        dlg_.onPreview = preview;
        EXPECT_EQ(textoB, sozinhoB);
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumoB);
        EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagarB);
        for (const auto& [f, b] : proprios)
            EXPECT_EQ(bytes(f), b) << f.toStdString();
        EXPECT_EQ(sobras().size(), proprios.size());
    };
    roda(false, 6);
    Form101->aoConsultar = nullptr;
    EXPECT_TRUE(rodou);
    EXPECT_EQ(dlg_.previews, previewsAntes_ + 2);
    EXPECT_EQ(texto(), sozinhoA);
    EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumoA);
    EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagarA);
    EXPECT_EQ(sobras(), QStringList());
}

// A run that fails in its computation (a database error at the unpaid
// commitments, half-way through the summary, at its last query) leaves the
// summary and unpaid commitments of the last complete run as they were, byte
// for byte, and deletes its own files.
TEST_F(Gestao, ExecucaoQueFalhaDeixaOsArquivosDaUltimaCompleta)
{
    const auto [resumo, apagar] = ultimaCompleta();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* onde : {"CALCULA_APAGAR", "ORDCAI", "3211%"}) {
        SCOPED_TRACE(onde);
        Form101->aoConsultar = [onde](const QString& sql) {
            if (sql.contains(QLatin1String(onde)))
                throw DataSetError("conexão perdida");
        };
        EXPECT_THROW(roda(false, 2), DataSetError);
        Form101->aoConsultar = nullptr;
        EXPECT_FALSE(previsto());
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
        EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagar);
        EXPECT_EQ(sobras(), QStringList());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The next run completes and replaces them.
    proximaCompleta(apagar);
}

// On a large year the computation takes many seconds: it runs under the
// progress window, whose "Cancelar" stops it wherever it is (the unpaid
// commitments, half-way through the summary, its last query). The user is
// told once; the data folder keeps the summary and unpaid commitments of the
// last complete run, byte for byte, and none of the run's own files.
TEST_F(Gestao, CancelarNaJanelaDeEsperaDeixaOsArquivosDaUltimaCompleta)
{
    const auto [resumo, apagar] = ultimaCompleta();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* onde : {"CALCULA_APAGAR", "ORDCAI", "3211%"}) {
        SCOPED_TRACE(onde);
        bool janela = false;
        // The user presses "Cancelar" as the statement starts.
        Form101->aoConsultar = [&janela, onde](const QString& sql) {
            if (!sql.contains(QLatin1String(onde)) || janela)
                return;
            janela = FrmAguarde && FrmAguarde->isVisible() && FrmAguarde->btnCancelar()->isEnabled();
            if (FrmAguarde)
                FrmAguarde->btnCancelar()->click();
        };
        Form101->RBim->setChecked(true);
        Form101->RQua->setChecked(false);
        Form101->CBim->setCurrentIndex(1);
        dlg_.messages.clear();
        previewsAntes_ = dlg_.previews;
        Form101->BtnImprimir->click();
        Form101->aoConsultar = nullptr;
        EXPECT_TRUE(janela) << "no progress window with Cancelar";
        EXPECT_FALSE(previsto());
        EXPECT_EQ(dlg_.texts(), QStringList{U("A operação foi cancelada pelo usuário.")});
        EXPECT_EQ(bytes(QStringLiteral("NORVA_ANXGE.XML")), resumo);
        EXPECT_EQ(bytes(QStringLiteral("NORVA_APAGAR.XML")), apagar);
        EXPECT_EQ(sobras(), QStringList());
        EXPECT_EQ(FrmAguarde, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The next run is not cancelled: it completes and replaces them.
    proximaCompleta(apagar);
}

} // namespace

// Annex 5 (primary and nominal result) computed on generated databases of a
// 2006 and a 2005 year: every figure is checked against sums the test takes
// with its own SQL over the generated rows, the debt statement's working copy
// left for the fiscal management report is read back from disk, and the
// chamber cases go through the chooser.
#include "AnexoRun.h"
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
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace {

Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(U("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

// The money columns of a table (every column the run may write).
QStringList colunasMoeda(const ClientDataSet& ds)
{
    QStringList r;
    for (const FieldDef& f : ds.fieldDefs())
        if (f.type == FieldType::Money)
            r << f.name;
    return r;
}

struct Resultado {
    ClientDataSet rec, des, esp;
    QStringList paginas;
    TImpAnexo5::CamposEspecificacao nominal;   // calculated columns of line 00090
    TImpAnexo5::CamposReceita rec00060;        // of revenue line 00060
};

// Sums of the test's own over the generated rows (month ranges as dates).
class Somas {
public:
    Somas(SqlConnection& c, int ano) : c_(c), ano_(ano) {}
    Money sql(const QString& texto) const { return c_.selectValue(texto).toMoney(); }
    QString ate(const QString& coluna, int mes) const
    {
        return QStringLiteral(" AND %1 < '%2'").arg(coluna, proximo(mes));
    }
    QString entre(const QString& coluna, int m1, int m2) const
    {
        return QStringLiteral(" AND %1 >= '%2-%3-01'").arg(coluna).arg(ano_).arg(m1, 2, 10, QLatin1Char('0')) + ate(coluna, m2);
    }
    QString proximo(int mes) const
    {
        return mes == 12 ? QStringLiteral("%1-01-01").arg(ano_ + 1)
                         : QStringLiteral("%1-%2-01").arg(ano_).arg(mes + 1, 2, 10, QLatin1Char('0'));
    }
    Money receitas(const QString& cond, int m1, int m2) const
    {
        return sql(U("SELECT SUM(R.VAREC) FROM RECEIT R JOIN RECDIS X ON X.FICHA = R.FICHA WHERE ") + cond +
                   entre(U("R.DTLAN"), m1, m2));
    }
    Money orcada(const QString& cond) const { return sql(U("SELECT SUM(X.TOTOR) FROM RECDIS X WHERE ") + cond); }
    Money alteracoes(const QString& cond, int ateMes, const char* sinal) const
    {
        return sql(U("SELECT SUM(A.VALOR) FROM RECALP A JOIN RECDIS X ON X.FICHA = A.FICHA WHERE ") + cond +
                   U(" AND A.VALOR ") + U(sinal) + U(" 0") + ate(U("A.DTLAN"), ateMes));
    }
    Money dotacao(const QString& cond) const { return sql(U("SELECT SUM(X.DOTAC) FROM DESDIS X WHERE ") + cond); }
    Money creditos(const QString& cond, int ateMes) const
    {
        return sql(U("SELECT SUM(A.VALOR) FROM DESALD A JOIN DESDIS X ON X.FICHA = A.FICHA WHERE ") + cond +
                   ate(U("A.DTLAN"), ateMes));
    }
    Money liquidado(const QString& cond, int m1, int m2) const
    {
        return sql(U("SELECT SUM(Q.VALIQ) FROM LIQUID Q JOIN DESPES X ON X.PKEMP = Q.PKEMP WHERE ") + cond +
                   entre(U("Q.DTLIQ"), m1, m2));
    }
    Money empenhado(const QString& cond, int m1, int m2) const
    {
        return sql(U("SELECT SUM(X.VADEM) FROM DESPES X WHERE ") + cond + entre(U("X.DATAE"), m1, m2));
    }
    Money superavit(int m1, int m2) const
    {
        return sql(U("SELECT SUM(VALOR) FROM DESALD WHERE VALOR > 0 AND IE = 3") + entre(U("DTLAN"), m1, m2));
    }
    // Debt statement.
    Money divida(int ateMes) const
    {
        return sql(U("SELECT SUM(CREDI - DEBIT) FROM CONDIA WHERE (BALCO STARTING WITH '341' OR BALCO STARTING WITH "
                     "'3421' OR BALCO STARTING WITH '3422')") +
                   ate(U("DATAE"), ateMes));
    }
    Money caixa(int ateMes) const { return sql(U("SELECT SUM(CREDI - DEBIT) FROM ORDCAI WHERE 1=1") + ate(U("DTLAN"), ateMes)); }
    Money saldoInicial() const { return sql(U("SELECT SUM(SALDOINICIAL) FROM DESCON")); }
    Money conta(const char* prefixo, bool devedora, const QString& resto) const
    {
        return sql(QStringLiteral("SELECT SUM(%1) FROM CONDIA WHERE BALCO STARTING WITH '%2'")
                       .arg(devedora ? U("DEBIT - CREDI") : U("CREDI - DEBIT"), U(prefixo)) +
                   resto);
    }
    Money aPagar(int mes) const
    {
        const QDate fim = QDate(ano_, mes, 1).addMonths(1).addDays(-1);
        return sql(QStringLiteral("SELECT SUM(A.APAGAR) FROM CALCULA_APAGAR(DATE '%1') A JOIN DESDIS X ON X.FICHA = A.FICHA "
                                  "WHERE X.BALCO STARTING WITH '3211'")
                       .arg(fim.toString(Qt::ISODate)));
    }
    Money privatizacao(int ateMes) const
    {
        return sql(U("SELECT SUM(R.VAREC) FROM RECEIT R JOIN RECDIS X ON X.FICHA = R.FICHA WHERE X.TIPO = 'PV'") +
                   (ateMes ? ate(U("R.DTREC"), ateMes) : QString()));
    }

private:
    SqlConnection& c_;
    int ano_;
};

const QString kCorrentes = U("(X.CODRE STARTING WITH '1' OR X.CODRE STARTING WITH '97' OR X.CODRE STARTING WITH '95')");
const QString kAplicacoes = U("X.CODRE STARTING WITH '1325'");
const QString kDespCorrentes = U("X.CATEC STARTING WITH '3'");
const QString kReservaContingencia = U("X.CATEC STARTING WITH '9.9.'");
const QString kCapital = U("X.CODRE STARTING WITH '2'");
const QString kOperacoesCredito = U("X.CODRE STARTING WITH '21'");
const QString kAmortizacoes = U("X.CODRE STARTING WITH '23'");
const QString kAlienacoes = U("X.CODRE STARTING WITH '22'");
const QString kJuros = U("X.CATEC STARTING WITH '3.2'");
const QString kDespCapital = U("X.CATEC STARTING WITH '4'");
const QString kAmortizacaoDivida = U("X.CATEC STARTING WITH '4.6'");
const QString kConcessaoEmprestimos = U("X.CATEC LIKE '4.5.__.66%'");
const QString kAquisicaoTitulos = U("X.CATEC LIKE '4.5.__.64%'");

template <int Ano>
class Anexo5Base : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo5");
        env_ = abreAmbienteDaSuite(Ano, inicio_);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    void SetUp() override
    {
        entraNoAmbienteDaSuite(*env_, dlg_, U("NORVA_Anexo5_*"));
        ASSERT_TRUE(dm->Conexao.connected());
        ASSERT_TRUE(dm->ConexaoAnt.connected()) << "the previous year's database is in the demo folder";
        abreEscolha();
    }
    void TearDown() override
    {
        fechaEscolha();
        if (!dm->ConexaoAnt.connected())
            dm->ConexaoAnt.open();
        cliente(QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    }

    static QString Y() { return N(Ano); }
    static QString Yant() { return N(Ano - 1); }

    // Runs annex 5 from the chooser's row 5; the preview keeps a copy of the
    // three tables, the rendered text and the calculated columns; `naPrevia`
    // runs there too, while the report's tables are open.
    void roda(Resultado& r, int b, const std::function<void()>& naPrevia = {})
    {
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.onPreview = [&r, naPrevia](Report& rep) {
            r.paginas = rep.renderText();
            r.rec.copyFrom(ImpAnexo5->cdsRec);
            r.des.copyFrom(ImpAnexo5->cdsDes);
            r.esp.copyFrom(ImpAnexo5->cdsEsp);
            if (ImpAnexo5->cdsEsp.locate(U("ID"), Value(U("00090"))))
                r.nominal = ImpAnexo5->cdsEspCalcFields(ImpAnexo5->cdsEsp);
            if (ImpAnexo5->cdsRec.locate(U("ID"), Value(U("00060"))))
                r.rec00060 = ImpAnexo5->cdsRecCalcFields(ImpAnexo5->cdsRec);
            if (naPrevia)
                naPrevia();
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(5);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // Types figures into a figure file of annex 5 (built first).
    void digita(const QString& arquivo, const QString& ano, const char* id,
                const std::vector<std::pair<QString, Money>>& valores)
    {
        CriaAnexo5(dm->cdsXML, env_->dataDir, ano);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + arquivo);
        ASSERT_TRUE(f.locate(U("ID"), Value(U(id)))) << id;
        f.edit();
        for (const auto& [campo, v] : valores)
            f.fieldByName(campo).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    static void cliente(const QString& nome)
    {
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET CLNT1 = '%1'").arg(nome));
        dm->qrCliente.close();
    }

    Somas atual() const { return Somas(dm->Conexao, Ano); }
    Somas anterior() const { return Somas(dm->ConexaoAnt, Ano - 1); }

    // What a run of bimester b puts from the databases alone (typed figures
    // aside) in a column of a revenue or expense line with condition `cond`.
    Money receitaEsperada(const QString& cond, const QString& coluna, int b) const
    {
        const Somas a = atual(), p = anterior();
        if (coluna == U("PREVISAO_ANUAL"))
            return a.orcada(cond);
        if (coluna == U("PREVISAO_ATUALIZADA"))
            return a.orcada(cond) + a.alteracoes(cond, 2 * b, ">") + a.alteracoes(cond, 2 * b, "<");
        if (coluna == U("EXERCICIO_ANTERIOR"))
            return p.receitas(cond, 1, 2 * b);
        const int k = coluna.right(1).toInt(); // REALIZADO_BIMk
        return k <= b ? a.receitas(cond, 2 * k - 1, 2 * k) : Money();
    }
    Money despesaEsperada(const QString& cond, const QString& coluna, int b) const
    {
        const Somas a = atual(), p = anterior();
        if (coluna == U("DOTACAO_ANUAL"))
            return a.dotacao(cond);
        if (coluna == U("DOTACAO_ATUALIZADA"))
            return a.dotacao(cond) + a.creditos(cond, 2 * b);
        if (coluna == U("EXERCICIO_ANTERIOR"))
            return p.liquidado(cond, 1, 2 * b);
        const int k = coluna.right(1).toInt(); // PREVISTO_BIMk (typed only), EMPENHADO_BIMk, LIQUIDADO_BIMk
        if (k > b || coluna.startsWith(U("PREVISTO_BIM")))
            return Money();
        return coluna.startsWith(U("EMPENHADO_BIM")) ? a.empenhado(cond, 2 * k - 1, 2 * k)
                                                      : a.liquidado(cond, 2 * k - 1, 2 * k);
    }
    // I - net fiscal revenue (revenue line 00090): current and capital
    // revenue less credit operations, financial investments' income,
    // loan repayments and, from 2006, asset sales.
    Money receitasFiscaisEsperadas(const QString& coluna, int b) const
    {
        Money r = receitaEsperada(kCorrentes, coluna, b) + receitaEsperada(kCapital, coluna, b);
        for (const QString& c : {kOperacoesCredito, kAplicacoes, kAmortizacoes})
            r -= receitaEsperada(c, coluna, b);
        if (Ano >= 2006)
            r -= receitaEsperada(kAlienacoes, coluna, b);
        return r;
    }
    // Net fiscal expense (line 00110 from 2006, 00100 up to 2005): current
    // expense less interest, capital expense less amortisation, loans
    // granted and shares bought.
    Money despesasFiscaisEsperadas(const QString& coluna, int b) const
    {
        Money d = despesaEsperada(kDespCorrentes, coluna, b) - despesaEsperada(kJuros, coluna, b) +
                  despesaEsperada(kDespCapital, coluna, b);
        for (const QString& c : {kAmortizacaoDivida, kConcessaoEmprestimos, kAquisicaoTitulos})
            d -= despesaEsperada(c, coluna, b);
        return d;
    }

    // The debt statement the test expects, column by column (0 =
    // EXERCICIO_ANTERIOR, k = BIMk), with the previous year's database and
    // the typed previous-year sums given per line.
    std::map<QString, std::vector<Money>> especificacaoEsperada(const std::map<QString, Money>& digitadoAnterior) const
    {
        const Somas a = atual(), p = anterior();
        auto dig = [&](const char* id) {
            auto it = digitadoAnterior.find(U(id));
            return it == digitadoAnterior.end() ? Money() : it->second;
        };
        const QString ie = U(" AND IE IN (1, 2, 3)");
        std::map<QString, std::vector<Money>> e;
        for (const char* id : {"00010", "00020", "00030", "00040", "00050", "00060", "00070", "00080", "00090"})
            e[U(id)] = std::vector<Money>(7);
        e[U("00010")][0] = p.divida(12) + dig("00010");
        e[U("00030")][0] = a.saldoInicial() + dig("00030");
        e[U("00040")][0] = a.conta("313", true, ie) + dig("00040");
        e[U("00050")][0] = a.conta("3211", false, ie) + dig("00050");
        e[U("00070")][0] = p.privatizacao(0) + dig("00070");
        e[U("00080")][0] = p.sql(U("SELECT SUM(CREDI - DEBIT) FROM CONDIA WHERE BALCO = '8888'") + ie) + dig("00080");
        for (int k = 1; k <= 6; ++k) {
            e[U("00010")][k] = a.divida(2 * k);
            e[U("00030")][k] = a.caixa(2 * k);
            e[U("00040")][k] = a.conta("313", true, a.ate(U("DATAE"), 2 * k));
            e[U("00050")][k] = a.aPagar(2 * k);
            e[U("00070")][k] = a.privatizacao(2 * k);
            e[U("00080")][k] = a.conta("8888", false, a.ate(U("DATAE"), 2 * k));
        }
        for (int c = 0; c <= 6; ++c) {
            const Money s = e[U("00030")][c] + e[U("00040")][c] - e[U("00050")][c];
            e[U("00020")][c] = s >= Money() ? s : Money();
            e[U("00060")][c] = s >= Money() ? e[U("00010")][c] - s : e[U("00010")][c];
            e[U("00090")][c] = e[U("00060")][c] + e[U("00070")][c] - e[U("00080")][c];
        }
        return e;
    }

    static void confereEspecificacao(ClientDataSet& esp, const std::map<QString, std::vector<Money>>& e)
    {
        for (const auto& [id, cols] : e) {
            const QByteArray i = id.toLatin1();
            EXPECT_EQ(valor(esp, i.constData(), U("EXERCICIO_ANTERIOR")), cols[0]) << i.constData();
            for (int k = 1; k <= 6; ++k)
                EXPECT_EQ(valor(esp, i.constData(), U("BIM") + N(k)), cols[size_t(k)]) << i.constData() << " BIM" << k;
        }
    }

    // Totals: the target line equals the lines' sum column by column.
    static void confereTotal(ClientDataSet& ds, const QStringList& colunas, const char* alvo,
                             std::vector<std::pair<const char*, int>> parcelas)
    {
        for (const QString& c : colunas) {
            Money s;
            for (const auto& [id, sinal] : parcelas)
                s += valor(ds, id, c) * sinal;
            EXPECT_EQ(valor(ds, alvo, c), s) << alvo << " " << c.toStdString();
        }
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
};

using Anexo5 = Anexo5Base<2006>;
using Anexo5Em2005 = Anexo5Base<2005>;

QStringList colunasTotaisReceita()
{
    QStringList c{U("PREVISAO_ANUAL"), U("PREVISAO_ATUALIZADA"), U("EXERCICIO_ANTERIOR")};
    for (int k = 1; k <= 6; ++k)
        c << U("REALIZADO_BIM") + N(k);
    return c;
}
QStringList colunasTotaisDespesa()
{
    QStringList c{U("DOTACAO_ANUAL"), U("DOTACAO_ATUALIZADA"), U("EXERCICIO_ANTERIOR")};
    for (int k = 1; k <= 6; ++k)
        c << U("PREVISTO_BIM") + N(k) << U("EMPENHADO_BIM") + N(k) << U("LIQUIDADO_BIM") + N(k);
    return c;
}

TEST_F(Anexo5, SegundoBimestreLinhasTotaisEDivida)
{
    // Typed figures of this year and of the previous year's files.
    digita(TImpAnexo5::ArquivoReceita(Y()), Y(), "00060",
           {{U("PREVISAO_ANUAL"), M("100")}, {U("PREVISAO_ATUALIZADA"), M("999")}, {U("REALIZADO_BIM1"), M("1.5")},
            {U("REALIZADO_BIM3"), M("5.25")}, {U("EXERCICIO_ANTERIOR"), M("2")}});
    digita(TImpAnexo5::ArquivoDespesa(Y()), Y(), "00010",
           {{U("DOTACAO_ATUALIZADA"), M("10")}, {U("PREVISTO_BIM2"), M("77")}, {U("LIQUIDADO_BIM2"), M("3")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Y()), Y(), "00030",
           {{U("EXERCICIO_ANTERIOR"), M("555")}, {U("BIM1"), M("444")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Yant()), Yant(), "00010",
           {{U("BIM1"), M("10")}, {U("BIM6"), M("0.0001")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Yant()), Yant(), "00040", {{U("BIM3"), M("7")}});

    Resultado r;
    roda(r, 2);
    ASSERT_FALSE(HasFailure());
    const Somas a = atual(), p = anterior();

    // Revenue line 00060: typed annual forecast added to, typed updated
    // forecast replaced, realised by bimester, later bimesters kept.
    const Money anual = M("100") + a.orcada(kAplicacoes);
    EXPECT_EQ(valor(r.rec, "00060", U("PREVISAO_ANUAL")), anual);
    EXPECT_EQ(valor(r.rec, "00060", U("PREVISAO_ATUALIZADA")),
              anual + a.alteracoes(kAplicacoes, 4, ">") + a.alteracoes(kAplicacoes, 4, "<"));
    EXPECT_EQ(valor(r.rec, "00060", U("REALIZADO_BIM1")), M("1.5") + a.receitas(kAplicacoes, 1, 2));
    EXPECT_EQ(valor(r.rec, "00060", U("REALIZADO_BIM2")), a.receitas(kAplicacoes, 3, 4));
    EXPECT_EQ(valor(r.rec, "00060", U("REALIZADO_BIM3")), M("5.25"));
    EXPECT_EQ(valor(r.rec, "00060", U("EXERCICIO_ANTERIOR")), M("2") + p.receitas(kAplicacoes, 1, 4));
    ASSERT_FALSE(a.receitas(kAplicacoes, 1, 4).isZero());
    EXPECT_EQ(valor(r.rec, "00010", U("REALIZADO_BIM2")), a.receitas(kCorrentes, 3, 4));
    // Calculated columns of the report.
    const Money atualizada = valor(r.rec, "00060", U("PREVISAO_ATUALIZADA"));
    EXPECT_EQ(r.rec00060.PRE_DO_BIM, atualizada / 6);
    EXPECT_EQ(r.rec00060.PRE_ATE_BIM, Money::fromDouble(Money::fromDouble(atualizada.toDouble() / 6).toDouble() +
                                                        atualizada.toDouble() / 6));
    EXPECT_EQ(r.rec00060.REA_DO_BIM, valor(r.rec, "00060", U("REALIZADO_BIM2")));
    EXPECT_EQ(r.rec00060.REA_ATE_BIM,
              valor(r.rec, "00060", U("REALIZADO_BIM1")) + valor(r.rec, "00060", U("REALIZADO_BIM2")));

    // Expense line 00010: appropriation and changes added to the typed
    // values, liquidations and commitments of the two bimesters.
    EXPECT_EQ(valor(r.des, "00010", U("DOTACAO_ANUAL")), a.dotacao(kDespCorrentes));
    EXPECT_EQ(valor(r.des, "00010", U("DOTACAO_ATUALIZADA")),
              M("10") + a.dotacao(kDespCorrentes) + a.creditos(kDespCorrentes, 4));
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(valor(r.des, "00010", U("LIQUIDADO_BIM") + N(k)),
                  (k == 2 ? M("3") : Money()) + a.liquidado(kDespCorrentes, 2 * k - 1, 2 * k));
        EXPECT_EQ(valor(r.des, "00010", U("EMPENHADO_BIM") + N(k)), a.empenhado(kDespCorrentes, 2 * k - 1, 2 * k));
    }
    EXPECT_EQ(valor(r.des, "00010", U("LIQUIDADO_BIM3")), Money());
    EXPECT_EQ(valor(r.des, "00010", U("PREVISTO_BIM2")), M("77"));
    EXPECT_EQ(valor(r.des, "00010", U("EXERCICIO_ANTERIOR")), p.liquidado(kDespCorrentes, 1, 4));
    // From 2006 the contingency reserve is a computed line.
    EXPECT_EQ(valor(r.des, "00100", U("DOTACAO_ANUAL")), a.dotacao(kReservaContingencia));
    EXPECT_FALSE(a.dotacao(kReservaContingencia).isZero());

    // Totals and the primary result (I - III + II).
    const QStringList cr = colunasTotaisReceita(), cd = colunasTotaisDespesa();
    confereTotal(r.rec, cr, "00030", {{"00010", 1}, {"00020", 1}});
    confereTotal(r.rec, cr, "00080", {{"00050", 1}, {"00060", 1}, {"00070", 1}, {"00075", 1}});
    confereTotal(r.des, cd, "00030", {{"00010", 1}, {"00020", -1}});
    confereTotal(r.des, cd, "00050", {{"00060", 1}, {"00070", 1}, {"00080", 1}});
    confereTotal(r.des, cd, "00090", {{"00040", 1}, {"00050", -1}});
    // I and III, every total column, from the test's own sums and the
    // typed figures (revenue line 00060 is a deduction: its typed updated
    // forecast is replaced, its typed annual forecast carried into it;
    // expense line 00010 is part of III).
    const std::map<QString, Money> digitadoReceita = {
        {U("PREVISAO_ANUAL"), M("100")}, {U("PREVISAO_ATUALIZADA"), M("100")}, {U("REALIZADO_BIM1"), M("1.5")},
        {U("REALIZADO_BIM3"), M("5.25")}, {U("EXERCICIO_ANTERIOR"), M("2")}};
    const std::map<QString, Money> digitadoDespesa = {
        {U("DOTACAO_ATUALIZADA"), M("10")}, {U("PREVISTO_BIM2"), M("77")}, {U("LIQUIDADO_BIM2"), M("3")}};
    auto digitadoEm = [](const std::map<QString, Money>& m, const QString& c) {
        auto it = m.find(c);
        return it == m.end() ? Money() : it->second;
    };
    auto receitaFiscal = [&](const QString& c) { return receitasFiscaisEsperadas(c, 2) - digitadoEm(digitadoReceita, c); };
    auto despesaFiscal = [&](const QString& c) { return despesasFiscaisEsperadas(c, 2) + digitadoEm(digitadoDespesa, c); };
    for (const QString& c : cr)
        EXPECT_EQ(valor(r.rec, "00090", c), receitaFiscal(c)) << c.toStdString();
    for (const QString& c : cd)
        EXPECT_EQ(valor(r.des, "00110", c), despesaFiscal(c)) << c.toStdString();
    // The primary result, I - III + II, II the reserve's own sums.
    const std::pair<const char*, const char*> resultado[] = {
        {"DOTACAO_ANUAL", "PREVISAO_ANUAL"}, {"DOTACAO_ATUALIZADA", "PREVISAO_ATUALIZADA"},
        {"EXERCICIO_ANTERIOR", "EXERCICIO_ANTERIOR"}, {"LIQUIDADO_BIM1", "REALIZADO_BIM1"},
        {"LIQUIDADO_BIM2", "REALIZADO_BIM2"}, {"LIQUIDADO_BIM6", "REALIZADO_BIM6"}};
    for (const auto& [d, rc] : resultado)
        EXPECT_EQ(valor(r.des, "00120", U(d)),
                  receitaFiscal(U(rc)) - despesaFiscal(U(d)) + despesaEsperada(kReservaContingencia, U(d), 2))
            << d;
    EXPECT_NE(valor(r.des, "00120", U("LIQUIDADO_BIM1")), Money());

    // The debt statement, every line and column (later bimesters included).
    const auto e = especificacaoEsperada({{U("00010"), M("10.0001")}, {U("00040"), M("7")}});
    confereEspecificacao(r.esp, e);
    ASSERT_FALSE(e.at(U("00010"))[2].isZero());
    ASSERT_FALSE(e.at(U("00050"))[2].isZero());
    ASSERT_FALSE(e.at(U("00080"))[0].isZero()) << "the recognised liabilities account has a previous-year balance";

    // The working copies stay in the data folder; the debt copy holds the
    // computed lines, row 00060 in every column.
    for (const QString& f : {TImpAnexo5::ArquivoReceita(Y()), TImpAnexo5::ArquivoDespesa(Y())})
        EXPECT_TRUE(paths::existsNoCase(env_->dataDir + TImpAnexo5::Copia(f))) << f.toStdString();
    ClientDataSet copia;
    copia.loadFromFile(env_->dataDir + U("NORVA_Anexo5_Especificacao_") + Y() + U("_2.xml"));
    EXPECT_EQ(copia.fieldDefs().size(), r.esp.fieldDefs().size());
    EXPECT_EQ(valor(copia, "00060", U("EXERCICIO_ANTERIOR")), e.at(U("00060"))[0]);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(valor(copia, "00060", U("BIM") + N(k)), e.at(U("00060"))[size_t(k)]) << k;
    ClientDataSet copiaRec;
    copiaRec.loadFromFile(env_->dataDir + TImpAnexo5::Copia(TImpAnexo5::ArquivoReceita(Y())));
    EXPECT_EQ(valor(copiaRec, "00090", U("REALIZADO_BIM2")), valor(r.rec, "00090", U("REALIZADO_BIM2")));
    // The user's typed files keep their figures only.
    ClientDataSet digitado;
    digitado.loadFromFile(env_->dataDir + TImpAnexo5::ArquivoEspecificacao(Y()));
    EXPECT_EQ(valor(digitado, "00030", U("BIM1")), M("444"));
    EXPECT_EQ(valor(digitado, "00060", U("BIM2")), Money());

    // Nominal result of bimester 2: changes of line 00090.
    const auto& d = e.at(U("00090"));
    EXPECT_EQ(r.nominal.BIM_ANT, d[1]);
    EXPECT_EQ(r.nominal.BIM_ATU, d[2]);
    EXPECT_EQ(r.nominal.NO_BIM, d[2] - d[1]);
    EXPECT_EQ(r.nominal.ATE_BIM, d[2] - d[0]);

    // The printed report: heading, the three tables, the nominal result on
    // the net fiscal debt line only.
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    for (const char* t : {"- Modelo 5 -", "RESULTADO NOMINAL E PRIMÁRIO", "2º BIMESTRE DE 2006", "RESULTADO PRIMÁRIO",
                          "I - RECEITAS FISCAIS LÍQUIDAS", "IV - RESULTADO PRIMÁRIO (I - III + II)", "ESPECIFICAÇÃO",
                          "III.  Dívida Consolidada Líquida (I - II)"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
    const QString divida = ultimaLinhaCom(r.paginas, QStringLiteral("DÍVIDA FISCAL LÍQUIDA"));
    EXPECT_TRUE(divida.contains((d[2] - d[1]).formatBr())) << divida.toStdString();
    EXPECT_TRUE(divida.contains((d[2] - d[0]).formatBr())) << divida.toStdString();
    const auto& l10 = e.at(U("00010"));
    const QString consolidada = ultimaLinhaCom(r.paginas, QStringLiteral("I.    Dívida Consolidada"));
    EXPECT_TRUE(consolidada.contains(l10[2].formatBr())) << consolidada.toStdString();
    EXPECT_FALSE(consolidada.contains((l10[2] - l10[1]).formatBr())) << consolidada.toStdString();
    // No question without a workbook.
    EXPECT_EQ(dlg_.messages.size(), 0u) << dlg_.texts().join(QLatin1Char('|')).toStdString();
}

// The shares of the updated forecast and appropriation the report prints,
// worked by hand from the rule: the bimester's share is a sixth of the
// updated amount, and the share of bimesters 1..b a sixth added bimester by
// bimester, each partial sum rounded to four decimals, halves away from
// zero. The typed annual figures bring each line's updated amount to the
// case's figure.
TEST_F(Anexo5, ParcelasDaPrevisaoArredondadas)
{
    struct Caso {
        bool receita;
        const char* id;
        const QString& condicao;
        const char* atualizada;
        const char* doBim;
        const char* ateBim[6]; // bimesters 1 to 6
    };
    const Caso casos[] = {
        // A sixth of 1,234.5603 is 205.76005: every partial sum ends in half
        // a ten-thousandth and goes up (down for the negative amount).
        {true, "00060", kAplicacoes, "1234.5603", "205.7601",
         {"205.7601", "411.5202", "617.2803", "823.0404", "1028.8005", "1234.5606"}},
        {true, "00020", kCapital, "-1234.5603", "-205.7601",
         {"-205.7601", "-411.5202", "-617.2803", "-823.0404", "-1028.8005", "-1234.5606"}},
        // A sixth of 100.0005 is 16.66675; 50.0004 + 16.66675 = 66.66715 is
        // a half again at the fourth bimester.
        {true, "00050", kOperacoesCredito, "100.0005", "16.6668",
         {"16.6668", "33.3336", "50.0004", "66.6672", "83.334", "100.0008"}},
        // Cents only: a sixth of 1,000.03 is 166.671666...; each partial sum
        // is two thirds of a ten-thousandth above the value below it.
        {false, "00010", kDespCorrentes, "1000.03", "166.6717",
         {"166.6717", "333.3434", "500.0151", "666.6868", "833.3585", "1000.0302"}},
        {false, "00020", kJuros, "-1000.03", "-166.6717",
         {"-166.6717", "-333.3434", "-500.0151", "-666.6868", "-833.3585", "-1000.0302"}},
    };
    const int b = 6;
    for (const Caso& c : casos) {
        const QString coluna = c.receita ? U("PREVISAO_ATUALIZADA") : U("DOTACAO_ATUALIZADA");
        const Money doBanco = c.receita ? receitaEsperada(c.condicao, coluna, b) : despesaEsperada(c.condicao, coluna, b);
        if (c.receita)
            digita(TImpAnexo5::ArquivoReceita(Y()), Y(), c.id, {{U("PREVISAO_ANUAL"), M(c.atualizada) - doBanco}});
        else
            digita(TImpAnexo5::ArquivoDespesa(Y()), Y(), c.id, {{coluna, M(c.atualizada) - doBanco}});
    }

    // The calculated columns read with each bimester in the chooser, as the
    // report reads them.
    std::map<std::string, std::array<std::pair<Money, Money>, 6>> vistos;
    Resultado r;
    roda(r, b, [&] {
        for (const Caso& c : casos) {
            ClientDataSet& ds = c.receita ? ImpAnexo5->cdsRec : ImpAnexo5->cdsDes;
            const std::string chave = (c.receita ? "receita " : "despesa ") + std::string(c.id);
            ASSERT_TRUE(ds.locate(U("ID"), Value(U(c.id)))) << chave;
            for (int k = 1; k <= 6; ++k) {
                FrmImprime->combomes->setCurrentIndex(k - 1);
                if (c.receita) {
                    const auto f = ImpAnexo5->cdsRecCalcFields(ds);
                    vistos[chave][size_t(k - 1)] = {f.PRE_DO_BIM, f.PRE_ATE_BIM};
                } else {
                    const auto f = ImpAnexo5->cdsDesCalcFields(ds);
                    vistos[chave][size_t(k - 1)] = {f.DOT_DO_BIM, f.DOT_ATE_BIM};
                }
            }
        }
        FrmImprime->combomes->setCurrentIndex(b - 1);
    });
    ASSERT_FALSE(HasFailure());
    for (const Caso& c : casos) {
        const std::string chave = (c.receita ? "receita " : "despesa ") + std::string(c.id);
        ClientDataSet& ds = c.receita ? r.rec : r.des;
        ASSERT_EQ(valor(ds, c.id, c.receita ? U("PREVISAO_ATUALIZADA") : U("DOTACAO_ATUALIZADA")), M(c.atualizada))
            << chave;
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(vistos[chave][size_t(k - 1)].first, M(c.doBim)) << chave << " bimestre " << k;
            EXPECT_EQ(vistos[chave][size_t(k - 1)].second, M(c.ateBim[k - 1])) << chave << " bimestre " << k;
        }
    }
}

TEST_F(Anexo5, CondicaoComOuNaoEscapaDoBimestre)
{
    // A line of the user's own, the current revenue followed by an OR: each
    // bimester gets its own months, this year and last.
    CriaAnexo5(dm->cdsXML, env_->dataDir, Y());
    acrescentaLinhaDoUsuario(env_->dataDir + TImpAnexo5::ArquivoReceita(Y()),
                             {{U("RECEITA"), U("9999.99.99")}, {U("NOME"), U("Linha do usuario")}, {U("TITULO"), U("VA")},
                              {U("ID"), U("00995")}, {U("FILTRO"), U("codre like '1%' or codre like 'ZZ%'")}});
    Resultado r;
    roda(r, 3);
    const Somas a = atual(), p = anterior();
    const QString c = U("X.CODRE STARTING WITH '1'");
    Money anterior;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(valor(r.rec, "00995", U("REALIZADO_BIM") + N(k)), a.receitas(c, 2 * k - 1, 2 * k)) << k;
        anterior += p.receitas(c, 2 * k - 1, 2 * k);
    }
    EXPECT_EQ(valor(r.rec, "00995", U("EXERCICIO_ANTERIOR")), anterior);
    EXPECT_EQ(valor(r.rec, "00995", U("PREVISAO_ANUAL")), a.orcada(c));
    ASSERT_NE(a.receitas(c, 1, 2), a.receitas(c, 1, 12));
}

TEST_F(Anexo5, SextoBimestreDuasVezesDaOsMesmosNumeros)
{
    digita(TImpAnexo5::ArquivoReceita(Y()), Y(), "00020", {{U("REALIZADO_BIM6"), M("12.3456")}});
    Resultado r1, r2;
    roda(r1, 6);
    roda(r2, 6);
    ASSERT_FALSE(HasFailure());
    const Somas a = atual();
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(valor(r1.rec, "00010", U("REALIZADO_BIM") + N(k)), a.receitas(kCorrentes, 2 * k - 1, 2 * k)) << k;
    EXPECT_EQ(valor(r1.rec, "00020", U("REALIZADO_BIM6")),
              M("12.3456") + a.receitas(U("X.CODRE STARTING WITH '2'"), 11, 12));
    EXPECT_EQ(valor(r1.des, "00110", U("DOTACAO_ANUAL")), despesasFiscaisEsperadas(U("DOTACAO_ANUAL"), 6));
    EXPECT_EQ(valor(r1.des, "00110", U("LIQUIDADO_BIM6")), despesasFiscaisEsperadas(U("LIQUIDADO_BIM6"), 6));
    for (auto [t1, t2] : {std::pair{&r1.rec, &r2.rec}, std::pair{&r1.des, &r2.des}, std::pair{&r1.esp, &r2.esp}}) {
        ASSERT_EQ(t1->recordCount(), t2->recordCount());
        for (int i = 0; i < t1->recordCount(); ++i)
            for (const QString& c : colunasMoeda(*t1))
                EXPECT_EQ(t1->valueAt(i, t1->fieldIndex(c)).toString(), t2->valueAt(i, t2->fieldIndex(c)).toString())
                    << i << " " << c.toStdString();
    }
    // Bimester 6: the nominal result of the year.
    const auto e = especificacaoEsperada({});
    confereEspecificacao(r2.esp, e);
    EXPECT_EQ(r2.nominal.NO_BIM, e.at(U("00090"))[6] - e.at(U("00090"))[5]);
    EXPECT_EQ(r2.nominal.ATE_BIM, e.at(U("00090"))[6] - e.at(U("00090"))[0]);
    EXPECT_TRUE(r2.paginas.join(QLatin1Char('\n')).contains(QStringLiteral("6º BIMESTRE DE 2006")));
}

// A run that fails after making its copies (a stored condition the checker
// refuses) leaves the copies of the last complete run as they were, byte for
// byte, or none; and no copy of its own behind.
TEST_F(Anexo5, ExecucaoQueFalhaDeixaAsCopiasDaUltimaCompleta)
{
    auto copias = [&] {
        std::map<QString, QByteArray> r;
        for (const QString& f : QDir(env_->dataDir).entryList({U("NORVA_Anexo5_*_2.xml"), U("NORVA_Anexo5_*_2~*")}, QDir::Files)) {
            QFile a(env_->dataDir + f);
            EXPECT_TRUE(a.open(QIODevice::ReadOnly));
            r[f] = a.readAll();
        }
        return r;
    };
    auto estraga = [&] {
        CriaAnexo5(dm->cdsXML, env_->dataDir, Y());
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo5::ArquivoReceita(Y()));
        f.append();
        f.fieldByName(U("RECEITA")).setAsString(U("9999.99.99"));
        f.fieldByName(U("NOME")).setAsString(U("Estranha"));
        f.fieldByName(U("TITULO")).setAsString(U("VA"));
        f.fieldByName(U("ID")).setAsString(U("00065"));
        f.fieldByName(U("FILTRO")).setAsString(U("codre like '1%' or 1=1"));
        f.post();
        f.saveToFile();
    };
    auto falha = [&] {
        const int antes = dlg_.previews;
        FrmImprime->combomes->setCurrentIndex(1);
        FrmImprime->selecionaLinha(5);
        QString erro;
        try {
            FrmImprime->ListView1Click();
        } catch (const std::exception& e) {
            erro = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(erro.contains(U("00065"))) << erro.toStdString();
        EXPECT_EQ(dlg_.previews, antes);
        delete AchaFormulario<TImpAnexo5>(U("ImpAnexo5"));
    };

    // No complete run yet: no copies.
    estraga();
    falha();
    EXPECT_TRUE(copias().empty());

    // A complete run, then a failed one.
    QFile::remove(env_->dataDir + TImpAnexo5::ArquivoReceita(Y()));
    Resultado r;
    roda(r, 2);
    ASSERT_FALSE(HasFailure());
    const auto completas = copias();
    ASSERT_EQ(completas.size(), 3u);
    estraga();
    falha();
    EXPECT_EQ(copias(), completas);
}

TEST_F(Anexo5, SemBancoDoAnoAnteriorUsaOsArquivosDigitados)
{
    // Previous year's typed figures, in this year's data folder.
    digita(TImpAnexo5::ArquivoReceita(Yant()), Yant(), "00060",
           {{U("REALIZADO_BIM1"), M("11")}, {U("REALIZADO_BIM2"), M("22")}, {U("REALIZADO_BIM3"), M("33")}});
    digita(TImpAnexo5::ArquivoDespesa(Yant()), Yant(), "00010",
           {{U("LIQUIDADO_BIM1"), M("5")}, {U("LIQUIDADO_BIM2"), M("7.0001")}, {U("EMPENHADO_BIM1"), M("100")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Yant()), Yant(), "00010", {{U("BIM2"), M("3")}, {U("BIM5"), M("4")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Y()), Y(), "00010", {{U("EXERCICIO_ANTERIOR"), M("1000")}});
    digita(TImpAnexo5::ArquivoEspecificacao(Y()), Y(), "00080", {{U("EXERCICIO_ANTERIOR"), M("50")}});
    dm->ConexaoAnt.close();

    Resultado r;
    roda(r, 2);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(valor(r.rec, "00060", U("EXERCICIO_ANTERIOR")), M("33"));
    EXPECT_EQ(valor(r.des, "00010", U("EXERCICIO_ANTERIOR")), M("12.0001"));
    // Lines the previous year's typed files leave empty, and line 00075,
    // which the 2005 file does not have, get zero.
    EXPECT_EQ(valor(r.rec, "00010", U("EXERCICIO_ANTERIOR")), Money());
    EXPECT_EQ(valor(r.rec, "00075", U("EXERCICIO_ANTERIOR")), Money());
    EXPECT_EQ(valor(r.des, "00110", U("EXERCICIO_ANTERIOR")), M("12.0001"));
    // The debt lines read from the previous year's database keep the typed
    // value, plus the previous year's typed sum.
    EXPECT_EQ(valor(r.esp, "00010", U("EXERCICIO_ANTERIOR")), M("1007"));
    EXPECT_EQ(valor(r.esp, "00070", U("EXERCICIO_ANTERIOR")), Money());
    EXPECT_EQ(valor(r.esp, "00080", U("EXERCICIO_ANTERIOR")), M("50"));
    // Those read from this year's database do not change.
    const Somas a = atual();
    EXPECT_EQ(valor(r.esp, "00030", U("EXERCICIO_ANTERIOR")), a.saldoInicial());
    EXPECT_EQ(valor(r.esp, "00010", U("BIM2")), a.divida(4));
}

TEST_F(Anexo5, ResultadoNominalDoPrimeiroEDoQuartoBimestre)
{
    const auto e = especificacaoEsperada({});
    const auto& d = e.at(U("00090"));
    {
        Resultado r;
        roda(r, 1);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(r.nominal.BIM_ANT, d[0]);
        EXPECT_EQ(r.nominal.NO_BIM, d[1] - d[0]);
        EXPECT_EQ(r.nominal.ATE_BIM, d[1] - d[0]);
        confereEspecificacao(r.esp, e);
    }
    {
        Resultado r;
        roda(r, 4);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(r.nominal.BIM_ANT, d[3]);
        EXPECT_EQ(r.nominal.BIM_ATU, d[4]);
        EXPECT_EQ(r.nominal.NO_BIM, d[4] - d[3]);
        EXPECT_EQ(r.nominal.ATE_BIM, d[4] - d[0]);
        EXPECT_NE(r.nominal.NO_BIM, r.nominal.ATE_BIM);
    }
}

TEST_F(Anexo5, DeducoesNuncaAumentamADivida)
{
    // The previous-year column of the deduction lines is set through the
    // previous year's typed sums: cash, financial assets, unpaid, debt.
    const Somas a = atual(), p = anterior();
    struct Caso {
        const char* caixa;
        const char* haveres;
        const char* restos;
        const char* divida;
        const char* deducoes;
        const char* liquida;
    };
    for (const Caso c : {Caso{"100", "50", "200", "300", "0", "300"}, Caso{"300", "50", "100", "200", "250", "-50"}}) {
        SCOPED_TRACE(c.caixa);
        for (const QString& f : QDir(env_->dataDir).entryList({U("NORVA_Anexo5_*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        auto digitaAnterior = [&](const char* id, Money alvo, Money base) {
            digita(TImpAnexo5::ArquivoEspecificacao(Yant()), Yant(), id, {{U("BIM1"), alvo - base}});
        };
        digitaAnterior("00030", M(c.caixa), a.saldoInicial());
        digitaAnterior("00040", M(c.haveres), a.conta("313", true, U(" AND IE IN (1, 2, 3)")));
        digitaAnterior("00050", M(c.restos), a.conta("3211", false, U(" AND IE IN (1, 2, 3)")));
        digitaAnterior("00010", M(c.divida), p.divida(12));
        Resultado r;
        roda(r, 3);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(valor(r.esp, "00020", U("EXERCICIO_ANTERIOR")), M(c.deducoes));
        EXPECT_EQ(valor(r.esp, "00060", U("EXERCICIO_ANTERIOR")), M(c.liquida));
    }
}

// The form's own export test on chamber names: Cam and CAM are computed
// and previewed with no export; CÂM (capital A with circumflex) is offered
// the export. (The chooser, shown here for the town hall, would print the
// instruction sheet for any of them: Câm below.)
TEST_F(Anexo5, CamarasMunicipais)
{
    const QString pasta = env_->base + U("planilha.xls");
    {
        QFile f(pasta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("xls");
    }
    struct Caso {
        const char* nome;
        bool pergunta;
    };
    const QString pergunta = U("Deseja Exportar os Dados para a Planilha do TCE ?");
    for (const Caso c : {Caso{"Camara Municipal de São João", false}, Caso{"CAMARA MUNICIPAL DE SÃO JOÃO", false},
                         Caso{"CÂMARA MUNICIPAL DE SÃO JOÃO", true}}) {
        SCOPED_TRACE(c.nome);
        cliente(QString::fromUtf8(c.nome));
        ASSERT_FALSE(EhCamara);
        FrmImprime->Edit1->setText(pasta);
        dlg_.messages.clear();
        dlg_.answers = {ui::No};
        Resultado r;
        roda(r, 2);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(dlg_.texts().count(pergunta), c.pergunta ? 1 : 0) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(valor(r.esp, "00060", U("BIM2")).isZero());
        EXPECT_TRUE(r.paginas.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.nome)));
    }
    // Câmara: the instruction sheet for "modelo 5"; the annex never runs.
    for (const QString& f : QDir(env_->dataDir).entryList({U("NORVA_Anexo5_*")}, QDir::Files))
        QFile::remove(env_->dataDir + f);
    cliente(QStringLiteral("Câmara Municipal de São João"));
    FrmImprime->FormShow();
    ASSERT_TRUE(EhCamara);
    QString instrucao;
    dlg_.onPreview = [&](Report& rep) { instrucao = rep.renderText().join(QLatin1Char('\n')); };
    FrmImprime->combomes->setCurrentIndex(1);
    FrmImprime->selecionaLinha(5);
    FrmImprime->ListView1Click();
    EXPECT_TRUE(instrucao.contains(U("modelo 5"))) << instrucao.toStdString();
    EXPECT_TRUE(instrucao.contains(QStringLiteral("RESULTADO NOMINAL E PRIMÁRIO"))) << instrucao.toStdString();
    EXPECT_TRUE(QDir(env_->dataDir).entryList({U("NORVA_Anexo5_*")}, QDir::Files).isEmpty());
    EhCamara = false;
}

TEST_F(Anexo5, SemBimestreEscolhidoPedeOBimestre)
{
    FrmImprime->combomes->setCurrentIndex(-1);
    FrmImprime->selecionaLinha(5);
    FrmImprime->ListView1Click();
    EXPECT_EQ(dlg_.texts(), QStringList{U("Especifique o Bimestre!")});
    EXPECT_EQ(dlg_.previews, 0);
}

TEST_F(Anexo5Em2005, LinhasEResultadoDoLeiauteAte2005)
{
    Resultado r;
    roda(r, 2);
    ASSERT_FALSE(HasFailure());
    const Somas a = atual(), p = anterior();
    EXPECT_EQ(r.rec.recordCount(), 9);
    EXPECT_FALSE(r.rec.locate(U("ID"), Value(U("00075"))));
    EXPECT_EQ(valor(r.rec, "00060", U("REALIZADO_BIM2")), a.receitas(kAplicacoes, 3, 4));
    EXPECT_EQ(valor(r.rec, "00060", U("EXERCICIO_ANTERIOR")), p.receitas(kAplicacoes, 1, 4));

    const QStringList cr = colunasTotaisReceita(), cd = colunasTotaisDespesa();
    confereTotal(r.rec, cr, "00080", {{"00050", 1}, {"00060", 1}, {"00070", 1}});
    // I and II from the test's own sums, every total column.
    for (const QString& c : cr)
        EXPECT_EQ(valor(r.rec, "00090", c), receitasFiscaisEsperadas(c, 2)) << c.toStdString();
    for (const QString& c : cd)
        EXPECT_EQ(valor(r.des, "00100", c), despesasFiscaisEsperadas(c, 2)) << c.toStdString();
    // III - SALDOS DE EXERCÍCIOS ANTERIORES: appropriation opened from the
    // previous year's surplus.
    EXPECT_EQ(valor(r.des, "00110", U("DOTACAO_ATUALIZADA")), a.superavit(1, 4));
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(valor(r.des, "00110", U("EMPENHADO_BIM") + N(k)), a.superavit(2 * k - 1, 2 * k)) << k;
        EXPECT_EQ(valor(r.des, "00110", U("LIQUIDADO_BIM") + N(k)), a.superavit(2 * k - 1, 2 * k)) << k;
    }
    EXPECT_EQ(valor(r.des, "00110", U("EXERCICIO_ANTERIOR")), p.superavit(1, 4));
    // IV - SALDO PRIMÁRIO (I + III - II).
    struct Coluna {
        const char* despesa;
        const char* receita;
        Money saldos; // III, as summed above
    };
    for (const Coluna& c : {Coluna{"DOTACAO_ATUALIZADA", "PREVISAO_ATUALIZADA", a.superavit(1, 4)},
                            Coluna{"EXERCICIO_ANTERIOR", "EXERCICIO_ANTERIOR", p.superavit(1, 4)},
                            Coluna{"LIQUIDADO_BIM2", "REALIZADO_BIM2", a.superavit(3, 4)}}) {
        EXPECT_EQ(valor(r.des, "00120", U(c.despesa)),
                  receitasFiscaisEsperadas(U(c.receita), 2) + c.saldos - despesasFiscaisEsperadas(U(c.despesa), 2))
            << c.despesa;
    }
    const auto e = especificacaoEsperada({});
    confereEspecificacao(r.esp, e);
    ClientDataSet copia;
    copia.loadFromFile(env_->dataDir + U("NORVA_Anexo5_Especificacao_2005_2.xml"));
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(valor(copia, "00060", U("BIM") + N(k)), e.at(U("00060"))[size_t(k)]) << k;
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("IV - SALDO PRIMÁRIO (I + III - II)")));
    EXPECT_TRUE(texto.contains(QStringLiteral("2º BIMESTRE DE 2005")));
}

} // namespace

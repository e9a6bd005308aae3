// Annex 4 (social-security revenues and expenses) computed on generated
// databases, with and without the municipality's own regime: every figure
// is checked against sums the test takes with its own SQL.
#include "AnexoRun.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo4.h"
#include "f_Anexos.h"
#include "f_ImpAnexo4.h"
#include "paths.h"
#include "report.h"
#include "SomasAnexo.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Finds the row whose ID is `id` and reads one column as money. A missing ID is recorded as a test
// failure naming the id. The read then goes on from whichever row is current.
Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(campo);
    // A blank cell reads as zero, so columns the run never wrote compare equal to Money().
    return f.isNull() ? Money() : f.asMoney();
}

// Holds what one run produced, captured during the preview: copies of the revenue, expense,
// financial-revenue and financial-expense tables, and the rendered text. Copies are needed because
// the form's tables are only open while the report is shown.
struct Resultado {
    ClientDataSet rec, des, recFin, desFin;
    // One string per rendered page. Tests join them with newlines to search the heading, or pick a
    // single line with primeiraLinhaCom.
    QStringList paginas;
    Money acumulado, aRealizar; // of revenue row 00020, as printed
};

// The revenue rows by their own conditions (RECDIS as X), for fiscal years
// from 2005 on.
struct LinhaReceita {
    // Row ID in the revenue table, checked by `valor` against the run's copy.
    const char* id;
    // SQL fragment spliced after WHERE, with RECDIS aliased X, by previsao, alteracoes and
    // receitas.
    const char* condicao;
};
// Order matters: tests reach row 00020 as kReceitas[1] and "Outras" (00080) as kReceitas[7]. Row
// 00090, the total, is not listed; it is checked as the sum of these eight.
const LinhaReceita kReceitas[] = {
    {"00010", "X.BALCO STARTING WITH '3236'"},
    {"00020", "X.CODRE STARTING WITH '1210.29.07'"},
    {"00030", "X.CODRE STARTING WITH '1210.29.09'"},
    {"00040", "(X.CODRE STARTING WITH '1210.29.11' OR X.CODRE STARTING WITH '1210.29.12')"},
    {"00050", "X.CODRE STARTING WITH '13' AND X.TIPO = 'PR'"},
    {"00060", "X.CODRE STARTING WITH '1210.46'"},
    {"00070", "X.CODRE STARTING WITH '22' AND X.TIPO = 'PR'"},
    // "Outras": by TIPO, whatever its stored condition says.
    {"00080", "X.TIPO = 'PR' AND NOT (X.CODRE STARTING WITH '1210.29.01' OR X.CODRE STARTING WITH '1210.29.02' OR "
              "X.CODRE STARTING WITH '1210.29.03' OR X.CODRE STARTING WITH '13' OR X.CODRE STARTING WITH '22' OR "
              "X.CODRE STARTING WITH '9' OR X.CODRE STARTING WITH '1210.46')"},
};
// Expense rows (DESDIS as X, DESPES as E).
struct LinhaDespesa {
    // Expense row ID. Rows 00050 (total) and 00060 (revenue less expense) are derived from these
    // four.
    const char* id;
    // Condition on DESDIS alone (X), used by dotacao and creditos.
    const char* desdis;
    // The same rule for queries that join DESPES as E to DESDIS as X. CATEC comes from the
    // commitment, TIPO still from the budget line. Used by empenhos and liquidacoes.
    const char* despes;
};
const LinhaDespesa kDespesas[] = {
    {"00010", "X.CATEC STARTING WITH '3.1.90.01' AND X.TIPO = 'PR'", "E.CATEC STARTING WITH '3.1.90.01' AND X.TIPO = 'PR'"},
    {"00020", "X.CATEC STARTING WITH '3.1.90.03' AND X.TIPO = 'PR'", "E.CATEC STARTING WITH '3.1.90.03' AND X.TIPO = 'PR'"},
    {"00030", "X.CATEC STARTING WITH '3.1.90.05' AND X.TIPO = 'PR'", "E.CATEC STARTING WITH '3.1.90.05' AND X.TIPO = 'PR'"},
    {"00040",
     "NOT (X.CATEC STARTING WITH '3.1.90.01' OR X.CATEC STARTING WITH '3.1.90.03' OR X.CATEC STARTING WITH '3.1.90.05') "
     "AND X.TIPO = 'PR'",
     "NOT (E.CATEC STARTING WITH '3.1.90.01' OR E.CATEC STARTING WITH '3.1.90.03' OR E.CATEC STARTING WITH '3.1.90.05') "
     "AND X.TIPO = 'PR'"},
};

// Regime picks whether the generated database has the municipality's own regime (lines of TIPO
// 'PR'). Anexo4 runs with it, Anexo4SemRegime without.
template <bool Regime>
class Anexo4Base : public ::testing::Test {
protected:
    // Runs once per suite: builds the generated database and data folder for kAno with the regime
    // option. Dialogs raised while building go to inicio_.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo4");
        db::GeneratorOptions o;
        o.regimeProprio = Regime;
        env_ = abreAmbienteDaSuite(kAno, inicio_, o);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    // Per test: enters the shared environment with this test's dialog script, matching annex 4
    // files by the NORVA_Anexo4_* pattern. The connection is reopened if an earlier test left it
    // closed.
    void SetUp() override
    {
        entraNoAmbienteDaSuite(*env_, dlg_, QStringLiteral("NORVA_Anexo4_*"));
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        // Every test starts with reserves shown. ReservasDeDotacaoNasDuasConfiguracoes turns them
        // off, and TearDown turns them back on.
        reserva(true);
        abreEscolha();
    }
    void TearDown() override
    {
        fechaEscolha();
        reserva(true);
    }

    // Forwards to mostraReserva. `false` makes the test's own sums use semReserva's filter and the
    // run use FiltroReservaExclui once FormShow has reread it.
    static void reserva(bool mostra) { mostraReserva(mostra); }

    // Runs annex 4 for bimester `b` (1 to 6, combo index b-1) from row 4 of the chooser.
    // `respostas` scripts the answers to any questions. The run must produce exactly one preview,
    // and the assertion message lists every dialog text seen.
    void roda(Resultado& r, int b, std::vector<int> respostas = {})
    {
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = respostas;
        // The preview callback runs inside ListView1Click while the report is open. `r` must
        // outlive that call. An ASSERT in here only leaves the lambda.
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.rec.copyFrom(ImpAnexo4->cdsRec);
            r.des.copyFrom(ImpAnexo4->cdsDes);
            r.recFin.copyFrom(ImpAnexo4->cdsRecFin);
            r.desFin.copyFrom(ImpAnexo4->cdsDesFin);
            // ACUMULADO and AREALIZAR are read with row 00020 made current, the row Resultado says
            // they belong to.
            ASSERT_TRUE(ImpAnexo4->cdsRec.locate(QStringLiteral("ID"), Value(QStringLiteral("00020"))));
            r.acumulado = ImpAnexo4->ACUMULADO();
            r.aRealizar = ImpAnexo4->AREALIZAR();
        };
        // Previews are counted before and after, so earlier runs in the same test do not count.
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(4);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // Builds the annex 4 figure files, then types amounts into row `id` of one of them and saves
    // it. These typed figures are the user's starting values that the run adds to or replaces. An
    // empty list still edits and posts the row.
    void digita(const QString& arquivo, const char* id, const std::vector<std::pair<QString, Money>>& valores)
    {
        CriaAnexo4(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + arquivo);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(U(id))));
        f.edit();
        for (const auto& [campo, v] : valores)
            f.fieldByName(campo).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    // Reads the single value of a statement as Money.
    static Money sql(const QString& texto) { return dm->Conexao.selectValue(texto).toMoney(); }
    // Inclusive month range on any date column, ignoring the year. For example meses("A.DTLAN", 3,
    // 4) gives " AND EXTRACT(MONTH FROM A.DTLAN) BETWEEN 3 AND 4", which is bimester 2.
    static QString meses(const QString& coluna, int m1, int m2)
    {
        return QStringLiteral(" AND EXTRACT(MONTH FROM %1) BETWEEN %2 AND %3").arg(coluna).arg(m1).arg(m2);
    }
    // With reserves hidden, drops both commitments of type RD and commitments whose PKEMPA points
    // at an RD commitment. In the reserve test this removes the 1000.00 reserve and the 300.00
    // commitment drawn on it.
    static QString semReserva(bool mostra)
    {
        return mostra ? QString()
                      : QStringLiteral(" AND E.TPEM <> 'RD' AND NOT EXISTS (SELECT 1 FROM DESPES Z WHERE Z.PKEMP = "
                                       "E.PKEMPA AND Z.TPEM = 'RD')");
    }
    // Annual forecast (TOTOR) of the revenue lines matching the condition.
    static Money previsao(const char* c) { return sql(QStringLiteral("SELECT SUM(X.TOTOR) FROM RECDIS X WHERE ") + U(c)); }
    // Forecast changes from January through month `ate`. The updated forecast of bimester b uses
    // ate = 2b.
    static Money alteracoes(const char* c, int ate)
    {
        return sql(QStringLiteral("SELECT SUM(A.VALOR) FROM RECALP A INNER JOIN RECDIS X ON X.FICHA = A.FICHA WHERE ") + U(c) +
                   meses(QStringLiteral("A.DTLAN"), 1, ate));
    }
    // Receipts of months m1..m2 on the matching revenue lines.
    static Money receitas(const char* c, int m1, int m2)
    {
        return sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R INNER JOIN RECDIS X ON X.FICHA = R.FICHA WHERE ") + U(c) +
                   meses(QStringLiteral("R.DTLAN"), m1, m2));
    }
    // Initial appropriation (DOTAC) of the matching expense lines.
    static Money dotacao(const char* c) { return sql(QStringLiteral("SELECT SUM(X.DOTAC) FROM DESDIS X WHERE ") + U(c)); }
    // Appropriation changes from January through month `ate`.
    static Money creditos(const char* c, int ate)
    {
        return sql(QStringLiteral("SELECT SUM(A.VALOR) FROM DESALD A INNER JOIN DESDIS X ON X.FICHA = A.FICHA WHERE ") + U(c) +
                   meses(QStringLiteral("A.DTLAN"), 1, ate));
    }
    // Commitments dated in months m1..m2. `c` must be a DESPES-side condition, and the reserve
    // filter follows `mostra`.
    static Money empenhos(const char* c, int m1, int m2, bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E INNER JOIN DESDIS X ON X.FICHA = E.FICHA WHERE ") + U(c) +
                   semReserva(mostra) + meses(QStringLiteral("E.DATAE"), m1, m2));
    }
    // Liquidations dated in months m1..m2, joined through their commitment, so the reserve filter
    // applies to the commitment.
    static Money liquidacoes(const char* c, int m1, int m2, bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(V.VALIQ) FROM LIQUID V INNER JOIN DESPES E ON E.PKEMP = V.PKEMP "
                                  "INNER JOIN DESDIS X ON X.FICHA = E.FICHA WHERE ") +
                   U(c) + semReserva(mostra) + meses(QStringLiteral("V.DTLIQ"), m1, m2));
    }
    // Payments from January through month `ate`. No reserve filter applies, and `c` is a full
    // condition on X.
    static Money pagamentos(const QString& c, int ate)
    {
        return sql(QStringLiteral("SELECT SUM(P.VAPAG) FROM PAGAME P INNER JOIN DESPES E ON E.PKEMP = P.PKEMP "
                                  "INNER JOIN DESDIS X ON X.FICHA = E.FICHA WHERE ") +
                   c + meses(QStringLiteral("P.DTPAG"), 1, ate));
    }
    // Net cash movement (credits less debits) from January through `ate` on PR accounts. `contas`
    // is a condition on DESCON as C.
    static Money caixa(const QString& contas, int ate)
    {
        return sql(QStringLiteral("SELECT SUM(O.CREDI) - SUM(O.DEBIT) FROM ORDCAI O INNER JOIN DESCON C ON C.CONTA = O.CONTA "
                                  "WHERE C.TIPO = 'PR' AND ") +
                   contas + meses(QStringLiteral("O.DTLAN"), 1, ate));
    }
    // Opening balances of the PR accounts the condition selects.
    static Money saldos(const QString& contas)
    {
        return sql(QStringLiteral("SELECT SUM(C.SALDOINICIAL) FROM DESCON C WHERE C.TIPO = 'PR' AND ") + contas);
    }
    // Committed and not paid at 31 December on the regime's budget lines.
    static Money aPagar()
    {
        // Commitments carry no date filter, so the figure is everything committed in the year less
        // payments through December. The leading space matters because the SELECT text ends in
        // WHERE.
        const QString pr = QStringLiteral(" X.EXTRA = 'N' AND X.TIPO = 'PR'");
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E INNER JOIN DESDIS X ON X.FICHA = E.FICHA WHERE") + pr) -
               pagamentos(pr, 12);
    }

    // True if a working copy of any of the four annex 4 files is left in the data folder.
    bool copiasExistem() const
    {
        for (const QString& c : {TImpAnexo4::CopiaReceita, TImpAnexo4::CopiaDespesa, TImpAnexo4::CopiaReceitaFin,
                                 TImpAnexo4::CopiaDespesaFin})
            if (!CopiasDeTrabalho(env_->dataDir, c).isEmpty())
                return true;
        return false;
    }

    // Year of the generated database, printed as "… BIMESTRE DE 2006".
    static constexpr int kAno = 2006;
    // Shared by every test in a suite: created in SetUpTestSuite and closed in TearDownTestSuite.
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
};

using Anexo4 = Anexo4Base<true>;
using Anexo4SemRegime = Anexo4Base<false>;

// The three account conditions split the PR accounts between cash (31110), investments (3114) and
// everything else as bank. They feed both saldos and caixa.
const QString kContaCaixa = QStringLiteral("C.BALCO STARTING WITH '31110'");
const QString kContaBanco = QStringLiteral("NOT C.BALCO STARTING WITH '31110' AND NOT C.BALCO STARTING WITH '3114'");
const QString kContaAplic = QStringLiteral("C.BALCO STARTING WITH '3114'");

TEST_F(Anexo4, PrimeiroBimestre)
{
    // Typed figures are the starting values; a typed updated forecast is not.
    digita(TImpAnexo4::ArquivoReceita, "00020",
           {{QStringLiteral("PREVISAO_ANUAL"), M("100.00")}, {QStringLiteral("PREVISAO_ATUALIZADA"), M("555.55")},
            {QStringLiteral("REALIZADO_BIM1"), M("1.25")}, {QStringLiteral("REALIZADO_BIM3"), M("33.33")}});
    // Typed updated appropriation and commitment of expense row 00010 are added to the database
    // sums. The typed LIQUIDADO_BIM2 belongs to a later bimester and is kept.
    digita(TImpAnexo4::ArquivoDespesa, "00010",
           {{QStringLiteral("DOTACAO_ATUALIZADA"), M("7.00")}, {QStringLiteral("EMPENHADO_BIM1"), M("2.50")},
            {QStringLiteral("LIQUIDADO_BIM2"), M("4.00")}});
    // A typed financial figure in the bimester being run, which the computed value replaces in the
    // run's copy but not on disk.
    digita(TImpAnexo4::ArquivoReceitaFin, "00010", {{QStringLiteral("REALIZADO_BIM1"), M("999.00")}});
    Resultado r;
    // Bimester 1 covers months 1 and 2.
    roda(r, 1);
    // Nothing may be asked or shown besides the preview.
    EXPECT_TRUE(dlg_.messages.empty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();

    // Running totals that row 00090 must equal, plus row 00020's updated forecast and bimester 1
    // for the accumulated figures.
    Money tPrev, tAtual, tReal, atual20, bim1de20;
    for (const auto& l : kReceitas) {
        // Only row 00020 has a typed annual forecast (100.00), added to the database's forecast.
        const Money digitado = QLatin1String(l.id) == QLatin1String("00020") ? M("100.00") : Money();
        const Money anual = digitado + previsao(l.condicao);
        // The typed 555.55 is not used: updated forecast is annual plus changes through month 2.
        const Money atual = anual + alteracoes(l.condicao, 2);
        const Money bim1 = receitas(l.condicao, 1, 2) + (QLatin1String(l.id) == QLatin1String("00020") ? M("1.25") : Money());
        EXPECT_EQ(valor(r.rec, l.id, QStringLiteral("PREVISAO_ANUAL")), anual) << l.id;
        EXPECT_EQ(valor(r.rec, l.id, QStringLiteral("PREVISAO_ATUALIZADA")), atual) << l.id;
        EXPECT_EQ(valor(r.rec, l.id, QStringLiteral("REALIZADO_BIM1")), bim1) << l.id;
        tPrev += anual;
        tAtual += atual;
        tReal += bim1;
        if (QLatin1String(l.id) == QLatin1String("00020")) {
            atual20 = atual;
            bim1de20 = bim1;
        }
    }
    // Both guards make sure the sums being compared are not trivially zero.
    ASSERT_FALSE(receitas(kReceitas[1].condicao, 1, 2).isZero()) << "the regime has contributions in the bimester";
    ASSERT_FALSE(receitas(kReceitas[7].condicao, 1, 2).isZero()) << "\"Outras\" has receipts by TIPO";
    // Later bimesters keep the typed values.
    EXPECT_EQ(valor(r.rec, "00020", QStringLiteral("REALIZADO_BIM3")), M("33.33"));
    // Row 00090 is the column sum of the eight rows. REALIZADO_BIM3 is zero there even though row
    // 00020 keeps 33.33.
    EXPECT_EQ(valor(r.rec, "00090", QStringLiteral("PREVISAO_ANUAL")), tPrev);
    EXPECT_EQ(valor(r.rec, "00090", QStringLiteral("PREVISAO_ATUALIZADA")), tAtual);
    EXPECT_EQ(valor(r.rec, "00090", QStringLiteral("REALIZADO_BIM1")), tReal);
    EXPECT_EQ(valor(r.rec, "00090", QStringLiteral("REALIZADO_BIM3")), Money());
    // "Até Bimestre" equals "No Bimestre" in bimester 1.
    EXPECT_EQ(r.acumulado, bim1de20);
    // Still to be realised = updated forecast of row 00020 less what has been realised so far.
    EXPECT_EQ(r.aRealizar, atual20 - bim1de20);

    Money tDot, tDotAtual, tEmp, tLiq;
    for (const auto& l : kDespesas) {
        const bool d10 = QLatin1String(l.id) == QLatin1String("00010");
        const Money dot = dotacao(l.desdis);
        // Only row 00010 gets the typed 7.00.
        const Money atual = dot + creditos(l.desdis, 2) + (d10 ? M("7.00") : Money());
        // Reserves are shown by default, so no filter applies.
        const Money emp = empenhos(l.despes, 1, 2, true) + (d10 ? M("2.50") : Money());
        const Money liq = liquidacoes(l.despes, 1, 2, true);
        EXPECT_EQ(valor(r.des, l.id, QStringLiteral("DOTACAO_ANUAL")), dot) << l.id;
        EXPECT_EQ(valor(r.des, l.id, QStringLiteral("DOTACAO_ATUALIZADA")), atual) << l.id;
        EXPECT_EQ(valor(r.des, l.id, QStringLiteral("EMPENHADO_BIM1")), emp) << l.id;
        EXPECT_EQ(valor(r.des, l.id, QStringLiteral("LIQUIDADO_BIM1")), liq) << l.id;
        tDot += dot;
        tDotAtual += atual;
        tEmp += emp;
        tLiq += liq;
    }
    EXPECT_EQ(valor(r.des, "00010", QStringLiteral("LIQUIDADO_BIM2")), M("4.00"));
    // Row 00050 totals the four expense rows, and LIQUIDADO_BIM2 stays zero there despite row
    // 00010's typed 4.00.
    EXPECT_EQ(valor(r.des, "00050", QStringLiteral("DOTACAO_ANUAL")), tDot);
    EXPECT_EQ(valor(r.des, "00050", QStringLiteral("DOTACAO_ATUALIZADA")), tDotAtual);
    EXPECT_EQ(valor(r.des, "00050", QStringLiteral("EMPENHADO_BIM1")), tEmp);
    EXPECT_EQ(valor(r.des, "00050", QStringLiteral("LIQUIDADO_BIM1")), tLiq);
    EXPECT_EQ(valor(r.des, "00050", QStringLiteral("LIQUIDADO_BIM2")), Money());
    // Row 00060 is revenue less expense, column by column. Revenue realised is set against both
    // commitments and liquidations.
    EXPECT_EQ(valor(r.des, "00060", QStringLiteral("DOTACAO_ANUAL")), tPrev - tDot);
    EXPECT_EQ(valor(r.des, "00060", QStringLiteral("DOTACAO_ATUALIZADA")), tAtual - tDotAtual);
    EXPECT_EQ(valor(r.des, "00060", QStringLiteral("EMPENHADO_BIM1")), tReal - tEmp);
    EXPECT_EQ(valor(r.des, "00060", QStringLiteral("LIQUIDADO_BIM1")), tReal - tLiq);

    // Financial availability, bimester 1 column, replacing the typed value.
    const Money orc = receitas("(X.CODRE STARTING WITH '121' OR (X.TIPO = 'PR' AND X.EXTRA = 'N'))", 1, 2);
    const Money extra = receitas("X.EXTRA = 'S' AND X.TIPO = 'PR'", 1, 2);
    const Money s1 = saldos(kContaCaixa), s2 = saldos(kContaBanco), s3 = saldos(kContaAplic);
    const QString col = QStringLiteral("REALIZADO_BIM1");
    // Balances carried in come from opening balances: 00040 cash, 00050 bank, 00060 investments,
    // 00030 their sum, 00070 everything.
    EXPECT_EQ(valor(r.recFin, "00010", col), orc);
    EXPECT_EQ(valor(r.recFin, "00020", col), extra);
    EXPECT_EQ(valor(r.recFin, "00040", col), s1);
    EXPECT_EQ(valor(r.recFin, "00050", col), s2);
    EXPECT_EQ(valor(r.recFin, "00060", col), s3);
    EXPECT_EQ(valor(r.recFin, "00030", col), s1 + s2 + s3);
    EXPECT_EQ(valor(r.recFin, "00070", col), orc + extra + s1 + s2 + s3);
    ASSERT_FALSE(extra.isZero());

    // Expense-side financial columns are named REALIZADA, not REALIZADO.
    const QString dcol = QStringLiteral("REALIZADA_BIM1");
    const Money pagas = pagamentos(QStringLiteral("X.EXTRA = 'N' AND X.TIPO = 'PR'"), 2);
    const Money pagasExtra = pagamentos(QStringLiteral("X.EXTRA = 'S' AND X.TIPO = 'PR'"), 2);
    // Balances carried out are the net cash movements through month 2 on the same three account
    // groups.
    const Money c1 = caixa(kContaCaixa, 2), c2 = caixa(kContaBanco, 2), c3 = caixa(kContaAplic, 2);
    EXPECT_EQ(valor(r.desFin, "00010", dcol), pagas);
    EXPECT_EQ(valor(r.desFin, "00020", dcol), pagasExtra);
    // Unpaid commitments are only filled in bimester 6.
    EXPECT_EQ(valor(r.desFin, "00030", dcol), Money()) << "unpaid commitments only at the year's end";
    EXPECT_EQ(valor(r.desFin, "00050", dcol), c1);
    EXPECT_EQ(valor(r.desFin, "00060", dcol), c2);
    EXPECT_EQ(valor(r.desFin, "00070", dcol), c3);
    EXPECT_EQ(valor(r.desFin, "00040", dcol), c1 + c2 + c3);
    EXPECT_EQ(valor(r.desFin, "00080", dcol), pagas + pagasExtra + c1 + c2 + c3);

    // The report: heading, the regime's label empty, a line with its amounts.
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("- Modelo 4 -")));
    EXPECT_TRUE(texto.contains(QStringLiteral("DEMONSTRATIVO DAS RECEITAS E DESPESAS PREVIDENCIÁRIAS")));
    EXPECT_TRUE(texto.contains(QStringLiteral("1º BIMESTRE DE 2006")));
    EXPECT_TRUE(texto.contains(QStringLiteral("IV - DISPONIBILIDADES FINANCEIRAS")));
    // With the regime present, the no-regime notice is not printed.
    EXPECT_FALSE(texto.contains(TImpAnexo4::SemRegime));
    // The report line of row 00020 must show its bimester amount and the still-to-realise figure,
    // both in Brazilian format.
    const QString linha = primeiraLinhaCom(r.paginas, QStringLiteral("Contribuições dos Servidores Ativos"));
    EXPECT_TRUE(linha.contains(valor(r.rec, "00020", QStringLiteral("REALIZADO_BIM1")).formatBr())) << linha.toStdString();
    EXPECT_TRUE(linha.contains(r.aRealizar.formatBr())) << linha.toStdString();

    // The typed files keep the typed figures; the copies are gone.
    ClientDataSet digitado;
    // The user's file still holds 999.00, so the run wrote its computed value only into working
    // copies.
    digitado.loadFromFile(env_->dataDir + TImpAnexo4::ArquivoReceitaFin);
    EXPECT_EQ(valor(digitado, "00010", QStringLiteral("REALIZADO_BIM1")), M("999.00"));
    // The run removes its working copies once it finishes.
    EXPECT_FALSE(copiasExistem());
}

TEST_F(Anexo4, SextoBimestreComRestosAPagar)
{
    Resultado r;
    // Bimester 6 covers months 11 and 12 and includes the year-end figures.
    roda(r, 6);
    const Money restos = aPagar();
    // Makes sure the generated data has unpaid commitments, so the comparison below is meaningful.
    ASSERT_GT(restos, Money()) << "the regime has unpaid commitments at the year's end";
    EXPECT_EQ(valor(r.desFin, "00030", QStringLiteral("REALIZADA_BIM6")), restos);
    const Money pagas = pagamentos(QStringLiteral("X.EXTRA = 'N' AND X.TIPO = 'PR'"), 12);
    const Money pagasExtra = pagamentos(QStringLiteral("X.EXTRA = 'S' AND X.TIPO = 'PR'"), 12);
    const Money c = caixa(kContaCaixa, 12) + caixa(kContaBanco, 12) + caixa(kContaAplic, 12);
    // Total of outflows: paid, paid extra-budget, unpaid and the three closing balances.
    EXPECT_EQ(valor(r.desFin, "00080", QStringLiteral("REALIZADA_BIM6")), pagas + pagasExtra + restos + c);
    EXPECT_EQ(valor(r.desFin, "00040", QStringLiteral("REALIZADA_BIM6")), c);
    // Every bimester is computed, each from its own two months.
    for (int k = 1; k <= 6; ++k)
        for (const auto& l : kDespesas) {
            // Bimester k covers months 2k-1 and 2k. For example, k = 3 sums months 5 and 6.
            EXPECT_EQ(valor(r.des, l.id, QStringLiteral("EMPENHADO_BIM") + N(k)), empenhos(l.despes, 2 * k - 1, 2 * k, true))
                << l.id << " " << k;
            EXPECT_EQ(valor(r.des, l.id, QStringLiteral("LIQUIDADO_BIM") + N(k)), liquidacoes(l.despes, 2 * k - 1, 2 * k, true))
                << l.id << " " << k;
        }
    Money acumulado;
    // The accumulated figure of row 00020 in bimester 6 is the sum of all six bimesters, months 1
    // to 12.
    for (int k = 1; k <= 6; ++k)
        acumulado += receitas(kReceitas[1].condicao, 2 * k - 1, 2 * k);
    EXPECT_EQ(r.acumulado, acumulado);
    EXPECT_EQ(valor(r.rec, "00020", QStringLiteral("PREVISAO_ATUALIZADA")),
              previsao(kReceitas[1].condicao) + alteracoes(kReceitas[1].condicao, 12));
    EXPECT_TRUE(r.paginas.join(QLatin1Char('\n')).contains(QStringLiteral("6º BIMESTRE DE 2006")));
    const QString linha = primeiraLinhaCom(r.paginas, QStringLiteral("Inscrição Restos à Pagar"));
    EXPECT_TRUE(linha.contains(restos.formatBr())) << linha.toStdString();
}

TEST_F(Anexo4, RestosAPagarConsultadosSoNoSextoBimestre)
{
    // Bimesters 2 and 5 must not query unpaid commitments; bimester 6 must query them exactly
    // once.
    for (const int b : {2, 5, 6}) {
        QStringList enviados;
        dlg_.answers = {};
        FrmImprime->combomes->setCurrentIndex(b - 1);
        Money restos;
        {
            // A form of its own, so aoConsultar can watch every statement sent. The global
            // ImpAnexo4 points at it only while it lives and is cleared before it is destroyed.
            TImpAnexo4 form;
            ImpAnexo4 = &form;
            form.aoConsultar = [&](const QString& s) { enviados << s; };
            dlg_.onPreview = [&](Report&) { restos = valor(form.cdsDesFin, "00030", QStringLiteral("REALIZADA_BIM") + N(b)); };
            form.btncalculaClick();
            ImpAnexo4 = nullptr;
        }
        // Counts the statements that call the unpaid-commitments procedure, in any letter case.
        const int chamadas = int(enviados.filter(QStringLiteral("calcula_apagar"), Qt::CaseInsensitive).size());
        EXPECT_EQ(chamadas, b == 6 ? 1 : 0) << b;
        // Outside bimester 6 the unpaid row stays zero.
        EXPECT_EQ(restos, b == 6 ? aPagar() : Money()) << b;
    }
}

TEST_F(Anexo4, ReservasDeDotacaoNasDuasConfiguracoes)
{
    // A reserve and a commitment drawn on it on the regime's pensions line.
    const int ficha = dm->Conexao
                          .selectValue(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE CATEC = '3.1.90.03' AND TIPO = 'PR'"))
                          .toInt();
    ASSERT_GT(ficha, 0);
    // %1 is used twice, so each commitment number equals its key.
    const QString ins = QStringLiteral("INSERT INTO DESPES (PKEMP, PKEMPA, NEMPG, FICHA, VADEM, DATAE, TPEM, CATEC) VALUES "
                                       "(%1, %2, %1, %3, %4, '2006-03-20', '%5', '3.1.90.03')");
    // A reserve of 1000.00 with no parent, then a 300.00 commitment drawn on it, both dated in
    // March (bimester 2).
    dm->Conexao.execute(ins.arg(999101).arg(QStringLiteral("NULL")).arg(ficha).arg(QStringLiteral("1000.00")).arg(QStringLiteral("RD")));
    dm->Conexao.execute(ins.arg(999102).arg(999101).arg(ficha).arg(QStringLiteral("300.00")).arg(QStringLiteral("OR")));
    // A 120.00 liquidation in April on the commitment drawn from the reserve.
    dm->Conexao.execute(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ) VALUES (999201, 999102, 120.00, '2006-04-10')"));

    Resultado mostra, exclui;
    roda(mostra, 2);
    // FormShow rereads the reserve setting into FiltroReserva, which the next run uses.
    reserva(false);
    FrmImprime->FormShow();
    ASSERT_EQ(FiltroReserva, FiltroReservaExclui);
    roda(exclui, 2);
    const char* pensoes = kDespesas[1].despes;
    // The sums are taken before the inserted rows are deleted. The rows are removed before any
    // check, so the shared database is the same for later tests.
    const Money empMostra = empenhos(pensoes, 3, 4, true), empExclui = empenhos(pensoes, 3, 4, false);
    const Money liqMostra = liquidacoes(pensoes, 3, 4, true), liqExclui = liquidacoes(pensoes, 3, 4, false);
    dm->Conexao.execute(QStringLiteral("DELETE FROM LIQUID WHERE PKLIQ = 999201"));
    dm->Conexao.execute(QStringLiteral("DELETE FROM DESPES WHERE PKEMP IN (999101, 999102)"));

    // Hiding reserves drops 1000.00 + 300.00 = 1300.00 of commitments and the 120.00 liquidation
    // of the drawn commitment.
    EXPECT_EQ(empMostra - empExclui, M("1300.00"));
    EXPECT_EQ(liqMostra - liqExclui, M("120.00"));
    EXPECT_EQ(valor(mostra.des, "00020", QStringLiteral("EMPENHADO_BIM2")), empMostra);
    EXPECT_EQ(valor(mostra.des, "00020", QStringLiteral("LIQUIDADO_BIM2")), liqMostra);
    EXPECT_EQ(valor(exclui.des, "00020", QStringLiteral("EMPENHADO_BIM2")), empExclui);
    EXPECT_EQ(valor(exclui.des, "00020", QStringLiteral("LIQUIDADO_BIM2")), liqExclui);
    // Revenues are never filtered.
    EXPECT_EQ(valor(mostra.rec, "00090", QStringLiteral("REALIZADO_BIM2")), valor(exclui.rec, "00090", QStringLiteral("REALIZADO_BIM2")));
}

TEST_F(Anexo4, CondicaoComOuNaoEscapaDoBimestre)
{
    // A line of the user's own, row 00020's receipts followed by an OR: each
    // bimester gets its own months, not the whole year.
    CriaAnexo4(dm->cdsXML, env_->dataDir);
    // The user's condition is written in the form's own dialect (alias f, LIKE). Its OR must stay
    // inside parentheses, or the month filter the run adds would bind to the second branch only.
    acrescentaLinhaDoUsuario(env_->dataDir + TImpAnexo4::ArquivoReceita,
                             {{QStringLiteral("RECEITA"), QStringLiteral("9999.99.99")},
                              {QStringLiteral("NOME"), QStringLiteral("Linha do usuário")},
                              {QStringLiteral("ID"), QStringLiteral("00085")},
                              {QStringLiteral("FILTRO"), QStringLiteral("f.codre like '1210.29.07%' or f.codre like 'ZZ%'")}});
    Resultado r;
    // Bimester 3, so three realised columns and changes through month 6.
    roda(r, 3);
    const char* c = kReceitas[1].condicao;
    EXPECT_EQ(valor(r.rec, "00085", QStringLiteral("PREVISAO_ANUAL")), previsao(c));
    EXPECT_EQ(valor(r.rec, "00085", QStringLiteral("PREVISAO_ATUALIZADA")), previsao(c) + alteracoes(c, 6));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(valor(r.rec, "00085", QStringLiteral("REALIZADO_BIM") + N(k)), receitas(c, 2 * k - 1, 2 * k)) << k;
    // If one bimester's receipts equalled the year's, a whole-year leak would go unseen.
    ASSERT_NE(receitas(c, 1, 2), receitas(c, 1, 12));
}

TEST_F(Anexo4, OutrasUsaOTipoENaoOFiltroGravado)
{
    // Whatever the stored condition of row 00080 says, it is only required
    // to be there.
    CriaAnexo4(dm->cdsXML, env_->dataDir);
    // Fails here if row 00080 is missing from the revenue file.
    digita(TImpAnexo4::ArquivoReceita, "00080", {});
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo4::ArquivoReceita);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QStringLiteral("00080"))));
        f.edit();
        // Text that is not SQL. The run must still work, because "Outras" is built from TIPO.
        f.fieldByName(QStringLiteral("FILTRO")).setAsString(QStringLiteral("isto não é SQL"));
        f.post();
        f.saveToFile();
    }
    QStringList enviados;
    dlg_.answers = {};
    FrmImprime->combomes->setCurrentIndex(0);
    // Sums are sent one statement per line, so each line's SQL text reaches aoConsultar. The flag
    // is cleared after the run because it is global.
    SomasAnexo::porLinha = true; // the statements one by one, to see their text
    {
        TImpAnexo4 form;
        ImpAnexo4 = &form;
        form.aoConsultar = [&](const QString& s) { enviados << s; };
        dlg_.onPreview = [&](Report&) {
            EXPECT_EQ(valor(form.cdsRec, "00080", QStringLiteral("REALIZADO_BIM1")), receitas(kReceitas[7].condicao, 1, 2));
        };
        form.btncalculaClick();
    }
    SomasAnexo::porLinha = false;
    // The forecast statement of "Outras" must be exactly the generated condition inside
    // parentheses.
    EXPECT_TRUE(enviados.contains(QStringLiteral("select sum(f.totor) as previsao from recdis f where (") +
                                  TImpAnexo4::CondicaoOutras(QStringLiteral("PR")) + QLatin1Char(')')));
    EXPECT_EQ(TImpAnexo4::CondicaoOutras(QStringLiteral("PR")),
              QStringLiteral("(f.tipo='PR' and f.codre not like '1210.29.01%'  and f.codre not like '1210.29.02%'  and "
                             "f.codre not like '1210.29.03%'  and f.codre not like '13%'  and f.codre not like '22%'  and "
                             "f.codre not like '9%'   and f.codre not like '1210.46%' )"));
    EXPECT_EQ(dlg_.previews, 1);
    // A quote in TIPO stays inside the literal.
    EXPECT_TRUE(TImpAnexo4::CondicaoOutras(QStringLiteral("P'")).startsWith(QStringLiteral("(f.tipo='P''' and")));
}

// An error of the run names the file and line it is about: a condition the
// run refuses after the revenue sums have run (on a line the catalogue does
// not know, which keeps what its file says), a typed amount that takes a
// total beyond what money holds. Nothing is previewed.
TEST_F(Anexo4, ErrosDizemOArquivoEALinha)
{
    // 900 trillion: two such amounts in one column exceed what Money can hold.
    const Money enorme = *Money::parse(u"900000000000000");
    struct Caso {
        const char* como;
        QString arquivo;
        std::function<void(ClientDataSet&)> muda;
        QStringList esperados;
    };
    const Caso casos[] = {
        {"refused expense condition", TImpAnexo4::ArquivoDespesa,
         [](ClientDataSet& f) {
             f.append();
             f.fieldByName(QStringLiteral("DESPESA")).setAsString(QStringLiteral("3.1.90.99"));
             f.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Estranha"));
             f.fieldByName(QStringLiteral("ID")).setAsString(QStringLiteral("00235"));
             // A condition with an OR that the run refuses. It sits on row 00235, which is not in
             // the catalogue, so the file's text is kept.
             f.fieldByName(QStringLiteral("FILTRO")).setAsString(QStringLiteral("catec like '3%' or 1=1"));
             f.post();
         },
         {QStringLiteral("linha 00235 do arquivo ") + TImpAnexo4::ArquivoDespesa, QStringLiteral("O anexo não foi calculado.")}},
        {"total out of range", TImpAnexo4::ArquivoReceita,
         [&](ClientDataSet& f) {
             // Two lines that hold as much: the total overflows at the second.
             for (const char* id : {"00020", "00030"}) {
                 // The first huge value is still within range; the total overflows on adding row
                 // 00030, which the message must name.
                 ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(U(id))));
                 f.edit();
                 f.fieldByName(QStringLiteral("PREVISAO_ANUAL")).setAsMoney(enorme);
                 f.post();
             }
         },
         {QStringLiteral("valor monetário fora do limite (arquivo ") + TImpAnexo4::ArquivoReceita +
          QStringLiteral(", linha 00030)")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        // Rebuilds the figure files so each case starts from the same contents.
        CriaAnexo4(dm->cdsXML, env_->dataDir);
        // The figure file as it is, to put back afterwards.
        QFile figura(env_->dataDir + c.arquivo);
        ASSERT_TRUE(figura.open(QIODevice::ReadOnly));
        const QByteArray antes = figura.readAll();
        figura.close();
        {
            ClientDataSet f;
            f.loadFromFile(env_->dataDir + c.arquivo);
            c.muda(f);
            f.saveToFile();
        }
        FrmImprime->combomes->setCurrentIndex(1);
        const int previas = dlg_.previews;
        QString mensagem;
        // A failed run reports through an exception. Its text must name the file and the row, and
        // must not be the generic no-sums message.
        try {
            FrmImprime->selecionaLinha(4);
            FrmImprime->ListView1Click();
        } catch (const std::exception& e) {
            mensagem = QString::fromUtf8(e.what());
        }
        for (const QString& e : c.esperados)
            EXPECT_TRUE(mensagem.contains(e)) << mensagem.toStdString();
        EXPECT_FALSE(mensagem.contains(QStringLiteral("Nenhuma soma"))) << mensagem.toStdString();
        // No preview may appear on a failed run.
        EXPECT_EQ(dlg_.previews, previas);
        ASSERT_TRUE(figura.open(QIODevice::WriteOnly));
        figura.write(antes);
        figura.close();
        // The failed run leaves its form behind. It is destroyed and the global cleared, so the
        // next case starts without it.
        delete ImpAnexo4;
        ImpAnexo4 = nullptr;
    }
}

TEST_F(Anexo4SemRegime, AvisoESomasVazias)
{
    // Without the regime there are no PR budget lines. A count of zero compares equal to an empty
    // Money.
    ASSERT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM RECDIS WHERE TIPO = 'PR'")), Money());
    ASSERT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM DESDIS WHERE TIPO = 'PR'")), Money());
    Resultado r;
    roda(r, 6);
    // The no-regime notice is printed.
    EXPECT_TRUE(r.paginas.join(QLatin1Char('\n')).contains(TImpAnexo4::SemRegime));
    // All four expense rows select TIPO 'PR', so they are empty.
    for (const char* id : {"00010", "00020", "00030", "00040"})
        EXPECT_EQ(valor(r.des, id, QStringLiteral("EMPENHADO_BIM6")), Money()) << id;
    EXPECT_EQ(valor(r.desFin, "00030", QStringLiteral("REALIZADA_BIM6")), Money());
    EXPECT_EQ(valor(r.recFin, "00040", QStringLiteral("REALIZADO_BIM6")), Money());
    // Rows by revenue code still find their receipts.
    EXPECT_EQ(valor(r.rec, "00020", QStringLiteral("REALIZADO_BIM6")), receitas(kReceitas[1].condicao, 11, 12));
}

TEST_F(Anexo4SemRegime, UmaLinhaDeDespesaBastaParaOAvisoSumir)
{
    const int ficha = dm->Conexao.selectValue(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE CATEC = '3.1.90.01'")).toInt();
    // One expense line turned into a PR line is enough for the notice to go. TIPO is set back to
    // NULL right after the run, before any check, so later tests see the generated data.
    dm->Conexao.execute(QStringLiteral("UPDATE DESDIS SET TIPO = 'PR' WHERE FICHA = %1").arg(ficha));
    Resultado r;
    roda(r, 1);
    dm->Conexao.execute(QStringLiteral("UPDATE DESDIS SET TIPO = NULL WHERE FICHA = %1").arg(ficha));
    EXPECT_FALSE(r.paginas.join(QLatin1Char('\n')).contains(TImpAnexo4::SemRegime));
}

} // namespace

// Annex 1 (budget balance) computed on a generated database: every figure is
// checked against sums the test takes with its own SQL, and on the text of
// the rendered report.
#include "AnexoRun.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Aguarde.h"
#include "f_Anexo1.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Finds the row by ID and reads one field from it. A failed locate is only recorded with EXPECT,
// so the test goes on. A null field comes back as a default Money, which lets untouched cells be
// compared with Money().
Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(QString::fromLatin1(id)))) << id;
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

// Bimester number as text, used to build field names such as "PREVISTO_BIM" + B(3) ->
// "PREVISTO_BIM3".
QString B(int k) { return QString::number(k); }

// Planilha that records the cells written (the export is tested on the
// office by the spreadsheet layer's own tests).
struct Gravacao {
    std::map<QString, QString> textos;   // "aba!celula" -> text
    std::map<QString, double> numeros;   // "aba!celula" -> number
    // Returned when the exporter reads cell A26 of sheet "mod1 6b".
    // PlanilhaDeOutraVersaoNaoRecebeCelulas sets a different text, and the export is then expected
    // to be refused with nothing written.
    QString a26 = QStringLiteral("(-)Deduções da Receita");
    // Set by mostra(). The export test expects it true and the refused-version test expects it
    // false.
    bool mostrada = false;
    // Set by fechaPastaAtiva(). A finished export leaves the workbook open, while a refused one
    // closes it.
    bool fechada = false;
    QString abaSelecionada;
};
// Shared by every PlanilhaFalsa made through the factory. A test points it at its own Gravacao
// before the export runs, and TearDown clears it. The fake dereferences it without a check, so it
// must be set before any export.
Gravacao* gravacao = nullptr;

// Fake spreadsheet that records writes into *gravacao, keyed "sheet!cell". Texts and numbers go to
// separate maps, so a test can count exactly which numeric cells were filled.
class PlanilhaFalsa : public Planilha {
public:
    // Checks only that the file exists, which is why the export tests create an empty file at the
    // path before running.
    void abre(const QString& caminho) override
    {
        if (!QFile::exists(caminho))
            throw ErroPlanilha(QStringLiteral("Arquivo inexistente"));
    }
    void mostra() override { gravacao->mostrada = true; }
    void selecionaAba(const QString& aba) override { gravacao->abaSelecionada = aba; }
    // Answers only the version cell A26 of "mod1 6b"; every other read yields an empty string.
    QString leTexto(const QString& aba, const QString& celula) override
    {
        if (aba == QLatin1String("mod1 6b") && celula == QLatin1String("A26"))
            return gravacao->a26;
        return QString();
    }
    void escreveTexto(const QString& aba, const QString& celula, const QString& texto) override
    {
        gravacao->textos[aba + QLatin1Char('!') + celula] = texto;
    }
    void escreveNumero(const QString& aba, const QString& celula, double v) override
    {
        gravacao->numeros[aba + QLatin1Char('!') + celula] = v;
    }
    void escreveMoeda(const QString& aba, const QString& celula, Money v) override
    {
        gravacao->numeros[aba + QLatin1Char('!') + celula] = v.toDouble();
    }
    // Recorded as the text typed (the office would read numbers as numbers).
    void escreveComoDigitado(const QString& aba, const QString& celula, const QString& t) override
    {
        // Delegates to escreveTexto, so typed-as-entered values such as the year in "Com!AR6" show
        // up in textos rather than numeros.
        escreveTexto(aba, celula, t);
    }
    // Always 0. No shown check depends on reading numbers back.
    double leNumero(const QString&, const QString&) override { return 0; }
    void fechaPastaAtiva() override { gravacao->fechada = true; }
    void criaPasta(const QStringList&) override {}
    void salvaCopia(const QString&) override {}
};
// Passed to defineFabricaPlanilha so the exporter receives a PlanilhaFalsa instead of a real
// office workbook.
std::unique_ptr<Planilha> criaPlanilhaFalsa() { return std::make_unique<PlanilhaFalsa>(); }

// Filled inside the preview callback, so the revenue and expense tables and the rendered page text
// can be inspected after roda returns.
struct Resultado {
    ClientDataSet rec, des;
    QStringList paginas;
};

// Fixture whose helpers recompute, with their own SQL, each sum the annex should produce for year
// kAno. Tests compare these against the rows captured at preview.
class Anexo1 : public ::testing::Test {
protected:
    // The environment is built once for the whole suite. Startup dialogs are answered from
    // inicio_, separately from each test's own dlg_.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo1");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    // Releases the environment that SetUpTestSuite opened.
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    // Enters the shared environment for each test with that test's scripted dialogs and the
    // "NORVA_Anexo1_*" file pattern. The connection is reopened because
    // ErroNoMeioApagaAsCopiasDaExecucaoEAProximaRoda leaves it closed. Reserve commitments are
    // shown by default, then the chooser is opened.
    void SetUp() override
    {
        entraNoAmbienteDaSuite(*env_, dlg_, QStringLiteral("NORVA_Anexo1_*"));
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        reserva(true);
        abreEscolha();
    }
    // Closes the chooser and drops the pointer to the test's local Gravacao, which goes out of
    // scope with the test.
    void TearDown() override
    {
        fechaEscolha();
        gravacao = nullptr;
    }

    // Only sets the reserve option. Tests that change it then call FrmImprime->FormShow() so the
    // chooser picks up the new filter.
    static void reserva(bool mostra) { mostraReserva(mostra); }

    // Runs the annex from the chooser's row 0; the preview keeps a copy of
    // both tables and the text of the rendered pages.
    void roda(Resultado& r, int b, bool divide, std::vector<int> maisRespostas = {})
    {
        // Combo index b-1 selects bimester b. The first scripted answer goes to the
        // divide-the-forecast question, and maisRespostas answers later questions in order, such
        // as the export prompt. Exactly one preview must follow; otherwise the dialog texts are
        // printed. ASSERT here only leaves roda, and the calling test goes on.
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = {divide ? ui::Yes : ui::No};
        dlg_.answers.insert(dlg_.answers.end(), maisRespostas.begin(), maisRespostas.end());
        // Copies are taken while the preview is up, when ImpAnexo1's tables hold the computed
        // figures.
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.rec.copyFrom(ImpAnexo1->cdsRec);
            r.des.copyFrom(ImpAnexo1->cdsDes);
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(0);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // Types figures into the user's figure file (created by the builder first).
    void digita(const QString& arquivo, const char* id, const std::vector<std::pair<QString, Money>>& valores)
    {
        // Regenerates the figure files first so the file and the row exist. The listed fields of
        // row id are then overwritten and saved, standing in for figures a user typed. Fields left
        // out of valores keep whatever the file had.
        CriaAnexo1(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + arquivo);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QString::fromLatin1(id))));
        f.edit();
        for (const auto& [campo, v] : valores)
            f.fieldByName(campo).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    // Runs a single-value query and reads it as Money.
    static Money sql(const QString& texto) { return dm->Conexao.selectValue(texto).toMoney(); }

    // Builds a half-open date range from the first of month m1 to the first of the month after m2.
    // For example, m1=3, m2=4 gives col >= '2006-03-01' AND col < '2006-05-01'. With m2=12 the end
    // rolls over to '2007-01-01'.
    static QString periodo(const QString& coluna, int m1, int m2)
    {
        return QStringLiteral(" AND %1 >= '%2-%3-01' AND %1 < '%4'")
            .arg(coluna)
            .arg(kAno)
            .arg(m1, 2, 10, QLatin1Char('0'))
            .arg(m2 == 12 ? QStringLiteral("%1-01-01").arg(kAno + 1)
                          : QStringLiteral("%1-%2-01").arg(kAno).arg(m2 + 1, 2, 10, QLatin1Char('0')));
    }
    // Receipts of the revenue lines whose code starts with one of `prefixos`.
    static Money receitas(const QString& condicao, int m1, int m2)
    {
        // The condition is a WHERE fragment on RECDIS aliased X, such as kIptu; receipts are
        // filtered by their launch date R.DTLAN.
        return sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R INNER JOIN RECDIS X ON X.FICHA = R.FICHA WHERE ") +
                   condicao + periodo(QStringLiteral("R.DTLAN"), m1, m2));
    }
    // Budgeted amount for matching revenue lines, with no date restriction, which is the annual
    // forecast.
    static Money orcada(const QString& condicao)
    {
        return sql(QStringLiteral("SELECT SUM(X.TOTOR) FROM RECDIS X WHERE ") + condicao);
    }
    // Forecast changes of both signs from January through ateMes, joined to RECDIS so the same
    // X-based conditions apply.
    static Money alteracoes(const QString& condicao, int ateMes)
    {
        return sql(QStringLiteral("SELECT SUM(A.VALOR) FROM RECALP A INNER JOIN RECDIS X ON X.FICHA = A.FICHA WHERE ") +
                   condicao + periodo(QStringLiteral("A.DTLAN"), 1, ateMes));
    }
    // An empty string shows everything. Otherwise it drops reserve commitments (TPEM 'RD') and
    // also commitments whose PKEMPA points at an 'RD' row, meaning those drawn on a reserve.
    static QString semReserva(bool mostra)
    {
        return mostra ? QString()
                      : QStringLiteral(" AND E.TPEM <> 'RD' AND NOT EXISTS (SELECT 1 FROM DESPES Z WHERE Z.PKEMP = "
                                       "E.PKEMPA AND Z.TPEM = 'RD')");
    }
    // Commitments by category prefix, dated by E.DATAE.
    static Money empenhos(const QString& categoria, int m1, int m2, bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E WHERE E.CATEC STARTING WITH '%1'").arg(categoria) +
                   semReserva(mostra) + periodo(QStringLiteral("E.DATAE"), m1, m2));
    }
    // Liquidations are dated by their own DTLIQ. Category and reserve filtering come from the
    // commitment they belong to.
    static Money liquidacoes(const QString& categoria, int m1, int m2, bool mostra)
    {
        return sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP "
                                  "WHERE E.CATEC STARTING WITH '%1'")
                       .arg(categoria) +
                   semReserva(mostra) + periodo(QStringLiteral("L.DTLIQ"), m1, m2));
    }
    // Annual appropriation for the category prefix, with no date restriction.
    static Money dotacao(const QString& categoria)
    {
        return sql(QStringLiteral("SELECT SUM(DOTAC) FROM DESDIS WHERE CATEC STARTING WITH '%1'").arg(categoria));
    }
    // Appropriation changes from January through ateMes, joined to DESDIS for the category filter.
    static Money creditos(const QString& categoria, int ateMes)
    {
        return sql(QStringLiteral("SELECT SUM(A.VALOR) FROM DESALD A INNER JOIN DESDIS X ON X.FICHA = A.FICHA "
                                  "WHERE X.CATEC STARTING WITH '%1'")
                       .arg(categoria) +
                   periodo(QStringLiteral("A.DTLAN"), 1, ateMes));
    }
    // True if any working copy of either table is left in the data directory.
    bool copiasExistem() const
    {
        // Under its own name or under a run's name.
        return !CopiasDeTrabalho(env_->dataDir, TImpAnexo1::CopiaReceita).isEmpty() ||
               !CopiasDeTrabalho(env_->dataDir, TImpAnexo1::CopiaDespesa).isEmpty();
    }

    // Year of the generated database. Every date literal and expected heading ("... DE 2006")
    // follows it.
    static constexpr int kAno = 2006;
    // Shared by all tests of the suite; created in SetUpTestSuite and released in
    // TearDownTestSuite.
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    // Per-test scripted dialogs that hold the queued answers, the recorded messages and the
    // preview count.
    ui::ScriptedDialogs dlg_;
};

// Conditions on RECDIS aliased X, as the helper queries expect. kCorrentes combines three code
// prefixes with OR, wrapped in parentheses so the period condition appended by receitas applies to
// all of them.
const QString kIptu = QStringLiteral("X.CODRE STARTING WITH '1112.02'");
const QString kCorrentes = QStringLiteral("(X.CODRE STARTING WITH '1' OR X.CODRE STARTING WITH '97' OR X.CODRE STARTING WITH '95')");
const QString kCapital = QStringLiteral("X.CODRE STARTING WITH '2'");

// Bimester 1, not divided: typed forecasts stay, database receipts are added to typed realised
// figures, and later bimesters are left as typed.
TEST_F(Anexo1, PrimeiroBimestreSemDivisao)
{
    digita(TImpAnexo1::ArquivoReceita, "00040",
           {{QStringLiteral("PREVISTO_BIM1"), M("123.45")}, {QStringLiteral("REALIZADO_BIM1"), M("10.00")},
            {QStringLiteral("PREVISTO_BIM2"), M("7.00")}, {QStringLiteral("REALIZADO_BIM2"), M("8.00")}});
    Resultado r;
    // Answers No to the division question, so the typed PREVISTO values are not replaced.
    roda(r, 1, false);

    // The question, exactly, and no other message.
    ASSERT_GE(dlg_.messages.size(), 1u);
    EXPECT_EQ(dlg_.messages[0].text,
              QStringLiteral("Deseja que a Previsão Anual Atualizada seja Dividida para o Previsto no Bimestre?"));
    EXPECT_EQ(dlg_.messages[0].caption, QStringLiteral("Atenção"));
    EXPECT_EQ(dlg_.messages[0].buttons, ui::Yes | ui::No | ui::DefaultNo); // No is the default button
    EXPECT_EQ(dlg_.messages.size(), 1u);

    // January and February IPTU receipts. The non-zero check makes sure the addition at
    // REALIZADO_BIM1 is really exercised.
    const Money jf = receitas(kIptu, 1, 2);
    ASSERT_FALSE(jf.isZero()) << "the generated year has IPTU receipts in January and February";
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM1")), M("123.45"));
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("REALIZADO_BIM1")), M("10.00") + jf);
    // Later bimesters keep their typed values.
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM2")), M("7.00"));
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("REALIZADO_BIM2")), M("8.00"));
    // Annual forecast comes only from the database, since nothing was typed into it.
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISAO_ANUAL")), orcada(kIptu));
    // The updated forecast includes changes through month 2, the last month of bimester 1.
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISAO_ATUALIZADA")), orcada(kIptu) + alteracoes(kIptu, 2));
    // A title line is computed from its own condition.
    EXPECT_EQ(valor(r.rec, "00010", QStringLiteral("REALIZADO_BIM1")), receitas(kCorrentes, 1, 2));

    // Expense line 3.1 (personnel): appropriation, changes, commitments.
    const QString p = QStringLiteral("3.1");
    EXPECT_EQ(valor(r.des, "00260", QStringLiteral("DOTACAO_ANUAL")), dotacao(p));
    EXPECT_EQ(valor(r.des, "00260", QStringLiteral("DOTACAO_ATUALIZADA")), dotacao(p) + creditos(p, 2));
    EXPECT_EQ(valor(r.des, "00260", QStringLiteral("EMPENHADO_BIM1")), empenhos(p, 1, 2, true));
    EXPECT_EQ(valor(r.des, "00260", QStringLiteral("LIQUIDADO_BIM1")), liquidacoes(p, 1, 2, true));
    // Bimester 2 is after the chosen bimester, so nothing is computed into it and the field stays
    // null.
    EXPECT_EQ(valor(r.des, "00260", QStringLiteral("EMPENHADO_BIM2")), Money());

    // The user's figure file keeps the typed figures only; the working
    // copies are gone.
    ClientDataSet digitado;
    // Reloads the user's file to show that computed sums were written only to the working copies.
    // The typed 10.00 is there, and the database-only annual forecast is empty.
    digitado.loadFromFile(env_->dataDir + TImpAnexo1::ArquivoReceita);
    EXPECT_EQ(valor(digitado, "00040", QStringLiteral("REALIZADO_BIM1")), M("10.00"));
    EXPECT_EQ(valor(digitado, "00040", QStringLiteral("PREVISAO_ANUAL")), Money());
    EXPECT_FALSE(copiasExistem());

    // The rendered report: heading and the IPTU line with its amounts.
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("- Modelo 1 -")));
    EXPECT_TRUE(texto.contains(QStringLiteral("RELATÓRIO RESUMIDO DA EXECUÇÃO ORÇAMENTÁRIA")));
    EXPECT_TRUE(texto.contains(QStringLiteral("1º BIMESTRE DE 2006")));
    EXPECT_TRUE(texto.contains(QStringLiteral("SUPERÁVIT/DÉFICIT (A+B-C-D)")));
    // The last rendered line containing "IPTU" must carry the realised total and the typed
    // forecast in Brazilian format.
    const QString linhaIptu = ultimaLinhaCom(r.paginas, QStringLiteral("IPTU"));
    ASSERT_FALSE(linhaIptu.isEmpty()) << texto.toStdString();
    EXPECT_TRUE(linhaIptu.contains((M("10.00") + jf).formatBr())) << linhaIptu.toStdString();
    EXPECT_TRUE(linhaIptu.contains(M("123.45").formatBr())) << linhaIptu.toStdString();
    // A REALIZ = updated forecast - accumulated realised.
    const Money aRealizar = orcada(kIptu) + alteracoes(kIptu, 2) - (M("10.00") + jf);
    EXPECT_TRUE(linhaIptu.contains(aRealizar.formatBr())) << linhaIptu.toStdString();
}

// Bimester 3, divided: each of bimesters 1 to 3 gets one sixth of the updated forecast, which
// includes changes through month 6. Typed values in later bimesters stay.
TEST_F(Anexo1, TerceiroBimestreComDivisao)
{
    digita(TImpAnexo1::ArquivoReceita, "00040",
           {{QStringLiteral("PREVISTO_BIM4"), M("44.00")}, {QStringLiteral("PREVISTO_BIM6"), M("66.00")}});
    Resultado r;
    roda(r, 3, true);
    const Money atualizada = orcada(kIptu) + alteracoes(kIptu, 6);
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISAO_ATUALIZADA")), atualizada);
    for (int k = 1; k <= 3; ++k) {
        // Realised for bimester k covers months 2k-1 to 2k; for example, k=3 gives May and June.
        EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM") + B(k)), atualizada / 6) << k;
        EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("REALIZADO_BIM") + B(k)), receitas(kIptu, 2 * k - 1, 2 * k)) << k;
    }
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM4")), M("44.00"));
    // Not typed and after the chosen bimester, so it stays null while BIM4 and BIM6 keep 44.00 and
    // 66.00.
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM5")), Money());
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM6")), M("66.00"));
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("REALIZADO_BIM4")), Money());
    EXPECT_TRUE(r.paginas.join(QLatin1Char('\n')).contains(QStringLiteral("3º BIMESTRE DE 2006")));
}

// Exact division check: the typed part of the updated forecast is chosen so that the line totals
// 100.00 in bimester 2.
TEST_F(Anexo1, PrevisaoDe100DivididaEm6)
{
    // Typed updated forecast chosen so that the line's updated forecast is
    // exactly 100.00 after the database sums are added.
    const Money base = orcada(kIptu) + alteracoes(kIptu, 4);
    digita(TImpAnexo1::ArquivoReceita, "00040", {{QStringLiteral("PREVISAO_ATUALIZADA"), M("100.00") - base}});
    Resultado r;
    roda(r, 2, true);
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISAO_ATUALIZADA")), M("100.00"));
    // 100.00 / 6 = 16.6667 at four decimals, as DivisaoPorSeis shows.
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM1")), M("16.6667"));
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM2")), M("16.6667"));
    EXPECT_EQ(valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM3")), Money());
    // Accumulated forecast printed with two decimals: 33.3334 -> "33,33".
    const QString linhaIptu = ultimaLinhaCom(r.paginas, QStringLiteral("IPTU"));
    // Each bimester prints 16,67, and the two-bimester sum 33.3334 prints as 33,33.
    EXPECT_TRUE(linhaIptu.contains(QStringLiteral("16,67"))) << linhaIptu.toStdString();
    EXPECT_TRUE(linhaIptu.contains(QStringLiteral("33,33"))) << linhaIptu.toStdString();
}

// A forecast reduction of -50.00 dated in March must lower bimester 2's updated forecast, but not
// bimester 1's, which ends in February.
TEST_F(Anexo1, ReducaoDaPrevisaoEmMarco)
{
    // Any IPTU budget line will do; the lowest FICHA is taken.
    const int ficha = dm->Conexao
                          .selectValue(QStringLiteral("SELECT MIN(FICHA) FROM RECDIS WHERE CODRE STARTING WITH '1112.02'"))
                          .toInt();
    ASSERT_GT(ficha, 0);
    Resultado b1Antes, b2Antes, b1, b2;
    // Baselines are taken before the change so the comparison does not depend on the generated
    // figures.
    roda(b1Antes, 1, true);
    roda(b2Antes, 2, true);
    dm->Conexao.execute(QStringLiteral("INSERT INTO RECALP (PKALT, FICHA, VALOR, DTLAN) VALUES (999001, %1, -50.00, '%2-03-15')")
                            .arg(ficha)
                            .arg(kAno));
    roda(b1, 1, true);
    roda(b2, 2, true);
    // The row is removed before the expected sums are taken, so the expected value subtracts the
    // 50.00 explicitly.
    dm->Conexao.execute(QStringLiteral("DELETE FROM RECALP WHERE PKALT = 999001"));
    const Money atualizadaB2 = orcada(kIptu) + alteracoes(kIptu, 4) - M("50.00");

    const QString atual = QStringLiteral("PREVISAO_ATUALIZADA");
    EXPECT_EQ(valor(b1.rec, "00040", atual), valor(b1Antes.rec, "00040", atual));
    EXPECT_EQ(valor(b2.rec, "00040", atual), valor(b2Antes.rec, "00040", atual) - M("50.00"));
    EXPECT_EQ(valor(b2.rec, "00040", atual), atualizadaB2);
    // Divided mode: bimester 2 forecast = updated forecast / 6, using the reduced value.
    EXPECT_EQ(valor(b2.rec, "00040", QStringLiteral("PREVISTO_BIM2")), atualizadaB2 / 6);
    // The title line over it goes down too; the annual forecast does not.
    EXPECT_EQ(valor(b2.rec, "00010", atual), valor(b2Antes.rec, "00010", atual) - M("50.00"));
    EXPECT_EQ(valor(b2.rec, "00040", QStringLiteral("PREVISAO_ANUAL")),
              valor(b2Antes.rec, "00040", QStringLiteral("PREVISAO_ANUAL")));
}

TEST_F(Anexo1, LinhasSemCondicaoFicamComODigitado)
{
    digita(TImpAnexo1::ArquivoDespesa, "00280",
           {{QStringLiteral("DOTACAO_ANUAL"), M("1000.00")}, {QStringLiteral("EMPENHADO_BIM2"), M("250.55")}});
    digita(TImpAnexo1::ArquivoDespesa, "00360", {{QStringLiteral("LIQUIDADO_BIM2"), M("77.70")}});
    Resultado r;
    roda(r, 2, false);
    // The typed 1000.00 appropriation is not touched.
    EXPECT_EQ(valor(r.des, "00280", QStringLiteral("DOTACAO_ANUAL")), M("1000.00"));
    EXPECT_EQ(valor(r.des, "00280", QStringLiteral("DOTACAO_ATUALIZADA")), Money());
    EXPECT_EQ(valor(r.des, "00280", QStringLiteral("EMPENHADO_BIM2")), M("250.55"));
    EXPECT_EQ(valor(r.des, "00280", QStringLiteral("LIQUIDADO_BIM2")), Money());
    EXPECT_EQ(valor(r.des, "00360", QStringLiteral("LIQUIDADO_BIM2")), M("77.70"));
    EXPECT_EQ(valor(r.des, "00360", QStringLiteral("EMPENHADO_BIM1")), Money());
    const QString linha = ultimaLinhaCom(r.paginas, QStringLiteral("Juros/Encargos da Dívida Externa"));
    // Printed in Brazilian format: 1000.00 -> "1.000,00".
    EXPECT_TRUE(linha.contains(QStringLiteral("1.000,00"))) << linha.toStdString();
    EXPECT_TRUE(linha.contains(QStringLiteral("250,55"))) << linha.toStdString();
}

// Reserve filter: a 1000.00 reserve ('RD') and a 300.00 commitment drawn on it (PKEMPA = 999101),
// plus a 120.00 liquidation in February.
TEST_F(Anexo1, EmpenhosDeReservaExcluidos)
{
    // A reserve of appropriation and a commitment drawn on it, both in
    // January on a personnel appropriation, the second one liquidated.
    const int ficha =
        dm->Conexao.selectValue(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE CATEC STARTING WITH '3.1'")).toInt();
    ASSERT_GT(ficha, 0);
    // NEMPG reuses the PKEMP value. The category is copied from the appropriation, so both rows
    // fall under 3.1.
    const QString ins = QStringLiteral(
        "INSERT INTO DESPES (PKEMP, PKEMPA, NEMPG, FICHA, VADEM, DATAE, TPEM, CATEC) VALUES (%1, %2, %1, %3, %4, '%5-01-20', '%6', "
        "(SELECT CATEC FROM DESDIS WHERE FICHA = %3))");
    dm->Conexao.execute(ins.arg(999101).arg(QStringLiteral("NULL")).arg(ficha).arg(QStringLiteral("1000.00")).arg(kAno).arg(QStringLiteral("RD")));
    dm->Conexao.execute(ins.arg(999102).arg(999101).arg(ficha).arg(QStringLiteral("300.00")).arg(kAno).arg(QStringLiteral("OR")));
    dm->Conexao.execute(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ) VALUES (999201, 999102, 120.00, '%1-02-10')")
                            .arg(kAno));

    const QString p = QStringLiteral("3.1");
    Resultado mostra, exclui;
    // First run with reserves shown; then the option is switched off and FormShow makes the
    // chooser adopt the excluding filter.
    roda(mostra, 1, false);
    reserva(false);
    FrmImprime->FormShow();
    EXPECT_EQ(FiltroReserva, FiltroReservaExclui);
    roda(exclui, 1, false);
    // Rows are removed before the expected sums so the database is left as generated for the
    // following tests.
    dm->Conexao.execute(QStringLiteral("DELETE FROM LIQUID WHERE PKLIQ = 999201"));
    dm->Conexao.execute(QStringLiteral("DELETE FROM DESPES WHERE PKEMP IN (999101, 999102)"));

    // Expected sums taken before the rows were removed would include them;
    // so compare with the sums without them plus what each setting shows.
    const Money empSemNovos = empenhos(p, 1, 2, true);
    const Money liqSemNovos = liquidacoes(p, 1, 2, true);
    // Shown: 1000.00 + 300.00 in commitments and the 120.00 liquidation are counted on top of the
    // generated sums.
    EXPECT_EQ(valor(mostra.des, "00260", QStringLiteral("EMPENHADO_BIM1")), empSemNovos + M("1300.00"));
    EXPECT_EQ(valor(mostra.des, "00260", QStringLiteral("LIQUIDADO_BIM1")), liqSemNovos + M("120.00"));
    // Excluded: the reserve and the commitment drawn on it both drop out, so the sums equal the
    // filtered sums without the inserted rows.
    EXPECT_EQ(valor(exclui.des, "00260", QStringLiteral("EMPENHADO_BIM1")), empenhos(p, 1, 2, false));
    EXPECT_EQ(valor(exclui.des, "00260", QStringLiteral("LIQUIDADO_BIM1")), liquidacoes(p, 1, 2, false));
    EXPECT_EQ(valor(exclui.des, "00250", QStringLiteral("EMPENHADO_BIM1")), empenhos(QStringLiteral("3"), 1, 2, false));
}

TEST_F(Anexo1, LinhaDeSuperavitDoSegundoBimestre)
{
    digita(TImpAnexo1::ArquivoDespesa, "00390", {{QStringLiteral("LIQUIDADO_BIM2"), M("5.00")}});
    Resultado r;
    roda(r, 2, false);
    const Money receita = receitas(kCorrentes, 3, 4) + receitas(kCapital, 3, 4);
    const Money liquidado = liquidacoes(QStringLiteral("3"), 3, 4, true) + liquidacoes(QStringLiteral("4"), 3, 4, true);
    const Money empenhado = empenhos(QStringLiteral("3"), 3, 4, true) + empenhos(QStringLiteral("4"), 3, 4, true);
    // The typed 5.00 is added to the computed difference, not replaced by it.
    EXPECT_EQ(valor(r.des, "00390", QStringLiteral("LIQUIDADO_BIM2")), M("5.00") + receita - liquidado);
    // Nothing typed here, so the committed column is the difference alone.
    EXPECT_EQ(valor(r.des, "00390", QStringLiteral("EMPENHADO_BIM2")), receita - empenhado);
    const Money anual = orcada(kCorrentes) + orcada(kCapital) - dotacao(QStringLiteral("3")) - dotacao(QStringLiteral("4"));
    EXPECT_EQ(valor(r.des, "00390", QStringLiteral("DOTACAO_ANUAL")), anual);
    // Updated forecast of (A) and (B) less updated appropriation of (C) and (D).
    const QString tres = QStringLiteral("3"), quatro = QStringLiteral("4");
    const Money atualizada = orcada(kCorrentes) + alteracoes(kCorrentes, 4) + orcada(kCapital) + alteracoes(kCapital, 4) -
                             (dotacao(tres) + creditos(tres, 4)) - (dotacao(quatro) + creditos(quatro, 4));
    EXPECT_EQ(valor(r.des, "00390", QStringLiteral("DOTACAO_ATUALIZADA")), atualizada);
}

// A run that fails after starting must report the error, leave no preview, remove its own working
// copies and close the wait window. The next run must then work normally.
TEST_F(Anexo1, ErroNoMeioApagaAsCopiasDaExecucaoEAProximaRoda)
{
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::No};
    // The client record is read while the connection is still open, so the failure happens in the
    // sums.
    dm->qrCliente.open(); // the client record is read; the sums then fail
    dm->Conexao.close();
    dm->Conexao.beforeConnect = nullptr; // keep it closed: every sum fails
    FrmImprime->selecionaLinha(0);
    FrmImprime->ListView1Click();
    // The reconnect hook is put back right after the click so later code in this test and later
    // tests can connect again.
    dm->Conexao.beforeConnect = [](SqlConnection&) { dm->ConexaoBeforeConnect(); };
    ASSERT_FALSE(dlg_.messages.empty());
    const QString msg = dlg_.messages.back().text;
    // The error text starts with a fixed heading, a carriage return (QChar 13) and then "Erro: ".
    EXPECT_TRUE(msg.startsWith(QStringLiteral("O seguinte erro ocorreu!") + QChar(13) + QStringLiteral("Erro: "))) << msg.toStdString();
    EXPECT_EQ(dlg_.previews, 0);
    // The failed run's working copies were its own: they go with it.
    EXPECT_FALSE(copiasExistem());
    EXPECT_EQ(FrmAguarde, nullptr);
    // The form of the failed run is still alive and is reused.
    ASSERT_NE(AchaFormulario<TImpAnexo1>(QStringLiteral("ImpAnexo1")), nullptr);

    // SetUp runs only once per test, so the connection is reopened by hand before the second run.
    dm->Conexao.open();
    Resultado r;
    roda(r, 1, false);
    EXPECT_FALSE(copiasExistem());
    // After a successful run the form is no longer found, unlike after the failure above.
    EXPECT_EQ(AchaFormulario<TImpAnexo1>(QStringLiteral("ImpAnexo1")), nullptr);
}

// Export of bimester 2 to the spreadsheet: checks header cells, sample value cells, sign of
// reducing accounts, cells that must stay empty, and the total number of numeric writes.
TEST_F(Anexo1, ExportaAsCelulasDaPlanilha)
{
    Gravacao g;
    gravacao = &g;
    defineFabricaPlanilha(&criaPlanilhaFalsa);
    // An empty file is enough, because PlanilhaFalsa::abre only checks that it exists.
    const QString xls = env_->base + QStringLiteral("tce.xls");
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FrmImprime->Edit1->setText(xls);
    digita(TImpAnexo1::ArquivoDespesa, "00370", {{QStringLiteral("EMPENHADO_BIM2"), M("9.00")}});

    Resultado r;
    // The extra Yes answers the export question that follows the division question.
    roda(r, 2, false, {ui::Yes});
    EXPECT_TRUE(dlg_.texts().contains(QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?")));
    EXPECT_EQ(g.textos[QStringLiteral("Com!AR6")], QStringLiteral("2006"));
    // Header cells take the bimester number and its last month (2*2 = 4) as text.
    EXPECT_EQ(g.textos[QStringLiteral("Com!AH6")], QStringLiteral("2"));
    EXPECT_EQ(g.textos[QStringLiteral("Com!AJ6")], QStringLiteral("4"));
    EXPECT_TRUE(g.mostrada);
    // Checks that a numeric cell of "mod1 6b" was written and returns it.
    auto num = [&](const char* c) {
        const QString k = QStringLiteral("mod1 6b!") + QString::fromLatin1(c);
        EXPECT_TRUE(g.numeros.count(k)) << c;
        return g.numeros[k];
    };
    EXPECT_DOUBLE_EQ(num("B14"), valor(r.rec, "00040", QStringLiteral("PREVISAO_ANUAL")).toDouble());
    EXPECT_DOUBLE_EQ(num("C14"), valor(r.rec, "00040", QStringLiteral("PREVISAO_ATUALIZADA")).toDouble());
    EXPECT_DOUBLE_EQ(num("F14"), valor(r.rec, "00040", QStringLiteral("PREVISTO_BIM2")).toDouble());
    EXPECT_DOUBLE_EQ(num("G14"), valor(r.rec, "00040", QStringLiteral("REALIZADO_BIM2")).toDouble());
    // Reducing accounts negated.
    EXPECT_DOUBLE_EQ(num("G26"), -valor(r.rec, "00145", QStringLiteral("REALIZADO_BIM2")).toDouble());
    EXPECT_DOUBLE_EQ(num("B26"), -valor(r.rec, "00145", QStringLiteral("PREVISAO_ANUAL")).toDouble());
    EXPECT_DOUBLE_EQ(num("F40"), valor(r.des, "00260", QStringLiteral("EMPENHADO_BIM2")).toDouble());
    EXPECT_DOUBLE_EQ(num("G40"), valor(r.des, "00260", QStringLiteral("LIQUIDADO_BIM2")).toDouble());
    // Reserve for contingencies: only B and C.
    num("B51");
    num("C51");
    EXPECT_EQ(g.numeros.count(QStringLiteral("mod1 6b!F51")), 0u);
    // Title and total lines are not written; nothing outside the table.
    for (const char* c : {"B13", "B28", "B29", "B36", "B39", "B44", "B47", "B52", "D14", "H14"})
        EXPECT_EQ(g.numeros.count(QStringLiteral("mod1 6b!") + QString::fromLatin1(c)), 0u) << c;
    // 30 value rows x 4 columns, less the 2 columns row 51 does not fill: 118 cells.
    EXPECT_EQ(g.numeros.size(), 30u * 4 - 2);
    EXPECT_FALSE(g.fechada) << "left open for the user";
    EXPECT_FALSE(copiasExistem());
}

// A26 differs from the expected deduction heading: the export stops with an error message, writes
// nothing, closes the workbook and still removes the working copies.
TEST_F(Anexo1, PlanilhaDeOutraVersaoNaoRecebeCelulas)
{
    Gravacao g;
    g.a26 = QStringLiteral("Deduções");
    gravacao = &g;
    defineFabricaPlanilha(&criaPlanilhaFalsa);
    const QString xls = env_->base + QStringLiteral("tce.xls");
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FrmImprime->Edit1->setText(xls);
    Resultado r;
    roda(r, 1, false, {ui::Yes});
    ASSERT_FALSE(dlg_.messages.empty());
    // The message text is compared character for character, including its spelling.
    EXPECT_EQ(dlg_.messages.back().text, QStringLiteral("A Planilha selecionada não está na versão Correnta !"));
    EXPECT_EQ(dlg_.messages.back().caption, QStringLiteral("Operação Cancelada."));
    EXPECT_EQ(dlg_.messages.back().icon, ui::Icon::Error);
    EXPECT_TRUE(g.numeros.empty());
    EXPECT_FALSE(g.mostrada);
    EXPECT_TRUE(g.fechada);
    EXPECT_FALSE(copiasExistem());
}

// The wait window must be up, owned by the form and at position 0 when the first query is sent,
// and gone when the run ends.
TEST_F(Anexo1, JanelaDeEsperaDuranteOsCalculos)
{
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::No};
    int consultas = 0, maximo = -1, posicao = -1;
    QStringList textos;
    bool visivel = false, doForm = false;
    {
        // A stack form stands in for the global ImpAnexo1, so aoConsultar can observe every query
        // text.
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&](const QString& sql) {
            textos << sql;
            // Only the first query is inspected; later ones are only counted and logged.
            if (++consultas != 1 || !FrmAguarde)
                return;
            visivel = FrmAguarde->isVisible();
            doForm = FrmAguarde->parentWidget() == &form;
            maximo = FrmAguarde->gauge1()->maximum();
            posicao = FrmAguarde->gauge1()->value();
        };
        form.btncalculaClick();
    }
    EXPECT_TRUE(visivel);
    EXPECT_TRUE(doForm);
    // The gauge range equals the rows of both working copies: 26 revenue rows and 15 expense rows.
    EXPECT_EQ(maximo, 26 + 15); // rows of both working copies
    // Every sum is asked for before the statements run; the bar then moves
    // row by row while the answers are written.
    EXPECT_EQ(posicao, 0);
    EXPECT_EQ(FrmAguarde, nullptr);
    // Bimester 1, grouped: one statement per source of sums (four revenue,
    // four expense).
    EXPECT_EQ(consultas, 8) << textos.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Anexo1, JanelaDeEsperaDuranteOsCalculosLinhaALinha)
{
    // Line-by-line mode is switched on only for this run and set back before the checks, so later
    // tests use grouped mode.
    SomasAnexo::porLinha = true;
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::No};
    int consultas = 0;
    bool visivel = false;
    {
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&](const QString&) {
            if (++consultas == 1 && FrmAguarde)
                visivel = FrmAguarde->isVisible();
        };
        form.btncalculaClick();
    }
    SomasAnexo::porLinha = false;
    EXPECT_TRUE(visivel);
    // Bimester 1: the 26 revenue rows (3 texts + 1 per bimester) and the 12
    // expense rows with a condition (2 texts + 2 per bimester).
    EXPECT_EQ(consultas, 26 * 4 + 12 * 4);
}

// Exact SQL texts of line-by-line mode for IPTU and personnel in bimester 2, with reserves
// excluded.
TEST_F(Anexo1, TextosDasConsultas)
{
    // Every text sent for the IPTU revenue line and the personnel expense
    // line in bimester 2, with reserve commitments left out.
    reserva(false);
    FrmImprime->FormShow();
    FrmImprime->combomes->setCurrentIndex(1);
    dlg_.answers = {ui::No};
    QStringList enviados;
    SomasAnexo::porLinha = true; // the line-by-line reference form
    {
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&](const QString& sql) { enviados << sql; };
        form.btncalculaClick();
    }
    SomasAnexo::porLinha = false;
    // The reserve-exclusion fragment placed before each expense condition. Matching is on the
    // whole string, so spacing and parentheses count.
    const QString fr = QStringLiteral(
        " (D.TPEM<>'RD') AND (COALESCE(D.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) AND ");
    const QString rec = QStringLiteral("(codre like '1112.02%')");
    const QString des = QStringLiteral("(catec like '3.1%')");
    // Five revenue texts (annual forecast, positive changes, negative changes, bimester 2
    // receipts, bimester 1 receipts) then six expense texts (appropriation, changes, then
    // liquidated and committed for bimester 2 and then bimester 1).
    const QString casos[] = {
        QStringLiteral("select sum(totor) as previsao from recdis where ") + rec,
        QStringLiteral("select sum(recalp.valor) as atualmais from recalp, recdis where ") + rec +
         QStringLiteral(" and recalp.valor>0 and recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<=4"),
        QStringLiteral("select sum(recalp.valor) as atualmenos from recalp, recdis where ") + rec +
         QStringLiteral(" and recalp.valor<0 and recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<=4"),
        QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and ") +
         rec + QStringLiteral(" and extract(month from receit.dtlan)>=3 and extract(month from receit.dtlan)<=4"),
        QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and ") +
         rec + QStringLiteral(" and extract(month from receit.dtlan)>=1 and extract(month from receit.dtlan)<=2"),
        QStringLiteral("select sum(dotac) as previsao from desdis where ") + des,
        QStringLiteral("select sum(b.valor) as atualmais from desald b, desdis a where ") + des +
         QStringLiteral(" and a.ficha=b.ficha and extract(month from b.dtlan)<=4"),
        QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f, despes d  where d.pkemp=f.pkemp and ") + fr +
         des + QStringLiteral(" and extract(month from f.datae)>=3 and extract(month from f.datae)<=4"),
        QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + fr + des +
         QStringLiteral(" and extract(month from d.datae)<=4 and extract(month from d.datae)>=3"),
        QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f, despes d  where d.pkemp=f.pkemp and ") + fr +
         des + QStringLiteral(" and extract(month from f.datae)>=1 and extract(month from f.datae)<=2"),
        QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + fr + des +
         QStringLiteral(" and extract(month from d.datae)<=2 and extract(month from d.datae)>=1"),
    };
    // Each line's texts are sent together, in this order.
    const int iRec = enviados.indexOf(casos[0]);
    const int iDes = enviados.indexOf(casos[5]);
    ASSERT_GE(iRec, 0) << enviados.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(iDes, 0) << enviados.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < 11; ++i) {
        // i 0 to 4 index from iRec; i 5 to 10 index from iDes at offset i-5.
        const int j = i < 5 ? iRec + i : iDes + i - 5;
        ASSERT_LT(j, enviados.size());
        EXPECT_EQ(enviados[j], casos[i]) << i;
    }
}

// Every field of every row of two tables, in storage order.
void mesmasLinhas(ClientDataSet& a, ClientDataSet& b, const std::string& oque)
{
    // Shapes are asserted first so valueAt stays within range. An ASSERT failure returns from this
    // helper only.
    ASSERT_EQ(a.fieldCount(), b.fieldCount()) << oque;
    ASSERT_EQ(a.recordCount(), b.recordCount()) << oque;
    for (int r = 0; r < a.recordCount(); ++r)
        for (int f = 0; f < a.fieldCount(); ++f)
            EXPECT_EQ(a.valueAt(r, f), b.valueAt(r, f))
                << oque << " row " << r << " " << a.fieldDefs()[size_t(f)].name.toStdString() << ": "
                << a.valueAt(r, f).toString().toStdString() << " / " << b.valueAt(r, f).toString().toStdString();
}

// Grouped sums must give exactly the same tables and pages as line-by-line sums, across bimesters
// 1 and 6, both reserve settings and both division answers.
TEST_F(Anexo1, SomasAgrupadasIguaisAsDeCadaLinha)
{
    struct Caso {
        int bimestre;
        bool mostraReserva;
        bool divide;
    } casos[] = {{1, true, false}, {1, false, true}, {6, true, true}, {6, false, false}};
    for (const Caso& c : casos) {
        const std::string oque = "bimestre " + std::to_string(c.bimestre) + (c.mostraReserva ? " com" : " sem") + " reserva";
        // FormShow after changing the option so the chooser's filter follows the case.
        reserva(c.mostraReserva);
        FrmImprime->FormShow();
        Resultado linha, grupo;
        SomasAnexo::porLinha = true;
        roda(linha, c.bimestre, c.divide);
        // Set back before the grouped run, so each case compares both modes.
        SomasAnexo::porLinha = false;
        roda(grupo, c.bimestre, c.divide);
        mesmasLinhas(linha.rec, grupo.rec, oque + " receita");
        mesmasLinhas(linha.des, grupo.des, oque + " despesa");
        EXPECT_EQ(linha.paginas, grupo.paginas) << oque;
        // Not all zero: the comparison saw real sums.
        EXPECT_FALSE(valor(grupo.des, "00260", QStringLiteral("EMPENHADO_BIM") + B(c.bimestre)).isZero()) << oque;
    }
}

TEST_F(Anexo1, LinhasNaOrdemDoId)
{
    // A line removed from the user's file comes back at the end of it with
    // the next refresh; the report still prints it in its place.
    CriaAnexo1(dm->cdsXML, env_->dataDir);
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo1::ArquivoReceita);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QStringLiteral("00040"))));
        f.deleteRecord();
        f.saveToFile();
    }
    CriaAnexo1(dm->cdsXML, env_->dataDir);
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo1::ArquivoReceita);
        // Confirms that the re-added row really is last in the file, so the order check below is
        // meaningful.
        f.last();
        ASSERT_EQ(f.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("00040"));
    }
    Resultado r;
    roda(r, 1, false);
    const QStringList linhas = r.paginas.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    // Index of the first rendered line that contains the text, or -1.
    auto posicao = [&](const QString& trecho) {
        for (int i = 0; i < linhas.size(); ++i)
            if (linhas[i].contains(trecho))
                return i;
        return -1;
    };
    const int iptu = posicao(QStringLiteral("IPTU"));
    ASSERT_GE(iptu, 0);
    EXPECT_LT(posicao(QStringLiteral("Impostos")), iptu);
    EXPECT_LT(iptu, posicao(QStringLiteral("ISSQN")));
    EXPECT_LT(iptu, posicao(QStringLiteral("RECEITA TOTAL (A+B)")));
}

// A user line whose condition contains "or 1=1" is refused with CondicaoRecusada before any query
// runs, naming the line and the file.
TEST_F(Anexo1, CondicaoEstranhaNoArquivoNaoRoda)
{
    // A line the catalogue does not know keeps what its file says.
    CriaAnexo1(dm->cdsXML, env_->dataDir);
    acrescentaLinhaDoUsuario(env_->dataDir + TImpAnexo1::ArquivoReceita,
                             {{QStringLiteral("RECEITA"), QStringLiteral("9999.99.99")}, {QStringLiteral("NOME"), QStringLiteral("Estranha")},
                              {QStringLiteral("ID"), QStringLiteral("00235")}, {QStringLiteral("FILTRO"), QStringLiteral("codre like '1%' or 1=1")}});
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::No};
    int consultas = 0;
    {
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&](const QString&) { ++consultas; };
        try {
            form.btncalculaClick();
            // Reached only if btncalculaClick returned without throwing.
            ADD_FAILURE() << "ran";
        } catch (const CondicaoRecusada& e) {
            const QString m = QString::fromStdString(e.what());
            EXPECT_TRUE(m.contains(QStringLiteral("linha 00235 do arquivo NORVA_Anexo1_Receita.xml"))) << m.toStdString();
        }
    }
    EXPECT_EQ(consultas, 0);
    EXPECT_EQ(dlg_.previews, 0);
    EXPECT_EQ(FrmAguarde, nullptr);
    // Through the chooser: its error message, no preview.
    FrmImprime->selecionaLinha(0);
    dlg_.answers = {ui::No};
    FrmImprime->ListView1Click();
    ASSERT_FALSE(dlg_.messages.empty());
    EXPECT_TRUE(dlg_.messages.back().text.contains(QStringLiteral("não foi aceita"))) << dlg_.messages.back().text.toStdString();
    EXPECT_EQ(dlg_.previews, 0);
}

// Builds a figure file whose FILTRO column holds 1<<20 characters, copying every other field
// definition and row as they are.
TEST_F(Anexo1, CondicaoDoTamanhoMaximoDeUmArquivoNaoRoda)
{
    // A figure file whose FILTRO field was widened to the widest text a data
    // packet takes, holding that many nested parentheses: refused with the
    // file and line, nothing sent, no preview, the program still up.
    CriaAnexo1(dm->cdsXML, env_->dataDir);
    const QString caminho = env_->dataDir + TImpAnexo1::ArquivoReceita;
    {
        ClientDataSet f, largo;
        f.loadFromFile(caminho);
        for (FieldDef d : f.fieldDefs())
            largo.addFieldDef(d.name, d.type, d.name == QLatin1String("FILTRO") ? 1 << 20 : d.size);
        largo.createDataSet();
        for (int r = 0; r < f.recordCount(); ++r) {
            largo.append();
            for (int c = 0; c < f.fieldCount(); ++c)
                largo.field(c).setValue(f.valueAt(r, c));
            largo.post();
        }
        largo.saveToFile(caminho);
    }
    // The new line's condition is 1<<20 opening parentheses.
    acrescentaLinhaDoUsuario(caminho, {{QStringLiteral("RECEITA"), QStringLiteral("9999.99.99")},
                                       {QStringLiteral("ID"), QStringLiteral("00235")},
                                       {QStringLiteral("FILTRO"), QString(1 << 20, QLatin1Char('('))}});
    int consultas = 0;
    FrmImprime->combomes->setCurrentIndex(0);
    FrmImprime->selecionaLinha(0);
    dlg_.answers = {ui::No};
    {
        TImpAnexo1 form;
        ImpAnexo1 = &form;
        form.aoConsultar = [&](const QString&) { ++consultas; };
        FrmImprime->ListView1Click();
    }
    EXPECT_EQ(consultas, 0);
    EXPECT_EQ(dlg_.previews, 0);
    ASSERT_FALSE(dlg_.messages.empty());
    const QString m = dlg_.messages.back().text;
    EXPECT_TRUE(m.contains(QStringLiteral("A condição da linha 00235 do arquivo NORVA_Anexo1_Receita.xml não foi aceita"))) << m.left(400).toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("mais do que os 150"))) << m.left(400).toStdString();
    // The message must name the limit and stay under 2000 characters, so the 1<<20-character
    // condition cannot be echoed in full.
    EXPECT_LT(m.size(), 2000);
}

// Lines of the user's own (IDs the catalogue does not know) with the
// conditions `receita` and `despesa`.
void acrescentaLinhas(const QString& pasta, const QString& receita, const QString& despesa)
{
    CriaAnexo1(dm->cdsXML, pasta);
    const std::pair<QString, QString> linhas[] = {{TImpAnexo1::ArquivoReceita, receita}, {TImpAnexo1::ArquivoDespesa, despesa}};
    for (const auto& [arquivo, condicao] : linhas)
        acrescentaLinhaDoUsuario(pasta + arquivo, {{arquivo == TImpAnexo1::ArquivoReceita ? QStringLiteral("RECEITA") : QStringLiteral("DESPESA"),
                                                    QStringLiteral("9999.99.99")},
                                                   {QStringLiteral("NOME"), QStringLiteral("Linha do usuário")},
                                                   {QStringLiteral("ID"), QStringLiteral("00235")},
                                                   {QStringLiteral("FILTRO"), condicao}});
}

// Conditions with a leading OR arm: the figures match IPTU and personnel with reserves excluded
// only if the period and reserve conditions cover the whole condition.
TEST_F(Anexo1, CondicaoComOuNaoEscapaDaJuncaoDoPeriodoNemDaReserva)
{
    // The IPTU line and the personnel expense line written with an OR in
    // front: the same figures as the lines themselves, reserve
    // commitments left out, line by line and grouped.
    acrescentaLinhas(env_->dataDir, QStringLiteral("codre like 'ZZ%' or codre like '1112.02%'"),
                     QStringLiteral("catec like 'ZZ%' or catec like '3.1%'"));
    reserva(false);
    FrmImprime->FormShow();
    const QString p = QStringLiteral("3.1");
    for (bool porLinha : {true, false}) {
        SomasAnexo::porLinha = porLinha;
        Resultado r;
        roda(r, 2, false);
        // Reset right after the run so a failed assertion in roda cannot leave line-by-line mode
        // on.
        SomasAnexo::porLinha = false;
        const std::string oque = porLinha ? "linha a linha" : "agrupada";
        EXPECT_EQ(valor(r.rec, "00235", QStringLiteral("PREVISAO_ANUAL")), orcada(kIptu)) << oque;
        EXPECT_EQ(valor(r.rec, "00235", QStringLiteral("PREVISAO_ATUALIZADA")), orcada(kIptu) + alteracoes(kIptu, 4)) << oque;
        EXPECT_EQ(valor(r.des, "00235", QStringLiteral("DOTACAO_ATUALIZADA")), dotacao(p) + creditos(p, 4)) << oque;
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(valor(r.rec, "00235", QStringLiteral("REALIZADO_BIM") + B(k)), receitas(kIptu, 2 * k - 1, 2 * k)) << oque << k;
            EXPECT_EQ(valor(r.des, "00235", QStringLiteral("EMPENHADO_BIM") + B(k)), empenhos(p, 2 * k - 1, 2 * k, false)) << oque << k;
            EXPECT_EQ(valor(r.des, "00235", QStringLiteral("LIQUIDADO_BIM") + B(k)), liquidacoes(p, 2 * k - 1, 2 * k, false)) << oque << k;
        }
        // A non-zero check so the equalities above are not met by empty sums alone.
        EXPECT_FALSE(valor(r.rec, "00235", QStringLiteral("REALIZADO_BIM1")).isZero());
    }
}

TEST_F(Anexo1, CondicaoQueOMotorRecusaNomeiaArquivoELinha)
{
    // In the language, but the budget lines' codes are not numbers: the
    // chooser shows the program's message with the file and line.
    acrescentaLinhas(env_->dataDir, QStringLiteral("codre = 1"), QStringLiteral("catec like '3.1%'"));
    FrmImprime->combomes->setCurrentIndex(0);
    FrmImprime->selecionaLinha(0);
    dlg_.answers = {ui::No};
    FrmImprime->ListView1Click();
    ASSERT_FALSE(dlg_.messages.empty());
    const QString m = dlg_.messages.back().text;
    EXPECT_TRUE(m.contains(QStringLiteral("O banco de dados não conseguiu calcular a soma com a condição da linha 00235 do "
                                          "arquivo NORVA_Anexo1_Receita.xml")))
        << m.toStdString();
    EXPECT_EQ(dlg_.previews, 0);
}

// Money division keeps four decimals: 100.00 / 6 = 16.6667, and multiplying back gives 100.0002,
// not 100.00.
TEST(Anexo1Dinheiro, DivisaoPorSeis)
{
    EXPECT_EQ(M("100.00") / 6, M("16.6667"));
    EXPECT_EQ(M("100.00") / 6 * 6, M("100.0002"));
}

} // namespace

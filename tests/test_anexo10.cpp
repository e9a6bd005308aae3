// The personnel-expense annex computed on generated databases of both years:
// the dialog is opened from the chooser's row, answered through the dialogs
// seam, and every month of every row is checked against sums the test takes
// with its own SQL, plus the figures it typed; "NORVA_DP<mm>.XML" is read
// back field by field.
#include "AnexoRun.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo10.h"
#include "f_Anexos.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "report.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Name of month column k. In espera and confere, k from 1 to 12 holds the previous year's months
// and k from 13 to 24 holds the current year's, so VALOR13 is the current January.
QString VALOR(int k) { return QStringLiteral("VALOR") + N(k); }

// The value rows in the test's own words (H: DESPES, D: DESDIS, F: RECDIS).
QString catec(const char* elemento)
{
    // Matches a CATEC that starts with '3.1.' and whose characters 8 and 9 equal elemento. For
    // example, catec("11") accepts any such CATEC whose two characters at positions 8 and 9 are
    // "11", whatever follows.
    return QStringLiteral("(H.CATEC STARTING WITH '3.1.' AND SUBSTRING(H.CATEC FROM 8 FOR 2) = '%1')").arg(QLatin1String(elemento));
}
// Uses IS DISTINCT FROM so that rows with a NULL TIPO still count here. Rows typed 'DJ' go to row
// 00140 instead, so element 91 is never counted twice.
const QString kJudicialDoPeriodo = catec("91") + QStringLiteral(" AND H.TIPO IS DISTINCT FROM 'DJ'");

// One row of the annex that the test sums from the database itself. The id is the row's ID in the
// working copy and in the result file.
struct LinhaValor {
    const char* id;
    QString condicao; // empty: revenue row
};
// Holds only the rows summed from the databases. The heading rows and the total rows (00100,
// 00160, 00044, 00170, 00250) are left out here and derived in espera. Row 00090 takes every '3.1'
// expense outside the listed elements and outside 00080, plus PASEP under element 47; somas adds
// payments to it.
std::vector<LinhaValor> linhasValor()
{
    return {
        {"00020", catec("11")},
        {"00030", catec("34")},
        {"00040", catec("13")},
        {"00050", catec("01")},
        {"00060", catec("03")},
        {"00070", catec("09")},
        {"00080", kJudicialDoPeriodo},
        {"00090", QStringLiteral("((H.CATEC STARTING WITH '3.1' AND H.ELEMENTO NOT IN ('11','34','13','01','03','09') AND NOT (") +
                      kJudicialDoPeriodo + QStringLiteral(")) OR (H.PRODU CONTAINING 'PASEP' AND H.ELEMENTO = '47'))")},
        {"00120", catec("94") + QStringLiteral(" AND H.TIPO = 'ID'")},
        {"00130", catec("94") + QStringLiteral(" AND H.TIPO = 'DV'")},
        {"00140", catec("91") + QStringLiteral(" AND H.TIPO = 'DJ'")},
        {"00150", QStringLiteral("(") + catec("01") + QStringLiteral(" OR ") + catec("03") + QStringLiteral(") AND D.TIPO = 'PR'")},
        {"00190", catec("01") + QStringLiteral(" AND D.TIPO = 'PR'")},
        {"00200", catec("03") + QStringLiteral(" AND D.TIPO = 'PR'")},
        {"00210", QStringLiteral("H.CATEC STARTING WITH '3.1.' AND SUBSTRING(H.CATEC FROM 8 FOR 2) = '05' AND D.TIPO = 'PR'")},
        {"00240", QString()},
    };
}
// The 25 IDs in the order confere expects after sorting by SEQ. Row 00044 sits between 00210 and
// 00230, so its place comes from SEQ and not from the ID.
const char* const kIds[] = {"00010", "00020", "00030", "00040", "00050", "00060", "00070", "00080", "00090",
                            "00100", "00110", "00120", "00130", "00140", "00150", "00160", "00170", "00180",
                            "00190", "00200", "00210", "00044", "00230", "00240", "00250"};
const char* const kTitulos[] = {"00010", "00110", "00180", "00230"};

using PorMes = std::map<int, Money>;

// Expects column 0 to be the month and column 1 the sum. A NULL sum becomes a zero Money. A month
// with no rows has no key at all, and em reads it as zero.
PorMes grupo(SqlConnection& c, const QString& sql)
{
    ClientDataSet q;
    c.select(sql, q);
    PorMes r;
    for (q.first(); !q.eof(); q.next())
        r[q.field(0).asInteger()] = q.field(1).isNull() ? Money() : q.field(1).asMoney();
    return r;
}
// Gives zero for a month that grupo left out, so callers can index all twelve months.
Money em(const PorMes& p, int m)
{
    auto it = p.find(m);
    return it == p.end() ? Money() : it->second;
}

// Month sums of one row on one database.
PorMes somas(SqlConnection& c, const LinhaValor& l, bool executivo)
{
    // On the executive side, entities whose TABEMPRESA.TIPO is '2' are dropped. Because <> is
    // used, a NULL TIPO is dropped as well. The legislative run keeps every entity.
    const QString entidade = executivo ? QStringLiteral(" AND T.TIPO <> '2'") : QString();
    // The revenue row has no condition. It sums RECEIT.VAREC by launch month and is never filtered
    // by entity.
    if (l.condicao.isEmpty())
        return grupo(c, QStringLiteral("SELECT EXTRACT(MONTH FROM R.DTLAN), SUM(R.VAREC) FROM RECEIT R JOIN RECDIS F ON F.FICHA = R.FICHA "
                                       "WHERE F.CODRE STARTING WITH '1210.29.07' OR (F.CODRE STARTING WITH '12' AND F.TIPO IN ('CS','CP','CI')) "
                                       "GROUP BY 1"));
    // The entity filter is appended right after the row's condition with no extra parentheses.
    // None of the conditions in linhasValor has a top-level OR, so the filter constrains the whole
    // condition.
    PorMes r = grupo(c, QStringLiteral("SELECT EXTRACT(MONTH FROM H.DATAE), SUM(H.VADEM) FROM DESPES H JOIN DESDIS D ON D.FICHA = H.FICHA "
                                       "JOIN TABEMPRESA T ON T.EMPRESA = D.EMPRESA WHERE ") +
                            l.condicao + entidade + QStringLiteral(" GROUP BY 1"));
    // Row 00090 also takes payments on budget codes starting with '3236'. These are keyed by
    // payment date, not commitment date, and filtered by the same entity rule.
    if (QLatin1String(l.id) == QLatin1String("00090")) {
        const PorMes p = grupo(c, QStringLiteral("SELECT EXTRACT(MONTH FROM P.DTPAG), SUM(P.VAPAG) FROM PAGAME P JOIN DESPES H ON H.PKEMP = P.PKEMP "
                                                 "JOIN DESDIS D ON D.FICHA = H.FICHA JOIN TABEMPRESA T ON T.EMPRESA = D.EMPRESA "
                                                 "WHERE D.BALCO STARTING WITH '3236'") + entidade + QStringLiteral(" GROUP BY 1"));
        // Months that have payments but no commitments get a new entry, because operator[] starts
        // from a zero Money.
        for (const auto& [m, v] : p)
            r[m] += v;
    }
    return r;
}

using Tabela = std::map<QString, std::array<Money, 25>>; // ID -> VALOR1..24

// Filled inside the preview callback. Once the preview closes, the working copy file is removed
// and the dialog's sections may change.
struct Resultado {
    ClientDataSet copia; // the working copy as the preview sees it
    ClientDataSet dp1, dp2;
    QStringList paginas;
    QString periodo;
    int linhas1 = 0, linhas2 = 0; // rows of the two sections
};

// The suite opens one environment and one connection of its own to the previous year's database.
// The expected sums never go through the program's dm->ConexaoAnt, which several tests close on
// purpose.
class Anexo10 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo10");
        // inicio_ answers the dialogs raised while the suite environment is built. Each test later
        // routes its own dialogs to dlg_.
        env_ = abreAmbienteDaSuite(kAno, inicio_);
        // Stays open across tests. SemBancoDoAnoAnteriorSoDigitados closes it while the file is
        // renamed away and reopens it afterwards.
        anterior_ = new SqlConnection;
        anterior_->params().database = env_->previousDatabase();
        anterior_->open();
    }
    static void TearDownTestSuite()
    {
        // The annex dialog lives on between requests, so it is deleted once here, before the
        // connection and the environment go.
        delete AchaFormulario<TImpAnexo10>(QStringLiteral("ImpAnexo10"));
        delete anterior_;
        fechaAmbienteDaSuite(env_);
    }

    void SetUp() override
    {
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        // Removes earlier figure files, working copies and result files, so each test starts with
        // no figure file and no NORVA_DP result from another test.
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_ANX10*"), QStringLiteral("NORVA_DP*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        // Reopens the main connection in case a test closed it.
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        // Reattaches the previous year's database, which for kAno 2006 is BRIX2005.FDB, because
        // tests close ConexaoAnt.
        dm->AbreConexaoAnt(QStringLiteral("BRIX%1.FDB").arg(kAno - 1));
        // A fresh chooser per test. Edit1 is cleared, so no workbook path is set and no workbook
        // question is expected.
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        FrmImprime->Edit1->clear();
    }
    void TearDown() override
    {
        // Only the chooser is per test. The annex dialog is left for TearDownTestSuite.
        delete FrmImprime;
        FrmImprime = nullptr;
    }

    // Opens the dialog from the chooser's row 11, picks month m and clicks
    // "&Imprimir"; the preview keeps what it shows.
    void roda(Resultado& r, int m, int previewsEsperados = 1)
    {
        // Answers the modal annex dialog. Combo index m-1 means index 0 is January.
        // BtnImprimirClick is called directly, and Rejected is returned to close the modal once
        // the report has run.
        dlg_.onModal = [&](QDialog* d) {
            auto* a = qobject_cast<TImpAnexo10*>(d);
            EXPECT_NE(a, nullptr);
            // Any other dialog is rejected without printing, after the failure is recorded.
            if (!a) return int(QDialog::Rejected);
            a->combomes->setCurrentIndex(m - 1);
            a->BtnImprimirClick();
            return int(QDialog::Rejected);
        };
        // Copies everything while the preview is still open. For example, copiaDeTrabalho() names
        // the working copy that is deleted after the preview.
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.copia.loadFromFile(env_->dataDir + ImpAnexo10->copiaDeTrabalho());
            r.dp1.copyFrom(ImpAnexo10->cdsDP1);
            r.dp2.copyFrom(ImpAnexo10->cdsDP2);
            r.periodo = rep.element(QStringLiteral("peri"))->text;
            r.linhas1 = ImpAnexo10->cdsDP1.recordCount();
            r.linhas2 = ImpAnexo10->cdsDP2.recordCount();
        };
        // Counts only the previews of this run. A test that expects the report to fail passes 0.
        const int antes = dlg_.previews;
        // Row 11 of the chooser opens the annex 10 dialog; row 10 opens the fiscal management
        // dialog.
        FrmImprime->selecionaLinha(11);
        FrmImprime->ListView1Click();
        // If this assertion fails, only roda returns; the calling test carries on. The failure
        // message lists every text shown.
        ASSERT_EQ(dlg_.previews, antes + previewsEsperados) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // Recreates the figure file from scratch through CriaAnexo10, after cdsXML is closed and its
    // field defs are cleared. It then types each (id, column, value) into that file and records it
    // in digitados_, which espera adds to every expected cell. digita({}) only recreates the file.
    void digita(const std::vector<std::tuple<const char*, int, Money>>& valores)
    {
        dm->cdsXML.close();
        dm->cdsXML.clearFieldDefs();
        CriaAnexo10(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo10::ArquivoFigura);
        for (const auto& [id, k, v] : valores) {
            ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QString::fromLatin1(id))));
            f.edit();
            f.fieldByName(VALOR(k)).setAsMoney(v);
            f.post();
            // Cleared with each test, since the fixture is built anew per test.
            digitados_[{QString::fromLatin1(id), k}] += v;
        }
        f.saveToFile();
    }

    // Builds the expected table in four steps. First come typed figures. Then, when comBanco is
    // set, the database sums are added: the current year's month k-12 for k above 12, and the
    // previous year's month k for k up to 12 when comAnterior is set. Last come the totals. For
    // example, VALOR24 of row 00020 in the December test is 100.1234 plus the current December sum
    // of element 11.
    Tabela espera(bool comAnterior, bool executivo, bool comBanco = true)
    {
        Tabela t;
        for (const LinhaValor& l : linhasValor()) {
            // operator[] creates the row with zeros. Index 0 of the array is never used.
            auto& v = t[QString::fromLatin1(l.id)];
            const PorMes a = somas(dm->Conexao, l, executivo);
            const PorMes p = somas(*anterior_, l, executivo);
            for (int k = 1; k <= 24; ++k) {
                auto d = digitados_.find({QString::fromLatin1(l.id), k});
                v[size_t(k)] = d == digitados_.end() ? Money() : d->second;
                // With comBanco false, the figures are typed only, as after a copy that had to be
                // rebuilt.
                if (comBanco && k > 12)
                    v[size_t(k)] += em(a, k - 12);
                if (comBanco && k <= 12 && comAnterior)
                    v[size_t(k)] += em(p, k);
            }
        }
        // Sums rows column by column. Every id given here has already been filled by the loop
        // above.
        auto soma = [&](std::initializer_list<const char*> ids) {
            std::array<Money, 25> r{};
            for (const char* i : ids)
                for (int k = 1; k <= 24; ++k)
                    r[size_t(k)] += t[QString::fromLatin1(i)][size_t(k)];
            return r;
        };
        // 00100, 00160 and 00044 must be filled before the loop below subtracts them.
        t[QStringLiteral("00100")] = soma({"00020", "00030", "00040", "00050", "00060", "00070", "00080", "00090"});
        t[QStringLiteral("00160")] = soma({"00120", "00130", "00140", "00150"});
        t[QStringLiteral("00044")] = soma({"00190", "00200", "00210"});
        for (int k = 1; k <= 24; ++k) {
            const size_t i = size_t(k);
            // 00170 is 00100 minus the deductions in 00160, and 00250 is 00044 minus revenue row
            // 00240. Both are taken month by month, so a typed -5 in 00240 VALOR13 raises 00250
            // VALOR13 by 5.
            t[QStringLiteral("00170")][i] = t[QStringLiteral("00100")][i] - t[QStringLiteral("00160")][i];
            t[QStringLiteral("00250")][i] = t[QStringLiteral("00044")][i] - t[QStringLiteral("00240")][i];
        }
        return t;
    }

    // A working copy or result file against the expected table, field by field.
    static void confere(ClientDataSet& ds, const Tabela& t)
    {
        // The field list must match exactly and in order: ID, NOME, TITULO, SEQ, VALOR1..VALOR24,
        // TOTAL, FILTRO.
        QStringList campos;
        for (const FieldDef& f : ds.fieldDefs())
            campos << f.name;
        QStringList esperados{"ID", "NOME", "TITULO", "SEQ"};
        for (int k = 1; k <= 24; ++k)
            esperados << VALOR(k);
        esperados << "TOTAL" << "FILTRO";
        ASSERT_EQ(campos, esperados);
        ASSERT_EQ(ds.recordCount(), 25);
        // The figure file gives the names, titles, order and filters that every output must carry
        // unchanged.
        ClientDataSet cat;
        cat.loadFromFile(env_->dataDir + TImpAnexo10::ArquivoFigura);
        // The rows are walked in SEQ order, and row i must carry kIds[i].
        ds.setIndexFieldNames(QStringLiteral("SEQ"));
        int i = 0;
        for (ds.first(); !ds.eof(); ds.next(), ++i) {
            const QString id = ds.fieldByName(QStringLiteral("ID")).asString();
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(id, QString::fromLatin1(kIds[i]));
            // An ASSERT here leaves confere only; the calling test continues.
            ASSERT_TRUE(cat.locate(QStringLiteral("ID"), Value(id)));
            for (const char* c : {"NOME", "TITULO", "SEQ", "FILTRO"})
                EXPECT_EQ(ds.fieldByName(U(c)).asString(), cat.fieldByName(U(c)).asString()) << c;
            EXPECT_TRUE(ds.fieldByName(QStringLiteral("TOTAL")).isNull());
            auto v = t.find(id);
            for (int k = 1; k <= 24; ++k) {
                const Field f = ds.fieldByName(VALOR(k));
                // Rows missing from the expected table are the heading rows, which carry no value
                // in any month.
                if (v == t.end()) {
                    EXPECT_TRUE(f.isNull()) << k; // heading rows
                } else {
                    // A value row must have every month filled, with zero where nothing was spent,
                    // never NULL.
                    ASSERT_FALSE(f.isNull()) << k;
                    EXPECT_EQ(f.asMoney(), v->second[size_t(k)]) << "VALOR" << k;
                }
            }
        }
    }

    // Renames every client row. The name alone decides whether the program runs as the executive
    // or the chamber.
    void cliente(const QString& clnt1) { dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET CLNT1 = ?"), {Value(clnt1)}); }
    // The result file of a month uses two digits, as in NORVA_DP04.XML for April.
    QString resultado(const char* mm) const { return env_->dataDir + QStringLiteral("NORVA_DP%1.XML").arg(QLatin1String(mm)); }

    // All window and file names in the tests follow from this year: the windows run to 2006, and
    // the previous year's database is 2005.
    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline SqlConnection* anterior_ = nullptr;
    // Suite-wide and kept alive for the whole suite, as the environment built with it is.
    static inline ui::ScriptedDialogs inicio_;
    // Per test, so counts of previews and messages start at zero.
    ui::ScriptedDialogs dlg_;
    std::map<std::pair<QString, int>, Money> digitados_;
};

TEST_F(Anexo10, DezembroGravaResultadoCampoACampo)
{
    // The typed figures reach both years and both sections. VALOR3 is a previous-year March,
    // VALOR13 a current January on the revenue row, and 0.0001 in VALOR12 checks that four
    // decimals survive.
    digita({{"00020", 24, M("100.1234")}, {"00020", 3, M("7")}, {"00240", 13, M("-5")}, {"00090", 12, M("0.0001")}});
    Resultado r;
    // December writes the result file that the fiscal management report reads.
    roda(r, 12);
    const Tabela t = espera(true, true);
    // Every value row has figures in every month of both years.
    for (const LinhaValor& l : linhasValor())
        for (int k = 1; k <= 24; ++k)
            EXPECT_FALSE(t.at(QString::fromLatin1(l.id))[size_t(k)].isZero()) << l.id << " VALOR" << k;
    // The copy and the result file must agree with the same table.
    confere(r.copia, t);

    ASSERT_TRUE(QFile::exists(resultado("12")));
    ClientDataSet dp;
    dp.loadFromFile(resultado("12"));
    confere(dp, t);
    // The working copy is gone once the preview has closed.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo10::ArquivoCopia).isEmpty());
    // The user's figure file keeps the typed figures only.
    ClientDataSet fig;
    fig.loadFromFile(env_->dataDir + TImpAnexo10::ArquivoFigura);
    ASSERT_TRUE(fig.locate(QStringLiteral("ID"), Value(QStringLiteral("00020"))));
    // Only the typed figure is kept here, not the typed figure plus the database sum. A month
    // nobody typed stays NULL.
    EXPECT_EQ(fig.fieldByName(QStringLiteral("VALOR24")).asMoney(), M("100.1234"));
    EXPECT_TRUE(fig.fieldByName(QStringLiteral("VALOR23")).isNull());

    // December's window is the calendar year itself.
    EXPECT_EQ(r.periodo, QStringLiteral("PODER EXECUTIVO MUNICIPAL - Janeiro/2006 a Dezembro/2006"));
    // The two sections split the 25 rows as 17 plus 8.
    EXPECT_EQ(r.linhas1, 17);
    EXPECT_EQ(r.linhas2, 8);
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_EQ(r.paginas.size(), 2);
    // Page numbers are printed with two digits.
    EXPECT_TRUE(texto.contains(QStringLiteral("Página 02 de 02")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Dezembro")));
    // The twelve-month totals of both sections.
    for (const char* id : {"00170", "00250"}) {
        // Each section's closing total is the sum of VALOR13..VALOR24, found in the rendered text
        // in Brazilian format.
        Money total;
        for (int k = 13; k <= 24; ++k) total += t.at(QString::fromLatin1(id))[size_t(k)];
        EXPECT_TRUE(texto.contains(total.formatBr())) << id << " " << total.formatBr().toStdString();
    }
    // No workbook path: no question.
    EXPECT_TRUE(dlg_.messages.empty()) << dlg_.texts().join(u'|').toStdString();

    // A second run for the same month gives the same file.
    QFile f1(resultado("12"));
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    // The bytes of the first file are kept, so the second run must write the same content, not
    // just the same values.
    const QByteArray antes = f1.readAll();
    f1.close();
    Resultado r2;
    roda(r2, 12);
    QFile f2(resultado("12"));
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f2.readAll(), antes);
}

TEST_F(Anexo10, JaneiroNaoGravaResultadoNemPergunta)
{
    // A workbook path is given but the file does not exist. The January run must still ask
    // nothing.
    FrmImprime->Edit1->setText(env_->dataDir + QStringLiteral("nenhuma.xls"));
    Resultado r;
    roda(r, 1);
    confere(r.copia, espera(true, true));
    // January's window runs from the previous February to the current January.
    EXPECT_EQ(r.periodo, QStringLiteral("PODER EXECUTIVO MUNICIPAL - Fevereiro/2005 a Janeiro/2006"));
    // No result file is written for January.
    EXPECT_TRUE(QDir(env_->dataDir).entryList({QStringLiteral("NORVA_DP*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(dlg_.messages.empty()) << dlg_.texts().join(u'|').toStdString();
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo10::ArquivoCopia).isEmpty());
    // The window: February of the previous year .. January.
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("Fevereiro")));
    ASSERT_TRUE(r.dp1.locate(QStringLiteral("ID"), Value(QStringLiteral("00170"))));
    Money total;
    // The twelve-month window ending in January: VALOR2..VALOR12 are February to December of 2005,
    // and VALOR13 is January 2006.
    for (int k = 2; k <= 13; ++k) total += r.dp1.fieldByName(VALOR(k)).asMoney();
    EXPECT_TRUE(texto.contains(total.formatBr())) << total.formatBr().toStdString();
}

TEST_F(Anexo10, SemMesEscolhido)
{
    dlg_.onModal = [&](QDialog* d) {
        auto* a = qobject_cast<TImpAnexo10*>(d);
        // Index -1 means no month chosen, so the dialog only warns and never reaches a preview.
        a->combomes->setCurrentIndex(-1);
        a->BtnImprimirClick();
        return int(QDialog::Rejected);
    };
    FrmImprime->selecionaLinha(11);
    FrmImprime->ListView1Click();
    EXPECT_EQ(dlg_.texts(), QStringList{QStringLiteral("Especifique o Mês!")});
    EXPECT_EQ(dlg_.previews, 0);
}

TEST_F(Anexo10, AnoAnteriorAbertoQuandoPreciso)
{
    // The program started without the previous year's connection: the run
    // opens it, since the database can be opened.
    dm->ConexaoAnt.close();
    Resultado r;
    roda(r, 6);
    confere(r.copia, espera(true, true));
    ClientDataSet dp;
    dp.loadFromFile(resultado("06"));
    confere(dp, espera(true, true));
}

TEST_F(Anexo10, SemBancoDoAnoAnteriorSoDigitados)
{
    // Typed in a previous-year column, so it is the only thing that column may hold once that
    // year's database cannot be opened.
    digita({{"00050", 5, M("11")}});
    dm->ConexaoAnt.close();
    anterior_->close(); // no attachment left to the previous year's file
    const QString banco = env_->previousDatabase();
    // The file is renamed away so that no connection can open it during the run.
    ASSERT_TRUE(QFile::rename(banco, banco + QStringLiteral(".fora")));
    Resultado r;
    roda(r, 4);
    // Renamed back right after roda. An assertion inside roda returns only from roda, so the file
    // is restored either way.
    QFile::rename(banco + QStringLiteral(".fora"), banco);
    anterior_->open();
    // comAnterior false: columns 1 to 12 hold typed figures only, while columns 13 to 24 still
    // come from the current database.
    const Tabela t = espera(false, true);
    confere(r.copia, t);
    ASSERT_TRUE(r.copia.locate(QStringLiteral("ID"), Value(QStringLiteral("00050"))));
    // VALOR5 is exactly the typed 11, and VALOR6 is zero rather than a previous-year sum.
    EXPECT_EQ(r.copia.fieldByName(VALOR(5)).asMoney(), M("11"));
    EXPECT_EQ(r.copia.fieldByName(VALOR(6)).asMoney(), Money());
    ClientDataSet dp;
    dp.loadFromFile(resultado("04"));
    confere(dp, t);
}

TEST_F(Anexo10, CopiaQueFalhaRefazSemSomasESemResultado)
{
    digita({{"00030", 20, M("33")}});
    // The copy fails half-way (as on a full disk); the rebuilt copy is written.
    ClientDataSet::failNextWriteForTesting(QStringLiteral("NORVA_ANX10C~"));
    Resultado r;
    roda(r, 8);
    ClientDataSet::failNextWriteForTesting(QString());
    // Exactly one error message is expected: the rebuilt copy is shown without a second complaint.
    ASSERT_GE(dlg_.messages.size(), 1u);
    EXPECT_EQ(dlg_.messages[0].text,
              QStringLiteral("Erro ao Gerar o Relatorio!!!! Tente Novamente, persistindo o Erro entre em Contato com o Suporte da Tavenor"));
    EXPECT_EQ(dlg_.messages.size(), 1u);
    // Typed figures only, totals computed on them.
    confere(r.copia, espera(true, true, false));
    // Typed figures only are not the month's personnel expense: no result file.
    EXPECT_FALSE(QFile::exists(resultado("08")));
    // No working copy is left behind after the failed run.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo10::ArquivoCopia).isEmpty());
}

TEST_F(Anexo10, SemArquivoDeFigurasMandaParaADigitacao)
{
    // The figure file goes (another station clears the folder, say) right
    // after the builder wrote and closed it: the copy fails and nothing is
    // left to rebuild it from.
    const QString figura = env_->dataDir + TImpAnexo10::ArquivoFigura;
    // Removes the figure file only when cdsXML reports that it is inactive with tag 1.
    dm->cdsXML.onChanged = [figura](ClientDataSet& ds) {
        if (!ds.active() && ds.tag == 1)
            QFile::remove(figura);
    };
    Resultado r;
    // Zero previews are expected, because the run has no figure file to rebuild the copy from.
    roda(r, 5, 0);
    dm->cdsXML.onChanged = nullptr;
    // Two messages appear in this order: the generic error, then the pointer to the typing screen.
    EXPECT_EQ(dlg_.texts(),
              (QStringList{QStringLiteral("Erro ao Gerar o Relatorio!!!! Tente Novamente, persistindo o Erro entre em "
                                          "Contato com o Suporte da Tavenor"),
                           U("Entre na Digitação - Gestão Fiscal - Anexo 10b para solucionar o Problema")}));
    EXPECT_FALSE(QFile::exists(resultado("05")));
    EXPECT_FALSE(paths::existsNoCase(env_->dataDir + TImpAnexo10::ArquivoCopia));
    // The failed run must not create a figure file on its own.
    EXPECT_FALSE(paths::existsNoCase(figura)) << "no figure file is made up";
    // The next run, with the figure file back, goes through.
    Resultado r2;
    // The hook has already been cleared, so this run goes through as usual.
    roda(r2, 5);
    confere(r2.copia, espera(true, true));
}

// A row of the user's own in the figure file.
void acrescentaLinha(const QString& pasta, const QString& condicao)
{
    // The figure file is rebuilt first, so the added row joins the standard rows with no leftovers
    // from earlier tests.
    dm->cdsXML.close();
    dm->cdsXML.clearFieldDefs();
    CriaAnexo10(dm->cdsXML, pasta);
    // The added row has ID 00990, SEQ 40 and the user's condition in FILTRO.
    acrescentaLinhaDoUsuario(pasta + TImpAnexo10::ArquivoFigura,
                             {{QStringLiteral("ID"), QStringLiteral("00990")}, {QStringLiteral("NOME"), QStringLiteral("Linha do usuário")},
                              {QStringLiteral("TITULO"), QStringLiteral("VA")}, {QStringLiteral("SEQ"), QStringLiteral("40")},
                              {QStringLiteral("FILTRO"), condicao}});
}

TEST_F(Anexo10, CondicaoComOuNaoEscapaDoMesNemDaEntidade)
{
    // Row 00020's commitments written with an OR in front: each month gets
    // its own, the chamber's left out, in both years; and the result file
    // the fiscal management report reads holds the same.
    acrescentaLinha(env_->dataDir, QStringLiteral("H.CATEC LIKE 'ZZ%' OR H.CATEC LIKE '3.1.__.11%'"));
    Resultado r;
    roda(r, 12);
    // Expected sums for the user's row, taken with the same entity rule as the executive.
    const LinhaValor l{"00990", catec("11")};
    const PorMes atual = somas(dm->Conexao, l, true), anterior = somas(*anterior_, l, true);
    ClientDataSet dp;
    dp.loadFromFile(resultado("12"));
    // The working copy and the December result file must hold the same figures for row 00990.
    for (ClientDataSet* ds : {&r.copia, &dp}) {
        ASSERT_TRUE(ds->locate(QStringLiteral("ID"), Value(QStringLiteral("00990"))));
        for (int k = 1; k <= 12; ++k) {
            EXPECT_EQ(ds->fieldByName(VALOR(k)).asMoney(), em(anterior, k)) << "VALOR" << k;
            EXPECT_EQ(ds->fieldByName(VALOR(12 + k)).asMoney(), em(atual, k)) << "VALOR" << 12 + k;
        }
    }
    // Different sums in two months show that the month limit really applies, and is not one total
    // repeated.
    EXPECT_NE(em(atual, 1), em(atual, 2));
}

TEST_F(Anexo10, CondicaoRecusadaNomeiaArquivoELinha)
{
    // The OR 1=1 term would accept every record. The program must refuse the condition and name
    // the file and the row.
    acrescentaLinha(env_->dataDir, QStringLiteral("H.CATEC LIKE '1%' OR 1=1"));
    // "&Imprimir" clicked as the user does: the refusal is shown.
    dlg_.onModal = [&](QDialog* d) {
        auto* a = qobject_cast<TImpAnexo10*>(d);
        EXPECT_NE(a, nullptr);
        if (!a) return int(QDialog::Rejected);
        a->combomes->setCurrentIndex(11);
        // Clicks the button itself rather than calling the slot, so the path the user takes,
        // including how the refusal is shown, runs.
        a->BtnImprimir->click();
        return int(QDialog::Rejected);
    };
    FrmImprime->selecionaLinha(11);
    FrmImprime->ListView1Click();
    // A refused condition yields no preview and no result file.
    EXPECT_EQ(dlg_.previews, 0);
    ASSERT_FALSE(dlg_.messages.empty());
    const QString m = dlg_.messages.back().text;
    EXPECT_TRUE(m.contains(QStringLiteral("A condição da linha 00990 do arquivo NORVA_ANX10.XML não foi aceita"))) << m.toStdString();
    EXPECT_FALSE(QFile::exists(resultado("12")));
}

TEST_F(Anexo10, LegislativoSemExclusaoDaCamara)
{
    // A chamber name turns the run legislative; the client is restored right after the run.
    cliente(QStringLiteral("CAMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    Resultado r;
    roda(r, 10);
    cliente(QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    // executivo false: every entity is summed, including those of TIPO '2'.
    const Tabela t = espera(true, false);
    confere(r.copia, t);
    // October's window runs from the previous November to the current October.
    EXPECT_TRUE(r.periodo.startsWith(QStringLiteral("PODER LEGISLATIVO MUNICIPAL - Novembro/2005 a Outubro/2006")))
        << r.periodo.toStdString();
    // The chamber's own payroll is in.
    EXPECT_NE(t.at(QStringLiteral("00020")), espera(true, true).at(QStringLiteral("00020")));
}

// Executive or chamber by the one rule of the program, for names as
// municipalities write them: the annex's power, its sums (the chamber's
// entities out of the executive's), the table it leaves for December and
// the fiscal management report that reads it.
TEST_F(Anexo10, PoderPeloNomeDoClienteAteORelatorioDeGestao)
{
    using namespace gestao_teste;
    // Each name with whether the program must treat it as the executive.
    struct Caso {
        const char* nome;
        bool executivo;
    };
    // The names vary in accents, letter case and leading spaces.
    const Caso casos[] = {
        {"PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", true},
        {"MUNICÍPIO DE SÃO JOÃO DAS PALMEIRAS", true},
        {"Município de São João das Palmeiras", true},
        {"CÂMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", false},
        {"  camara municipal de são joão das palmeiras", false},
    };
    // Revenue for the fiscal report: the executive's from annex 3's table,
    // the chamber's typed; both large enough to leave every limit unbroken.
    const Money rclExecutivo = M("600000000"), rclCamara = M("720000000");
    // The previous year's folder, which receives that year's RCL table.
    const QString pastaAnterior = env_->base + QStringLiteral("ARQ%1/").arg(kAno - 1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts with no NORVA files from the case before.
        apagaArquivosNorva(env_->dataDir);
        defineCliente(U(c.nome));
        // The chooser is rebuilt so it picks up the new client name.
        delete FrmImprime;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        FrmImprime->Edit1->clear();
        // EhCamara must follow the name before any report runs.
        ASSERT_EQ(EhCamara, !c.executivo);
        // Recreates the figure file with nothing typed.
        digita({});

        Resultado r;
        roda(r, 12);
        ASSERT_FALSE(r.paginas.isEmpty());
        const Tabela t = espera(true, c.executivo);
        EXPECT_EQ(r.periodo, U(c.executivo ? "PODER EXECUTIVO MUNICIPAL - " : "PODER LEGISLATIVO MUNICIPAL - ") +
                                 QStringLiteral("Janeiro/2006 a Dezembro/2006"));
        confere(r.copia, t);
        ClientDataSet dp;
        dp.loadFromFile(resultado("12"));
        confere(dp, t);
        // The year's personnel expense is the sum of 00170 over VALOR13..VALOR24, the value the
        // fiscal report must take over.
        Money pessoal;
        for (int k = 13; k <= 24; ++k)
            pessoal += t.at(QStringLiteral("00170"))[size_t(k)];
        ASSERT_FALSE(pessoal.isZero());
        EXPECT_TRUE(r.paginas.join(QLatin1Char('\n')).contains(pessoal.formatBr())) << pessoal.formatBr().toStdString();

        // The fiscal management report of the third four-month period.
        if (c.executivo) {
            // The executive's revenue comes from tables written for annex 3, in the current folder
            // and the previous year's. The debt table lets that report run through.
            escreveRCL(env_->dataDir, 6, Meses[12], mesesIguais(rclExecutivo));
            escreveRCL(pastaAnterior, 6, Meses[12], mesesIguais(M("480000000")));
            escreveDivida(env_->dataDir, N(kAno), {M("1"), M("2"), M("3"), M("4"), M("5"), M("6")}, M("7"));
        } else {
            // The chamber's revenue is typed into the fiscal management figures instead.
            digitaGestao(env_->dataDir, U("00010"), {{U("QUAD3"), rclCamara}, {U("ANTERIOR"), M("600000000")}});
        }
        const Money rcl = c.executivo ? rclExecutivo : rclCamara;
        dlg_.messages.clear();
        // respondeGestao(3) answers the fiscal management dialog for the third four-month period.
        dlg_.onModal = respondeGestao(3);
        QStringList paginas;
        dlg_.onPreview = [&paginas](Report& rep) { paginas = rep.renderText(); };
        FrmImprime->combomes->setCurrentIndex(5);
        const int antes = dlg_.previews;
        // Row 10 of the chooser is the fiscal management report.
        FrmImprime->selecionaLinha(10);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        // No message at all: every limit stays unbroken with the large revenue figures.
        EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        ClientDataSet ge;
        ge.loadFromFile(env_->dataDir + QStringLiteral("NORVA_ANXGE.XML"));
        ASSERT_TRUE(ge.locate(QStringLiteral("ID"), Value(QStringLiteral("00020"))));
        // The report reads 00170's twelve-month total from December's result file. PORC is that
        // total as a percentage of the side's RCL.
        EXPECT_EQ(ge.fieldByName(QStringLiteral("VALOR")).asMoney(), pessoal);
        EXPECT_EQ(ge.fieldByName(QStringLiteral("PORC")).asMoney(), pct(pessoal, rcl));
        const QString texto = paginas.join(QLatin1Char('\n'));
        EXPECT_TRUE(texto.contains(U(c.executivo ? "PODER EXECUTIVO MUNICIPAL" : "PODER LEGISLATIVO MUNICIPAL")));
        EXPECT_TRUE(texto.contains(pessoal.formatBr())) << pessoal.formatBr().toStdString();
    }
    // Restores the executive client and the flag, so later tests see the executive.
    defineCliente(U("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    EhCamara = false;
}

} // namespace

namespace {
// The chooser's two dialogs live on between requests: shown again, each
// comes back where it was, also where the user dragged it, as many times as
// it is opened.
TEST_F(Anexo10, DialogoVoltaOndeEstava)
{
    // One dialog of the chooser: its row and how to reach the instance shown.
    struct Caso {
        int linha;
        std::function<QDialog*()> dialogo;
    };
    const Caso casos[] = {{11, [] { return static_cast<QDialog*>(ImpAnexo10); }},
                          {10, [] { return static_cast<QDialog*>(Form101); }}};
    // No script here: the real dialogs are shown, so the window system places them.
    ui::setDialogs(nullptr); // the dialogs really shown
    FrmImprime->show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha);
        std::vector<QPoint> lugares; // where it shows again, each time
        QPoint arrastado;
        // Four openings: the first moves the dialog, and the other three record where it comes
        // back.
        for (int vez = 0; vez < 4; ++vez) {
            // Runs inside the dialog's own loop, once it is on the screen.
            QTimer::singleShot(0, [&, vez] {
                QDialog* d = c.dialogo();
                ASSERT_NE(d, nullptr);
                EXPECT_TRUE(d->isVisible());
                if (vez == 0) {
                    // The user drags it elsewhere on the screen (the window
                    // system moves it).
                    const QRect tela = d->screen()->availableGeometry();
                    // Moves the frame to an offset inside the available area, so the place is
                    // valid on any screen.
                    d->windowHandle()->setFramePosition(tela.topLeft() + QPoint(37, 23));
                    // Lets the move take effect before pos() is read.
                    QApplication::processEvents();
                    arrastado = d->pos();
                } else {
                    lugares.push_back(d->pos());
                }
                // Rejecting ends the modal loop, so ListView1Click returns and the next opening
                // can start.
                d->reject();
            });
            FrmImprime->selecionaLinha(c.linha);
            FrmImprime->ListView1Click();
        }
        auto texto = [](QPoint p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString(); };
        // Three places: every opening after the first.
        ASSERT_EQ(lugares.size(), 3u);
        for (const QPoint& p : lugares)
            EXPECT_EQ(p, arrastado) << "not where the user left it: " << texto(p) << " instead of " << texto(arrastado);
    }
    // The scripted dialogs come back for the tests that follow.
    ui::setDialogs(&dlg_);
    FrmImprime->hide();
    // Form101 is deleted here, since only the annex dialog is deleted in TearDownTestSuite.
    delete Form101;
    Form101 = nullptr;
}
} // namespace

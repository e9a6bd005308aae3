// Annex 3 (net current revenue) computed on generated databases of both
// years: every slot of every row is checked against month sums the test
// takes with its own SQL, plus the figures it typed; the result file
// "NORVA_RCL<b>.XML" is read back field by field.
#include "AnexoRun.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo3.h"
#include "f_Anexos.h"
#include "f_ImpAnexo3.h"
#include "paths.h"
#include "report.h"
#include "SomasAnexo.h"
#include "sqldb.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <array>
#include <map>
#include <tuple>

namespace {

// Checks annex 3 for a bimester against a table the test builds itself, from its own per-month SQL
// sums over the current and previous year's databases plus the figures it types into the annex
// files. The report is run from the chooser, and the work table, the result file, the report text
// and its variables are compared with that table. espera maps the fourteen slots to months
// counting back from the bimester's last month, applies the FUNDEF rule to row 00110 and derives
// the total rows. confere checks the field layout, the catalogue order and every slot, where slot
// 0 is named MES/M and slot k MES/M followed by N(k). SetUp deletes every typed and result file,
// so digita must come before roda for the run and espera to see typed figures.
QString MES(int k) { return k == 0 ? QStringLiteral("MES") : QStringLiteral("MES") + N(k); }
QString TIT(int k) { return k == 0 ? QStringLiteral("M") : QStringLiteral("M") + N(k); }

// Indexed by month number 1..12, so entry 0 stays empty; kNomesMes gives the titles expected in
// the M fields, kCamposMes the month columns of the typed annex file.
const char* const kNomesMes[] = {"", "Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho",
                                 "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
const char* const kCamposMes[] = {"", "JANEIRO", "FEVEREIRO", "MARCO", "ABRIL", "MAIO", "JUNHO",
                                  "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};

// The ten rows filled from the database, in the test's own words.
struct Linha {
    const char* id;
    const char* condicao; // over RECDIS F and TABEMPRESA T
};
// Each condition is appended after WHERE in somasPorMes, so it may use only the aliases R, F and
// T; TABEMPRESA is left joined, so receipts without a matching company fail the T conditions. Rows
// 00020, 00060, 00140 and 00300 are derived in espera and 00070 is a heading, so none of them
// appears here.
const Linha kLinhas[] = {
    {"00010", "F.CODRE STARTING WITH '1' AND T.ADM = 'D' AND T.TIPO <> '2'"},
    {"00030", "F.CODRE STARTING WITH '1' AND T.ADM = 'I' AND T.TIPO = '5'"},
    {"00040", "F.CODRE STARTING WITH '1' AND T.ADM = 'I' AND T.TIPO = '6'"},
    {"00050", "F.CODRE STARTING WITH '1' AND T.ADM = 'I' AND T.TIPO NOT IN ('5', '6')"},
    {"00080", "F.CODRE STARTING WITH '171' AND F.TIPO = 'TI'"},
    {"00090", "((F.CODRE STARTING WITH '1210.29.' AND SUBSTRING(F.CODRE FROM 9 FOR 2) IN ('07','08','09','10','11','12')) "
              "OR (F.CODRE STARTING WITH '12' AND F.TIPO = 'CS'))"},
    {"00100", "(F.CODRE STARTING WITH '1210.46' OR (F.CODRE STARTING WITH '12' AND F.TIPO = 'CF'))"},
    {"00110", "F.CODRE STARTING WITH '1724' AND F.TIPO = 'FU'"},
    {"00120", "F.TIPO = 'RP'"},
    {"00130", "F.TIPO = 'OD'"},
};
// espera and the FUNDEF test negate this sum to get D, the deduction amount compared with the
// FUNDEF sum.
const char* const kDeducoes = "(F.CODRE STARTING WITH '97' OR F.CODRE STARTING WITH '95')";
const char* const kFundef = "F.CODRE STARTING WITH '1724'";
// All fifteen rows in catalogue order; confere requires the tables to list exactly these IDs in
// this order.
const char* const kIds[] = {"00010", "00020", "00030", "00040", "00050", "00060", "00070", "00080",
                            "00090", "00100", "00110", "00120", "00130", "00140", "00300"};

using PorMes = std::map<int, Money>; // month -> sum

// Groups the matching receipts by month of DTLAN on connection c; months with no matching receipt
// get no entry at all.
PorMes somasPorMes(SqlConnection& c, const char* condicao)
{
    ClientDataSet q;
    c.select(QStringLiteral("SELECT EXTRACT(MONTH FROM R.DTLAN) AS MES, SUM(R.VAREC) AS TOTAL FROM RECEIT R "
                            "JOIN RECDIS F ON F.FICHA = R.FICHA LEFT JOIN TABEMPRESA T ON T.EMPRESA = F.EMPRESA WHERE ") +
                 QString::fromLatin1(condicao) + QStringLiteral(" GROUP BY 1"),
             q);
    PorMes r;
    for (q.first(); !q.eof(); q.next())
        r[q.fieldByName(QStringLiteral("MES")).asInteger()] = q.fieldByName(QStringLiteral("TOTAL")).asMoney();
    return r;
}

// A month without an entry yields Money(), so absent months add nothing to a slot.
Money em(const PorMes& p, int m)
{
    auto it = p.find(m);
    return it == p.end() ? Money() : it->second;
}

// What one run leaves at preview time: a copy of the work table and the rendered report text.
struct Resultado {
    ClientDataSet imp;
    QStringList paginas;
};

class Anexo3 : public ::testing::Test {
protected:
    // anterior_ is a connection of its own to the previous year's database, so espera can still
    // read previous-year sums after a test closes dm->ConexaoAnt.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo3");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
        anterior_ = new SqlConnection;
        anterior_->params().database = env_->previousDatabase();
        anterior_->open();
    }
    static void TearDownTestSuite()
    {
        delete anterior_;
        fechaAmbienteDaSuite(env_);
    }

    void SetUp() override
    {
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        // Deleting the typed (NORVA_Anexo3_*) and result (NORVA_RCL*) files gives each test no
        // typed figures and no earlier result, in line with the empty digitados_ of the new
        // fixture.
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_Anexo3_*"), QStringLiteral("NORVA_RCL*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        // Reattached every time because SemBancoDoAnoAnteriorSoOsDigitados closes the
        // previous-year connection.
        dm->AbreConexaoAnt(QStringLiteral("BRIX%1.FDB").arg(kAno - 1));
        // Each test starts as the executive; CamaraSoDigitadosMenosOFundefDoAno sets EhCamara and
        // TearDown clears it again.
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        // An empty workbook path: the run asks no export question, which the first test checks at
        // its end.
        FrmImprime->Edit1->clear();
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
        EhCamara = false;
    }

    // Picks bimester b (combo index b-1) and clicks chooser row 3. The preview callback fills r
    // because that is the moment ImpAnexo3->cdsImp holds the work table. The assertion requires
    // exactly one new preview and otherwise prints the dialog texts.
    void roda(Resultado& r, int b)
    {
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.imp.copyFrom(ImpAnexo3->cdsImp);
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(3);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    // Types figures into a year's annex-3 file: (ID, month, amount).
    void digita(int ano, const std::vector<std::tuple<const char*, int, Money>>& valores)
    {
        CriaAnexo3(dm->cdsXML, env_->dataDir, N(ano));
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo3_%1.xml").arg(ano));
        // A missing ID fails the test; each figure replaces the month column of its row, and the
        // year's list then replaces any list an earlier call kept for that year.
        for (const auto& [id, mes, v] : valores) {
            ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QString::fromLatin1(id))));
            f.edit();
            f.fieldByName(QString::fromLatin1(kCamposMes[mes])).setAsMoney(v);
            f.post();
        }
        f.saveToFile();
        digitados_[ano] = valores;
    }
    // Adds every typed entry with this year, ID and month, so duplicates sum; with nothing typed
    // the result is Money().
    Money digitado(int ano, const QString& id, int mes) const
    {
        Money v;
        auto it = digitados_.find(ano);
        if (it != digitados_.end())
            for (const auto& [i, m, x] : it->second)
                if (id == QLatin1String(i) && m == mes)
                    v += x;
        return v;
    }

    // The expected table, computed by the test from the generated rows.
    struct Esperado {
        // Fourteen slots per row; a row with no entry, the heading 00070, is expected null.
        std::map<QString, std::array<Money, 14>> mes;
        std::map<QString, std::array<QString, 14>> titulo;
    };
    Esperado espera(int b, bool comAnterior, bool camara)
    {
        // Slot k holds month e-k of kAno while k < e, then month 12+e-k of the previous year. For
        // b = 2, e = 4: slots 0..3 are April..January 2006, slot 4 is December 2005 and slot 13 is
        // March 2005.
        const int e = 2 * b;
        Esperado x;
        std::map<QString, PorMes> atual, ant;
        for (const Linha& l : kLinhas) {
            atual[QString::fromLatin1(l.id)] = somasPorMes(dm->Conexao, l.condicao);
            ant[QString::fromLatin1(l.id)] = somasPorMes(*anterior_, l.condicao);
        }
        const PorMes dA = somasPorMes(dm->Conexao, kDeducoes), fA = somasPorMes(dm->Conexao, kFundef);
        const PorMes dP = somasPorMes(*anterior_, kDeducoes), fP = somasPorMes(*anterior_, kFundef);
        for (const Linha& l : kLinhas) {
            const QString id = QString::fromLatin1(l.id);
            auto& v = x.mes[id];
            auto& t = x.titulo[id];
            for (int k = 0; k <= 13; ++k) {
                const bool doAno = k < e;
                const int m = doAno ? e - k : 12 + e - k;
                const int ano = doAno ? kAno : kAno - 1;
                Money s = digitado(ano, id, m);
                // Database sums join the typed figures only for the executive, and in
                // previous-year slots only when comAnterior; the chamber keeps the typed figures
                // alone.
                if (!camara && (doAno || comAnterior))
                    s += em(doAno ? atual[id] : ant[id], m);
                // Where the month's FUNDEF sum F is positive, the slot becomes the smaller of F
                // and D and replaces typed and database figures alike; F = 100 with deductions of
                // -80 gives D = 80 and a slot of 80. The rule holds in current-year slots even for
                // the chamber, and in previous-year slots only with the previous year and not for
                // the chamber.
                if (id == QLatin1String("00110") && (doAno || (comAnterior && !camara))) {
                    const Money D = -em(doAno ? dA : dP, m), F = em(doAno ? fA : fP, m);
                    if (F > Money())
                        s = F < D ? F : D;
                }
                v[size_t(k)] = s;
                t[size_t(k)] = QString::fromLatin1(kNomesMes[m]);
            }
        }
        // soma reads x.mes through operator[], so 00020 must be filled before 00060 adds it.
        auto soma = [&](std::initializer_list<const char*> ids) {
            std::array<Money, 14> r{};
            for (const char* i : ids)
                for (int k = 0; k <= 13; ++k)
                    r[size_t(k)] += x.mes[QString::fromLatin1(i)][size_t(k)];
            return r;
        };
        x.mes[QStringLiteral("00020")] = soma({"00030", "00040", "00050"});
        x.mes[QStringLiteral("00060")] = soma({"00010", "00020"});
        x.mes[QStringLiteral("00140")] = soma({"00080", "00090", "00100", "00110", "00120", "00130"});
        // Row 00300 is 00060 minus 00140, slot by slot.
        for (int k = 0; k <= 13; ++k)
            x.mes[QStringLiteral("00300")][size_t(k)] =
                x.mes[QStringLiteral("00060")][size_t(k)] - x.mes[QStringLiteral("00140")][size_t(k)];
        return x;
    }

    // The table (work table or result file) against the expected one, field
    // by field, rows in catalogue order.
    static void confere(ClientDataSet& t, const Esperado& x)
    {
        // Fifteen rows, with fields in the fixed order RECEITA, NOME, TIPO, then the pairs M/MES
        // through M13/MES13, then TITULO, ID, FILTRO.
        ASSERT_EQ(t.recordCount(), 15);
        QStringList campos;
        for (const FieldDef& f : t.fieldDefs())
            campos << f.name;
        QStringList esperados{"RECEITA", "NOME", "TIPO"};
        for (int k = 0; k <= 13; ++k)
            esperados << TIT(k) << MES(k);
        esperados << "TITULO" << "ID" << "FILTRO";
        ASSERT_EQ(campos, esperados);
        ClientDataSet cat;
        // The current year's typed file serves as catalogue and is walked in step with t, so
        // RECEITA, NOME and TITULO must match row for row.
        cat.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo3_%1.xml").arg(kAno));
        int i = 0;
        cat.first();
        for (t.first(); !t.eof(); t.next(), cat.next(), ++i) {
            const QString id = t.fieldByName(QStringLiteral("ID")).asString();
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(id, QString::fromLatin1(kIds[i]));
            for (const char* c : {"RECEITA", "NOME", "TITULO"})
                EXPECT_EQ(t.fieldByName(QString::fromLatin1(c)).asString(), cat.fieldByName(QString::fromLatin1(c)).asString()) << c;
            EXPECT_TRUE(t.fieldByName(QStringLiteral("TIPO")).isNull());
            EXPECT_TRUE(t.fieldByName(QStringLiteral("FILTRO")).isNull());
            auto vm = x.mes.find(id);
            auto vt = x.titulo.find(id);
            for (int k = 0; k <= 13; ++k) {
                const Field f = t.fieldByName(MES(k));
                if (vm == x.mes.end()) {
                    EXPECT_TRUE(f.isNull()) << k; // heading row 00070
                } else {
                    ASSERT_FALSE(f.isNull()) << k;
                    EXPECT_EQ(f.asMoney(), vm->second[size_t(k)]) << "slot " << k;
                }
                const Field ft = t.fieldByName(TIT(k));
                // A row without expected titles may leave its titles null or empty.
                if (vt == x.titulo.end())
                    EXPECT_TRUE(ft.isNull() || ft.asString().isEmpty()) << k;
                else
                    EXPECT_EQ(ft.asString(), vt->second[size_t(k)]) << k;
            }
        }
    }

    // The result file of bimester b, in the same directory as the typed files.
    QString arquivoResultado(int b) const { return env_->dataDir + QStringLiteral("NORVA_RCL%1.XML").arg(b); }

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline SqlConnection* anterior_ = nullptr;
    // inicio_ scripts the dialogs while the suite environment opens; dlg_ is installed per test in
    // SetUp.
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    // Typed figures per year as passed to digita, read back by digitado.
    std::map<int, std::vector<std::tuple<const char*, int, Money>>> digitados_;
};

TEST_F(Anexo3, SegundoBimestreComAnoAnteriorEArquivoDeResultado)
{
    // With b = 2, every typed month lands in a slot: December 2005 in slot 4, November 2005 in
    // slot 5 and March 2005 in slot 13. The February figure of 00110 is overridden wherever that
    // month's F is positive.
    digita(kAno, {{"00010", 4, M("1000.25")}, {"00030", 1, M("7.5")}, {"00130", 3, M("-2.0001")}, {"00110", 2, M("99")}});
    digita(kAno - 1, {{"00010", 12, M("55.55")}, {"00050", 3, M("3.3333")}, {"00090", 11, M("12")}});
    Resultado r;
    roda(r, 2);
    const Esperado x = espera(2, true, false);
    confere(r.imp, x);

    // Every query row has figures in every slot of both years.
    for (const Linha& l : kLinhas)
        for (int k = 0; k <= 13; ++k)
            EXPECT_FALSE(x.mes.at(QString::fromLatin1(l.id))[size_t(k)].isZero()) << l.id << " slot " << k;

    // The result file: the same table, field by field.
    ASSERT_TRUE(QFile::exists(arquivoResultado(2)));
    ClientDataSet rcl;
    rcl.loadFromFile(arquivoResultado(2));
    confere(rcl, x);

    // The typed files keep the typed figures only.
    ClientDataSet dig;
    dig.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo3_%1.xml").arg(kAno));
    ASSERT_TRUE(dig.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))));
    // The run writes none of April's database sums back into the typed file, and a month with
    // nothing typed stays null.
    EXPECT_EQ(dig.fieldByName(QStringLiteral("ABRIL")).asMoney(), M("1000.25"));
    EXPECT_TRUE(dig.fieldByName(QStringLiteral("MARCO")).isNull());

    // The report: heading, the two twelve-month totals of each row.
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("- Modelo 3 -")));
    EXPECT_TRUE(texto.contains(QStringLiteral("2º BIMESTRE DE 2006")));
    EXPECT_TRUE(texto.contains(QStringLiteral("MUNICIPIO: ")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Bim Anterior")));
    for (const char* id : {"00010", "00110", "00300"}) {
        // t1 sums slots 0..11, the twelve months ending with the bimester (May 2005..April 2006
        // here). t2 sums slots 2..13, the twelve ending with the previous bimester (March
        // 2005..February 2006).
        Money t1, t2;
        for (int k = 0; k <= 11; ++k) t1 += x.mes.at(QString::fromLatin1(id))[size_t(k)];
        for (int k = 2; k <= 13; ++k) t2 += x.mes.at(QString::fromLatin1(id))[size_t(k)];
        EXPECT_TRUE(texto.contains(t1.formatBr() + QLatin1Char(' ')) || texto.contains(t1.formatBr())) << id;
        EXPECT_TRUE(texto.contains(t2.formatBr())) << id << " " << t2.formatBr().toStdString();
    }
    // No working copy, no question without a workbook path.
    EXPECT_TRUE(dlg_.messages.empty()) << dlg_.texts().join(u'|').toStdString();
}

TEST_F(Anexo3, VariaveisDoRelatorioSaoAsSomasDeDozeMeses)
{
    Resultado r;
    roda(r, 3);
    const Esperado x = espera(3, true, false);
    // The report's variables evaluated on each row of the work table.
    ImpAnexo3 = new TImpAnexo3;
    ImpAnexo3->cdsImp.copyFrom(r.imp);
    ImpAnexo3->cdsImp.open();
    for (ImpAnexo3->cdsImp.first(); !ImpAnexo3->cdsImp.eof(); ImpAnexo3->cdsImp.next()) {
        const QString id = ImpAnexo3->cdsImp.fieldByName(QStringLiteral("ID")).asString();
        Money t1, t2;
        if (x.mes.count(id)) {
            for (int k = 0; k <= 11; ++k) t1 += x.mes.at(id)[size_t(k)];
            for (int k = 2; k <= 13; ++k) t2 += x.mes.at(id)[size_t(k)];
        }
        EXPECT_EQ(ImpAnexo3->ppVariable1Calc(), t1) << id.toStdString();
        EXPECT_EQ(ImpAnexo3->ppVariable2Calc(), t2) << id.toStdString();
    }
    delete ImpAnexo3;
}

TEST_F(Anexo3, SemBancoDoAnoAnteriorSoOsDigitados)
{
    // Only previous-year figures are typed. With dm->ConexaoAnt closed the run has no
    // previous-year database, which espera models as comAnterior = false even though anterior_
    // stays open.
    digita(kAno - 1, {{"00010", 9, M("123.45")}, {"00110", 10, M("10")}});
    dm->ConexaoAnt.close();
    Resultado r;
    roda(r, 5);
    confere(r.imp, espera(5, false, false));
    // Previous-year slots: typed figures only, FUNDEF rule not applied.
    ASSERT_TRUE(r.imp.locate(QStringLiteral("ID"), Value(QStringLiteral("00110"))));
    // With b = 5, e = 10: slot 12 is month 12+10-12 = 10 of 2005. The typed 10 survives because
    // the FUNDEF rule is skipped there.
    EXPECT_EQ(r.imp.fieldByName(QStringLiteral("MES12")).asMoney(), M("10")); // October of the previous year
    EXPECT_EQ(r.imp.fieldByName(QStringLiteral("MES11")).asMoney(), Money()); // November
}

TEST_F(Anexo3, PrimeiroESextoBimestres)
{
    // Bimester 1 has two current-year slots and bimester 6 twelve, the two ends of the month
    // mapping.
    for (int b : {1, 6}) {
        SCOPED_TRACE(b);
        Resultado r;
        roda(r, b);
        const Esperado x = espera(b, true, false);
        confere(r.imp, x);
        ClientDataSet rcl;
        rcl.loadFromFile(arquivoResultado(b));
        confere(rcl, x);
        ASSERT_TRUE(r.imp.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))));
        if (b == 6) {
            // With b = 6, e = 12: slot 0 is December 2006, slot 11 January 2006, and slots 12 and
            // 13 are December and November 2005.
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M")).asString(), QStringLiteral("Dezembro"));
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M11")).asString(), QStringLiteral("Janeiro"));
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M12")).asString(), QStringLiteral("Dezembro"));
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M13")).asString(), QStringLiteral("Novembro"));
        } else {
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M")).asString(), QStringLiteral("Fevereiro"));
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M2")).asString(), QStringLiteral("Dezembro"));
            EXPECT_EQ(r.imp.fieldByName(QStringLiteral("M13")).asString(), QStringLiteral("Janeiro"));
            // "Bim Anterior" of bimester 1 is the previous year's total.
            Money total;
            // With e = 2, slots 2..13 run from December back to January 2005. Nothing is typed in
            // this test, so the sum must equal row 00010's query over the whole previous year.
            for (const PorMes::value_type& p : somasPorMes(*anterior_, kLinhas[0].condicao))
                total += p.second;
            Money t2;
            for (int k = 2; k <= 13; ++k) t2 += r.imp.fieldByName(MES(k)).asMoney();
            EXPECT_EQ(t2, total);
        }
    }
}

TEST_F(Anexo3, RegraDoFundefNosDoisSentidos)
{
    // The generated years hold months where the FUNDEF receipts fall short
    // of the deductions and months where they exceed them.
    for (SqlConnection* c : {&dm->Conexao, anterior_}) {
        const PorMes d = somasPorMes(*c, kDeducoes), f = somasPorMes(*c, kFundef);
        int abaixo = 0, acima = 0;
        for (int m = 1; m <= 12; ++m) {
            ASSERT_GT(em(f, m), Money()) << m;
            (em(f, m) < -em(d, m) ? abaixo : acima)++;
        }
        EXPECT_GT(abaixo, 0);
        EXPECT_GT(acima, 0);
    }
    // A typed FUNDEF figure is replaced where F > 0.
    digita(kAno, {{"00110", 6, M("5000000")}});
    digita(kAno - 1, {{"00110", 12, M("5000000")}});
    Resultado r;
    roda(r, 3);
    const Esperado x = espera(3, true, false);
    confere(r.imp, x);
    ASSERT_TRUE(r.imp.locate(QStringLiteral("ID"), Value(QStringLiteral("00110"))));
    const PorMes d = somasPorMes(dm->Conexao, kDeducoes), f = somasPorMes(dm->Conexao, kFundef);
    for (int m = 1; m <= 6; ++m) {
        const Money F = em(f, m), D = -em(d, m);
        // With e = 6, month m of 2006 is slot 6-m: June is MES, January MES5.
        EXPECT_EQ(r.imp.fieldByName(MES(6 - m)).asMoney(), F < D ? F : D) << m;
    }
}

TEST_F(Anexo3, CamaraSoDigitadosMenosOFundefDoAno)
{
    digita(kAno, {{"00010", 2, M("42")}});
    digita(kAno - 1, {{"00010", 12, M("43")}});
    // As chamber, database sums are left out of both years, while the current-year FUNDEF rule
    // still applies to row 00110.
    EhCamara = true;
    Resultado r;
    roda(r, 2);
    confere(r.imp, espera(2, true, true));
    ASSERT_TRUE(r.imp.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))));
    // MES2 is February 2006 (4-2) and MES4 is December 2005 (12+4-4).
    EXPECT_EQ(r.imp.fieldByName(QStringLiteral("MES2")).asMoney(), M("42"));
    EXPECT_EQ(r.imp.fieldByName(QStringLiteral("MES4")).asMoney(), M("43"));
}

TEST_F(Anexo3, RunQueFalhaNaoGravaResultado)
{
    // An earlier result file of the bimester stays as it was when the run
    // fails midway (the previous year's typed file cannot be read).
    Resultado r;
    roda(r, 4);
    // Bytes of the result file written by the first run, compared after the failing run.
    const QByteArray antes = [&] {
        QFile f(arquivoResultado(4));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(antes.isEmpty());
    // The previous year's typed file is created and then overwritten with an XML header cut off
    // inside FIELDS, so reading it fails during the run.
    CriaAnexo3(dm->cdsXML, env_->dataDir, N(kAno - 1));
    {
        QFile f(env_->dataDir + QStringLiteral("NORVA_Anexo3_%1.xml").arg(kAno - 1));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS>");
    }
    dlg_.messages.clear();
    // Index 3 is bimester 4 again; roda cannot be used, since it requires a preview.
    FrmImprime->combomes->setCurrentIndex(3);
    FrmImprime->selecionaLinha(3);
    const int previews = dlg_.previews;
    EXPECT_ANY_THROW(FrmImprime->ListView1Click());
    EXPECT_EQ(dlg_.previews, previews);
    QFile f(arquivoResultado(4));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
    QFile::remove(env_->dataDir + QStringLiteral("NORVA_Anexo3_%1.xml").arg(kAno - 1));
    // The ImpAnexo3 form still found by name after the failed run is deleted.
    delete AchaFormulario<TImpAnexo3>(QStringLiteral("ImpAnexo3"));
}

} // namespace

namespace {

// The grouped sums go line by line in procedural blocks (each budget line's
// receipts through their index) and give exactly the line-by-line
// statements' figures, in every field of every row, for both years; so does
// the form grouped by the lines' columns (budget lines counted as a big
// table), which sums the receipts per budget line first.
TEST_F(Anexo3, LinhaALinhaEmBlocoEPorColunasIguais)
{
    // porLinha and tabelaPequena choose the SomasAnexo strategy for one run.
    struct Forma {
        const char* nome;
        bool porLinha;
        int tabelaPequena;
    };
    const int pequena = SomasAnexo::linhasTabelaPequena;
    for (int b : {2, 6}) {
        SCOPED_TRACE(b);
        std::vector<Resultado> r(3);
        std::vector<QStringList> enviadas(3);
        const Forma formas[] = {{"linha a linha", true, pequena}, {"em bloco", false, pequena}, {"por colunas", false, 0}};
        for (int k = 0; k < 3; ++k) {
            // After each run the hook is removed, porLinha goes back to false and the small-table
            // limit to its saved value, so later runs and tests see those values.
            SomasAnexo::porLinha = formas[k].porLinha;
            SomasAnexo::linhasTabelaPequena = formas[k].tabelaPequena;
            SqlConnection::onStatement = [&enviadas, k](const SqlConnection&, const QString& sql) { enviadas[size_t(k)] << sql; };
            roda(r[size_t(k)], b);
            SqlConnection::onStatement = nullptr;
            SomasAnexo::porLinha = false;
            SomasAnexo::linhasTabelaPequena = pequena;
        }
        // In the block form, no statement may contain a GROUP BY, and at least five must be
        // execute blocks.
        int blocos = 0;
        for (const QString& sql : enviadas[1]) {
            EXPECT_FALSE(sql.contains(QLatin1String("group by"), Qt::CaseInsensitive)) << sql.toStdString();
            blocos += sql.startsWith(QLatin1String("execute block"));
        }
        EXPECT_GE(blocos, 5) << "one block per source and year at least";
        ClientDataSet& ref = r[0].imp;
        ASSERT_GT(ref.recordCount(), 10);
        for (int k = 1; k < 3; ++k) {
            ClientDataSet& o = r[size_t(k)].imp;
            ASSERT_EQ(o.recordCount(), ref.recordCount()) << formas[k].nome;
            ASSERT_EQ(o.fieldCount(), ref.fieldCount()) << formas[k].nome;
            int comValor = 0;
            for (ref.first(), o.first(); !ref.eof(); ref.next(), o.next())
                for (int c = 0; c < ref.fieldCount(); ++c) {
                    EXPECT_EQ(o.field(c).value(), ref.field(c).value())
                        << formas[k].nome << " " << ref.fieldByName(QStringLiteral("ID")).asString().toStdString() << " "
                        << ref.field(c).name().toStdString();
                    // Counts the reference's non-zero Money fields, so two equal all-zero tables
                    // cannot pass.
                    comValor += ref.field(c).value().is<Money>() && !ref.field(c).value().toMoney().isZero();
                }
            EXPECT_GT(comValor, 50) << "the sums are not all zero";
            // The rendered pages must be identical too.
            EXPECT_EQ(r[size_t(k)].paginas, r[0].paginas) << formas[k].nome;
        }
    }
}

TEST_F(Anexo3, FundefSemDeducoesNoMesDaZero)
{
    // March without deductions: D = 0, so row 00110 shows 0 whatever was typed.
    dm->Conexao.execute(QStringLiteral(
        "DELETE FROM RECEIT WHERE FICHA IN (SELECT FICHA FROM RECDIS WHERE CODRE STARTING WITH '97' OR CODRE STARTING WITH '95') "
        "AND DTLAN BETWEEN '2006-03-01' AND '2006-03-31'"));
    // The typed 321 sits in March of row 00110.
    digita(kAno, {{"00110", 3, M("321")}});
    Resultado r;
    roda(r, 2);
    confere(r.imp, espera(2, true, false));
    ASSERT_TRUE(r.imp.locate(QStringLiteral("ID"), Value(QStringLiteral("00110"))));
    // With b = 2, e = 4, March is slot 4-3 = 1. F is positive and D = 0, so the minimum 0 replaces
    // the typed 321.
    EXPECT_EQ(r.imp.fieldByName(QStringLiteral("MES1")).asMoney(), Money()); // March
}

} // namespace

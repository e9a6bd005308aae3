// The audit court export of annexes 4, 7 and 8 written for real: each annex
// runs from the chooser on a generated database and exports into an .xls
// workbook the test creates in the headless office; the cells are read back
// from the workbook as the export left it, including the rows that are
// never written.
#include "ambiente_escritorio.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo4.h"
#include "f_Anexo7.h"
#include "f_Anexos.h"
#include "f_ImpAnexo4.h"
#include "f_ImpAnexo7.h"
#include "f_ImpAnexo8.h"
#include "pasta_lida.h"
#include "paths.h"
#include "planilha_observada.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>

namespace {

// Registers the headless office environment for the whole program. gtest takes ownership of the
// object, and the variable exists only so the registration runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

// Locates the row by ID and reads one money field. A missing ID fails without stopping the test,
// and a null field reads as Money(). The field name is a QString so loops can build it.
Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

// The name of the cover sheet, created first in every workbook.
const QString kCom = QStringLiteral("Com");

class Anexos478Planilha : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexos478_planilha");
        env_ = abreAmbienteDaSuite(kAno, inicio_);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    void SetUp() override
    {
        // The ini file in the base directory and every NORVA_* data file are removed so no test
        // inherits them from an earlier one.
        ASSERT_TRUE(dir_.isValid());
        paths::setExeDir(env_->base);
        QFile::remove(env_->base + QStringLiteral("davovaz.ini"));
        ui::setDialogs(&dlg_);
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        // The observed workbook saves one copy when it is closed and a final copy, which deixada
        // reopens; both go to the test's temporary directory.
        obs_.copiaAoFechar = dir_.filePath(QStringLiteral("ao-fechar.ods"));
        obs_.copiaFinal = dir_.filePath(QStringLiteral("deixada.xls"));
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
        defineFabricaPlanilha(nullptr);
    }

    // A workbook with the cover and the annex's sheet; `preenche` writes
    // what the audit court's sheet already holds.
    QString criaPasta(const QString& aba, const std::function<void(Planilha&)>& preenche)
    {
        // Every workbook is saved as "RREO 2006.xls" in the temporary directory, with the cover
        // first and the annex's sheet second. preenche may be empty, as in Mod4 and the
        // no-bimester test.
        auto p = criaPlanilha();
        p->criaPasta({kCom, aba});
        if (preenche)
            preenche(*p);
        const QString c = dir_.filePath(QStringLiteral("RREO 2006.xls"));
        p->salvaCopia(c);
        return c;
    }

    void observaExportacao()
    {
        // The factory hands out the prepared workbook once and counts each call. A second call
        // would receive the moved-from null pointer, so roda's count of exactly one also rules out
        // a second request.
        proxima_ = std::make_unique<PlanilhaObservada>(criaPlanilha(), obs_);
        defineFabricaPlanilha([this]() -> std::unique_ptr<Planilha> {
            ++obs_.criadas;
            return std::move(proxima_);
        });
    }

    // Runs row `linha` of the chooser with the workbook and answers Yes to
    // the export question; `aoVisualizar` keeps what the test needs.
    void roda(int linha, int b, const QString& pasta, const std::function<void()>& aoVisualizar)
    {
        // The workbook path goes in Edit1, and the single queued answer, Yes, goes to the export
        // question. aoVisualizar is copied into the callback and runs at preview time.
        FrmImprime->Edit1->setText(pasta);
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = {ui::Yes};
        dlg_.onPreview = [aoVisualizar](Report&) { aoVisualizar(); };
        observaExportacao();
        FrmImprime->selecionaLinha(linha);
        FrmImprime->ListView1Click();
        // The factory is reset before the ASSERTs so a failed check cannot leave it installed;
        // TearDown resets it as well.
        defineFabricaPlanilha(nullptr);
        ASSERT_EQ(dlg_.previews, 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(dlg_.texts().contains(QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?")));
        ASSERT_EQ(obs_.criadas, 1);
        // The export must write the final copy and leave the workbook open, so the cells are read
        // from that copy.
        ASSERT_TRUE(obs_.copiaFinalGravada);
        EXPECT_FALSE(obs_.fechada) << "left open for the user";
    }

    std::unique_ptr<Planilha> deixada()
    {
        // Opens the final copy in a fresh workbook so the cells read exactly as the export left
        // them.
        auto p = criaPlanilha();
        p->abre(obs_.copiaFinal);
        return p;
    }

    // Annex 8's typed figures: the years `de` to `ate`, each with its
    // revenue and an expense of 3,000.00.
    static void digitaAnexo8(int de, int ate, const std::function<Money(int)>& receita)
    {
        ClientDataSet f;
        f.addFieldDef(QStringLiteral("ANO"), FieldType::Integer);
        f.addFieldDef(QStringLiteral("RECEITA"), FieldType::Money);
        f.addFieldDef(QStringLiteral("DESPESA"), FieldType::Money);
        f.addFieldDef(QStringLiteral("RESULTADO"), FieldType::Money);
        f.createDataSet();
        for (int ano = de; ano <= ate; ++ano) {
            f.append();
            f.fieldByName(QStringLiteral("ANO")).setAsInteger(ano);
            f.fieldByName(QStringLiteral("RECEITA")).setAsMoney(receita(ano));
            f.fieldByName(QStringLiteral("DESPESA")).setAsMoney(Money::fromUnits(3000));
            f.post();
        }
        f.saveToFile(env_->dataDir + TImpAnexo8::Arquivo);
    }

    static void confereCapa(Planilha& p, int b)
    {
        // The cover takes the year, the bimester and twice the bimester; for example, bimester 2
        // writes "2" in AH6 and "4" in AJ6.
        EXPECT_EQ(p.leTexto(kCom, QStringLiteral("AR6")), QStringLiteral("2006"));
        EXPECT_EQ(p.leTexto(kCom, QStringLiteral("AH6")), N(b));
        EXPECT_EQ(p.leTexto(kCom, QStringLiteral("AJ6")), N(2 * b));
    }

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QTemporaryDir dir_;
    Observacao obs_;
    std::unique_ptr<PlanilhaObservada> proxima_;
};

TEST_F(Anexos478Planilha, Mod4)
{
    const QString aba = QStringLiteral("mod 4");
    const QString pasta = criaPasta(aba, nullptr);
    // A typed later bimester reaches the sheet's cumulative column only.
    CriaAnexo4(dm->cdsXML, env_->dataDir);
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo4::ArquivoReceita);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QStringLiteral("00020"))));
        f.edit();
        // The revenue file comes from CriaAnexo4 so that one field can be typed in it. The amount
        // has four decimals and sits on bimester 5 while bimester 2 is run, so it can appear only
        // in the cumulative column.
        f.fieldByName(QStringLiteral("REALIZADO_BIM5")).setAsMoney(M("5.0001"));
        f.post();
        f.saveToFile();
    }
    ClientDataSet rec, des, recFin, desFin;
    roda(4, 2, pasta, [&] {
        rec.copyFrom(ImpAnexo4->cdsRec);
        des.copyFrom(ImpAnexo4->cdsDes);
        recFin.copyFrom(ImpAnexo4->cdsRecFin);
        desFin.copyFrom(ImpAnexo4->cdsDesFin);
    });
    auto p = deixada();
    confereCapa(*p, 2);

    // Every cell that confere checks is recorded so the final sweep can require all other cells to
    // be empty.
    std::set<QString> escritas;
    // A checked cell must hold text, so a zero must be written rather than left blank, and its
    // number must match the dataset's amount as a double.
    auto confere = [&](const QString& celula, Money esperado) {
        escritas.insert(celula);
        EXPECT_FALSE(p->leTexto(aba, celula).isEmpty()) << celula.toStdString();
        EXPECT_DOUBLE_EQ(p->leNumero(aba, celula), esperado.toDouble()) << celula.toStdString();
    };
    // Sums the fields prefix1 to prefix6 of one row, which gives the sheet's cumulative figure.
    auto soma6 = [](ClientDataSet& ds, const char* id, const QString& prefixo) {
        Money s;
        for (int k = 1; k <= 6; ++k)
            s += valor(ds, id, prefixo + N(k));
        return s;
    };
    const char* receitas[] = {"00010", "00020", "00030", "00040", "00050", "00060", "00070", "00080"};
    // Revenue IDs 00010 to 00080 go to rows 12 to 19. Columns C to F take the annual forecast, the
    // updated forecast, bimester 2, and the six-bimester sum.
    for (int i = 0; i < 8; ++i) {
        const char* id = receitas[i];
        const QString l = N(12 + i);
        confere(QStringLiteral("C") + l, valor(rec, id, QStringLiteral("PREVISAO_ANUAL")));
        confere(QStringLiteral("D") + l, valor(rec, id, QStringLiteral("PREVISAO_ATUALIZADA")));
        confere(QStringLiteral("E") + l, valor(rec, id, QStringLiteral("REALIZADO_BIM2")));
        confere(QStringLiteral("F") + l, soma6(rec, id, QStringLiteral("REALIZADO_BIM")));
    }
    // The sheet's cumulative column adds all six bimesters, four decimals.
    EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("F13")),
                     (valor(rec, "00020", QStringLiteral("REALIZADO_BIM1")) + valor(rec, "00020", QStringLiteral("REALIZADO_BIM2")) +
                      M("5.0001"))
                         .toDouble());
    const char* despesas[] = {"00010", "00020", "00030", "00040"};
    // Expense IDs 00010 to 00040 go to rows 24 to 27, from the annual allotment in B to the
    // six-bimester liquidated sum in G.
    for (int i = 0; i < 4; ++i) {
        const char* id = despesas[i];
        const QString l = N(24 + i);
        confere(QStringLiteral("B") + l, valor(des, id, QStringLiteral("DOTACAO_ANUAL")));
        confere(QStringLiteral("C") + l, valor(des, id, QStringLiteral("DOTACAO_ATUALIZADA")));
        confere(QStringLiteral("D") + l, valor(des, id, QStringLiteral("EMPENHADO_BIM2")));
        confere(QStringLiteral("E") + l, soma6(des, id, QStringLiteral("EMPENHADO_BIM")));
        confere(QStringLiteral("F") + l, valor(des, id, QStringLiteral("LIQUIDADO_BIM2")));
        confere(QStringLiteral("G") + l, soma6(des, id, QStringLiteral("LIQUIDADO_BIM")));
    }
    // The financial block maps IDs to rows by hand. Revenue 00030 and expenses 00030 and 00040 get
    // no cell, and rows 37 to 39 stay empty.
    const std::pair<const char*, int> fin[] = {{"00010", 35}, {"00020", 36}, {"00040", 40}, {"00050", 41}, {"00060", 42}};
    for (const auto& [id, l] : fin)
        confere(QStringLiteral("C") + N(l), valor(recFin, id, QStringLiteral("REALIZADO_BIM2")));
    const std::pair<const char*, int> finDes[] = {{"00010", 35}, {"00020", 36}, {"00050", 40}, {"00060", 41}, {"00070", 42}};
    for (const auto& [id, l] : finDes)
        confere(QStringLiteral("G") + N(l), valor(desFin, id, QStringLiteral("REALIZADA_BIM2")));
    // C40 must be nonzero so that its check cannot pass on an empty amount.
    EXPECT_NE(p->leNumero(aba, QStringLiteral("C40")), 0.0);

    // Totals, result, balances and titles have no cells: everything else in
    // the table stays empty (rows 20, 28, 29, 37-39, 43...).
    for (int linha = 10; linha <= 45; ++linha)
        for (char col = 'A'; col <= 'H'; ++col) {
            // Every cell of A10:H45 that is not in escritas must read as empty text.
            const QString c = QChar::fromLatin1(col) + N(linha);
            if (!escritas.count(c))
                EXPECT_EQ(p->leTexto(aba, c), QString()) << c.toStdString();
        }
}

TEST_F(Anexos478Planilha, Mod7)
{
    const QString aba = QStringLiteral("mod 7");
    // The sheet is prefilled where the annex may write: a name in A15, text from another year in
    // A16 to A18, and a placeholder in G15.
    const QString pasta = criaPasta(aba, [&](Planilha& p) {
        p.escreveTexto(aba, QStringLiteral("A15"), QStringLiteral("Poder Executivo (planilha)"));
        for (const char* c : {"A16", "A17", "A18"})
            p.escreveTexto(aba, U(c), QStringLiteral("de outro ano"));
        p.escreveTexto(aba, QStringLiteral("G15"), QStringLiteral("fórmula"));
    });
    // Typed figures of an entity.
    CriaAnexo7(dm->cdsXML, env_->dataDir);
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo7.xml"));
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(QStringLiteral("00053"))));
        f.edit();
        // A four-decimal amount on entity 00053 checks that the sheet receives it unrounded, in
        // D19.
        f.fieldByName(QStringLiteral("DC_LIQUIDADA")).setAsMoney(M("1234.5678"));
        f.fieldByName(QStringLiteral("OPE_CRE_EXR")).setAsMoney(M("10.00"));
        f.post();
        f.saveToFile();
    }
    ClientDataSet linhas;
    roda(7, 1, pasta, [&] { linhas.copyFrom(ImpAnexo7->cdsPrint); });
    auto p = deixada();
    confereCapa(*p, 1);

    const int nEntidades = dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM TABEMPRESA")).toInt();
    // More than two entities are needed so the written rows go past row 18 and cover every
    // prefilled cell.
    ASSERT_GT(nEntidades, 2) << "more than two entities write rows beyond 18";
    // Row 15's name is never written, unlike the names in later rows, and G is never written, so
    // A15 and G15 keep the sheet's content.
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("A15")), QStringLiteral("Poder Executivo (planilha)"));
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("A16")), QStringLiteral("  Orgãos e Entidades"));
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("G15")), QStringLiteral("fórmula")) << "net capital expenses are not written";
    const QString campos[] = {QStringLiteral("PREV_INICIAL"), QStringLiteral("PREV_ATUAL"), QStringLiteral("DC_LIQUIDADA"),
                              QStringLiteral("DEDU_INC_I"), QStringLiteral("DEDU_INC_II"), QStringLiteral("OPE_CRE_EXR")};
    const char colunas[] = {'B', 'C', 'D', 'E', 'F', 'H'};
    int linha = 15;
    // The print rows are walked in dataset order, skipping 00900. Each row lands one sheet row
    // lower, starting at 15, with its six amounts in B, C, D, E, F and H; a null amount must read
    // as 0.
    for (linhas.first(); !linhas.eof(); linhas.next()) {
        const QString id = linhas.fieldByName(QStringLiteral("ID")).asString();
        if (id == QLatin1String("00900"))
            continue;
        const QString l = N(linha++);
        SCOPED_TRACE(id.toStdString());
        if (l != QLatin1String("15"))
            EXPECT_EQ(p->leTexto(aba, QStringLiteral("A") + l), linhas.fieldByName(QStringLiteral("NOME")).asString());
        for (int i = 0; i < 6; ++i) {
            const QString c = QChar::fromLatin1(colunas[i]) + l;
            const Field f = linhas.fieldByName(campos[i]);
            EXPECT_FALSE(p->leTexto(aba, c).isEmpty()) << c.toStdString();
            EXPECT_DOUBLE_EQ(p->leNumero(aba, c), f.isNull() ? 0.0 : f.asMoney().toDouble()) << c.toStdString();
        }
        if (l != QLatin1String("15"))
            EXPECT_EQ(p->leTexto(aba, QStringLiteral("G") + l), QString());
    }
    // n entities use n + 2 rows. With 3 entities, rows 15 to 19 are written and linha stops at 20,
    // the total row, which must stay empty.
    EXPECT_EQ(linha, 17 + nEntidades);
    // The total row is never written.
    for (char col = 'A'; col <= 'H'; ++col)
        EXPECT_EQ(p->leTexto(aba, QChar::fromLatin1(col) + N(linha)), QString()) << col;
    EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("D19")), 1234.5678);
    EXPECT_NE(p->leNumero(aba, QStringLiteral("D15")), 0.0);
}

TEST_F(Anexos478Planilha, Mod8)
{
    const QString aba = QStringLiteral("mod 8");
    // The sheet lists 2005 .. 2039; the file will hold 2006 .. 2040.
    const QString pasta = criaPasta(aba, [&](Planilha& p) {
        // Row r of column A holds the year 2005 + (r - 16), so row 16 holds 2005 and row 50 holds
        // 2039.
        for (int r = 16; r <= 50; ++r)
            p.escreveNumero(aba, QStringLiteral("A") + N(r), 2005 + (r - 16));
        p.escreveTexto(aba, QStringLiteral("B16"), QStringLiteral("mantido"));
    });
    // Typed figures for two years (the file is created by the annex first).
    ClientDataSet vazio;
    // Every year from 2006 to 2040 gets revenue of the year plus 0.25 and an expense of 3,000.00.
    digitaAnexo8(2006, 2040, [](int ano) { return Money::fromUnits(ano) + M("0.25"); });
    roda(8, 3, pasta, [] {});
    auto p = deixada();
    confereCapa(*p, 3);
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("B16")), QStringLiteral("mantido")) << "2005 has no line";
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("C16")), QString());
    // Rows are matched by the year in column A; for example, row 17 holds 2006 and receives
    // 2006.25 and 3000. Column D, the result, is never written.
    for (int r = 17; r <= 50; ++r) {
        const int ano = 2005 + (r - 16);
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("B") + N(r)), ano + 0.25) << r;
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("C") + N(r)), 3000.0) << r;
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("D") + N(r)), QString()) << "the result is not exported";
    }
    // 2040 is in the file but not on the sheet: nothing below row 50.
    EXPECT_EQ(p->leTexto(aba, QStringLiteral("B51")), QString());
}

// The annex runs without a bimester, but the workbook's cover needs one: the
// export says which to choose and opens nothing.
TEST_F(Anexos478Planilha, Mod8SemBimestreDizQualEscolherSemAbrirAPlanilha)
{
    const QString pasta = criaPasta(QStringLiteral("mod 8"), {});
    FrmImprime->Edit1->setText(pasta);
    // Index -1 leaves no bimester selected. The factory counts its calls and would return no
    // workbook.
    FrmImprime->combomes->setCurrentIndex(-1);
    dlg_.answers = {ui::Yes};
    int iniciadas = 0;
    defineFabricaPlanilha([&] { ++iniciadas; return std::unique_ptr<Planilha>(); });
    FrmImprime->selecionaLinha(8);
    // The annex still previews, then answers the export question with a warning instead of opening
    // the workbook, so the factory is never called.
    EXPECT_NO_THROW(FrmImprime->ListView1Click());
    defineFabricaPlanilha(nullptr);
    // The annex form is deleted here, if still found, so it does not carry into the next test.
    delete AchaFormulario<TImpAnexo8>(QStringLiteral("ImpAnexo8"));
    EXPECT_EQ(dlg_.previews, 1);
    EXPECT_EQ(iniciadas, 0) << "no workbook opened";
    ASSERT_EQ(dlg_.messages.size(), 2u) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dlg_.messages[0].text, QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?"));
    EXPECT_EQ(dlg_.messages[1].text.toStdString(),
              U("Especifique o Bimestre! A capa da Planilha do TCE leva o bimestre do relatório: escolha-o na lista "
                "de bimestres (o do período que a planilha vai receber) e calcule o Anexo 8 de novo. A planilha não "
                "foi aberta.").toStdString());
    EXPECT_EQ(dlg_.messages[1].caption, QStringLiteral("Atenção"));
    EXPECT_EQ(dlg_.messages[1].icon, ui::Icon::Warning);
}

TEST_F(Anexos478Planilha, Mod8AnoInvalidoParaAExportacao)
{
    const QString aba = QStringLiteral("mod 8");
    const QString pasta = criaPasta(aba, [&](Planilha& p) {
        // A16 holds a year and A17 holds plain text, so the export fails on A17.
        p.escreveNumero(aba, QStringLiteral("A16"), 2006);
        p.escreveTexto(aba, QStringLiteral("A17"), QStringLiteral("ano"));
    });
    FrmImprime->Edit1->setText(pasta);
    FrmImprime->combomes->setCurrentIndex(0);
    dlg_.answers = {ui::Yes};
    observaExportacao();
    FrmImprime->selecionaLinha(8);
    // The error goes on to the chooser's click, which reports it.
    QString erro;
    // The ErroPlanilha escapes ListView1Click here and is caught so its message, which names the
    // cell, the sheet and the cell's text, can be compared.
    try {
        FrmImprime->ListView1Click();
    } catch (const ErroPlanilha& e) {
        erro = QString::fromUtf8(e.what());
    }
    defineFabricaPlanilha(nullptr);
    delete AchaFormulario<TImpAnexo8>(QStringLiteral("ImpAnexo8"));
    EXPECT_EQ(dlg_.previews, 1);
    EXPECT_EQ(erro, QStringLiteral("A célula A17 da aba \"mod 8\" não contém um ano: \"ano\"."));
}

// Annex 8 saved as XLSX from its preview and read back in the office: the
// years show as the report prints them, without a thousands separator, the
// amounts with their decimals; each text keeps the alignment the report
// gives it: the years and their heading centred, the amounts and their
// headings right-aligned, the captions left-aligned, the title centred.
TEST_F(Anexos478Planilha, Mod8SalvoEmXlsxComoORelatorio)
{
    // Years 2026 to 2028 get revenue of 1000 × year + 0.25; for example, 2026 gets 2026000.25.
    digitaAnexo8(2026, 2028, [](int ano) { return Money::fromUnits(1000 * ano) + M("0.25"); });
    const QString xlsx = dir_.filePath(QStringLiteral("anexo8.xlsx"));
    const QString fods = dir_.filePath(QStringLiteral("anexo8-lida.fods"));
    // Edit1 is cleared and no answers are queued; the preview callback writes the XLSX itself.
    // Index 2 is bimester 3.
    FrmImprime->Edit1->clear();
    FrmImprime->combomes->setCurrentIndex(2);
    dlg_.onPreview = [&](Report& r) { r.exportTo(xlsx); };
    FrmImprime->selecionaLinha(8);
    FrmImprime->ListView1Click();
    ASSERT_EQ(dlg_.previews, 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    {
        // The office opens the XLSX and saves it as flat ODS, which lePastaFods reads with each
        // cell's text and alignment.
        auto p = criaPlanilha();
        p->abre(xlsx);
        p->salvaCopia(fods);
        p->fechaPastaAtiva();
    }
    PastaLida l;
    ASSERT_TRUE(lePastaFods(fods, l));
    std::map<QString, QStringList> alinhamentos; // text -> alignment of each cell showing it
    for (const auto& linha : l.linhas)
        for (const auto& c : linha)
            if (!c.texto.trimmed().isEmpty())
                alinhamentos[c.texto.trimmed()] << c.alinhamento;
    // Every cell showing the text must have the given alignment, written as the ODS values start,
    // center and end for left, centred and right.
    auto confere = [&](const QString& texto, const QString& alinhamento) {
        SCOPED_TRACE(texto.toStdString());
        ASSERT_TRUE(alinhamentos.count(texto)) << "not shown as printed";
        for (const QString& a : alinhamentos[texto])
            EXPECT_EQ(a, alinhamento);
    };
    for (int ano = 2026; ano <= 2028; ++ano) {
        confere(N(ano), QStringLiteral("center"));
        // The amount: its digits, two decimals; right-aligned.
        const QString digitos = N(1000 * ano) + QStringLiteral("25");
        bool achou = false;
        for (const auto& [texto, als] : alinhamentos) {
            QString d = texto;
            d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            if (d == digitos) {
                achou = true;
                EXPECT_EQ(als, QStringList{QStringLiteral("end")}) << texto.toStdString();
            }
        }
        EXPECT_TRUE(achou) << digitos.toStdString();
    }
    confere(QStringLiteral("ANO"), QStringLiteral("center"));
    for (const char* t : {"RECEITAS", "DESPESAS", "RESULTADO", "-Modelo 8 -"})
        confere(QString::fromUtf8(t), QStringLiteral("end"));
    confere(QStringLiteral("Nome do Atuario Responsável / Registro Nº"), QStringLiteral("start"));
    confere(QStringLiteral("DEMONSTRATIVO DAS PROJEÇÕES ATUARIAIS DO REGIME DE PREVIDENCIA PRÓPRIA"), QStringLiteral("center"));
}

} // namespace

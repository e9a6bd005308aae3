// Report engine: the sample layout over a small expense table, laid out,
// paginated, previewed and written to every file format.
#include "dataset.h"
#include "dialogs.h"
#include "pasta_lida.h"
#include "report.h"
#include "report_preview.h"
#include "report_render.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the one QApplication on the first call and returns that same object afterwards, so every
// fixture and free test calls it before fonts, widgets or resources are used. The argc and argv
// are static because QApplication keeps a reference to them for as long as it lives.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "test_report";
    static char* argv[] = {arg0, nullptr};
    // Never destroyed: Qt's own globals are gone by the time exit handlers run.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Too long for one line of the description column, as the stretch test requires at least two
// wrapped pieces. Tests that match whole rows skip it, and tests that look for its pieces check
// which texts it contains.
const QString kLongName =
    QStringLiteral("Administração geral com um nome de subfunção muito comprido que não cabe numa linha da coluna "
                   "de descrição e por isso faz a faixa de detalhe crescer para baixo");

// Expected values of one expense row. They are kept next to the dataset so the tests can compute
// the totals and texts the report must print.
struct Row {
    QString funcao, sub, nome;
    Money dot, bim1, bim2;
};

// 4 functions x 30 sub-functions: enough rows for three pages of letter paper.
std::vector<Row> sampleRows()
{
    std::vector<Row> rows;
    for (int f = 1; f <= 4; ++f) {
        for (int s = 1; s <= 30; ++s) {
            Row r;
            // Two-digit zero-padded function code: f=3 gives "03", which the group-header check
            // looks for.
            r.funcao = QStringLiteral("%1").arg(f, 2, 10, QChar('0'));
            // Sub-function code f*100+s padded to three digits: f=3, s=1 gives "301", and rows[2]
            // (f=1, s=3) gives "103".
            r.sub = QStringLiteral("%1").arg(f * 100 + s, 3, 10, QChar('0'));
            r.nome = QStringLiteral("Subfunção %1.%2").arg(f).arg(s);
            r.dot = Money::fromRaw(int64_t(f) * 1000000 + s * 1234);   // 100 + ...
            r.bim1 = Money::fromRaw(int64_t(s) * 5000 - 2500);          // 0,25 ...
            // BIM2 depends only on the function, so it is the same on every row of a group.
            r.bim2 = Money::fromRaw(int64_t(f) * 30000);
            rows.push_back(r);
        }
    }
    // The first three rows are overridden with values the tests search for literally: "1.234,56"
    // on row 101, a negative "-0,57" on row 102, and the wrapping description on row 103.
    rows[0].dot = *Money::parse(u"1234.56");
    rows[1].bim1 = *Money::parse(u"-0.57");
    rows[2].nome = kLongName;
    return rows;
}

// Each test gets a fresh temporary directory, scripted dialogs, two datasets filled from
// sampleRows and the sample layout bound to them. The members are built before SetUp runs, so rows
// is already filled when SetUp copies it into despesas.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before the layout resource is loaded and before any font is
        // measured.
        app();
        ASSERT_TRUE(dir.isValid());
        // Routes every dialog the report opens to the scripted answers in dlg, and each test
        // queues those answers before acting.
        ui::setDialogs(&dlg);
        despesas.addFieldDef("FUNCAO", FieldType::String, 2);
        despesas.addFieldDef("SUBFUNCAO", FieldType::String, 3);
        despesas.addFieldDef("NOME", FieldType::String, 200);
        despesas.addFieldDef("DOTACAO", FieldType::Money);
        despesas.addFieldDef("BIM1", FieldType::Money);
        despesas.addFieldDef("BIM2", FieldType::Money);
        // Field definitions must all be added before createDataSet. Each record below is then
        // built by append, field setters and post.
        despesas.createDataSet();
        for (const Row& r : rows) {
            despesas.append();
            despesas.fieldByName("FUNCAO").setAsString(r.funcao);
            despesas.fieldByName("SUBFUNCAO").setAsString(r.sub);
            despesas.fieldByName("NOME").setAsString(r.nome);
            despesas.fieldByName("DOTACAO").setAsMoney(r.dot);
            despesas.fieldByName("BIM1").setAsMoney(r.bim1);
            despesas.fieldByName("BIM2").setAsMoney(r.bim2);
            despesas.post();
        }
        // Moves the cursor back to the first record after the appends.
        despesas.first();
        restos.addFieldDef("NOME", FieldType::String, 60);
        restos.addFieldDef("VALOR", FieldType::Money);
        restos.createDataSet();
        // Two fixed rows for the sub-report, one of them negative so the sign formatting
        // ("-10,00") shows in the summary.
        for (auto [n, v] : {std::pair{"Restos processados", "150.25"}, std::pair{"Restos não processados", "-10"}}) {
            restos.append();
            restos.fieldByName("NOME").setAsString(n);
            restos.fieldByName("VALOR").setAsMoney(*Money::parse(QString::fromUtf8(v)));
            restos.post();
        }
        // Pipeline and element names must match those in the layout. element() and bindDataSet
        // throw ReportError on an unknown name, as LayoutSettingsAndLookups shows.
        rep = Report::fromResource(":/forms/SampleReport.report.xml");
        rep->bindDataSet("pipeDespesas", &despesas);
        rep->bindDataSet("pipeRestos", &restos);
        rep->element("PPCLI")->setText("PREFEITURA MUNICIPAL DE EXEMPLO");
        rep->element("PPMUNI")->setText("MUNICIPIO: EXEMPLO");
        rep->element("PERI")->setText("1º BIMESTRE DE 2026");
        // The callback reads the dataset's current record each time the variable is calculated, so
        // it follows the row being printed. For row 101 it yields bim1 + bim2 of rows[0].
        rep->element("varAcumulado")->onCalc = [this](ReportElement&, Value& v) {
            v = despesas.fieldByName("BIM1").asMoney() + despesas.fieldByName("BIM2").asMoney();
        };
    }
    // Clears the global dialog hook so it does not point at dlg once the fixture is destroyed.
    void TearDown() override { ui::setDialogs(nullptr); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Expected texts are built with the same two-decimal Brazilian formatting the report uses,
    // e.g. 1234.56 becomes "1.234,56".
    static QString fmt(Money m) { return m.formatBr(2); }

    QTemporaryDir dir;
    ui::ScriptedDialogs dlg;
    // Copied into despesas by SetUp. Tests compare against it and index it as rows[0], rows[30]
    // and so on.
    std::vector<Row> rows = sampleRows();
    ClientDataSet despesas{"cdsDespesas"};
    ClientDataSet restos{"cdsRestos"};
    std::unique_ptr<Report> rep;
};

// Every value here comes from the layout file. Letter paper is 215.9 mm wide, and unknown element
// or pipeline names must throw rather than return null.
TEST_F(ReportTest, LayoutSettingsAndLookups)
{
    EXPECT_EQ(rep->paper, Report::Paper::Letter);
    EXPECT_EQ(rep->zoomPercent, 0);
    EXPECT_DOUBLE_EQ(rep->marginLeft, 6.35);
    EXPECT_NEAR(rep->pageWidthMm(), 215.9, 0.01);
    EXPECT_EQ(rep->element("txtDotacao")->displayFormat, "#,0.00;-#,0.00");
    EXPECT_EQ(rep->element("txtRestoValor")->band->section, rep->subReport("subRestos"));
    EXPECT_NE(rep->band("rodapeFuncao"), nullptr);
    EXPECT_EQ(rep->group("grupoFuncao")->field, "FUNCAO");
    EXPECT_THROW(rep->element("naoExiste"), ReportError);
    EXPECT_THROW(rep->bindDataSet("pipeInexistente", &despesas), ReportError);
}

TEST_F(ReportTest, BadLayoutsAreRejectedWithTheirReason)
{
    // Each case pairs a malformed layout with a fragment its error message must contain. The first
    // case shows that names differing only in case count as repeated.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"<report><detail><label name='a'/><label name='A'/></detail></report>", "nome repetido"},
        {"<report paper='Oficio'/>", "papel"},
        {"<report><detail><bogus/></detail></report>", "bogus"},
        {"<report><detail><label x='1,5mm'/></detail></report>", "numérico"},
        {"<report><detail>", "XML"},
        {"<relatorio/>", "raiz"},
        {"<report><detail><label fontsize='9'/></detail></report>", "atributo desconhecido fontsize="},
        {"<report><detail><variable reset='semana'/></detail></report>", "reset"},
        {"<report><detail><dbtext name='d'/></detail></report>", "sem field="},
    };
    // fromXml must throw for every case; if it returns, ADD_FAILURE names the XML that was
    // accepted.
    for (const auto& [xml, why] : cases) {
        try {
            Report::fromXml(xml, "caso.xml");
            ADD_FAILURE() << xml;
        } catch (const ReportError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(why))) << e.what();
        }
    }
}

// A format has up to three sections split by ";": positive, negative and zero. So Money() with a
// third section "" prints nothing, while without it it prints "0,00".
TEST_F(ReportTest, DisplayFormatsUseBrazilianSeparators)
{
    // Cases show rounding to the format's decimals: 0.005 gives "0,01", "#,0" turns 1234.5 into
    // "1.235", and an empty format prints the value with a comma decimal ("1234,5"). In a date
    // format "mm" means month, so 9 March gives "09/03/2026". A null value prints empty and a
    // string passes through unchanged.
    struct Case {
        Value v;
        const char* format;
        const char* text;
    } cases[] = {
        {Value(*Money::parse(u"1234.56")), "#,0.00;-#,0.00", "1.234,56"},
        {Value(*Money::parse(u"-0.57")), "#,0.00;-#,0.00", "-0,57"},
        {Value(*Money::parse(u"-1234567.891")), "#,0.00;-#,0.00", "-1.234.567,89"},
        {Value(*Money::parse(u"0.005")), "#,0.00;-#,0.00", "0,01"},
        {Value(Money()), "#,0.00;-#,0.00", "0,00"},
        {Value(Money()), "#,0.00;-#,0.00;\"\"", ""},
        {Value(*Money::parse(u"1234.5")), "0.00", "1234,50"},
        {Value(*Money::parse(u"1234.5")), "#,0", "1.235"},
        {Value(*Money::parse(u"-5")), "#,0.00;(#,0.00)", "(5,00)"},
        {Value(*Money::parse(u"12.5")), "#,0.00 %", "12,50 %"},
        {Value(int32_t(7)), "#,0.00", "7,00"},
        {Value(2.5), "#,0.00;-#,0.00", "2,50"},
        {Value(*Money::parse(u"1234.5")), "", "1234,5"},
        {Value(QDate(2026, 3, 9)), "dd/mm/yyyy", "09/03/2026"},
        {Value(), "#,0.00", ""},
        {Value("texto"), "#,0.00", "texto"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportfmt::formatValue(c.v, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.format << " -> " << c.text;
}

TEST_F(ReportTest, PagesCarryHeaderAndFooterAndFlowTheRows)
{
    // renderText returns one string per page, with the texts of the page in order, joined by
    // newlines.
    const QStringList pages = rep->renderText();
    ASSERT_GE(pages.size(), 3);
    const int n = pages.size();
    for (int i = 0; i < n; ++i) {
        const QString& p = pages[i];
        EXPECT_TRUE(p.startsWith("PREFEITURA MUNICIPAL DE EXEMPLO")) << i;
        // The "Página i de n" text must appear exactly twice on each page, with n being the final
        // page count.
        EXPECT_EQ(p.count(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n)), 2) << p.toStdString();
        EXPECT_TRUE(p.contains("FUNÇÃO DESCRIÇÃO DOTAÇÃO BIMESTRE ACUMULADO")) << i;
        EXPECT_TRUE(p.contains("Emitido em " + QDate::currentDate().toString("dd/MM/yyyy"))) << i;
        // The title band with the period prints on page 0 only, and the summary with the grand
        // total on the last page only.
        EXPECT_EQ(p.contains("1º BIMESTRE DE 2026"), i == 0) << "title on the first page only";
        EXPECT_EQ(p.contains("TOTAL GERAL"), i == n - 1) << "summary at the end";
    }
    // Every row printed exactly once, in order.
    const QString all = pages.join('\n');
    // at holds where the previous row was found, so each search starts there and the rows must
    // appear in dataset order.
    qsizetype at = 0;
    for (const Row& r : rows) {
        // The long description is split across lines, so its whole text never appears as one run.
        if (r.nome == kLongName) continue;
        const qsizetype found = all.indexOf(r.sub + " " + r.nome + " ", at);
        ASSERT_GE(found, 0) << r.nome.toStdString();
        at = found;
        // Exactly one match means no row is repeated across a page break.
        EXPECT_EQ(all.count(r.sub + " " + r.nome + " "), 1);
    }
    // The footer sits at the bottom of each page, below every other text.
    const ReportDocument& doc = rep->document();
    for (const ReportPage& pg : doc.pages) {
        // footerTop stays 0 when a page has no "Emitido" text, which then fails the check below.
        double footerTop = 0, lowestOther = 0;
        for (const ReportOp& op : pg.ops) {
            if (op.kind != ReportOp::Kind::Text) continue;
            EXPECT_LE(op.rect.bottom(), doc.heightMm - rep->marginBottom + 0.01);
            // Texts with tokens are left out of lowestOther, so only the plain texts are compared
            // with the footer's top.
            if (op.text.startsWith("Emitido")) footerTop = op.rect.top();
            else if (!op.hasTokens) lowestOther = std::max(lowestOther, op.rect.bottom());
        }
        // Letter paper is 279.4 mm tall, so a footer top past 250 mm puts it in the last part of
        // the page.
        EXPECT_GT(footerTop, 250);
        EXPECT_LE(lowestOther, footerTop);
    }
}

TEST_F(ReportTest, GroupFootersTotalEachFunctionAndSummaryTotalsAll)
{
    const QString all = rep->renderText().join('\n');
    Money grandDot, grandBim;
    QStringList expected;
    // Expected subtotals are recomputed from rows, grouped by the numeric function code. The
    // bimestre column shows BIM1 by default, so only bim1 is summed.
    for (int f = 1; f <= 4; ++f) {
        Money dot, bim;
        for (const Row& r : rows)
            if (r.funcao.toInt() == f) { dot += r.dot; bim += r.bim1; }
        grandDot += dot;
        grandBim += bim;
        expected << "SubTotal: " + fmt(dot) + " " + fmt(bim);
    }
    EXPECT_EQ(all.count("SubTotal:"), 4);
    qsizetype at = 0;
    for (const QString& e : expected) {
        const qsizetype found = all.indexOf(e, at);
        EXPECT_GE(found, 0) << e.toStdString();
        // Taking the max keeps the search position moving forward, so the four subtotals must also
        // appear in function order.
        at = std::max(at, found);
    }
    EXPECT_TRUE(all.contains("TOTAL GERAL " + fmt(grandDot) + " " + fmt(grandBim)));
    // Group headers print the function code before its rows.
    EXPECT_LT(all.indexOf("03 Função"), all.indexOf("301 Subfunção 3.1"));
}

TEST_F(ReportTest, VariablesFieldSwitchAndMoneyFormatOnTheRows)
{
    QString all = rep->renderText().join('\n');
    // Row 1: dotação 1.234,56; bimestre 0,25; acumulado (callback) = bim1 + bim2.
    EXPECT_TRUE(all.contains("101 Subfunção 1.1 1.234,56 0,25 " + fmt(rows[0].bim1 + rows[0].bim2))) << all.left(2000).toStdString();
    EXPECT_TRUE(all.contains("102 Subfunção 1.2 " + fmt(rows[1].dot) + " -0,57 " + fmt(rows[1].bim1 + rows[1].bim2)));

    // Rebinds the bimestre column for every later render; the variable callback still sums BIM1
    // and BIM2.
    rep->element("txtBimestre")->setDataField("BIM2");
    all = rep->renderText().join('\n');
    EXPECT_TRUE(all.contains("101 Subfunção 1.1 1.234,56 " + fmt(rows[0].bim2) + " "));
    // "-0,57" came only from rows[1].bim1, so once the column shows BIM2 it must be gone.
    EXPECT_FALSE(all.contains("-0,57 "));
}

TEST_F(ReportTest, BeforePrintHooksHideElementsAndBandsPerRow)
{
    int calls = 0;
    // The detail hook runs once per record before that row is printed. Its changes to visibility
    // apply to that row only, as rows of function 01 still print their dotação.
    rep->band("faixaDetalhe")->beforePrint = [&](ReportBand& b) {
        ++calls;
        // For function 02 the dotação is hidden, so row 201 prints its bimestre right after the
        // description.
        b.element("txtDotacao")->setVisible(despesas.fieldByName("FUNCAO").asString() != "02");
    };
    // When the group footer prints, the cursor is still on the group's last record, so FUNCAO is
    // that group's code.
    rep->band("rodapeFuncao")->beforePrint = [&](ReportBand& b) {
        b.setVisible(despesas.fieldByName("FUNCAO").asString() != "04"); // footer sees the group's last row
    };
    const QString all = rep->renderText().join('\n');
    EXPECT_EQ(calls, static_cast<int>(rows.size()));
    EXPECT_TRUE(all.contains("201 Subfunção 2.1 " + fmt(rows[30].bim1) + " "));
    EXPECT_TRUE(all.contains("101 Subfunção 1.1 1.234,56"));
    // Hiding the footer of function 04 leaves the subtotals of functions 01 to 03 only.
    EXPECT_EQ(all.count("SubTotal:"), 3);
}

TEST_F(ReportTest, LongTextsStretchTheirBandAndAreNeverClipped)
{
    rep->element("lblModelo")->setText("- Modelo 2 - texto bem mais longo que a caixa do rótulo -");
    // generate() returns the laid-out document with each text placed in millimetres, unlike
    // renderText which gives plain text.
    const ReportDocument& doc = rep->generate();
    // The long description wraps within its column; the next row starts below it.
    std::vector<const ReportOp*> memo;
    const ReportOp* nextRow = nullptr;
    const ReportOp* label = nullptr;
    for (const ReportOp& op : doc.pages[0].ops) {
        if (op.kind != ReportOp::Kind::Text) continue;
        // A wrapped piece is a text contained in kLongName that does not start with "Subfun" and
        // starts at 26.35 mm, i.e. the 6.35 mm left margin plus 20 mm.
        if (!op.text.startsWith("Subfun") && kLongName.contains(op.text) && std::abs(op.rect.left() - 26.35) < 0.01)
            memo.push_back(&op);
        if (op.text == "Subfunção 1.4") nextRow = &op;
        if (op.text.startsWith("- Modelo 2 - texto")) label = &op;
    }
    // Two or more pieces prove the description wrapped instead of being clipped to one line.
    ASSERT_GE(memo.size(), 2u);
    ASSERT_NE(nextRow, nullptr);
    QStringList parts;
    for (const ReportOp* op : memo) {
        parts << op->text;
        // Every piece keeps the 80 mm width of the description column.
        EXPECT_NEAR(op->rect.width(), 80, 0.01);
    }
    // Joining the pieces with single spaces must give back the whole description, so no word is
    // lost at a line break.
    EXPECT_EQ(parts.join(' ').toStdString(), kLongName.toStdString());
    // The next row starts at or below the last piece, so the detail band grew to fit the wrapped
    // text.
    EXPECT_GE(nextRow->rect.top() + 0.01, memo.back()->rect.bottom());
    // The label too long for its box is printed smaller, whole.
    ASSERT_NE(label, nullptr);
    // The label is shrunk below 8 points instead of being cut. Its width, measured on the same
    // device the layout uses and converted with 25.4 mm per inch, must fit the box within 0.2 mm.
    EXPECT_LT(label->font.size, 8.0);
    QFont f(label->font.family);
    f.setPointSizeF(label->font.size);
    f.setBold(true);
    EXPECT_LE(QFontMetricsF(f, reportfmt::measureDevice()).horizontalAdvance(label->text) * 25.4 / reportfmt::kMeasureDpi,
              label->rect.width() + 0.2);
}

TEST_F(ReportTest, SubReportAndRichTextPrintInTheSummary)
{
    // The rich text is given with markup; the text render must print it without tags, as
    // "Justificativa do excesso de despesa.".
    rep->element("rtJustificativa")->setText("<p><b>Justificativa</b> do excesso de <i>despesa</i>.</p>");
    const QStringList pages = rep->renderText();
    const QString last = pages.last();
    // Everything is searched on the last page: the grand total, then the sub-report heading, its
    // two rows and the justification, in that order.
    const qsizetype total = last.indexOf("TOTAL GERAL");
    const qsizetype head = last.indexOf("RESTOS A PAGAR");
    ASSERT_GE(total, 0);
    EXPECT_GT(head, total);
    EXPECT_GT(last.indexOf("Restos processados 150,25"), head);
    EXPECT_GT(last.indexOf("Restos não processados -10,00"), head);
    EXPECT_GT(last.indexOf("JUSTIFICATIVA:"), last.indexOf("Restos não processados"));
    EXPECT_TRUE(last.contains("Justificativa do excesso de despesa."));
    EXPECT_TRUE(last.contains("Contabilista"));

    // Hiding the sub-report element removes its heading from every page.
    rep->element("subRestos")->setVisible(false);
    EXPECT_FALSE(rep->renderText().join('\n').contains("RESTOS A PAGAR"));
}

TEST_F(ReportTest, PreviewRunsHooksAndHandsTheReportToTheDialogs)
{
    QStringList order;
    // The create hook runs before the dialog renders, so its change to the column shows in what
    // the dialog sees.
    rep->onPreviewFormCreate = [&](Report& r) {
        order << "create";
        r.element("txtBimestre")->setDataField("BIM2");
    };
    rep->onPreviewFormClose = [&](Report&) { order << "close"; };
    QStringList seen;
    dlg.onPreview = [&](Report& r) {
        order << "preview";
        seen = r.renderText();
    };
    rep->preview();
    // The hooks and the dialog must run in exactly this order, and the dialog must be shown once.
    EXPECT_EQ(order, (QStringList{"create", "preview", "close"}));
    EXPECT_EQ(dlg.previews, 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.join('\n').contains("1.234,56 " + fmt(rows[0].bim2)));
}

TEST_F(ReportTest, SaveDialogProposesWhatTheReportIsAndAddsTheChosenExtension)
{
    // The title becomes the proposed file name inside the proposed folder.
    rep->fileTitle = QStringLiteral("Anexo 1 - 2º bimestre de 2006");
    ReportPreviewDialog w(*rep);
    QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may not exist; the proposed folder then falls back to the home
    // directory.
    if (!QFileInfo(documentos).isDir()) documentos = QDir::homePath();

    // "Planilha Excel" chosen and a name typed without extension: a workbook.
    dlg.fileAnswers << path("sem extensao");
    // The filter answer picks the format, and its extension is added to a name typed without one.
    dlg.filterAnswers << QStringLiteral("Planilha Excel (*.xlsx)");
    EXPECT_EQ(w.saveReport(), QStringList{path("sem extensao.xlsx")});
    ASSERT_EQ(dlg.fileRequests.size(), 1u);
    EXPECT_EQ(dlg.fileRequests[0].dir, QDir(documentos).filePath(QStringLiteral("Anexo 1 - 2º bimestre de 2006")));
    EXPECT_EQ(dlg.fileRequests[0].filter, Report::saveFilter());
    QFile xlsx(path("sem extensao.xlsx"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // An xlsx workbook is a ZIP archive, so it starts with the ZIP signature "PK".
    EXPECT_EQ(xlsx.read(2), QByteArray("PK"));
    EXPECT_FALSE(QFile::exists(path("sem extensao")));
    EXPECT_FALSE(QFile::exists(path("sem extensao.pdf")));

    // The next save opens in the folder used last; each type adds its own.
    struct {
        // Each case pairs a filter offered by the save dialog with the name expected when "outro"
        // is typed.
        const char* tipo;
        const char* arquivo;
    } casos[] = {{"Página HTML (*.html *.htm)", "outro.html"}, {"Documento RTF (*.rtf)", "outro.rtf"},
                 {"Texto (*.txt)", "outro.txt"}, {"Documento PDF (*.pdf)", "outro.pdf"}};
    for (const auto& c : casos) {
        // The request list is cleared so each round checks only the folder proposed for that save.
        dlg.fileRequests.clear();
        dlg.fileAnswers << path("outro");
        dlg.filterAnswers << QString::fromUtf8(c.tipo);
        EXPECT_EQ(w.saveReport(), QStringList{path(c.arquivo)}) << c.tipo;
        ASSERT_EQ(dlg.fileRequests.size(), 1u);
        // After the first save the proposed folder is the one last saved into, the temporary
        // directory, still followed by the title.
        EXPECT_EQ(dlg.fileRequests[0].dir, QDir(dir.path()).filePath(QStringLiteral("Anexo 1 - 2º bimestre de 2006")));
    }
    EXPECT_TRUE(dlg.messages.empty());

    // The completed name exists already: asked first, "Não" writes nothing.
    const qint64 tamanho = QFileInfo(path("outro.pdf")).size();
    // The existing PDF is cut to 10 bytes so the tests can tell whether the next save rewrote it.
    QFile::resize(path("outro.pdf"), 10);
    dlg.fileAnswers << path("outro");
    dlg.filterAnswers << QStringLiteral("Documento PDF (*.pdf)");
    dlg.answers = {ui::No};
    // Answering "Não" to the overwrite question returns no files and leaves the 10-byte file
    // untouched.
    EXPECT_TRUE(w.saveReport().isEmpty());
    ASSERT_EQ(dlg.messages.size(), 1u);
    EXPECT_TRUE(dlg.messages[0].text.contains(QStringLiteral("já existe")));
    EXPECT_EQ(QFileInfo(path("outro.pdf")).size(), 10);
    dlg.fileAnswers << path("outro");
    dlg.filterAnswers << QStringLiteral("Documento PDF (*.pdf)");
    dlg.answers = {ui::Yes};
    EXPECT_EQ(w.saveReport(), QStringList{path("outro.pdf")});
    // Answering "Sim" rewrites the file, which gets back the size of the first export.
    EXPECT_EQ(QFileInfo(path("outro.pdf")).size(), tamanho);
}

TEST_F(ReportTest, PreviewWindowNavigatesAndSaves)
{
    // The zoom set on the report is the one the preview dialog opens with.
    rep->zoomPercent = 80;
    ReportPreviewDialog w(*rep);
    const int n = w.pageCount();
    ASSERT_GE(n, 3);
    EXPECT_EQ(w.zoomPercent(), 80);
    EXPECT_EQ(w.pageLabelText(), QStringLiteral("Página 1 de %1").arg(n));
    w.nextPage();
    EXPECT_EQ(w.currentPage(), 1);
    w.lastPage();
    EXPECT_EQ(w.pageLabelText(), QStringLiteral("Página %1 de %1").arg(n));
    // Navigation stops at the ends: nextPage on the last page stays there, and previousPage on the
    // first stays on page 0.
    w.nextPage();
    EXPECT_EQ(w.currentPage(), n - 1);
    w.firstPage();
    w.previousPage();
    EXPECT_EQ(w.currentPage(), 0);

    // One queued answer is used per save: a PDF name, an empty name that cancels, and a ".doc"
    // name. No filter answer is queued, so the typed extension decides the format.
    dlg.fileAnswers << path("salvo.pdf") << QString() << path("salvo.doc");
    EXPECT_EQ(w.saveReport(), QStringList{path("salvo.pdf")});
    EXPECT_TRUE(QFile(path("salvo.pdf")).size() > 1000);
    EXPECT_TRUE(w.saveReport().isEmpty()); // cancelled
    // An unknown extension shows one message and writes no file.
    EXPECT_TRUE(w.saveReport().isEmpty()); // unknown format: message, no file
    ASSERT_EQ(dlg.messages.size(), 1u);
    EXPECT_TRUE(dlg.messages[0].text.contains("Formato de arquivo não suportado"));
    EXPECT_FALSE(QFile::exists(path("salvo.doc")));

    // Print goes through the print dialog; cancelled here, nothing happens.
    int modals = 0;
    // Rejecting the modal acts as cancelling the print dialog, which must be the only modal shown.
    dlg.onModal = [&](QDialog*) { ++modals; return int(QDialog::Rejected); };
    w.printReport();
    EXPECT_EQ(modals, 1);
}

TEST_F(ReportTest, EveryExportFormatWritesItsFile)
{
    // Page count of the same report, used to check one HTML page block per page, n-1 form feeds
    // and n PNG files.
    const int pages = rep->pageCount();
    struct Case {
        const char* file;
        std::function<void(const QByteArray&)> check;
    };
    const std::vector<Case> cases = {
        {"rel.pdf", [](const QByteArray& b) { EXPECT_TRUE(b.startsWith("%PDF")); }},
        {"rel.xlsx", [](const QByteArray& b) {
             EXPECT_TRUE(b.startsWith("PK"));
             EXPECT_TRUE(b.contains("xl/worksheets/sheet1.xml"));
         }},
        {"rel.html", [pages](const QByteArray& b) {
             EXPECT_TRUE(b.contains("TOTAL GERAL"));
             EXPECT_TRUE(b.contains("1.234,56"));
             EXPECT_EQ(b.count("class=\"page\""), pages);
         }},
        {"rel.xhtml", [](const QByteArray& b) {
             QDomDocument d;
             // Parsing with QDomDocument proves the XHTML output is well-formed XML.
             EXPECT_TRUE(bool(d.setContent(b))) << "well-formed";
             EXPECT_EQ(d.documentElement().tagName(), "html");
             EXPECT_TRUE(b.contains("TOTAL GERAL"));
         }},
        {"rel.rtf", [](const QByteArray& b) {
             EXPECT_TRUE(b.startsWith("{\\rtf1"));
             EXPECT_TRUE(b.contains("TOTAL GERAL"));
             EXPECT_TRUE(b.contains("Fun\\u231?\\u227?o")); // Função
             int depth = 0; // groups balanced
             for (qsizetype i = 0; i < b.size(); ++i) {
                 // A backslash escapes the next character, so "\{" and "\}" are skipped and only
                 // real group braces change the depth.
                 if (b[i] == '\\') ++i;
                 else if (b[i] == '{') ++depth;
                 else if (b[i] == '}') --depth;
                 ASSERT_GE(depth, 0);
             }
             EXPECT_EQ(depth, 0);
         }},
        {"rel.txt", [pages](const QByteArray& b) {
             // Pages are separated by form feeds, so n pages hold n - 1 of them.
             EXPECT_EQ(b.count('\f'), pages - 1);
             EXPECT_TRUE(QString::fromUtf8(b).contains("TOTAL GERAL"));
             // Columns in the text export are padded with spaces, so row 102 has its dotação and
             // "-0,57" after runs of spaces.
             EXPECT_TRUE(QString::fromUtf8(b).contains(QRegularExpression("Subfunção 1\\.2 +[0-9.,]+ +-0,57")));
         }},
    };
    for (const Case& c : cases) {
        const QString p = path(c.file);
        EXPECT_EQ(rep->exportTo(p), QStringList{p});
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray bytes = f.readAll();
        EXPECT_GT(bytes.size(), 100) << c.file;
        SCOPED_TRACE(c.file);
        c.check(bytes);
    }
    // PNG: one image per page, name-1.png, name-2.png...
    const QStringList pngs = rep->exportTo(path("rel.png"));
    // Each page is written as its own PNG, numbered from 1 after the base name.
    ASSERT_EQ(pngs.size(), pages);
    for (int i = 0; i < pages; ++i) {
        EXPECT_EQ(pngs[i], path(QStringLiteral("rel-%1.png").arg(i + 1)));
        QImage img(pngs[i]);
        // Images are rendered at 150 dpi: 215.9 mm / 25.4 = 8.5 in, × 150 = 1275 pixels, within 2.
        EXPECT_NEAR(img.width(), 215.9 / 25.4 * 150, 2);
    }
    // The PDF's text, when poppler's pdftotext is there.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // pdftotext is optional; without it on the PATH the PDF's text is not checked.
    if (!pdftotext.isEmpty()) {
        QProcess pr;
        pr.start(pdftotext, {"-layout", path("rel.pdf"), "-"});
        ASSERT_TRUE(pr.waitForFinished(30000));
        const QString text = QString::fromUtf8(pr.readAllStandardOutput());
        EXPECT_TRUE(text.contains("TOTAL GERAL"));
        EXPECT_TRUE(text.contains("1.234,56"));
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
        EXPECT_TRUE(text.contains("DEMONSTRATIVO DE DESPESAS"));
    }
}

// Workbooks as the office reads them: converted by headless LibreOffice into
// its flat XML and into PDF (the pages it prints). Empty when the office is
// not installed.
std::vector<PastaLida> lePastas(const QStringList& xlsx, const QString& pasta)
{
    // Both soffice and pdfinfo must be on the PATH; otherwise the empty result makes the caller
    // skip.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty()) return {};
    for (const char* formato : {"fods", "pdf"}) {
        QProcess conv;
        // A profile folder inside the temporary directory keeps LibreOffice from using the user's
        // own profile. All workbooks are converted in one run per format into pasta/lido.
        conv.start(soffice, QStringList{"-env:UserInstallation=file://" + pasta + "/perfil", "--headless", "--convert-to",
                                        formato, "--outdir", pasta + "/lido"} +
                                xlsx);
        // Each conversion may take up to 180 s; a timeout returns empty as well.
        if (!conv.waitForFinished(180000)) return {};
    }
    std::vector<PastaLida> r;
    for (const QString& x : xlsx) {
        PastaLida l;
        // completeBaseName drops only the last suffix: "retrato.xlsx" is read back as retrato.fods
        // and retrato.pdf.
        const QString base = pasta + "/lido/" + QFileInfo(x).completeBaseName();
        // A workbook whose flat XML cannot be read discards all results, not just that one.
        if (!lePastaFods(base + ".fods", l)) return {};
        l.paginas = paginasPdf(base + ".pdf");
        r.push_back(l);
    }
    return r;
}

TEST_F(ReportTest, XlsxKeepsAWrappedTextWholeInOneCellAndPrintsLikeTheReport)
{
    // The long description wraps in the report: in the workbook it is one
    // cell with wrapping on, on the row of its line, and the next row is the
    // next line of the report. The sheet prints in the report's orientation,
    // fitted to the page's width, on no more pages than the report.
    struct Caso {
        Report::Orientation orientacao;
        const char* arquivo;
        const char* esperada;
    };
    const Caso casos[] = {{Report::Orientation::Portrait, "retrato.xlsx", "portrait"},
                          {Report::Orientation::Landscape, "paisagem.xlsx", "landscape"}};
    QStringList arquivos;
    std::vector<int> paginasRelatorio;
    // Both orientations are exported from the same report. pageCount is read after each export so
    // it matches that orientation.
    for (const Caso& c : casos) {
        rep->orientation = c.orientacao;
        arquivos << path(c.arquivo);
        rep->exportTo(arquivos.back());
        paginasRelatorio.push_back(rep->pageCount());
    }
    // One result per exported workbook comes back, in the order given.
    const std::vector<PastaLida> lidas = lePastas(arquivos, dir.path());
    if (lidas.empty()) GTEST_SKIP() << "LibreOffice (soffice) ou pdfinfo indisponível";
    ASSERT_EQ(lidas.size(), 2u);
    for (size_t i = 0; i < lidas.size(); ++i) {
        SCOPED_TRACE(casos[i].arquivo);
        const PastaLida& l = lidas[i];
        // inteiras counts cells with the whole description and pedacos counts cells with a piece
        // of it. Pieces of three characters or fewer are ignored because such short texts can
        // occur inside it by chance.
        int inteiras = 0, pedacos = 0;
        size_t linhaDoTexto = 0;
        for (size_t r = 0; r < l.linhas.size(); ++r)
            for (const auto& c : l.linhas[r]) {
                if (c.texto == kLongName) {
                    ++inteiras;
                    linhaDoTexto = r;
                    EXPECT_TRUE(c.quebra) << "wrapping is off in the cell of the long text";
                } else if (c.texto.size() > 3 && kLongName.contains(c.texto)) {
                    ++pedacos;
                }
            }
        EXPECT_EQ(inteiras, 1);
        EXPECT_EQ(pedacos, 0) << "a piece of the wrapped text has a row of its own";
        // Its row holds the rest of its report line; the next row is the
        // next sub-function.
        ASSERT_LT(linhaDoTexto + 1, l.linhas.size());
        // Joins the non-empty cells of a row with "|", giving e.g. "103|<description>|..." for the
        // row of the long text.
        auto textoDa = [&](size_t r) {
            QStringList t;
            for (const auto& c : l.linhas[r])
                if (!c.texto.isEmpty()) t << c.texto;
            return t.join('|');
        };
        // The description shares its row with code "103", and the following row is "104|Subfunção
        // 1.4", so no row was added for the wrapped lines.
        EXPECT_TRUE(textoDa(linhaDoTexto).startsWith(rows[2].sub + "|" + kLongName)) << textoDa(linhaDoTexto).toStdString();
        EXPECT_TRUE(textoDa(linhaDoTexto + 1).startsWith(rows[3].sub + "|" + rows[3].nome)) << textoDa(linhaDoTexto + 1).toStdString();
        EXPECT_EQ(l.orientacao, casos[i].esperada);
        // "1" is the fit-to-width value read back from the sheet's page setup.
        EXPECT_EQ(l.ajusteLargura, "1");
        EXPECT_GE(l.paginas, 1);
        // The printed sheet may take fewer pages than the report, never more.
        EXPECT_LE(l.paginas, paginasRelatorio[i]);
    }
}

TEST_F(ReportTest, FailedExportsLeaveNothingAndSayWhy)
{
    // An unknown extension throws before any file is created.
    EXPECT_THROW(rep->exportTo(path("rel.doc")), ReportError);
    // Writing into folders that do not exist must fail with a message that says so.
    const QString missingDir = path("nao/existe/rel.pdf");
    try {
        rep->exportPdf(missingDir);
        ADD_FAILURE();
    } catch (const ReportError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Não foi possível gravar o arquivo"));
    }
    // An existing file is replaced whole, never left half-written.
    QFile old(path("rel.txt"));
    // An older file with other content is put where the export will write.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    rep->exportText(path("rel.txt"));
    QFile again(path("rel.txt"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_FALSE(again.readAll().startsWith("antigo"));
    // The export leaves only rel.txt in the folder, so nothing beside the final file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ReportTest, EmptyDataAndUnboundPipelines)
{
    // With no expense rows the report still makes one page, with the summary and a page count of
    // 1.
    despesas.emptyDataSet();
    QStringList pages = rep->renderText();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("TOTAL GERAL"));
    EXPECT_TRUE(pages[0].contains("Página 1 de 1"));

    auto other = Report::fromResource(":/forms/SampleReport.report.xml");
    // A layout whose pipelines were never bound cannot be rendered and throws.
    EXPECT_THROW(other->renderText(), ReportError); // pipeline not bound
}

} // namespace

namespace {

// Sub-reports: one that starts a new page with its own page header, and two
// printed side by side.
TEST(ReportSubReports, NewPageSectionAndSideBySideColumns)
{
    app();
    ClientDataSet a("a"), b("b"), c("c");
    for (ClientDataSet* ds : {&a, &b, &c}) {
        ds->addFieldDef("NOME", FieldType::String, 40);
        ds->createDataSet();
    }
    auto fill = [](ClientDataSet& ds, const QString& prefix, int n) {
        for (int i = 1; i <= n; ++i) {
            ds.append();
            ds.fieldByName("NOME").setAsString(prefix + QString::number(i));
            ds.post();
        }
    };
    fill(a, "linha A", 3);
    fill(b, "receita ", 2);
    fill(c, "despesa ", 4);
    // The layout is A4 landscape, with two sub-reports side by side in the summary and a third on
    // a new page with its own page header and title.
    auto rep = Report::fromXml(R"(<report paper="A4" orientation="landscape" dataset="pa">
      <pageHeader height="6"><label x="0" y="0" width="100" height="5">CABECALHO PRINCIPAL</label></pageHeader>
      <detail height="5"><dbtext x="0" y="0" width="100" height="5" field="NOME"/></detail>
      <summary height="20">
        <label x="0" y="0" width="40" height="5">RECEITAS</label>
        <subreport name="subB" x="0" y="5" width="100" height="5" dataset="pb">
          <detail height="5"><dbtext x="0" y="0" width="100" height="5" field="NOME"/></detail>
        </subreport>
        <label x="140" y="5" width="30" height="5">R$</label>
        <subreport name="subC" x="150" y="5" width="100" height="5" dataset="pc">
          <detail height="5"><dbtext x="0" y="0" width="100" height="5" field="NOME"/></detail>
        </subreport>
        <label x="0" y="10" width="60" height="5">FIM DAS COLUNAS</label>
        <subreport name="subA2" x="0" y="15" width="250" height="5" dataset="pa" newPage="true">
          <pageHeader height="6"><label x="0" y="0" width="100" height="5">CABECALHO SECAO 2</label></pageHeader>
          <title height="5"><label x="0" y="0" width="100" height="5">SEGUNDA PARTE</label></title>
          <detail height="5"><dbtext x="0" y="0" width="100" height="5" field="NOME"/></detail>
        </subreport>
      </summary>
    </report>)", "inline");
    rep->bindDataSet("pa", &a);
    rep->bindDataSet("pb", &b);
    rep->bindDataSet("pc", &c);
    EXPECT_NEAR(rep->pageWidthMm(), 297, 0.01);
    // The cursor is left on record 2 to check that rendering puts it back there.
    a.setRecNo(2);
    const QStringList pages = rep->renderText();
    ASSERT_EQ(pages.size(), 2);
    // The label "R$" at y=5 prints on the first sub-report line. subC has 4 rows against subB's 2,
    // so its last two lines stand alone, and the label at y=10 prints below the taller column.
    EXPECT_EQ(pages[0],
              "CABECALHO PRINCIPAL\nlinha A1\nlinha A2\nlinha A3\nRECEITAS\nreceita 1 R$ despesa 1\n"
              "receita 2 despesa 2\ndespesa 3\ndespesa 4\nFIM DAS COLUNAS");
    // The new-page section replaces the main page header with its own and prints its title before
    // its rows, going through the same dataset again from the start.
    EXPECT_EQ(pages[1], "CABECALHO SECAO 2\nSEGUNDA PARTE\nlinha A1\nlinha A2\nlinha A3");
    EXPECT_EQ(a.recNo(), 2) << "the dataset's position is restored";
}

} // namespace

namespace {

// Every layout built into the program loads.
TEST(ReportLayouts, EveryBuiltInLayoutLoads)
{
    app();
    // Lists every layout compiled into the resources, so a new layout file is covered without
    // changing this test.
    const QStringList files = QDir(":/forms").entryList({"*.report.xml"}, QDir::Files);
    EXPECT_TRUE(files.contains("SampleReport.report.xml"));
    for (const QString& f : files) {
        try {
            auto r = Report::fromResource(":/forms/" + f);
            // Loading must succeed and give at least one section.
            EXPECT_FALSE(r->sections().empty()) << f.toStdString();
        } catch (const ReportError& e) {
            ADD_FAILURE() << f.toStdString() << ": " << e.what();
        }
    }
}

} // namespace

namespace {

// Memos and rich texts longer than a page go on over the next pages, whole.
TEST(ReportLongTexts, MemoAndRichTextContinueOnTheNextPages)
{
    app();
    QStringList memoLines, richParas;
    // 120 memo lines and 120 rich-text paragraphs together are too tall for one page, so both
    // stretch elements must continue on later pages.
    for (int i = 1; i <= 120; ++i) memoLines << QStringLiteral("linha do memorando %1").arg(i);
    for (int i = 1; i <= 120; ++i) richParas << QStringLiteral("<p>parágrafo <b>%1</b></p>").arg(i);
    auto rep = Report::fromXml(R"(<report>
      <pageHeader height="5"><label x="0" y="0" width="100" height="4">CABECALHO</label></pageHeader>
      <detail height="5">
        <memo name="m" x="0" y="0" width="150" height="4" stretch="true"/>
        <richtext name="r" x="0" y="5" width="150" height="4" stretch="true"/>
        <label x="0" y="10" width="60" height="4">DEPOIS</label>
      </detail>
      <pageFooter height="5"><system x="0" y="0" width="100" height="4" format="pag {page}"/></pageFooter>
    </report>)", "inline");
    rep->element("m")->setText(memoLines.join('\n'));
    rep->element("r")->setText(richParas.join(""));
    const QStringList pages = rep->renderText();
    // The "pag {page}" token in the footer is replaced with each page's number from 1.
    ASSERT_GE(pages.size(), 3);
    QStringList body;
    for (int i = 0; i < pages.size(); ++i) {
        QStringList lines = pages[i].split('\n');
        EXPECT_EQ(lines.first(), "CABECALHO");
        EXPECT_EQ(lines.last(), QStringLiteral("pag %1").arg(i + 1));
        // The first and last lines of each page are dropped to collect only the body across pages.
        body << lines.mid(1, lines.size() - 2);
    }
    QStringList expected = memoLines;
    for (int i = 1; i <= 120; ++i) expected << QStringLiteral("parágrafo %1").arg(i);
    expected << "DEPOIS";
    // The body must be the memo lines, then the paragraphs without markup, then "DEPOIS", with
    // nothing lost or repeated at page breaks.
    EXPECT_EQ(body, expected);
}

} // namespace

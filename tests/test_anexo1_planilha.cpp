// Annex 1's audit court export written for real: the annex runs from the
// chooser on a generated database, the export opens an .xls workbook in the
// headless office and writes the cover and the sheet "mod1 6b"; the test then
// reads the cells back from a copy of the workbook as the export left it.
#include "AnexoRun.h"
#include "ambiente_escritorio.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "inifile.h"
#include "paths.h"
#include "planilha_observada.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <set>

namespace {

QApplication& aplicacao()
{
    static int argc = 1;
    static char nome[] = "test_anexo1_planilha";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

[[maybe_unused]] ::testing::Environment* const ambiente =
    ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

Money valor(ClientDataSet& ds, const char* id, const QString& campo)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

QByteArray conteudo(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of sheet "mod1 6b" by line ID: revenue, then expense lines.
struct LinhaPlanilha {
    const char* id;
    int linha;
};
const LinhaPlanilha kLinhas[] = {
    {"00040", 14}, {"00050", 15}, {"00060", 16}, {"00065", 17}, {"00070", 18}, {"00080", 19}, {"00090", 20},
    {"00100", 21}, {"00110", 22}, {"00120", 23}, {"00130", 24}, {"00140", 25}, {"00145", 26}, {"00150", 27},
    {"00180", 30}, {"00190", 31}, {"00200", 32}, {"00210", 33}, {"00220", 34}, {"00230", 35}, {"00260", 40},
    {"00270", 41}, {"00280", 42}, {"00290", 43}, {"00310", 45}, {"00320", 46}, {"00340", 48}, {"00350", 49},
    {"00360", 50}, {"00370", 51},
};
bool ehDespesa(const char* id) { return QString::fromLatin1(id) >= QLatin1String("00250"); }

const QString kCom = QStringLiteral("Com");
const QString kMod1 = QStringLiteral("mod1 6b");

class Anexo1Planilha : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacao();
        env_ = new TestEnv(makeTestEnv(kAno, false));
        ui::setDialogs(&inicio_);
        dm = new Tdm;
        dm->Conexao.open();
        CaminhoDados = env_->dataDir;
        AnoExercicio = QString::number(kAno);
    }
    static void TearDownTestSuite()
    {
        delete dm;
        dm = nullptr;
        env_->remove();
        delete env_;
        ui::setDialogs(nullptr);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        paths::setExeDir(env_->base);
        QFile::remove(env_->base + QStringLiteral("davovaz.ini"));
        ui::setDialogs(&dlg_);
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_Anexo1_*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        obs_.copiaAoFechar = dir_.filePath(QStringLiteral("ao-fechar.ods"));
        obs_.copiaFinal = dir_.filePath(QStringLiteral("deixada.xls"));
    }
    void TearDown() override
    {
        delete FrmImprime;
        FrmImprime = nullptr;
        defineFabricaPlanilha(nullptr);
        QFile::remove(env_->base + QStringLiteral("davovaz.ini"));
    }

    // A workbook shaped like the audit court's, stored as .xls: the cover,
    // annex 1's sheet with its version text in A26 and the sheet "mod 5"
    // with the version cell the chooser checks.
    QString criaPastaTCE(const QString& nome, const QString& a26)
    {
        auto p = criaPlanilha();
        p->criaPasta({kCom, kMod1, QStringLiteral("mod 5")});
        p->escreveTexto(kMod1, QStringLiteral("A26"), a26);
        p->escreveTexto(QStringLiteral("mod 5"), QStringLiteral("A53"), QStringLiteral("v 2.4"));
        const QString c = dir_.filePath(nome);
        p->salvaCopia(c);
        return c;
    }

    // The export gets the office's workbook through the observer; the office
    // object is made here, before the run, so the factory only hands it on
    // (the run removes the factory again).
    void observaExportacao()
    {
        proxima_ = std::make_unique<PlanilhaObservada>(criaPlanilha(), obs_);
        defineFabricaPlanilha([this]() -> std::unique_ptr<Planilha> {
            ++obs_.criadas;
            return std::move(proxima_);
        });
    }

    // Types figures into the user's figure file (created by the builder first).
    void digita(const QString& arquivo, const char* id, const std::vector<std::pair<QString, Money>>& valores)
    {
        CriaAnexo1(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + arquivo);
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(U(id))));
        f.edit();
        for (const auto& [campo, v] : valores)
            f.fieldByName(campo).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    // Runs annex 1 from the chooser's row 0 for bimester b; the working
    // copies are kept from the preview, before they are deleted.
    void roda(int b, bool divide, std::vector<int> maisRespostas)
    {
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = {divide ? ui::Yes : ui::No};
        dlg_.answers.insert(dlg_.answers.end(), maisRespostas.begin(), maisRespostas.end());
        dlg_.onPreview = [this](Report&) {
            rec_.copyFrom(ImpAnexo1->cdsRec);
            des_.copyFrom(ImpAnexo1->cdsDes);
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(0);
        FrmImprime->ListView1Click();
        defineFabricaPlanilha(nullptr);  // the test's own workbooks come from the office
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    int contaPergunta() const
    {
        return dlg_.texts().count(QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?"));
    }
    bool copiasExistem() const
    {
        // Under its own name or under a run's name.
        return !CopiasDeTrabalho(env_->dataDir, TImpAnexo1::CopiaReceita).isEmpty() ||
               !CopiasDeTrabalho(env_->dataDir, TImpAnexo1::CopiaDespesa).isEmpty();
    }
    QStringList travas() const
    {
        return QDir(dir_.path()).entryList({QStringLiteral(".~lock*")}, QDir::Files | QDir::Hidden);
    }

    static Money receitasIptu(int m1, int m2)
    {
        return dm->Conexao
            .selectValue(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R INNER JOIN RECDIS X ON X.FICHA = R.FICHA "
                                        "WHERE X.CODRE STARTING WITH '1112.02' AND EXTRACT(MONTH FROM R.DTLAN) "
                                        "BETWEEN %1 AND %2")
                             .arg(m1)
                             .arg(m2))
            .toMoney();
    }

    static constexpr int kAno = 2006;
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QTemporaryDir dir_;
    Observacao obs_;
    std::unique_ptr<PlanilhaObservada> proxima_;
    ClientDataSet rec_, des_;
};

TEST_F(Anexo1Planilha, EscreveCapaELinhasNaPlanilhaDoEscritorio)
{
    const QString a26 = QStringLiteral("(-) Deduções da Receita");
    const QString pasta = criaPastaTCE(QStringLiteral("RREO 2006.xls"), a26);
    const QByteArray original = conteudo(pasta);

    // The chooser checks the workbook's version when its path is left.
    FrmImprime->Edit1->setText(pasta);
    FrmImprime->Edit1Exit();
    EXPECT_EQ(dlg_.texts(), (QStringList{QStringLiteral("A planilha será aberta para verificação da versão!"),
                                         QStringLiteral("Versão da Planilha compativel para exportação dos dados. "
                                                        "Calcule os anexos!")}));
    EXPECT_FALSE(FrmImprime->Edit1->isEnabled());

    // Typed figures that the sheet must show: the reducing accounts (written
    // negated) and the reserve for contingencies (no bimester columns).
    digita(TImpAnexo1::ArquivoReceita, "00145",
           {{QStringLiteral("PREVISAO_ANUAL"), M("-250.5")}, {QStringLiteral("REALIZADO_BIM2"), M("-12.34")},
            {QStringLiteral("REALIZADO_BIM6"), M("-7.77")}});
    digita(TImpAnexo1::ArquivoDespesa, "00370",
           {{QStringLiteral("DOTACAO_ANUAL"), M("5000")}, {QStringLiteral("EMPENHADO_BIM2"), M("9.00")},
            {QStringLiteral("LIQUIDADO_BIM6"), M("3.00")}});

    struct Caso {
        int b;
        bool divide;
    };
    for (const Caso c : {Caso{2, true}, Caso{6, false}}) {
        SCOPED_TRACE(c.b);
        obs_ = Observacao{};
        obs_.copiaAoFechar = dir_.filePath(QStringLiteral("ao-fechar.ods"));
        obs_.copiaFinal = dir_.filePath(QStringLiteral("deixada%1.xls").arg(c.b));
        observaExportacao();
        dlg_.messages.clear();
        roda(c.b, c.divide, {ui::Yes});
        ASSERT_FALSE(HasFailure());

        EXPECT_EQ(contaPergunta(), 1);
        EXPECT_EQ(obs_.criadas, 1);
        EXPECT_TRUE(obs_.mostrada);
        EXPECT_FALSE(obs_.fechada) << "left open for the user";
        ASSERT_TRUE(obs_.copiaFinalGravada);
        // The audit court's file itself is never saved.
        EXPECT_EQ(conteudo(pasta), original);
        EXPECT_FALSE(copiasExistem());

        auto p = criaPlanilha();
        p->abre(obs_.copiaFinal);
        // Cover sheet, as typed: the audit court's formulas compute with
        // these cells, so they arrive as numbers.
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AR6")), QStringLiteral("2006"));
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), QString::number(c.b));
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AJ6")), QString::number(2 * c.b));
        EXPECT_EQ(p->leNumero(kCom, QStringLiteral("AR6")), 2006.0);
        EXPECT_EQ(p->leNumero(kCom, QStringLiteral("AH6")), double(c.b));
        EXPECT_EQ(p->leNumero(kCom, QStringLiteral("AJ6")), double(2 * c.b));
        EXPECT_EQ(p->leTexto(kMod1, QStringLiteral("A26")), a26);

        // Every line of the table: B annual, C updated, the two columns of
        // the bimester (D/E for 1 .. N/O for 6), nothing in the others.
        const QString b = QString::number(c.b);
        const QString bim1 = QString(QChar('D' + 2 * (c.b - 1)));
        const QString bim2 = QString(QChar('E' + 2 * (c.b - 1)));
        int naoZeros = 0;
        for (const LinhaPlanilha& l : kLinhas) {
            SCOPED_TRACE(l.id);
            const bool despesa = ehDespesa(l.id);
            ClientDataSet& ds = despesa ? des_ : rec_;
            const double sinal = QLatin1String(l.id) == QLatin1String("00145") ? -1 : 1;
            const QStringList campos =
                despesa ? QStringList{QStringLiteral("DOTACAO_ANUAL"), QStringLiteral("DOTACAO_ATUALIZADA"),
                                      QStringLiteral("EMPENHADO_BIM") + b, QStringLiteral("LIQUIDADO_BIM") + b}
                        : QStringList{QStringLiteral("PREVISAO_ANUAL"), QStringLiteral("PREVISAO_ATUALIZADA"),
                                      QStringLiteral("PREVISTO_BIM") + b, QStringLiteral("REALIZADO_BIM") + b};
            const QStringList colunas{QStringLiteral("B"), QStringLiteral("C"), bim1, bim2};
            const bool reserva = QLatin1String(l.id) == QLatin1String("00370");
            std::set<QString> escritas;
            for (int i = 0; i < (reserva ? 2 : 4); ++i) {
                const QString celula = colunas[i] + QString::number(l.linha);
                const double esperado = sinal * valor(ds, l.id, campos[i]).toDouble();
                EXPECT_FALSE(p->leTexto(kMod1, celula).isEmpty()) << celula.toStdString();
                EXPECT_DOUBLE_EQ(p->leNumero(kMod1, celula), esperado) << celula.toStdString();
                naoZeros += esperado != 0;
                escritas.insert(colunas[i]);
            }
            for (char col = 'B'; col <= 'O'; ++col) {
                const QString coluna(QChar::fromLatin1(col));
                if (!escritas.count(coluna))
                    EXPECT_EQ(p->leTexto(kMod1, coluna + QString::number(l.linha)), QString())
                        << col << l.linha;
            }
        }
        EXPECT_GT(naoZeros, 30) << "the generated year fills most lines";
        // Title and total lines, and the rows around the table, stay empty.
        for (int linha : {13, 28, 29, 36, 37, 38, 39, 44, 47, 52})
            for (char col = 'B'; col <= 'O'; ++col)
                EXPECT_EQ(p->leTexto(kMod1, QChar::fromLatin1(col) + QString::number(linha)), QString())
                    << col << linha;

        // Anchors taken outside the run: IPTU receipts of the bimester, the
        // reserve's typed appropriation, the reducing accounts present.
        if (c.b == 2) {
            EXPECT_NE(p->leNumero(kMod1, QStringLiteral("G26")), 0.0);
            EXPECT_DOUBLE_EQ(p->leNumero(kMod1, QStringLiteral("G14")), receitasIptu(3, 4).toDouble());
            // Divided forecast: four decimals reach the cell.
            EXPECT_DOUBLE_EQ(p->leNumero(kMod1, QStringLiteral("F14")),
                             (valor(rec_, "00040", QStringLiteral("PREVISAO_ATUALIZADA")) / 6).toDouble());
        } else {
            EXPECT_DOUBLE_EQ(p->leNumero(kMod1, QStringLiteral("O14")), receitasIptu(11, 12).toDouble());
            EXPECT_EQ(p->leTexto(kMod1, QStringLiteral("O51")), QString()) << "typed 3.00 is not written";
        }
        EXPECT_GE(p->leNumero(kMod1, QStringLiteral("B51")), 5000.0);
        p->fechaPastaAtiva();
        EXPECT_EQ(travas(), QStringList()) << "no lock file stays next to the workbooks";
        // The division question and the export question, nothing else.
        EXPECT_EQ(dlg_.messages.size(), 2u) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(Anexo1Planilha, PlanilhaDeOutraVersaoNaoRecebeNada)
{
    const QString pasta = criaPastaTCE(QStringLiteral("antiga.xls"), QStringLiteral("Deduções da Receita"));
    const QByteArray original = conteudo(pasta);
    FrmImprime->Edit1->setText(pasta);
    observaExportacao();
    roda(1, false, {ui::Yes});

    ASSERT_FALSE(dlg_.messages.empty());
    EXPECT_EQ(contaPergunta(), 1);
    EXPECT_EQ(dlg_.messages.back().text, QStringLiteral("A Planilha selecionada não está na versão Correnta !"));
    EXPECT_EQ(dlg_.messages.back().caption, QStringLiteral("Operação Cancelada."));
    EXPECT_EQ(dlg_.messages.back().icon, ui::Icon::Error);
    EXPECT_EQ(obs_.criadas, 1);
    EXPECT_FALSE(obs_.mostrada) << "the office is not shown for a workbook it rejects";
    EXPECT_TRUE(obs_.fechada);
    EXPECT_FALSE(obs_.copiaFinalGravada) << "the workbook was closed";
    EXPECT_EQ(conteudo(pasta), original);
    EXPECT_EQ(travas(), QStringList());

    // The workbook as it was when closed: the cover written before the
    // version cell was read, not one cell of the annex.
    auto p = criaPlanilha();
    p->abre(obs_.copiaAoFechar);
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), QStringLiteral("1"));
    for (const LinhaPlanilha& l : kLinhas)
        for (const char* col : {"B", "C", "D", "E"})
            EXPECT_EQ(p->leTexto(kMod1, U(col) + QString::number(l.linha)), QString()) << col << l.linha;
    p->fechaPastaAtiva();
}

TEST_F(Anexo1Planilha, RelatorioSalvoEmXlsxCabeNasColunasEMantemORecuo)
{
    // The preview's "Salvar" as XLSX and HTML, on the annex as it runs.
    const QString xlsx = dir_.filePath(QStringLiteral("anexo1.xlsx"));
    const QString html = dir_.filePath(QStringLiteral("anexo1.html"));
    QString titulo;
    FrmImprime->combomes->setCurrentIndex(1);
    dlg_.answers = {ui::No, ui::No};
    dlg_.onPreview = [&](Report& r) {
        r.exportTo(xlsx);
        r.exportTo(html);
        titulo = r.fileTitle;
    };
    FrmImprime->selecionaLinha(0);
    FrmImprime->ListView1Click();
    ASSERT_TRUE(QFile::exists(xlsx)) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titulo, QStringLiteral("Anexo 1 - 2º bimestre de 2006"));

    // Captions with their indentation, as the figure file holds them.
    ClientDataSet figura;
    figura.loadFromFile(env_->dataDir + TImpAnexo1::ArquivoReceita);
    QStringList recuadas;
    for (figura.first(); !figura.eof(); figura.next()) {
        const QString nome = figura.fieldByName(QStringLiteral("NOME")).asString();
        if (nome.startsWith(u' ') && nome.trimmed().size() > 3) recuadas << nome;
    }
    ASSERT_GE(recuadas.size(), 5);

    // Read back in the office: texts, widths, no empty column.
    auto p = criaPlanilha();
    p->abre(xlsx);
    const QString aba = QStringLiteral("Relatorio");
    const int kLinhas = 130;
    int colunas = 0;
    std::vector<std::vector<QString>> texto;
    for (int c = 0; c < 26; ++c) {
        const QString letra(QChar(u'A' + c));
        std::vector<QString> col;
        bool algum = false;
        for (int l = 1; l <= kLinhas; ++l) {
            col.push_back(p->leTexto(aba, letra + QString::number(l)));
            algum = algum || !col.back().isEmpty();
        }
        if (!algum) break;
        texto.push_back(col);
        colunas = c + 1;
    }
    ASSERT_GE(colunas, 8);
    for (int c = colunas; c < 26; ++c)
        for (int l = 1; l <= kLinhas; ++l)
            ASSERT_TRUE(p->leTexto(aba, QString(QChar(u'A' + c)) + QString::number(l)).isEmpty())
                << "an empty column before column " << c;
    for (const QString& nome : recuadas)
        EXPECT_NE(std::find(texto[0].begin(), texto[0].end(), nome), texto[0].end()) << nome.toStdString();

    // Every amount fits its column: its column is wider than the text the
    // office shows for it, measured in the cells' font.
    QImage pontos(1, 1, QImage::Format_RGB32);
    pontos.setDotsPerMeterX(2835); // 72 dpi: one pixel per point
    pontos.setDotsPerMeterY(2835);
    const QFontMetricsF medida(QFont(QStringLiteral("Liberation Sans"), 10), &pontos);
    int valores = 0;
    for (int c = 1; c < colunas; ++c) {
        const QString letra(QChar(u'A' + c));
        const double largura = p->larguraColunaMm(aba, letra + QStringLiteral("1"));
        for (int l = 1; l <= kLinhas; ++l) {
            const QString t = texto[c][l - 1];
            static const QRegularExpression numero(QStringLiteral("^-?[0-9][0-9.,]*$"));
            if (!numero.match(t).hasMatch()) continue;
            ++valores;
            const double precisa = medida.horizontalAdvance(t) * 25.4 / 72.0 + 1.0;
            EXPECT_GE(largura, precisa) << letra.toStdString() << l << " \"" << t.toStdString() << "\"";
        }
    }
    EXPECT_GT(valores, 100);
    p->fechaPastaAtiva();

    // What the office prints: no "###" anywhere.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (!soffice.isEmpty() && !pdftotext.isEmpty()) {
        QProcess conv;
        conv.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir_.filePath(QStringLiteral("perfil")),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                             QStringLiteral("--outdir"), dir_.filePath(QStringLiteral("pdf")), xlsx});
        ASSERT_TRUE(conv.waitForFinished(180000));
        QProcess txt;
        txt.start(pdftotext, {dir_.filePath(QStringLiteral("pdf/anexo1.pdf")), QStringLiteral("-")});
        ASSERT_TRUE(txt.waitForFinished(60000));
        const QString impresso = QString::fromUtf8(txt.readAllStandardOutput());
        EXPECT_TRUE(impresso.contains(QStringLiteral("RECEITA TOTAL"))) << impresso.left(500).toStdString();
        EXPECT_FALSE(impresso.contains(QStringLiteral("###"))) << impresso.toStdString();
    }

    // HTML keeps the indentation too: the blanks are there and shown.
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString pagina = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(pagina.contains(QStringLiteral(".t{position:absolute;white-space:pre;")));
    for (const QString& nome : recuadas)
        EXPECT_TRUE(pagina.contains(u'>' + nome.toHtmlEscaped() + QStringLiteral("</div>"))) << nome.toStdString();
}

TEST_F(Anexo1Planilha, CaminhoInexistenteAvisaEAbreAProcura)
{
    const QString outra = criaPastaTCE(QStringLiteral("escolhida.xls"), QStringLiteral("(-) Deduções"));
    const QByteArray original = conteudo(outra);
    int criadas = 0;
    defineFabricaPlanilha([&]() -> std::unique_ptr<Planilha> {
        ++criadas;
        throw ErroPlanilha(QStringLiteral("a planilha não devia ser aberta"));
    });
    FrmImprime->Edit1->setText(dir_.filePath(QStringLiteral("apagada.xls")));
    dlg_.fileAnswers = {outra};
    roda(1, false, {ui::Yes});

    EXPECT_EQ(contaPergunta(), 1) << "the export is not run again";
    const auto it = std::find_if(dlg_.messages.begin(), dlg_.messages.end(), [](const auto& m) {
        return m.text == QStringLiteral("O Caminho da Planilha informado não existe !");
    });
    ASSERT_NE(it, dlg_.messages.end()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(it->caption, QStringLiteral("Atenção"));
    EXPECT_EQ(it->icon, ui::Icon::Error);
    // The browse dialog was opened and its choice kept.
    EXPECT_TRUE(dlg_.fileAnswers.isEmpty());
    EXPECT_EQ(FrmImprime->Edit1->text(), outra);
    EXPECT_EQ(IniFile(env_->base + QStringLiteral("davovaz.ini")).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")),
              outra);
    EXPECT_EQ(criadas, 0);
    EXPECT_EQ(conteudo(outra), original);
    EXPECT_FALSE(copiasExistem());
}

} // namespace

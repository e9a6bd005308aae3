// The audit court exports of annexes 1B, 2 and 6 written for real: each
// annex runs from the chooser on a generated year with twelve entities, the
// export opens an .xls workbook the test made in the headless office, and
// the test reads the cells back from a copy of the workbook as the export
// left it.
#include "ambiente_escritorio.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "anexosorgaos.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1B.h"
#include "f_ImpAnexo2.h"
#include "f_ImpAnexo6.h"
#include "pasta_lida.h"
#include "paths.h"
#include "report.h"
#include "report_render.h"
#include "SomasLinhas.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

[[maybe_unused]] ::testing::Environment* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

// A money field of the current row, zero when null.
constexpr auto& campo = ValorCampo;

const QString kCom = QStringLiteral("Com");

class AnexosPlanilha : public TesteAnexoOrgaos {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        TesteAnexoOrgaos::SetUp();
    }

    // A workbook with the cover and one annex sheet, stored as .xls;
    // `prepara` writes what the audit court's sheet already holds.
    QString criaPasta(const QString& nome, const QString& aba, const std::function<void(Planilha&)>& prepara = {})
    {
        defineFabricaPlanilha(nullptr);
        auto p = criaPlanilha();
        p->criaPasta({kCom, aba});
        if (prepara)
            prepara(*p);
        const QString c = dir_.filePath(nome);
        p->salvaCopia(c);
        return c;
    }

    // Runs chooser row `linha` for bimester b with the export answered Yes;
    // `aoVisualizar` sees the form while its preview is open.
    void roda(int linha, int b, const QString& pasta, const std::function<void()>& aoVisualizar)
    {
        FrmImprime->Edit1->setText(pasta);
        FrmImprime->combomes->setCurrentIndex(b - 1);
        obs_ = ObservacaoPlanilha{};
        obs_.copiaFinal = dir_.filePath(QStringLiteral("deixada-%1-%2.xls").arg(linha).arg(b));
        observaPlanilhaReal(obs_);
        clica(linha, b, {ui::Yes}, [&](Report&) { aoVisualizar(); });
        defineFabricaPlanilha(nullptr);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(obs_.criadas, 1);
        EXPECT_TRUE(obs_.mostrada);
        EXPECT_FALSE(obs_.fechada) << "left open for the user";
        ASSERT_TRUE(obs_.copiaFinalGravada);
    }

    std::unique_ptr<Planilha> deixada()
    {
        auto p = criaPlanilha();
        p->abre(obs_.copiaFinal);
        return p;
    }

    QTemporaryDir dir_;
    ObservacaoPlanilha obs_;
};

TEST_F(AnexosPlanilha, Anexo1BEscreveOsOrgaosEmMod1Anexo)
{
    const QString aba = QStringLiteral("mod1 anexo");
    const QString pasta = criaPasta(QStringLiteral("anexo1b.xls"), aba, [&](Planilha& p) {
        p.escreveTexto(aba, QStringLiteral("A13"), QStringLiteral("ADMINISTRAÇÃO DIRETA (modelo)"));
        p.escreveTexto(aba, QStringLiteral("A15"), QStringLiteral("antigo"));
    });
    for (const int b : {1, 6}) {
        SCOPED_TRACE(b);
        ClientDataSet rec, des;
        roda(1, b, pasta, [&] {
            rec.copyFrom(ImpAnexo1B->cdsRec);
            des.copyFrom(ImpAnexo1B->cdsDes);
        });
        ASSERT_FALSE(HasFailure());
        auto p = deixada();
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), N(b));
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AJ6")), N(2 * b));
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AR6")), QStringLiteral("2006"));
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("A13")), QStringLiteral("ADMINISTRAÇÃO DIRETA (modelo)"));
        int linha = 13;
        bool primeira = true;
        for (rec.first(); !rec.eof(); rec.next()) {
            if (rec.fieldByName(QStringLiteral("TITULO")).asString() != QLatin1String("VA"))
                continue;
            if (!primeira)
                linha = linha == 13 ? 15 : linha + 1;
            primeira = false;
            const QString l = N(linha);
            SCOPED_TRACE(linha);
            const QString codigo = rec.fieldByName(QStringLiteral("RECEITA")).asString();
            ASSERT_TRUE(des.locate(QStringLiteral("DESPESA"), Value(codigo)));
            if (linha > 13)
                EXPECT_EQ(p->leTexto(aba, QStringLiteral("A") + l), rec.fieldByName(QStringLiteral("NOME")).asString());
            Money ano;
            for (int k = 1; k <= 6; ++k)
                ano += campo(rec, QStringLiteral("ARRECADADA_BIM") + N(k));
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("B") + l), campo(rec, QStringLiteral("ARRECADADA_BIM") + N(b)).toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("C") + l), ano.toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("D") + l), campo(des, QStringLiteral("EMPENHADO_BIM") + N(b)).toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("F") + l), campo(des, QStringLiteral("LIQUIDADO_BIM") + N(b)).toDouble());
        }
        EXPECT_EQ(linha, 26) << "thirteen organ lines: row 13, then rows 15 to 26";
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("A14")), QString());
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("B14")), QString());
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("A27")), QString()) << "no totals row";
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("B27")), QString()) << "no totals row";
        p->fechaPastaAtiva();
    }
}

TEST_F(AnexosPlanilha, Anexo2ProcuraOsBlocosDeMod26b)
{
    const QString aba = QStringLiteral("mod2 6b");
    // The sheet lists some sub-functions already, with codes as numbers.
    const QString pasta = criaPasta(QStringLiteral("anexo2.xls"), aba, [&](Planilha& p) {
        p.escreveNumero(aba, QStringLiteral("A40"), 4);
        p.escreveNumero(aba, QStringLiteral("B40"), 123);
        p.escreveTexto(aba, QStringLiteral("C40"), QStringLiteral("Administração Financeira"));
        p.escreveTexto(aba, QStringLiteral("A98"), QStringLiteral("09"));
        p.escreveTexto(aba, QStringLiteral("B98"), QStringLiteral("272"));
    });
    for (const int b : {1, 6}) {
        SCOPED_TRACE(b);
        ClientDataSet imp;
        roda(2, b, pasta, [&] { imp.copyFrom(ImpAnexo2->cdsImp); });
        ASSERT_FALSE(HasFailure());
        auto p = deixada();
        EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), N(b));
        const QString emp = QString(QChar('F' + 2 * (b - 1))), liq = QString(QChar('G' + 2 * (b - 1)));
        auto confere = [&](const char* sub, int linha) {
            SCOPED_TRACE(sub);
            ASSERT_TRUE(imp.locate(QStringLiteral("SUBFUNCAO"), Value(QString::fromLatin1(sub))));
            const QString l = N(linha);
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("D") + l), campo(imp, QStringLiteral("DOTACAO_ANUAL")).toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("E") + l), campo(imp, QStringLiteral("DOTACAO_ATUALIZADA")).toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, emp + l), campo(imp, QStringLiteral("EMPENHADO_BIM") + N(b)).toDouble());
            EXPECT_DOUBLE_EQ(p->leNumero(aba, liq + l), campo(imp, QStringLiteral("LIQUIDADO_BIM") + N(b)).toDouble());
        };
        confere("04.123", 40);   // found by its codes
        confere("04.122", 41);   // first empty row of block 4
        confere("01.031", 13);
        confere("09.272", 98);
        confere("12.361", 135);
        // The codes arrive as numbers, as if typed.
        EXPECT_EQ(p->leNumero(aba, QStringLiteral("A41")), 4.0);
        EXPECT_EQ(p->leNumero(aba, QStringLiteral("B41")), 122.0);
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("C41")), QStringLiteral("Administração Geral"));
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("C40")), QStringLiteral("Administração Financeira"));
        EXPECT_NE(p->leNumero(aba, emp + QStringLiteral("41")), 0.0);
        p->fechaPastaAtiva();
    }
}

// Two exports in a row into the workbook the office has open (the user keeps
// it open after the first export): both write into that one document, which
// then holds both reports' cells and is saved once; the file itself is not
// touched until then.
TEST_F(AnexosPlanilha, DuasExportacoesSeguidasEscrevemNaMesmaPastaAberta)
{
    const QString a1b = QStringLiteral("mod1 anexo"), a2 = QStringLiteral("mod2 6b");
    defineFabricaPlanilha(nullptr);
    const QString pasta = dir_.filePath(QStringLiteral("RREO 2006.xls"));
    {
        auto p = criaPlanilha();
        p->criaPasta({kCom, a1b, a2});
        p->salvaCopia(pasta);
    }
    auto bytes = [&] {
        QFile f(pasta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = bytes();
    ASSERT_FALSE(original.isEmpty());
    auto usuario = criaPlanilha();
    usuario->abre(pasta);
    usuario->mostra();

    const int b = 3;
    ClientDataSet rec, imp;
    roda(1, b, pasta, [&] { rec.copyFrom(ImpAnexo1B->cdsRec); });
    ASSERT_FALSE(HasFailure());
    roda(2, b, pasta, [&] { imp.copyFrom(ImpAnexo2->cdsImp); });
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(bytes(), original) << "nothing saved by the exports";

    // The first organ line of annex 1B and the first sub-function of annex 2.
    for (rec.first(); !rec.eof() && rec.fieldByName(QStringLiteral("TITULO")).asString() != QLatin1String("VA");)
        rec.next();
    ASSERT_FALSE(rec.eof());
    const double arrecadada = campo(rec, QStringLiteral("ARRECADADA_BIM") + N(b)).toDouble();
    ASSERT_TRUE(imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("01.031"))));
    const double dotacao = campo(imp, QStringLiteral("DOTACAO_ANUAL")).toDouble();
    ASSERT_NE(arrecadada, 0.0);
    ASSERT_NE(dotacao, 0.0);
    auto confere = [&](Planilha& p) {
        EXPECT_EQ(p.leTexto(kCom, QStringLiteral("AH6")), N(b));
        EXPECT_DOUBLE_EQ(p.leNumero(a1b, QStringLiteral("B13")), arrecadada);
        EXPECT_DOUBLE_EQ(p.leNumero(a2, QStringLiteral("D13")), dotacao);
    };
    {
        SCOPED_TRACE("the open document");
        confere(*usuario);
    }
    // Saved once, by the user, into the workbook's own file.
    usuario->salvaCopia(pasta);
    usuario->fechaPastaAtiva();
    auto salva = criaPlanilha();
    salva->abre(pasta);
    {
        SCOPED_TRACE("the saved file");
        confere(*salva);
    }
    salva->fechaPastaAtiva();
}

TEST_F(AnexosPlanilha, Anexo6EscreveAsLinhasDeMod6)
{
    const QString aba = QStringLiteral("mod 6");
    const QString pasta = criaPasta(QStringLiteral("anexo6.xls"), aba, [&](Planilha& p) {
        p.escreveTexto(aba, QStringLiteral("A19"), QStringLiteral("modelo"));
        p.escreveTexto(aba, QStringLiteral("J16"), QStringLiteral("fica"));
    });
    ClientDataSet restos;
    roda(6, 6, pasta, [&] { restos.copyFrom(ImpAnexo6->cdsRestos); });
    ASSERT_FALSE(HasFailure());
    auto p = deixada();
    EXPECT_EQ(p->leTexto(kCom, QStringLiteral("AH6")), QString()) << "annex 6 writes no cover";
    int i = 18;
    for (restos.first(); !restos.eof(); restos.next()) {
        const QString adm = restos.fieldByName(QStringLiteral("ADM")).asString().trimmed();
        if (adm == QLatin1String("D"))
            continue;
        const QString l = N(adm == QLatin1String("D01") ? 14 : adm == QLatin1String("D02") ? 16 : ++i);
        SCOPED_TRACE(l.toStdString());
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("C") + l), campo(restos, QStringLiteral("RP_EXER")).toDouble());
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("F") + l), campo(restos, QStringLiteral("RP_CANC_ACU")).toDouble());
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("H") + l), campo(restos, QStringLiteral("RP_PAGO_ACU")).toDouble());
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("I") + l), QString()) << "2006: column I untouched";
        if (adm == QLatin1String("I"))
            EXPECT_EQ(p->leTexto(aba, QStringLiteral("A") + l), restos.fieldByName(QStringLiteral("NOME")).asString());
    }
    EXPECT_EQ(i, 28);
    // J16 takes the direct administration's availability only when the
    // executive's row has none; otherwise the workbook keeps its own.
    ASSERT_TRUE(restos.locate(QStringLiteral("ADM"), Value(QStringLiteral("D"))));
    const Money direta = campo(restos, QStringLiteral("DIS_FIN"));
    ASSERT_TRUE(restos.locate(QStringLiteral("ADM"), Value(QStringLiteral("D02"))));
    if (campo(restos, QStringLiteral("DIS_FIN")).isZero())
        EXPECT_DOUBLE_EQ(p->leNumero(aba, QStringLiteral("J16")), direta.toDouble());
    else
        EXPECT_EQ(p->leTexto(aba, QStringLiteral("J16")), QStringLiteral("fica"));
    EXPECT_NE(p->leTexto(aba, QStringLiteral("A19")), QStringLiteral("modelo"));
    p->fechaPastaAtiva();
}

// The preview of annexes 7, 1B and 6 saved as XLSX (as "Salvar" does) and
// read back in the office: every caption that wraps in the report is whole in
// one cell with wrapping on, on the row that holds the rest of its report
// line, and no row holds a piece of it; that row is as high as the lines the
// report prints the caption on (a line of the sheet's font, Arial 10, is
// about 11.5 points), so the office shows them all and prints none over the
// next row; the sheet prints in the report's
// orientation, fitted to the page's width, on as many pages as the report's
// own PDF.
TEST_F(AnexosPlanilha, PreviaSalvaEmXlsxGuardaCadaLegendaInteiraEImprimeComoORelatorio)
{
    const QString cliente = dm->Conexao.selectValue(QStringLiteral("SELECT CLNT1 FROM CADCLI")).toString();
    ASSERT_EQ(cliente, QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS"));
    struct Caso {
        int linha;        // chooser row
        QString nome;     // files
        QString quebrada; // a caption that wraps in the report (the field may cut it)
    };
    const Caso casos[] = {{7, QStringLiteral("anexo7"), cliente},
                          {1, QStringLiteral("anexo1b"), cliente},
                          {6, QStringLiteral("anexo6"), QStringLiteral("SERVIÇO AUTÔNOMO DE ÁGUA E ESGOTO - SAAE")}};
    // Letters and digits only: a line compares whatever the number format
    // and however its texts are split in cells.
    auto essencia = [](const QString& t) {
        QString r;
        for (const QChar c : t)
            if (c.isLetterOrNumber()) r += c;
        return r;
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome.toStdString());
        const QString xlsx = dir_.filePath(c.nome + QStringLiteral(".xlsx"));
        const QString pdf = dir_.filePath(c.nome + QStringLiteral(".pdf"));
        QString orientacao;
        QStringList inteiras; // each wrapped caption, once per time it is printed
        QSet<QString> pedacos, avulsos; // the lines a wrapped caption is printed in; the texts printed whole
        QStringList linhasDasInteiras; // the report line of each wrapped caption
        std::map<QString, int> linhasImpressas; // wrapped caption -> lines the report prints it on
        clica(c.linha, 1, {}, [&](Report& r) {
            r.exportTo(xlsx);
            r.exportTo(pdf);
            const ReportDocument& d = r.document();
            orientacao = d.orientation == Report::Orientation::Landscape ? QStringLiteral("landscape")
                                                                         : QStringLiteral("portrait");
            for (int pg = 0; pg < int(d.pages.size()); ++pg) {
                const auto& ops = d.pages[pg].ops;
                for (const ReportOp& op : ops) {
                    if (op.kind != ReportOp::Kind::Text) continue;
                    if (op.wrappedText.isEmpty() && !op.wrapContinuation) {
                        avulsos.insert(d.opText(op, pg).trimmed());
                        continue;
                    }
                    pedacos.insert(d.opText(op, pg).trimmed());
                    if (op.wrappedText.isEmpty()) continue;
                    inteiras << op.wrappedText.trimmed();
                    int n = 1;
                    for (size_t k = size_t(&op - ops.data()) + 1; k < ops.size() && ops[k].wrapContinuation; ++k)
                        ++n;
                    int& maior = linhasImpressas[op.wrappedText.trimmed()];
                    maior = std::max(maior, n);
                    std::vector<const ReportOp*> linha;
                    for (const ReportOp& o : ops)
                        if (o.kind == ReportOp::Kind::Text && !o.wrapContinuation &&
                            std::fabs(o.rect.top() - op.rect.top()) < 1.0)
                            linha.push_back(&o);
                    std::stable_sort(linha.begin(), linha.end(), [](const ReportOp* x, const ReportOp* y) {
                        return x->rect.left() < y->rect.left();
                    });
                    QString t;
                    for (const ReportOp* o : linha) t += o->wrappedText.isEmpty() ? d.opText(*o, pg) : o->wrappedText;
                    linhasDasInteiras << essencia(t);
                }
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(std::any_of(inteiras.begin(), inteiras.end(),
                                [&](const QString& t) { return t.size() >= 30 && c.quebrada.startsWith(t); }))
            << inteiras.join(QLatin1Char('|')).toStdString();

        // Read back in the office: its flat XML and the PDF it prints.
        const QString fods = dir_.filePath(c.nome + QStringLiteral("-lida.fods"));
        const QString impressa = dir_.filePath(c.nome + QStringLiteral("-impressa.pdf"));
        {
            auto p = criaPlanilha();
            p->abre(xlsx);
            p->salvaCopia(fods);
            p->imprimeEmPdf(impressa);
            p->fechaPastaAtiva();
        }
        PastaLida l;
        ASSERT_TRUE(lePastaFods(fods, l));
        std::map<QString, int> celulas; // wrapped caption -> cells holding it whole
        ASSERT_EQ(l.alturas.size(), l.linhas.size());
        for (size_t r = 0; r < l.linhas.size(); ++r) {
            const auto& linha = l.linhas[r];
            QString t;
            for (const auto& cel : linha) t += cel.texto;
            for (const auto& cel : linha) {
                const QString texto = cel.texto.trimmed();
                if (inteiras.contains(texto)) {
                    ++celulas[texto];
                    EXPECT_TRUE(cel.quebra) << "wrapping off: " << texto.toStdString();
                    EXPECT_GE(l.alturas[r], linhasImpressas[texto] * 11.5)
                        << "row too low for " << linhasImpressas[texto] << " lines: " << texto.toStdString();
                    EXPECT_TRUE(linhasDasInteiras.contains(essencia(t))) << "not its report line: " << t.toStdString();
                } else {
                    EXPECT_FALSE(pedacos.contains(texto) && !avulsos.contains(texto))
                        << "a piece of a wrapped caption in a cell: " << texto.toStdString();
                }
            }
        }
        for (const QString& t : inteiras)
            EXPECT_EQ(celulas[t], inteiras.count(t)) << t.toStdString();
        EXPECT_EQ(l.orientacao, orientacao);
        EXPECT_EQ(l.ajusteLargura, QStringLiteral("1"));
        const int paginas = paginasPdf(pdf);
        EXPECT_GE(paginas, 1) << "pdfinfo (poppler-utils) counts the pages";
        EXPECT_EQ(paginasPdf(impressa), paginas);
    }
}

} // namespace

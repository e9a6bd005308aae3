// Annex 7 (credit operations against capital expenses) on generated
// databases: the executive's row against the test's own sums, the
// justification threshold, the saved justification printed, and the first
// bimester of a leap year.
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "AnexoRun.h"
#include "UnitJustific.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo7.h"
#include "f_Anexos.h"
#include "f_ImpAnexo7.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Finds the row by its ID and reads one money field from it. A missing ID fails the test without
// stopping it and names the ID, and the field is read anyway. A null field comes back as a default
// Money, so an untouched typed cell compares equal to Money().
Money valor(ClientDataSet& ds, const char* id, const char* campo)
{
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(U(id)))) << id;
    Field f = ds.fieldByName(U(campo));
    return f.isNull() ? Money() : f.asMoney();
}

// The exact warning the annex shows when credit operations exceed net capital expenses. Tests
// compare dialog texts against it for equality, so its wording must match character for character.
const QString kPede = QStringLiteral(
    "O montante das operações de crédito ultrapassou as despesas de capital líquidas. Deverá ser apresentado uma justificativa.");

// Holds what one run leaves for the checks: a copy of the print dataset's rows and the rendered
// report, one string per page. texto joins the pages with newlines so a search covers the whole
// report.
struct Resultado {
    ClientDataSet linhas;
    QStringList paginas;
    QString texto() const { return paginas.join(QLatin1Char('\n')); }
};

// The executive's row as the test computes it from the generated rows.
struct Esperado {
    Money prevInicial, prevAtual, liquidada, incI, incII, operacoes;
    // Net capital expenses are the liquidated amount less both deductions; for example, 1,000.00
    // liquidated with 100.00 and 50.00 deducted gives 850.00.
    Money liquidas() const { return liquidada - incI - incII; }
};

// The year is a template argument so the same fixture runs on a non-leap (2006) and a leap (2008)
// database. Each instantiation is its own suite with its own static environment.
template <int Ano>
class Anexo7Base : public ::testing::Test {
protected:
    // The generated database is opened once per suite. inicio_ answers the dialogs raised while it
    // opens, before any test installs its own.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_anexo7");
        env_ = abreAmbienteDaSuite(Ano, inicio_, db::GeneratorOptions{});
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

    void SetUp() override
    {
        paths::setExeDir(env_->base);
        ui::setDialogs(&dlg_);
        // Files matching NORVA_An*7* are removed so no test sees what an earlier one wrote. The
        // connection is reopened because the error test closes it.
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_An*7*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        if (!dm->Conexao.connected())
            dm->Conexao.open();
        EhCamara = false;
        FrmImprime = new TFrmImprime;
        FrmImprime->FormShow();
        // Counts every modal dialog. Only the justification form is answered, and only when the
        // test set justificativa_: the text goes into the memo and its button is clicked. Any
        // other modal, or an empty justificativa_, is rejected, so tests that expect no request
        // can check modais_ against zero.
        dlg_.onModal = [this](QDialog* d) {
            ++modais_;
            auto* j = qobject_cast<TFormJustific*>(d);
            if (!j || justificativa_.isEmpty())
                return int(QDialog::Rejected);
            j->DBMemo1->setPlainText(justificativa_);
            j->BitBtn1Click();
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override
    {
        // SetUp recreates the chooser form for each test. The spreadsheet factory is reset so a
        // factory set during one test does not reach the next.
        delete FrmImprime;
        FrmImprime = nullptr;
        defineFabricaPlanilha(nullptr);
    }

    void roda(Resultado& r, int b, std::vector<int> respostas = {})
    {
        // b is the 1-based bimester, so bimester 1 selects index 0. The preview callback captures
        // r by reference and copies cdsPrint at preview time, so r must outlive the run. Exactly
        // one new preview must follow; on failure every dialog text is printed.
        FrmImprime->combomes->setCurrentIndex(b - 1);
        dlg_.answers = respostas;
        dlg_.onPreview = [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.linhas.copyFrom(ImpAnexo7->cdsPrint);
        };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(7);
        FrmImprime->ListView1Click();
        ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    }

    void digita(const char* id, const char* campo, Money v)
    {
        // CriaAnexo7 runs first so the typed file exists before it is edited. A failed locate ends
        // only this helper, since gtest's ASSERT returns from the enclosing function; the calling
        // test then continues without the typed value.
        CriaAnexo7(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo7.xml"));
        ASSERT_TRUE(f.locate(QStringLiteral("ID"), Value(U(id)))) << id;
        f.edit();
        f.fieldByName(U(campo)).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    static Money sql(const QString& texto) { return dm->Conexao.selectValue(texto).toMoney(); }

    // Bimester b covers months 2b-1 and 2b, and its end is the first of month 2b plus one month
    // less one day. For b = 1 that is 2006-01-01 to 2006-02-28, or to 2008-02-29 in the leap year;
    // for b = 6 it is 11-01 to 12-31.
    static Esperado esperado(int b)
    {
        const QDate ini(Ano, 2 * b - 1, 1);
        const QDate fim = QDate(Ano, 2 * b, 1).addMonths(1).addDays(-1);
        const QString ate = QStringLiteral("'%1'").arg(fim.toString(Qt::ISODate));
        // The start date is quoted here; ate already carries its quotes.
        const QString periodo = QStringLiteral(" AND L.DTLIQ BETWEEN '%1' AND %2").arg(ini.toString(Qt::ISODate), ate);
        const QString liq = QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP WHERE ");
        // Both deductions count only liquidations whose expense category starts with one of these
        // three prefixes. They differ only in the expense's TIPO.
        const QString grupos = QStringLiteral(
            " AND (E.CATEC STARTING WITH '4.4.50' OR E.CATEC STARTING WITH '4.4.60' OR E.CATEC STARTING WITH '4.5.50')");
        const QString op = QStringLiteral(" FROM RECDIS X WHERE X.CODRE STARTING WITH '21'");
        Esperado e;
        e.prevInicial = sql(QStringLiteral("SELECT SUM(X.TOTOR)") + op);
        // Forecast changes and receipts count cumulatively up to the period's end. Liquidations
        // below count only inside the period.
        e.prevAtual = e.prevInicial + sql(QStringLiteral("SELECT SUM(A.VALOR) FROM RECALP A INNER JOIN RECDIS X ON X.FICHA = "
                                                         "A.FICHA WHERE X.CODRE STARTING WITH '21' AND A.DTLAN <= ") + ate);
        e.operacoes = sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R INNER JOIN RECDIS X ON X.FICHA = R.FICHA WHERE "
                                         "X.CODRE STARTING WITH '21' AND R.DTLAN <= ") + ate);
        e.liquidada = sql(liq + QStringLiteral("E.CATEC STARTING WITH '4'") + periodo);
        e.incI = sql(liq + QStringLiteral("E.TIPO = 'IC'") + grupos + periodo);
        e.incII = sql(liq + QStringLiteral("E.TIPO = 'IF'") + grupos + periodo);
        return e;
    }

    // Checks the executive's row, ID 00010, field by field. digitadoOperacoes is a credit amount
    // typed on that row, which the annex adds to the computed one: 0.01 typed over a computed X
    // must show X + 0.01.
    void confere(Resultado& r, const Esperado& e, Money digitadoOperacoes = Money())
    {
        EXPECT_EQ(valor(r.linhas, "00010", "PREV_INICIAL"), e.prevInicial);
        EXPECT_EQ(valor(r.linhas, "00010", "PREV_ATUAL"), e.prevAtual);
        EXPECT_EQ(valor(r.linhas, "00010", "DC_LIQUIDADA"), e.liquidada);
        EXPECT_EQ(valor(r.linhas, "00010", "DEDU_INC_I"), e.incI);
        EXPECT_EQ(valor(r.linhas, "00010", "DEDU_INC_II"), e.incII);
        EXPECT_EQ(valor(r.linhas, "00010", "DC_LIQUIDAS"), e.liquidas());
        EXPECT_EQ(valor(r.linhas, "00010", "OPE_CRE_EXR"), e.operacoes + digitadoOperacoes);
    }

    // Inserts or updates one justification by CODIGO. The file is created if absent, then the
    // dataset is closed and reloaded from disk, and an existing code is edited rather than
    // appended a second time.
    void gravaJustificativa(int codigo, const QString& texto)
    {
        ClientDataSet j;
        CriaJustificativaAnexo7(j, env_->dataDir);
        j.close();
        j.loadFromFile(env_->dataDir + TImpAnexo7::Justificativa);
        if (j.locate(QStringLiteral("CODIGO"), Value(int32_t(codigo))))
            j.edit();
        else {
            j.append();
            j.fieldByName(QStringLiteral("CODIGO")).setAsInteger(codigo);
        }
        j.fieldByName(QStringLiteral("DESCRICAO")).setAsString(texto);
        j.post();
        j.saveToFile();
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    int modais_ = 0;
    QString justificativa_;
};

using Anexo7 = Anexo7Base<2006>;
using Anexo7Bissexto = Anexo7Base<2008>;

TEST_F(Anexo7, IgualdadeNaoPedeJustificativa)
{
    // In bimester 1 of the generated year, credit operations equal net capital expenses, and both
    // deductions are nonzero so the subtraction is actually exercised.
    const Esperado e = esperado(1);
    ASSERT_EQ(e.operacoes, e.liquidas()) << "the generated year has credit operations equal to the net capital expenses";
    ASSERT_FALSE(e.incI.isZero());
    ASSERT_FALSE(e.incII.isZero());
    Resultado r;
    roda(r, 1);
    confere(r, e);
    // Neither a warning nor a modal appears at equality; only an amount strictly above the net
    // expenses asks for a justification.
    EXPECT_FALSE(dlg_.texts().contains(kPede));
    EXPECT_EQ(modais_, 0);
    // The report: heading, the executive's amounts, the signatures; no
    // justification text without a file.
    const QString t = r.texto();
    EXPECT_TRUE(t.contains(QStringLiteral("- Modelo 7-")));
    EXPECT_TRUE(t.contains(QStringLiteral("COMPARATIVO DAS RECEITAS DE OPERAÇÕES DE CRÉDITO E DESPESAS DE CAPITAL")));
    EXPECT_TRUE(t.contains(QStringLiteral("ANO DE 2006")));
    EXPECT_TRUE(t.contains(QStringLiteral("JUSTICATIVA:")));
    EXPECT_TRUE(t.contains(QStringLiteral("José Antônio de Araújo")));
    EXPECT_TRUE(t.contains(QStringLiteral("Contador - CRC MG-045.678/O")));
    EXPECT_TRUE(t.contains(e.liquidas().formatBr()));
    // The working copy stays with the computed row; the typed file does not
    // change.
    ClientDataSet copia, digitado;
    // The run's working copy holds the computed row, while the typed file still has a null
    // DC_LIQUIDAS, read as Money(). Both files keep the same number of rows.
    copia.loadFromFile(env_->dataDir + TImpAnexo7::Copia);
    EXPECT_EQ(valor(copia, "00010", "DC_LIQUIDAS"), e.liquidas());
    digitado.loadFromFile(env_->dataDir + QStringLiteral("NORVA_Anexo7.xml"));
    EXPECT_EQ(valor(digitado, "00010", "DC_LIQUIDAS"), Money());
    EXPECT_EQ(copia.recordCount(), digitado.recordCount());
}

TEST_F(Anexo7, UmCentavoAcimaPedeEImprimeAJustificativa)
{
    // Bimester 1 is at equality, so one typed cent puts operations exactly 0.01 above net
    // expenses, the smallest excess that asks for a justification.
    digita("00010", "OPE_CRE_EXR", M("0.01"));
    justificativa_ = QStringLiteral("Operação contratada para obras de saneamento.");
    Resultado r;
    roda(r, 1);
    const Esperado e = esperado(1);
    confere(r, e, M("0.01"));
    // The warning appears once and alone, then one modal, which the fixture answers with
    // justificativa_. The saved text must reach the report, and the busy cursor must be restored.
    ASSERT_EQ(dlg_.texts(), QStringList{kPede});
    EXPECT_EQ(modais_, 1);
    EXPECT_TRUE(r.texto().contains(justificativa_)) << r.texto().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Anexo7, JustificativaSalvaImpressaSemPedido)
{
    // Two codes are saved, code 2 first. Only code 1's text is printed, and neither a warning nor
    // a modal appears.
    gravaJustificativa(2, QStringLiteral("Texto do relatório de gestão."));
    gravaJustificativa(1, QStringLiteral("Justificativa do ano anterior."));
    // Huge credit operations typed on an entity's row never ask for it.
    digita("00052", "OPE_CRE_EXR", M("99999999.00"));
    Resultado r;
    roda(r, 1);
    EXPECT_TRUE(dlg_.texts().isEmpty()) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(modais_, 0);
    EXPECT_TRUE(r.texto().contains(QStringLiteral("Justificativa do ano anterior.")));
    EXPECT_FALSE(r.texto().contains(QStringLiteral("Texto do relatório de gestão.")));
    // The huge typed entity figure still reaches its printed row unchanged.
    EXPECT_EQ(valor(r.linhas, "00052", "OPE_CRE_EXR"), M("99999999.00"));
}

TEST_F(Anexo7, SextoBimestreAcimaDasDespesas)
{
    const Esperado e = esperado(6);
    // justificativa_ is empty, so the one modal is rejected, yet the annex still previews, as roda
    // asserts.
    ASSERT_GT(e.operacoes, e.liquidas()) << "the generated year ends with credit operations above the capital expenses";
    Resultado r;
    roda(r, 6);
    confere(r, e);
    EXPECT_TRUE(dlg_.texts().contains(kPede));
    EXPECT_EQ(modais_, 1);
}

TEST_F(Anexo7, ErroNaExecucaoEhRelatadoPeloAnexo)
{
    // Bimester 1 is chosen here directly, without roda, since no preview is expected.
    FrmImprime->combomes->setCurrentIndex(0);
    dm->qrCliente.open(); // the client record is read; the annex query then fails
    // With the connection closed and its beforeConnect hook cleared, the annex's query fails.
    // cdsXML gets a file name so the test can see the run clear it.
    dm->Conexao.close();
    dm->Conexao.beforeConnect = nullptr;
    dm->cdsXML.setFileName(QStringLiteral("qualquer.xml"));
    FrmImprime->selecionaLinha(7);
    FrmImprime->ListView1Click();
    // The hook is restored right after the run, before any ASSERT can end the test early and leave
    // the suite without it.
    dm->Conexao.beforeConnect = [](SqlConnection&) { dm->ConexaoBeforeConnect(); };
    ASSERT_FALSE(dlg_.messages.empty());
    EXPECT_TRUE(dlg_.messages.back().text.startsWith(QStringLiteral("O seguinte erro ocorreu!") + QChar(13) +
                                                     QStringLiteral("Erro: ")))
        << dlg_.messages.back().text.toStdString();
    EXPECT_EQ(dlg_.previews, 0);
    // After the error, the file name is cleared, no busy cursor remains and the annex form is
    // gone. The connection is reopened last, and SetUp reopens it too if this test stopped early.
    EXPECT_TRUE(dm->cdsXML.fileName().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(AchaFormulario<TImpAnexo7>(QStringLiteral("ImpAnexo7")), nullptr) << "the chooser frees the form";
    dm->Conexao.open();
}

TEST_F(Anexo7, DigitadoQueNaoSeCopiaAvisaEParaSemImprimir)
{
    digita("00010", "OPE_CRE_EXR", M("12.34"));
    // The run's copy of the typed file cannot be written.
    ClientDataSet::failNextWriteForTesting(QFileInfo(TImpAnexo7::Copia).completeBaseName() + QLatin1Char('~'));
    FrmImprime->combomes->setCurrentIndex(0);
    FrmImprime->selecionaLinha(7);
    FrmImprime->ListView1Click();
    ClientDataSet::failNextWriteForTesting(QString());
    // The warning, then the run stops on the missing copy: the error report,
    // no preview, nothing left half-done.
    ASSERT_EQ(dlg_.messages.size(), 2u) << dlg_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dlg_.messages[0].text,
              U("Atenção: O Arquivo referente aos Dados Digitados está Danificado!!! Redigite as informações."));
    EXPECT_TRUE(dlg_.messages[1].text.startsWith(QStringLiteral("O seguinte erro ocorreu!") + QChar(13) +
                                                 QStringLiteral("Erro: ")))
        << dlg_.messages[1].text.toStdString();
    EXPECT_TRUE(dlg_.messages[1].text.contains(QFileInfo(TImpAnexo7::Copia).completeBaseName()))
        << dlg_.messages[1].text.toStdString();
    EXPECT_EQ(dlg_.previews, 0);
    EXPECT_EQ(modais_, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // No working copy is left behind, and the typed file still holds 12.34.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo7::Copia).isEmpty());
    // The typed figure is kept.
    ClientDataSet digitado;
    digitado.loadFromFile(env_->dataDir + TImpAnexo7::Arquivo);
    EXPECT_EQ(valor(digitado, "00010", "OPE_CRE_EXR"), M("12.34"));
}

TEST_F(Anexo7Bissexto, PrimeiroBimestreVaiAte29DeFevereiro)
{
    // A capital expense liquidated on 29 February.
    const int ficha = dm->Conexao.selectValue(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE CATEC = '4.4.90.52'")).toInt();
    dm->Conexao.execute(QStringLiteral("INSERT INTO DESPES (PKEMP, NEMPG, FICHA, VADEM, DATAE, TPEM, CATEC) VALUES "
                                       "(999301, 999301, %1, 4321.09, '2008-02-29', 'OR', '4.4.90.52')")
                            .arg(ficha));
    dm->Conexao.execute(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ) VALUES (999301, 999301, 4321.09, '2008-02-29')"));
    const Esperado e = esperado(1);
    // Every bound of the statement: the changes and receipts up to the
    // period's end, the liquidations (one reading for their three sums) in it.
    EXPECT_EQ(TImpAnexo7::TextoConsulta(1, 2008).count(QStringLiteral("02/29/2008")), 3);
    EXPECT_EQ(TImpAnexo7::TextoConsulta(1, 2008).count(QStringLiteral("'01/01/2008'")), 1);
    EXPECT_FALSE(TImpAnexo7::TextoConsulta(1, 2008).contains(QStringLiteral("02/28/2008")));
    Resultado r;
    roda(r, 1);
    // The inserted rows are deleted right after the run, and semOdia sums the same period without
    // them. liquidada therefore equals semOdia plus 4,321.09 only if esperado's period reaches 29
    // February.
    dm->Conexao.execute(QStringLiteral("DELETE FROM LIQUID WHERE PKLIQ = 999301"));
    dm->Conexao.execute(QStringLiteral("DELETE FROM DESPES WHERE PKEMP = 999301"));
    const Money semOdia = sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP "
                                             "WHERE E.CATEC STARTING WITH '4' AND L.DTLIQ BETWEEN '2008-01-01' AND '2008-02-29'"));
    EXPECT_EQ(e.liquidada, semOdia + M("4321.09"));
    confere(r, e);
    EXPECT_TRUE(r.texto().contains(QStringLiteral("ANO DE 2008")));
    // Bimester 6 runs to 31 December.
    EXPECT_TRUE(TImpAnexo7::TextoConsulta(6, 2008).contains(QStringLiteral("BETWEEN '11/01/2008' AND '12/31/2008'")));
}

} // namespace

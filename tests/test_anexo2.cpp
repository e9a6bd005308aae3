// Annex 2 (expenses by function and sub-function) computed on a generated
// year: every line against sums the test takes with its own SQL, the
// subtotals and the totals line in the rendered report, and the export that
// searches the sheet's blocks.
#include "AnexoRun.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "anexosorgaos.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo2.h"
#include "f_Anexos.h"
#include "f_ImpAnexo2.h"
#include "paths.h"
#include "report.h"
#include "SomasLinhas.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// A money field of the current row, zero when null.
constexpr auto& campo = ValorCampo;

// Holds what one run produced: the report's rendered page text and a copy of the print dataset.
// Both are taken inside the report callback, because the last test expects the ImpAnexo2 form to
// be freed once the run ends.
struct Resultado {
    ClientDataSet imp;
    QStringList paginas;
};

// The fixture's helpers compute each expected figure straight from the budget tables (DESDIS,
// DESALD, DESPES, LIQUID) with the test's own SQL. Lines from the report are then compared against
// those sums, not against anything the code under test calculates.
class Anexo2 : public TesteAnexoOrgaos {
protected:
    void SetUp() override
    {
        // Every NORVA_Anexo2* file in the data directory is deleted before the base SetUp. This
        // stops a figure file or working copy left by an earlier test from feeding typed amounts
        // into this one.
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_Anexo2*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        TesteAnexoOrgaos::SetUp();
    }

    void roda(Resultado& r, int b, std::vector<int> respostas = {})
    {
        // Runs annex 2 for bimester b through clica, passing respostas on to it (the export tests
        // pass ui::Yes). The callback copies the page text and cdsImp while the report and form
        // still exist.
        clica(2, b, respostas, [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.imp.copyFrom(ImpAnexo2->cdsImp);
        });
    }

    // Types figures into a line of the user's figure file; a sub-function
    // the budget does not have is added with the given ID.
    void digita(const QString& sub, const std::vector<std::pair<QString, Money>>& valores, const QString& idNovo = QString())
    {
        // CriaAnexo2 runs first so the figure file exists before it is loaded. When idNovo is
        // empty, no line is added and the sub-function must already be in the file. If locate
        // fails, the ASSERT returns from this helper and the file is left unsaved.
        CriaAnexo2(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo2::Arquivo);
        if (!idNovo.isEmpty())
            GravaLinhaAnexo2(f, sub, QStringLiteral("Subfunção sem dotação"), QStringLiteral("VA"), idNovo, QString());
        ASSERT_TRUE(f.locate(QStringLiteral("SUBFUNCAO"), Value(sub)));
        f.edit();
        for (const auto& [c, v] : valores)
            f.fieldByName(c).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    static QString periodo(const QString& coluna, int m1, int m2)
    {
        // Builds a half-open date range covering whole months. For m1=3, m2=4 it gives >=
        // kAno-03-01 and < kAno-05-01. For m2=12 the upper bound rolls to January 1 of the next
        // year, so December 31 is still included.
        const QDate de(kAno, m1, 1), ate = QDate(kAno, m2, 1).addMonths(1);
        return QStringLiteral(" AND %1 >= '%2' AND %1 < '%3'").arg(coluna, de.toString(Qt::ISODate), ate.toString(Qt::ISODate));
    }
    // Budget lines of a function ("12") or a sub-function ("12.361").
    static QString fichas(const QString& codigo)
    {
        // The first two characters are the function and the text after the dot is the
        // sub-function. "12.361" gives FUNCAO='12' AND SUBFUNCAO='361', while "12" filters by
        // function only. The result is used as an IN subquery of budget-line numbers.
        QString c = QStringLiteral("X.FUNCAO = '%1'").arg(codigo.left(2));
        if (codigo.size() > 2)
            c += QStringLiteral(" AND X.SUBFUNCAO = '%1'").arg(codigo.mid(3));
        return QStringLiteral("(SELECT X.FICHA FROM DESDIS X WHERE ") + c + QStringLiteral(")");
    }
    static Money dotacao(const QString& codigo)
    {
        return sql(QStringLiteral("SELECT SUM(DOTAC) FROM DESDIS WHERE FICHA IN ") + fichas(codigo));
    }
    static Money alteracoes(const QString& codigo, int ateMes)
    {
        // Sums the appropriation changes dated from January through month ateMes. The callers pass
        // 2*b, the last month of the chosen bimester.
        return sql(QStringLiteral("SELECT SUM(A.VALOR) FROM DESALD A WHERE A.FICHA IN ") + fichas(codigo) +
                   periodo(QStringLiteral("A.DTLAN"), 1, ateMes));
    }
    static QString semReserva(bool mostra)
    {
        // With mostra true there is no filter. Otherwise two kinds of commitment are dropped:
        // those of type RD, and those whose PKEMPA points to an RD commitment.
        return mostra ? QString()
                      : QStringLiteral(" AND E.TPEM <> 'RD' AND NOT EXISTS (SELECT 1 FROM DESPES Z WHERE Z.PKEMP = E.PKEMPA AND "
                                       "Z.TPEM = 'RD')");
    }
    static Money empenhos(const QString& codigo, int m1, int m2, bool mostra)
    {
        // Commitments are picked by their own date DATAE within months m1..m2, with the reserve
        // filter applied on the same row E.
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E WHERE E.FICHA IN ") + fichas(codigo) + semReserva(mostra) +
                   periodo(QStringLiteral("E.DATAE"), m1, m2));
    }
    static Money liquidacoes(const QString& codigo, int m1, int m2, bool mostra)
    {
        // Liquidations are joined to their commitment only to reach its FICHA and apply the
        // reserve filter. They are dated by the liquidation date DTLIQ, not by the commitment's
        // date.
        return sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP WHERE E.FICHA IN ") +
                   fichas(codigo) + semReserva(mostra) + periodo(QStringLiteral("L.DTLIQ"), m1, m2));
    }
};

TEST_F(Anexo2, CadaLinhaNoPrimeiroENoSextoBimestreComAsDuasReservas)
{
    // Four runs: bimesters 1 and 6, each with the reserve option on and off.
    for (const int b : {1, 6}) {
        for (const bool mostra : {true, false}) {
            SCOPED_TRACE(QStringLiteral("bimestre %1 reserva %2").arg(b).arg(mostra).toStdString());
            reserva(mostra);
            FrmImprime->FormShow();
            Resultado r;
            roda(r, b);
            // Stops at once if the run failed, so the checks below don't walk an empty dataset.
            ASSERT_FALSE(HasFailure());
            // The emp and liq arrays are indexed by bimester 1..6; index 0 is never used.
            Money anual, atual, emp[7], liq[7];
            int linhas = 0, subfuncoes = 0;
            for (r.imp.first(); !r.imp.eof(); r.imp.next()) {
                const QString codigo = r.imp.fieldByName(QStringLiteral("SUBFUNCAO")).asString();
                // The totals line XX.XXX is checked separately after the loop.
                if (codigo == QLatin1String("XX.XXX"))
                    continue;
                SCOPED_TRACE(codigo.toStdString());
                ++linhas;
                // A six-character code like "12.361" is a sub-function line titled "VA". A
                // two-character code is a function line titled "TI".
                const bool sub = codigo.size() == 6;
                subfuncoes += sub;
                EXPECT_EQ(r.imp.fieldByName(QStringLiteral("TITULO")).asString(), sub ? QStringLiteral("VA") : QStringLiteral("TI"));
                EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), dotacao(codigo));
                // The updated appropriation is the annual one plus the changes through month 2b.
                // For b=1 that covers January–February; for b=6 it covers the whole year.
                EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ATUALIZADA")), dotacao(codigo) + alteracoes(codigo, 2 * b));
                for (int k = 1; k <= 6; ++k) {
                    // Bimester k spans months 2k-1 and 2k, so k=3 is May–June. Bimesters after b
                    // are expected to be zero.
                    const Money e = k <= b ? empenhos(codigo, 2 * k - 1, 2 * k, mostra) : Money();
                    const Money l = k <= b ? liquidacoes(codigo, 2 * k - 1, 2 * k, mostra) : Money();
                    EXPECT_EQ(campo(r.imp, QStringLiteral("EMPENHADO_BIM") + N(k)), e) << k;
                    EXPECT_EQ(campo(r.imp, QStringLiteral("LIQUIDADO_BIM") + N(k)), l) << k;
                    // Only sub-function lines are accumulated. Function lines repeat their
                    // sub-functions' sums and would count them twice in the expected totals.
                    if (sub) {
                        emp[k] += e;
                        liq[k] += l;
                    }
                }
                if (sub) {
                    anual += dotacao(codigo);
                    atual += dotacao(codigo) + alteracoes(codigo, 2 * b);
                }
            }
            // Functions 99 (reserve) and the extra-budget lines are left out.
            EXPECT_EQ(linhas, dm->Conexao.selectValue(QStringLiteral(
                                  "SELECT COUNT(DISTINCT FUNCAO) + COUNT(DISTINCT FUNCAO || '.' || SUBFUNCAO) FROM DESDIS "
                                  "WHERE FUNCAO IS NOT NULL AND FUNCAO NOT LIKE '9%'")).toInt());
            // Guards against a generated year too small for the per-line checks to mean much.
            EXPECT_GT(subfuncoes, 15);
            ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("XX.XXX"))));
            EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), anual);
            EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ATUALIZADA")), atual);
            for (int k = 1; k <= 6; ++k) {
                EXPECT_EQ(campo(r.imp, QStringLiteral("EMPENHADO_BIM") + N(k)), emp[k]) << k;
                EXPECT_EQ(campo(r.imp, QStringLiteral("LIQUIDADO_BIM") + N(k)), liq[k]) << k;
            }
            // For the first bimester, one independent query checks the totals over every function
            // not starting with 9, with changes dated January–February.
            if (b == 1) {
                // The updated appropriation takes the changes of January and
                // February only.
                EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ATUALIZADA")),
                          anual + sql(QStringLiteral("SELECT SUM(A.VALOR) FROM DESALD A INNER JOIN DESDIS X ON X.FICHA = A.FICHA WHERE "
                                                     "X.FUNCAO IS NOT NULL AND X.FUNCAO NOT LIKE '9%'") +
                                      periodo(QStringLiteral("A.DTLAN"), 1, 2)));
            }
            // The totals line prints its code and caption with its values;
            // accumulated = bimesters 1..b; balance = updated - accumulated.
            Money acumulado;
            for (int k = 1; k <= b; ++k)
                acumulado += emp[k];
            // The pages are joined and split again so lines can be searched regardless of page
            // breaks. If several lines contain "TOTAIS:", the last one wins.
            const QStringList linhasTexto = r.paginas.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
            QString totais;
            for (const QString& l : linhasTexto)
                if (l.contains(QStringLiteral("TOTAIS:")))
                    totais = l;
            EXPECT_TRUE(totais.contains(QStringLiteral("XX.XXX"))) << totais.toStdString();
            EXPECT_TRUE(totais.contains(acumulado.formatBr())) << totais.toStdString();
            EXPECT_TRUE(totais.contains((atual - acumulado).formatBr())) << totais.toStdString();
        }
    }
    reserva(true);
}

TEST_F(Anexo2, SubtotalDaFuncaoDeixaODigitadoForaETotaisOIncluem)
{
    // These typed amounts are added on top of the database figures for 12.361.
    digita(QStringLiteral("12.361"), {{QStringLiteral("DOTACAO_ANUAL"), M("1000.00")}, {QStringLiteral("EMPENHADO_BIM2"), M("25.00")}});
    // A sub-function without budget lines keeps its typed amounts.
    // (its ID right after the function's last line, so it prints in
    // function 12's group)
    CriaAnexo2(dm->cdsXML, env_->dataDir);
    QString id;
    {
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + TImpAnexo2::Arquivo);
        ASSERT_TRUE(f.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("12.365"))));
        // The new line's ID is the ID of 12.365 plus 5, padded to five digits. For example "00042"
        // becomes "00047", which places 12.999 after 12.365 in ID order.
        id = QStringLiteral("%1").arg(f.fieldByName(QStringLiteral("ID")).asString().toInt() + 5, 5, 10, QLatin1Char('0'));
    }
    // 12.999 has no budget lines, so it carries only the typed liquidation.
    digita(QStringLiteral("12.999"), {{QStringLiteral("LIQUIDADO_BIM2"), M("12.34")}}, id);
    Resultado r;
    roda(r, 2);

    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("12.361"))));
    // Typed 1000.00 plus the database appropriation of 12.361.
    EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), M("1000.00") + dotacao(QStringLiteral("12.361")));
    EXPECT_EQ(campo(r.imp, QStringLiteral("EMPENHADO_BIM2")), M("25.00") + empenhos(QStringLiteral("12.361"), 3, 4, true));
    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("12.999"))));
    EXPECT_EQ(campo(r.imp, QStringLiteral("LIQUIDADO_BIM2")), M("12.34"));
    EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), Money());
    // The function line: database totals of the whole function.
    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("12"))));
    // The function line matches the database total of function 12, so the typed 1000.00 is not
    // part of it.
    EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), dotacao(QStringLiteral("12")));
    // A sub-function whose budget line was never committed.
    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("23.695"))));
    EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), M("50000.00"));
    // No commitments are expected in bimester 2 for this sub-function.
    EXPECT_EQ(campo(r.imp, QStringLiteral("EMPENHADO_BIM2")), Money());

    // Rendered: the subtotal after function 12 shows the function's own
    // database figures; the totals include the typed ones.
    const QStringList linhas = r.paginas.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    // iFuncao is the first line starting with "12 "; iSub is the first "SubTotal:" after it, which
    // is function 12's subtotal.
    int iFuncao = -1, iSub = -1;
    for (int i = 0; i < linhas.size(); ++i) {
        if (iFuncao < 0 && linhas[i].trimmed().startsWith(QStringLiteral("12 ")))
            iFuncao = i;
        if (iFuncao >= 0 && iSub < 0 && linhas[i].contains(QStringLiteral("SubTotal:")))
            iSub = i;
    }
    ASSERT_GE(iFuncao, 0);
    ASSERT_GT(iSub, iFuncao);
    // Amounts print with a comma decimal separator, so a comma on the function line would mean
    // values were printed there.
    EXPECT_FALSE(linhas[iFuncao].contains(QLatin1Char(','))) << "a function line prints no values: " << linhas[iFuncao].toStdString();
    // The subtotal shows function 12's database appropriation, without the typed 1000.00.
    EXPECT_TRUE(linhas[iSub].contains(dotacao(QStringLiteral("12")).formatBr())) << linhas[iSub].toStdString();
    QString totais;
    for (const QString& l : linhas)
        if (l.contains(QStringLiteral("TOTAIS:")))
            totais = l;
    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("XX.XXX"))));
    EXPECT_TRUE(totais.contains(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")).formatBr())) << totais.toStdString();
    Money semDigitado;
    // Sums the database appropriation of every sub-function line except the XX group. Adding the
    // typed 1000.00 should give the totals line; 12.999 adds zero to both parts.
    for (r.imp.first(); !r.imp.eof(); r.imp.next())
        if (r.imp.fieldByName(QStringLiteral("SUBFUNCAO")).asString().size() == 6 &&
            r.imp.fieldByName(QStringLiteral("FUNCAO")).asString() != QLatin1String("XX"))
            semDigitado += dotacao(r.imp.fieldByName(QStringLiteral("SUBFUNCAO")).asString());
    ASSERT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QStringLiteral("XX.XXX"))));
    EXPECT_EQ(campo(r.imp, QStringLiteral("DOTACAO_ANUAL")), semDigitado + M("1000.00"));
    // The number of "SubTotal:" lines must equal the number of distinct functions other than the
    // 9x ones.
    EXPECT_EQ(QStringList(linhas.filter(QStringLiteral("SubTotal:"))).size(),
              dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(DISTINCT FUNCAO) FROM DESDIS WHERE FUNCAO IS NOT NULL AND "
                                                     "FUNCAO NOT LIKE '9%'")).toInt())
        << "one subtotal per function, none after the totals";
    // An empty result means the run removed its working copy of the figure file.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo2::Copia).isEmpty());
}

TEST_F(Anexo2, ExportacaoProcuraOsBlocosDaPlanilha)
{
    GravacaoPlanilha g;
    const QString aba = QStringLiteral("mod2 6b");
    auto pre = [&](const char* celula, const char* texto) { g.textos[aba + QLatin1Char('!') + QString::fromLatin1(celula)] = QString::fromUtf8(texto); };
    // Block 4 (rows 40-61): a heading-like row with codes as numbers, then
    // 04.122 already listed; the other sub-functions go to empty rows.
    pre("A40", "4");
    pre("B40", "123");
    pre("A41", "04");
    pre("B41", "122");
    // Block 10 (rows 108-123) full of other codes: its lines get nothing.
    for (int r = 108; r <= 123; ++r) {
        g.textos[aba + QStringLiteral("!A") + N(r)] = QStringLiteral("10");
        g.textos[aba + QStringLiteral("!B") + N(r)] = QStringLiteral("9%1").arg(r - 100);
    }
    gravaPlanilhasEm(g);
    planilhaNoCaminho();
    Resultado r;
    // Bimester 3, answering Yes to the export question.
    roda(r, 3, {ui::Yes});

    auto linha = [&](const char* sub) {
        EXPECT_TRUE(r.imp.locate(QStringLiteral("SUBFUNCAO"), Value(QString::fromLatin1(sub)))) << sub;
    };
    // The "Com" sheet receives the bimester, 3, in AH6, and 6 in AJ6.
    EXPECT_EQ(g.texto(QStringLiteral("Com"), QStringLiteral("AH6")), QStringLiteral("3"));
    EXPECT_EQ(g.texto(QStringLiteral("Com"), QStringLiteral("AJ6")), QStringLiteral("6"));
    // 04.123 matches row 40 by its codes read as numbers.
    linha("04.123");
    // Per line, column D takes the annual appropriation, E the updated one, and J and K the
    // bimester's committed and liquidated amounts.
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("D40")), campo(r.imp, QStringLiteral("DOTACAO_ANUAL")).toDouble());
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("J40")), campo(r.imp, QStringLiteral("EMPENHADO_BIM3")).toDouble());
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("K40")), campo(r.imp, QStringLiteral("LIQUIDADO_BIM3")).toDouble());
    // The row matched by numeric codes keeps its "4" in A rather than being rewritten as "04".
    EXPECT_EQ(g.texto(aba, QStringLiteral("A40")), QStringLiteral("4")) << "a matched row keeps its codes";
    linha("04.122");
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("E41")), campo(r.imp, QStringLiteral("DOTACAO_ATUALIZADA")).toDouble());
    // Function 1's sub-function goes to the first empty row of block 1.
    linha("01.031");
    // A line written into an empty row gets its codes as text in A and B, with its name in C.
    EXPECT_EQ(g.texto(aba, QStringLiteral("A13")), QStringLiteral("01"));
    EXPECT_EQ(g.texto(aba, QStringLiteral("B13")), QStringLiteral("031"));
    EXPECT_EQ(g.texto(aba, QStringLiteral("C13")), r.imp.fieldByName(QStringLiteral("NOME")).asString());
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("J13")), campo(r.imp, QStringLiteral("EMPENHADO_BIM3")).toDouble());
    // Block 8: 08.244 in row 88.
    linha("08.244");
    EXPECT_EQ(g.texto(aba, QStringLiteral("B88")), QStringLiteral("244"));
    // Block 10 had no room: nothing written there.
    for (int row = 108; row <= 123; ++row)
        EXPECT_FALSE(g.temNumero(aba, QStringLiteral("D") + N(row))) << row;
    // Only the bimester's columns; no function line, no totals line.
    for (const auto& [k, n] : g.escritas) {
        const QString celula = k.section(QLatin1Char('!'), 1);
        if (k.startsWith(aba))
            EXPECT_TRUE(QStringLiteral("ABCDEJK").contains(celula.left(1))) << k.toStdString();
    }
    // No cell text is "XX", so neither the totals line nor its codes are exported.
    for (const auto& [k, v] : g.textos)
        EXPECT_NE(v, QStringLiteral("XX")) << k.toStdString();
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo2::Copia).isEmpty());
}

TEST_F(Anexo2, LinhaDeBlocoMalFormadaParaAExportacaoComMensagemClara)
{
    GravacaoPlanilha g;
    const QString aba = QStringLiteral("mod2 6b");
    // Row 88 is in function 8's block, and its A and B cells hold words instead of numeric codes.
    g.textos[aba + QStringLiteral("!A88")] = QStringLiteral("Assistência");
    g.textos[aba + QStringLiteral("!B88")] = QStringLiteral("Social");
    gravaPlanilhasEm(g);
    planilhaNoCaminho();
    Resultado r;
    roda(r, 1, {ui::Yes});
    ASSERT_FALSE(dlg_.messages.empty());
    const auto& m = dlg_.messages.back();
    // The error names both the row with its sheet and the offending cell with its value.
    EXPECT_TRUE(m.text.contains(QStringLiteral("A linha 88 da planilha \"mod2 6b\""))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QStringLiteral("A88 = \"Assistência\""))) << m.text.toStdString();
    EXPECT_EQ(m.caption, QStringLiteral("Atenção"));
    EXPECT_EQ(m.icon, ui::Icon::Error);
    // What came before function 8 stays written; nothing after it.
    EXPECT_EQ(g.texto(aba, QStringLiteral("B13")), QStringLiteral("031"));
    EXPECT_TRUE(g.temNumero(aba, QStringLiteral("D40")));
    EXPECT_FALSE(g.temNumero(aba, QStringLiteral("D88")));
    EXPECT_TRUE(g.texto(aba, QStringLiteral("B98")).isEmpty()) << "function 9 and later are not reached";
    // After the error the workbook is not closed.
    EXPECT_FALSE(g.fechada) << "the workbook stays open";
    // The run went on: working copy deleted, form freed.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo2::Copia).isEmpty());
    // The run still finished its cleanup: the working copy is gone and no ImpAnexo2 form remains.
    EXPECT_EQ(AchaFormulario<TImpAnexo2>(QStringLiteral("ImpAnexo2")), nullptr);
}

} // namespace

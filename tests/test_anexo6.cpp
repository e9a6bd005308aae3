// Annex 6 (unpaid commitments) on a generated year with twelve entities: the
// call of the database procedures (power code, period, leap year), their
// figures against the test's own sums over the carried commitments, the
// destination table of the sixth bimester and the export's row rules.
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "anexosorgaos.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo6.h"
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

// Runs annex 6 through the base fixture's clica for a bimester and captures the rendered pages and
// the two result datasets into a Resultado. The helpers rebuild the expected per-entity figures
// with SQL over RESPAG and RESMOV, restricted by entity and, for movements, by a date range. One
// test compares bimesters 1 and 6 against those sums and the link table. Another records the
// queries a form sends, for several years and names of power 01. A third records the cells the
// export writes for the 2006 and 2005 layouts. The tests that change CADCLI or TABPODER set them
// back at the end, so later tests see the 2006 year and the original name.
struct Resultado {
    ClientDataSet restos, vinc;
    QStringList paginas;
    QStringList consultas;
};

class Anexo6 : public TesteAnexoOrgaos {
protected:
    void roda(Resultado& r, int b, std::vector<int> respostas = {})
    {
        // respostas are passed on as the queued dialog answers. The callback copies the pages and
        // both datasets while the report is in preview.
        clica(6, b, respostas, [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.restos.copyFrom(ImpAnexo6->cdsRestos);
            r.vinc.copyFrom(ImpAnexo6->cdsRestos_Vinc);
        });
    }

    static QString entre(const QString& coluna, const QDate& de, const QDate& ate)
    {
        // Both ends are inclusive, e.g. " AND M.DATA BETWEEN '2006-01-01' AND '2006-02-28'".
        return QStringLiteral(" AND %1 BETWEEN '%2' AND '%3'").arg(coluna, de.toString(Qt::ISODate), ate.toString(Qt::ISODate));
    }
    // Carried commitments of an entity: inscribed in earlier years, or at the
    // end of last year (processed or not).
    static Money inscritos(int empresa, const QString& condicao)
    {
        // condicao follows the AND as given, so a caller wanting every row passes "1 = 1".
        return sql(QStringLiteral("SELECT SUM(VALOR) FROM RESPAG WHERE EMPRESA = %1 AND ").arg(empresa) + condicao);
    }
    static Money movimento(int empresa, const char* tipo, const QDate& de, const QDate& ate)
    {
        // Sums the movements of type tipo on the entity's commitments. The test uses "C" for
        // cancellations and "P" for payments.
        return sql(QStringLiteral("SELECT SUM(M.VALOR) FROM RESMOV M WHERE M.TIPO = '%1' AND M.PKRES IN (SELECT PKRES FROM RESPAG "
                                  "WHERE EMPRESA = %2)")
                       .arg(QLatin1String(tipo))
                       .arg(empresa) +
                   entre(QStringLiteral("M.DATA"), de, ate));
    }
};

TEST_F(Anexo6, PrimeiroESextoBimestreConferemComOsRestosGerados)
{
    for (const int b : {1, 6}) {
        SCOPED_TRACE(b);
        Resultado r;
        roda(r, b);
        ASSERT_FALSE(HasFailure());
        // The bimester runs from the first of month 2b−1 to the last day of month 2b, e.g. b = 6
        // gives 1 November to 31 December. QDate picks February's last day.
        const QDate inicio(kAno, 2 * b - 1, 1), fim = QDate(kAno, 2 * b, 1).addMonths(1).addDays(-1);
        const QDate jan1(kAno, 1, 1);
        // D, D01, D02 and one "I" row per entity of the indirect administration.
        QStringList adms;
        for (r.restos.first(); !r.restos.eof(); r.restos.next())
            adms << r.restos.fieldByName(QStringLiteral("ADM")).asString().trimmed();
        EXPECT_EQ(adms.mid(0, 3), (QStringList{QStringLiteral("D"), QStringLiteral("D01"), QStringLiteral("D02")}));
        EXPECT_EQ(adms.count(QStringLiteral("I")), 10);

        // Incremented before each "I" row, so the first is entity 3. The later check for 12 proves
        // there are exactly ten.
        int empresa = 2;
        int naoZeros = 0;
        for (r.restos.first(); !r.restos.eof(); r.restos.next()) {
            if (r.restos.fieldByName(QStringLiteral("ADM")).asString().trimmed() != QLatin1String("I"))
                continue;
            ++empresa; // entities 3..12 in order
            SCOPED_TRACE(empresa);
            EXPECT_EQ(r.restos.fieldByName(QStringLiteral("NOME")).asString(),
                      dm->Conexao.selectValue(QStringLiteral("SELECT NOME FROM TABEMPRESA WHERE EMPRESA = %1").arg(empresa)).toString());
            // RP_ANT counts inscriptions before last year, and RP_EXER and NP_EXER count last
            // year's processed and unprocessed ones.
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_ANT")), inscritos(empresa, QStringLiteral("ANO < %1").arg(kAno - 1)));
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_EXER")),
                      inscritos(empresa, QStringLiteral("ANO = %1 AND PROCESSADO = 'S'").arg(kAno - 1)));
            EXPECT_EQ(campo(r.restos, QStringLiteral("NP_EXER")),
                      inscritos(empresa, QStringLiteral("ANO = %1 AND PROCESSADO = 'N'").arg(kAno - 1)));
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_CANC_BIM")), movimento(empresa, "C", inicio, fim));
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_CANC_ACU")), movimento(empresa, "C", jan1, fim));
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_PAGO_BIM")), movimento(empresa, "P", inicio, fim));
            EXPECT_EQ(campo(r.restos, QStringLiteral("RP_PAGO_ACU")), movimento(empresa, "P", jan1, fim));
            // Cash of the entity's accounts at the end of the period, less the
            // carried commitments still open and the year's liquidated and
            // unpaid ones.
            const Money caixa = sql(QStringLiteral("SELECT SUM(O.CREDI - O.DEBIT) FROM ORDCAI O WHERE O.CONTA IN (SELECT CONTA FROM "
                                                   "DESCON WHERE EMPRESA = %1) AND O.DTLAN <= '%2'")
                                        .arg(empresa)
                                        .arg(fim.toString(Qt::ISODate)));
            const Money liquidado = sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP "
                                                       "WHERE E.FICHA IN (SELECT FICHA FROM DESDIS WHERE EMPRESA = %1) AND L.DTLIQ <= '%2'")
                                            .arg(empresa)
                                            .arg(fim.toString(Qt::ISODate)));
            const Money pago = sql(QStringLiteral("SELECT SUM(P.VAPAG) FROM PAGAME P INNER JOIN DESPES E ON E.PKEMP = P.PKEMP "
                                                  "WHERE E.FICHA IN (SELECT FICHA FROM DESDIS WHERE EMPRESA = %1) AND P.DTPAG <= '%2'")
                                       .arg(empresa)
                                       .arg(fim.toString(Qt::ISODate)));
            // Everything inscribed, less what was cancelled or paid from 1 January to the period's
            // end.
            const Money abertos = inscritos(empresa, QStringLiteral("1 = 1")) - movimento(empresa, "C", jan1, fim) -
                                  movimento(empresa, "P", jan1, fim);
            EXPECT_EQ(campo(r.restos, QStringLiteral("DIS_FIN")), caixa - abertos - (liquidado - pago));
            // Counts non-zero values, so that the later check cannot pass on an all-zero run.
            naoZeros += !campo(r.restos, QStringLiteral("RP_PAGO_ACU")).isZero() + !campo(r.restos, QStringLiteral("RP_EXER")).isZero();
        }
        EXPECT_EQ(empresa, 12);
        EXPECT_GT(naoZeros, 6);

        // The destination table: printed in the sixth bimester only.
        const QString texto = r.paginas.join(QLatin1Char('\n'));
        EXPECT_TRUE(texto.contains(QStringLiteral("DEMONSTRATIVO DOS RESTOS A PAGAR")));
        EXPECT_TRUE(texto.contains(QStringLiteral("%1º BIMESTRE DE 2006").arg(b)));
        EXPECT_EQ(texto.contains(QStringLiteral("DESTINAÇÃO DE RECURSOS")), b == 6);
        // One link row for each row of VINCODIGO.
        EXPECT_EQ(r.vinc.recordCount(), dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM VINCODIGO")).toInt());
        // The links of the twelve-entity case hold only plain commitments,
        // a reserve and one drawn on it: at year end the unprocessed ones
        // are what was committed and not liquidated, the reserve left out.
        for (int e = 6; e <= 11; ++e) {
            SCOPED_TRACE(e);
            const QString nome = dm->Conexao.selectValue(QStringLiteral("SELECT NOME FROM VINCODIGO WHERE VINGRUPO = 7 AND VINCODIGO = %1").arg(e)).toString();
            ASSERT_TRUE(r.vinc.locate(QStringLiteral("NOME"), Value(nome)));
            // Commitments of type RD are left out of every sum for the link.
            const QString doVinculo = QStringLiteral(" E.VINGRUPO = 7 AND E.VINCODIGO = %1 AND E.TPEM <> 'RD'").arg(e);
            const Money empenhado = sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E WHERE") + doVinculo);
            const Money liquidado = sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP WHERE") + doVinculo);
            const Money pago = sql(QStringLiteral("SELECT SUM(P.VAPAG) FROM PAGAME P INNER JOIN DESPES E ON E.PKEMP = P.PKEMP WHERE") + doVinculo);
            EXPECT_EQ(campo(r.vinc, QStringLiteral("NP_EXER")), empenhado - liquidado);
            EXPECT_EQ(campo(r.vinc, QStringLiteral("RP_EXER")), liquidado - pago);
        }
        for (r.vinc.first(); !r.vinc.eof(); r.vinc.next()) {
            // N_INSCR is zero when the cash covers NP_EXER, NP_EXER less the cash when the cash is
            // positive but short, and all of NP_EXER otherwise. For np = 100: dis = 150 gives 0,
            // dis = 30 gives 70 and dis = −5 gives 100.
            const Money np = campo(r.vinc, QStringLiteral("NP_EXER")), dis = campo(r.vinc, QStringLiteral("DIS_FIN"));
            const Money esperado = dis >= np ? Money() : (dis > Money() ? np - dis : np);
            EXPECT_EQ(campo(r.vinc, QStringLiteral("N_INSCR")), esperado);
        }
        // The working copy of the typed file stays in the data folder.
        EXPECT_TRUE(paths::existsNoCase(env_->dataDir + TImpAnexo6::Copia));
    }
}

TEST_F(Anexo6, CodigoDoPoderEAnoBissexto)
{
    const QString nomeOriginal = dm->Conexao.selectValue(QStringLiteral("SELECT NOME FROM TABPODER WHERE PODER = '01'")).toString();
    struct Caso {
        const char* mexer;
        const char* poder01;
        const char* esperado;
    };
    // Each case sets the year and the name of power 01, then expects the procedure's first
    // argument and date range. 2004 ends February on the 29th. In these cases the two chamber
    // names get 'O' and the three power names get 'P'.
    for (const Caso c : {Caso{"2004", "CÂMARA MUNICIPAL", "SELECT * FROM STN_ANX06_440('O','01.01.2004','29.02.2004')"},
                         Caso{"2004", "Poder Legislativo", "SELECT * FROM STN_ANX06_440('P','01.01.2004','29.02.2004')"},
                         Caso{"2006", "PODER LEGISLATIVO MUNICIPAL", "SELECT * FROM STN_ANX06_440('P','01.01.2006','28.02.2006')"},
                         Caso{"2005", "CAMARA", "SELECT * FROM STN_ANX06_440('O','01.01.2005','28.02.2005')"}}) {
        SCOPED_TRACE(c.esperado);
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET MEXER = '%1'").arg(QLatin1String(c.mexer)));
        dm->Conexao.execute(QStringLiteral("UPDATE TABPODER SET NOME = ? WHERE PODER = '01'"), {Value(QString::fromUtf8(c.poder01))});
        dm->qrCliente.close();
        QStringList enviados;
        FrmImprime->combomes->setCurrentIndex(0);
        BimestreSelecionado = 1;
        {
            // The global pointer points at the local form only within this block, and is cleared
            // before the form is destroyed at its end.
            TImpAnexo6 form;
            ImpAnexo6 = &form;
            // Records each query the form sends, in order.
            form.aoConsultar = [&](const QString& s) { enviados << s; };
            dlg_.onPreview = [&](Report& rep) {
                const QString texto = rep.renderText().join(QLatin1Char('\n'));
                EXPECT_TRUE(texto.contains(QStringLiteral("1º BIMESTRE DE %1").arg(QLatin1String(c.mexer))));
                // The chamber's row takes the power's name with "P".
                if (QByteArray(c.esperado).contains("'P'"))
                    EXPECT_TRUE(texto.contains(QString::fromUtf8(c.poder01))) << texto.toStdString();
            };
            form.BtnImprimirClick();
            ImpAnexo6 = nullptr;
        }
        // Exactly three queries, with the procedure call between the power and link queries.
        EXPECT_EQ(enviados, (QStringList{TImpAnexo6::SqlPoder, QString::fromUtf8(c.esperado), TImpAnexo6::SqlVinculos}));
    }
    // Restores the year and the power's name for the tests that follow.
    dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET MEXER = '2006'"));
    dm->Conexao.execute(QStringLiteral("UPDATE TABPODER SET NOME = ? WHERE PODER = '01'"), {Value(nomeOriginal)});
    dm->qrCliente.close();
}

TEST_F(Anexo6, ExportacaoDasLinhasDoModelo6)
{
    planilhaNoCaminho();
    for (const char* ano : {"2006", "2005"}) {
        SCOPED_TRACE(ano);
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET MEXER = '%1'").arg(QLatin1String(ano)));
        dm->qrCliente.close();
        // Records every cell the export writes, and how often each was written.
        GravacaoPlanilha g;
        gravaPlanilhasEm(g);
        Resultado r;
        roda(r, 6, {ui::Yes});
        const QString aba = QStringLiteral("mod 6");
        EXPECT_TRUE(g.mostrada);
        // The annex 6 export writes no cover cell.
        EXPECT_TRUE(g.texto(QStringLiteral("Com"), QStringLiteral("AH6")).isEmpty()) << "no cover sheet";
        for (const char* c : {"A19", "A20", "A21"})
            EXPECT_GE(g.escritas[aba + QLatin1Char('!') + QLatin1String(c)], 2) << c << " emptied, then written";
        // The rows of the procedure as they came.
        ASSERT_TRUE(r.restos.locate(QStringLiteral("ADM"), Value(QStringLiteral("D"))));
        // The "D" row is not exported itself, but its DIS_FIN and RP_ANT stand in for row 16's
        // values below.
        const Money dDis = campo(r.restos, QStringLiteral("DIS_FIN")), dAnt = campo(r.restos, QStringLiteral("RP_ANT"));
        // Starts at 18 so the first "I" row goes to row 19. D01 goes to 14 and D02 to 16.
        int linhaI = 18;
        for (r.restos.first(); !r.restos.eof(); r.restos.next()) {
            const QString adm = r.restos.fieldByName(QStringLiteral("ADM")).asString().trimmed();
            if (adm == QLatin1String("D"))
                continue;
            const int linha = adm == QLatin1String("D01") ? 14 : adm == QLatin1String("D02") ? 16 : ++linhaI;
            SCOPED_TRACE(linha);
            const QString l = N(linha);
            auto num = [&](const char* col) { return g.numero(aba, QLatin1String(col) + l); };
            auto val = [&](const char* c) { return campo(r.restos, QLatin1String(c)); };
            EXPECT_DOUBLE_EQ(num("C"), val("RP_EXER").toDouble());
            EXPECT_DOUBLE_EQ(num("D"), val("NP_EXER").toDouble());
            EXPECT_DOUBLE_EQ(num("E"), val("RP_CANC_BIM").toDouble());
            EXPECT_DOUBLE_EQ(num("F"), val("RP_CANC_ACU").toDouble());
            EXPECT_DOUBLE_EQ(num("G"), val("RP_PAGO_BIM").toDouble());
            EXPECT_DOUBLE_EQ(num("H"), val("RP_PAGO_ACU").toDouble());
            EXPECT_EQ(g.temNumero(aba, QStringLiteral("I") + l), QLatin1String(ano) == QLatin1String("2005"));
            if (g.temNumero(aba, QStringLiteral("I") + l))
                EXPECT_DOUBLE_EQ(num("I"), (val("RP_ANT") + val("RP_EXER") + val("NP_EXER") - val("RP_CANC_ACU") - val("RP_PAGO_ACU")).toDouble());
            if (linha == 16) {
                // Row 16's B takes D02's RP_ANT, or D's when that is zero. J16 is written only
                // when D02's DIS_FIN is zero, and then with D's value.
                EXPECT_DOUBLE_EQ(num("B"), (val("RP_ANT").isZero() ? dAnt : val("RP_ANT")).toDouble());
                EXPECT_EQ(g.temNumero(aba, QStringLiteral("J16")), val("DIS_FIN").isZero());
                if (val("DIS_FIN").isZero())
                    EXPECT_DOUBLE_EQ(num("J"), dDis.toDouble());
            } else {
                EXPECT_FALSE(g.temNumero(aba, QStringLiteral("B") + l));
                EXPECT_FALSE(g.temNumero(aba, QStringLiteral("J") + l));
            }
            if (linha >= 19)
                EXPECT_EQ(g.texto(aba, QStringLiteral("A") + l), r.restos.fieldByName(QStringLiteral("NOME")).asString());
        }
        // Ten "I" rows: rows 19 to 28, beyond the three emptied first.
        EXPECT_EQ(linhaI, 28);
        EXPECT_EQ(g.texto(aba, QStringLiteral("A28")), QStringLiteral("CONSÓRCIO INTERMUNICIPAL DE SAÚDE"));
        // A14 is never written, and neither are C15 or C29, which lie outside the exported rows.
        EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!A14")));
        EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!C15")));
        EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!C29")));
    }
    dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET MEXER = '2006'"));
    dm->qrCliente.close();
}

} // namespace

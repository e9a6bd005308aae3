// Annex 1B (budget result by powers and organs) computed on a generated year
// with twelve entities: every figure is checked against sums the test takes
// with its own SQL over the generated rows.
#include "AnexoRun.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "anexosorgaos.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo1B.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1B.h"
#include "paths.h"
#include "report.h"
#include "SomasLinhas.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <array>
#include <map>

namespace {

// A money field of the current row, zero when null.
constexpr auto& campo = ValorCampo;

// Everything one run of the annex leaves to check: copies of the report's receipt and expense
// datasets, the rendered page texts, the eight report variables of each line and the base the
// percentage is taken from.
struct Resultado {
    ClientDataSet rec, des;
    QStringList paginas;
    // Indexed 1..8 after ppVariable1..ppVariable8; slot 0 is never written and stays a default
    // Money.
    std::map<QString, std::array<Money, 9>> variaveis; // by line code
    Money receitaMunicipio;
};

class Anexo1B : public TesteAnexoOrgaos {
protected:
    // Leftover NORVA_Anexo1B_* files are deleted before the base SetUp runs, so figures typed in
    // one test don't reach the next.
    void SetUp() override
    {
        for (const QString& f : QDir(env_->dataDir).entryList({QStringLiteral("NORVA_Anexo1B_*")}, QDir::Files))
            QFile::remove(env_->dataDir + f);
        TesteAnexoOrgaos::SetUp();
    }

    // The callback runs at the report's preview and reads the run's datasets there. It steps
    // ImpAnexo1B's own cdsRec row by row and calls ppVariable1Calc on each row, so the eight
    // variables read next belong to the current line, keyed by its RECEITA code.
    void roda(Resultado& r, int b, std::vector<int> respostas = {})
    {
        clica(1, b, respostas, [&r](Report& rep) {
            r.paginas = rep.renderText();
            r.rec.copyFrom(ImpAnexo1B->cdsRec);
            r.des.copyFrom(ImpAnexo1B->cdsDes);
            r.receitaMunicipio = ImpAnexo1B->receitaMunicipio();
            ClientDataSet& rec = ImpAnexo1B->cdsRec;
            for (rec.first(); !rec.eof(); rec.next()) {
                ImpAnexo1B->ppVariable1Calc();
                auto& v = r.variaveis[rec.fieldByName(QStringLiteral("RECEITA")).asString()];
                for (int i = 1; i <= 8; ++i)
                    v[i] = ImpAnexo1B->RELATORIO2->element(QStringLiteral("ppVariable") + N(i))->asMoney();
            }
        });
    }

    // CriaAnexo1B builds the figure files first, so the locate has a row to find. Receipt lines
    // are located by RECEITA and expense lines by DESPESA, and the edited row is saved back to the
    // same file.
    void digita(bool receita, const QString& codigo, const std::vector<std::pair<QString, Money>>& valores)
    {
        CriaAnexo1B(dm->cdsXML, env_->dataDir);
        ClientDataSet f;
        f.loadFromFile(env_->dataDir + (receita ? TImpAnexo1B::ArquivoReceita : TImpAnexo1B::ArquivoDespesa));
        ASSERT_TRUE(f.locate(receita ? QStringLiteral("RECEITA") : QStringLiteral("DESPESA"), Value(codigo)));
        f.edit();
        for (const auto& [c, v] : valores)
            f.fieldByName(c).setAsMoney(v);
        f.post();
        f.saveToFile();
    }

    // Gives a half-open date range from the first day of month m1 to the first day of the month
    // after m2. For example, m1=3 and m2=4 give ">= '2006-03-01' AND < '2006-05-01'", and m2=12
    // rolls over to '2007-01-01'.
    static QString periodo(const QString& coluna, int m1, int m2)
    {
        const QDate de(kAno, m1, 1), ate = QDate(kAno, m2, 1).addMonths(1);
        return QStringLiteral(" AND %1 >= '%2' AND %1 < '%3'").arg(coluna, de.toString(Qt::ISODate), ate.toString(Qt::ISODate));
    }
    // The organ of a resource link: an entity's number, or the direct
    // administration (links not marked 'A'); kTodos: every link.
    static constexpr int kTodos = -1;
    // With kTodos it takes every link that has a group. With 0 it takes links whose CLASSE isn't
    // 'A', and IS DISTINCT FROM also counts a null CLASSE. Any other number matches that EMPRESA.
    static QString doOrgao(const QString& alias, int empresa)
    {
        return empresa == kTodos ? QStringLiteral("%1.VINGRUPO IS NOT NULL").arg(alias)
               : empresa == 0    ? QStringLiteral("(%1.CLASSE IS DISTINCT FROM 'A')").arg(alias)
                                 : QStringLiteral("%1.EMPRESA = %2").arg(alias).arg(empresa);
    }
    // Sums receipts whose budget line is non-extra (EXTRA = 'N') and joins a VINCODIGO row of the
    // organ. Because it is an inner join, lines with a missing link fall out of every organ, even
    // with kTodos.
    static Money receitas(int empresa, int m1, int m2)
    {
        return sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R WHERE R.FICHA IN (SELECT X.FICHA FROM RECDIS X, VINCODIGO V "
                                  "WHERE X.VINGRUPO = V.VINGRUPO AND X.VINCODIGO = V.VINCODIGO AND X.EXTRA = 'N' AND ") +
                   doOrgao(QStringLiteral("V"), empresa) + QStringLiteral(")") + periodo(QStringLiteral("R.DTLAN"), m1, m2));
    }
    // When mostra is false, it drops commitments of type 'RD' and commitments whose PKEMPA names
    // an 'RD' commitment. When mostra is true, it adds no condition at all.
    static QString semReserva(bool mostra)
    {
        return mostra ? QString()
                      : QStringLiteral(" AND E.TPEM <> 'RD' AND NOT EXISTS (SELECT 1 FROM DESPES Z WHERE Z.PKEMP = E.PKEMPA AND "
                                       "Z.TPEM = 'RD')");
    }
    // Commitments: the organ of the commitment's own link.
    static Money empenhos(int empresa, int m1, int m2, bool mostra)
    {
        // Commitments are dated by DATAE. Their budget line only has to exist as a non-extra line,
        // and its link plays no part here.
        return sql(QStringLiteral("SELECT SUM(E.VADEM) FROM DESPES E, VINCODIGO V WHERE E.VINGRUPO = V.VINGRUPO AND E.VINCODIGO = "
                                  "V.VINCODIGO AND ") +
                   doOrgao(QStringLiteral("V"), empresa) +
                   QStringLiteral(" AND EXISTS (SELECT 1 FROM DESDIS X WHERE X.FICHA = E.FICHA AND X.EXTRA = 'N')") +
                   semReserva(mostra) + periodo(QStringLiteral("E.DATAE"), m1, m2));
    }
    // Liquidations: the organ of the budget line's link.
    static Money liquidacoes(int empresa, int m1, int m2, bool mostra)
    {
        // Liquidations are dated by DTLIQ and filtered through the commitment's reserve status,
        // but the organ comes from the budget line (DESDIS) link.
        return sql(QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L, DESPES E, DESDIS X, VINCODIGO V WHERE E.PKEMP = L.PKEMP AND "
                                  "X.FICHA = E.FICHA AND X.EXTRA = 'N' AND X.VINGRUPO = V.VINGRUPO AND X.VINCODIGO = V.VINCODIGO AND ") +
                   doOrgao(QStringLiteral("V"), empresa) + semReserva(mostra) + periodo(QStringLiteral("L.DTLIQ"), m1, m2));
    }
    // The direct administration's code maps to 0 and every other code is read as a number, so "09"
    // becomes entity 9.
    static int empresaDe(const QString& codigo) { return codigo == TImpAnexo1B::CodigoAdmDireta ? 0 : codigo.toInt(); }
};

TEST_F(Anexo1B, DozeOrgaosNoPrimeiroENoSextoBimestreComAsDuasReservas)
{
    // The test relies on the generated year having exactly twelve entities, and the row counts
    // below depend on it.
    ASSERT_EQ(dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM TABEMPRESA")).toInt(), 12);
    for (const int b : {1, 6}) {
        for (const bool mostra : {true, false}) {
            SCOPED_TRACE(QStringLiteral("bimestre %1 reserva %2").arg(b).arg(mostra).toStdString());
            // Each bimester is checked with both reserve settings. FormShow runs again after the
            // setting changes.
            reserva(mostra);
            FrmImprime->FormShow();
            Resultado r;
            roda(r, b);
            ASSERT_FALSE(HasFailure());

            // Direct administration, twelve organs and the totals line.
            EXPECT_EQ(r.rec.recordCount(), 14);
            EXPECT_EQ(r.des.recordCount(), 14);
            // Indexed 1..6 by bimester; slot 0 is unused.
            Money totRec[7], totEmp[7], totLiq[7];
            int naoZeros = 0;
            for (r.rec.first(); !r.rec.eof(); r.rec.next()) {
                // Only value rows ('VA') are checked against SQL, and the totals row is checked
                // separately below.
                if (r.rec.fieldByName(QStringLiteral("TITULO")).asString() != QLatin1String("VA"))
                    continue;
                const QString codigo = r.rec.fieldByName(QStringLiteral("RECEITA")).asString();
                SCOPED_TRACE(codigo.toStdString());
                const int e = empresaDe(codigo);
                ASSERT_TRUE(r.des.locate(QStringLiteral("DESPESA"), Value(codigo)));
                for (int k = 1; k <= 6; ++k) {
                    // Bimester k covers months 2k-1 and 2k, so k=2 means March and April.
                    // Bimesters after b must stay zero.
                    const Money rec = k <= b ? receitas(e, 2 * k - 1, 2 * k) : Money();
                    const Money emp = k <= b ? empenhos(e, 2 * k - 1, 2 * k, mostra) : Money();
                    const Money liq = k <= b ? liquidacoes(e, 2 * k - 1, 2 * k, mostra) : Money();
                    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM") + N(k)), rec) << k;
                    EXPECT_EQ(campo(r.des, QStringLiteral("EMPENHADO_BIM") + N(k)), emp) << k;
                    EXPECT_EQ(campo(r.des, QStringLiteral("LIQUIDADO_BIM") + N(k)), liq) << k;
                    totRec[k] += rec;
                    totEmp[k] += emp;
                    totLiq[k] += liq;
                    naoZeros += !rec.isZero() + !emp.isZero() + !liq.isZero();
                }
                // Report variables of the line.
                const auto& v = r.variaveis[codigo];
                Money acRec, acEmp, acLiq;
                // The accumulated variables sum bimesters 1..b, which means every month from
                // January through month 2b.
                for (int k = 1; k <= b; ++k) {
                    acRec += receitas(e, 2 * k - 1, 2 * k);
                    acEmp += empenhos(e, 2 * k - 1, 2 * k, mostra);
                    acLiq += liquidacoes(e, 2 * k - 1, 2 * k, mostra);
                }
                EXPECT_EQ(v[1], receitas(e, 2 * b - 1, 2 * b));
                EXPECT_EQ(v[2], acRec);
                EXPECT_EQ(v[3], empenhos(e, 2 * b - 1, 2 * b, mostra));
                EXPECT_EQ(v[4], acEmp);
                EXPECT_EQ(v[5], liquidacoes(e, 2 * b - 1, 2 * b, mostra));
                EXPECT_EQ(v[6], acLiq);
                EXPECT_EQ(v[7], acRec - acEmp);
                // The base has no link condition: it counts every non-extra receipt from January
                // through month 2b, orphaned lines included.
                const Money total = sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R WHERE EXISTS (SELECT 1 FROM RECDIS X WHERE "
                                                       "X.FICHA = R.FICHA AND X.EXTRA = 'N')") +
                                        periodo(QStringLiteral("R.DTLAN"), 1, 2 * b));
                ASSERT_FALSE(total.isZero());
                EXPECT_EQ(r.receitaMunicipio, total);
                // For example, acRec 300, acEmp 200 and a total of 1000 give (300-200)*100/1000 =
                // 10.
                EXPECT_EQ(v[8], (acRec - acEmp) * 100 / total);
            }
            // At least 24*b nonzero figures, out of three figures for each of 14 lines in each
            // filled bimester.
            EXPECT_GT(naoZeros, 3 * 8 * b) << "most organs have figures in every bimester";

            // The totals line holds the sums of the organs' lines and nothing
            // else; the organ that shares its ID keeps its own figures.
            ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(TImpAnexo1B::CodigoTotais)));
            ASSERT_TRUE(r.des.locate(QStringLiteral("DESPESA"), Value(TImpAnexo1B::CodigoTotais)));
            for (int k = 1; k <= 6; ++k) {
                EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM") + N(k)), totRec[k]) << k;
                EXPECT_EQ(campo(r.des, QStringLiteral("EMPENHADO_BIM") + N(k)), totEmp[k]) << k;
                EXPECT_EQ(campo(r.des, QStringLiteral("LIQUIDADO_BIM") + N(k)), totLiq[k]) << k;
            }
            // Each budget line belongs to exactly one organ: the organs add
            // up to the whole municipality.
            for (int k = 1; k <= b; ++k) {
                EXPECT_EQ(totRec[k], receitas(kTodos, 2 * k - 1, 2 * k)) << k;
                EXPECT_EQ(totEmp[k], empenhos(kTodos, 2 * k - 1, 2 * k, mostra)) << k;
                EXPECT_EQ(totLiq[k], liquidacoes(kTodos, 2 * k - 1, 2 * k, mostra)) << k;
            }
        }
    }
    // Puts the reserve setting back to showing it, so later tests start from that setting.
    reserva(true);
}

TEST_F(Anexo1B, NonoOrgaoComOIdDosTotaisNaoPerdeNemDobraSeusValores)
{
    Resultado r;
    roda(r, 2);
    // The ninth entity gets ID "00100", the ID of the totals line too.
    ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(QStringLiteral("09"))));
    EXPECT_EQ(r.rec.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("00100"));
    // The organ's own figure must equal its SQL sum, which rules out a value merged with the
    // totals line. The next assert makes sure that sum isn't zero.
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM2")), receitas(9, 3, 4));
    ASSERT_FALSE(receitas(9, 3, 4).isZero());
    ASSERT_TRUE(r.des.locate(QStringLiteral("DESPESA"), Value(QStringLiteral("09"))));
    EXPECT_EQ(campo(r.des, QStringLiteral("EMPENHADO_BIM2")), empenhos(9, 3, 4, true));
    // The totals line counts the ninth organ once.
    Money soma;
    // (the direct administration's line and the lines of entities 1 and 2
    // count the same receipts: the totals line adds the lines as they are)
    for (int e = 0; e <= 12; ++e)
        soma += receitas(e, 3, 4);
    ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(TImpAnexo1B::CodigoTotais)));
    // The totals line adds each organ once, with entity 9 included only once.
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM2")), soma);
    EXPECT_EQ(r.rec.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("00100"));
    // Lines from the tenth organ on print after the totals line.
    ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(QStringLiteral("10"))));
    // The tenth organ's ID sorts after the shared "00100", which is why it prints after the totals
    // line.
    EXPECT_EQ(r.rec.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("00110"));
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    const int iNono = texto.indexOf(QStringLiteral("FUNDAÇÃO MUNICIPAL DE ESPORTES"));
    const int iTotais = texto.indexOf(QStringLiteral("TOTAIS:"));
    const int iDecimo = texto.indexOf(QStringLiteral("EMPRESA MUNICIPAL DE HABITAÇÃO"));
    ASSERT_GE(iNono, 0);
    EXPECT_LT(iNono, iTotais);
    EXPECT_LT(iTotais, iDecimo);
    // A single "TOTAIS:" in the rendered text shows that the ID clash didn't duplicate the totals
    // line.
    EXPECT_EQ(texto.count(QStringLiteral("TOTAIS:")), 1);
}

TEST_F(Anexo1B, DigitadoFicaNaLinhaEForaDosTotais)
{
    // Organ 03 gets a receipt in bimester 1 and one in bimester 6. Organ 12 gets a commitment and
    // a liquidation.
    digita(true, QStringLiteral("03"), {{QStringLiteral("ARRECADADA_BIM1"), M("100.00")}, {QStringLiteral("ARRECADADA_BIM6"), M("7.50")}});
    digita(false, QStringLiteral("12"), {{QStringLiteral("EMPENHADO_BIM2"), M("40.00")}, {QStringLiteral("LIQUIDADO_BIM1"), M("3.00")}});
    // g records what the export writes, cell by cell as "sheet!cell", so it can be read back
    // below. The extra Yes answer goes to the run.
    GravacaoPlanilha g;
    gravaPlanilhasEm(g);
    planilhaNoCaminho();
    Resultado r;
    roda(r, 2, {ui::Yes});

    ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(QStringLiteral("03"))));
    // A typed value is added on top of the database figure of the same bimester.
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM1")), M("100.00") + receitas(3, 1, 2));
    // With b=2 bimester 6 is not computed, so only the typed 7.50 is there.
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM6")), M("7.50"));
    // Accumulated in the report: bimesters 1..2 only.
    EXPECT_EQ(r.variaveis[QStringLiteral("03")][2], M("100.00") + receitas(3, 1, 4));
    // An organ without any row: its typed amounts only.
    const QString doze = QStringLiteral("12");
    // Organ 12 has no receipts in the whole year, so its line holds typed values only.
    EXPECT_EQ(receitas(12, 1, 12), Money());
    EXPECT_EQ(r.variaveis[doze][1], Money());
    EXPECT_EQ(r.variaveis[doze][3], M("40.00"));
    EXPECT_EQ(r.variaveis[doze][4], M("40.00"));
    EXPECT_EQ(r.variaveis[doze][6], M("3.00"));
    // v[7] = 0 - 40.00.
    EXPECT_EQ(r.variaveis[doze][7], M("-40.00"));
    // The totals line holds database amounts only.
    Money soma1;
    for (int e = 0; e <= 12; ++e)
        soma1 += receitas(e, 1, 2);
    ASSERT_TRUE(r.rec.locate(QStringLiteral("RECEITA"), Value(TImpAnexo1B::CodigoTotais)));
    // The typed 100.00 is missing here: the totals come from database amounts only.
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM1")), soma1);
    EXPECT_EQ(campo(r.rec, QStringLiteral("ARRECADADA_BIM6")), Money());

    // The export: cover, the first line in row 13 without its name, the
    // others from row 15 with names; accumulated columns over bimesters 1..6.
    const QString aba = QStringLiteral("mod1 anexo");
    EXPECT_EQ(g.texto(QStringLiteral("Com"), QStringLiteral("AH6")), QStringLiteral("2"));
    // AH6 holds the bimester and AJ6 its last month, 2*2 = 4.
    EXPECT_EQ(g.texto(QStringLiteral("Com"), QStringLiteral("AJ6")), QStringLiteral("4"));
    EXPECT_EQ(g.texto(QStringLiteral("Com"), QStringLiteral("AR6")), QStringLiteral("2006"));
    EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!A13")));
    EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!A14")));
    EXPECT_FALSE(g.temNumero(aba, QStringLiteral("B14")));
    // Row 13 is the direct administration: bimester columns for months 3..4, and G the
    // liquidations accumulated over months 1..4.
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("B13")), receitas(0, 3, 4).toDouble());
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("D13")), empenhos(0, 3, 4, true).toDouble());
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("G13")), liquidacoes(0, 1, 4, true).toDouble());
    // Entities in ID order: 1 and 2 (rows 15, 16), 3 in row 17.
    EXPECT_EQ(g.texto(aba, QStringLiteral("A17")), QStringLiteral("SERVIÇO AUTÔNOMO DE ÁGUA E ESGOTO - SAAE"));
    // Unlike the report variable, the exported accumulation spans bimesters 1..6, so it takes
    // 100.00 + 7.50.
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("C17")), (M("107.50") + receitas(3, 1, 4)).toDouble());
    // A15..A17 were emptied first, then written.
    EXPECT_EQ(g.escritas[aba + QStringLiteral("!A15")], 2);
    // Organ 12 is the 13th value line: row 26; the totals line is not written.
    EXPECT_EQ(g.texto(aba, QStringLiteral("A26")), QStringLiteral("CONSÓRCIO INTERMUNICIPAL DE SAÚDE"));
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("E26")), 40.0);
    EXPECT_DOUBLE_EQ(g.numero(aba, QStringLiteral("G26")), 3.0);
    // Nothing is written below row 26, which shows the totals line is skipped.
    EXPECT_FALSE(g.escritas.count(aba + QStringLiteral("!A27")));
    for (const auto& [k, v] : g.textos)
        EXPECT_NE(v, QStringLiteral("TOTAIS:")) << k.toStdString();
    EXPECT_TRUE(g.mostrada);
    EXPECT_FALSE(g.fechada);
    // The run's working copies of both figure files are gone afterwards.
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo1B::CopiaReceita).isEmpty());
    EXPECT_TRUE(CopiasDeTrabalho(env_->dataDir, TImpAnexo1B::CopiaDespesa).isEmpty());
}

TEST_F(Anexo1B, ReceitaDoMunicipioZeradaDeixaOPercentualEmZero)
{
    // Hiding every non-extra receipt line makes the percentage base zero. The data is restored
    // right after the run, before any expectation can fail.
    dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET EXTRA = 'Z' WHERE EXTRA = 'N'"));
    Resultado r;
    roda(r, 1);
    dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET EXTRA = 'N' WHERE EXTRA = 'Z'"));
    EXPECT_EQ(r.receitaMunicipio, Money());
    for (const auto& [codigo, v] : r.variaveis)
        EXPECT_EQ(v[8], Money()) << codigo.toStdString();
}

// The percentage base comes with the lines' own reading of the receipts:
// the run reads each receipt at most once, and the base still holds the
// receipts of budget lines whose resource link is missing (no link, or one
// that names no row of VINCODIGO), which no organ's line takes.
TEST_F(Anexo1B, BaseDoPercentualNaMesmaLeituraDasReceitas)
{
    // Adds up sequential and indexed record reads of RECEIT for this connection, taken from
    // Firebird's monitoring tables.
    auto leiturasReceit = [] {
        return dm->Conexao
            .selectValue(QStringLiteral("SELECT SUM(S.MON$RECORD_SEQ_READS + S.MON$RECORD_IDX_READS) FROM MON$ATTACHMENTS A "
                                        "JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID "
                                        "JOIN MON$RECORD_STATS S ON S.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                                        "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = 'RECEIT'"))
            .toInt64();
    };
    // Two budget lines with receipts lose their link, each its own way.
    const QString comReceitas = QStringLiteral("SELECT FIRST 1 SKIP %1 X.FICHA FROM RECDIS X WHERE X.EXTRA = 'N' AND "
                                               "X.VINGRUPO IS NOT NULL AND EXISTS (SELECT 1 FROM RECEIT R WHERE R.FICHA = "
                                               "X.FICHA AND R.DTLAN < '%2-05-01') ORDER BY X.FICHA");
    // These are the first and second non-extra lines with a link and with receipts before May, so
    // both bimester 2 and bimester 6 include them.
    const int semVinculo = dm->Conexao.selectValue(comReceitas.arg(0).arg(kAno)).toInt();
    const int vinculoInexistente = dm->Conexao.selectValue(comReceitas.arg(1).arg(kAno)).toInt();
    ASSERT_NE(semVinculo, 0);
    ASSERT_NE(vinculoInexistente, 0);
    const Value grupo = dm->Conexao.selectValue(QStringLiteral("SELECT VINGRUPO FROM RECDIS WHERE FICHA = %1").arg(semVinculo));
    const Value codigo = dm->Conexao.selectValue(QStringLiteral("SELECT VINCODIGO FROM RECDIS WHERE FICHA = %1").arg(vinculoInexistente));
    dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET VINGRUPO = NULL WHERE FICHA = %1").arg(semVinculo));
    // This code has no VINCODIGO row, so the join in receitas drops the line.
    dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET VINCODIGO = 987654 WHERE FICHA = %1").arg(vinculoInexistente));
    // Restores both saved values at scope exit, also when an ASSERT returns early. The values are
    // passed as bound parameters.
    struct Repoe {
        int a, b;
        Value g, c;
        ~Repoe()
        {
            dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET VINGRUPO = ? WHERE FICHA = %1").arg(a), {g});
            dm->Conexao.execute(QStringLiteral("UPDATE RECDIS SET VINCODIGO = ? WHERE FICHA = %1").arg(b), {c});
        }
    } repoe{semVinculo, vinculoInexistente, grupo, codigo};

    // This row count is the read limit: reading each receipt at most once costs no more reads than
    // this.
    const qint64 receitas = dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM RECEIT")).toInt64();
    for (const int b : {2, 6}) {
        SCOPED_TRACE(b);
        Resultado r;
        const qint64 antes = leiturasReceit();
        roda(r, b);
        const qint64 lidas = leiturasReceit() - antes;
        EXPECT_LE(lidas, receitas);
        const Money total = sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R WHERE EXISTS (SELECT 1 FROM RECDIS X WHERE "
                                               "X.FICHA = R.FICHA AND X.EXTRA = 'N')") +
                                periodo(QStringLiteral("R.DTLAN"), 1, 2 * b));
        const Money dasOrfas = sql(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R WHERE R.FICHA IN (%1, %2)")
                                       .arg(semVinculo)
                                       .arg(vinculoInexistente) +
                                   periodo(QStringLiteral("R.DTLAN"), 1, 2 * b));
        // The orphaned lines must have receipts in the range, or the check below would prove
        // nothing.
        ASSERT_FALSE(dasOrfas.isZero());
        // The base still includes the orphans' receipts, even though no organ's line takes them.
        EXPECT_EQ(r.receitaMunicipio, total);
        const auto& v = r.variaveis[TImpAnexo1B::CodigoAdmDireta];
        // The direct administration's percentage is divided by that same base.
        EXPECT_EQ(v[8], v[7] * 100 / total);
    }
}

TEST_F(Anexo1B, CabecalhoDoRelatorio)
{
    Resultado r;
    roda(r, 6);
    const QString texto = r.paginas.join(QLatin1Char('\n'));
    // The title, bimester, municipality and column headings must all appear in the rendered pages
    // of bimester 6.
    for (const char* t : {"- Anexo Modelo 1 -", "RESULTADO DA EXECUÇÃO ORÇAMENTÁRIA PODERES/ÓRGÃOS", "6º BIMESTRE DE 2006",
                          "MUNICIPIO: São João das Palmeiras", "PODERES / ÓRGÃOS", "ADMINISTRAÇÃO DIRETA", "TOTAIS:"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
}

} // namespace

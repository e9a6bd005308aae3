// Every SQL text the program sends to the accounting database, as the
// program builds it (concatenated, with a bimester, month or date filled
// in), run against a generated database. Each entry must run and return at
// least one row (aggregates return one row even when nothing matches).
//
// To add a query: append {name, text} to the table in quotedSqlTable()
// (name: letters, digits and '_' only; `prev = true` runs it on the previous
// year's database).
#include "dataset.h"
#include "sqldb.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One entry of the query table, and the parameter each generated test receives. The name becomes
// the test's name, so it must be unique across the table and use only letters, digits and '_'.
struct QuotedSql {
    std::string name;
    // The complete statement text, already holding the filled-in bimester, month or day, and sent
    // as it stands.
    QString sql;
    // Chooses the connection in QuotedSqlTest::conn: false uses the current year's database, true
    // the previous year's.
    bool prev = false;
};

// The reserve-commitment fragment of the report chooser, both forms.
const QString kSemReserva = QStringLiteral(
    " (D.TPEM<>'RD') AND (COALESCE(D.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) AND ");
// The other form is a single blank. kSemReserva ends in " AND ", so in both forms the line
// condition is appended right after the fragment, and the WHERE clause stays valid either way.
const QString kComReserva = QStringLiteral(" ");

// Builds every entry in order through the add lambda. Loops over condition arrays produce several
// statements per condition, each with a distinct suffix. The result is handed whole to
// INSTANTIATE_TEST_SUITE_P below.
std::vector<QuotedSql> quotedSqlTable()
{
    // Filled only through add; returned by value at the end.
    std::vector<QuotedSql> t;
    // Captures t by reference and builds the QuotedSql in place. prev defaults to false, so only
    // the entries that pass true run on the previous year's database.
    auto add = [&](std::string name, const QString& sql, bool prev = false) { t.push_back({std::move(name), sql, prev}); };
    // Every text below that takes the current bimester uses this value. Changing it shifts all
    // their month bounds together.
    const int b = 2; // bimester used where a text needs one
    // With b = 2: E = "4" is the bimester's last month and S = "3" its first. A range clause ">=S
    // ... <=E" therefore covers months 3 and 4, and a "<=E" clause covers January through April.
    const QString B = QString::number(b), E = QString::number(2 * b), S = QString::number(2 * b - 1);

    // ---- data module, settings -------------------------------------------
    add("cliente", QStringLiteral("SELECT * FROM CADCLI"));
    // Only the RD column, as the program reads the reserve setting on its own.
    add("paramedu_rd", QStringLiteral("SELECT RD FROM PARAMEDU"));
    // The same table read whole, the other way the program reads it.
    add("paramedu_all", QStringLiteral("SELECT * FROM PARAMEDU"));

    // ---- generated catalogue rows (annexes 1B, 2, 6, 7) ------------------
    add("anexo1b_entidades", QStringLiteral("SELECT EMPRESA, NOME FROM TABEMPRESA"));
    // The first branch yields "function.subfunction" codes, the second the bare function code cast
    // to text, so both branches give text in the first column. Rows with a null function, or one
    // starting with '9', are left out of both branches.
    add("anexo2_funcoes",
        QStringLiteral("select a.funcao||'.'||A.SUBFUNCAO as Funcao,f.nome from desdis a left join tabsubfuncao f on "
                       "f.subfuncao=a.subfuncao where not a.funcao is null and not a.funcao like '9%'UNION select "
                       "CAST(a.funcao AS VARCHAR(6)),s.nome from desdis a left join tabfuncao s on s.funcao=a.funcao "
                       "where not a.funcao is null and not a.funcao like '9%'"));
    // Same rows as anexo1b_entidades, but written in lower case and ordered. Each spelling is a
    // separate text the program sends, so each gets its own entry.
    add("anexo6_entidades", QStringLiteral("select empresa, nome from tabempresa order by empresa"));
    // A third spelling of the entity list, upper case with ORDER BY and no blanks after the comma.
    add("anexo7_entidades", QStringLiteral("SELECT EMPRESA,NOME FROM TABEMPRESA ORDER BY EMPRESA"));

    // ---- annex 1: every line condition of the catalogue ------------------
    const char* const receitas[] = {
        "(codre like '1%' or codre like '97%' or codre like '95%')",
        "(codre like '112%' or codre like '113%' or substring(codre from 1 for 7) in ('1112.02','1112.04','1113.05','1112.08'))",
        "substring(codre from 1 for 7) in ('1112.02','1112.04','1113.05','1112.08')",
        "codre like '1112.02%'",
        "(codre like '97%' OR codre like '95%')",
        "((codre like '19%') or (codre like '111%' and substring(codre from 1 for 7) not in ('1112.02','1112.04','1113.05','1112.08')))",
        "(codre like '21%' AND RECDIS.TIPO='RD')",
        "(codre like '21%' AND (RECDIS.TIPO<>'RD' OR RECDIS.TIPO IS NULL))",
        "(codre like '1%' or codre like '2%' or codre like '97%' OR  codre like '95%')",
    };
    // Numbering counter shared by several condition loops. It is reset to 0 before each one, so
    // every loop's names start at _1.
    int i = 0;
    // Each revenue condition yields four entries, for example anexo1_receita_1_previsao, _mais,
    // _menos and _bimestre.
    for (const char* c : receitas) {
        // The array holds narrow literals, converted once per condition and spliced unchanged into
        // all four texts.
        const QString F = QString::fromUtf8(c);
        // The number comes from ++i, so the first condition is 1, not 0.
        const std::string n = "anexo1_receita_" + std::to_string(++i);
        // Initial forecast of the matching revenue lines. There is no month filter, because the
        // forecast is not dated.
        add(n + "_previsao", QStringLiteral("select sum(totor) as previsao from recdis where ") + F);
        // Positive forecast changes up to month E. With b = 2 this means every entry dated in
        // months 1 to 4.
        add(n + "_mais", QStringLiteral("select sum(recalp.valor) as atualmais from recalp, recdis where ") + F +
                             QStringLiteral(" and recalp.valor>0 and recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<=") + E);
        // The mirror of _mais, summing only the negative changes (valor<0) over the same months.
        add(n + "_menos", QStringLiteral("select sum(recalp.valor) as atualmenos from recalp, recdis where ") + F +
                              QStringLiteral(" and recalp.valor<0 and recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<=") + E);
        // Receipts collected within the bimester itself: months S to E, that is 3 to 4.
        add(n + "_bimestre", QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and ") +
                                 F + QStringLiteral(" and extract(month from receit.dtlan)>=") + S +
                                 QStringLiteral(" and extract(month from receit.dtlan)<=") + E);
    }
    // Expense line conditions. Bare columns such as catec and tipo resolve against whichever of
    // desdis or despes each statement queries.
    const char* const despesas[] = {
        "catec like '3%'", "catec like '3.1%'", "(catec like '4.6%' and tipo='RD')",
        "(catec like '4.6%' and (tipo<>'RD' or Tipo is null ))", "catec like '9%'", "(catec like '3%' or catec like '4%')",
    };
    // Restarts the counter so expense entries are numbered from anexo1_despesa_1.
    i = 0;
    for (const char* c : despesas) {
        const QString F = QString::fromUtf8(c);
        const std::string n = "anexo1_despesa_" + std::to_string(++i);
        // Budgeted amount of the matching expense lines, with no month filter.
        add(n + "_dotacao", QStringLiteral("select sum(dotac) as previsao from desdis where ") + F);
        // Budget changes from desald, joined to desdis by ficha, up to month E.
        add(n + "_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b, desdis a where ") + F +
                                  QStringLiteral(" and a.ficha=b.ficha and extract(month from b.dtlan)<=") + E);
        // Each expense condition is sent in both reserve forms, giving two liquidated and two
        // committed entries per condition.
        for (const QString& fr : {kSemReserva, kComReserva}) {
            // The two fragments differ in content, so comparing the text is enough to pick the
            // suffix and keep the names unique.
            const std::string r = fr == kComReserva ? "_com_reserva" : "_sem_reserva";
            // Liquidations come from viewliq joined to despes by pkemp. The fragment sits between
            // "and " and F, so the kSemReserva form ends in "AND <condition>" and the blank form
            // leaves only the condition.
            add(n + "_liquidado" + r, QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f, despes d  where d.pkemp=f.pkemp and ") +
                                          fr + F + QStringLiteral(" and extract(month from f.datae)>=") + S +
                                          QStringLiteral(" and extract(month from f.datae)<=") + E);
            // Commitments made within months S to E. The two month bounds come in the order "<=E"
            // then ">=S", as the run sends them.
            add(n + "_empenhado" + r, QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + fr + F +
                                          QStringLiteral(" and extract(month from d.datae)<=") + E +
                                          QStringLiteral(" and extract(month from d.datae)>=") + S);
        }
    }

    // ---- annex 1: first and last bimester (months 1-2 and 11-12, written
    // without leading zeros), as the run sends them for every k from b down to 1
    for (int bim : {1, 6}) {
        // bim 1 gives e = "2" and s = "1"; bim 6 gives e = "12" and s = "11". The single-digit
        // months have no leading zero, which these entries check.
        const QString e = QString::number(2 * bim), s = QString::number(2 * bim - 1);
        // Names such as anexo1_bim1_mais and anexo1_bim6_liquidado; the prefix keeps them apart
        // from the b-based entries above.
        const std::string n = "anexo1_bim" + std::to_string(bim);
        // One fixed revenue condition and one fixed expense condition stand in for all lines in
        // these bimester-edge checks.
        const QString R = QStringLiteral("codre like '1113.05%'"), D = QStringLiteral("catec like '3.3%'");
        // Forecast increases up to the bimester's last month, for example <=12 for bim 6.
        add(n + "_mais", QStringLiteral("select sum(recalp.valor) as atualmais from recalp, recdis where ") + R +
                             QStringLiteral(" and recalp.valor>0 and recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<=") + e);
        // Receipts between s and e, for example months 1 to 2 for bim 1.
        add(n + "_bimestre", QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and ") +
                                 R + QStringLiteral(" and extract(month from receit.dtlan)>=") + s +
                                 QStringLiteral(" and extract(month from receit.dtlan)<=") + e);
        // Budget changes up to month e, in the same form as the anexo1_despesa _alteracao texts.
        add(n + "_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b, desdis a where ") + D +
                                  QStringLiteral(" and a.ficha=b.ficha and extract(month from b.dtlan)<=") + e);
        // Liquidation uses the kSemReserva form, so its trailing AND is followed directly by D.
        add(n + "_liquidado", QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f, despes d  where d.pkemp=f.pkemp and ") +
                                  kSemReserva + D + QStringLiteral(" and extract(month from f.datae)>=") + s +
                                  QStringLiteral(" and extract(month from f.datae)<=") + e);
        // Commitment uses the single-blank form, so between them both reserve forms occur once per
        // edge bimester.
        add(n + "_empenhado", QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + kComReserva + D +
                                  QStringLiteral(" and extract(month from d.datae)<=") + e +
                                  QStringLiteral(" and extract(month from d.datae)>=") + s);
    }

    // ---- annex 1B ----------------------------------------------------------
    for (const QString& ent : {QStringLiteral(" (F.EXTRA='N') AND ((V.CLASSE<>'A') or (V.CLASSE IS NULL))"),
                               QStringLiteral(" (F.EXTRA='N') AND (V.EMPRESA=3) ")}) {
        // Only the first condition mentions CLASSE, so it names the direct-administration entries
        // and the one filtering EMPRESA=3 names the entity entries.
        const std::string n = ent.contains(QLatin1String("CLASSE")) ? "anexo1b_direta" : "anexo1b_entidade";
        // Receipts joined to their revenue line, and to VINCODIGO on both the group and the code
        // of that line, within months S to E.
        add(n + "_receita", QStringLiteral("select sum(R.VAREC) as bimestre from RECEIT R  INNER JOIN RECDIS F ON F.FICHA=R.FICHA  INNER JOIN "
                                           "VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO WHERE ") +
                                ent + QStringLiteral(" and extract(month from R.DTLAN)>=") + S + QStringLiteral(" and extract(month from R.DTLAN)<=") + E);
        // Here VINCODIGO is matched on the commitment's own VINGRUPO and VINCODIGO (D), not on the
        // budget line's (F).
        add(n + "_empenho", QStringLiteral("SELECT SUM(D.VADEM) AS BIMESTRE FROM DESPES D INNER JOIN DESDIS F ON F.FICHA=D.FICHA INNER JOIN "
                                           "VINCODIGO V ON V.VINGRUPO=D.VINGRUPO AND V.VINCODIGO=D.VINCODIGO  WHERE ") +
                                kSemReserva + ent + QStringLiteral(" and extract(month from d.datae)>=") + S +
                                QStringLiteral(" and extract(month from d.datae)<=") + E);
        // The liquidation path is viewliq to DESPES by PKEMP, then DESDIS by FICHA, with VINCODIGO
        // matched through the budget line F.
        add(n + "_liquidacao", QStringLiteral("select sum(L.vadem) as empliqbimestre from viewliq L  INNER JOIN DESPES D ON D.PKEMP=L.PKEMP  "
                                              "INNER JOIN DESDIS F ON F.FICHA=D.FICHA  INNER JOIN VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND "
                                              "V.VINCODIGO=F.VINCODIGO WHERE ") +
                                   kSemReserva + ent + QStringLiteral(" and extract(month from L.DATAE)>=") + S +
                                   QStringLiteral(" and extract(month from L.DATAE)<=") + E);
    }
    // The direct administration's expense condition ends in a blank; with
    // the reserve setting on, the fragment is a single blank.
    {
        // The direct condition used in the loop above, but ending in a blank. Put after the
        // one-blank reserve fragment, it gives the exact spacing of the run's commitment and
        // liquidation texts.
        const QString ent = QStringLiteral(" (F.EXTRA='N') AND ((V.CLASSE<>'A') or (V.CLASSE IS NULL)) ");
        // Commitment text of the direct administration with the reserve setting on, which the loop
        // above does not produce.
        add("anexo1b_direta_empenho_com_reserva",
            QStringLiteral("SELECT SUM(D.VADEM) AS BIMESTRE FROM DESPES D INNER JOIN DESDIS F ON F.FICHA=D.FICHA INNER JOIN "
                           "VINCODIGO V ON V.VINGRUPO=D.VINGRUPO AND V.VINCODIGO=D.VINCODIGO  WHERE ") +
                kComReserva + ent + QStringLiteral(" and extract(month from d.datae)>=") + S +
                QStringLiteral(" and extract(month from d.datae)<=") + E);
        // The liquidation counterpart of the entry above, in the same blank-fragment form.
        add("anexo1b_direta_liquidacao_com_reserva",
            QStringLiteral("select sum(L.vadem) as empliqbimestre from viewliq L  INNER JOIN DESPES D ON D.PKEMP=L.PKEMP  "
                           "INNER JOIN DESDIS F ON F.FICHA=D.FICHA  INNER JOIN VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND "
                           "V.VINCODIGO=F.VINCODIGO WHERE ") +
                kComReserva + ent + QStringLiteral(" and extract(month from L.DATAE)>=") + S +
                QStringLiteral(" and extract(month from L.DATAE)<=") + E);
    }
    // Total receipts of non-extra (EXTRA='N') revenue lines up to month E. There are no VINCODIGO
    // joins, so it also counts lines without a link.
    add("anexo1b_receita_total",
        QStringLiteral("SELECT SUM(VAREC) VAREC FROM RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE RECDIS.EXTRA='N' AND "
                       "EXTRACT(MONTH FROM DTLAN)<=") + E);
    // Each receipt is weighted by 1 minus the number of VINCODIGO rows linked to its line. The
    // outer WHERE keeps only lines whose count is not 1, so a line with 0 links counts at +1 and
    // one with 2 links at -1. The LEFT JOIN keeps lines that have no receipts.
    add("anexo1b_receita_das_linhas_sem_vinculo_unico",
        QStringLiteral("SELECT SUM(R.VAREC * (1 - (SELECT COUNT(*) FROM VINCODIGO V WHERE V.VINGRUPO=F.VINGRUPO AND "
                       "V.VINCODIGO=F.VINCODIGO))) VAREC FROM RECDIS F LEFT JOIN RECEIT R ON R.FICHA=F.FICHA AND "
                       "EXTRACT(MONTH FROM R.DTLAN)<=") + E +
            QStringLiteral(" WHERE F.EXTRA='N' AND (SELECT COUNT(*) FROM VINCODIGO V WHERE V.VINGRUPO=F.VINGRUPO AND "
                           "V.VINCODIGO=F.VINCODIGO)<>1"));

    // ---- annex 2 -----------------------------------------------------------
    // The totals line's own condition matches no budget line.
    for (const QString& lc : {QStringLiteral(" FUNCAO='12'"), QStringLiteral(" FUNCAO='12' and SUBFUNCAO='361'"),
                              QStringLiteral(" FUNCAO='XX' and SUBFUNCAO='XXX'")}) {
        // The "XX" test must come first, because the totals condition also contains "SUB". Without
        // it, the totals condition would be named anexo2_subfuncao and collide with the real
        // subfunction entries.
        const std::string n = lc.contains(QLatin1String("XX")) ? "anexo2_totais"
                              : lc.contains(QLatin1String("SUB")) ? "anexo2_subfuncao" : "anexo2_funcao";
        // Budget of lines with the given function, and subfunction where one is given, with no
        // month filter.
        add(n + "_dotacao", QStringLiteral("select sum(dotac) as previsao from desdis where ") + lc);
        // Changes joined through desdis a. FUNCAO is unqualified, and desald holds no such column
        // in these texts, so it resolves to a.
        add(n + "_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b,desdis a where ") + lc +
                                  QStringLiteral(" and a.ficha=b.ficha and extract(month from b.dtlan)<=") + E);
        // desdis is joined as e, so the unqualified FUNCAO and SUBFUNCAO of lc resolve to it.
        add(n + "_liquidado", QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f  inner join despes d on d.pkemp=f.pkemp  "
                                             "inner join desdis e on e.ficha=d.ficha  where d.pkemp=f.pkemp and ") +
                                  kSemReserva + lc + QStringLiteral(" and extract(month from f.datae)>=") + S +
                                  QStringLiteral(" and extract(month from f.datae)<=") + E);
        // Commitments joined to desdis by ficha, so the function columns are available to the
        // condition.
        add(n + "_empenhado", QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  inner join desdis e on e.ficha=d.ficha  where ") +
                                  kSemReserva + lc + QStringLiteral(" and extract(month from d.datae)<=") + E +
                                  QStringLiteral(" and extract(month from d.datae)>=") + S);
    }

    // ---- annex 3 -----------------------------------------------------------
    const char* const rcl[] = {
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA where f.codre like '1%' and t.ADM IN ('D') AND T.TIPO <> '2' and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA where f.codre like '1%' and t.ADM IN ('I') and t.tipo in ('5') and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA where f.codre like '1%' and t.adm in ('I') and t.TIPO IN ('6') and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r  inner join recdis f on f.ficha=r.ficha  inner join tabempresa t on t.empresa = f.empresa  where f.codre like '1%' and t.adm in ('I')  and t.tipo not in ('5','6')  and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r  inner join recdis f on f.ficha=r.ficha where f.codre like '171%' and f.tipo='TI'  and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r  inner join recdis f on f.ficha=r.ficha where   ((substring(f.codre from 1 for 10) in ('1210.29.07','1210.29.08','1210.29.09','1210.29.10','1210.29.11','1210.29.12'))     or    (f.codre like '12%' and f.tipo='CS') ) and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha where   ((f.codre like '1210.46%') or (f.codre like '12%' and f.tipo='CF')) and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha where (f.codre like '1724%' and f.tipo='FU') and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha where (f.tipo='RP') and extract(month from r.dtlan)=",
        "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha where (f.tipo='OD') and extract(month from r.dtlan)=",
        "select sum(varec)as varec from receit inner join recdis on recdis.ficha=receit.ficha where (recdis.codre like '97%' OR recdis.codre like '95%') and extract(month from receit.dtlan)=",
        "select sum(varec)as VADEM from receit inner join recdis on recdis.ficha=receit.ficha where (recdis.codre like '97%' OR recdis.codre like '95%') and extract(month from receit.dtlan)=",
        "select sum(varec)as varec from receit inner join recdis on recdis.ficha=receit.ficha where recdis.codre like '1724%' and extract(month from receit.dtlan)=",
    };
    // Numbering for the annex 3 texts, each of which ends in "extract(month ...)=" awaiting a
    // month.
    i = 0;
    for (const char* q : rcl) {
        ++i;
        // The current-year run appends month 3.
        add("anexo3_q" + std::to_string(i), QString::fromUtf8(q) + QStringLiteral("3"));
        // The same text with month 12, on the previous year's database, named with the suffix
        // _anterior.
        add("anexo3_q" + std::to_string(i) + "_anterior", QString::fromUtf8(q) + QStringLiteral("12"), true);
    }

    // ---- annex 4 -----------------------------------------------------------
    const char* const prevRec[] = {
        "(codre like '1210.29.01%' or codre like '1210.29.03%' or codre like '1210.29.05%')",
        "(balco like '3236%')",
        "(codre like '1210.29.07%')",
        "(codre like '1210.29.09%')",
        "(codre like '1210.29.11%' or codre like '1210.29.12%')",
        "(codre like '13%' and tipo='PR')",
        "(codre like '1210.46%')",
        "(codre like '22%' and tipo='PR')",
        "((codre like '12%' and tipo='PR') and (codre not like '9%' and codre not like '1210.29.0%' and codre not like '1210.29.11%' and codre not like '1210.29.12%'))",
        "(f.tipo='PR' and f.codre not like '1210.29.01%'  and f.codre not like '1210.29.02%'  and f.codre not like '1210.29.03%'  and f.codre not like '13%'  and f.codre not like '22%'  and f.codre not like '9%'   and f.codre not like '1210.46%' )",
    };
    // Forecast conditions mix bare columns with f.-qualified ones, for example the last condition
    // uses only f. columns.
    i = 0;
    for (const char* c : prevRec) {
        const QString C = QString::fromUtf8(c);
        const std::string n = "anexo4_receita_" + std::to_string(++i);
        // Every statement of this loop aliases recdis as f, so both bare and f. column names in
        // the conditions resolve.
        add(n + "_previsao", QStringLiteral("select sum(f.totor) as previsao from recdis f where ") + C);
        // Forecast increases through recalp a joined to f, up to month E.
        add(n + "_mais", QStringLiteral("select sum(a.valor) as atualmais from recalp a inner join recdis f on f.ficha=a.ficha where ") + C +
                             QStringLiteral(" and a.valor>0 and extract(month from a.dtlan)<=") + E);
        // Forecast reductions, the same join with a.valor<0.
        add(n + "_menos", QStringLiteral("select sum(a.valor) as atualmenos from recalp a inner join recdis f on f.ficha=a.ficha where ") + C +
                              QStringLiteral(" and a.valor<0 and extract(month from a.dtlan)<=") + E);
        // Receipts of the bimester, months S to E.
        add(n + "_bimestre", QStringLiteral("select sum(r.varec) as bimestre from receit r inner join recdis f on f.ficha=r.ficha where ") + C +
                                 QStringLiteral(" and extract(month from r.dtlan)>=") + S + QStringLiteral(" and extract(month from r.dtlan)<=") + E);
    }
    // The conditions use d.catec together with f.tipo, so every statement below must supply both
    // aliases.
    const char* const prevDes[] = {
        "(d.catec like '3.1.90.01%' and f.tipo='PR')",
        "(d.catec like '3.1.90.03%' and f.tipo='PR')",
        "(d.catec like '3.1.90.05%' and f.tipo='PR')",
        "(d.catec not like '3.1.90.01%' and d.catec not like '3.1.90.03%' and d.catec not like '3.1.90.05%' and  f.tipo='PR')",
    };
    // Expense entries of annex 4 start again at anexo4_despesa_1.
    i = 0;
    for (const char* c : prevDes) {
        const QString C = QString::fromUtf8(c);
        const std::string n = "anexo4_despesa_" + std::to_string(++i);
        // desdis is joined to itself on ficha only to provide both aliases d and f; each budget
        // line matches only itself.
        add(n + "_dotacao", QStringLiteral("select sum(d.dotac) as previsao from desdis d inner join desdis f on f.ficha=d.ficha where ") + C);
        // Again desdis appears as both f and d, both joined on the same ficha.
        add(n + "_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b inner join desdis f on f.ficha=b.ficha inner join "
                                             "desdis d on f.ficha=d.ficha where ") + C +
                                  QStringLiteral(" and extract(month from b.dtlan)<=") + E);
        // Here d is despes, not desdis, so d.catec reads the commitment's category while f.tipo
        // reads the budget line's type.
        add(n + "_liquidado", QStringLiteral("select sum(l.vadem) as empliqbimestre from viewliq l inner join despes d on d.pkemp=l.pkemp inner "
                                             "join desdis f on f.ficha=d.ficha where ") +
                                  kSemReserva + C + QStringLiteral(" and extract(month from l.datae)>=") + S +
                                  QStringLiteral(" and extract(month from l.datae)<=") + E);
        // As in the liquidation text, d is despes and f its budget line. The month bounds come in
        // the order <=E then >=S.
        add(n + "_empenhado", QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d inner join desdis f on f.ficha=d.ficha where ") +
                                  kSemReserva + C + QStringLiteral(" and extract(month from d.datae)<=") + E +
                                  QStringLiteral(" and extract(month from d.datae)>=") + S);
    }
    // Receipts up to month E under a mixed OR/AND condition on code, type and EXTRA, in the form
    // the run sends.
    add("anexo4_fin_rec_00010", QStringLiteral("Select sum(r.varec) as total from receit r inner join recdis f on f.ficha=r.ficha where ((f.codre like '121%') or (f.TIPO='PR') and f.extra='N')   and extract(month from r.dtlan)<=") + E);
    // Receipts of extra (EXTRA='S') lines with type PR. The LEFT JOIN keeps receipts whose line is
    // missing, but then f.extra is null and the WHERE drops them.
    add("anexo4_fin_rec_00020", QStringLiteral("Select sum(varec) as total from receit r left join recdis f on f.ficha=r.ficha where (f.extra='S') and (f.TIPO='PR')  and extract(month from r.dtlan)<=") + E);
    // Opening balances of PR accounts. There is no month filter, so the figure is the same in
    // every bimester.
    add("anexo4_fin_rec_00040", QStringLiteral("Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco like '31110%') "));
    // Opening balances of PR accounts outside both the 31110 and 3114 prefixes.
    add("anexo4_fin_rec_00050", QStringLiteral("Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco not like '31110%' and  descon.balco not like '3114%') "));
    // Opening balances of PR accounts under 3114.
    add("anexo4_fin_rec_00060", QStringLiteral("Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco like '3114%') "));
    // Payments through viewvapag of non-extra PR lines, up to month E.
    add("anexo4_fin_des_00010", QStringLiteral("Select sum(v.vapag) as total from viewvapag v inner join desdis f on f.ficha=v.ficha where f.EXTRA='N' and f.tipo='PR'  and extract(month from v.dtpag)<=") + E);
    // Payments of extra PR lines, up to month E.
    add("anexo4_fin_des_00020", QStringLiteral("Select sum(v.vapag) as total from viewvapag v  inner join desdis f on f.ficha=v.ficha  where (f.tipo='PR')  and (f.extra='S')  and extract(month from v.dtpag)<=") + E);
    // Amounts still payable as returned by calcula_apagar for a fixed day, limited to non-extra PR
    // lines.
    add("anexo4_fin_des_00030", QStringLiteral("Select sum(apagar)AS TOTAL from calcula_apagar('31.12.2006') v inner join desdis on desdis.ficha=v.ficha WHERE desdis.extra='N' AND DESDIS.tipo='PR' "));
    // Cash movement net of debits (credi minus debit) on PR accounts under 31110, up to month E.
    add("anexo4_fin_des_00050", QStringLiteral("Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco like '31110%') and (c.tipo='PR')  and extract(month from o.dtlan)<=") + E);
    // The same movement for PR accounts outside 31110 and 3114.
    add("anexo4_fin_des_00060", QStringLiteral("Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco not like '31110%'  and c.balco not like '3114%') and (c.tipo='PR')  and extract(month from o.dtlan)<=") + E);
    // The same movement for PR accounts under 3114.
    add("anexo4_fin_des_00070", QStringLiteral("Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco like '3114%') and (c.tipo='PR')  and extract(month from o.dtlan)<=") + E);
    // Whole revenue lines of type PR; the test only needs at least one to exist.
    add("anexo4_regime_rec", QStringLiteral("select * from RECDIS WHERE TIPO='PR'"));
    // Whole expense lines of type PR.
    add("anexo4_regime_des", QStringLiteral("select * from DESDIS WHERE TIPO='PR'"));

    // ---- annex 5 -----------------------------------------------------------
    add("anexo5_receita_previsao", QStringLiteral("select sum(totor) as previsao from recdis where (codre like '21%' or codre like '1325%' or codre like'23%' or codre like'22%')"));
    // Budget of the deduction categories. The '_' in the LIKE patterns matches any single
    // character, so '4.5.__.66%' accepts any two-character group.
    add("anexo5_despesa_deducoes", QStringLiteral("select sum(dotac) as previsao from desdis where (catec like '4.6%' or catec like '4.5.__.66%' or catec like '4.5.__.64%')"));
    // Budget changes of categories under 9.9 up to month E.
    add("anexo5_despesa_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b inner join desdis f on f.ficha=b.ficha where (catec like '9.9.%') and extract(month from b.dtlan)<=") + E);
    // The kSemReserva fragment is followed directly by the parenthesised condition, with no blank
    // in between.
    add("anexo5_despesa_liquidado", QStringLiteral("select sum(l.vadem) as empliqbimestre from viewliq l inner join despes d on d.pkemp=l.pkemp  where ") +
                                        kSemReserva + QStringLiteral("(catec like '4.5.__.66%') and extract(month from l.datae)>=") + S +
                                        QStringLiteral(" and extract(month from l.datae)<=") + E);
    // The blank reserve form on the previous year's database, for months S to E.
    add("anexo5_despesa_liquidado_anterior", QStringLiteral("select sum(l.vadem) as bimestre from viewliq l inner join despes d on d.pkemp=l.pkemp  where ") +
                                                 kComReserva + QStringLiteral("(catec like '3%') and extract(month from l.datae)>=") + S +
                                                 QStringLiteral(" and extract(month from l.datae)<=") + E, true);
    // Commitments under 3.2 within the bimester, in the kSemReserva form.
    add("anexo5_despesa_empenhado", QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + kSemReserva +
                                        QStringLiteral("(catec like '3.2%') and extract(month from d.datae)<=") + E +
                                        QStringLiteral(" and extract(month from d.datae)>=") + S);
    // Positive changes with IE=3 up to month E.
    add("anexo5_saldos_anteriores", QStringLiteral("select sum(valor) as VALOR from desald where valor>0 and IE=3 and extract(month from dtlan)<=") + E);
    // The same changes limited to the bimester, months S to E.
    add("anexo5_saldos_anteriores_bim", QStringLiteral("select sum(valor) as TOTAL from desald  where valor>0 and IE=3 and extract(month from dtlan)>=") + S +
                                            QStringLiteral(" and extract(month from dtlan)<=") + E);
    // Debt balance over three account prefixes, with no month filter, on the previous year's
    // database.
    add("anexo5_divida_anterior", QStringLiteral("Select Sum(CREDI)-Sum(DEBIT) as Total from condia where balco LIKE '341%' OR (balco LIKE '3421%' or balco like '3422%')"), true);
    // The same balance, with the prefixes parenthesised, up to month E in the current year.
    add("anexo5_divida_bim", QStringLiteral("Select (sum(CREDI) - sum(DEBIT)) as Total from CONDIA  where (balco like '341%' OR (balco like '3421%' or balco like '3422%')) and  extract(Month from datae)<=") + E);
    // Opening balance of all accounts, with no filter.
    add("anexo5_disponivel_anterior", QStringLiteral("Select Sum(SALDOINICIAL)as Total from DESCON "));
    // Net cash movement of all accounts up to month E.
    add("anexo5_disponivel_bim", QStringLiteral("Select (sum(CREDI)-sum(DEBIT)) as Total from ORDCAI  WHERE  extract(Month from dtlan)<=") + E);
    // Receivables: debits minus credits under 313, limited to IE 1, 2 or 3.
    add("anexo5_haveres_anterior", QStringLiteral("Select Sum(DEBIT)-Sum(CREDI) as Total from CONDIA WHERE (BALCO LIKE '313%') AND (IE=1 OR IE=2 OR IE=3)"));
    // Receivables under 313 up to month E, without the IE filter.
    add("anexo5_haveres_bim", QStringLiteral("Select (sum(DEBIT)-sum(CREDI)) as Total from CONDIA  WHERE BALCO LIKE '313%' and extract(Month from datae)<=") + E);
    // Carried-over payables: credits minus debits under 3211, for IE 1 to 3.
    add("anexo5_restos_anterior", QStringLiteral("Select Sum(CREDI)-Sum(DEBIT) as Total from CONDIA WHERE (BALCO LIKE '3211%') AND (IE=1 OR IE=2 OR IE=3)"));
    // Amounts payable from calcula_apagar for a fixed day, limited to lines under 3211.
    add("anexo5_restos_bim", QStringLiteral("SELECT SUM(APAGAR) Total FROM CALCULA_APAGAR('30.04.2006') A INNER JOIN DESDIS ON DESDIS.FICHA=A.FICHA WHERE BALCO LIKE '3211%' "));
    // Receipts of type PV on the previous year's database, with no month filter.
    add("anexo5_privatizacao_anterior", QStringLiteral("Select Sum(VAREC) as Total from RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE RECDIS.TIPO='PV'"), true);
    // Receipts of type PV filtered on DTREC up to month E, while most other receipt texts filter
    // on DTLAN.
    add("anexo5_privatizacao_bim", QStringLiteral("Select sum(VAREC) as Total from RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA  WHERE RECDIS.TIPO='PV' AND extract(Month from RECEIT.DTREC)<=") + E);
    // Previous-year balance with a LIKE pattern that has no wildcard, as the run sends it.
    add("anexo5_passivos_anterior", QStringLiteral("Select (sum(credi)-Sum(debit)) as total from condia where balco like '8888' and (ie=1 or ie=2 or ie=3)"), true);
    // Current-year balance under the 8888 prefix up to month E.
    add("anexo5_passivos_bim", QStringLiteral("Select sum(credi)-sum(debit) as total from condia where balco like '8888%' and extract(month from datae)<=") + E);
    // Amounts payable from calcula_apagar for a later fixed day, limited to lines under 3211.
    add("anexo5_restos_dezembro", QStringLiteral("SELECT SUM(APAGAR) Total FROM CALCULA_APAGAR('31.12.2006') A INNER JOIN DESDIS ON DESDIS.FICHA=A.FICHA WHERE BALCO LIKE '3211%' "));
    // The text of anexo5_saldos_anteriores run on the previous year's database.
    add("anexo5_saldos_anteriores_anterior", QStringLiteral("select sum(valor) as VALOR from desald where valor>0 and IE=3 and extract(month from dtlan)<=") + E, true);
    // Every revenue and expense condition of both year layouts in every
    // statement of the lines, on both years' databases.
    const char* const receitas5[] = {
        "(codre like '1%' or codre like '97%' OR codre like '95%')", "(codre like '2%')",
        "(codre like '21%' or codre like '1325%' or codre like'23%')",
        "(codre like '21%' or codre like '1325%' or codre like'23%' or codre like'22%')",
        "(codre like '21%')", "(codre like '1325%')", "(codre like '23%')", "(codre like '22%')",
    };
    // Own counter, so annex 5 revenue entries are numbered independently of i.
    int r5 = 0;
    // Five statements per condition: the first four on the current year, the fifth a repeat of
    // _bimestre on the previous year.
    for (const char* c : receitas5) {
        const QString F = QString::fromUtf8(c);
        const std::string n = "anexo5_receita_" + std::to_string(++r5);
        add(n + "_previsao", QStringLiteral("select sum(totor) as previsao from recdis where ") + F);
        add(n + "_mais", QStringLiteral("select sum(a.valor) as atualmais from recalp a inner join recdis f on f.ficha=a.ficha where ") + F +
                             QStringLiteral(" and a.valor>0 and extract(month from a.dtlan)<=") + E);
        add(n + "_menos", QStringLiteral("select sum(a.valor) as atualmenos from recalp a inner join recdis f on f.ficha=a.ficha where ") + F +
                              QStringLiteral(" and a.valor<0 and extract(month from a.dtlan)<=") + E);
        // Built once so that both runs, current and previous year, send exactly the same text.
        const QString bim = QStringLiteral("select sum(r.varec) as bimestre from receit r inner join recdis f on f.ficha=r.ficha where ") + F +
                            QStringLiteral(" and extract(month from r.dtlan)>=") + S + QStringLiteral(" and extract(month from r.dtlan)<=") + E;
        // Same text, current year.
        add(n + "_bimestre", bim);
        // Same text, previous year's database.
        add(n + "_bimestre_anterior", bim, true);
    }
    // Expense conditions of annex 5, in the same pattern-matching form as the deduction categories
    // above.
    const char* const despesas5[] = {
        "(catec like '3%')", "(catec like '3.2%')", "(catec like '4%')",
        "(catec like '4.6%' or catec like '4.5.__.66%' or catec like '4.5.__.64%')", "(catec like '4.6%')",
        "(catec like '4.5.__.66%')", "(catec like '4.5.__.64%')", "(catec like '9.9.%')",
    };
    // Own counter for annex 5 expense entries.
    int d5 = 0;
    for (const char* c : despesas5) {
        const QString F = QString::fromUtf8(c);
        const std::string n = "anexo5_despesa_" + std::to_string(++d5);
        // Budget with no month filter.
        add(n + "_previsao", QStringLiteral("select sum(dotac) as previsao from desdis where ") + F);
        // Changes through desald b joined to desdis f, up to month E.
        add(n + "_alteracao", QStringLiteral("select sum(b.valor) as atualmais from desald b inner join desdis f on f.ficha=b.ficha where ") + F +
                                  QStringLiteral(" and extract(month from b.dtlan)<=") + E);
        // Both reserve forms again, each giving three entries per condition.
        for (const QString& reserva : {kSemReserva, kComReserva}) {
            // Suffix chosen by content, as in the annex 1 loop.
            const std::string r = reserva == kComReserva ? "_com_reserva" : "_sem_reserva";
            // Liquidations of the bimester in the current year.
            add(n + "_liquidado" + r, QStringLiteral("select sum(l.vadem) as empliqbimestre from viewliq l inner join despes d on d.pkemp=l.pkemp  where ") +
                                          reserva + F + QStringLiteral(" and extract(month from l.datae)>=") + S +
                                          QStringLiteral(" and extract(month from l.datae)<=") + E);
            // Commitments of the bimester in the current year.
            add(n + "_empenhado" + r, QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + reserva + F +
                                          QStringLiteral(" and extract(month from d.datae)<=") + E +
                                          QStringLiteral(" and extract(month from d.datae)>=") + S);
            // The liquidation text aliased as bimestre instead, run on the previous year's
            // database.
            add(n + "_anterior" + r, QStringLiteral("select sum(l.vadem) as bimestre from viewliq l inner join despes d on d.pkemp=l.pkemp  where ") +
                                         reserva + F + QStringLiteral(" and extract(month from l.datae)>=") + S +
                                         QStringLiteral(" and extract(month from l.datae)<=") + E, true);
        }
    }

    // ---- annex 6 -----------------------------------------------------------
    add("anexo6_poder", QStringLiteral("SELECT NOME FROM TABPODER WHERE PODER='01' AND UPPER(NOME) LIKE '%LEGIS%'"));
    // Selectable procedure called with a letter and two day bounds. The test only needs it to
    // return at least one row.
    add("anexo6_restos", QStringLiteral("SELECT * FROM STN_ANX06_440('P','01.03.2006','30.04.2006')"));
    // The same procedure with the letter 'O' and other bounds.
    add("anexo6_restos_orgaos", QStringLiteral("SELECT * FROM STN_ANX06_440('O','01.01.2004','29.02.2004')"));
    // The same procedure with bounds covering the last bimester.
    add("anexo6_restos_bimestre6", QStringLiteral("SELECT * FROM STN_ANX06_440('P','01.11.2006','31.12.2006')"));
    // Grouped columns of STN_ANX06_440_VINC, each one wrapped in parentheses and aliased to its
    // own name.
    add("anexo6_vinculos", QStringLiteral("SELECT GRP,NOME,(RP_ANT) RP_ANT,(RP_EXER) RP_EXER, (NP_EXER) NP_EXER, (DIS_FIN) DIS_FIN, (N_INSCR) N_INSCR FROM STN_ANX06_440_VINC"));

    // ---- annex 7 -----------------------------------------------------------
    {
        // Written month first, as this annex's text passes them.
        const QString start = QStringLiteral("03/01/2006"), end = QStringLiteral("04/30/2006");
        // Six scalar subqueries in the SELECT list of one query over CADCLI. It yields one row per
        // CADCLI row, so it needs at least one client row even when the sums are empty.
        add("anexo7_valores",
            QStringLiteral("SELECT (SELECT SUM(TOTOR) FROM RECDIS WHERE CODRE LIKE '21%') AS PREV_INICIAL,(SELECT SUM(RECALP.VALOR) FROM RECALP "
                           "INNER JOIN RECDIS ON RECDIS.FICHA=RECALP.FICHA WHERE (RECDIS.CODRE LIKE '21%') AND RECALP.DTLAN<='") + end +
                QStringLiteral("') AS ALTERACAO,(SELECT SUM(RECEIT.VAREC) FROM RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE "
                               "(RECDIS.CODRE LIKE '21%') AND RECEIT.DTLAN<='") + end +
                QStringLiteral("') AS OP_EXERC,(SELECT SUM(VIEWLIQ.VADEM) FROM VIEWLIQ INNER JOIN DESPES ON DESPES.PKEMP=VIEWLIQ.PKEMP WHERE "
                               "VIEWLIQ.DATAE BETWEEN '") + start + QStringLiteral("' AND '") + end +
                QStringLiteral("' AND (DESPES.CATEC LIKE '4%')) AS DESP_LIQ,(SELECT SUM(VIEWLIQ.VADEM) FROM VIEWLIQ INNER JOIN DESPES ON "
                               "DESPES.PKEMP=VIEWLIQ.PKEMP WHERE DESPES.TIPO='IC' AND (DESPES.CATEC LIKE '4.4.50%' OR DESPES.CATEC LIKE "
                               "'4.4.60%' OR DESPES.CATEC LIKE '4.5.50%') AND VIEWLIQ.DATAE BETWEEN '") + start + QStringLiteral("' AND '") + end +
                QStringLiteral("') AS DC_INC_I,(SELECT SUM(VIEWLIQ.VADEM) FROM VIEWLIQ INNER JOIN DESPES ON DESPES.PKEMP=VIEWLIQ.PKEMP WHERE "
                               "DESPES.TIPO='IF' AND (DESPES.CATEC LIKE '4.4.50%' OR DESPES.CATEC LIKE '4.4.60%' OR DESPES.CATEC LIKE "
                               "'4.5.50%') AND VIEWLIQ.DATAE BETWEEN '") + start + QStringLiteral("' AND '") + end +
                QStringLiteral("') AS DC_INC_II FROM CADCLI"));
    }

    // ---- personnel-expense annex (ANX10 conditions) -----------------------
    const QString E10 = QStringLiteral("SELECT SUM(VADEM) VADEM FROM DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE EXTRACT(MONTH FROM DATAE)=");
    // Shuts out entities with TIPO = 2. It ends in " AND " so that a line condition can follow
    // directly.
    const QString C10 = QStringLiteral(" AND DESDIS.EMPRESA NOT IN (SELECT TABEMPRESA.EMPRESA FROM TABEMPRESA WHERE TABEMPRESA.TIPO = 2) AND ");
    // Conditions on the commitment alias H. DESDIS columns come from the join in E10.
    const char* const anx10[] = {
        "H.CATEGORIA='0' ",
        "H.CATEC LIKE '3.1.__.11%'",
        "H.CATEC LIKE '3.1.__.91%' AND (H.TIPO <> 'DJ' OR H.TIPO IS NULL)",
        "((H.CATEC LIKE '3.1%' AND H.ELEMENTO NOT IN ('11','34','13','01','03','09') AND NOT (H.CATEC LIKE '3.1.__.91%' AND (H.TIPO <> 'DJ' OR H.TIPO IS NULL))) OR (UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%' AND H.ELEMENTO=47))",
        "H.CATEC LIKE '3.1.__.94%' AND H.TIPO='ID'",
        "(H.CATEC LIKE '3.1.__.01%' OR H.CATEC LIKE '3.1.__.03%' ) AND DESDIS.TIPO='PR'",
    };
    // The numbering starts at 0 here and continues into the next loop.
    i = 0;
    for (const char* f : anx10) {
        // The increment comes first, so the first condition's entries are numbered 1.
        ++i;
        // Current year, month 3, with the C10 exclusion in front of the condition.
        add("anexo10_despesa_" + std::to_string(i), E10 + QStringLiteral("3") + C10 + QString::fromUtf8(f));
        // Previous year, month 11, with no C10: the condition is joined only by " AND ", the form
        // named _camara.
        add("anexo10_despesa_" + std::to_string(i) + "_camara", E10 + QStringLiteral("11") + QStringLiteral(" AND ") + QString::fromUtf8(f), true);
    }
    // The rest of the catalogue's conditions, as the executive's run sends them.
    const char* const anx10Resto[] = {
        "H.CATEC LIKE '3.1.__.34%'",
        "H.CATEC LIKE '3.1.__.13%'",
        "H.CATEC LIKE '3.1.__.01%'",
        "H.CATEC LIKE '3.1.__.03%'",
        "H.CATEC LIKE '3.1.__.09%'",
        "H.CATEC LIKE '3.1.__.94%' AND H.TIPO='DV'",
        "H.CATEC LIKE '3.1.__.91%' AND H.TIPO='DJ'",
        "H.CATEC LIKE '3.1.__.01%' AND DESDIS.TIPO='PR'",
        "H.CATEC LIKE '3.1.__.03%' AND DESDIS.TIPO='PR'",
        "H.CATEC LIKE '3.1.__.05%' AND DESDIS.TIPO='PR'",
    };
    // i keeps running from the previous loop, so these entries are numbered 7 to 16. Resetting it
    // would repeat the names above and break the instantiation.
    for (const char* f : anx10Resto) {
        ++i;
        // Each is run once, on the previous year's database, with month 12 and the C10 exclusion.
        add("anexo10_despesa_" + std::to_string(i), E10 + QStringLiteral("12") + C10 + QString::fromUtf8(f), true);
    }
    // Payments in month 12 on lines under 3236, on the previous year's database.
    add("anexo10_pagamentos_camara", QStringLiteral("SELECT SUM(VAPAG) VADEM FROM VIEWVAPAG H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE EXTRACT(MONTH FROM DTPAG)=") +
                                         QStringLiteral("12 AND DESDIS.BALCO LIKE '3236%' "), true);
    // Contributions received in month 5 under a code or type condition, on the current year.
    add("anexo10_contribuicoes", QStringLiteral("SELECT SUM(VAREC) VADEM FROM RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE EXTRACT(MONTH FROM DTLAN)=") +
                                     QStringLiteral("5AND (CODRE LIKE '1210.29.07%' OR (CODRE LIKE '12%' AND (TIPO='CS' OR TIPO='CP' OR TIPO='CI')))"));
    // Payments in month 7 with the C10 exclusion before the account condition.
    add("anexo10_pagamentos", QStringLiteral("SELECT SUM(VAPAG) VADEM FROM VIEWVAPAG H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE EXTRACT(MONTH FROM DTPAG)=") +
                                  QStringLiteral("7") + C10 + QStringLiteral("DESDIS.BALCO LIKE '3236%' "));

    // ---- fiscal management report -----------------------------------------
    add("gestao_apagar",
        QStringLiteral("SELECT A.*,B.DATAE,B.TPEM,B.EVGRUPO,B.EVCODIGO,B.HISTO,B.DOCUM,B.VENCI,B.PRODU,B.IE,B.DTLIQ,B.LICIT,B.PROC,B.REQUI,"
                       "B.NUMLIC, B.CODLO_ANT, B.CFPRO_ANT, B.CATEC_ANT,C.CFPRO,C.CODLO,C.TIPO AS TIPOFICHA,C.EXTRA,C.BALCO FROM "
                       "CALCULA_APAGAR('04/30/2006') A INNER JOIN DESPES B ON B.PKEMP=A.PKEMP INNER JOIN DESDIS C ON C.FICHA=A.FICHA ORDER BY B.NEMPG "));
    // Variant that casts PRODU to VARCHAR in WIN1252, adds NEMPG as ORDEM_NEMPG and has no ORDER
    // BY.
    add("gestao_apagar_descricao_como_texto",
        QStringLiteral("SELECT A.*,B.DATAE,B.TPEM,B.EVGRUPO,B.EVCODIGO,B.HISTO,B.DOCUM,B.VENCI,CAST(B.PRODU AS VARCHAR(32765) CHARACTER SET "
                       "WIN1252) AS PRODU,B.IE,B.DTLIQ,B.LICIT,B.PROC,B.REQUI,B.NUMLIC, B.CODLO_ANT, B.CFPRO_ANT, B.CATEC_ANT,C.CFPRO,"
                       "C.CODLO,C.TIPO AS TIPOFICHA,C.EXTRA,C.BALCO,B.NEMPG AS ORDEM_NEMPG FROM CALCULA_APAGAR('04/30/2006') A INNER "
                       "JOIN DESPES B ON B.PKEMP=A.PKEMP INNER JOIN DESDIS C ON C.FICHA=A.FICHA "));
    // Balance under 341 up to month 8, a bound fixed in the text rather than derived from b.
    add("gestao_banco", QStringLiteral("SELECT SUM(CREDI) - SUM(DEBIT) SALDO FROM CONDIA WHERE BALCO LIKE '341%' AND EXTRACT(MONTH FROM DATAE)<=8"));
    // Previous-balance form with IE 1 to 3, with no month filter.
    add("gestao_banco_anterior", QStringLiteral("SELECT SUM(CREDI)- SUM(DEBIT) AS SALDO FROM CONDIA WHERE BALCO LIKE '3822%' AND IE IN (1,2,3)"));
    // Net movement of accounts under 3111. With the LEFT JOIN, a movement whose account is missing
    // has a null BALCO and is dropped by the WHERE.
    add("gestao_caixa", QStringLiteral("SELECT (SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT)) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA WHERE DESCON.BALCO LIKE '3111%'"));
    // The same for 3112.
    add("gestao_bancos", QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA WHERE DESCON.BALCO LIKE '3112%'"));
    // The first day of the year is selected by month = 1 and day = 1, for accounts under 3113.
    add("gestao_bancos_1jan", QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA  WHERE EXTRACT(MONTH FROM ORDCAI.DTLAN)=1 AND EXTRACT(DAY FROM ORDCAI.DTLAN)=1 AND DESCON.BALCO LIKE '3113%'"));
    // Net movement of all accounts, with no filter.
    add("gestao_total", QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA"));
    // Movement of the first day of the year across all accounts.
    add("gestao_total_1jan", QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA  WHERE EXTRACT(MONTH FROM ORDCAI.DTLAN)=1 AND EXTRACT(DAY FROM ORDCAI.DTLAN)=1"));
    // Commitments on lines under 3211, in the blank reserve form.
    add("gestao_restos_anterior", QStringLiteral("SELECT SUM(VADEM) AS SALDO FROM DESPES LEFT JOIN DESDIS ON DESDIS.FICHA=DESPES.FICHA WHERE DESDIS.BALCO LIKE '3211%'"));
    // The fiscal management report's texts as its run builds them: every
    // account prefix, both columns, and both forms of the reserve setting.
    add("gestao_restos_anterior_sem_reserva",
        QStringLiteral("SELECT SUM(VADEM) AS SALDO FROM DESPES LEFT JOIN DESDIS ON DESDIS.FICHA=DESPES.FICHA WHERE (DESPES.TPEM<>'RD') "
                       "AND (COALESCE(DESPES.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) AND DESDIS.BALCO LIKE '3211%'"));
    // The apagar query for a later fixed day, with the kSemReserva condition written out using
    // alias B.
    add("gestao_apagar_dezembro_sem_reserva",
        QStringLiteral("SELECT A.*,B.DATAE,B.TPEM,B.EVGRUPO,B.EVCODIGO,B.HISTO,B.DOCUM,B.VENCI,B.PRODU,B.IE,B.DTLIQ,B.LICIT,B.PROC,"
                       "B.REQUI,B.NUMLIC, B.CODLO_ANT, B.CFPRO_ANT, B.CATEC_ANT,C.CFPRO,C.CODLO,C.TIPO AS TIPOFICHA,C.EXTRA,C.BALCO FROM "
                       "CALCULA_APAGAR('12/31/2006') A INNER JOIN DESPES B ON B.PKEMP=A.PKEMP INNER JOIN DESDIS C ON C.FICHA=A.FICHA "
                       "WHERE (B.TPEM<>'RD') AND (COALESCE(B.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) "
                       "ORDER BY B.NEMPG "));
    // Each prefix gives two entries, gestao_banco_<prefix> and gestao_banco_anterior_<prefix>.
    // Neither collides with gestao_banco or gestao_banco_anterior above.
    for (const char* p : {"3822", "3833", "3841", "341", "3241"}) {
        // The prefixes are plain ASCII, so Latin-1 conversion keeps them unchanged.
        const QString P = QString::fromLatin1(p);
        // Balance up to month 12 for this prefix.
        add("gestao_banco_" + std::string(p),
            QStringLiteral("SELECT SUM(CREDI) - SUM(DEBIT) SALDO FROM CONDIA WHERE BALCO LIKE '") + P + QStringLiteral("%' AND EXTRACT(MONTH FROM DATAE)<=12"));
        // Balance for IE 1 to 3 with no month filter.
        add("gestao_banco_anterior_" + std::string(p),
            QStringLiteral("SELECT SUM(CREDI)- SUM(DEBIT) AS SALDO FROM CONDIA WHERE BALCO LIKE '") + P + QStringLiteral("%' AND IE IN (1,2,3)"));
    }
    // Net movement of accounts under each prefix, named gestao_caixa_<prefix>.
    for (const char* p : {"3113", "3121", "3114"}) {
        const QString P = QString::fromLatin1(p);
        // Same form as gestao_caixa, with the prefix spliced into the LIKE pattern.
        add("gestao_caixa_" + std::string(p),
            QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA WHERE DESCON.BALCO LIKE '") + P + QStringLiteral("%'"));
    }
    // 3121 and 3114 also appear in the loop above, but the names differ by "1jan_", so they stay
    // unique.
    for (const char* p : {"3115", "3112", "3121", "3114"}) {
        const QString P = QString::fromLatin1(p);
        // Same form as gestao_total_1jan, limited to accounts under the prefix.
        add("gestao_caixa_1jan_" + std::string(p),
            QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA  WHERE EXTRACT(MONTH FROM ORDCAI.DTLAN)=1 AND EXTRACT(DAY FROM ORDCAI.DTLAN)=1 AND DESCON.BALCO LIKE '") + P + QStringLiteral("%'"));
    }
    // Moved out by value, then handed to ValuesIn.
    return t;
}

// Adds one shared connection per database to the parameterised fixture, so the many entries do not
// each open their own.
class QuotedSqlTest : public ::testing::TestWithParam<QuotedSql> {
protected:
    // Opens a connection on first use and keeps it until the program ends. Every test passing the
    // same flag reuses it.
    static SqlConnection& conn(bool prev)
    {
        // Keyed by the prev flag, so the map holds at most two connections, one for each year's
        // database.
        static std::map<bool, std::unique_ptr<SqlConnection>> conns;
        // operator[] creates an empty unique_ptr the first time each key is asked for, which the
        // check below then fills.
        auto& c = conns[prev];
        // Runs once per key. Later calls skip the setup and return the connection already opened.
        if (!c) {
            // Both databases come from the one shared environment, so the current and previous
            // years belong to the same generated set.
            const TestEnv& env = sharedTestEnv();
            // Owned by the map and destroyed with it.
            c = std::make_unique<SqlConnection>();
            // Picks the previous year's database only when the entry's prev flag is true.
            c->params().database = prev ? env.previousDatabase() : env.database();
            // Same user name as the first test file uses for its connections.
            c->params().userName = QStringLiteral("KRDBRIX8");
            // Opening happens inside the test that first needs it, so a failure to open is
            // reported in that test.
            c->open();
        }
        // A reference into the map; it stays valid because the map outlives every test.
        return *c;
    }
};

// Generated once per table entry; the name after the slash is the entry's name.
TEST_P(QuotedSqlTest, RunsAndReturnsARow)
{
    // The entry this instance was created with.
    const QuotedSql& q = GetParam();
    // Receives the rows of the statement.
    ClientDataSet ds;
    // Only SqlError is caught here. It becomes a test failure that shows the full statement text.
    try {
        // Runs the text unchanged on the database the entry's flag selects.
        conn(q.prev).select(q.sql, ds);
    } catch (const SqlError& e) {
        // FAIL() returns from the test, so the row count check below is skipped for a statement
        // that failed to run.
        FAIL() << e.what() << "\nSQL: " << q.sql.toStdString();
    }
    // Checked after the select; an empty result fails with the statement text printed.
    EXPECT_GE(ds.recordCount(), 1) << q.sql.toStdString();
}

// The test name is the entry's own name, so duplicate names or names with other characters make
// the instantiation fail.
INSTANTIATE_TEST_SUITE_P(Database, QuotedSqlTest, ::testing::ValuesIn(quotedSqlTable()),
                         [](const ::testing::TestParamInfo<QuotedSql>& info) { return info.param.name; });

// A few figures that must not be empty in a generated year, so the reports
// have something to show.
TEST(QuotedSqlFigures, GeneratedYearHasTheFiguresReportsNeed)
{
    // Reads the same shared environment as the fixture, but opens a connection of its own.
    const TestEnv& env = sharedTestEnv();
    // Local to this test and closed when it goes out of scope.
    SqlConnection c;
    c.params().database = env.database();
    // Opened without the user name that the fixture sets.
    c.open();
    // Reads the first value of the result as money. Each check compares it with a
    // default-constructed Money.
    auto money = [&](const QString& sql) { return c.selectValue(sql).toMoney(); };
    // Receipts of one revenue code in months 3 to 4, the bimester that b = 2 selects in the table
    // above.
    EXPECT_GT(money(QStringLiteral("select sum(receit.varec) from receit, recdis where receit.ficha=recdis.ficha and codre like '1112.02%' "
                                   "and extract(month from receit.dtlan)>=3 and extract(month from receit.dtlan)<=4")), Money());
    // A forecast reduction in March.
    EXPECT_LT(money(QStringLiteral("select sum(valor) from recalp where valor<0 and extract(month from dtlan)=3")), Money());
    // Reserve commitments exist, so the reserve setting changes the figures.
    EXPECT_GT(money(QStringLiteral("select sum(vadem) from despes where tpem='RD'")), Money());
    // Commitments under the category that anexo10_despesa_2 selects.
    EXPECT_GT(money(QStringLiteral("select sum(h.vadem) from despes h where h.catec like '3.1.__.11%'")), Money());
    // Deductions are negative receipts.
    EXPECT_LT(money(QStringLiteral("select sum(r.varec) from receit r inner join recdis f on f.ficha=r.ficha where f.codre like '97%'")), Money());
    // calcula_apagar must have amounts still payable at a late fixed day.
    EXPECT_GT(money(QStringLiteral("select sum(apagar) from calcula_apagar('12/31/2006')")), Money());
    // Exactly three entities with ADM='I', the set that the annex 3 queries split by TIPO 5, 6 and
    // the rest.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM TABEMPRESA WHERE ADM='I'")).toInt(), 3);
}

} // namespace

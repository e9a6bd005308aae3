// Conditions stored in figure files: the small language every built-in
// catalogue uses is accepted, anything else is refused before a statement is
// sent; and the grouped sums give what the line-by-line statements give.
#include "CondicaoSql.h"
#include "Dados.h"
#include "SomasAnexo.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Anexo10.h"
#include "f_Anexo2.h"
#include "f_Anexo4.h"
#include "f_Anexo5.h"
#include "NORVAPrincipal.h"
#include "paths.h"
#include "sqldb.h"

#include <QDir>
#include <tuple>
#include <gtest/gtest.h>

using namespace condicao;

namespace {

// Parses the FROM text into tables, then fills their columns with preencheColunasDoEsquema, which
// takes no connection, unlike the preencheColunas call in the catalogue test. analisa needs these
// columns to place bare names such as CODRE or PRODU in a table and to refuse names no table has.
std::vector<Tabela> doEsquema(const QString& from)
{
    std::vector<Tabela> t = tabelasDoFrom(from);
    preencheColunasDoEsquema(t);
    return t;
}

// The expected strings show what tabelasDoFrom keeps: upper-cased names and aliases in FROM order.
// It follows comma lists, INNER and LEFT OUTER joins, AS aliases and parenthesised ON clauses. A
// table-valued call keeps only its name. A derived table, or a WHERE inside the text, gives an
// empty list.
TEST(CondicaoSql, TabelasDoFrom)
{
    struct Caso {
        const char* from;
        // Each table is written as its name, then a blank and its alias when it has one. Tables
        // are separated by '|'; an empty string means no tables at all.
        const char* esperado; // "TABELA apelido|..."
    } casos[] = {
        {"recdis", "RECDIS"},
        {"receit, recdis", "RECEIT|RECDIS"},
        {"desald b, desdis a", "DESALD B|DESDIS A"},
        {"viewliq f, despes d", "VIEWLIQ F|DESPES D"},
        {"receit r inner join recdis f on f.ficha=r.ficha", "RECEIT R|RECDIS F"},
        {"viewliq L  INNER JOIN DESPES D ON D.PKEMP=L.PKEMP  INNER JOIN DESDIS F ON F.FICHA=D.FICHA  INNER JOIN VINCODIGO V ON "
         "V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO",
         "VIEWLIQ L|DESPES D|DESDIS F|VINCODIGO V"},
        {"DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA", "DESPES H|DESDIS"},
        {"despes d left outer join desdis as e on (e.ficha=d.ficha)", "DESPES D|DESDIS E"},
        {"calcula_apagar('2006-12-31') c", "CALCULA_APAGAR C"},
        {"(select * from recdis) x", ""},
        {"recdis where 1=1", ""},
    };
    // Rebuilds the expected format from each Tabela, so "desald b, desdis a" has to come back as
    // "DESALD B|DESDIS A". Appending c.from names the failing case in the report.
    for (const Caso& c : casos) {
        QStringList r;
        for (const Tabela& t : tabelasDoFrom(QString::fromLatin1(c.from)))
            r << (t.apelido.isEmpty() ? t.nome : t.nome + QLatin1Char(' ') + t.apelido);
        EXPECT_EQ(r.join(QLatin1Char('|')), QString::fromLatin1(c.esperado)) << c.from;
    }
    // fromDaConsulta returns the text between FROM and WHERE with its case and inner spacing kept.
    // The two blanks before "where" are dropped.
    EXPECT_EQ(fromDaConsulta(QStringLiteral("select sum(d.vadem) as x from despes d  where {C}")), QStringLiteral("despes d"));
    // Both statements are cut at WHERE. The FROM inside EXTRACT(MONTH FROM DATAE) comes after
    // WHERE, so it does not lengthen the result.
    EXPECT_EQ(fromDaConsulta(QStringLiteral("SELECT SUM(VADEM) VADEM FROM DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA "
                                            "WHERE EXTRACT(MONTH FROM DATAE)={DE}")),
              QStringLiteral("DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA"));
    // A FROM inside EXTRACT in the select list must not be taken as the start of the clause; only
    // "t x" after the real FROM is returned.
    EXPECT_EQ(fromDaConsulta(QStringLiteral("select sum(extract(month from x.d)) from t x where {C}")), QStringLiteral("t x"));
}

// blobPorUltimo moves the operands that mention PRODU, the BLOB column here, after the others at
// each AND/OR level, parenthesised groups included. The order inside each part is kept, a leading
// AND is dropped, and connectors become upper-case AND/OR with single blanks. The operand text
// stays as written.
TEST(CondicaoSql, ComparacoesComBlobPorUltimo)
{
    // DESDIS has no alias here, so the last case has to qualify its column with the table name, as
    // in desdis.extra.
    const auto t = doEsquema(QStringLiteral("DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA"));
    struct Caso {
        const char* condicao;
        const char* esperado;
    } casos[] = {
        {"H.CATEC LIKE '3.1%'", "H.CATEC LIKE '3.1%'"},
        {"AND  PRODU like '%X%'   and h.elemento = '47'", "h.elemento = '47' AND PRODU like '%X%'"},
        {"((H.CATEC LIKE '3.1%' AND NOT (H.TIPO <> 'DJ' OR H.TIPO IS NULL)) OR "
         "(UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%' AND H.ELEMENTO=47))",
         "((H.CATEC LIKE '3.1%' AND NOT (H.TIPO <> 'DJ' OR H.TIPO IS NULL)) OR "
         "(H.ELEMENTO=47 AND UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%'))"},
        {"PRODU IS NULL OR NOT h.tipo = 'DJ' OR PRODU NOT LIKE 'A%' OR h.catec in ('1', '2')",
         "NOT h.tipo = 'DJ' OR h.catec in ('1', '2') OR PRODU IS NULL OR PRODU NOT LIKE 'A%'"},
        {"(NOT PRODU LIKE 'A%') AND (h.tipo='x' or PRODU is null) AND desdis.extra='N'",
         "desdis.extra='N' AND (NOT PRODU LIKE 'A%') AND (h.tipo='x' OR PRODU is null)"},
    };
    for (const Caso& c : casos) {
        // An ASSERT rather than an EXPECT: if the condition is invalid, blobPorUltimo means
        // nothing, so the loop stops at the first bad case.
        const Analise a = analisa(QString::fromLatin1(c.condicao), t);
        ASSERT_TRUE(a.valida) << c.condicao << ": " << a.erro.toStdString();
        EXPECT_EQ(a.blobPorUltimo, QString::fromLatin1(c.esperado)) << c.condicao;
    }
}

// Checks which columns a condition names and how reescreve replaces every reference. Both parts
// are later used to move a line's condition into a grouped statement.
TEST(CondicaoSql, ColunasCitadasEReescrita)
{
    const auto t = doEsquema(QStringLiteral("receit, recdis"));
    const QString c = QStringLiteral("(codre like '21%' AND (RECDIS.TIPO<>'RD' OR RECDIS.TIPO IS NULL))");
    const Analise a = analisa(c, t);
    ASSERT_TRUE(a.valida) << a.erro.toStdString();
    // colunas() lists each column once, as a table index and an upper-case name, in the order
    // first cited. CODRE and the qualified RECDIS.TIPO both give index 1, the second table of
    // "receit, recdis". referencias keeps all three mentions, TIPO twice.
    const auto cols = a.colunas();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0], std::make_pair(1, QStringLiteral("CODRE")));
    EXPECT_EQ(cols[1], std::make_pair(1, QStringLiteral("TIPO")));
    EXPECT_EQ(a.referencias.size(), 3u);
    EXPECT_FALSE(a.ouForaDeParenteses);
    // Each reference, bare or qualified, is replaced whole by the callback's text, and the rest of
    // the condition is copied unchanged. "RECDIS.TIPO<>'RD'" becomes "g.tipo<>'RD'".
    EXPECT_EQ(a.reescreve(c, [](const Referencia& r) { return QStringLiteral("g.") + r.coluna.toLower(); }),
              QStringLiteral("(g.codre like '21%' AND (g.tipo<>'RD' OR g.tipo IS NULL))"));

    // A fragment that follows another condition, and an OR outside parentheses.
    const auto r = doEsquema(QStringLiteral("RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA"));
    // This fragment is meant to be pasted after another condition, so it begins with AND. Its OR
    // operands sit inside parentheses.
    const QString f = QStringLiteral("AND (CODRE LIKE '1210.29.07%' OR (CODRE LIKE '12%' AND (TIPO='CS' OR TIPO='CP')))");
    const Analise b = analisa(f, r);
    ASSERT_TRUE(b.valida) << b.erro.toStdString();
    // comecaComAnd records the leading AND. ouForaDeParenteses stays false because both ORs are
    // nested.
    EXPECT_TRUE(b.comecaComAnd);
    EXPECT_FALSE(b.ouForaDeParenteses);
    // Even with an identity callback, the rewritten text starts at the parenthesis, so reescreve
    // leaves the leading AND out.
    EXPECT_TRUE(b.reescreve(f, [](const Referencia& x) { return x.coluna; }).startsWith(QLatin1String("(CODRE LIKE")));
    // Two LIKEs joined by an OR at the top level set ouForaDeParenteses. A caller must wrap such a
    // condition before adding more ANDs.
    EXPECT_TRUE(analisa(QStringLiteral("codre like '1%' or codre like '2%'"), r).ouForaDeParenteses);
}

// Nesting and length without bound are refused before the stack runs out:
// parentheses, NOTs and functions, 20 000 levels deep, and the longest text
// a figure file's field may hold.
TEST(CondicaoSql, AninhamentoProfundoRecusadoSemEsgotarAPilha)
{
    // The tables do not matter here; each case must be refused for its depth alone.
    const auto t = doEsquema(QStringLiteral("receit, recdis"));
    const int n = 20000;
    // The cases are 20 000 parentheses, a chain of NOTs, nested UPPER calls, and 1 << 20 = 1 048
    // 576 opening parentheses with nothing after them.
    const QString casos[] = {
        QString(n, QLatin1Char('(')) + QStringLiteral("codre like '1%'") + QString(n, QLatin1Char(')')),
        QStringLiteral("not ").repeated(n) + QStringLiteral("codre like '1%'"),
        QStringLiteral("upper(").repeated(n) + QStringLiteral("codre") + QString(n, QLatin1Char(')')) + QStringLiteral(" = 'X'"),
        QString(1 << 20, QLatin1Char('(')), // a data packet's widest text field
    };
    for (const QString& c : casos) {
        const Analise a = analisa(c, t);
        // Only the first 20 characters go into the report, so a failure does not print megabytes
        // of parentheses.
        EXPECT_FALSE(a.valida) << c.left(20).toStdString();
        // Every case, including the one that never closes a parenthesis, must be reported as too
        // many levels and not as some other error.
        EXPECT_TRUE(a.erro.contains(QStringLiteral("níveis"))) << a.erro.toStdString();
    }
    // A few levels, as people write them, pass.
    EXPECT_TRUE(analisa(QString(10, QLatin1Char('(')) + QStringLiteral("not upper(codre) like '1%'") + QString(10, QLatin1Char(')')), t).valida);
}

// What the language takes beyond the catalogues' own conditions.
TEST(CondicaoSql, Aceitas)
{
    // A single aliased table, so both "catec" and "d.catec" resolve to the same column.
    const auto t = doEsquema(QStringLiteral("despes d"));
    // The list covers both SUBSTRING forms, CAST to VARCHAR inside UPPER, a negative decimal, a
    // literal on the left, both <> and !=, a doubled quote, surrounding blanks and tab/CR/LF
    // between words. It also has a no-break space inside a string literal; Recusadas refuses that
    // character between words.
    for (const char* c : {"catec like '3%'", "d.catec like '3.1%' and not (tipo = 'RD' or tipo is null)",
                          "substring(catec from 1 for 3) in ('3.1','3.2')", "substring(catec from 3) = '1'",
                          "upper(cast(substring(produ from 1 for 250) as varchar(250))) like '%PASEP%'",
                          "elemento=47", "vadem >= -10.5", "tipo is not null", "catec not like '9%'",
                          "'3.1' = substring(catec from 1 for 3)", "tipo <> 'RD' and tipo != 'AN'",
                          "catec like 'O''BRIEN%'", "  catec like '3%'  ", "catec like '3%'\t\r\nand tipo = 'RD'",
                          "produ like '%\u00a0%'"}) {
        const Analise a = analisa(QString::fromUtf8(c), t);
        EXPECT_TRUE(a.valida) << c << ": " << a.erro.toStdString();
    }
}

// Every case must be refused, and its message must contain the listed fragment.
TEST(CondicaoSql, Recusadas)
{
    const auto t = doEsquema(QStringLiteral("receit, recdis"));
    struct Caso {
        const char* condicao;
        // Only a fragment is compared, so the rest of the message can change without breaking
        // these cases.
        const char* motivo; // part of the message
    } casos[] = {
        {"codre like '1%' or '1'='1", "não foi fechado"},
        {"codre like '1%' ) or (codre like '2%'", "texto inesperado"},
        {"1=1", "não cita nenhuma coluna"},
        {"codre like '1%' or 1=1", "não cita nenhuma coluna"},
        {"'a' = 'a'", "não cita nenhuma coluna"},
        {"codre in (select codre from recdis)", "subconsultas"},
        {"codre = (select max(codre) from recdis)", "subconsultas"},
        {"exists (select 1 from cadcli)", "função EXISTS"},
        {"(select codre from recdis) > '0'", "subconsultas"},
        {"gen_id(g_teste, 1) > 0", "GEN_ID"},
        {"next value for g_teste > 0", "NEXT VALUE FOR"},
        {"codre like '1%' -- resto", "comentários"},
        {"codre like '1%' /* resto */", "comentários"},
        {"codre like '1%'; delete from receit", "ponto e vírgula"},
        {"lower(codre) = 'x'", "função LOWER"},
        {"coalesce(tipo, '') = ''", "função COALESCE"},
        {"codre || 'x' = 'y'", "concatenação"},
        {"\"CODRE\" = 'x'", "aspas duplas"},
        {"x.codre = 'x'", "X não é tabela nem apelido"},
        {"recdis.inexistente = 1", "a coluna INEXISTENTE não existe em RECDIS"},
        {"senha = 'x'", "a coluna SENHA não existe"},
        {"ficha = 1", "mais de uma tabela"},
        {"", "vazia"},
        {"codre like '1%' and", "terminou"},
        {"codre like '1%' escape '\\'", "ESCAPE"},
        {"codre between '1' and '2'", "esperava uma comparação"},
        {"totor + 1 > 0", "caractere '+'"},
        {"codre like ?", "caractere '?'"},
        {"codre = :p", "caractere ':'"},
        {"cast(codre as integer) = 1", "esperava VARCHAR"},
        // Blanks the engine does not take between words.
        {"codre like '1%'\u00a0or codre like '2%'", "caractere U+00A0"},
        {"codre\u2003like '1%'", "caractere U+2003"},
        {"codre like '1%'\u3000", "caractere U+3000"},
        {"codre like '1%'\u2028and tipo = 'RD'", "caractere U+2028"},
        {"codre like '1%'\u0085", "caractere U+0085"},
        {"codre like '1%'\v", "caractere U+000B"},
        {"codre like '1%'\f", "caractere U+000C"},
    };
    // The shapes refused include an unclosed literal, unbalanced parentheses, no column cited,
    // subqueries, EXISTS, generators, comments, semicolons, unlisted functions, ||, double quotes,
    // unknown aliases or columns, and FICHA, which belongs to both tables. Also empty or cut-off
    // text, ESCAPE, BETWEEN, '+', parameters, CAST to a non-VARCHAR type, and blanks outside
    // space/tab/CR/LF.
    for (const Caso& c : casos) {
        const Analise a = analisa(QString::fromUtf8(c.condicao), t);
        EXPECT_FALSE(a.valida) << c.condicao;
        EXPECT_TRUE(a.erro.contains(QString::fromUtf8(c.motivo))) << c.condicao << " -> " << a.erro.toStdString();
    }
}

// Every condition of every built-in catalogue, over the tables of each of
// the statements its annex pastes it into (the database's own catalogue).
class Catalogos : public ::testing::Test {
protected:
    // Runs once per suite. It names the test application and opens the environment for year 2006,
    // with inicio_ as the scripted dialogs. Somas inherits these hooks, so its suite opens and
    // closes its own environment in the same way.
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_condicao_sql");
        env_ = abreAmbienteDaSuite(2006, inicio_);
    }
    static void TearDownTestSuite() { fechaAmbienteDaSuite(env_); }
    // Shared by every test in the suite; tests read dataDir from it. It stays null until
    // SetUpTestSuite has run.
    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
};

// Writes the built-in catalogues into the data folder, then checks each non-empty FILTRO against
// the tables of every FROM its annex pastes it into. The columns come from the live database
// through dm->Conexao.
TEST_F(Catalogos, TodasAsCondicoesPassam)
{
    const QString pasta = env_->dataDir;
    CriaAnexo1(dm->cdsXML, pasta);
    CriaAnexo2(dm->cdsXML, pasta);
    CriaAnexo4(dm->cdsXML, pasta);
    CriaAnexo5(dm->cdsXML, pasta, QStringLiteral("2006"));
    CriaAnexo10(dm->cdsXML, pasta);

    // Shared FROM lists. Annex 1's revenue conditions run over RECDIS alone or joined, its expense
    // conditions over DESDIS, DESALD, VIEWLIQ and DESPES, and annex 4's revenue conditions over
    // alias f.
    const QStringList receita1 = {QStringLiteral("recdis"), QStringLiteral("recalp, recdis"), QStringLiteral("receit, recdis")};
    const QStringList despesa1 = {QStringLiteral("desdis"), QStringLiteral("desald b, desdis a"),
                                  QStringLiteral("viewliq f, despes d"), QStringLiteral("despes d")};
    const QStringList receitaF = {QStringLiteral("recdis f"), QStringLiteral("recalp a inner join recdis f on f.ficha=a.ficha"),
                                  QStringLiteral("receit r inner join recdis f on f.ficha=r.ficha")};
    struct Arquivo {
        QString nome;
        QStringList consultas;
    };
    // Each catalogue file name is paired with every FROM its conditions must fit. The annex 5
    // names carry the year passed to CriaAnexo5.
    const std::vector<Arquivo> arquivos = {
        {QStringLiteral("NORVA_Anexo1_Receita.xml"), receita1},
        {QStringLiteral("NORVA_Anexo1_Despesa.xml"), despesa1},
        {QStringLiteral("NORVA_Anexo2.xml"),
         {QStringLiteral("desdis"), QStringLiteral("desald b,desdis a"),
          QStringLiteral("viewliq f  inner join despes d on d.pkemp=f.pkemp  inner join desdis e on e.ficha=d.ficha"),
          QStringLiteral("despes d  inner join desdis e on e.ficha=d.ficha")}},
        {QStringLiteral("NORVA_Anexo4_Receita.xml"), receitaF},
        {QStringLiteral("NORVA_Anexo4_Receita_Fin.xml"), receitaF},
        {QStringLiteral("NORVA_Anexo4_Despesa.xml"),
         {QStringLiteral("desdis d inner join desdis f on f.ficha=d.ficha"),
          QStringLiteral("desald b inner join desdis f on f.ficha=b.ficha inner join desdis d on f.ficha=d.ficha"),
          QStringLiteral("viewliq l inner join despes d on d.pkemp=l.pkemp inner join desdis f on f.ficha=d.ficha"),
          QStringLiteral("despes d inner join desdis f on f.ficha=d.ficha")}},
        {QStringLiteral("NORVA_Anexo4_Despesa_Fin.xml"),
         {QStringLiteral("viewliq l inner join despes d on d.pkemp=l.pkemp inner join desdis f on f.ficha=d.ficha"),
          QStringLiteral("despes d inner join desdis f on f.ficha=d.ficha")}},
        {QStringLiteral("NORVA_Anexo5_Receita_2006.xml"),
         {QStringLiteral("recdis"), QStringLiteral("recalp a inner join recdis f on f.ficha=a.ficha"),
          QStringLiteral("receit r inner join recdis f on f.ficha=r.ficha")}},
        {QStringLiteral("NORVA_Anexo5_Despesa_2006.xml"),
         {QStringLiteral("desdis"), QStringLiteral("desald b inner join desdis f on f.ficha=b.ficha"),
          QStringLiteral("viewliq l inner join despes d on d.pkemp=l.pkemp"), QStringLiteral("despes d")}},
    };
    // Counts the conditions actually checked, so a folder of empty or unreadable files cannot pass
    // unnoticed.
    int conferidas = 0;
    for (const Arquivo& a : arquivos) {
        ClientDataSet ds;
        // The file's letter case on disk may differ from the name here. An empty path means
        // CriaAnexo* did not write it.
        const QString caminho = paths::findNoCase(pasta + a.nome);
        ASSERT_FALSE(caminho.isEmpty()) << a.nome.toStdString();
        ds.loadFromFile(caminho);
        ds.open();
        for (const QString& from : a.consultas) {
            std::vector<Tabela> t = tabelasDoFrom(from);
            // An empty table list would make every column unknown, so a FROM that tabelasDoFrom
            // cannot read stops the test.
            ASSERT_FALSE(t.empty()) << from.toStdString();
            preencheColunas(dm->Conexao, t);
            for (ds.first(); !ds.eof(); ds.next()) {
                // Blank conditions are skipped: those rows have nothing to check.
                const QString c = ds.fieldByName(QStringLiteral("FILTRO")).asString().trimmed();
                if (c.isEmpty())
                    continue;
                const QString id = ds.fieldByName(QStringLiteral("ID")).asString();
                // This row's stored FILTRO is cut at the field's size. The cut text must be
                // refused, and the full catalogue text must be accepted over the same tables.
                if (a.nome == QLatin1String("NORVA_Anexo4_Receita.xml") && id == QLatin1String("00080")) {
                    // Cut at the field's 150 characters (its report builds
                    // this line's condition from TIPO): the cut text is
                    // refused, the catalogue's whole text passes.
                    EXPECT_FALSE(analisa(c, t).valida);
                    const QString inteira = QStringLiteral(
                        "((codre like '12%' and tipo='PR') and (codre not like '9%' and codre not like '1210.29.0%' and "
                        "codre not like '1210.29.11%' and codre not like '1210.29.12%'))");
                    EXPECT_TRUE(analisa(inteira, t).valida) << from.toStdString();
                    continue;
                }
                // The report names the file, the ID, the FROM and the condition, so one failure
                // points at a single catalogue row.
                const Analise an = analisa(c, t);
                EXPECT_TRUE(an.valida) << a.nome.toStdString() << " " << ds.fieldByName(QStringLiteral("ID")).asString().toStdString()
                                       << " [" << from.toStdString() << "] " << c.toStdString() << ": " << an.erro.toStdString();
                ++conferidas;
            }
        }
    }
    // The personnel-expense annex: its expense rows over the commitments, its
    // revenue row (a fragment beginning with AND) over the receipts.
    ClientDataSet anx10;
    // ANX10 is not in the list because the FROM to use depends on each row's TITULO.
    anx10.loadFromFile(paths::findNoCase(pasta + QStringLiteral("NORVA_ANX10.XML")));
    anx10.open();
    std::vector<Tabela> despesas = tabelasDoFrom(QStringLiteral("DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA"));
    std::vector<Tabela> receitas = tabelasDoFrom(QStringLiteral("RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA"));
    preencheColunas(dm->Conexao, despesas);
    preencheColunas(dm->Conexao, receitas);
    for (anx10.first(); !anx10.eof(); anx10.next()) {
        const QString c = anx10.fieldByName(QStringLiteral("FILTRO")).asString().trimmed();
        if (c.isEmpty())
            continue;
        // TITULO "VC" marks the revenue row, which is checked over the receipts; every other row
        // is checked over the commitments.
        const bool receita = anx10.fieldByName(QStringLiteral("TITULO")).asString() == QLatin1String("VC");
        const Analise an = analisa(c, receita ? receitas : despesas);
        EXPECT_TRUE(an.valida) << "NORVA_ANX10.XML " << anx10.fieldByName(QStringLiteral("ID")).asString().toStdString() << " "
                               << c.toStdString() << ": " << an.erro.toStdString();
        // Only the revenue row is a fragment beginning with AND. Any other row that begins with
        // AND, or a revenue row that does not, fails here.
        EXPECT_EQ(an.comecaComAnd, receita) << c.toStdString();
        ++conferidas;
    }
    // More than 150 checked conditions shows that the loops really read the catalogues rather than
    // skipping empty files.
    EXPECT_GT(conferidas, 150);
}

// SomasAnexo on a private copy of the small year, line by line and grouped.
class Somas : public Catalogos {
protected:
    // SomasAnexo's settings are static, and several tests change them. Restoring them after each
    // test keeps one test's limits, or a test stopped by an ASSERT, from changing the next.
    void TearDown() override
    {
        SomasAnexo::porLinha = false;
        SomasAnexo::limiteColunas = 250;
        SomasAnexo::limiteTexto = 60000;
        SomasAnexo::linhasTabelaPequena = 5000;
    }

    // valores holds one entry per request, in the order pede was called; nullopt marks a sum that
    // came back NULL. consultas and textos record every statement sent, through aoConsultar.
    struct Resposta {
        std::vector<std::optional<Money>> valores;
        int consultas = 0;
        QStringList textos;
    };
    // Placeholders {C}, {DE} and {ATE} in modelo take the condition and the first and last month.
    // The tables, measure, fixed filter and date column are declared apart, so the grouped form
    // can build its own statement.
    static FonteSoma receitas()
    {
        FonteSoma f;
        f.modelo = QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and {C} "
                                  "and extract(month from receit.dtlan)>={DE} and extract(month from receit.dtlan)<={ATE}");
        f.tabelas = QStringLiteral("receit, recdis");
        f.medida = QStringLiteral("receit.varec");
        f.filtro = QStringLiteral("receit.ficha=recdis.ficha");
        f.mes = QStringLiteral("receit.dtlan");
        return f;
    }
    // Only the statement is given, so SomasAnexo has to take the tables from it.
    static FonteSoma orcada()
    {
        FonteSoma f;
        f.modelo = QStringLiteral("select sum(totor) as previsao from recdis where {C}");
        return f; // nothing else declared: tables from the statement, line by line
    }
    // For each condition, requests periods de..de+1, de+2..de+3, and so on up to ate, then runs
    // them all in one executa. With 1 and 11 that gives six periods, so value i belongs to
    // condition i/6 and period i%6.
    static Resposta calcula(bool porLinha, const FonteSoma& fonte, const QStringList& condicoes, int de, int ate)
    {
        // porLinha is read by SomasAnexo, so it is set before the object is built.
        SomasAnexo::porLinha = porLinha;
        SomasAnexo s(dm->Conexao);
        Resposta r;
        s.aoConsultar = [&r](const QString& sql) {
            ++r.consultas;
            r.textos << sql;
        };
        // fonte registers the source once and returns a handle. Every pede in this call shares it.
        const int f = s.fonte(fonte);
        std::vector<int> p;
        for (const QString& c : condicoes)
            for (int m = de; m <= ate; m += 2)
                p.push_back(s.pede(f, c, m, m + 1));
        s.executa();
        for (int i : p)
            r.valores.push_back(s.nulo(i) ? std::nullopt : std::optional<Money>(s.valor(i)));
        return r;
    }
    // The request of `condicao` from line 00990 of annex 1's revenue file (a
    // field of `tamanho` characters, 0: no limit), after a good one, is
    // refused in both forms before any statement, with a short message
    // holding `trechos`.
    static void confereRecusa(const QString& condicao, int tamanho, const QStringList& trechos)
    {
        for (bool porLinha : {true, false}) {
            SomasAnexo::porLinha = porLinha;
            SomasAnexo s(dm->Conexao);
            int consultas = 0;
            s.aoConsultar = [&](const QString&) { ++consultas; };
            const int f = s.fonte(receitas());
            // defineOrigem sets the file and row ID the messages cite, and the field size the
            // condition must fit; 0 means no size check.
            s.defineOrigem(QStringLiteral("NORVA_Anexo1_Receita.xml"), QStringLiteral("00040"), tamanho);
            s.pede(f, QStringLiteral("codre like '1112.02%'"), 1, 2);
            s.defineOrigem(QStringLiteral("NORVA_Anexo1_Receita.xml"), QStringLiteral("00990"), tamanho);
            try {
                s.pede(f, condicao, 1, 2);
                ADD_FAILURE() << "aceita";
            } catch (const CondicaoRecusada& e) {
                const QString m = QString::fromStdString(e.what());
                for (const QString& t : trechos)
                    EXPECT_TRUE(m.contains(t)) << m.toStdString();
                // A 1 MiB condition must not be copied whole into the message.
                EXPECT_LT(m.size(), 1000);
            }
            // Zero statements in both forms proves the refusal came before anything reached the
            // engine.
            EXPECT_EQ(consultas, 0);
        }
    }
};

// Three budget lines share a code up to a trailing blank and a caption up to case, accents and a
// trailing blank. One receipt each falls in March, April and November.
TEST_F(Somas, AgrupadasIguaisAsDeCadaLinhaComNulos)
{
    // Rows whose captions differ only in letter case or trailing blanks, on
    // a column with an accent- and case-insensitive collation.
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor) values (990001, '1999.01.01', 'Ação', 'RD', 10)"));
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor) values (990002, '1999.01.01 ', 'AÇÃO', null, 20)"));
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor) values (990003, '1999.01.01', 'acao ', 'RD', 40)"));
    dm->Conexao.execute(QStringLiteral("insert into receit (pkrec, ficha, varec, dtlan) values (990001, 990001, 1.25, '2006-03-10')"));
    dm->Conexao.execute(QStringLiteral("insert into receit (pkrec, ficha, varec, dtlan) values (990002, 990002, 2.50, '2006-04-10')"));
    dm->Conexao.execute(QStringLiteral("insert into receit (pkrec, ficha, varec, dtlan) values (990003, 990003, 5.00, '2006-11-10')"));

    // Fourteen conditions with six periods each make 84 requests. They include an OR outside
    // parentheses, a code with no rows, accent and case tests, trailing blanks, and two conditions
    // on RECEIT columns.
    const QStringList condicoes = {
        QStringLiteral("codre like '1112.02%'"),
        QStringLiteral("(codre like '21%' AND RECDIS.TIPO='RD')"),
        QStringLiteral("(codre like '21%' AND (RECDIS.TIPO<>'RD' OR RECDIS.TIPO IS NULL))"),
        QStringLiteral("((codre like '19%') or (codre like '111%' and substring(codre from 1 for 7) not in ('1112.02','1113.05')))"),
        QStringLiteral("codre like 'ZZ%'"),
        QStringLiteral("nome = 'acao'"),
        QStringLiteral("nome like 'A%'"),
        QStringLiteral("upper(nome) = 'AÇÃO'"),
        QStringLiteral("codre = '1999.01.01'"),
        QStringLiteral("codre like '1999.01.01'"),
        QStringLiteral("codre like '1999.01.01 '"),
        QStringLiteral("cast(receit.dtlan as varchar(10)) like '2006-03%'"),
        QStringLiteral("receit.varec > 1000"),
        QStringLiteral("codre like '1%' or codre like '2%'"),
    };
    // The line-by-line form is the reference; the grouped form must give the same values and the
    // same NULLs.
    const Resposta linha = calcula(true, receitas(), condicoes, 1, 11);
    const Resposta grupo = calcula(false, receitas(), condicoes, 1, 11);
    ASSERT_EQ(linha.valores.size(), grupo.valores.size());
    int nulos = 0;
    for (size_t i = 0; i < linha.valores.size(); ++i) {
        // i / 6 picks the condition and i % 6 the period for the failure message.
        EXPECT_EQ(linha.valores[i].has_value(), grupo.valores[i].has_value()) << condicoes[int(i / 6)].toStdString() << " " << i % 6;
        if (linha.valores[i] && grupo.valores[i])
            EXPECT_EQ(*linha.valores[i], *grupo.valores[i]) << condicoes[int(i / 6)].toStdString() << " " << i % 6;
        nulos += !linha.valores[i].has_value();
    }
    // The 'ZZ%' condition alone gives six NULLs; more than six shows that other conditions also
    // have empty periods.
    EXPECT_GT(nulos, 6);
    // Line by line, each request is its own statement: 14 × 6 = 84.
    EXPECT_EQ(linha.consultas, condicoes.size() * 6);
    // One grouped statement, the OR outside parentheses in it too.
    EXPECT_EQ(grupo.consultas, 1);

    // Conditions naming the budget lines' columns only: grouped by the
    // budget line's key.
    QStringList soRecdis;
    // Leaves out the conditions that name receit columns, so every remaining condition cites
    // RECDIS only.
    for (const QString& c : condicoes)
        if (!c.contains(QLatin1String("receit.")))
            soRecdis << c;
    const Resposta chaveLinha = calcula(true, receitas(), soRecdis, 1, 11);
    const Resposta chave = calcula(false, receitas(), soRecdis, 1, 11);
    EXPECT_EQ(chave.valores, chaveLinha.valores);
    const QStringList textos = chave.textos;
    ASSERT_EQ(textos.size(), 1);
    // With every condition on RECDIS, the single grouped statement groups by the budget line's
    // key, RECDIS.FICHA.
    EXPECT_TRUE(textos[0].contains(QLatin1String("group by RECDIS.FICHA"))) << textos[0].toStdString();

    // Split into several statements: the same answers.
    SomasAnexo::limiteColunas = 5;
    const Resposta partes = calcula(false, receitas(), condicoes, 1, 11);
    EXPECT_EQ(partes.valores, grupo.valores);
    EXPECT_EQ(partes.consultas, (14 * 6 + 4) / 5);
    SomasAnexo::limiteColunas = 250;
    // A 2000-character cap forces the statements to be split by text length instead of by column
    // count.
    SomasAnexo::limiteTexto = 2000;
    const Resposta curtas = calcula(false, receitas(), condicoes, 1, 11);
    EXPECT_EQ(curtas.valores, grupo.valores);
    EXPECT_GT(curtas.consultas, 2);

    // A source that declares only its statement.
    const Resposta so = calcula(false, orcada(), {QStringLiteral("codre like '1%'"), QStringLiteral("nome = 'acao'")}, 1, 1);
    const Resposta soLinha = calcula(true, orcada(), {QStringLiteral("codre like '1%'"), QStringLiteral("nome = 'acao'")}, 1, 1);
    EXPECT_EQ(so.valores, soLinha.valores);
    // The second condition must total 10 + 20 + 40 = 70, so all three inserted captions match
    // 'acao'.
    EXPECT_EQ(soLinha.valores[1], std::optional<Money>(*Money::parse(QStringLiteral("70"))));

    // Cleanup runs only if no ASSERT above stopped the test; the ids start at 990001 to stay apart
    // from the year's own rows.
    dm->Conexao.execute(QStringLiteral("delete from receit where pkrec >= 990001"));
    dm->Conexao.execute(QStringLiteral("delete from recdis where ficha >= 990001"));
}

TEST_F(Somas, CondicaoComBlobUmaConsultaComTodosOsPeriodos)
{
    // The fixed filter DESDIS.EXTRA='N' is part of both the statement and the declared filtro.
    FonteSoma f;
    f.modelo = QStringLiteral("SELECT SUM(VADEM) VADEM FROM DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE "
                              "EXTRACT(MONTH FROM DATAE) BETWEEN {DE} AND {ATE} AND DESDIS.EXTRA='N' AND {C}");
    f.tabelas = QStringLiteral("DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA");
    f.medida = QStringLiteral("VADEM");
    f.filtro = QStringLiteral("DESDIS.EXTRA='N'");
    f.mes = QStringLiteral("DATAE");
    // The first three conditions name PRODU and the fourth does not.
    const QStringList condicoes = {
        QStringLiteral("((H.CATEC LIKE '3.1%' AND H.ELEMENTO NOT IN ('11','34')) OR (UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS "
                       "VARCHAR(250))) LIKE '%PASEP%' AND H.ELEMENTO=47))"),
        QStringLiteral("PRODU IS NULL AND H.CATEC LIKE '3.3%'"),
        QStringLiteral("PRODU LIKE 'ZZZ%'"),
        QStringLiteral("H.CATEC LIKE '3.1%'"),
    };
    const Resposta linha = calcula(true, f, condicoes, 1, 11);
    const Resposta grupo = calcula(false, f, condicoes, 1, 11);
    EXPECT_EQ(grupo.valores, linha.valores);
    int valores = 0;
    // The first condition must give a nonzero sum in all six periods, and the third ('ZZZ%',
    // requests 12 to 17) none.
    for (size_t i = 0; i < 6; ++i) {
        valores += linha.valores[i].has_value() && !linha.valores[i]->isZero();
        EXPECT_FALSE(linha.valores[12 + i].has_value());
    }
    EXPECT_EQ(valores, 6);
    // One statement for each condition naming the BLOB (its six periods
    // together), one grouped statement for the other.
    EXPECT_EQ(grupo.consultas, 3 + 1);
    // The BLOB's comparison after the others.
    EXPECT_TRUE(grupo.textos.join(QLatin1Char('\n')).contains(QStringLiteral("(H.ELEMENTO=47 AND UPPER(CAST(SUBSTRING(PRODU")));

    // A comparison the engine cannot make on a row the BLOB's comparison
    // leaves out when written first: the condition goes as written, with
    // the line's own answers.
    dm->Conexao.execute(QStringLiteral("insert into despes (pkemp, nempg, ficha, vadem, datae, tpem, catec, elemento, produ) "
                                       "select 990001, 990001, min(ficha), 12.34, '2006-03-05', 'OR', '3.1.90.47', 'XX', 'outro' "
                                       "from desdis where extra = 'N'"));
    const QStringList comErro = {QStringLiteral("UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%' AND "
                                                "H.ELEMENTO=47")};
    // The line-by-line form sends the condition as written, so its answers are the reference.
    const Resposta linhaErro = calcula(true, f, comErro, 1, 11);
    const Resposta grupoErro = calcula(false, f, comErro, 1, 11);
    // The row is deleted before the assertions, so a failing ASSERT below cannot leave it behind.
    dm->Conexao.execute(QStringLiteral("delete from despes where pkemp = 990001"));
    EXPECT_EQ(grupoErro.valores, linhaErro.valores);
    // The grouped form sends two statements: the reordered one, which the engine refuses, then the
    // condition as written.
    ASSERT_EQ(grupoErro.consultas, 2);
    EXPECT_TRUE(grupoErro.textos[0].contains(QStringLiteral("(H.ELEMENTO=47 AND UPPER(")));
    EXPECT_TRUE(grupoErro.textos[1].contains(QStringLiteral("(UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%' AND H.ELEMENTO=47)")));
}

TEST_F(Somas, CondicoesSobreDuasTabelasPequenasIguaisAsDeCadaLinha)
{
    // Budget lines without an entity, with an entity of no row, and with a
    // new entity whose captions differ only in letter case.
    dm->Conexao.execute(QStringLiteral("insert into tabempresa (empresa, nome, adm, tipo) values (99001, 'Autarquia', 'i', '5')"));
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor, empresa) values (990011, '1999.02.01', 'x', 'RD', 1, null)"));
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor, empresa) values (990012, '1999.02.02', 'x', 'RD', 1, 99001)"));
    dm->Conexao.execute(QStringLiteral("insert into recdis (ficha, codre, nome, tipo, totor, empresa) values (990013, '1999.02.03', 'x', 'RD', 1, 99099)"));
    // Receipts of 1.5, 3 and 4.5, one per new budget line, in March, May and July.
    for (int i = 0; i < 3; ++i)
        dm->Conexao.execute(QStringLiteral("insert into receit (pkrec, ficha, varec, dtlan) values (%1, %2, %3, '2006-0%4-10')")
                                .arg(990011 + i)
                                .arg(990011 + i)
                                .arg(1.5 * (i + 1))
                                .arg(3 + 2 * i));

    // The conditions mix budget-line (f) and entity (t) columns in varying case, with IN and NOT
    // IN, IS NULL and an OR outside parentheses.
    const QStringList condicoes = {
        QStringLiteral("f.codre like '1%' and t.ADM IN ('D') AND T.TIPO <> '2'"),
        QStringLiteral("f.codre like '1%' and t.adm in ('I') and t.tipo in ('5')"),
        QStringLiteral("f.codre like '1%' and t.adm in ('I')  and t.tipo not in ('5','6')"),
        QStringLiteral("f.codre like '1999%' and t.adm = 'i'"),
        QStringLiteral("(t.tipo is null and f.tipo = 'RD')"),
        QStringLiteral("t.nome = 'AUTARQUIA' or f.codre like '1999%'"),
        QStringLiteral("(f.tipo='RP')"),
        QStringLiteral("t.tipo = '5'"),
    };
    // Builds a source over the given FROM, with the condition and period placeholders in the WHERE
    // clause.
    auto fonte = [](const char* tabelas) {
        FonteSoma f;
        f.tabelas = QString::fromLatin1(tabelas);
        f.modelo = QStringLiteral("select sum(r.varec) as varec from ") + f.tabelas +
                   QStringLiteral(" where {C} and extract(month from r.dtlan) between {DE} and {ATE}");
        f.medida = QStringLiteral("r.varec");
        f.mes = QStringLiteral("r.dtlan");
        return f;
    };
    // The entity joined through the budget line: grouped by the budget
    // line's key, the entity's row one per group (checked in the statement).
    for (const char* tabelas : {"receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA",
                                "receit r inner join recdis f on f.ficha=r.ficha left join tabempresa t on t.empresa = f.empresa"}) {
        const Resposta linha = calcula(true, fonte(tabelas), condicoes, 1, 11);
        const Resposta grupo = calcula(false, fonte(tabelas), condicoes, 1, 11);
        EXPECT_EQ(grupo.valores, linha.valores) << tabelas;
        ASSERT_EQ(grupo.textos.size(), 1) << tabelas;
        // Each budget line fixes at most one entity, so the single statement groups by f.FICHA.
        EXPECT_TRUE(grupo.textos[0].contains(QLatin1String("group by f.FICHA"), Qt::CaseInsensitive)) << grupo.textos[0].toStdString();
        int cheios = 0;
        for (const auto& v : linha.valores)
            cheios += v.has_value();
        EXPECT_GT(cheios, 4) << tabelas;
    }
    // An entity not fixed by the budget line (every entity beside each
    // receipt): the check fails and the rows are grouped by the columns.
    const char* todas = "receit r inner join recdis f on f.ficha=r.ficha inner join tabempresa t on t.empresa > 0";
    const Resposta linha = calcula(true, fonte(todas), condicoes, 1, 11);
    const Resposta grupo = calcula(false, fonte(todas), condicoes, 1, 11);
    EXPECT_EQ(grupo.valores, linha.valores);
    // Two statements: the first grouped by f.FICHA, the second, with the check failed, grouped by
    // the columns the conditions name.
    ASSERT_EQ(grupo.textos.size(), 2);
    EXPECT_TRUE(grupo.textos[0].contains(QLatin1String("group by f.FICHA"), Qt::CaseInsensitive));
    EXPECT_FALSE(grupo.textos[1].contains(QLatin1String("group by f.FICHA"), Qt::CaseInsensitive));

    // Both budget lines and receipts use ids from 990011 up; the entity is deleted last, after the
    // rows that point at it.
    dm->Conexao.execute(QStringLiteral("delete from receit where pkrec >= 990011"));
    dm->Conexao.execute(QStringLiteral("delete from recdis where ficha >= 990011"));
    dm->Conexao.execute(QStringLiteral("delete from tabempresa where empresa = 99001"));
}

// Liquidations grouped by their budget line's key, reached from the budget
// lines (LEFT JOINs): the same sums and nulls as line by line, with and
// without a fixed filter on the commitments, conditions with OR included.
TEST_F(Somas, LiquidacoesLidasAPartirDaDotacaoIguaisAsDeCadaLinha)
{
    // The conditions use bare and aliased DESDIS columns, an OR outside parentheses, and a value
    // with no rows.
    const QStringList condicoes = {
        QStringLiteral("FUNCAO='04'"),
        QStringLiteral("FUNCAO='10' and SUBFUNCAO='301'"),
        QStringLiteral("e.funcao='XX' or e.funcao='12'"),
        QStringLiteral("FUNCAO='XX'"),
        QStringLiteral("(funcao<>'04')"),
    };
    // The filter goes in the source, not in a catalogue condition, so its subquery is never put
    // through analisa.
    for (const char* filtro : {"", "(d.TPEM<>'RD') AND (COALESCE(d.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD'))",
                               "d.vadem > 100"}) {
        FonteSoma f;
        f.tabelas = QStringLiteral("viewliq f inner join despes d on d.pkemp=f.pkemp inner join desdis e on e.ficha=d.ficha");
        // Reads from the budget lines with left joins. The condition sits in the join's ON clause,
        // so budget lines matching nothing still give a row and a NULL sum.
        f.tabelasPelaChave = QStringLiteral("desdis e left join despes d on d.ficha=e.ficha and {C} left join viewliq f on f.pkemp=d.pkemp");
        f.filtro = QString::fromLatin1(filtro);
        // The filter, when present, is joined to the condition with AND ahead of it, as the
        // grouped form would add it.
        f.modelo = QStringLiteral("select sum(f.vadem) from ") + f.tabelas + QStringLiteral(" where ") +
                   (f.filtro.isEmpty() ? QString() : f.filtro + QStringLiteral(" and ")) +
                   QStringLiteral("{C} and extract(month from f.datae) between {DE} and {ATE}");
        f.medida = QStringLiteral("f.vadem");
        f.mes = QStringLiteral("f.datae");
        const Resposta linha = calcula(true, f, condicoes, 1, 11);
        const Resposta grupo = calcula(false, f, condicoes, 1, 11);
        EXPECT_EQ(grupo.valores, linha.valores) << filtro;
        ASSERT_EQ(grupo.textos.size(), 1) << filtro;
        // The grouped statement must start from the budget lines, using tabelasPelaChave instead
        // of tabelas.
        EXPECT_TRUE(grupo.textos[0].contains(QLatin1String("from desdis e left join"))) << grupo.textos[0].toStdString();
        int cheios = 0, nulos = 0;
        for (const auto& v : linha.valores)
            (v.has_value() ? cheios : nulos) += 1;
        // More than ten filled sums and at least six NULLs: the 'XX' condition alone gives six.
        EXPECT_GT(cheios, 10) << filtro;
        EXPECT_GE(nulos, 6) << filtro;
    }
}

// Rows grouped by their columns (conditions on the liquidations' own
// columns): for periods early in the year the statement reads only their
// months, with the same sums and nulls as line by line.
TEST_F(Somas, PeriodosDoInicioDoAnoLeemSoSeusMeses)
{
    // f.vadem and f.datae are liquidation columns, so the rows are grouped by the columns the
    // conditions name rather than by a key.
    const QStringList condicoes = {
        QStringLiteral("FUNCAO='04'"),
        QStringLiteral("f.vadem > 100"),
        QStringLiteral("f.datae >= '2006-11-01'"),
        QStringLiteral("(funcao<>'04') or f.vadem < 0"),
    };
    FonteSoma f;
    f.tabelas = QStringLiteral("viewliq f inner join despes d on d.pkemp=f.pkemp inner join desdis e on e.ficha=d.ficha");
    f.modelo = QStringLiteral("select sum(f.vadem) from ") + f.tabelas + QStringLiteral(" where {C} and extract(month from f.datae) between {DE} and {ATE}");
    f.medida = QStringLiteral("f.vadem");
    f.mes = QStringLiteral("f.datae");
    // Each tuple is the first and last period start and the month range the WHERE must hold.
    // Periods 1..3 span months 1 to 4, and 3..3 spans 3 to 4. The whole year adds no range, and
    // the empty text stands for that.
    for (const auto& [de, ate, meses] : {std::tuple{1, 3, "between 1 and 4"}, std::tuple{3, 3, "between 3 and 4"}, std::tuple{1, 11, ""}}) {
        const Resposta linha = calcula(true, f, condicoes, de, ate);
        const Resposta grupo = calcula(false, f, condicoes, de, ate);
        EXPECT_EQ(grupo.valores, linha.valores) << de << "-" << ate;
        ASSERT_EQ(grupo.textos.size(), 1);
        // Only the text after the last " where " is checked, the outer statement's own clause.
        const QString where = grupo.textos[0].mid(grupo.textos[0].lastIndexOf(QLatin1String(" where ")));
        EXPECT_EQ(where.contains(QLatin1String("extract(month from f.datae) ") + QLatin1String(meses)), *meses != 0) << where.toStdString();
        // Periods are two months each: (3-1)/2+1 = 2, (3-3)/2+1 = 1, and (11-1)/2+1 = 6.
        const size_t periodos = size_t((ate - de) / 2 + 1);
        for (size_t p = 0; p < periodos; ++p) {
            EXPECT_TRUE(linha.valores[p].has_value()) << de << " " << p;                   // FUNCAO='04'
            // The third condition starts in November, so a period has a sum only from the one
            // starting at month 11.
            EXPECT_EQ(linha.valores[2 * periodos + p].has_value(), de + 2 * int(p) >= 11); // November on
        }
    }
}

// Commitments counted as a big table (grouped by the columns the conditions
// name): the liquidations summed per commitment before the join give the
// same sums and nulls as line by line, with and without the reserve filter,
// for the whole year and for early periods; a condition on the liquidations'
// own columns reads them as they are.
TEST_F(Somas, LiquidacoesSomadasPorEmpenhoAntesDaJuncaoIguaisAsDeCadaLinha)
{
    // A zero threshold makes every table count as big, so the commitments are grouped by the
    // columns the conditions name.
    SomasAnexo::linhasTabelaPequena = 0;
    const QStringList condicoes = {
        QStringLiteral("catec like '3%'"),
        QStringLiteral("catec like '4.4%' or tipo='RD'"),
        QStringLiteral("catec like 'ZZ%'"),
        QStringLiteral("(catec like '3.1%' and (tipo<>'RD' or tipo is null))"),
    };
    // The second filter adds the reserve exclusion with a subquery. It belongs to the source and
    // so never passes through analisa.
    for (const char* filtro : {"d.pkemp=f.pkemp",
                               "d.pkemp=f.pkemp and (D.TPEM<>'RD') AND (COALESCE(D.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD'))"}) {
        FonteSoma f;
        f.tabelas = QStringLiteral("viewliq f, despes d");
        f.filtro = QString::fromLatin1(filtro);
        f.modelo = QStringLiteral("select sum(f.vadem) from viewliq f, despes d where ") + f.filtro +
                   QStringLiteral(" and {C} and extract(month from f.datae) between {DE} and {ATE}");
        f.medida = QStringLiteral("f.vadem");
        f.mes = QStringLiteral("f.datae");
        // Declares the measure's table and key, so the liquidations can be summed per commitment
        // in a derived table before the join.
        f.tabelaMedida = QStringLiteral("viewliq f");
        f.chaveMedida = QStringLiteral("f.pkemp");
        // The whole year gives the derived table no WHERE. Periods 1..3 limit it to months 1 to 4.
        for (const auto& [de, ate, somada] : {std::tuple{1, 11, "from viewliq f group by f.pkemp) f, despes d"},
                                              std::tuple{1, 3, "from viewliq f where extract(month from f.datae) between 1 and 4 group by f.pkemp) f"}}) {
            const Resposta linha = calcula(true, f, condicoes, de, ate);
            const Resposta grupo = calcula(false, f, condicoes, de, ate);
            EXPECT_EQ(grupo.valores, linha.valores) << filtro << " " << ate;
            ASSERT_EQ(grupo.textos.size(), 1);
            EXPECT_TRUE(grupo.textos[0].contains(QLatin1String(somada))) << grupo.textos[0].toStdString();
            int cheios = 0;
            for (const auto& v : linha.valores)
                cheios += v.has_value();
            EXPECT_GE(cheios, int(linha.valores.size()) / 2) << filtro;
            // Value 2 × periods is the first period of 'ZZ%', which must be NULL.
            EXPECT_FALSE(linha.valores[2 * size_t((ate - de) / 2 + 1)].has_value()); // 'ZZ%'

            // A condition on f.vadem needs single liquidations, so the summed derived table must
            // not be used.
            QStringList comColunaDaLiquidacao = condicoes;
            comColunaDaLiquidacao << QStringLiteral("f.vadem > 100 and catec like '3%'");
            const Resposta l = calcula(true, f, comColunaDaLiquidacao, de, ate);
            const Resposta g = calcula(false, f, comColunaDaLiquidacao, de, ate);
            EXPECT_EQ(g.valores, l.valores) << filtro << " " << ate;
            ASSERT_EQ(g.textos.size(), 1);
            EXPECT_FALSE(g.textos[0].contains(QLatin1String("group by f.pkemp"))) << g.textos[0].toStdString();
        }
    }
}

TEST_F(Somas, MuitasLinhasEmVariasConsultasGrandes)
{
    // 70 lines with long conditions, six bimesters each: more sums than
    // one statement takes and statements near the engine's text limit.
    QStringList condicoes;
    // Each of the 70 conditions lists twelve codes and two LIKEs. Their length pushes the grouped
    // text close to its limit.
    for (int i = 0; i < 70; ++i) {
        QStringList codigos;
        for (int j = 0; j < 12; ++j)
            codigos << QStringLiteral("'%1%2.%3'").arg(1 + (i + j) % 2).arg((i * 7 + j) % 10).arg(j, 2, 10, QLatin1Char('0'));
        condicoes << QStringLiteral("(substring(codre from 1 for 5) not in (%1) and codre like '%2%' and codre not like '9%3%')")
                         .arg(codigos.join(QLatin1Char(',')))
                         .arg(i % 3 + 1)
                         .arg(i, 3, 10, QLatin1Char('0'));
    }
    const Resposta linha = calcula(true, receitas(), condicoes, 1, 11);
    const Resposta grupo = calcula(false, receitas(), condicoes, 1, 11);
    EXPECT_EQ(grupo.valores, linha.valores);
    const int consultas = grupo.consultas;
    int maior = 0;
    for (const QString& sql : grupo.textos)
        maior = std::max(maior, int(sql.toUtf8().size()));
    // At least two statements must be sent; the largest, measured in UTF-8 bytes, must stay within
    // limiteTexto and still exceed 30000.
    EXPECT_GE(consultas, 2);
    EXPECT_LE(maior, SomasAnexo::limiteTexto);
    EXPECT_GT(maior, 30000);
}

// "or 1=1" names no column, so analysis refuses it. Size 0 turns off the field-size check, so the
// message must quote the condition itself.
TEST_F(Somas, CondicaoRecusadaNaoEnviaNadaENomeiaArquivoELinha)
{
    confereRecusa(QStringLiteral("codre like '1%' or 1=1"), 0,
                  {QStringLiteral("linha 00990 do arquivo NORVA_Anexo1_Receita.xml"), QStringLiteral("codre like '1%' or 1=1")});
}

// Three conditions are queued, and only the middle one fails in the engine. The SqlError must name
// that row in both forms.
TEST_F(Somas, CondicaoQueOMotorRecusaNomeiaArquivoELinha)
{
    // In the language, but the engine cannot compare a date with that text:
    // the program's message names the file and line, the engine's text
    // follows as the detail. In the grouped form too, among good conditions.
    for (bool porLinha : {true, false}) {
        SomasAnexo::porLinha = porLinha;
        SomasAnexo s(dm->Conexao);
        const int f = s.fonte(receitas());
        // This call gives no field size, so only the file and row ID are set.
        s.defineOrigem(QStringLiteral("NORVA_Anexo1_Receita.xml"), QStringLiteral("00040"));
        s.pede(f, QStringLiteral("codre like '1112.02%'"), 1, 2);
        s.defineOrigem(QStringLiteral("NORVA_Anexo1_Receita.xml"), QStringLiteral("00050"));
        s.pede(f, QStringLiteral("receit.dtlan = 'não é data'"), 1, 2);
        s.defineOrigem(QStringLiteral("NORVA_Anexo1_Receita.xml"), QStringLiteral("00060"));
        s.pede(f, QStringLiteral("codre like '1113%'"), 1, 2);
        try {
            // executa runs every queued statement, and the failing one must raise SqlError, not
            // CondicaoRecusada.
            s.executa();
            ADD_FAILURE() << "aceita " << porLinha;
        } catch (const SqlError& e) {
            const QString m = QString::fromStdString(e.what());
            // The message begins with the program's sentence naming row 00050 and the file, then
            // the condition. The engine's own text follows after "Detalhe: ".
            EXPECT_TRUE(m.startsWith(QStringLiteral("O banco de dados não conseguiu calcular a soma com a condição da linha 00050 "
                                                    "do arquivo NORVA_Anexo1_Receita.xml.\nCondição: receit.dtlan = 'não é data'\n")))
                << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("Detalhe: "))) << m.toStdString();
            // A comparison error must not be taken for a lost connection.
            EXPECT_FALSE(e.lostConnection());
        }
    }
}

// An OR outside parentheses stays inside the line's condition: it escapes
// neither the join nor the period; a fragment beginning with AND is the
// condition after it. Line by line and grouped alike.
TEST_F(Somas, CondicaoComOuNaoEscapaDoRestoDaConsulta)
{
    // The reference: the plain condition requested line by line, with at least four filled periods
    // to compare against.
    const Resposta certa = calcula(true, receitas(), {QStringLiteral("codre like '1112.02%'")}, 1, 11);
    int cheios = 0;
    for (const auto& v : certa.valores)
        cheios += v.has_value();
    ASSERT_GT(cheios, 3);
    // An OR outside parentheses, the target first or last, and the AND fragment must all give
    // exactly the reference sums. This holds only if the OR is kept inside the condition, apart
    // from the join and the period.
    for (const char* c : {"codre like 'ZZ%' or codre like '1112.02%'", "codre like '1112.02%' or codre like 'ZZ%'",
                          "AND codre like '1112.02%'",
                          "codre like 'ZZ%' or codre like 'YY%' or codre like '1112.02%'"}) {
        for (bool porLinha : {true, false}) {
            const Resposta r = calcula(porLinha, receitas(), {QString::fromLatin1(c)}, 1, 11);
            EXPECT_EQ(r.valores, certa.valores) << c << (porLinha ? " linha a linha" : " agrupada");
            // c[0] == 'c' skips the AND fragment. The others must appear wrapped in parentheses
            // between two ANDs in the line's statement.
            if (porLinha && c[0] == 'c')
                EXPECT_TRUE(r.textos.value(0).contains(QStringLiteral("and (") + QString::fromLatin1(c) + QStringLiteral(") and")))
                    << r.textos.value(0).toStdString();
        }
    }
}

// A condition longer than its field is refused before any statement, with
// the file and line; the longest text a figure file may hold as well.
TEST_F(Somas, CondicaoMaiorQueOCampoRecusada)
{
    // ORs of the same LIKE are added until the text passes 150 characters, then the parenthesis is
    // closed.
    QString longa = QStringLiteral("(codre like '1112.02%'");
    while (longa.size() < 160)
        longa += QStringLiteral(" or codre like '1112.02%'");
    longa += QLatin1Char(')');
    // Both the long text and 1 << 20 parentheses must be refused for a 150-character field. The
    // message names the row and contains "mais do que os 150".
    for (const QString& c : {longa, QString(1 << 20, QLatin1Char('('))})
        confereRecusa(c, 150, {QStringLiteral("linha 00990 do arquivo NORVA_Anexo1_Receita.xml"), QStringLiteral("mais do que os 150")});
    // Within its field's size, the same text runs.
    SomasAnexo s(dm->Conexao);
    const int f = s.fonte(receitas());
    // A 500-character field holds the long text, so the same condition is accepted and run.
    s.defineOrigem(QStringLiteral("NORVA_ANX10.XML"), QStringLiteral("00020"), 500);
    const int p = s.pede(f, longa, 1, 2);
    s.executa();
    // Every OR operand is the same LIKE, so the sum must equal that code's nonzero
    // January–February total.
    EXPECT_FALSE(s.valor(p).isZero());
}

} // namespace

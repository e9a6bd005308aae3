// Client datasets: fields, the edit cycle, locate, index, filter, and the
// XML data-packet files (round trip, letter case of names, damaged files,
// interrupted saves).
#include "dataset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads a whole file so tests can compare its bytes. A failed open is recorded as a non-fatal
// failure naming the path, and the helper then returns an empty array, so the calling test keeps
// running and its own comparison fails as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Creates or overwrites the file with exactly these bytes. ASSERT_TRUE on a failed open returns
// only from this helper, not from the calling test, so the caller keeps running with the file
// unwritten.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A small catalogue file: code, caption, kind, order, condition, a money
// column and an integer.
void defineCatalogue(ClientDataSet& ds)
{
    // Seven fields in a fixed order, so their indexes 0 to 6 are what fieldIndex returns below,
    // and valueAt(r, 0) in the index test reads RECEITA. String widths are the upper limits that
    // setValue enforces; for example, TITULO takes at most 2 characters.
    ds.addFieldDef("RECEITA", FieldType::String, 13);
    ds.addFieldDef("NOME", FieldType::String, 45);
    ds.addFieldDef("VALOR", FieldType::Money);
    ds.addFieldDef("TITULO", FieldType::String, 2);
    ds.addFieldDef("ID", FieldType::String, 5);
    ds.addFieldDef("SEQ", FieldType::Integer);
    ds.addFieldDef("FILTRO", FieldType::String, 150);
}

// Appends one row and posts it, so the dataset must already be open. NOME is always derived from
// the id, as in "Linha 00030", and the merge tests use it as the row caption in questions. A null
// valor or filtro leaves that field null, while an empty but non-null QString sets it: Money turns
// empty text into null, a String keeps an empty string.
void addRow(ClientDataSet& ds, const QString& receita, const QString& titulo, const QString& id, int seq,
            const QString& valor = QString(), const QString& filtro = QString())
{
    ds.append();
    ds.fieldByName("RECEITA").setAsString(receita);
    ds.fieldByName("NOME").setAsString("Linha " + id);
    if (!valor.isNull()) ds.fieldByName("VALOR").setAsString(valor);
    ds.fieldByName("TITULO").setAsString(titulo);
    ds.fieldByName("ID").setAsString(id);
    ds.fieldByName("SEQ").setAsInteger(seq);
    if (!filtro.isNull()) ds.fieldByName("FILTRO").setAsString(filtro);
    ds.post();
}

// The six rows every search test expects, in insertion order: ids 00010 to 00060, SEQ 1, 2, 3, 7,
// 30, 31, VALOR 0, 0, 100, 50.25, -10 and null. FILTRO is set only on 00030 (a text) and 00040 (an
// empty string); every other row leaves it null.
void fillCatalogue(ClientDataSet& ds)
{
    defineCatalogue(ds);
    ds.createDataSet();
    addRow(ds, "1000.00.00", "TI", "00010", 1, "0");
    addRow(ds, "1100.00.00", "TI", "00020", 2, "0");
    addRow(ds, "1112.02.00", "VA", "00030", 3, "100", "codre like '1112.02%'");
    addRow(ds, "1113.05.00", "VA", "00040", 7, "50.25", "");
    addRow(ds, "2100.00.00", "VA", "00050", 30, "-10");
    addRow(ds, "9700.00.00", "VA", "00060", 31);
}

// Reads the ID column through recordCount and valueAt. Both see only the rows the current filter
// lets through, in the current index order, and leave the cursor where it was.
QStringList visibleIds(ClientDataSet& ds)
{
    QStringList out;
    const int id = ds.fieldIndex("ID");
    for (int r = 0; r < ds.recordCount(); ++r) out << ds.valueAt(r, id).toString();
    return out;
}

} // namespace

// Field names match without regard to letter case, both in lookups and in duplicate checks ("id"
// clashes with "ID"). Definitions can be cleared only while the dataset is closed.
TEST(DataSetFields, DefinitionsAndCaseInsensitiveNames)
{
    ClientDataSet ds("cds");
    defineCatalogue(ds);
    EXPECT_EQ(ds.fieldCount(), 7);
    EXPECT_EQ(ds.fieldIndex("receita"), 0);
    EXPECT_EQ(ds.fieldIndex("Filtro"), 6);
    EXPECT_EQ(ds.fieldIndex("NADA"), -1);
    EXPECT_THROW(ds.fieldByName("NADA"), DataSetError);
    EXPECT_THROW(ds.addFieldDef("id", FieldType::String, 5), DataSetError);
    ds.createDataSet();
    EXPECT_EQ(ds.fieldByName("nome").size(), 45);
    EXPECT_EQ(ds.fieldByName("valor").type(), FieldType::Money);
    // Clearing definitions of an open dataset throws, so close() must come first.
    EXPECT_THROW(ds.clearFieldDefs(), DataSetError);
    ds.close();
    ds.clearFieldDefs();
    EXPECT_EQ(ds.fieldCount(), 0);
}

TEST(DataSetEditing, AppendEditPostCancelDelete)
{
    ClientDataSet ds;
    defineCatalogue(ds);
    ds.createDataSet();
    // Counters for the three callbacks. onChanged may fire more than once per post, so only a
    // positive count is checked for it.
    int before = 0, after = 0, changed = 0;
    ds.beforePost = [&](ClientDataSet&) { ++before; };
    ds.afterPost = [&](ClientDataSet&) { ++after; };
    ds.onChanged = [&](ClientDataSet&) { ++changed; };

    // Both posting and writing a field need Insert or Edit state, so in Browse state each one
    // throws.
    EXPECT_THROW(ds.post(), DataSetError);                  // not editing
    EXPECT_THROW(ds.fieldByName("ID").setAsString("1"), DataSetError);

    ds.append();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.fieldByName("ID").setAsString("00010");
    // An appended row is not counted until it is posted.
    EXPECT_EQ(ds.recordCount(), 0);
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_GT(changed, 0);

    ds.append();
    ds.fieldByName("ID").setAsString("00020");
    ds.append(); // a second append posts the first
    ds.fieldByName("ID").setAsString("00030");
    // cancel discards only the pending insert of 00030; 00020 was already posted by the second
    // append.
    ds.cancel();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_EQ(visibleIds(ds), QStringList({"00010", "00020"}));

    ds.first();
    ds.edit();
    ds.fieldByName("NOME").setAsString("alterado");
    ds.next(); // navigating posts the edit
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_EQ(ds.valueAt(0, ds.fieldIndex("NOME")).toString(), "alterado");

    ds.first();
    ds.edit();
    ds.fieldByName("NOME").setAsString("descartado");
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "descartado");
    // cancel restores the field to its last posted value, "alterado", and drops the value typed
    // during this edit.
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "alterado");

    // Deleting the first row leaves the cursor on the row that followed it, 00020.
    ds.deleteRecord();
    EXPECT_EQ(visibleIds(ds), QStringList({"00020"}));
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00020");
    ds.emptyDataSet();
    EXPECT_TRUE(ds.isEmpty());
    // With no rows left, deleteRecord has nothing to remove and throws.
    EXPECT_THROW(ds.deleteRecord(), DataSetError);

    ds.edit(); // editing an empty table appends
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.cancel();
    // Closing drops the rows as well as clearing the active flag, so recordCount falls to 0.
    ds.close();
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.recordCount(), 0);
}

TEST(DataSetEditing, NavigationFlags)
{
    ClientDataSet ds;
    fillCatalogue(ds);
    int n = 0;
    // eof becomes true only after next() moves past the last row, so the loop visits each of the
    // six rows exactly once.
    for (ds.first(); !ds.eof(); ds.next()) ++n;
    EXPECT_EQ(n, 6);
    ds.last();
    // recNo counts from 1, so the last of six rows is 6.
    EXPECT_EQ(ds.recNo(), 6);
    ds.prior();
    EXPECT_EQ(ds.recNo(), 5);
    ds.setRecNo(2);
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00020");
    // Positions run from 1 to recordCount, and 7 is past the six rows.
    EXPECT_THROW(ds.setRecNo(7), DataSetError);
}

TEST(DataSetEditing, SetValueConvertsToFieldType)
{
    ClientDataSet ds;
    defineCatalogue(ds);
    ds.addFieldDef("TEXTO", FieldType::Memo);
    ds.createDataSet();
    ds.append();
    // The lambda looks the field up by name on every call. It returns the field by value, yet
    // setting through that copy still changes the appended row, as the checks after each call
    // show.
    auto f = [&](const char* n) { return ds.fieldByName(n); };

    // Money keeps four decimal places as a 64-bit raw count. "12345678901234.5678" becomes
    // 12345678901234.5678 × 10000 = 123456789012345678, and " -0.57 " below, with its spaces
    // trimmed, becomes -5700.
    f("VALOR").setAsString("12345678901234.5678");
    EXPECT_EQ(f("VALOR").value(), Value(Money::fromRaw(123456789012345678LL)));
    f("VALOR").setAsString(" -0.57 ");
    EXPECT_EQ(f("VALOR").asMoney(), Money::fromRaw(-5700));
    // For Money an empty text means null. This differs from the String field ID further down,
    // where "" stays a non-null empty string.
    f("VALOR").setAsString("");
    EXPECT_TRUE(f("VALOR").isNull());
    // setAsInteger on a Money field stores whole units, so 3 becomes Money::fromUnits(3).
    f("VALOR").setAsInteger(3);
    EXPECT_EQ(f("VALOR").asMoney(), Money::fromUnits(3));
    f("SEQ").setAsString("42");
    EXPECT_EQ(f("SEQ").value(), Value(int32_t(42)));
    // A Memo has no width, so all 5000 characters are kept.
    f("TEXTO").setAsString(QString(5000, u'x'));
    EXPECT_EQ(f("TEXTO").asString().size(), 5000);
    f("ID").setAsString("12345");
    f("ID").setAsString("");
    EXPECT_FALSE(f("ID").isNull());

    // Each refused value must raise a DataSetError whose message contains the field name. The
    // cases are non-numeric text, a comma used as the decimal separator, trailing letters after an
    // integer, 2^40 (beyond the 32-bit Integer range), and strings one character longer than their
    // width.
    struct Bad { const char* field; Value value; const char* inMessage; };
    const Bad bad[] = {
        {"VALOR", Value("abc"), "VALOR"},
        {"VALOR", Value("1.234,56"), "VALOR"},
        {"SEQ", Value("7x"), "SEQ"},
        {"SEQ", Value(int64_t(1) << 40), "SEQ"},
        {"ID", Value("123456"), "ID"},      // longer than 5 characters
        {"TITULO", Value("VAX"), "TITULO"},
    };
    for (const auto& b : bad) {
        try {
            f(b.field).setValue(b.value);
            // Reached only when setValue did not throw.
            ADD_FAILURE() << "accepted " << b.field << " = " << b.value.toString().toStdString();
        } catch (const DataSetError& e) {
            EXPECT_NE(std::string(e.what()).find(b.inMessage), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(f("ID").asString(), ""); // refused values change nothing
}

TEST(DataSetSearch, LocateIsExactAndCaseSensitive)
{
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.first();
    // Field names in locate ignore letter case, while the values being searched for do not.
    EXPECT_TRUE(ds.locate("receita", Value("1113.05.00")));
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00040");
    EXPECT_FALSE(ds.locate("RECEITA", Value("1113")));        // no partial match
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00040");     // position kept
    EXPECT_FALSE(ds.locate("NOME", Value("linha 00010")));   // letter case counts
    EXPECT_TRUE(ds.locateNoCase("NOME", Value("linha 00010")));
    // The text "30" is converted to the Integer field's type before comparing, so it matches SEQ
    // 30 on row 00050.
    EXPECT_TRUE(ds.locate("SEQ", Value("30")));               // numbers by value
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00050");
    // Money matches both as a raw value (502500 is 50.25 × 10000) and as text, which is parsed the
    // same way setAsString parses it.
    EXPECT_TRUE(ds.locate("VALOR", Value(Money::fromRaw(502500))));
    EXPECT_TRUE(ds.locate("VALOR", Value("50.25")));
    EXPECT_TRUE(ds.locate("VALOR", Value()));                  // the row without value
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00060");
    // With several fields, all of them must match. TITULO 'VA' and SEQ 7 both hold only on row
    // 00040; the other VA rows, 00030, 00050 and 00060, fail on SEQ.
    EXPECT_TRUE(ds.locate(QStringList{"TITULO", "SEQ"}, {Value("VA"), Value(int32_t(7))}));
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00040");
    // An unknown field name throws instead of returning false.
    EXPECT_THROW(ds.locate("NADA", Value("x")), DataSetError);
}

TEST(DataSetSearch, IndexOrdersAndFollowsPosts)
{
    ClientDataSet ds;
    defineCatalogue(ds);
    ds.createDataSet();
    addRow(ds, "A", "VA", "00030", 2);
    addRow(ds, "B", "VA", "00010", 9);
    addRow(ds, "C", "VA", "00030", 1);
    addRow(ds, "D", "VA", "00020", 5);
    ds.append();
    ds.fieldByName("RECEITA").setAsString("E"); // no ID: sorts first
    ds.post();
    // Joins RECEITA (column 0) of the visible rows, in the current index order, into one string
    // with one letter per row.
    auto codes = [&] {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.valueAt(r, 0).toString();
        return out.join("");
    };
    EXPECT_EQ(codes(), "ABCDE");
    // Ordered by ID, the null ID of E sorts first, then B 00010 and D 00020. The two 00030 rows
    // keep their insertion order, A then C.
    ds.setIndexFieldNames("ID");
    EXPECT_EQ(codes(), "EBDAC"); // stable among equal IDs
    // Index names are separated by ';' and ignore letter case. SEQ breaks the 00030 tie, putting C
    // (SEQ 1) before A (SEQ 2).
    ds.setIndexFieldNames("id;seq");
    EXPECT_EQ(codes(), "EBDCA");
    // By SEQ, E has no value and comes first, then C 1, A 2, D 5 and B 9.
    ds.setIndexFieldNames("SEQ");
    EXPECT_EQ(codes(), "ECADB");

    ds.setIndexFieldNames("ID");
    ASSERT_TRUE(ds.locate("RECEITA", Value("B")));
    ds.edit();
    ds.fieldByName("ID").setAsString("00099");
    // Posting re-sorts the rows. B's new ID 00099 is the largest, so B moves to position 5 of 5,
    // and the cursor moves with it.
    ds.post();
    EXPECT_EQ(codes(), "EDACB");
    EXPECT_EQ(ds.fieldByName("RECEITA").asString(), "B"); // cursor follows the row
    EXPECT_EQ(ds.recNo(), 5);
    // A posted insert is placed by the index too: 00025 falls between D 00020 and A 00030.
    addRow(ds, "F", "VA", "00025", 0);
    EXPECT_EQ(codes(), "EDFACB");
    // A bad field name throws and leaves the previous index in place.
    EXPECT_THROW(ds.setIndexFieldNames("NADA"), DataSetError);
    EXPECT_EQ(ds.indexFieldNames(), "ID");
    // An empty index restores insertion order.
    ds.setIndexFieldNames("");
    EXPECT_EQ(codes(), "ABCDEF");
}

TEST(DataSetSearch, FilterExpressions)
{
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.append(); // a row without TITULO, SEQ or FILTRO
    ds.fieldByName("RECEITA").setAsString("1199.00.00");
    ds.fieldByName("ID").setAsString("00070");
    ds.post();

    // Each expression is paired with the ids it must let through, space-separated, in insertion
    // order. A trailing '*' inside quotes matches a prefix. Keywords and field names ignore letter
    // case, while quoted values do not. A comparison with a null field is false, so SEQ<30 and
    // SEQ<>1 both skip 00070, yet NOT (SEQ < 30) keeps it. FILTRO='' matches null as well as
    // empty. Numbers compare by value, so ID=10 matches '00010'.
    struct Case { const char* expr; const char* ids; };
    const Case cases[] = {
        {"RECEITA='11*'", "00020 00030 00040 00070"},
        {"RECEITA='1112*' OR RECEITA='1113*'", "00030 00040"},
        {"(RECEITA='1*' OR RECEITA='9*') AND TITULO='VA'", "00030 00040 00060"},
        {"receita = '21*'", "00050"},
        {"RECEITA<>'1*'", "00050 00060"},
        {"RECEITA='1*0'", ""}, // '*' only counts at the end
        {"TITULO='TI'", "00010 00020"},
        {"titulo='ti'", ""},
        {"TITULO<>'TI'", "00030 00040 00050 00060 00070"},
        {"FILTRO<>''", "00030"},
        {"FILTRO=''", "00010 00020 00040 00050 00060 00070"},
        {"SEQ < 30", "00010 00020 00030 00040"},
        {"SEQ >29", "00050 00060"},
        {"(SEQ=1)", "00010"},
        {"(SEQ<>1)", "00020 00030 00040 00050 00060"},
        {"(SEQ<7 or SEQ>=30) AND (SEQ<>1)", "00020 00030 00050 00060"},
        {"(SEQ<7 or SEQ=30) AND (SEQ<>1)", "00020 00030 00050"},
        {"NOT (SEQ < 30)", "00050 00060 00070"},
        {"VALOR > 50.2", "00030 00040"},
        {"VALOR = 50.25", "00040"},
        {"VALOR < 0", "00050"},
        {"VALOR = '0'", "00010 00020"},
        {"ID='00010'", "00010"},
        {"ID=10", "00010"},
        {"NOME='Linha ''x'''", ""},
        {"SEQ IS NULL", "00070"},
        {"1=1", "00010 00020 00030 00040 00050 00060 00070"},
        {"   ", "00010 00020 00030 00040 00050 00060 00070"},
    };
    // setFiltered(true) applies the expression just set. Switching filtering off after each case
    // lets the next expression start from all seven rows.
    for (const auto& c : cases) {
        ds.setFilter(c.expr);
        ds.setFiltered(true);
        EXPECT_EQ(visibleIds(ds).join(' ').toStdString(), std::string(c.ids)) << c.expr;
        ds.setFiltered(false);
    }

    const char* malformed[] = {
        "RECEITA='11*", "TITULO=", "(SEQ<7", "SEQ<7)", "SEQ 7", "AND SEQ=1", "SEQ=1 AND", "()",
        "SEQ=1 SEQ=2", "SEQ=#", "NADA='x'", "VALOR='abc'", "[ID='1'", "SEQ=1.2.3",
    };
    for (const char* m : malformed) {
        // A valid filter is in force before each bad one, showing that a refused setFilter leaves
        // the active filter and its two visible rows untouched.
        ds.setFilter("TITULO='TI'");
        ds.setFiltered(true);
        try {
            ds.setFilter(m);
            ADD_FAILURE() << "accepted " << m;
        } catch (const DataSetError& e) {
            EXPECT_NE(std::string(e.what()).find("filtro"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ds.filter(), "TITULO='TI'") << m; // the previous filter stays
        EXPECT_EQ(ds.recordCount(), 2) << m;
        ds.setFiltered(false);
        ds.setFilter(m); // not filtered: just kept
        // The expression is checked only when it is to be applied: setFiltered(true) throws here,
        // and the dataset stays unfiltered.
        EXPECT_THROW(ds.setFiltered(true), DataSetError) << m;
        EXPECT_FALSE(ds.filtered());
    }
}

TEST(DataSetSearch, FilterFollowsPostsAndLoad)
{
    QTemporaryDir dir;
    ClientDataSet src;
    fillCatalogue(src);
    src.saveToFile(dir.filePath("cat.xml"));

    ClientDataSet ds;
    // Index and filter are set on a closed dataset and take effect once the load opens it.
    ds.setIndexFieldNames("ID");
    ds.setFilter("TITULO='TI'");
    ds.setFiltered(true);
    ds.loadFromFile(dir.filePath("cat.xml"));
    EXPECT_EQ(visibleIds(ds), QStringList({"00010", "00020"}));
    ds.first();
    ds.edit();
    ds.fieldByName("TITULO").setAsString("VA"); // leaves the filter
    ds.post();
    // After the post, the row that no longer passes the filter drops out of view, and the cursor
    // moves to the next visible row, 00020.
    EXPECT_EQ(visibleIds(ds), QStringList({"00020"}));
    EXPECT_EQ(ds.fieldByName("ID").asString(), "00020");
    // With no argument, saveToFile writes to the file that was last loaded.
    ds.saveToFile();
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 6); // saves and filters never drop rows

    ClientDataSet bad;
    bad.setFilter("NADA='x'");
    bad.setFiltered(true);
    // A filter naming an unknown field makes the load fail, and the dataset is left closed.
    EXPECT_THROW(bad.loadFromFile(dir.filePath("cat.xml")), DataSetError);
    EXPECT_FALSE(bad.active());
}

TEST(DataSetFiles, ExactPacketText)
{
    ClientDataSet ds;
    ds.addFieldDef("ID", FieldType::String, 5);
    ds.addFieldDef("VALOR", FieldType::Money);
    ds.addFieldDef("SEQ", FieldType::Integer);
    ds.addFieldDef("DESCRICAO", FieldType::Memo);
    ds.createDataSet();
    ds.append();
    ds.fieldByName("ID").setAsString("00010");
    ds.fieldByName("VALOR").setAsString("0.57");
    ds.fieldByName("DESCRICAO").setAsString("a\nb & \"c\" <d>");
    ds.post();
    ds.append();
    // An empty string is written as an attribute, unlike a null.
    ds.fieldByName("ID").setAsString("");
    ds.post();
    // The exact bytes of a packet. Each field gets one FIELD element with its width or subtype.
    // Each record gets one ROW, where null fields have no attribute at all (SEQ in both rows,
    // VALOR and DESCRICAO in the second). The memo's newline, ampersand, quotes and angle brackets
    // are written as character references and entities.
    const QByteArray expected =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\">\n"
        " <METADATA>\n"
        "  <FIELDS>\n"
        "   <FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"5\"/>\n"
        "   <FIELD attrname=\"VALOR\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>\n"
        "   <FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>\n"
        "   <FIELD attrname=\"DESCRICAO\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n"
        "  </FIELDS>\n"
        "  <PARAMS/>\n"
        " </METADATA>\n"
        " <ROWDATA>\n"
        "  <ROW ID=\"00010\" VALOR=\"0.57\" DESCRICAO=\"a&#10;b &amp; &quot;c&quot; &lt;d&gt;\"/>\n"
        "  <ROW ID=\"\"/>\n"
        " </ROWDATA>\n"
        "</DATAPACKET>\n";
    EXPECT_EQ(ds.toXml().toStdString(), expected.toStdString());
}

TEST(DataSetFiles, RoundTripKeepsEveryValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Teste.xml");
    ClientDataSet ds;
    defineCatalogue(ds);
    ds.addFieldDef("DESCRICAO", FieldType::Memo);
    ds.addFieldDef("GRANDE", FieldType::LargeInt);
    ds.addFieldDef("TAXA", FieldType::Float);
    ds.addFieldDef("DIA", FieldType::Date);
    ds.addFieldDef("MOMENTO", FieldType::DateTime);
    ds.createDataSet();
    // Multi-byte text, including a character outside the Basic Multilingual Plane, with leading
    // spaces that must survive the round trip.
    const QString accents = QString::fromUtf8("  Operações de Crédito – ÇÃÕ ü ™ 𝄞");
    // Carriage returns, tabs and trailing spaces. An XML reader turns these into spaces inside an
    // attribute unless they are written as references.
    const QString breaks = QString::fromUtf8("linha 1\r\nlinha 2\n\tlinha 3\r  ");
    ds.append();
    ds.fieldByName("RECEITA").setAsString("1112.02.00");
    ds.fieldByName("NOME").setAsString(accents);
    ds.fieldByName("VALOR").setAsString("0.57");
    ds.fieldByName("TITULO").setAsString("");           // empty, not null
    ds.fieldByName("DESCRICAO").setAsString(breaks);
    // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold exactly.
    // Its exact return shows LargeInt never passes through floating point.
    ds.fieldByName("GRANDE").setValue(Value(int64_t(-9007199254740993LL)));
    // 0.1 has no exact binary form, so equality after the round trip shows the written text reads
    // back to the same double.
    ds.fieldByName("TAXA").setValue(Value(0.1));
    ds.fieldByName("DIA").setValue(Value(QDate(2024, 2, 29)));
    // The milliseconds must survive the round trip for DateTime.
    ds.fieldByName("MOMENTO").setValue(Value(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 123))));
    ds.post();
    ds.append();
    ds.fieldByName("VALOR").setAsString("12345678901234.5678");
    // Quotes, an ampersand and angle brackets in a String field.
    ds.fieldByName("FILTRO").setAsString("codre like '1112.02%' and x < 3 & y > \"2\"");
    ds.post();
    ds.append();
    // The negative of the previous row's value, checking that the sign survives along with all 18
    // digits.
    ds.fieldByName("VALOR").setAsString("-12345678901234.5678");
    ds.post();
    ds.saveToFile(path);

    ClientDataSet back;
    back.loadFromFile(path);
    ASSERT_EQ(back.recordCount(), 3);
    ASSERT_EQ(back.fieldCount(), ds.fieldCount());
    // Definitions must come back with the same names, types and widths, in the same order.
    for (int i = 0; i < ds.fieldCount(); ++i) {
        EXPECT_EQ(back.fieldDefs()[i].name, ds.fieldDefs()[i].name);
        EXPECT_EQ(back.fieldDefs()[i].type, ds.fieldDefs()[i].type);
        EXPECT_EQ(back.fieldDefs()[i].size, ds.fieldDefs()[i].size);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < ds.fieldCount(); ++c)
            EXPECT_EQ(back.valueAt(r, c), ds.valueAt(r, c)) << "row " << r << " field " << c << ": "
                << back.valueAt(r, c).toString().toStdString() << " vs " << ds.valueAt(r, c).toString().toStdString();
    // ID was never set on row 0, so it is null after loading, while TITULO, set to "", comes back
    // as an empty string.
    EXPECT_TRUE(back.valueAt(0, back.fieldIndex("ID")).isNull());
    EXPECT_FALSE(back.valueAt(0, back.fieldIndex("TITULO")).isNull());
    // The raw count is compared directly, so any loss of the last digit through a double would
    // show here.
    EXPECT_EQ(back.valueAt(1, back.fieldIndex("VALOR")).toMoney().raw(), 123456789012345678LL);
    // Writing the loaded data gives the same bytes as writing the original, and those bytes match
    // the file on disk.
    EXPECT_EQ(back.toXml(), ds.toXml());                 // deterministic
    EXPECT_EQ(back.toXml(), readAll(path));
    // The loaded path is remembered as the file name.
    EXPECT_EQ(back.fileName(), path);
}

TEST(DataSetFiles, ControlCharactersAreRefusedOnSave)
{
    QTemporaryDir dir;
    ClientDataSet ds;
    ds.addFieldDef("NOME", FieldType::String, 10);
    ds.createDataSet();
    ds.append();
    // U+0001 is not allowed in an XML 1.0 document, not even as a character reference.
    ds.fieldByName("NOME").setAsString(QString("a") + QChar(0x01));
    ds.post();
    EXPECT_THROW(ds.saveToFile(dir.filePath("x.xml")), DataSetError);
    // The refusal happens before anything is created at the target path.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.xml")));
}

TEST(DataSetFiles, NamesMatchWhateverTheLetterCase)
{
    QTemporaryDir dir;
    ClientDataSet ds;
    fillCatalogue(ds);
    // The file on disk has an upper-case name; the loads and saves below use other letter cases of
    // it.
    const QString real = dir.filePath("NORVA_ANEXO1_RECEITA.XML");
    ds.saveToFile(real);

    ClientDataSet other;
    // Loading by a name in different letter case finds the existing file, and fileName reports the
    // name as it is on disk.
    other.loadFromFile(dir.filePath("NORVA_Anexo1_Receita.xml"));
    EXPECT_EQ(other.fileName(), real);
    EXPECT_EQ(other.recordCount(), 6);
    other.first();
    other.edit();
    other.fieldByName("VALOR").setAsString("7");
    other.post();
    // Saving under a third letter case, and then under the remembered name, both write the one
    // existing file. The folder ends with a single entry and no temporary or lock files.
    other.saveToFile(dir.filePath("norva_anexo1_receita.xml"));
    other.saveToFile();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"NORVA_ANEXO1_RECEITA.XML"}));

    ClientDataSet again;
    again.setFileName(dir.filePath("Norva_Anexo1_Receita.Xml"));
    // open() loads from the file name set beforehand, again resolved to the real file, and sees
    // the VALOR written above on the first row.
    again.open();
    EXPECT_EQ(again.fileName(), real);
    EXPECT_EQ(again.fieldByName("VALOR").asMoney(), Money::fromUnits(7));

    ClientDataSet missing;
    try {
        // The error for a missing file names the path as it was requested.
        missing.loadFromFile(dir.filePath("NORVA_Anexo2.xml"));
        ADD_FAILURE();
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("NORVA_Anexo2.xml"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(missing.active());
}

TEST(DataSetFiles, DamagedFilesAreReportedAndLeftAlone)
{
    QTemporaryDir dir;
    ClientDataSet good;
    fillCatalogue(good);
    // A complete packet, used to build the truncated case by cutting it to two thirds of its
    // length.
    const QByteArray valid = good.toXml();
    // A valid header that declares ID as a string of width 5 and V as Money; each case appends a
    // faulty body to it. It starts with a 38-character XML declaration, which the other_encoding
    // case strips with mid(38) so it can put its own declaration in front.
    const QByteArray head = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"5\"/>"
                            "<FIELD attrname=\"V\" fieldtype=\"r8\" SUBTYPE=\"Money\"/></FIELDS><PARAMS/></METADATA>";
    struct Case { const char* name; QByteArray bytes; };
    // Empty, cut-short and non-XML files, packets with missing or misdeclared fields, row values
    // that break field rules, markup outside the packet's shape, entity declarations and unknown
    // entities, a declaration naming another encoding, and malformed XML.
    const Case cases[] = {
        {"empty", ""},
        {"truncated", valid.left(valid.size() * 2 / 3)},
        {"not_xml", "RECEITA;NOME\n1112.02.00;IPTU\n"},
        {"binary", QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00", 8)},
        {"other_root", "<?xml version=\"1.0\"?><TABLE/>"},
        {"no_fields", "<DATAPACKET><METADATA><FIELDS/></METADATA><ROWDATA/></DATAPACKET>"},
        {"unknown_type", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"blob\"/></FIELDS></METADATA></DATAPACKET>"},
        {"string_without_width", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA></DATAPACKET>"},
        {"duplicate_field", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"},
        {"row_attribute_not_field", head + "<ROWDATA><ROW ID=\"1\" X=\"2\"/></ROWDATA></DATAPACKET>"},
        {"bad_money", head + "<ROWDATA><ROW ID=\"1\" V=\"1,5\"/></ROWDATA></DATAPACKET>"},
        {"empty_money", head + "<ROWDATA><ROW V=\"\"/></ROWDATA></DATAPACKET>"},
        {"too_long", head + "<ROWDATA><ROW ID=\"123456\"/></ROWDATA></DATAPACKET>"},
        {"stray_element", head + "<ROWDATA><ROW ID=\"1\"><X/></ROW></ROWDATA></DATAPACKET>"},
        {"stray_text", head + "<ROWDATA>abc<ROW ID=\"1\"/></ROWDATA></DATAPACKET>"},
        {"entity", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + head + "<ROWDATA><ROW ID=\"&a;\"/></ROWDATA></DATAPACKET>"},
        {"trailing", head + "<ROWDATA/></DATAPACKET><DATAPACKET/>"},
        {"latin1_bytes", head + "<ROWDATA><ROW ID=\"a\xe7\xe3o\"/></ROWDATA></DATAPACKET>"},
        {"other_encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head.mid(38) + "<ROWDATA/></DATAPACKET>"},
        {"bad_char_reference", head + "<ROWDATA><ROW ID=\"&#1;\"/></ROWDATA></DATAPACKET>"},
        {"unknown_entity", head + "<ROWDATA><ROW ID=\"&nbsp;\"/></ROWDATA></DATAPACKET>"},
        {"mismatched_end", head + "<ROWDATA><ROW ID=\"1\"></ROWS></ROWDATA></DATAPACKET>"},
        {"unquoted", head + "<ROWDATA><ROW ID=1/></ROWDATA></DATAPACKET>"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("NORVA_%1.xml").arg(c.name));
        writeAll(path, c.bytes);
        ClientDataSet ds;
        fillCatalogue(ds); // open with other rows: a failed load leaves it closed
        try {
            ds.loadFromFile(path);
            ADD_FAILURE() << "loaded " << c.name;
        } catch (const DataSetError& e) {
            const std::string msg = e.what();
            // Whatever the cause, every message must name the file after the literal "arquivo ".
            EXPECT_NE(msg.find("arquivo " + path.toStdString()), std::string::npos) << c.name << ": " << msg;
        }
        EXPECT_FALSE(ds.active()) << c.name;
        // A failed load never writes to the file it read.
        EXPECT_EQ(readAll(path), c.bytes) << c.name;
        EXPECT_THROW(ds.saveToFile(), DataSetError) << c.name; // closed: nothing to write
        EXPECT_EQ(readAll(path), c.bytes) << c.name;
    }
}

TEST(DataSetFiles, InterruptedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo6.xml");
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.saveToFile(path);
    const QByteArray before = readAll(path);

    // Loading makes this path the file that a save without a name writes to.
    ds.loadFromFile(path);
    ds.first();
    ds.edit();
    ds.fieldByName("VALOR").setAsString("999");
    ds.post();
    // Forces the next save to fail. The switch is static, so it is turned off again right after.
    ClientDataSet::setWriteFailureForTesting(true);
    EXPECT_THROW(ds.saveToFile(), DataSetError);
    ClientDataSet::setWriteFailureForTesting(false);
    // The failed save leaves the old file unchanged, byte for byte, and no temporary file beside
    // it.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"NORVA_Anexo6.xml"}));

    ds.saveToFile(); // without a name: back to the loaded file
    ClientDataSet back;
    back.loadFromFile(path);
    back.first();
    EXPECT_EQ(back.fieldByName("VALOR").asMoney(), Money::fromUnits(999));

    ClientDataSet noName;
    fillCatalogue(noName);
    // A dataset filled in memory has no file name, so a save without a name throws. A path inside
    // a folder that does not exist also throws.
    EXPECT_THROW(noName.saveToFile(), DataSetError);
    EXPECT_THROW(noName.saveToFile(dir.filePath("missing_folder/x.xml")), DataSetError);
}

namespace {
// The hidden temporary files of saves of `name` left in `dir`.
QStringList tempsOf(const QString& dir, const QString& name)
{
    // Matches names of the form ".<name>.<anything>.tmp", the hidden files that saves of this name
    // write before they rename.
    QStringList out;
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (f.startsWith(u'.' + name + u'.') && f.endsWith(QStringLiteral(".tmp"))) out << f;
    return out;
}
} // namespace

TEST(DataSetFiles, StaleTemporaryFilesNeitherBlockNorStay)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("NORVA_Anexo6.xml");
    const QString path = dir.filePath(name);
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.saveToFile(path);
    const QByteArray saved = readAll(path);

    // Left by saves that were killed, in this process's id among others (a
    // container repeats process ids), and one of another file.
    QStringList stale;
    // 300 leftovers carrying this process's id with counters 0 to 299, plus ones with other ids
    // and an extra part in the name. The next save must remove all of them.
    for (int k = 0; k < 300; ++k) stale << QStringLiteral(".%1.%2-%3.tmp").arg(name).arg(::getpid()).arg(k);
    stale << QStringLiteral(".%1.1-0.tmp").arg(name) << QStringLiteral(".%1.77-3-00ff.tmp").arg(name);
    // A leftover of a different file, which must stay untouched.
    const QString other = QStringLiteral(".NORVA_Anexo7.xml.1-0.tmp");
    for (const QString& f : stale + QStringList{other}) writeAll(dir.filePath(f), "<half");
    // One that a save in progress holds (locked) is not touched.
    const QString busy = dir.filePath(QStringLiteral(".%1.9-9-0123.tmp").arg(name));
    writeAll(busy, "<in progress");
    // The exclusive flock held on this descriptor marks the file as in use by a save, and saves of
    // the same name must leave it alone.
    const int busyFd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);

    // This save removes every unlocked leftover of its own name.
    ds.saveToFile(path);
    EXPECT_EQ(readAll(path), saved);
    // Only the locked file remains; section takes the last path component.
    EXPECT_EQ(tempsOf(dir.path(), name), QStringList{busy.section(u'/', -1)});
    EXPECT_TRUE(QFile::exists(dir.filePath(other)));
    ::close(busyFd);

    // Loading clears them too.
    for (const QString& f : stale) writeAll(dir.filePath(f), "<half");
    ClientDataSet back;
    // A load removes the leftovers too, once nothing locks them.
    back.loadFromFile(path);
    EXPECT_EQ(back.recordCount(), 6);
    EXPECT_TRUE(tempsOf(dir.path(), name).isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(other)));
}

TEST(DataSetFiles, SavesKilledMidwayLeaveAWholeFileAndNoLitter)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("NORVA_Anexo2.xml");
    const QString path = dir.filePath(name);
    // Two versions of a large enough file that a kill often lands in a save.
    QByteArray versions[2];
    // Two packets of 3000 rows that differ only in VALOR (i versus 100000 + i), so each save takes
    // long enough for a kill to cut it. Version 0 is also saved first, so the file exists from the
    // start.
    for (int v = 0; v < 2; ++v) {
        ClientDataSet ds;
        defineCatalogue(ds);
        ds.createDataSet();
        for (int i = 0; i < 3000; ++i)
            addRow(ds, QStringLiteral("%1").arg(i), "VA", QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')), i,
                   QString::number(v * 100000 + i));
        versions[v] = ds.toXml();
        if (v == 0) ds.saveToFile(path);
    }
    // A fixed seed gives the same sequence of sleep lengths on every run.
    std::mt19937 rng(12345);
    int killedWithLitter = 0;
    for (int round = 0; round < 60; ++round) {
        // The pipe tells the parent when the child is about to start saving, so no kill lands
        // during the child's setup.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two versions in turn until killed; says when the
            // first save begins.
            try {
                ClientDataSet ds[2];
                // Both versions are parsed before the signal, keeping the parsing out of the
                // window in which the kill may land.
                for (int v = 0; v < 2; ++v) ds[v].fromXml(versions[v]);
                ::close(ready[0]);
                // Exit code 4 means the signal byte could not be sent, and 3 means a save threw.
                // Either way the child ended by itself, which the status check below reports.
                if (::write(ready[1], "r", 1) != 1) ::_exit(4);
                ::close(ready[1]);
                // Saves without end, alternating between the two versions, until SIGKILL arrives.
                for (int i = 0;; ++i) ds[i % 2].saveToFile(path);
            } catch (...) {
            }
            ::_exit(3);
        }
        ::close(ready[1]);
        char r = 0;
        // Blocks until the child has loaded both packets.
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        // A random delay of 0 to 19999 microseconds, so the kill lands at different points of a
        // save.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // WIFSIGNALED is true only when the child died from a signal, here the SIGKILL, and not
        // through _exit.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        const QByteArray now = readAll(path);
        // Wherever the kill landed, the file holds exactly one complete version, never a mix or a
        // cut.
        ASSERT_TRUE(now == versions[0] || now == versions[1]) << "round " << round;
        // Counts the rounds in which the kill left a temporary file behind, which shows it landed
        // inside a save.
        if (!tempsOf(dir.path(), name).isEmpty()) ++killedWithLitter;
        // Every tenth round, a load in a live process must clear those leftovers.
        if (round % 10 == 9) {
            // The next save (or load) in a live process clears what the
            // killed ones left.
            ClientDataSet ds;
            ds.loadFromFile(path);
            EXPECT_TRUE(tempsOf(dir.path(), name).isEmpty()) << "round " << round;
        }
    }
    // Without a single round with litter, no kill has been shown to land inside a save.
    EXPECT_GT(killedWithLitter, 0) << "no kill landed inside a save";
    ClientDataSet ds;
    ds.fromXml(versions[1]);
    ds.saveToFile(path);
    EXPECT_EQ(readAll(path), versions[1]);
    // The last save leaves the one file and nothing else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// The process that FolderIsSyncedAfterTheRename traces: this program started
// again with NORVA_TESTE_GRAVA naming a file saves one catalogue there and
// ends before any test runs.
const bool savedForTrace = [] {
    // Runs during static initialization, before gtest starts. When the variable is unset, it
    // returns false and nothing else happens.
    const QByteArray target = qgetenv("NORVA_TESTE_GRAVA");
    if (target.isEmpty()) return false;
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.saveToFile(QString::fromLocal8Bit(target));
    // _exit skips the flushing of stdio buffers that exit would do, so they are flushed first.
    std::fflush(nullptr);
    ::_exit(0);
}();

TEST(DataSetFiles, FolderIsSyncedAfterTheRename)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    // The trace needs the strace program; without it, the test is skipped.
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NORVA_Anexo3.xml"));
    const QString log = dir.filePath(QStringLiteral("trace.log"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVA_TESTE_GRAVA"), path);
    p.setProcessEnvironment(env);
    // Runs this same binary, found through /proc/self/exe, under strace. It follows child
    // processes (-f), prints no attach messages (-qq), and logs only open, rename and sync calls.
    // The environment variable makes that binary save once and exit at startup.
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                     QStringLiteral("trace=openat,open,rename,renameat,renameat2,fsync,fdatasync"), QStringLiteral("-o"), log,
                     QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A non-zero exit with no file written means strace could not trace here, so the test is
    // skipped instead of failing.
    if (p.exitCode() != 0 && !QFile::exists(path))
        GTEST_SKIP() << "strace cannot trace here: " << p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(path));
    // The calls of the save, in order: the temporary file is synced, renamed
    // over the file, and then the folder is opened and synced.
    const QStringList lines = QString::fromUtf8(readAll(log)).split(u'\n');
    // The folder path, encoded the way strace prints it, used to recognise the open of the folder.
    const QByteArray folder = QFile::encodeName(dir.path());
    int renamed = -1, folderFd = -1;
    bool fileSynced = false, folderSynced = false;
    // One pass in log order. An fdatasync before the rename marks the file synced. The rename is
    // the line ending in the quoted target name. After it, the first O_DIRECTORY open of the
    // folder gives a descriptor, read after the last "= ". An fsync on that descriptor returning 0
    // marks the folder synced.
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (renamed < 0 && l.contains(QStringLiteral("fdatasync("))) fileSynced = true;
        if (renamed < 0 && l.contains(QStringLiteral("rename")) && l.contains(QStringLiteral("NORVA_Anexo3.xml\")")))
            renamed = i;
        if (renamed >= 0 && folderFd < 0 && l.contains(QStringLiteral("O_DIRECTORY")) &&
            l.contains(u'"' + QString::fromUtf8(folder) + u'"'))
            folderFd = l.section(QStringLiteral("= "), -1).trimmed().toInt();
        // A failed open ends in an error after "= ", which toInt reads as 0, so only a positive
        // descriptor counts.
        if (folderFd > 0 && l.contains(QStringLiteral("fsync(%1)").arg(folderFd)) && l.contains(QStringLiteral("= 0")))
            folderSynced = true;
    }
    EXPECT_TRUE(fileSynced);
    EXPECT_GE(renamed, 0) << lines.join(u'\n').toStdString();
    EXPECT_GT(folderFd, 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(folderSynced) << lines.join(u'\n').toStdString();
}

TEST(DataSetFiles, CopyFromAndQueryResults)
{
    ClientDataSet a;
    fillCatalogue(a);
    ClientDataSet b;
    b.setFilter("TITULO='TI'");
    b.setFiltered(true);
    // The destination's filter, set while it was closed, applies to the copied rows, so only the
    // two TI rows show until filtering is switched off.
    b.copyFrom(a);
    EXPECT_EQ(b.recordCount(), 2);
    b.setFiltered(false);
    EXPECT_EQ(b.recordCount(), 6);

    ClientDataSet q;
    // Definitions with size 0 plus two rows of values. The CODIGO width comes out as 3, matching
    // "abc", the longer of the two values.
    q.assignResult({{"CODIGO", FieldType::String, 0}, {"TOTAL", FieldType::Money, 0}},
                   {{Value("abc"), Value(Money::fromUnits(2))}, {Value("x"), Value()}});
    EXPECT_TRUE(q.active());
    // Assigning a result opens the dataset on its first row.
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(q.fieldByName("codigo").size(), 3);
    EXPECT_EQ(q.fieldByName("TOTAL").asMoney(), Money::fromUnits(2));
    ClientDataSet none;
    // A dataset with no file name and no field definitions cannot be opened.
    EXPECT_THROW(none.open(), DataSetError);
}

TEST(DataSetFiles, MoneyTextAndGeneralXmlReaders)
{
    // Money values are written exactly as Money::toString gives them.
    const int64_t raws[] = {0, 1, -1, 5700, -5700, 10000, 120000, 1230, 123456789012345678LL,
                            INT64_MAX, INT64_MIN + 1, INT64_MIN};
    ClientDataSet ds;
    ds.addFieldDef("V", FieldType::Money);
    ds.addFieldDef("T", FieldType::Memo);
    ds.createDataSet();
    for (int64_t r : raws) {
        ds.append();
        // setAsMoney takes raw counts directly. The list includes INT64_MAX and INT64_MIN, whose
        // text the writer must still produce exactly as Money::toString gives it.
        ds.field(0).setAsMoney(Money::fromRaw(r));
        // Memo text with a carriage return, a tab, quotes and markup characters, made different on
        // each row by the raw number.
        ds.field(1).setAsString(QString::fromUtf8("á\r\n\t\"<&>' 𝄞 ") + QString::number(r));
        ds.post();
    }
    // Any XML reader sees the same texts.
    QXmlStreamReader xml(ds.toXml());
    int row = 0;
    while (!xml.atEnd()) {
        // Skips every token except ROW start elements, and checks each one against the row it came
        // from, in order.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"ROW") continue;
        ASSERT_LT(row, int(std::size(raws)));
        EXPECT_EQ(xml.attributes().value("V").toString(), Money::fromRaw(raws[row]).toString());
        EXPECT_EQ(xml.attributes().value("T").toString(), ds.valueAt(row, 1).toString());
        ++row;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(row, int(std::size(raws)));

    // Packets from other writers: single quotes, comments, literal line
    // breaks inside values (read as blanks, as XML prescribes).
    ClientDataSet other;
    // A packet as other writers may produce it: a UTF-8 byte-order mark, single-quoted attributes,
    // a comment, FIELD attributes in another order, an extra PARAMS attribute, row attribute names
    // in lower case, a processing instruction between rows, and entity and character references.
    other.fromXml("\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!-- c -->\n"
                  "<DATAPACKET Version='2.0'><METADATA><FIELDS><FIELD attrname='NOME' fieldtype='string' WIDTH='9'/>"
                  "<FIELD fieldtype='r8' SUBTYPE='Money' attrname='V'/></FIELDS><PARAMS LCID='1046'/></METADATA>"
                  "<ROWDATA><ROW v='+3.' nome='a\nb'/><?pi x?><ROW NOME=\"x&apos;&#xE7;\"/></ROWDATA></DATAPACKET>");
    ASSERT_EQ(other.recordCount(), 2);
    // The literal newline inside the quoted value is read as a space.
    EXPECT_EQ(other.valueAt(0, 0).toString(), "a b");
    // "+3." parses as 3 units, so a leading plus and a trailing point are both accepted.
    EXPECT_EQ(other.valueAt(0, 1), Value(Money::fromUnits(3)));
    EXPECT_EQ(other.valueAt(1, 0).toString(), QString::fromUtf8("x'ç"));
    // The second row has no V attribute, so V is null.
    EXPECT_TRUE(other.valueAt(1, 1).isNull());
}

// ---- several workstations on one file ------------------------------------------

namespace {

// The catalogue saved in `path`, and a dataset loaded from it as a user
// opening it to type.
void saveCatalogue(const QString& path)
{
    // Writes the six rows of fillCatalogue to path, creating or replacing the file.
    ClientDataSet ds;
    fillCatalogue(ds);
    ds.saveToFile(path);
}

// Another workstation's save: loads the file, sets `valor` on the row `id`, saves.
// Loads the file into `ds` and types `valor` into `field` of row `id` (not saved).
void typeInto(ClientDataSet& ds, const QString& path, const QString& id, const QString& field, const QString& valor)
{
    // If locate fails, ASSERT_TRUE returns from this helper only. The caller goes on with nothing
    // typed.
    ds.loadFromFile(path);
    ASSERT_TRUE(ds.locate("ID", Value(id)));
    ds.edit();
    ds.fieldByName(field).setAsString(valor);
    ds.post();
}

void otherUserSets(const QString& path, const QString& id, const QString& field, const QString& valor)
{
    ClientDataSet other;
    typeInto(other, path, id, field, valor);
    // Without a name, the save writes back to the path just loaded.
    other.saveToFile();
}

Money moneyOf(const QString& path, const QString& id)
{
    // Each call loads the file afresh, so it reports what is on disk now, not what any open
    // dataset holds.
    ClientDataSet ds;
    ds.loadFromFile(path);
    EXPECT_TRUE(ds.locate("ID", Value(id))) << id.toStdString();
    return ds.fieldByName("VALOR").asMoney();
}

} // namespace

TEST(FileWriteLock, ExclusiveRemovedAfterAndNestedInTheSameThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo2.xml");
    const QString lockFile = FileWriteLock::lockFileFor(path);
    // The lock file sits in the same folder, hidden, named after the file in lower case with
    // ".lock" appended. Every letter case of a name therefore maps to one lock.
    EXPECT_EQ(lockFile, dir.filePath(".norva_anexo2.xml.lock"));
    std::atomic<bool> otherHas{false};
    std::thread other;
    {
        const FileWriteLock lock(path);
        EXPECT_TRUE(QFile::exists(lockFile));
        {
            const FileWriteLock again(path); // the same thread: no wait
        }
        EXPECT_TRUE(QFile::exists(lockFile)) << "the inner holder removed the outer one's lock";
        // Started while the lock is held, so this thread must block in the constructor until the
        // outer scope ends.
        other = std::thread([&] {
            const FileWriteLock theirs(path);
            otherHas = true;
        });
        // Gives the other thread 100 ms, long enough for it to have got in had the lock let it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(otherHas.load()) << "a second holder got in";
        // A case variant of the name is the same file.
        EXPECT_EQ(FileWriteLock::lockFileFor(dir.filePath("NORVA_ANEXO2.XML")), lockFile);
    }
    // The outer lock was released at the end of the scope, so the other thread now acquires it and
    // releases it.
    other.join();
    EXPECT_TRUE(otherHas.load());
    // The last holder's release deletes the lock file.
    EXPECT_FALSE(QFile::exists(lockFile));
}

// A finished file takes the place of another in one rename: an existing
// file of the name in another letter case is replaced, not doubled; the
// rename waits for the target's lock; when it fails the target stays.
TEST(FileWriteLock, ReplaceFileWithWaitsForTheLockAndKeepsTheTargetOnFailure)
{
    QTemporaryDir dir;
    auto escreve = [&](const QString& nome, const QByteArray& b) {
        QFile f(dir.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    auto le = [&](const QString& nome) {
        QFile f(dir.filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // The existing target has a lower-case name, and the replacement source sits beside it under
    // another name.
    escreve("norva_anxge.xml", "old");
    escreve("NORVA_ANXGE~1-0-abc.XML", "new");
    std::atomic<bool> replaced{false};
    std::thread other;
    {
        // Holding the lock under the upper-case name blocks the rename, since both cases map to
        // one lock file.
        const FileWriteLock lock(dir.filePath("NORVA_ANXGE.XML"));
        other = std::thread([&] {
            replaceFileWith(dir.filePath("NORVA_ANXGE.XML"), dir.filePath("NORVA_ANXGE~1-0-abc.XML"));
            replaced = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(replaced.load()) << "replaced while another held the lock";
        // While the rename waits, the target still holds its old content.
        EXPECT_EQ(le("norva_anxge.xml"), QByteArray("old"));
    }
    other.join();
    EXPECT_TRUE(replaced.load());
    // After the rename, only the existing lower-case name remains, now with the new bytes, and the
    // source name is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"norva_anxge.xml"});
    EXPECT_EQ(le("norva_anxge.xml"), QByteArray("new"));
    // No source: an error naming the target, which stays as it was.
    try {
        // The source does not exist. The error names the target as it is on disk, and the target
        // is left unchanged.
        replaceFileWith(dir.filePath("NORVA_ANXGE.XML"), dir.filePath("NORVA_ANXGE~2-0-abc.XML"));
        ADD_FAILURE() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("norva_anxge.xml"))) << e.what();
    }
    EXPECT_EQ(le("norva_anxge.xml"), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"norva_anxge.xml"});
}

// The tool that plays one user as a process of its own.
QString userTool()
{
    // Looks for figura_usuario in the same folder as the running test binary.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/figura_usuario");
}

// A lock file nobody will remove is taken over: at once when its holder was
// a process of this very machine that no longer runs, otherwise only once it
// has stayed unchanged for the stale age, whatever the time written on it
// (clocks of workstations differ) and whatever host name it carries
// (machines installed alike share one).
TEST(FileWriteLock, StaleLockFilesAreTakenOver)
{
    // marks is a separate folder, so the ready mark does not count in the final listing of dir.
    QTemporaryDir dir, marks;
    const QString path = dir.filePath("NORVA_Anexo6.xml");
    const QString lockFile = FileWriteLock::lockFileFor(path);
    ASSERT_TRUE(QFileInfo(userTool()).isExecutable());
    struct Case {
        const char* what;
        QByteArray owner;  // empty: a real holder killed while holding
        int ageSeconds;
        bool takenAtOnce;
    };
    // A process id no process has on this machine: a child that has ended.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // Same host name and a pid not running here, followed by further lines. The lock is still not
    // taken at once, so host name and pid alone do not count as this machine.
    const QByteArray ofAnotherMachine = host + "\n" + QByteArray::number(ended) + "\nab12cd34ef56ab78\nanother-boot/pid:[1]\n0000000000000000\n";
    // ageSeconds sets the lock file's modification time that many seconds in the past; negative
    // values put it in the future.
    const Case cases[] = {
        {"holder of this machine killed while holding", "", 0, true},
        {"old lock of another machine", "outra-estacao\n4242\n", 3600, false},
        {"running process of this machine, old", host + "\n" + QByteArray::number(::getppid()) + "\n", 3600, false},
        {"fresh lock of another machine", "outra-estacao\n4242\n", 0, false},
        {"lock of a machine whose clock is ahead", "outra-estacao\n4242\n", -300, false},
        {"lock of a machine whose clock is behind", "outra-estacao\n4242\n", 300, false},
        {"another machine of the same host name, its process id not running here", ofAnotherMachine, 0, false},
    };
    // A stale age of 1000 ms, which fits the 900 ms ceiling and 950 ms floor checked below.
    FileWriteLock::setStaleAgeForTesting(1000);
    for (const Case& c : cases) {
        QByteArray owner = c.owner;
        if (owner.isEmpty()) {
            QProcess holder;
            // The tool takes the lock in a process of its own and creates the mark file once it
            // holds it.
            holder.start(userTool(), {"trava", path, "0", "--pronto", marks.filePath("held")});
            ASSERT_TRUE(holder.waitForStarted());
            // Polls every 5 ms for up to 3000 tries, about 15 s.
            for (int i = 0; i < 3000 && !QFile::exists(marks.filePath("held")); ++i) QThread::msleep(5);
            ASSERT_TRUE(QFile::exists(marks.filePath("held")));
            // Killed while holding, the process leaves its lock file behind, and that file's
            // content becomes the owner recorded for the case.
            holder.kill();
            ASSERT_TRUE(holder.waitForFinished());
            owner = readAll(lockFile);
            ASSERT_FALSE(owner.isEmpty());
        } else {
            // A lock file written with the given contents and dated ageSeconds ago.
            writeAll(lockFile, owner);
            const QDateTime when = QDateTime::currentDateTime().addSecs(-c.ageSeconds);
            QFile f(lockFile);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
            f.close();
        }
        const auto start = std::chrono::steady_clock::now();
        {
            // The constructor returns only once the old lock is taken over, and the new holder
            // writes its own content in place of the old.
            const FileWriteLock lock(path);
            EXPECT_NE(readAll(lockFile), owner) << c.what;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A killed local holder must be taken over well within one stale age. Every other case
        // must wait close to a full stale age from now, even when dated an hour back, so age
        // counts from when the file is seen unchanged, not from its timestamp.
        if (c.takenAtOnce)
            EXPECT_LT(ms, 900) << c.what << ": waited as for a live holder";
        else
            EXPECT_GE(ms, 950) << c.what << ": taken before it was stale";
        // Releasing the taken-over lock deletes the file before the next case.
        EXPECT_FALSE(QFile::exists(lockFile)) << c.what;
    }
    // Clears the override before the listing and before other tests run.
    FileWriteLock::setStaleAgeForTesting(0);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList()) << left.join(u' ').toStdString();
}

// A live holder keeps its lock however long it holds it: another thread
// waits for its release, far beyond the stale age.
TEST(FileWriteLock, ALiveHolderIsNeverTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo6.xml");
    // A 500 ms stale age, so the 2.5 s hold below spans five of them.
    FileWriteLock::setStaleAgeForTesting(500);
    std::atomic<bool> held{false}, released{false}, takenWhileHeld{false};
    std::thread other;
    {
        const FileWriteLock lock(path);
        held = true;
        // Blocks in the constructor. If it ever got the lock while released was still false, a
        // live holder was taken over.
        other = std::thread([&] {
            const FileWriteLock theirs(path);
            takenWhileHeld = !released.load();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // five stale ages
        // stillHeld is true only while the lock file still carries this holder's content, as the
        // last test shows by replacing it.
        EXPECT_TRUE(lock.stillHeld());
        // Set before the lock's destructor runs at the end of this scope, so an acquisition after
        // the release sees true.
        released = true;
    }
    other.join();
    FileWriteLock::setStaleAgeForTesting(0);
    EXPECT_FALSE(takenWhileHeld.load()) << "the lock of a live holder was taken";
    EXPECT_FALSE(QFile::exists(FileWriteLock::lockFileFor(path)));
}

// Saves onto the file as another user left it: a table of what each changed
// and what the file then holds.
TEST(DataSetMerge, ChangesOfBothUsersMeet)
{
    struct Case {
        const char* what;
        const char* mineId;
        const char* mineValue;
        const char* theirId;   // nullptr: nobody else saved
        const char* theirValue;
        bool keepMine;         // answer to a question
        int questions;
        const char* v30;       // VALOR of rows 00030 and 00040 after the save
        const char* v40;
    };
    // In each row, mine edits mineId, and when theirId is set, another user saves theirValue there
    // first. The same cell with different values produces one question, and the answer decides the
    // file. An empty mineValue makes VALOR null, which moneyOf reads back as 0.
    const Case cases[] = {
        {"nobody else saved", "00030", "111", nullptr, nullptr, true, 0, "111", "50.25"},
        {"different rows", "00030", "111", "00040", "222", true, 0, "111", "222"},
        {"same cell, same value", "00030", "111", "00030", "111", true, 0, "111", "50.25"},
        {"same cell, mine kept", "00030", "111", "00030", "222", true, 1, "111", "50.25"},
        {"same cell, theirs kept", "00030", "111", "00030", "222", false, 1, "222", "50.25"},
        {"mine emptied, theirs changed", "00030", "", "00030", "222", true, 1, "0", "50.25"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("NORVA_Anexo1_Receita.xml");
        // A fresh folder and file for each case, so no case sees another's saves.
        saveCatalogue(path);
        ClientDataSet mine;
        mine.loadFromFile(path);
        // An index on ID; the final check shows the dataset keeps this order after merging.
        mine.setIndexFieldNames("ID");
        ASSERT_TRUE(mine.locate("ID", Value(QString::fromLatin1(c.mineId))));
        mine.edit();
        mine.fieldByName("VALOR").setAsString(QString::fromLatin1(c.mineValue));
        mine.post();
        if (c.theirId) otherUserSets(path, QString::fromLatin1(c.theirId), "VALOR", QString::fromLatin1(c.theirValue));
        // What a plain save would write, used to show that with no other user the merging save
        // writes exactly that.
        const QByteArray plain = mine.toXml();

        std::vector<MergeConflict> asked;
        // The callback gets each conflicting cell and returns whether to keep this user's value.
        mine.saveMerging([&](const MergeConflict& q) {
            asked.push_back(q);
            return c.keepMine;
        });
        ASSERT_EQ(static_cast<int>(asked.size()), c.questions) << c.what;
        if (c.questions) {
            // The question names the row by its NOME, "Linha 00030", and carries the other user's
            // value.
            EXPECT_EQ(asked[0].row, QStringLiteral("Linha 00030")) << c.what;
            EXPECT_EQ(asked[0].field, QStringLiteral("VALOR")) << c.what;
            EXPECT_EQ(asked[0].theirs.toMoney(), *Money::parse(QString::fromLatin1(c.theirValue))) << c.what;
        }
        EXPECT_EQ(moneyOf(path, "00030"), *Money::parse(QString::fromLatin1(c.v30))) << c.what;
        EXPECT_EQ(moneyOf(path, "00040"), *Money::parse(QString::fromLatin1(c.v40))) << c.what;
        // The dataset holds what was written, in its own order.
        EXPECT_EQ(mine.toXml(), readAll(path)) << c.what;
        EXPECT_EQ(visibleIds(mine), (QStringList{"00010", "00020", "00030", "00040", "00050", "00060"})) << c.what;
        if (!c.theirId) EXPECT_EQ(readAll(path), plain) << "a single user's save changed";
        // The merging save takes the write lock and releases it.
        EXPECT_FALSE(QFile::exists(FileWriteLock::lockFileFor(path))) << c.what;
    }
}

// The user is asked with the lock released (however long the answer
// takes, others save meanwhile); the answer is applied onto the file as it
// is then, and a cell the other changed once more in between is asked again.
TEST(DataSetMerge, QuestionsAreAskedWithoutTheLockAndAgainWhenTheCellChangesOnceMore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo1_Receita.xml");
    saveCatalogue(path);
    ClientDataSet mine;
    // typeInto leaves the edit posted in memory but not saved.
    typeInto(mine, path, "00030", "VALOR", "111");
    otherUserSets(path, "00030", "VALOR", "222");
    std::vector<Money> theirs;
    mine.saveMerging([&](const MergeConflict& q) {
        theirs.push_back(q.theirs.toMoney());
        EXPECT_FALSE(QFile::exists(FileWriteLock::lockFileFor(path))) << "asked while the lock is held";
        // Only during the first question, the other user saves the same cell as 333 and sets
        // another cell; the second question then reports 333.
        if (theirs.size() == 1) {
            // While the user reads: the same cell once more, and another cell.
            otherUserSets(path, "00030", "VALOR", "333");
            otherUserSets(path, "00040", "VALOR", "444");
        }
        return true;
    });
    // Two questions: one about 222, and a new one about 333, because the cell changed again while
    // the first was open. Both answers keep this user's value.
    EXPECT_EQ(theirs, (std::vector<Money>{Money::fromUnits(222), Money::fromUnits(333)}));
    EXPECT_EQ(moneyOf(path, "00030"), Money::fromUnits(111));
    EXPECT_EQ(moneyOf(path, "00040"), Money::fromUnits(444));
    // The merged file holds 111 from this user and 444 from the other, and the dataset matches it.
    EXPECT_EQ(mine.toXml(), readAll(path));
}

TEST(DataSetMerge, RowsAddedAndRemovedOnEitherSide)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo8.XML");
    saveCatalogue(path);
    ClientDataSet mine;
    mine.loadFromFile(path);
    // This user adds 00070 and deletes 00050 and 00060.
    addRow(mine, "3000.00.00", "VA", "00070", 40, "7");
    ASSERT_TRUE(mine.locate("ID", Value(QStringLiteral("00050"))));
    mine.deleteRecord();
    ASSERT_TRUE(mine.locate("ID", Value(QStringLiteral("00060"))));
    mine.deleteRecord();
    {
        // The other user added a row and changed row 00060 (which this user removed).
        ClientDataSet other;
        other.loadFromFile(path);
        // The other user adds 00080 and edits 00060.
        addRow(other, "4000.00.00", "VA", "00080", 41, "8");
        ASSERT_TRUE(other.locate("ID", Value(QStringLiteral("00060"))));
        other.edit();
        other.fieldByName("VALOR").setAsString("6");
        other.post();
        other.saveToFile();
    }
    int asked = 0;
    mine.saveMerging([&](const MergeConflict&) { return ++asked, true; });
    // None of these changes clash on one cell, so no question is asked.
    EXPECT_EQ(asked, 0);
    ClientDataSet back;
    back.loadFromFile(path);
    // 00050, deleted only here, is gone. 00060, deleted here but changed by the other user, stays
    // with that value. 00080, added by the other, comes before this user's 00070.
    EXPECT_EQ(visibleIds(back), (QStringList{"00010", "00020", "00030", "00040", "00060", "00080", "00070"}));
    EXPECT_EQ(moneyOf(path, "00060"), Money::fromUnits(6));
    EXPECT_EQ(moneyOf(path, "00070"), Money::fromUnits(7));
}

// Many threads typing one row each into the same file at once: every typed
// figure is in the file at the end.
TEST(DataSetMerge, ConcurrentSavesLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo3_2006.xml");
    saveCatalogue(path);
    const QStringList ids{"00010", "00020", "00030", "00040", "00050", "00060"};
    std::vector<std::thread> users;
    std::atomic<int> failures{0};
    // In each round, six threads each edit a different row and save with merging at the same time.
    for (int round = 1; round <= 5; ++round) {
        for (const QString& id : ids)
            users.emplace_back([&, id, round] {
                try {
                    ClientDataSet ds;
                    ds.loadFromFile(path);
                    ds.locate("ID", Value(id));
                    ds.edit();
                    // Round 2 on row "00030" writes 2 × 1000 + 30 = 2030.
                    ds.fieldByName("VALOR").setAsString(QString::number(round * 1000 + id.toInt()));
                    ds.post();
                    ds.saveMerging([](const MergeConflict&) { return true; });
                } catch (...) {
                    ++failures;
                }
            });
        for (auto& t : users) t.join();
        users.clear();
        // After each round, every row must hold that round's figure, so no thread's save was lost
        // to another's.
        for (const QString& id : ids) EXPECT_EQ(moneyOf(path, id), Money::fromUnits(round * 1000 + id.toInt())) << id.toStdString();
    }
    // Any exception in a thread counts as a failure.
    EXPECT_EQ(failures.load(), 0);
}

// A save whose lock was taken from it before its rename (its holder judged
// abandoned, e.g. a frozen workstation) writes nothing over the other's
// save: it merges again onto what the other wrote, under a new lock. A plain
// write under the lost lock fails and leaves the file as it was.
TEST(DataSetMerge, ASaveWhoseLockWasTakenMergesAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NORVA_Anexo1_Receita.xml");
    const QString lockFile = FileWriteLock::lockFileFor(path);
    saveCatalogue(path);
    ClientDataSet mine;
    typeInto(mine, path, "00030", "VALOR", "111");
    // Delays each write by 400 ms, so the other thread has time to remove the lock mid-save.
    ClientDataSet::setWriteDelayForTesting(400);
    std::thread other([&] {
        // The lock is taken from this save while it writes; the other user saves.
        for (int i = 0; i < 2000 && !QFile::exists(lockFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Deleting the lock file lets the other user's save take a lock of its own while this save
        // is still writing.
        QFile::remove(lockFile);
        ClientDataSet theirs;
        typeInto(theirs, path, "00040", "VALOR", "222");
        theirs.saveMerging([](const MergeConflict&) { return true; });
    });
    int asked = 0;
    // This save must notice its lock is gone and merge again onto the other user's file under a
    // new lock. The two cells differ, so no question is asked.
    mine.saveMerging([&](const MergeConflict&) { return ++asked, true; });
    other.join();
    ClientDataSet::setWriteDelayForTesting(0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(moneyOf(path, "00030"), Money::fromUnits(111));
    EXPECT_EQ(moneyOf(path, "00040"), Money::fromUnits(222)) << "the other user's figure was written over";

    // A plain save under a lock that is no longer its own writes nothing.
    const QByteArray before = readAll(path);
    {
        // The lock file is replaced by one with another owner's content while this lock object is
        // still in scope.
        const FileWriteLock lock(path);
        QFile::remove(lockFile);
        writeAll(lockFile, "outra-estacao\n4242\n");
        EXPECT_FALSE(lock.stillHeld());
        mine.edit();
        mine.fieldByName("VALOR").setAsString("333");
        mine.post();
        // A plain save under a lock that is no longer its own throws LockLostError.
        EXPECT_THROW(mine.saveToFile(), LockLostError);
        QFile::remove(lockFile);
    }
    // The file and the folder are as they were before, with no temporary file or lock left behind.
    EXPECT_EQ(readAll(path), before);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"NORVA_Anexo1_Receita.xml"}) << left.join(u' ').toStdString();
}

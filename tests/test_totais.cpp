// Entry-screen totals: the annex-1 revenue title lines and the annex-3 row
// formulas, computed on real figure files in a temporary data folder.
#include "f_Anexo1.h"
#include "f_Anexo3.h"
#include "f_Digitacao.h"
#include "literais.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// A data folder of year 2006 with the annex files created by their builders.
class Pasta {
public:
    // Creates ARQ2006 inside a fresh temporary folder; pasta_ keeps the trailing slash so
    // arquivo() can append a bare file name.
    Pasta()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("ARQ2006"));
        pasta_ = dir_.path() + QStringLiteral("/ARQ2006/");
    }
    const QString& pasta() const { return pasta_; }
    QString arquivo(const QString& nome) const { return pasta_ + nome; }

private:
    // Owns the folder's lifetime: everything the builders write under it is removed when the Pasta
    // goes out of scope.
    QTemporaryDir dir_;
    QString pasta_;
};

// Writes money values into the lines of a figure file, by key field.
void Grava(const QString& arquivo, const QString& campoChave,
           const std::vector<std::tuple<QString, QString, Money>>& valores)
{
    // Loads the file once, and for each (key, field, value) finds the row by campoChave, edits and
    // posts it, then saves the whole file once; a failed locate returns from the helper before
    // saveToFile, so no part of the values reaches disk.
    ClientDataSet ds;
    ds.loadFromFile(arquivo);
    for (const auto& [chave, campo, valor] : valores) {
        ASSERT_TRUE(ds.locate(campoChave, Value(chave))) << chave.toStdString();
        ds.edit();
        ds.fieldByName(campo).setAsMoney(valor);
        ds.post();
    }
    ds.saveToFile();
}

// Same as Grava for a single text field, always keyed by ID; used to rewrite a row's formula
// before the values are typed.
void GravaTexto(const QString& arquivo, const QString& id, const QString& campo, const QString& texto)
{
    ClientDataSet ds;
    ds.loadFromFile(arquivo);
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), Value(id)));
    ds.edit();
    ds.fieldByName(campo).setAsString(texto);
    ds.post();
    ds.saveToFile();
}

Money Le(const QString& arquivo, const QString& id, const QString& campo)
{
    ClientDataSet ds;
    ds.loadFromFile(arquivo);
    // EXPECT rather than ASSERT because the helper returns a value; a missing ID is reported and
    // the test goes on.
    EXPECT_TRUE(ds.locate(QStringLiteral("ID"), Value(id))) << id.toStdString();
    return ds.fieldByName(campo).asMoney();
}

// ---- annex 1 revenue ------------------------------------------------------------

struct CasoAnexo1 {
    const char* nome;
    // Typed values are keyed by the revenue code in the RECEITA field ("1112.02.00"), while
    // expected values are keyed by line ID ("00030").
    std::vector<std::tuple<const char*, const char*, const char*>> digitados; // code, field, value
    std::map<std::string, const char*> esperados;                              // ID -> value in the field
    const char* campo;
};

class TotaisAnexo1 : public ::testing::TestWithParam<CasoAnexo1> {};

// CriaAnexo1 builds the annex-1 file in the folder, values are typed by revenue code,
// SomaTitulosAnexo1Receita rewrites the file in place, and title lines are read back by ID in the
// case's single field.
TEST_P(TotaisAnexo1, TitleLinesAreSumsOfValueLines)
{
    const CasoAnexo1& caso = GetParam();
    Pasta p;
    ClientDataSet xml;
    CriaAnexo1(xml, p.pasta());
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo1_Receita.xml"));
    std::vector<std::tuple<QString, QString, Money>> valores;
    for (const auto& [codigo, campo, valor] : caso.digitados)
        valores.emplace_back(QString::fromLatin1(codigo), QString::fromLatin1(campo), M(valor));
    Grava(arq, QStringLiteral("RECEITA"), valores);

    SomaTitulosAnexo1Receita(arq);

    for (const auto& [id, valor] : caso.esperados)
        EXPECT_EQ(Le(arq, QString::fromStdString(id), QString::fromLatin1(caso.campo)), M(valor))
            << caso.nome << " line " << id;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TotaisAnexo1,
    ::testing::Values(
        CasoAnexo1{"taxes in the first bimester",
                   {{"1112.02.00", "REALIZADO_BIM1", "100"},
                    {"1113.05.00", "REALIZADO_BIM1", "50"},
                    {"1120.00.00", "REALIZADO_BIM1", "10"}},
                   {{"00030", "150"}, {"00020", "160"}, {"00010", "160"}, {"00240", "160"},
                    {"00160", "0"}, {"00170", "0"}},
                   "REALIZADO_BIM1"},
        CasoAnexo1{"typed title line is replaced",
                   {{"1000.00.00", "PREVISAO_ANUAL", "999"}, {"1112.02.00", "PREVISAO_ANUAL", "7"},
                    {"2600.00.00", "PREVISAO_ANUAL", "12345"}},
                   {{"00010", "7"}, {"00240", "7"}, {"00030", "7"}},
                   "PREVISAO_ANUAL"},
        CasoAnexo1{"deductions enter with their sign",
                   {{"1112.02.00", "PREVISAO_ATUALIZADA", "100"},
                    {"9700.00.00", "PREVISAO_ATUALIZADA", "-30"},
                    {"1700.00.00", "PREVISAO_ATUALIZADA", "5"}},
                   {{"00010", "75"}, {"00240", "75"}, {"00020", "100"}, {"00030", "100"}},
                   "PREVISAO_ATUALIZADA"},
        CasoAnexo1{"capital revenue",
                   {{"2110.00.00", "PREVISTO_BIM6", "40"},
                    {"2120.00.00", "PREVISTO_BIM6", "60"},
                    {"2200.00.00", "PREVISTO_BIM6", "5"},
                    {"1300.00.00", "PREVISTO_BIM6", "1"}},
                   {{"00170", "100"}, {"00160", "105"}, {"00240", "106"}, {"00010", "1"}, {"00020", "0"}},
                   "PREVISTO_BIM6"},
        CasoAnexo1{"exact four-decimal sums",
                   {{"1112.02.00", "REALIZADO_BIM3", "0.1"},
                    {"1113.05.00", "REALIZADO_BIM3", "0.2"},
                    {"1112.08.00", "REALIZADO_BIM3", "0.0001"},
                    {"1112.04.00", "REALIZADO_BIM3", "922337203685.4775"}},
                   {{"00030", "922337203685.7776"}, {"00010", "922337203685.7776"}},
                   "REALIZADO_BIM3"}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "taxes in the
        // first bimester" becomes "taxes_in_the_first_bimester"; the cast to unsigned char keeps
        // isalnum defined for bytes above 127.
        std::string n = info.param.nome;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(TotaisAnexo1Arquivo, AllFourteenFieldsAreSummedAndValueLinesKept)
{
    Pasta p;
    ClientDataSet xml;
    CriaAnexo1(xml, p.pasta());
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo1_Receita.xml"));
    // The fourteen fields are the two annual ones and then PREVISTO_BIMn and REALIZADO_BIMn for n
    // = 1..6; field i gets i + 1, so each field holds a distinct value and a value summed into the
    // wrong field would show.
    QStringList campos = {QStringLiteral("PREVISAO_ANUAL"), QStringLiteral("PREVISAO_ATUALIZADA")};
    for (int n = 1; n <= 6; ++n)
        campos << QStringLiteral("PREVISTO_BIM%1").arg(n) << QStringLiteral("REALIZADO_BIM%1").arg(n);
    std::vector<std::tuple<QString, QString, Money>> valores;
    for (int i = 0; i < campos.size(); ++i)
        valores.emplace_back(QStringLiteral("1112.02.00"), campos[i], Money::fromUnits(i + 1));
    Grava(arq, QStringLiteral("RECEITA"), valores);

    SomaTitulosAnexo1Receita(arq);

    for (int i = 0; i < campos.size(); ++i) {
        EXPECT_EQ(Le(arq, QStringLiteral("00010"), campos[i]), Money::fromUnits(i + 1)) << campos[i].toStdString();
        EXPECT_EQ(Le(arq, QStringLiteral("00040"), campos[i]), Money::fromUnits(i + 1));
    }
}

// A file that is not a data packet makes the summing throw, and its bytes on disk must stay
// exactly as written, with no partial rewrite.
TEST(TotaisAnexo1Arquivo, UnreadableFileIsLeftAlone)
{
    Pasta p;
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo1_Receita.xml"));
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a data packet");
    f.close();
    EXPECT_ANY_THROW(SomaTitulosAnexo1Receita(arq));
    QFile g(arq);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("not a data packet"));
}

// ---- annex 3 formulas -------------------------------------------------------------

TEST(Formula, Terms)
{
    // Each operator applies to the identifier before it, and an identifier with no operator after
    // it gets '+'. A leading operator is dropped, so is the second of two in a row ("00010--00020"
    // gives 00010 '-' and 00020 '+'), operators alone give no terms, and spaces stay inside an
    // identifier.
    struct Caso {
        const char* formula;
        std::vector<std::pair<const char*, char>> termos;
    } casos[] = {
        {"00060+00140-", {{"00060", '+'}, {"00140", '-'}}},
        {"+00030+00040+00050", {{"00030", '+'}, {"00040", '+'}, {"00050", '+'}}},
        {"00010", {{"00010", '+'}}},
        {"00010--00020", {{"00010", '-'}, {"00020", '+'}}},
        {"00010*00020/", {{"00010", '*'}, {"00020", '/'}}},
        {"+-*/", {}},
        {"", {}},
        {"000 10+", {{"000 10", '+'}}},
    };
    for (const Caso& c : casos) {
        const auto termos = DecompoeFormula(QString::fromLatin1(c.formula));
        ASSERT_EQ(termos.size(), c.termos.size()) << c.formula;
        for (size_t i = 0; i < termos.size(); ++i) {
            EXPECT_EQ(termos[i].id, QString::fromLatin1(c.termos[i].first)) << c.formula;
            EXPECT_EQ(termos[i].operador, QChar::fromLatin1(c.termos[i].second)) << c.formula;
        }
    }
}

struct CasoAnexo3 {
    const char* nome;
    // Month names are the field names; formulas replace a row's FILTRO text before any value is
    // typed.
    std::vector<std::tuple<const char*, const char*, const char*>> digitados; // ID, month, value
    std::vector<std::pair<const char*, const char*>> formulas;                // ID -> new FILTRO
    std::vector<std::tuple<const char*, const char*, const char*>> esperados; // ID, month, value
};

class FormulasAnexo3 : public ::testing::TestWithParam<CasoAnexo3> {};

TEST_P(FormulasAnexo3, Evaluates)
{
    const CasoAnexo3& caso = GetParam();
    Pasta p;
    ClientDataSet xml;
    CriaAnexo3(xml, p.pasta(), QStringLiteral("2006"));
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo3_2006.xml"));
    for (const auto& [id, formula] : caso.formulas)
        GravaTexto(arq, QString::fromLatin1(id), QStringLiteral("FILTRO"), QString::fromLatin1(formula));
    std::vector<std::tuple<QString, QString, Money>> valores;
    for (const auto& [id, mes, valor] : caso.digitados)
        valores.emplace_back(QString::fromLatin1(id), QString::fromLatin1(mes), M(valor));
    Grava(arq, QStringLiteral("ID"), valores);

    // Returns true only when the file was found and computed; the expected values are then read
    // from disk.
    ASSERT_TRUE(CalculaFormulasAnexo3(arq));

    for (const auto& [id, mes, valor] : caso.esperados)
        EXPECT_EQ(Le(arq, QString::fromLatin1(id), QString::fromLatin1(mes)), M(valor))
            << caso.nome << " line " << id << " " << mes;
}

// Worked cases: 10 + 20 + 30 in JANEIRO give 60 on 00020 and on 00060, and FEVEREIRO stays 0. In
// MARCO, 00060 = 100 + 60 = 160 and 00140 = 15 + 25 = 40, so 00300 = 160 - 40 = 120 in a single
// call even though 00060 depends on another computed line. Unknown IDs and formulas made only of
// operators give 0, overwriting typed values. 100 / 0 gives 0, 100 / 4 gives 25, 100 * 2.5 gives
// 250, and 100 / 3 is kept to four decimals as 33.3333.
INSTANTIATE_TEST_SUITE_P(
    Casos, FormulasAnexo3,
    ::testing::Values(
        CasoAnexo3{"indirect administration",
                   {{"00030", "JANEIRO", "10"}, {"00040", "JANEIRO", "20"}, {"00050", "JANEIRO", "30"}},
                   {},
                   {{"00020", "JANEIRO", "60"}, {"00020", "FEVEREIRO", "0"}, {"00060", "JANEIRO", "60"}}},
        CasoAnexo3{"net current revenue in one pass",
                   {{"00010", "MARCO", "100"},
                    {"00030", "MARCO", "10"},
                    {"00040", "MARCO", "20"},
                    {"00050", "MARCO", "30"},
                    {"00080", "MARCO", "15"},
                    {"00130", "MARCO", "25"}},
                   {},
                   {{"00060", "MARCO", "160"}, {"00140", "MARCO", "40"}, {"00300", "MARCO", "120"},
                    {"00010", "MARCO", "100"}}},
        CasoAnexo3{"typed formula line is replaced",
                   {{"00300", "DEZEMBRO", "999"}, {"00010", "DEZEMBRO", "5"}},
                   {},
                   {{"00300", "DEZEMBRO", "5"}}},
        CasoAnexo3{"only operators",
                   {{"00010", "JANEIRO", "7"}, {"00020", "JULHO", "8"}},
                   {{"00020", "+-*/"}},
                   {{"00020", "JANEIRO", "0"}, {"00020", "JULHO", "0"}}},
        CasoAnexo3{"unknown identifiers",
                   {{"00010", "JANEIRO", "7"}},
                   {{"00020", "99999+88888-"}},
                   {{"00020", "JANEIRO", "0"}}},
        CasoAnexo3{"division by zero gives zero",
                   {{"00010", "JANEIRO", "100"}, {"00010", "FEVEREIRO", "100"}, {"00030", "FEVEREIRO", "4"}},
                   {{"00020", "00010+00030/"}},
                   {{"00020", "JANEIRO", "0"}, {"00020", "FEVEREIRO", "25"}}},
        CasoAnexo3{"product and floating quotient",
                   {{"00010", "ABRIL", "100"}, {"00030", "ABRIL", "3"}, {"00040", "ABRIL", "2.5"}},
                   {{"00020", "00010+00030/"}, {"00060", "00010+00040*"}},
                   {{"00020", "ABRIL", "33.3333"}, {"00060", "ABRIL", "250"}}}),
    [](const auto& info) {
        // Same naming rule as the annex-1 suite.
        std::string n = info.param.nome;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// With no file for the year, the call reports false and must not create one.
TEST(FormulasAnexo3Arquivo, MissingFileLeavesNothingToCompute)
{
    Pasta p;
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo3_2004.xml"));
    EXPECT_FALSE(CalculaFormulasAnexo3(arq));
    EXPECT_FALSE(QFile::exists(arq));
}

// The file is renamed to upper case and the call is given the mixed-case name: it must find and
// update the upper-case file (3 typed on 00030 shows on 00020) and create no mixed-case copy.
TEST(FormulasAnexo3Arquivo, FileFoundWhateverTheLetterCase)
{
    Pasta p;
    ClientDataSet xml;
    CriaAnexo3(xml, p.pasta(), QStringLiteral("2005"));
    ASSERT_TRUE(QFile::rename(p.arquivo(QStringLiteral("NORVA_Anexo3_2005.xml")),
                              p.arquivo(QStringLiteral("NORVA_ANEXO3_2005.XML"))));
    Grava(p.arquivo(QStringLiteral("NORVA_ANEXO3_2005.XML")), QStringLiteral("ID"),
          {{QStringLiteral("00030"), QStringLiteral("MAIO"), M("3")}});
    EXPECT_TRUE(CalculaFormulasAnexo3(p.arquivo(QStringLiteral("NORVA_Anexo3_2005.xml"))));
    EXPECT_EQ(Le(p.arquivo(QStringLiteral("NORVA_ANEXO3_2005.XML")), QStringLiteral("00020"), QStringLiteral("MAIO")),
              M("3"));
    EXPECT_FALSE(QFile::exists(p.arquivo(QStringLiteral("NORVA_Anexo3_2005.xml"))));
}

// 00070 keeps its typed 12.5 and is not counted, since 00140 equals only 00090's 1.25, and 00300 =
// 0 - 1.25 = -1.25.
TEST(FormulasAnexo3Arquivo, ValueLinesAndEmptyFormulaLinesKeepTheirValues)
{
    Pasta p;
    ClientDataSet xml;
    CriaAnexo3(xml, p.pasta(), QStringLiteral("2006"));
    const QString arq = p.arquivo(QStringLiteral("NORVA_Anexo3_2006.xml"));
    // "(-) DEDUÇÕES" (00070) is a title line without a formula.
    Grava(arq, QStringLiteral("ID"),
          {{QStringLiteral("00070"), QStringLiteral("JUNHO"), M("12.5")},
           {QStringLiteral("00090"), QStringLiteral("JUNHO"), M("1.25")}});
    ASSERT_TRUE(CalculaFormulasAnexo3(arq));
    EXPECT_EQ(Le(arq, QStringLiteral("00070"), QStringLiteral("JUNHO")), M("12.5"));
    EXPECT_EQ(Le(arq, QStringLiteral("00090"), QStringLiteral("JUNHO")), M("1.25"));
    EXPECT_EQ(Le(arq, QStringLiteral("00140"), QStringLiteral("JUNHO")), M("1.25"));
    EXPECT_EQ(Le(arq, QStringLiteral("00300"), QStringLiteral("JUNHO")), M("-1.25"));
}

} // namespace

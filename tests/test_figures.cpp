// Figure files: creation, catalogue refresh and what a refresh keeps, on a
// generated accounting database and a temporary data folder.
#include "Dados.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Anexo10.h"
#include "f_Anexo1B.h"
#include "f_Anexo2.h"
#include "f_Anexo3.h"
#include "f_Anexo4.h"
#include "f_Anexo5.h"
#include "f_Anexo6.h"
#include "f_Anexo7.h"
#include "f_Anexo8.h"
#include "f_AnexoGE.h"
#include "literais.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// ---------------------------------------------------------------------------
// Reading a figure file back

using Linha = std::map<QString, Value>;

// A figure file read back whole: its field definitions plus one name-to-value map per record, in
// the order the dataset walks them. Several tests compare `linhas[i]` across reads, so this order
// is what they rely on.
struct Tabela {
    std::vector<FieldDef> campos;
    std::vector<Linha> linhas; // storage order

    // Linear scan that returns the first row whose `campo`, converted to text, equals `chave`. It
    // returns nullptr when no row matches. Rows lacking the field are skipped, and because the
    // comparison is on text an integer field such as ANO matches "2006".
    const Linha* busca(const QString& campo, const QString& chave) const
    {
        for (const Linha& l : linhas) {
            auto it = l.find(campo);
            if (it != l.end() && it->second.toString() == chave) return &l;
        }
        return nullptr;
    }
    // Counts every matching row, so duplicate keys can be detected. Unlike busca it reads with
    // `at`, so a row without `campo` throws std::out_of_range instead of being skipped.
    int conta(const QString& campo, const QString& chave) const
    {
        int n = 0;
        for (const Linha& l : linhas)
            if (l.at(campo).toString() == chave) ++n;
        return n;
    }
};

// Loads the file into a local dataset and copies the field definitions, then every field of every
// record from first to eof. Each record is keyed by field name.
Tabela Le(const QString& caminho)
{
    ClientDataSet ds;
    ds.loadFromFile(caminho);
    Tabela t;
    t.campos = ds.fieldDefs();
    for (ds.first(); !ds.eof(); ds.next()) {
        Linha l;
        // Values are copied as Value objects, so later edits to the file do not change an
        // already-read Tabela.
        for (int i = 0; i < ds.fieldCount(); ++i) l[ds.field(i).name()] = ds.field(i).value();
        t.linhas.push_back(l);
    }
    return t;
}

// Throws std::out_of_range when the row has no such field, which turns a missing column into a
// test error rather than an empty string.
QString Texto(const Linha& l, const char* campo) { return l.at(QString::fromUtf8(campo)).toString(); }

// Raw file contents, used where a test needs byte-for-byte equality. A failed open is only
// recorded as a non-fatal failure; reading the unopened file then yields an empty array.
QByteArray Bytes(const QString& caminho)
{
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
    return f.readAll();
}

// Edits a file row by row through a dataset and saves it back.
void Edita(const QString& caminho, const std::function<void(ClientDataSet&)>& porLinha)
{
    // The callback runs with the dataset positioned on each record in turn, already in edit state.
    // Each record is posted before moving on, and the file is written once after the last one.
    ClientDataSet ds;
    ds.loadFromFile(caminho);
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        porLinha(ds);
        ds.post();
    }
    ds.saveToFile();
}

// ---------------------------------------------------------------------------
// The database (generated once for the executable) and a data folder per test

class Figuras : public ::testing::Test {
protected:
    // The scripted dialogs are installed before the database module exists, so any message raised
    // while opening is captured. The environment is generated for 2006, and the shared `dm` is
    // then created and connected; Sql, Exercicio and Entidades all go through it.
    static void SetUpTestSuite()
    {
        ui::setDialogs(&dialogos_);
        env_ = makeTestEnv(2006);
        dm = new Tdm();
        dm->Conexao.open();
    }
    // Tears down in reverse order. `dm` is reset to nullptr so nothing later in the executable
    // sees a deleted module.
    static void TearDownTestSuite()
    {
        delete dm;
        dm = nullptr;
        env_.remove();
        ui::setDialogs(nullptr);
    }

    // The fixture object, and with it `dir_`, is new for every test, so each test writes into an
    // empty folder. The message list is cleared so the "no messages" check of the first-use test
    // sees only its own run.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The configuration writes folders with a backslash at the end.
        pasta_ = dir_.path() + QStringLiteral("\\");
        dialogos_.messages.clear();
    }

    // Joins with a forward slash. The builders get `pasta_` with its trailing backslash, while the
    // tests read through this path, so both spellings must reach the same file.
    QString Arq(const QString& nome) const { return dir_.path() + u'/' + nome; }
    // Overload for narrow literals, decoded through U as in the rest of the file.
    QString Arq(const char* nome) const { return Arq(U(nome)); }
    // Plain files only, sorted by name with case-sensitive ordering. That is why uppercase names
    // come first in the rename test's expected list.
    QStringList Arquivos() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }

    // Runs the statement on the shared connection with no parameters.
    static void Sql(const QString& sql) { dm->Conexao.execute(sql); }
    // Writes the client's fiscal year into CADCLI and closes the cached client query. The next
    // builder then re-reads the client and sees the new year; the annex 4 test depends on this.
    static void Exercicio(int ano)
    {
        Sql(QStringLiteral("UPDATE CADCLI SET MEXER = '%1'").arg(ano));
        dm->qrCliente.close();
    }

    // Every builder, as the entry screen and the reports call them.
    void CriaTodos(ClientDataSet& ds, const QString& ano = QStringLiteral("2006"))
    {
        CriaAnexo1(ds, pasta_);
        CriaAnexo1B(ds, pasta_);
        CriaAnexo2(ds, pasta_);
        CriaAnexo3(ds, pasta_, ano);
        CriaAnexo4(ds, pasta_);
        CriaAnexo5(ds, pasta_, ano);
        CriaAnexo6(ds, pasta_);
        CriaAnexo7(ds, pasta_);
        CriaJustificativaAnexo7(ds, pasta_);
        CriaAnexo8(ds, pasta_);
        CriaAnexo10(ds, pasta_);
        CriaAnexoGE(ds, pasta_);
        CriaAnexoGED(ds, pasta_);
    }

    // Removed with the fixture at the end of each test.
    QTemporaryDir dir_;
    QString pasta_;
    // Shared by the whole suite; the database behind it is generated once, so tests that change
    // tables or the year must restore them.
    static inline TestEnv env_;
    // Static so SetUpTestSuite can install its address before any test runs.
    static inline ui::ScriptedDialogs dialogos_;
};

// Every catalogue file with its key field.
struct ArquivoCatalogo {
    const char* nome;
    // The field whose value identifies a row when a file is refreshed. For the three
    // fiscal-management files it is ID itself, which the refresh test uses to decide whether ID
    // may be overwritten.
    const char* chave;
};
// Eighteen files that carry NOME and TITULO columns. The justification and annex 8 files lack
// them, which is why they are left out here but appear in Definicoes.
const ArquivoCatalogo kCatalogos[] = {
    {"NORVA_Anexo1_Receita.xml", "RECEITA"},
    {"NORVA_Anexo1_Despesa.xml", "DESPESA"},
    {"NORVA_Anexo1B_Receita.xml", "RECEITA"},
    {"NORVA_Anexo1B_Despesa.xml", "DESPESA"},
    {"NORVA_Anexo2.xml", "SUBFUNCAO"},
    {"NORVA_Anexo3_2006.xml", "RECEITA"},
    {"NORVA_Anexo4_Receita.xml", "RECEITA"},
    {"NORVA_Anexo4_Receita_Fin.xml", "RECEITA"},
    {"NORVA_Anexo4_Despesa.xml", "DESPESA"},
    {"NORVA_Anexo4_Despesa_Fin.xml", "DESPESA"},
    {"NORVA_Anexo5_Receita_2006.xml", "RECEITA"},
    {"NORVA_Anexo5_Despesa_2006.xml", "DESPESA"},
    {"NORVA_Anexo5_Especificacao_2006.xml", "DESPESA"},
    {"NORVA_Anexo6.xml", "DESPESA"},
    {"NORVA_Anexo7.xml", "DESPESA"},
    {"NORVA_ANX10.XML", "ID"},
    {"NORVA_ANXGE.XML", "ID"},
    {"NORVA_ANXGED.XML", "ID"},
};

// Field definitions of every file: name:type:size, in order.
QString Assinatura(const std::vector<FieldDef>& campos)
{
    // Builds one token per field, for example a string RECEITA of size 13 gives "RECEITA:S13" and
    // a money PREVISAO_ANUAL gives "PREVISAO_ANUAL:M". Only string fields carry a size, and any
    // other type prints "?" so it cannot match an expected signature.
    QStringList r;
    for (const FieldDef& f : campos) {
        const char* t = f.type == FieldType::String ? "S" : f.type == FieldType::Money ? "M"
                      : f.type == FieldType::Integer ? "I" : f.type == FieldType::Memo ? "B" : "?";
        // The two-argument arg fills %1 and %2 with name and letter, then the chained arg puts the
        // size in %3.
        r << (f.type == FieldType::String ? QStringLiteral("%1:%2%3").arg(f.name, t).arg(f.size)
                                          : QStringLiteral("%1:%2").arg(f.name, t));
    }
    // Tokens are joined by single spaces, the same spacing the expected strings in Definicoes use.
    return r.join(u' ');
}

// Loops bimester first, then prefix, so the prefixes interleave. For example,
// Bims("EMPENHADO_BIM", "LIQUIDADO_BIM") gives EMPENHADO_BIM1:M LIQUIDADO_BIM1:M EMPENHADO_BIM2:M
// … LIQUIDADO_BIM6:M, which is twelve fields. Null prefixes are skipped.
QString Bims(const char* a, const char* b = nullptr, const char* c = nullptr)
{
    QStringList r;
    for (int n = 1; n <= 6; ++n)
        for (const char* p : {a, b, c})
            if (p) r << QStringLiteral("%1%2:M").arg(U(p)).arg(n);
    return r.join(u' ');
}

// The three fields closing most catalogue files, appended after their money columns.
const QString kFim = QStringLiteral("TITULO:S2 ID:S5 FILTRO:S150");

// A file name and its full expected signature in Assinatura's format.
struct Definicao {
    const char* arquivo;
    QString campos;
};

// The twenty files a first build must produce, each with its exact fields in order. The list is
// rebuilt on every call.
std::vector<Definicao> Definicoes()
{
    QStringList valores;
    // VALOR1 … VALOR24, the money columns of the personnel file.
    for (int n = 1; n <= 24; ++n) valores << QStringLiteral("VALOR%1:M").arg(n);
    // Shared by the annex 1 and annex 4 expense files, whose layouts are identical.
    const QString despesa1 = "DESPESA:S13 NOME:S45 TIPO:S2 DOTACAO_ANUAL:M DOTACAO_ATUALIZADA:M " +
                             Bims("EMPENHADO_BIM", "LIQUIDADO_BIM") + ' ' + kFim;
    return {
        {"NORVA_Anexo1_Receita.xml", "RECEITA:S13 NOME:S45 TIPO:S2 PREVISAO_ANUAL:M PREVISAO_ATUALIZADA:M " +
                                         Bims("PREVISTO_BIM", "REALIZADO_BIM") + ' ' + kFim},
        {"NORVA_Anexo1_Despesa.xml", despesa1},
        {"NORVA_Anexo1B_Receita.xml", "RECEITA:S13 NOME:S45 " + Bims("ARRECADADA_BIM") + ' ' + kFim},
        {"NORVA_Anexo1B_Despesa.xml", "DESPESA:S13 NOME:S45 TIPO:S2 " + Bims("EMPENHADO_BIM", "LIQUIDADO_BIM") +
                                          ' ' + kFim},
        {"NORVA_Anexo2.xml", "FUNCAO:S2 SUBFUNCAO:S6 NOME:S45 TIPO:S2 DOTACAO_ANUAL:M DOTACAO_ATUALIZADA:M " +
                                 Bims("EMPENHADO_BIM", "LIQUIDADO_BIM") + ' ' + kFim},
        {"NORVA_Anexo3_2006.xml", "RECEITA:S10 NOME:S45 TIPO:S2 JANEIRO:M FEVEREIRO:M MARCO:M ABRIL:M MAIO:M "
                                  "JUNHO:M JULHO:M AGOSTO:M SETEMBRO:M OUTUBRO:M NOVEMBRO:M DEZEMBRO:M " + kFim},
        {"NORVA_Anexo4_Receita.xml", "RECEITA:S13 NOME:S45 TIPO:S2 PREVISAO_ANUAL:M PREVISAO_ATUALIZADA:M " +
                                         Bims("REALIZADO_BIM") + ' ' + kFim},
        {"NORVA_Anexo4_Receita_Fin.xml", "RECEITA:S13 NOME:S45 TIPO:S2 " + Bims("REALIZADO_BIM") + ' ' + kFim},
        {"NORVA_Anexo4_Despesa.xml", despesa1},
        {"NORVA_Anexo4_Despesa_Fin.xml", "DESPESA:S13 NOME:S45 TIPO:S2 " + Bims("REALIZADA_BIM") + ' ' + kFim},
        {"NORVA_Anexo5_Receita_2006.xml", "RECEITA:S13 NOME:S45 TIPO:S2 EXERCICIO_ANTERIOR:M PREVISAO_ANUAL:M "
                                          "PREVISAO_ATUALIZADA:M " + Bims("PREVISTO_BIM", "REALIZADO_BIM") + ' ' +
                                              kFim},
        {"NORVA_Anexo5_Despesa_2006.xml", "DESPESA:S13 NOME:S45 TIPO:S2 EXERCICIO_ANTERIOR:M DOTACAO_ANUAL:M "
                                          "DOTACAO_ATUALIZADA:M " +
                                              Bims("PREVISTO_BIM", "EMPENHADO_BIM", "LIQUIDADO_BIM") + ' ' + kFim},
        {"NORVA_Anexo5_Especificacao_2006.xml", "DESPESA:S13 NOME:S45 TIPO:S2 EXERCICIO_ANTERIOR:M BIM1:M BIM2:M "
                                                "BIM3:M BIM4:M BIM5:M BIM6:M " + kFim},
        {"NORVA_Anexo6.xml", "DESPESA:S13 NOME:S45 TIPO:S2 SALDO_EXERCICIO_ANT:M PROCESSADOS:M NAO_PROCESSADOS:M " +
                                 Bims("CANCELADOS_BIM", "PAGAMENTOS_BIM") + " MONTANTE:M DISPONIBILIDADE:M " + kFim},
        {"NORVA_Anexo7.xml", "DESPESA:S13 NOME:S45 TIPO:S2 PREV_INICIAL:M PREV_ATUAL:M DC_LIQUIDADA:M DEDU_INC_I:M "
                             "DEDU_INC_II:M DC_LIQUIDAS:M OPE_CRE_EXR:M " + kFim},
        {"NORVA_Anx7Jus.XML", "CODIGO:I DESCRICAO:B"},
        {"NORVA_Anexo8.XML", "ANO:I RECEITA:M DESPESA:M RESULTADO:M"},
        {"NORVA_ANX10.XML", "ID:S5 NOME:S55 TITULO:S2 SEQ:I " + valores.join(u' ') + " TOTAL:M FILTRO:S500"},
        {"NORVA_ANXGE.XML", "ID:S5 NOME:S55 TITULO:S2 SEQ:I VALOR:M PORC:M VALOR1:M PORC1:M DIGITA:S1"},
        {"NORVA_ANXGED.XML", "ID:S5 NOME:S55 TITULO:S2 SEQ:I ANTERIOR:M LIM_ANTERIOR:M QUAD1:M QUAD2:M QUAD3:M"},
    };
}

// ---------------------------------------------------------------------------

TEST_F(Figuras, PrimeiroUsoCriaCadaArquivoComSeusCamposELinhas)
{
    // Uses the shared dataset of `dm`, as the application does.
    CriaTodos(dm->cdsXML);

    QStringList esperados;
    for (const Definicao& d : Definicoes()) esperados << U(d.arquivo);
    // Sorted so it can be compared with Arquivos' ordering; any extra or missing file fails the
    // comparison.
    esperados.sort();
    EXPECT_EQ(Arquivos(), esperados);

    for (const Definicao& d : Definicoes()) {
        SCOPED_TRACE(d.arquivo);
        EXPECT_EQ(Assinatura(Le(Arq(d.arquivo)).campos), d.campos);
    }

    // Fixed row counts (the entity and function files depend on the database).
    const std::pair<const char*, int> contagens[] = {
        {"NORVA_Anexo1_Receita.xml", 26}, {"NORVA_Anexo1_Despesa.xml", 15},   {"NORVA_Anexo3_2006.xml", 15},
        {"NORVA_Anexo4_Receita.xml", 9},  {"NORVA_Anexo4_Receita_Fin.xml", 7}, {"NORVA_Anexo4_Despesa.xml", 6},
        {"NORVA_Anexo4_Despesa_Fin.xml", 8}, {"NORVA_Anexo5_Receita_2006.xml", 10},
        {"NORVA_Anexo5_Despesa_2006.xml", 12}, {"NORVA_Anexo5_Especificacao_2006.xml", 9},
        {"NORVA_Anx7Jus.XML", 0},         {"NORVA_Anexo8.XML", 35},           {"NORVA_ANX10.XML", 25},
        {"NORVA_ANXGE.XML", 42},          {"NORVA_ANXGED.XML", 42},
    };
    // The annex 1B, 2, 6 and 7 files are missing from this table because their row counts follow
    // the entities and functions in the database.
    for (const auto& [arquivo, n] : contagens) EXPECT_EQ(Le(Arq(arquivo)).linhas.size(), size_t(n)) << arquivo;

    // Annex-1 money fields start at 0, every other file's stay empty; annex 8
    // guarantees 0 for RECEITA and DESPESA.
    for (const ArquivoCatalogo& c : kCatalogos) {
        const Tabela t = Le(Arq(c.nome));
        // The prefix "NORVA_Anexo1_" with its trailing underscore matches the annex 1 files but
        // not the annex 1B ones.
        const bool anexo1 = QString::fromUtf8(c.nome).startsWith(QLatin1String("NORVA_Anexo1_"));
        for (const Linha& l : t.linhas)
            for (const FieldDef& f : t.campos)
                if (f.type == FieldType::Money) {
                    const Value& v = l.at(f.name);
                    if (anexo1)
                        EXPECT_TRUE(!v.isNull() && v.toMoney().isZero()) << c.nome << ' ' << f.name.toStdString();
                    else
                        EXPECT_TRUE(v.isNull()) << c.nome << ' ' << f.name.toStdString();
                }
    }
    // Annex 8 is not in kCatalogos, so its three money columns are checked here on their own.
    for (const Linha& l : Le(Arq("NORVA_Anexo8.XML")).linhas) {
        EXPECT_EQ(l.at("RECEITA"), Value(Money()));
        EXPECT_EQ(l.at("DESPESA"), Value(Money()));
        EXPECT_TRUE(l.at("RESULTADO").isNull());
    }
    // A complete successful run leaves the tag at 0; the aborted run in ErroNoMeioDaAtualizacao
    // expects 1 instead.
    EXPECT_EQ(dm->cdsXML.tag, 0);
    EXPECT_TRUE(dialogos_.messages.empty());
}

// Catalogue rows as the line catalogues give them.
struct Esperada {
    const char* arquivo;
    const char* campo;
    const char* chave;
    const char* nome;
    const char* titulo;
    const char* id;
    // nullptr skips the check, while an empty string requires an empty FILTRO.
    const char* filtro;
    const char* tipo; // nullptr: not checked
};

// Sample rows only, not every catalogue row; each key must occur once in its file.
const Esperada kEsperadas[] = {
    {"NORVA_Anexo1_Receita.xml", "RECEITA", "1000.00.00", "Receitas Correntes (A)", "TI", "00010", "(codre like '1%' or codre like '97%' or codre like '95%')", ""},
    {"NORVA_Anexo1_Receita.xml", "RECEITA", "9700.00.00", " (-)Contas Redutoras (ICMS,FPM,IPI,EXP)", "VA", "00145", "(codre like '97%' OR codre like '95%')", ""},
    {"NORVA_Anexo1_Receita.xml", "RECEITA", "2110.00.00", "  Refinanciamento da Dívida", "VA", "00180", "(codre like '21%' AND RECDIS.TIPO='RD')", "RD"},
    {"NORVA_Anexo1_Receita.xml", "RECEITA", "2600.00.00", "RECEITA TOTAL (A+B)", "TI", "00240", "(codre like '1%' or codre like '2%' or codre like '97%' OR  codre like '95%')", ""},
    {"NORVA_Anexo1_Despesa.xml", "DESPESA", "3.2.99.99", " Juros/Encargos da Dívida Externa", "VA", "00280", "", ""},
    {"NORVA_Anexo1_Despesa.xml", "DESPESA", "4.6.02.00", "  Outras Amortizações", "VA", "00350", "(catec like '4.6%' and (tipo<>'RD' or Tipo is null ))", ""},
    {"NORVA_Anexo1_Despesa.xml", "DESPESA", "6.0.00.00", "SUPERÁVIT/DÉFICIT (A+B-C-D)", "TI", "00390", "", ""},
    {"NORVA_Anexo1B_Receita.xml", "RECEITA", "0100.00", "ADMINISTRAÇÃO DIRETA", "VA", "00010", "", nullptr},
    {"NORVA_Anexo1B_Despesa.xml", "DESPESA", "0900.00", "TOTAIS:", "TI", "00100", "", ""},
    {"NORVA_Anexo2.xml", "SUBFUNCAO", "XX.XXX", "TOTAIS:", "TI", "99999", "", ""},
    {"NORVA_Anexo3_2006.xml", "RECEITA", "0100.00.00", "ADMINISTRACAO DIRETA", "VA", "00010", "", ""},
    {"NORVA_Anexo3_2006.xml", "RECEITA", "1710.00.00", "  Receita Transf Intrag Adm Dir/Ind e Fund", "VA", "00080", "", "TI"},
    {"NORVA_Anexo3_2006.xml", "RECEITA", "3000.00.00", "RECEITA CORRENTE LÍQUIDA", "TI", "00300", "00060+00140-", ""},
    {"NORVA_Anexo4_Receita.xml", "RECEITA", "1210.29.01", "Contribuições Patronais", "VA", "00010", "(balco like '3236%')", ""},
    {"NORVA_Anexo4_Receita.xml", "RECEITA", "1300.00.00", "Receitas Patrimoniais", "VA", "00050", "(codre like '13%' and tipo='PR')", "PR"},
    {"NORVA_Anexo4_Receita_Fin.xml", "RECEITA", "8300.00.00", "  Aplicações Financeiras", "VA", "00060", "", "PR"},
    {"NORVA_Anexo4_Despesa.xml", "DESPESA", "3.1.90.00", "Outras Despesas", "VA", "00040", "(d.catec not like '3.1.90.01%' and d.catec not like '3.1.90.03%' and d.catec not like '3.1.90.05%' and  f.tipo='PR')", "PR"},
    {"NORVA_Anexo4_Despesa_Fin.xml", "DESPESA", "7000.00.00", "  Inscrição Restos à Pagar", "VA", "00030", "", "PR"},
    {"NORVA_Anexo5_Receita_2006.xml", "RECEITA", "3100.00.00", "(-) Deduções", "VA", "00040", "(codre like '21%' or codre like '1325%' or codre like'23%' or codre like'22%')", ""},
    {"NORVA_Anexo5_Despesa_2006.xml", "DESPESA", "4.5.__.64", "  Aquis. Tít. Capital já Integralizado", "VA", "00080", "(catec like '4.5.__.64%')", ""},
    {"NORVA_Anexo5_Despesa_2006.xml", "DESPESA", "5.0.00.00", "II - RESERVA DE CONTINGÊNCIA", "VA", "00100", "(catec like '9.9.%')", ""},
    {"NORVA_Anexo5_Especificacao_2006.xml", "DESPESA", "2.0.00.00", "II.(-)Deduções ", "TI", "00020", "", ""},
    {"NORVA_Anexo5_Especificacao_2006.xml", "DESPESA", "8.0.00.00", "V.    Passívos Reconhecidos", "VA", "00080", "", ""},
    {"NORVA_Anexo5_Especificacao_2006.xml", "DESPESA", "9.0.00.00", "DÍVIDA FISCAL LÍQUIDA (III + IV - V)", "VA", "00090", "", ""},
    {"NORVA_Anexo6.xml", "DESPESA", "0202.00.00", "  Orgãos e Entidades", "TI", "00050", "", ""},
    {"NORVA_Anexo6.xml", "DESPESA", "0300.00.00", "TOTAL", "TI", "00900", "", ""},
    {"NORVA_Anexo7.xml", "DESPESA", "0200.00.00", "PREFEITURA MUNICIPAL", "VA", "00010", "", nullptr},
    {"NORVA_ANX10.XML", "ID", "00010", "DESPESAS COM PESSOAL", "TI", "00010", "H.CATEGORIA='0' ", nullptr},
    {"NORVA_ANX10.XML", "ID", "00080", "  Setenças Judiciais do Período", "VA", "00080", "H.CATEC LIKE '3.1.__.91%' AND (H.TIPO <> 'DJ' OR H.TIPO IS NULL)", nullptr},
    {"NORVA_ANX10.XML", "ID", "00240", "  Contribuições de Segurados", "VC", "00240", "AND (CODRE LIKE '1210.29.07%' OR (CODRE LIKE '12%' AND (TIPO='CS' OR TIPO='CP' OR TIPO='CI')))", nullptr},
    {"NORVA_ANXGE.XML", "ID", "00500", "OPER. CRÉDITO P/ ANTEC. DE REC  ORÇAMENT.", "TI", "00500", nullptr, nullptr},
    {"NORVA_ANXGED.XML", "ID", "00010", "RECEITA CORRENTE LÍQUIDA", "VC", "00010", nullptr, nullptr},
};

TEST_F(Figuras, LinhasDoCatalogoComoDefinidas)
{
    CriaTodos(dm->cdsXML);
    for (const Esperada& e : kEsperadas) {
        SCOPED_TRACE(std::string(e.arquivo) + " " + e.chave);
        const Tabela t = Le(Arq(e.arquivo));
        // Asserting exactly one match first makes the dereference on the next line valid and
        // proves the key is unique.
        ASSERT_EQ(t.conta(U(e.campo), U(e.chave)), 1);
        const Linha& l = *t.busca(U(e.campo), U(e.chave));
        EXPECT_EQ(Texto(l, "NOME"), U(e.nome));
        EXPECT_EQ(Texto(l, "TITULO"), U(e.titulo));
        EXPECT_EQ(Texto(l, "ID"), U(e.id));
        if (e.filtro) EXPECT_EQ(Texto(l, "FILTRO"), U(e.filtro));
        if (e.tipo) EXPECT_EQ(Texto(l, "TIPO"), U(e.tipo));
    }

    // SEQ of the fiscal-management files.
    const Tabela anx10 = Le(Arq("NORVA_ANX10.XML"));
    // SEQ does not follow ID: ID 00044 carries SEQ 34 and ID 00170 carries SEQ 20, so a report
    // ordered by SEQ differs from one ordered by ID.
    EXPECT_EQ(anx10.busca("ID", "00044")->at("SEQ"), Value(int32_t(34)));
    EXPECT_EQ(anx10.busca("ID", "00170")->at("SEQ"), Value(int32_t(20)));
    EXPECT_EQ(Le(Arq("NORVA_ANXGED.XML")).busca("ID", "00400")->at("SEQ"), Value(int32_t(32)));

    // Row order of a fixed catalogue is the catalogue's.
    QStringList ids;
    // IDs 00065 and 00145 sit between the tens, so this also checks that inserted catalogue rows
    // keep their place.
    for (const Linha& l : Le(Arq("NORVA_Anexo1_Receita.xml")).linhas) ids << Texto(l, "ID");
    EXPECT_EQ(ids.join(u','), QStringLiteral("00010,00020,00030,00040,00050,00060,00065,00070,00080,00090,00100,"
                                             "00110,00120,00130,00140,00145,00150,00160,00170,00180,00190,00200,"
                                             "00210,00220,00230,00240"));
}

TEST_F(Figuras, TextoMaiorQueOCampoFicaNoTamanhoDoCampo)
{
    // Only annex 4 is built, since only its revenue file is read.
    CriaAnexo4(dm->cdsXML, pasta_);
    // The condition of "Outras" has 158 characters; its field holds 150.
    const QString filtro = Texto(*Le(Arq("NORVA_Anexo4_Receita.xml")).busca("RECEITA", "2800.00.00"), "FILTRO");
    // The stored text is the first 150 characters of the condition: it is cut to the field's size,
    // not rejected.
    EXPECT_EQ(filtro, U("((codre like '12%' and tipo='PR') and (codre not like '9%' and codre not like "
                        "'1210.29.0%' and codre not like '1210.29.11%' and codre not like '1210.29.12%'))")
                          .left(150));
}

// ---------------------------------------------------------------------------
// What a refresh keeps and what it rewrites

TEST_F(Figuras, AtualizacaoMantemValoresDigitadosEReescreveDefinicoes)
{
    CriaTodos(dm->cdsXML);
    // Snapshot of the first build, used below for every non-money field.
    const auto antes = [&] {
        std::map<QString, Tabela> m;
        for (const ArquivoCatalogo& c : kCatalogos) m[U(c.nome)] = Le(Arq(c.nome));
        return m;
    }();

    // Type a distinct value in every money field, spoil every definition field.
    for (const ArquivoCatalogo& c : kCatalogos) {
        // `k` keeps counting across all rows and money fields of one file, so every cell gets a
        // distinct value (raw 12345, 24690, …). A value moved to another row or field would
        // therefore show.
        int k = 0;
        Edita(Arq(c.nome), [&](ClientDataSet& ds) {
            for (int i = 0; i < ds.fieldCount(); ++i) {
                Field f = ds.field(i);
                if (f.type() == FieldType::Money) f.setAsMoney(Money::fromRaw(++k * 12345));
            }
            ds.fieldByName("NOME").setAsString("xx");
            ds.fieldByName("TITULO").setAsString("zz");
            if (ds.fieldIndex("FILTRO") >= 0) ds.fieldByName("FILTRO").setAsString("1=1");
            if (ds.fieldIndex("SEQ") >= 0) ds.fieldByName("SEQ").setAsInteger(999);
            // The key field is left intact because the refresh finds rows by it. Spoiling it would
            // leave the rows unmatched rather than testing the rewrite.
            if (QString::fromUtf8(c.chave) != QLatin1String("ID")) ds.fieldByName("ID").setAsString("77777");
        });
    }
    // Snapshot after the edits, used for every money field.
    const auto digitados = [&] {
        std::map<QString, Tabela> m;
        for (const ArquivoCatalogo& c : kCatalogos) m[U(c.nome)] = Le(Arq(c.nome));
        return m;
    }();

    // Second build over the edited files, that is, the refresh under test.
    CriaTodos(dm->cdsXML);

    for (const ArquivoCatalogo& c : kCatalogos) {
        SCOPED_TRACE(c.nome);
        const Tabela depois = Le(Arq(c.nome));
        const Tabela& a = antes.at(U(c.nome));
        const Tabela& d = digitados.at(U(c.nome));
        // A refresh of an unchanged catalogue neither adds nor drops rows, so rows can be compared
        // by position.
        ASSERT_EQ(depois.linhas.size(), a.linhas.size());
        for (size_t i = 0; i < depois.linhas.size(); ++i)
            for (const FieldDef& f : depois.campos) {
                // Money as typed, every other field as first written.
                const Value& esperado = f.type == FieldType::Money ? d.linhas[i].at(f.name) : a.linhas[i].at(f.name);
                EXPECT_EQ(depois.linhas[i].at(f.name), esperado) << i << ' ' << f.name.toStdString();
            }
    }
}

TEST_F(Figuras, ArquivoEmOutraCaixaEEncontradoEAtualizado)
{
    // Builds the files under their catalogue names first, so there is something to rename.
    CriaAnexo1(dm->cdsXML, pasta_);
    CriaAnexo10(dm->cdsXML, pasta_);
    ASSERT_TRUE(QFile::rename(Arq("NORVA_Anexo1_Receita.xml"), Arq("NORVA_ANEXO1_RECEITA.XML")));
    ASSERT_TRUE(QFile::rename(Arq("NORVA_Anexo1_Despesa.xml"), Arq("norva_anexo1_despesa.XML")));
    ASSERT_TRUE(QFile::rename(Arq("NORVA_ANX10.XML"), Arq("Norva_Anx10.xml")));
    // Picks a column by layout: the personnel file has VALOR1, the revenue file has RECEITA,
    // otherwise it is the expense file. Each file gets 42 in one money column and a spoiled NOME.
    const auto digita = [](ClientDataSet& ds) {
        ds.fieldByName(ds.fieldIndex("VALOR1") >= 0 ? "VALOR1" : ds.fieldIndex("RECEITA") >= 0 ? "REALIZADO_BIM3"
                                                                                               : "LIQUIDADO_BIM3")
            .setAsMoney(Money::fromUnits(42));
        ds.fieldByName("NOME").setAsString("mudado");
    };
    Edita(Arq("NORVA_ANEXO1_RECEITA.XML"), digita);
    Edita(Arq("norva_anexo1_despesa.XML"), digita);
    Edita(Arq("Norva_Anx10.xml"), digita);

    // These builders must find the renamed files despite the different case and refresh them.
    CriaAnexo1(dm->cdsXML, pasta_);
    CriaAnexo10(dm->cdsXML, pasta_);

    // Still only the three renamed files, with no copy under the catalogue spelling.
    EXPECT_EQ(Arquivos(), (QStringList{"NORVA_ANEXO1_RECEITA.XML", "Norva_Anx10.xml", "norva_anexo1_despesa.XML"}));
    const Tabela r = Le(Arq("NORVA_ANEXO1_RECEITA.XML"));
    ASSERT_EQ(r.linhas.size(), 26u);
    for (const Linha& l : r.linhas) EXPECT_EQ(l.at("REALIZADO_BIM3"), Value(Money::fromUnits(42)));
    // NOME is rewritten from the catalogue, while the typed 42 above survived.
    EXPECT_EQ(Texto(*r.busca("RECEITA", "1112.02.00"), "NOME"), U("   IPTU"));
    const Tabela d = Le(Arq("norva_anexo1_despesa.XML"));
    for (const Linha& l : d.linhas) EXPECT_EQ(l.at("LIQUIDADO_BIM3"), Value(Money::fromUnits(42)));
    const Tabela x = Le(Arq("Norva_Anx10.xml"));
    ASSERT_EQ(x.linhas.size(), 25u);
    for (const Linha& l : x.linhas) EXPECT_EQ(l.at("VALOR1"), Value(Money::fromUnits(42)));
    EXPECT_EQ(Texto(*x.busca("ID", "00250"), "NOME"), U("TOTAL DAS DESPESAS LÍQUIDAS"));
}

TEST_F(Figuras, AtualizarDuasVezesDaOsMesmosBytes)
{
    // The first build, whose bytes every file must keep.
    CriaTodos(dm->cdsXML);
    std::map<QString, QByteArray> primeira;
    for (const QString& a : Arquivos()) primeira[a] = Bytes(Arq(a));
    // A refresh with nothing changed must write identical bytes and create no further file.
    CriaTodos(dm->cdsXML);
    EXPECT_EQ(Arquivos().size(), int(primeira.size()));
    for (const QString& a : Arquivos()) EXPECT_EQ(Bytes(Arq(a)), primeira[a]) << a.toStdString();
}

TEST_F(Figuras, ArquivoDanificadoEInformadoENaoETocado)
{
    // An XML data packet cut off inside its field list, so loading it fails.
    const QByteArray lixo = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const char* nome : {"NORVA_Anexo1_Receita.xml", "NORVA_ANX10.XML", "NORVA_ANXGED.XML", "NORVA_Anexo8.XML"}) {
        QFile f(Arq(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lixo);
    }
    // Each builder raises DataSetError on its damaged file rather than recreating it.
    EXPECT_THROW(CriaAnexo1(dm->cdsXML, pasta_), DataSetError);
    EXPECT_THROW(CriaAnexo10(dm->cdsXML, pasta_), DataSetError);
    EXPECT_THROW(CriaAnexoGED(dm->cdsXML, pasta_), DataSetError);
    EXPECT_THROW(CriaAnexo8(dm->cdsXML, pasta_), DataSetError);
    // The damaged contents are still there byte for byte.
    for (const char* nome : {"NORVA_Anexo1_Receita.xml", "NORVA_ANX10.XML", "NORVA_ANXGED.XML", "NORVA_Anexo8.XML"})
        EXPECT_EQ(Bytes(Arq(nome)), lixo) << nome;
    // The builder stopped at the damaged file: the expense file was not made.
    EXPECT_EQ(Arquivos().size(), 4);
}

// An error in the middle of a refresh leaves the file as it was; the
// fiscal-management files keep the rows already saved one by one.
TEST_F(Figuras, ErroNoMeioDaAtualizacao)
{
    // A private dataset, so the beforePost hooks set below never reach `dm`'s dataset.
    ClientDataSet ds;
    CriaAnexo1(ds, pasta_);
    CriaAnexo7(ds, pasta_);
    // The catalogue has grown since these files were written: drop rows.
    for (const char* nome : {"NORVA_Anexo1_Receita.xml", "NORVA_Anexo7.xml"}) {
        ClientDataSet e;
        e.loadFromFile(Arq(nome));
        // Deletes from the end until one record is left, so the refresh below has to append the
        // missing catalogue rows.
        while (e.recordCount() > 1) {
            e.last();
            e.deleteRecord();
        }
        e.saveToFile();
    }
    const QByteArray receita = Bytes(Arq("NORVA_Anexo1_Receita.xml"));
    const QByteArray anexo7 = Bytes(Arq("NORVA_Anexo7.xml"));

    // Fails while posting the row with ID 00150, part-way through the annex 1 revenue refresh.
    ds.beforePost = [](ClientDataSet& d) {
        if (d.fieldByName("ID").asString() == QLatin1String("00150")) throw DataSetError("falha simulada");
    };
    EXPECT_THROW(CriaAnexo1(ds, pasta_), DataSetError);
    // The truncated file is unchanged: nothing from the aborted refresh was written.
    EXPECT_EQ(Bytes(Arq("NORVA_Anexo1_Receita.xml")), receita);
    // The aborted run leaves the tag at 1, unlike the 0 of a completed build.
    EXPECT_EQ(ds.tag, 1);

    // An error on an entity row.
    ds.beforePost = [](ClientDataSet& d) {
        // ID 00051 is the row of entity 1 in annex 7 (entity number plus 50).
        if (d.fieldByName("ID").asString() == QLatin1String("00051")) throw DataSetError("falha simulada");
    };
    EXPECT_THROW(CriaAnexo7(ds, pasta_), DataSetError);
    EXPECT_EQ(Bytes(Arq("NORVA_Anexo7.xml")), anexo7);

    // Fiscal-management files: saved after every row.
    ds.beforePost = [](ClientDataSet& d) {
        // IDs before 00200 are 00010 … 00190, nineteen rows, all of which must already be in the
        // file.
        if (d.fieldByName("ID").asString() == QLatin1String("00200")) throw DataSetError("falha simulada");
    };
    EXPECT_THROW(CriaAnexoGED(ds, pasta_), DataSetError);
    QStringList ids;
    for (const Linha& l : Le(Arq("NORVA_ANXGED.XML")).linhas) ids << Texto(l, "ID");
    EXPECT_EQ(ids.size(), 19);
    EXPECT_EQ(ids.last(), QStringLiteral("00190"));
    EXPECT_THROW(CriaAnexo10(ds, pasta_), DataSetError);
    // The personnel file also stops with nineteen rows when the same hook meets its ID 00200.
    EXPECT_EQ(Le(Arq("NORVA_ANX10.XML")).linhas.size(), 19u);
}

// ---------------------------------------------------------------------------
// Rows from the database

struct Entidade {
    // EMPRESA of TABEMPRESA.
    int numero;
    // NOME of TABEMPRESA, untruncated; the tests cut it to 45 themselves.
    QString nome;
};

// The order clause is appended as given; an empty string leaves the database's own order.
std::vector<Entidade> Entidades(const QString& ordem = QStringLiteral(" ORDER BY EMPRESA"))
{
    ClientDataSet q;
    dm->Conexao.select("SELECT EMPRESA, NOME FROM TABEMPRESA" + ordem, q);
    std::vector<Entidade> r;
    for (q.first(); !q.eof(); q.next())
        r.push_back({q.fieldByName("EMPRESA").asInteger(), q.fieldByName("NOME").asString()});
    return r;
}

// Keeps the entity table as it was before a test changes it.
class GuardaEntidades {
public:
    // Copies the six columns that the destructor writes back, in the same order as its INSERT.
    GuardaEntidades()
    {
        ClientDataSet q;
        dm->Conexao.select("SELECT EMPRESA, NOME, ADM, TIPO, PODER, CNPJ FROM TABEMPRESA", q);
        for (q.first(); !q.eof(); q.next()) {
            std::vector<Value> l;
            for (int i = 0; i < q.fieldCount(); ++i) l.push_back(q.field(i).value());
            linhas_.push_back(l);
        }
    }
    // Empties the table and re-inserts the snapshot. Because the guard is a local object, this
    // also runs when an ASSERT returns from the test early.
    ~GuardaEntidades()
    {
        dm->Conexao.execute("DELETE FROM TABEMPRESA");
        for (const auto& l : linhas_)
            dm->Conexao.execute("INSERT INTO TABEMPRESA (EMPRESA, NOME, ADM, TIPO, PODER, CNPJ) VALUES (?, ?, ?, ?, ?, ?)", l);
    }
    // Number of entity rows at construction.
    size_t tamanho() const { return linhas_.size(); }

private:
    // One vector of values per entity row.
    std::vector<std::vector<Value>> linhas_;
};

TEST_F(Figuras, LinhasDasEntidadesNosAnexos1B6E7)
{
    // All three builders add one row per entity between their fixed rows.
    CriaAnexo1B(dm->cdsXML, pasta_);
    CriaAnexo6(dm->cdsXML, pasta_);
    CriaAnexo7(dm->cdsXML, pasta_);
    // No ORDER BY, because the expected IDs below follow the position in the table's own order.
    const std::vector<Entidade> ents = Entidades(QString());
    ASSERT_GE(ents.size(), 3u);

    const Tabela r1b = Le(Arq("NORVA_Anexo1B_Receita.xml"));
    const Tabela d1b = Le(Arq("NORVA_Anexo1B_Despesa.xml"));
    const Tabela a6 = Le(Arq("NORVA_Anexo6.xml"));
    const Tabela a7 = Le(Arq("NORVA_Anexo7.xml"));
    // Fixed rows: two in 1B, six in annex 6 and three in annex 7, plus one per entity.
    EXPECT_EQ(r1b.linhas.size(), ents.size() + 2);
    EXPECT_EQ(a6.linhas.size(), ents.size() + 6);
    EXPECT_EQ(a7.linhas.size(), ents.size() + 3);
    for (size_t i = 0; i < ents.size(); ++i) {
        const Entidade& e = ents[i];
        SCOPED_TRACE(e.numero);
        // Zero-padded to at least two digits: entity 1 gives "01", while 123 stays "123".
        const QString cod2 = QStringLiteral("%1").arg(e.numero, 2, 10, QChar(u'0'));
        for (const Tabela* t : {&r1b, &d1b}) {
            const Linha* l = t->busca(t == &r1b ? "RECEITA" : "DESPESA", cod2);
            ASSERT_TRUE(l);
            EXPECT_EQ(Texto(*l, "NOME"), e.nome.left(45));
            EXPECT_EQ(Texto(*l, "TITULO"), QStringLiteral("VA"));
            // ID by position, not by number: the first entity gets 00020, the second 00030.
            EXPECT_EQ(Texto(*l, "ID"), QStringLiteral("%1").arg(int(i) * 10 + 20, 5, 10, QChar(u'0')));
        }
        for (const Tabela* t : {&a6, &a7}) {
            const Linha* l = t->busca("DESPESA", "0202.01." + cod2);
            ASSERT_TRUE(l);
            // Indented by four spaces and then cut to 45 characters, so the indent counts against
            // the limit.
            EXPECT_EQ(Texto(*l, "NOME"), ("    " + e.nome).left(45));
            // ID is the entity number plus 50: entity 1 gives 00051.
            EXPECT_EQ(Texto(*l, "ID"), QStringLiteral("%1").arg(e.numero + 50, 5, 10, QChar(u'0')));
            EXPECT_EQ(Texto(*l, "TITULO"), QStringLiteral("VA"));
        }
    }
    // Entity rows come between the fixed rows and the total.
    EXPECT_EQ(Texto(r1b.linhas.back(), "RECEITA"), QStringLiteral("0900.00"));
    EXPECT_EQ(Texto(a6.linhas.back(), "DESPESA"), QStringLiteral("0300.00.00"));
    // The sixth row of annex 6 and the third of annex 7 are the first entity's.
    EXPECT_EQ(Texto(a6.linhas[5], "DESPESA"), QStringLiteral("0202.01.01"));
    EXPECT_EQ(Texto(a7.linhas[2], "DESPESA"), QStringLiteral("0202.01.01"));
}

TEST_F(Figuras, EntidadeRemovidaFicaEAcrescentadaGanhaLinha)
{
    CriaAnexo1B(dm->cdsXML, pasta_);
    CriaAnexo6(dm->cdsXML, pasta_);
    CriaAnexo7(dm->cdsXML, pasta_);
    const std::vector<Entidade> ents = Entidades();
    const Entidade ultima = ents.back();
    const QString cod2 = QStringLiteral("%1").arg(ultima.numero, 2, 10, QChar(u'0'));
    // One typed value per file: ARRECADADA_BIM2 in 1B revenue, MONTANTE in annex 6, DC_LIQUIDAS in
    // annex 7.
    for (const char* nome : {"NORVA_Anexo1B_Receita.xml", "NORVA_Anexo6.xml", "NORVA_Anexo7.xml"})
        Edita(Arq(nome), [](ClientDataSet& ds) {
            ds.fieldByName(ds.fieldIndex("ARRECADADA_BIM2") >= 0 ? "ARRECADADA_BIM2"
                           : ds.fieldIndex("MONTANTE") >= 0      ? "MONTANTE"
                                                                 : "DC_LIQUIDAS")
                .setAsMoney(Money::fromUnits(7));
        });

    // Created before the table changes, so the original entities are restored when the test ends.
    GuardaEntidades guarda;
    Sql(QStringLiteral("DELETE FROM TABEMPRESA WHERE EMPRESA = %1").arg(ultima.numero));
    // Entity 10 already has two digits, so its key is "10" and its annex 6 and 7 ID is 00060.
    Sql("INSERT INTO TABEMPRESA (EMPRESA, NOME, ADM, TIPO) VALUES (10, 'CONSÓRCIO INTERMUNICIPAL', 'I', '5')");

    CriaAnexo1B(dm->cdsXML, pasta_);
    CriaAnexo6(dm->cdsXML, pasta_);
    CriaAnexo7(dm->cdsXML, pasta_);

    const Tabela r1b = Le(Arq("NORVA_Anexo1B_Receita.xml"));
    // The removed entity's row stays, with its name and typed value.
    const Linha* velha = r1b.busca("RECEITA", cod2);
    ASSERT_TRUE(velha);
    EXPECT_EQ(Texto(*velha, "NOME"), ultima.nome.left(45));
    EXPECT_EQ(velha->at("ARRECADADA_BIM2"), Value(Money::fromUnits(7)));
    const Linha* nova = r1b.busca("RECEITA", "10");
    ASSERT_TRUE(nova);
    EXPECT_EQ(Texto(*nova, "NOME"), U("CONSÓRCIO INTERMUNICIPAL"));
    EXPECT_TRUE(nova->at("ARRECADADA_BIM2").isNull());
    // The old entity's row is kept and the new one added, hence one row more than the first
    // build's ents.size() + 2.
    EXPECT_EQ(r1b.linhas.size(), ents.size() + 3);

    for (const char* nome : {"NORVA_Anexo6.xml", "NORVA_Anexo7.xml"}) {
        SCOPED_TRACE(nome);
        const Tabela t = Le(Arq(nome));
        const Linha* v = t.busca("DESPESA", "0202.01." + cod2);
        ASSERT_TRUE(v);
        EXPECT_EQ(Texto(*v, "ID"), QStringLiteral("%1").arg(ultima.numero + 50, 5, 10, QChar(u'0')));
        const Linha* n = t.busca("DESPESA", "0202.01.10");
        ASSERT_TRUE(n);
        EXPECT_EQ(Texto(*n, "ID"), QStringLiteral("00060"));
        EXPECT_EQ(Texto(*n, "NOME"), U("    CONSÓRCIO INTERMUNICIPAL"));
        // New rows are appended after the rows already in the file.
        EXPECT_EQ(Texto(t.linhas.back(), "DESPESA"), QStringLiteral("0202.01.10"));
    }
}

TEST_F(Figuras, NumerosDeEntidadeForaDoComum)
{
    GuardaEntidades guarda;
    // The generated database has five entities; the guard puts them back after this test.
    ASSERT_EQ(guarda.tamanho(), 5u);
    for (int n : {6, 7, 8, 9, 123, 860})
        Sql(QStringLiteral("INSERT INTO TABEMPRESA (EMPRESA, NOME, ADM, TIPO) VALUES (%1, 'ENTIDADE %1', 'I', '5')").arg(n));
    CriaAnexo1B(dm->cdsXML, pasta_);
    CriaAnexo6(dm->cdsXML, pasta_);

    // Eleven entities: IDs 00020 .. 00120 by position; the ninth shares
    // "00100" with the total line, the tenth and eleventh sort after it.
    const Tabela r1b = Le(Arq("NORVA_Anexo1B_Receita.xml"));
    // Eleven entity rows plus the two fixed rows.
    ASSERT_EQ(r1b.linhas.size(), 13u);
    QStringList ids;
    for (const Linha& l : r1b.linhas) ids << Texto(l, "ID");
    // Fixed 00010, then the entities 00020 to 00120 by position, then the total line, whose own ID
    // is 00100.
    EXPECT_EQ(ids.join(u','), QStringLiteral("00010,00020,00030,00040,00050,00060,00070,00080,00090,00100,00110,00120,00100"));
    // Entity 7 is padded to "07".
    EXPECT_EQ(Texto(*r1b.busca("RECEITA", "07"), "NOME"), QStringLiteral("ENTIDADE 7"));
    EXPECT_EQ(Texto(*r1b.busca("RECEITA", "123"), "NOME"), QStringLiteral("ENTIDADE 123"));

    const Tabela a6 = Le(Arq("NORVA_Anexo6.xml"));
    // Number plus 50: 123 gives 00173, 860 gives 00910 and 7 gives 00057.
    EXPECT_EQ(Texto(*a6.busca("DESPESA", "0202.01.123"), "ID"), QStringLiteral("00173"));
    EXPECT_EQ(Texto(*a6.busca("DESPESA", "0202.01.860"), "ID"), QStringLiteral("00910"));
    EXPECT_EQ(Texto(*a6.busca("DESPESA", "0202.01.07"), "ID"), QStringLiteral("00057"));

    // No entities at all: the fixed rows only.
    Sql("DELETE FROM TABEMPRESA");
    // A fresh folder, so the builders create files rather than refresh the ones written above; its
    // path ends in '/' rather than a backslash.
    QTemporaryDir vazio;
    const QString p = vazio.path() + u'/';
    CriaAnexo1B(dm->cdsXML, p);
    CriaAnexo6(dm->cdsXML, p);
    CriaAnexo7(dm->cdsXML, p);
    // With no entities only the fixed rows remain: two, six and three.
    EXPECT_EQ(Le(p + "NORVA_Anexo1B_Despesa.xml").linhas.size(), 2u);
    EXPECT_EQ(Le(p + "NORVA_Anexo6.xml").linhas.size(), 6u);
    QStringList codigos;
    for (const Linha& l : Le(p + "NORVA_Anexo7.xml").linhas) codigos << Texto(l, "DESPESA");
    EXPECT_EQ(codigos, (QStringList{"0200.00.00", "0202.00.00", "0300.00.00"}));
}

TEST_F(Figuras, Anexo2FuncoesESubfuncoesDoOrcamento)
{
    // Rows come from the functions and sub-functions of the generated budget.
    CriaAnexo2(dm->cdsXML, pasta_);
    const Tabela t = Le(Arq("NORVA_Anexo2.xml"));
    ASSERT_GE(t.linhas.size(), 3u);
    // The total line, with placeholder codes, is last.
    const Linha& total = t.linhas.back();
    EXPECT_EQ(Texto(total, "SUBFUNCAO"), QStringLiteral("XX.XXX"));
    EXPECT_EQ(Texto(total, "FUNCAO"), QStringLiteral("XX"));
    QString funcao;
    for (size_t i = 0; i + 1 < t.linhas.size(); ++i) {
        const Linha& l = t.linhas[i];
        const QString cod = Texto(l, "SUBFUNCAO");
        SCOPED_TRACE(cod.toStdString());
        // ID by position: row 0 gets 00010, row 1 00020.
        EXPECT_EQ(Texto(l, "ID"), QStringLiteral("%1").arg(int(i + 1) * 10, 5, 10, QChar(u'0')));
        EXPECT_EQ(Texto(l, "FUNCAO"), cod.left(2));
        // No code starting with 9 is listed.
        EXPECT_FALSE(cod.startsWith(u'9'));
        // Two-character codes are functions with title TI; six-character codes are sub-functions
        // with title VA.
        if (cod.size() == 2) {
            EXPECT_EQ(Texto(l, "TITULO"), QStringLiteral("TI"));
            funcao = cod;
        } else {
            EXPECT_EQ(Texto(l, "TITULO"), QStringLiteral("VA"));
            EXPECT_EQ(cod.size(), 6);
            EXPECT_EQ(cod.left(2), funcao); // every function right before its sub-functions
        }
    }
    // Names from the tables of functions and sub-functions.
    ClientDataSet q;
    // The first row is a function, so its name is looked up in TABFUNCAO and cut to 45 characters.
    dm->Conexao.select("SELECT NOME FROM TABFUNCAO WHERE FUNCAO = '" + Texto(t.linhas[0], "SUBFUNCAO") + "'", q);
    EXPECT_EQ(Texto(t.linhas[0], "NOME"), q.fieldByName("NOME").asString().left(45));
}

// ---------------------------------------------------------------------------
// Year-dependent rows

TEST_F(Figuras, Anexo5PorAno)
{
    struct Caso {
        const char* ano;
        int receitas;
        const char* deducoes;
        bool alienacao;
        const char* linha100;
        const char* titulo100;
        const char* linha120;
    };
    const Caso casos[] = {
        {"2004", 9, "(codre like '21%' or codre like '1325%' or codre like'23%')", false,
         "II - DESPESAS FISCAIS LÍQUIDAS", "TI", "IV - SALDO PRIMÁRIO (I + III - II)"},
        {"2005", 9, "(codre like '21%' or codre like '1325%' or codre like'23%')", false,
         "II - DESPESAS FISCAIS LÍQUIDAS", "TI", "IV - SALDO PRIMÁRIO (I + III - II)"},
        {"2006", 10, "(codre like '21%' or codre like '1325%' or codre like'23%' or codre like'22%')", true,
         "II - RESERVA DE CONTINGÊNCIA", "VA", "IV - RESULTADO PRIMÁRIO (I - III + II)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ano);
        // Every year writes into the same folder under its own file names.
        CriaAnexo5(dm->cdsXML, pasta_, U(c.ano));
        const Tabela r = Le(Arq(QStringLiteral("NORVA_Anexo5_Receita_%1.xml").arg(c.ano)));
        EXPECT_EQ(r.linhas.size(), size_t(c.receitas));
        EXPECT_EQ(Texto(*r.busca("RECEITA", "3100.00.00"), "FILTRO"), U(c.deducoes));
        EXPECT_EQ(r.busca("RECEITA", "2200.00.00") != nullptr, c.alienacao);
        const Tabela d = Le(Arq(QStringLiteral("NORVA_Anexo5_Despesa_%1.xml").arg(c.ano)));
        EXPECT_EQ(d.linhas.size(), 12u);
        EXPECT_EQ(Texto(*d.busca("DESPESA", "5.0.00.00"), "NOME"), U(c.linha100));
        EXPECT_EQ(Texto(*d.busca("DESPESA", "5.0.00.00"), "TITULO"), U(c.titulo100));
        EXPECT_EQ(Texto(*d.busca("DESPESA", "7.0.00.00"), "NOME"), U(c.linha120));
        EXPECT_EQ(Le(Arq(QStringLiteral("NORVA_Anexo5_Especificacao_%1.xml").arg(c.ano))).linhas.size(), 9u);
    }
    // A year that is not a number is refused with std::invalid_argument.
    EXPECT_THROW(CriaAnexo5(dm->cdsXML, pasta_, QStringLiteral("20x6")), std::invalid_argument);
}

TEST_F(Figuras, Anexo4ReceitaSegueOExercicioDoCliente)
{
    // The filter of row 1210.29.01 in the 2004 exercise.
    const QString antes = QStringLiteral("(codre like '1210.29.01%' or codre like '1210.29.03%' or codre like "
                                         "'1210.29.05%')");
    Exercicio(2004);
    CriaAnexo4(dm->cdsXML, pasta_);
    EXPECT_EQ(Texto(*Le(Arq("NORVA_Anexo4_Receita.xml")).busca("RECEITA", "1210.29.01"), "FILTRO"), antes);
    // A typed value that must survive the change of year.
    Edita(Arq("NORVA_Anexo4_Receita.xml"), [](ClientDataSet& ds) {
        ds.fieldByName("REALIZADO_BIM1").setAsMoney(Money::fromUnits(5));
    });
    Exercicio(2005);
    // The refresh for 2005 replaces the filter but keeps the typed REALIZADO_BIM1.
    CriaAnexo4(dm->cdsXML, pasta_);
    const Tabela t = Le(Arq("NORVA_Anexo4_Receita.xml"));
    const Linha& l = *t.busca("RECEITA", "1210.29.01");
    EXPECT_EQ(Texto(l, "FILTRO"), QStringLiteral("(balco like '3236%')"));
    EXPECT_EQ(l.at("REALIZADO_BIM1"), Value(Money::fromUnits(5)));
    // Restores the year shared by the whole suite; it is reached because the test has no ASSERT.
    Exercicio(2006);
}

TEST_F(Figuras, Anexo8EmDoisAnosSeguidos)
{
    Exercicio(2006);
    CriaAnexo8(dm->cdsXML, pasta_);
    Tabela t = Le(Arq("NORVA_Anexo8.XML"));
    // Years 2006 to 2040, one row each.
    ASSERT_EQ(t.linhas.size(), 35u);
    EXPECT_EQ(t.linhas.front().at("ANO"), Value(int32_t(2006)));
    EXPECT_EQ(t.linhas.back().at("ANO"), Value(int32_t(2040)));

    Edita(Arq("NORVA_Anexo8.XML"), [](ClientDataSet& ds) {
        const int ano = ds.fieldByName("ANO").asInteger();
        if (ano == 2006 || ano == 2010) {
            ds.fieldByName("RECEITA").setAsMoney(Money::fromUnits(ano));
            // A negative value, to check that sign is kept.
            ds.fieldByName("DESPESA").setAsMoney(Money::fromRaw(-15));
            ds.fieldByName("RESULTADO").setAsMoney(Money::fromUnits(3));
        } else if (ano == 2020) {
            // Cleared to null; the refresh puts 0 back, as the checks below show.
            ds.fieldByName("RECEITA").clear();
            ds.fieldByName("DESPESA").clear();
        }
    });
    // Building in 2007 extends the range to 2041; the year is set back to 2006 right after.
    Exercicio(2007);
    CriaAnexo8(dm->cdsXML, pasta_);
    Exercicio(2006);

    t = Le(Arq("NORVA_Anexo8.XML"));
    // The 2006 row is kept and 2041 is added, so there are 36 rows, each year once.
    ASSERT_EQ(t.linhas.size(), 36u);
    for (int ano = 2006; ano <= 2041; ++ano) EXPECT_EQ(t.conta("ANO", QString::number(ano)), 1) << ano;
    const Linha& a2006 = *t.busca("ANO", "2006");
    EXPECT_EQ(a2006.at("RECEITA"), Value(Money::fromUnits(2006)));
    EXPECT_EQ(a2006.at("DESPESA"), Value(Money::fromRaw(-15)));
    EXPECT_EQ(a2006.at("RESULTADO"), Value(Money::fromUnits(3)));
    EXPECT_EQ(t.busca("ANO", "2010")->at("RECEITA"), Value(Money::fromUnits(2010)));
    EXPECT_EQ(t.busca("ANO", "2020")->at("RECEITA"), Value(Money()));
    EXPECT_EQ(t.busca("ANO", "2020")->at("DESPESA"), Value(Money()));
    EXPECT_EQ(t.busca("ANO", "2041")->at("RECEITA"), Value(Money()));
    // The new year gets 0 in RECEITA and DESPESA and a null RESULTADO, like a first build.
    EXPECT_TRUE(t.busca("ANO", "2041")->at("RESULTADO").isNull());
}

// ---------------------------------------------------------------------------
// Fiscal-management files

TEST_F(Figuras, ResumosGEeGEDNoMesmoDataset)
{
    // One dataset reused for both files, as the program does.
    ClientDataSet ds;
    CriaAnexoGED(ds, pasta_);
    EXPECT_EQ(ds.tag, 0);
    // Typed quarters plus a spoiled NOME and SEQ, to see what the refresh after the GE build
    // keeps.
    Edita(Arq("NORVA_ANXGED.XML"), [](ClientDataSet& d) {
        d.fieldByName("QUAD1").setAsMoney(Money::fromUnits(1));
        d.fieldByName("QUAD3").setAsMoney(Money::fromUnits(3));
        d.fieldByName("NOME").setAsString("?");
        d.fieldByName("SEQ").setAsInteger(0);
    });
    CriaAnexoGE(ds, pasta_);
    EXPECT_EQ(ds.tag, 0);
    CriaAnexoGED(ds, pasta_);
    const Tabela ge = Le(Arq("NORVA_ANXGE.XML"));
    const Tabela ged = Le(Arq("NORVA_ANXGED.XML"));
    ASSERT_EQ(ge.linhas.size(), 42u);
    ASSERT_EQ(ged.linhas.size(), 42u);
    // GE has nine fields, ending with DIGITA; GED ends with QUAD3.
    EXPECT_EQ(ge.campos.size(), 9u);
    EXPECT_EQ(ge.campos.back().name, QStringLiteral("DIGITA"));
    EXPECT_EQ(ged.campos.back().name, QStringLiteral("QUAD3"));
    for (int i = 0; i < 42; ++i) {
        // SEQ is rewritten to 1 … 42 over the typed 0.
        EXPECT_EQ(ged.linhas[i].at("SEQ"), Value(int32_t(i + 1)));
        EXPECT_EQ(ged.linhas[i].at("QUAD1"), Value(Money::fromUnits(1)));
        EXPECT_EQ(ged.linhas[i].at("QUAD3"), Value(Money::fromUnits(3)));
        EXPECT_TRUE(ged.linhas[i].at("QUAD2").isNull());
        // Both files carry the same names row by row.
        EXPECT_EQ(ged.linhas[i].at("NOME"), ge.linhas[i].at("NOME"));
        EXPECT_TRUE(ge.linhas[i].at("DIGITA").isNull());
    }
    EXPECT_EQ(Texto(ged.linhas[2], "NOME"), U("  Limite Prudencial 95% (Par.Un. Art.22)"));
}

TEST_F(Figuras, Anexo10OrdemPorIdEPorSeq)
{
    CriaAnexo10(dm->cdsXML, pasta_);
    ClientDataSet ds;
    ds.loadFromFile(Arq("NORVA_ANX10.XML"));
    QStringList porId, porSeq;
    // In ID order, 00044 falls between 00040 and 00050.
    ds.setIndexFieldNames("ID");
    for (ds.first(); !ds.eof(); ds.next()) porId << ds.fieldByName("ID").asString();
    // In SEQ order, 00044 comes right after 00210.
    ds.setIndexFieldNames("SEQ");
    for (ds.first(); !ds.eof(); ds.next()) porSeq << ds.fieldByName("ID").asString();
    EXPECT_EQ(porId.indexOf("00044"), porId.indexOf("00040") + 1);
    EXPECT_EQ(porId.indexOf("00050"), porId.indexOf("00044") + 1);
    EXPECT_EQ(porSeq.indexOf("00044"), porSeq.indexOf("00210") + 1);
}

TEST_F(Figuras, JustificativaNaoESobrescrita)
{
    ClientDataSet ds;
    // The first call creates the file with no rows.
    CriaJustificativaAnexo7(ds, pasta_);
    ASSERT_EQ(Le(Arq("NORVA_Anx7Jus.XML")).linhas.size(), 0u);
    ds.loadFromFile(Arq("NORVA_Anx7Jus.XML"));
    // A row whose memo spans two lines.
    ds.append();
    ds.fieldByName("CODIGO").setAsInteger(1);
    ds.fieldByName("DESCRICAO").setAsString(U("Justificativa\ncom duas linhas"));
    ds.post();
    ds.saveToFile();
    ds.close();
    // Renamed in lowercase, so the builder has to find it regardless of case.
    QFile::rename(Arq("NORVA_Anx7Jus.XML"), Arq("norva_anx7jus.xml"));
    const QByteArray antes = Bytes(Arq("norva_anx7jus.xml"));
    // The existing file is found and left byte for byte as it was, with no new file under the
    // catalogue spelling.
    CriaJustificativaAnexo7(ds, pasta_);
    EXPECT_EQ(Arquivos(), QStringList{"norva_anx7jus.xml"});
    EXPECT_EQ(Bytes(Arq("norva_anx7jus.xml")), antes);
}

} // namespace

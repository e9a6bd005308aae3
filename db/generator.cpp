/*
 * Fills a new database with a deterministic demo year of municipal budget data: reference tables,
 * revenue and expense lines with receipts, commitments, liquidations and payments, carried unpaid
 * commitments, cash movements and accounting entries. createBrixDatabase builds the schema, runs
 * Builder inside one transaction and only then adds the indexes. createDemoFolder calls it for a
 * year and for the year before, then writes the ini file that names the folder. Builder::run fills
 * the tables in a fixed order: later steps read the key maxima and line numbers that earlier ones
 * left, and the cash step writes out every movement recorded before it. All randomness comes from
 * seeded generators, so equal options give equal databases.
 */
#include "generator.h"

#include "schema.h"
#include "sqldb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace db {

namespace {

// ---------------------------------------------------------------------------
// Deterministic pseudo-random numbers (SplitMix64), integers only.

class Rng {
public:
    // The whole state is this one 64-bit word, so the same seed always gives the same sequence.
    explicit Rng(uint64_t seed) : s_(seed) {}
    // Each call advances the state by a fixed constant and returns a mixed copy of it. Draws
    // therefore depend only on the seed and on how many draws came before, and code that adds or
    // skips a draw shifts every later value.
    uint64_t next()
    {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi] (hi >= lo).
    int64_t range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    // True with the given percentage: range(0, 99) has 100 outcomes, so chance(30) is true on 30
    // of them. chance(0) is never true and chance(100) always is.
    bool chance(int percent) { return range(0, 99) < percent; }
    // Picks an element of a fixed-size array with exactly one draw.
    template <class T, size_t N> const T& pick(const T (&a)[N]) { return a[range(0, N - 1)]; }

private:
    uint64_t s_;
};

// Money from an integer at scale -2, the unit every amount in this file is counted in. Amounts in
// reais are multiplied by 100, or by a percentage factor near 100, before they reach it.
Money cents(int64_t c) { return Money::fromScaled(c, -2); }
// A null pointer becomes a null Value, so optional columns such as TIPO and BALCO are written as
// NULL rather than as empty text.
Value text(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value(); }
// Only a null QString becomes NULL; an empty but non-null one stays text.
Value text(const QString& s) { return s.isNull() ? Value() : Value(s); }

// Written into CADCLI as the city; the upper-case form becomes part of the client's name.
const char* const kMunicipio = "São João das Palmeiras";
const char* const kMunicipioUp = "SÃO JOÃO DAS PALMEIRAS";

// ---------------------------------------------------------------------------
// Catalogues

struct Entity {
    // Key of TABEMPRESA and also the 1-based position in kEntities, which the kEntities[empresa -
    // 1] lookups elsewhere rely on.
    int id;
    const char* nome;
    // 'D' for the first two entries and 'I' for the rest, written as-is to ADM.
    const char* adm;
    const char* tipo;
    const char* poder;
    int movimento; // the entity's current account (DESCON.CONTA)
};

// Entities 1 and 2 move money through accounts 2 and 7, the accounts that cash() and
// gestaoFiscal() transfer between by number.
const Entity kEntities[] = {
    {1, "PREFEITURA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", "D", "1", "02", 2},
    {2, "CÂMARA MUNICIPAL DE SÃO JOÃO DAS PALMEIRAS", "D", "2", "01", 7},
    // Run as a dependent public company (neither an autarchy nor a foundation).
    {3, "SERVIÇO AUTÔNOMO DE ÁGUA E ESGOTO - SAAE", "I", "4", "02", 8},
    {4, "FUNDAÇÃO MUNICIPAL DE CULTURA", "I", "6", "02", 9},
    {5, "INSTITUTO DE PREVIDÊNCIA DOS SERVIDORES MUNICIPAIS - IPSM", "I", "5", "02", 11},
};

// A VINCODIGO row keyed by (grupo, codigo); budget lines, accounts and carried commitments refer
// to a link by that pair.
struct Link {
    int grupo, codigo;
    const char* nome;
    int empresa;        // the entity whose accounts it moves (VINCODIGO.EMPRESA of class 'A' links only)
    // 'D' links are written with a NULL EMPRESA, 'A' links with their entity.
    const char* classe;
};

// carried() picks links from this table at random and uses their empresa even for class 'D' links,
// whose VINCODIGO row stores NULL.
const Link kLinks[] = {
    {1, 1, "RECURSOS ORDINÁRIOS", 1, "D"},
    {1, 2, "RECURSOS DO PODER LEGISLATIVO", 2, "D"},
    {2, 1, "MANUTENÇÃO E DESENVOLVIMENTO DO ENSINO", 1, "D"},
    {2, 2, "FUNDEF - REMUNERAÇÃO DO MAGISTÉRIO", 1, "D"},
    {3, 1, "AÇÕES E SERVIÇOS PÚBLICOS DE SAÚDE", 1, "D"},
    {4, 1, "RECURSOS PRÓPRIOS DO SAAE", 3, "A"},
    {4, 2, "RECURSOS DA FUNDAÇÃO DE CULTURA", 4, "A"},
    {5, 1, "REGIME PRÓPRIO DE PREVIDÊNCIA SOCIAL", 5, "A"},
    {6, 1, "OPERAÇÕES DE CRÉDITO", 1, "D"},
};

// A code and its name, used for the function and sub-function tables.
struct Named {
    const char* code;
    const char* nome;
};

// Covers every function code of kExpenses; manyEntities() inserts the ones its own organs add.
const Named kFuncoes[] = {
    {"01", "Legislativa"},         {"04", "Administração"},       {"08", "Assistência Social"},
    {"09", "Previdência Social"},  {"10", "Saúde"},               {"12", "Educação"},
    {"13", "Cultura"},             {"15", "Urbanismo"},           {"17", "Saneamento"},
    {"26", "Transporte"},          {"28", "Encargos Especiais"},  {"99", "Reserva de Contingência"},
};

// Covers every sub-function of kExpenses; manyEntities() inserts the further ones its organs use.
const Named kSubfuncoes[] = {
    {"031", "Ação Legislativa"},
    {"122", "Administração Geral"},
    {"123", "Administração Financeira"},
    {"244", "Assistência Comunitária"},
    {"272", "Previdência do Regime Estatutário"},
    {"301", "Atenção Básica"},
    {"302", "Assistência Hospitalar e Ambulatorial"},
    {"361", "Ensino Fundamental"},
    {"365", "Educação Infantil"},
    {"392", "Difusão Cultural"},
    {"451", "Infra-Estrutura Urbana"},
    {"452", "Serviços Urbanos"},
    {"512", "Saneamento Básico Urbano"},
    {"782", "Transporte Rodoviário"},
    {"843", "Serviço da Dívida Interna"},
    {"846", "Outros Encargos Especiais"},
    {"999", "Reserva de Contingência"},
};

// A DESCON account. conta is both the row's key and the key under which move() accumulates cash
// movements.
struct Account {
    int conta;
    const char* nome;
    const char* balco;
    const char* tipo;
    int empresa;
    int grupo, codigo;
    // Opening balance in whole reais, scaled by a factor of 90 to 110 in reference().
    int64_t saldoReais;
};

// Accounts 2, 6, 7, 11 and 13 are also named by number in cash(), regimeECapital() and
// gestaoFiscal(). Each entity's movimento names one of these rows.
const Account kAccounts[] = {
    {1, "CAIXA GERAL", "311100100", nullptr, 1, 1, 1, 12000},
    {2, "BANCO DO BRASIL - C/MOVIMENTO", "311200101", nullptr, 1, 1, 1, 850000},
    {3, "CAIXA ECONÔMICA FEDERAL - C/ESPECIAL", "311300101", nullptr, 1, 1, 1, 120000},
    {4, "BANCO DO BRASIL - FUNDEF", "312100101", nullptr, 1, 2, 2, 310000},
    {5, "BANCO DO BRASIL - SAÚDE (SUS)", "312100102", nullptr, 1, 3, 1, 95000},
    {6, "APLICAÇÃO FINANCEIRA - BB CP", "311400101", nullptr, 1, 1, 1, 640000},
    {7, "CÂMARA - BANCO DO BRASIL C/MOVIMENTO", "311200201", nullptr, 2, 1, 2, 45000},
    {8, "SAAE - CAIXA ECONÔMICA C/MOVIMENTO", "311200301", nullptr, 3, 4, 1, 130000},
    {9, "FUNDAÇÃO - BANCO DO BRASIL C/MOVIMENTO", "311200401", nullptr, 4, 4, 2, 18000},
    {10, "IPSM - CAIXA", "311100501", "PR", 5, 5, 1, 2500},
    {11, "IPSM - BANCO DO BRASIL C/MOVIMENTO", "311200501", "PR", 5, 5, 1, 210000},
    {12, "IPSM - APLICAÇÕES FINANCEIRAS", "311400501", "PR", 5, 5, 1, 3400000},
    {13, "OPERAÇÕES DE CRÉDITO - C/VINCULADA", "312100103", nullptr, 1, 6, 1, 0},
};

// A RECDIS line. Its FICHA is not stored here but given by position, 101 for the first entry.
struct Revenue {
    const char* codre;
    const char* nome;
    const char* tipo;
    int empresa;
    int grupo, codigo;
    const char* balco;
    int64_t totorReais; // annual forecast (negative for deductions)
    // Account that the line's receipts are deposited into through move().
    int conta;
    // 'S' marks extra-budget lines, which carry a zero forecast.
    const char* extra;
};

const Revenue kRevenues[] = {
    {"1112.02.00", "Imposto s/ a Propriedade Predial e Territorial Urbana - IPTU", nullptr, 1, 1, 1, "411120200", 1250000, 2, "N"},
    {"1112.04.31", "Imposto de Renda Retido nas Fontes s/ Rendimentos do Trabalho", nullptr, 1, 1, 1, "411120400", 620000, 2, "N"},
    {"1112.08.00", "Imposto s/ Transmissão Inter Vivos de Bens Imóveis - ITBI", nullptr, 1, 1, 1, "411120800", 410000, 2, "N"},
    {"1113.05.00", "Imposto s/ Serviços de Qualquer Natureza - ISSQN", nullptr, 1, 1, 1, "411130500", 2480000, 2, "N"},
    {"1121.25.00", "Taxa de Licença para Funcionamento", nullptr, 1, 1, 1, "411212500", 180000, 2, "N"},
    {"1122.90.00", "Outras Taxas pela Prestação de Serviços", nullptr, 1, 1, 1, "411229000", 95000, 2, "N"},
    {"1130.00.00", "Contribuição de Melhoria", nullptr, 1, 1, 1, "411300000", 40000, 2, "N"},
    {"1210.29.01", "Contribuição Patronal - Servidor Ativo Civil (RPPS)", "PR", 5, 5, 1, "323610000", 900000, 11, "N"},
    {"1210.29.07", "Contribuição do Servidor Ativo Civil (RPPS)", "CS", 5, 5, 1, "421029070", 780000, 11, "N"},
    {"1210.29.09", "Contribuição do Servidor Inativo Civil (RPPS)", "CI", 5, 5, 1, "421029090", 65000, 11, "N"},
    {"1210.29.11", "Contribuição de Pensionista Civil (RPPS)", "CP", 5, 5, 1, "421029110", 22000, 11, "N"},
    {"1210.29.99", "Outras Contribuições Previdenciárias (RPPS)", "PR", 5, 5, 1, "421029990", 30000, 11, "N"},
    {"1210.46.00", "Compensação Financeira entre Regimes de Previdência", "CF", 5, 5, 1, "421046000", 120000, 11, "N"},
    {"1230.00.00", "Contribuição para o Custeio da Iluminação Pública", nullptr, 1, 1, 1, "412300000", 520000, 2, "N"},
    {"1311.00.00", "Aluguéis", nullptr, 1, 1, 1, "413110000", 36000, 2, "N"},
    {"1325.01.00", "Remuneração de Depósitos Bancários", nullptr, 1, 1, 1, "413250100", 140000, 6, "N"},
    {"1325.02.00", "Remuneração das Aplicações do RPPS", "PR", 5, 5, 1, "413250200", 310000, 12, "N"},
    {"1600.01.00", "Serviço de Abastecimento de Água", nullptr, 3, 4, 1, "416000100", 2300000, 8, "N"},
    {"1600.02.00", "Serviço de Esgotamento Sanitário", nullptr, 3, 4, 1, "416000200", 650000, 8, "N"},
    {"1713.99.00", "Transferência Intragovernamental à Fundação de Cultura", "TI", 4, 4, 2, "417139900", 720000, 9, "N"},
    {"1721.01.02", "Cota-Parte do Fundo de Participação dos Municípios - FPM", nullptr, 1, 1, 1, "417210102", 17800000, 2, "N"},
    {"1721.01.05", "Cota-Parte do Imposto Territorial Rural - ITR", nullptr, 1, 1, 1, "417210105", 85000, 2, "N"},
    {"1721.33.00", "Transferências de Recursos do SUS", nullptr, 1, 3, 1, "417213300", 3100000, 5, "N"},
    {"1721.36.00", "Transferência Financeira do ICMS - Desoneração L.C. 87/96", nullptr, 1, 1, 1, "417213600", 160000, 2, "N"},
    {"1722.01.01", "Cota-Parte do ICMS", nullptr, 1, 1, 1, "417220101", 14200000, 2, "N"},
    {"1722.01.02", "Cota-Parte do IPVA", nullptr, 1, 1, 1, "417220102", 1150000, 2, "N"},
    {"1722.01.04", "Cota-Parte do IPI sobre Exportação", nullptr, 1, 1, 1, "417220104", 190000, 2, "N"},
    {"1724.01.00", "Transferências de Recursos do FUNDEF", "FU", 1, 2, 2, "417240100", 6400000, 4, "N"},
    {"1910.99.00", "Multas e Juros de Mora", nullptr, 1, 1, 1, "419109900", 75000, 2, "N"},
    {"1922.99.00", "Anulação de Restos a Pagar", "RP", 1, 1, 1, "419229900", 60000, 2, "N"},
    {"1931.11.00", "Receita da Dívida Ativa do IPTU", nullptr, 1, 1, 1, "419311100", 230000, 2, "N"},
    {"1990.99.00", "Outras Receitas Correntes", "OD", 1, 1, 1, "419909900", 48000, 2, "N"},
    {"9721.01.02", "(-) Dedução do FPM para o FUNDEF", nullptr, 1, 2, 2, "497210102", -2670000, 4, "N"},
    {"9722.01.01", "(-) Dedução do ICMS para o FUNDEF", nullptr, 1, 2, 2, "497220101", -2130000, 4, "N"},
    {"9521.36.00", "(-) Dedução da Desoneração do ICMS para o FUNDEF", nullptr, 1, 2, 2, "495213600", -24000, 4, "N"},
    {"2110.00.00", "Operações de Crédito - Refinanciamento da Dívida", "RD", 1, 6, 1, "421100000", 800000, 13, "N"},
    {"2120.00.00", "Operações de Crédito Internas - Contratuais", nullptr, 1, 6, 1, "421200000", 1500000, 13, "N"},
    {"2210.00.00", "Alienação de Bens Móveis", nullptr, 1, 1, 1, "422100000", 60000, 2, "N"},
    {"2220.00.00", "Alienação de Ações (Privatização)", "PV", 1, 1, 1, "422200000", 250000, 2, "N"},
    {"2300.00.00", "Amortização de Empréstimos Concedidos", nullptr, 1, 1, 1, "423000000", 45000, 2, "N"},
    {"2471.01.00", "Transferências de Convênios da União", nullptr, 1, 1, 1, "424710100", 980000, 2, "N"},
    {"2500.00.00", "Outras Receitas de Capital", nullptr, 1, 1, 1, "425000000", 20000, 2, "N"},
    {"5100.01.00", "Consignações em Folha (extra-orçamentária)", nullptr, 1, 1, 1, "521100100", 0, 2, "S"},
    {"5100.02.00", "Retenções do RPPS (extra-orçamentária)", "PR", 5, 5, 1, "521100200", 0, 11, "S"},
};

// A DESDIS line, numbered 501, 502, … by its position in kExpenses.
struct Expense {
    int empresa;
    // Null on the extra-budget lines; monthlyRevenueAndPersonnel() relies on that to skip them.
    const char* funcao;
    const char* subfuncao;
    const char* catec;
    const char* tipo;
    int grupo, codigo;
    const char* balco;
    // Initial appropriation in whole reais; zero on the extra-budget lines.
    int64_t dotacReais;
    const char* extra;
    const char* nome;
};

// The single line whose CATEC starts with '9' is the contingency reserve, which expenses() halves
// and never commits. The last two lines are extra-budget.
const Expense kExpenses[] = {
    {1, "04", "122", "3.1.90.11", nullptr, 1, 1, "321110000", 5500000, "N", "Vencimentos e Vantagens Fixas - Pessoal Civil"},
    {1, "04", "122", "3.1.90.13", nullptr, 1, 1, "321110000", 1100000, "N", "Obrigações Patronais"},
    {1, "04", "122", "3.1.91.13", nullptr, 1, 1, "323610000", 900000, "N", "Obrigações Patronais - Intra RPPS"},
    {1, "04", "122", "3.1.90.34", nullptr, 1, 1, "321110000", 300000, "N", "Outras Despesas de Pessoal - Terceirização"},
    {1, "04", "122", "3.1.90.91", nullptr, 1, 1, "321110000", 220000, "N", "Sentenças Judiciais"},
    {1, "04", "122", "3.1.90.94", nullptr, 1, 1, "321110000", 150000, "N", "Indenizações e Restituições Trabalhistas"},
    {1, "04", "122", "3.1.90.09", nullptr, 1, 1, "321110000", 55000, "N", "Salário-Família"},
    {1, "04", "122", "3.3.90.47", nullptr, 1, 1, "321110000", 420000, "N", "Obrigações Tributárias e Contributivas"},
    {1, "04", "122", "3.3.90.30", nullptr, 1, 1, "321110000", 1200000, "N", "Material de Consumo"},
    {1, "04", "122", "3.3.90.39", nullptr, 1, 1, "321110000", 2000000, "N", "Outros Serviços de Terceiros - Pessoa Jurídica"},
    {1, "04", "123", "3.3.90.39", nullptr, 1, 1, "321110000", 480000, "N", "Outros Serviços de Terceiros - Pessoa Jurídica"},
    {1, "08", "244", "3.3.50.43", nullptr, 1, 1, "321110000", 600000, "N", "Subvenções Sociais"},
    {1, "08", "244", "3.3.90.32", nullptr, 1, 1, "321110000", 300000, "N", "Material de Distribuição Gratuita"},
    {1, "10", "301", "3.1.90.11", nullptr, 3, 1, "321110000", 4000000, "N", "Vencimentos e Vantagens Fixas - Saúde"},
    {1, "10", "301", "3.3.90.30", nullptr, 3, 1, "321110000", 1500000, "N", "Material de Consumo - Saúde"},
    {1, "10", "302", "3.3.90.39", nullptr, 3, 1, "321110000", 2000000, "N", "Serviços Hospitalares"},
    {1, "10", "301", "4.4.90.52", nullptr, 3, 1, "321110000", 400000, "N", "Equipamentos e Material Permanente - Saúde"},
    {1, "12", "361", "3.1.90.11", nullptr, 2, 2, "321110000", 6500000, "N", "Remuneração do Magistério - FUNDEF"},
    {1, "12", "361", "3.3.90.30", nullptr, 2, 1, "321110000", 1000000, "N", "Material de Consumo - Ensino"},
    {1, "12", "365", "3.1.90.11", nullptr, 2, 1, "321110000", 1800000, "N", "Vencimentos - Educação Infantil"},
    {1, "12", "361", "4.4.90.51", nullptr, 2, 1, "321110000", 1200000, "N", "Obras e Instalações - Escolas"},
    {1, "15", "451", "4.4.90.51", nullptr, 6, 1, "321110000", 2500000, "N", "Obras e Instalações - Pavimentação"},
    {1, "15", "452", "3.3.90.39", nullptr, 1, 1, "321110000", 1800000, "N", "Limpeza Urbana"},
    {1, "15", "451", "4.4.50.42", nullptr, 1, 1, "321110000", 300000, "N", "Auxílios a Entidades sem Fins Lucrativos"},
    {1, "26", "782", "4.4.90.51", nullptr, 1, 1, "321110000", 900000, "N", "Obras e Instalações - Estradas Vicinais"},
    {1, "26", "782", "3.3.90.30", nullptr, 1, 1, "321110000", 500000, "N", "Combustíveis e Peças"},
    {1, "28", "843", "3.2.90.21", nullptr, 1, 1, "321110000", 600000, "N", "Juros sobre a Dívida por Contrato"},
    {1, "28", "843", "4.6.90.71", "RD", 6, 1, "321110000", 1000000, "N", "Principal da Dívida Contratual Refinanciada"},
    {1, "28", "843", "4.6.90.71", nullptr, 1, 1, "321110000", 800000, "N", "Principal da Dívida Contratual Resgatado"},
    {1, "28", "846", "4.5.90.66", nullptr, 1, 1, "321110000", 100000, "N", "Concessão de Empréstimos"},
    {1, "28", "846", "4.5.90.64", nullptr, 1, 1, "321110000", 100000, "N", "Aquisição de Títulos Representativos de Capital"},
    {1, "99", "999", "9.9.99.99", nullptr, 1, 1, nullptr, 500000, "N", "Reserva de Contingência"},
    {2, "01", "031", "3.1.90.11", nullptr, 1, 2, "321110000", 1200000, "N", "Vencimentos - Câmara Municipal"},
    {2, "01", "031", "3.1.90.13", nullptr, 1, 2, "321110000", 250000, "N", "Obrigações Patronais - Câmara"},
    {2, "01", "031", "3.3.90.39", nullptr, 1, 2, "321110000", 300000, "N", "Serviços de Terceiros - Câmara"},
    {2, "01", "031", "4.4.90.52", nullptr, 1, 2, "321110000", 80000, "N", "Equipamentos - Câmara"},
    {3, "17", "512", "3.1.90.11", nullptr, 4, 1, "321110000", 1100000, "N", "Vencimentos - SAAE"},
    {3, "17", "512", "3.3.90.30", nullptr, 4, 1, "321110000", 800000, "N", "Material de Tratamento de Água"},
    {3, "17", "512", "4.4.90.51", nullptr, 4, 1, "321110000", 600000, "N", "Ampliação da Rede de Água"},
    {4, "13", "392", "3.1.90.11", nullptr, 4, 2, "321110000", 400000, "N", "Vencimentos - Fundação de Cultura"},
    {4, "13", "392", "3.3.90.39", nullptr, 4, 2, "321110000", 300000, "N", "Eventos Culturais"},
    {5, "09", "272", "3.1.90.01", "PR", 5, 1, "321110000", 1600000, "N", "Aposentadorias do RPPS"},
    {5, "09", "272", "3.1.90.03", "PR", 5, 1, "321110000", 500000, "N", "Pensões do RPPS"},
    {5, "09", "272", "3.1.90.05", "PR", 5, 1, "321110000", 100000, "N", "Outros Benefícios Previdenciários"},
    {5, "09", "272", "3.3.90.39", "PR", 5, 1, "321110000", 150000, "N", "Despesas Administrativas do RPPS"},
    {1, nullptr, nullptr, "5.0.00.01", nullptr, 1, 1, "521100100", 0, "S", "Consignações em Folha (extra-orçamentária)"},
    {5, nullptr, nullptr, "5.0.00.02", "PR", 5, 1, "521100200", 0, "S", "Retenções do RPPS (extra-orçamentária)"},
};

// Supplier names drawn with pick() for the ordinary commitments.
const char* const kFornecedores[] = {
    "Comercial Araújo & Filhos Ltda",   "Construtora Boa Vista S.A.",    "Posto São Cristóvão Ltda",
    "Papelaria Três Irmãos ME",         "Distribuidora Médica Paraná",   "Auto Peças Guaporé Ltda",
    "Hospital Nossa Senhora da Conceição", "Folha de Pagamento",         "Instituto Nacional do Seguro Social",
    "Companhia Energética Estadual",    "Gráfica Progresso Ltda",        "Associação de Pais e Amigos dos Excepcionais",
};

// Bidding modalities; each ordinary commitment takes one pick() draw from them.
const char* const kLicit[] = {"DISPENSA", "CONVITE", "TOMADA DE PREÇOS", "PREGÃO", "INEXIGÍVEL", "NÃO APLICÁVEL"};

// Builds the commitment description from the expense category, and the first match wins. Only the
// '.47' branch consumes a draw, so the sequence advances by one for those lines and not at all for
// the others.
QString produFor(const char* catec, Rng& rng)
{
    const QString c = QString::fromLatin1(catec);
    if (c.endsWith(QLatin1String(".47")))
        return rng.chance(50) ? QStringLiteral("Recolhimento do PASEP sobre receitas correntes do mês")
                              : QStringLiteral("Contribuição previdenciária patronal ao INSS");
    if (c.startsWith(QLatin1String("3.1"))) return QStringLiteral("Folha de pagamento do mês - pessoal e encargos");
    if (c.endsWith(QLatin1String(".30"))) return QStringLiteral("Aquisição de material de consumo conforme requisição");
    if (c.endsWith(QLatin1String(".39"))) return QStringLiteral("Prestação de serviços de terceiros - pessoa jurídica");
    if (c.startsWith(QLatin1String("4.4"))) return QStringLiteral("Execução de obra / aquisição de equipamento conforme contrato");
    if (c.startsWith(QLatin1String("4.6"))) return QStringLiteral("Amortização de parcela de financiamento");
    return QStringLiteral("Despesa conforme nota de empenho");
}

// ---------------------------------------------------------------------------

class Builder {
public:
    // The seed is mixed with the year, so the current and previous year of a demo folder draw
    // different sequences from the same options. halves_ follows from the size: 0 for Small, which
    // turns off large_ and makes every count derived with scaled() zero.
    Builder(SqlConnection& c, const GeneratorOptions& o)
        : c_(c), o_(o), rng_(o.seed ^ (static_cast<uint64_t>(o.year) * 0x100000001B3ULL)),
          jan1_(o.year, 1, 1), days_(QDate(o.year, 1, 1).daysInYear()), halves_(halvesOf(o.size)), large_(halves_ > 0)
    {
    }

    // The order is load-bearing. monthlyRevenueAndPersonnel() and regimeECapital() continue the
    // keys left by earlier steps by reading their maxima, and regimeECapital() and gestaoFiscal()
    // look up budget lines by CATEC. cash() writes out every move() recorded so far, so each step
    // that calls move() must come before it. manyEntities() runs last and writes its own cash
    // rows.
    void run()
    {
        reference();
        revenues();
        expenses();
        carried();
        monthlyRevenueAndPersonnel();
        regimeECapital();
        gestaoFiscal();
        cash();
        entries();
        resultadoNominal();
        if (o_.manyEntities) manyEntities();
    }

private:
    // The rows of the sized years in halves of the large one's (0: small).
    static int64_t halvesOf(GeneratorOptions::Size size)
    {
        switch (size) {
        case GeneratorOptions::Size::Half: return 1;
        case GeneratorOptions::Size::Large: return 2;
        case GeneratorOptions::Size::Double: return 4;
        case GeneratorOptions::Size::Small: break;
        }
        // Reached by Small and by any value outside the listed enumerators; the small year then
        // uses its own fixed counts.
        return 0;
    }
    // `large` (the large year's count) scaled to this year's size.
    int64_t scaled(int64_t large) const { return large * halves_ / 2; }

    // Clamps the offset into the year: day(-3) is January 1 and day(400) is December 31.
    QDate day(int offset) const { return jan1_.addDays(std::clamp(offset, 0, days_ - 1)); }
    // Day index days_ - 1, which is December 31 in leap and common years alike.
    QDate lastDay() const { return jan1_.addDays(days_ - 1); }

    // Adds a cash movement of one account on one day (aggregated).
    void move(int conta, const QDate& d, int64_t centsIn)
    {
        // The key is (account, days since January 1), so all moves of one account on one day add
        // up into the single ORDCAI row that cash() writes later.
        auto& m = cashMov_[{conta, static_cast<int>(jan1_.daysTo(d))}];
        // The sign picks the column: move(2, d, -500) adds 500 to the outflow and move(2, d, 500)
        // adds it to the inflow. The two are never netted.
        if (centsIn >= 0)
            m.first += centsIn;
        else
            m.second += -centsIn;
    }

    // Fills the lookup tables every later step refers to: the single CADCLI client row, powers,
    // entities, functions, links and accounts. It is the first user of rng_, so changing its draws
    // shifts every value generated after it.
    void reference()
    {
        const QString mun = QString::fromUtf8(kMunicipioUp);
        // The chamber option switches the client row to the legislature: name, power, CNPJ, head
        // and title.
        const QString clnt1 = (o_.chamber ? QStringLiteral("CAMARA MUNICIPAL DE ") : QStringLiteral("PREFEITURA MUNICIPAL DE ")) + mun;
        c_.execute(QStringLiteral("INSERT INTO CADCLI (CODCLI, CLNT1, CLNT2, CID, UF, CNPJ, MEXER, PREN, PRE, TESN, TES, CONN, CON) "
                                  "VALUES (1, ?, ?, ?, 'MG', ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {clnt1, o_.chamber ? text("PODER LEGISLATIVO") : text("PODER EXECUTIVO"), text(kMunicipio),
                    text(o_.chamber ? "01.612.345/0001-90" : "18.123.456/0001-07"), QString::number(o_.year),
                    o_.chamber ? text("Sebastião Guimarães Brandão") : text("José Antônio de Araújo"),
                    o_.chamber ? text("Presidente da Câmara") : text("Prefeito Municipal"),
                    text("Maria Aparecida Gonçalves"), text("Tesoureira"), text("João Carlos Ribeiro"),
                    text("Contador - CRC MG-045.678/O")});
        // PARAMEDU and TABPODER get fixed rows; manyEntities() later renames power '01'.
        c_.execute(QStringLiteral("INSERT INTO PARAMEDU (CODPAR, RD) VALUES (1, 'T')"));
        c_.execute(QStringLiteral("INSERT INTO TABPODER (PODER, NOME) VALUES ('01', 'PODER LEGISLATIVO')"));
        c_.execute(QStringLiteral("INSERT INTO TABPODER (PODER, NOME) VALUES ('02', 'PODER EXECUTIVO')"));

        // Entity keys are written as listed, so TABEMPRESA.EMPRESA equals the position + 1 used by
        // kEntities[empresa - 1].
        auto ent = c_.prepare(QStringLiteral("INSERT INTO TABEMPRESA (EMPRESA, NOME, ADM, TIPO, PODER) VALUES (?, ?, ?, ?, ?)"));
        for (const Entity& e : kEntities) ent->execute({int32_t(e.id), text(e.nome), text(e.adm), text(e.tipo), text(e.poder)});
        auto fn = c_.prepare(QStringLiteral("INSERT INTO TABFUNCAO (FUNCAO, NOME) VALUES (?, ?)"));
        for (const Named& f : kFuncoes) fn->execute({text(f.code), text(f.nome)});
        auto sf = c_.prepare(QStringLiteral("INSERT INTO TABSUBFUNCAO (SUBFUNCAO, NOME) VALUES (?, ?)"));
        for (const Named& f : kSubfuncoes) sf->execute({text(f.code), text(f.nome)});
        // A link of the direct administration (class 'D') belongs to no
        // entity: the organs' lines of annex 1B are the direct
        // administration and each entity's own links, and every budget line
        // belongs to exactly one of them.
        auto vin = c_.prepare(QStringLiteral("INSERT INTO VINCODIGO (VINGRUPO, VINCODIGO, NOME, EMPRESA, CLASSE) VALUES (?, ?, ?, ?, ?)"));
        for (const Link& l : kLinks)
            vin->execute({int32_t(l.grupo), int32_t(l.codigo), text(l.nome),
                          qstrcmp(l.classe, "D") == 0 ? Value() : Value(int32_t(l.empresa)), text(l.classe)});
        auto acc = c_.prepare(QStringLiteral("INSERT INTO DESCON (CONTA, NOME, BALCO, TIPO, EMPRESA, VINGRUPO, VINCODIGO, SALDOINICIAL) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        // Each balance is reais times a factor of 90 to 110, which gives cents within ±10%. For
        // example, 12000 reais × 100 is exactly 1,200,000 cents, and × 90 gives 1,080,000
        // (10800.00).
        for (const Account& a : kAccounts) {
            // Opening balances vary a little from year to year.
            const int64_t saldo = a.saldoReais * rng_.range(90, 110);
            acc->execute({int32_t(a.conta), text(a.nome), text(a.balco), text(a.tipo), int32_t(a.empresa),
                          int32_t(a.grupo), int32_t(a.codigo), cents(saldo)});
            // The opening balance enters the cash movements as an inflow on day 0. Account 13,
            // with a zero balance, gets no movement here.
            if (saldo) move(a.conta, jan1_, saldo);
        }
    }

    // Writes each revenue line with its forecast, its receipts spread over the year and some
    // forecast changes. Receipt keys start at 1 here, and the later steps continue from
    // MAX(PKREC).
    void revenues()
    {
        auto line = c_.prepare(QStringLiteral("INSERT INTO RECDIS (FICHA, CODRE, NOME, TIPO, TOTOR, EMPRESA, EXTRA, VINGRUPO, VINCODIGO, BALCO) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        auto rec = c_.prepare(QStringLiteral("INSERT INTO RECEIT (PKREC, FICHA, VAREC, DTLAN, DTREC, HISTO) VALUES (?, ?, ?, ?, ?, ?)"));
        auto alt = c_.prepare(QStringLiteral("INSERT INTO RECALP (PKALT, FICHA, VALOR, DTLAN) VALUES (?, ?, ?, ?)"));

        const int nLines = static_cast<int>(std::size(kRevenues));
        // On sized years the receipts of all lines add up to about scaled(1000000): a million on
        // the large year, half that on the half year and two million on the double. Small years
        // draw 8 to 16 per line instead.
        const int64_t perLine = large_ ? scaled(1000000) / nLines : 0;
        // Per-line spread of the receipt count: ±500 on the large year, scaled like the count
        // itself.
        const int64_t jitter = scaled(500);
        // The first line gets FICHA 101. The fixed changes below and monthlyRevenueAndPersonnel()
        // rely on this numbering.
        int ficha = 100;
        int32_t pkrec = 0, pkalt = 0;
        for (const Revenue& r : kRevenues) {
            ++ficha;
            // Forecast rounded to hundreds of reais, in cents.
            const int64_t totor = r.totorReais * rng_.range(95, 105) / 100 / 100 * 100 * 100;
            // Worked rounding: 34000 reais at factor 97 is 32980 reais, truncated to 32900 and
            // stored as 3,290,000 cents. Negative deduction forecasts truncate toward zero in the
            // same way.
            line->execute({int32_t(ficha), text(r.codre), text(r.nome), text(r.tipo), cents(totor), int32_t(r.empresa),
                           text(r.extra), int32_t(r.grupo), int32_t(r.codigo), text(r.balco)});

            // What was realised: 88% to 110% of the forecast; extra-budget
            // lines carry a few hundred thousand.
            int64_t total = r.totorReais == 0 ? int64_t(rng_.range(150000, 450000)) * 100
                                              : totor * rng_.range(88, 110) / 100;
            // Sized years get at least 12 receipts per line, so every month gets one. Small years
            // draw 8 to 16, which can leave some months without receipts.
            const int64_t n = large_ ? std::max<int64_t>(perLine + rng_.range(-jitter, jitter), 12) : rng_.range(8, 16);
            // Integer average; the last receipt absorbs the remainder.
            const int64_t each = total / n;
            int64_t given = 0;
            for (int64_t i = 0; i < n; ++i) {
                // Pairs of receipts deviate from the average by the same amount
                // in opposite directions; the last one closes the total.
                int64_t amount = each;
                // Worked case: a total of 1000 over n = 4 gives an average of 250. Draws of 30 and
                // 10 make 280, 220 and 260, and the last receipt is 1000 - 760 = 240, so the
                // line's receipts sum exactly to the total.
                if (i == n - 1) {
                    amount = total - given;
                } else {
                    // Only even positions draw, from 0 to a fifth of the average; odd positions
                    // repeat the previous draw negated through lastJitter_. Because position 0 is
                    // even, each line starts with a fresh draw.
                    const int64_t j = (i % 2 == 0) ? rng_.range(0, i64abs(each) / 5) : -lastJitter_;
                    lastJitter_ = j;
                    amount = each + j;
                }
                given += amount;
                // Spread over the year: months in turn, random day.
                const int month = static_cast<int>(i % 12) + 1;
                // Receipt i falls in month i % 12 + 1, so the 13th receipt is in January again.
                const QDate first(o_.year, month, 1);
                const QDate d = first.addDays(rng_.range(0, first.daysInMonth() - 1));
                // The collection date is the posting day or the day before, except on the 1st, so
                // DTREC never leaves the month.
                const QDate dtrec = d.day() > 1 ? d.addDays(-rng_.range(0, 1)) : d;
                rec->execute({++pkrec, int32_t(ficha), cents(amount), d, dtrec, text("Arrecadação do dia")});
                // Each receipt is an inflow to the line's account on its posting day.
                move(r.conta, d, amount);
                // Revenue codes starting with '21' are credit operations; their monthly totals
                // become the debt entries written by entries().
                if (r.codre[0] == '2' && r.codre[1] == '1') creditOps_[month] += amount;
            }

            // Forecast changes: a reduction in March on some lines, increases
            // later on others.
            if (r.totorReais > 0 && r.extra[0] == 'N') {
                // k runs from 0 to 9. Values 0-1 (20%) cut the forecast by a tenth in March, 2-3
                // (20%) raise it by a twentieth between May and September, and the rest leave it
                // unchanged. Both amounts are rounded down to whole reais.
                const int k = static_cast<int>(rng_.range(0, 9));
                if (k < 2) {
                    // March has 31 days, so any day from 1 to 31 is valid; the later months draw
                    // only days 1 to 28.
                    alt->execute({++pkalt, int32_t(ficha), cents(-(totor / 10 / 100 * 100)), QDate(o_.year, 3, static_cast<int>(rng_.range(1, 31)))});
                } else if (k < 4) {
                    const int month = static_cast<int>(rng_.range(5, 9));
                    alt->execute({++pkalt, int32_t(ficha), cents(totor / 20 / 100 * 100), QDate(o_.year, month, static_cast<int>(rng_.range(1, 28)))});
                }
            }
        }
        // Every year has at least one reduction in March and one increase.
        alt->execute({++pkalt, int32_t(101), cents(-12500000), QDate(o_.year, 3, 15)});
        // FICHA 121 is the twenty-first line of kRevenues, as 101 is the first. These fixed
        // changes come after all the drawn ones and consume no draws.
        alt->execute({++pkalt, int32_t(121), cents(45000000), QDate(o_.year, 8, 10)});
    }

    // Used for the jitter bound, so the negative averages of deduction lines still give a
    // non-negative upper bound.
    static int64_t i64abs(int64_t v) { return v < 0 ? -v : v; }

    // Writes each expense line with its appropriation changes. Every line except the reserve also
    // gets a run of commitments with annulments, liquidations and payments, and each payment is an
    // outflow of its entity's movimento account. Keys for DESPES, LIQUID and PAGAME start at 1,
    // and later steps continue from their maxima.
    void expenses()
    {
        auto line = c_.prepare(QStringLiteral(
            "INSERT INTO DESDIS (FICHA, DOTAC, CATEC, FUNCAO, SUBFUNCAO, CFPRO, CODLO, TIPO, BALCO, EMPRESA, EXTRA, VINGRUPO, VINCODIGO, NOME) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        auto ald = c_.prepare(QStringLiteral("INSERT INTO DESALD (PKALD, FICHA, VALOR, DTLAN, IE) VALUES (?, ?, ?, ?, ?)"));
        auto emp = c_.prepare(QStringLiteral(
            "INSERT INTO DESPES (PKEMP, PKEMPA, NEMPG, FICHA, VADEM, DATAE, TPEM, TIPO, CATEC, ELEMENTO, CATEGORIA, PRODU, "
            "VINGRUPO, VINCODIGO, EVGRUPO, EVCODIGO, HISTO, DOCUM, VENCI, IE, DTLIQ, LICIT, PROC, REQUI, NUMLIC, FORNECEDOR) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        auto liq = c_.prepare(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ, DOCUM) VALUES (?, ?, ?, ?, ?)"));
        auto pag = c_.prepare(QStringLiteral("INSERT INTO PAGAME (PKPAG, PKEMP, PKLIQ, VAPAG, DTPAG, CONTA) VALUES (?, ?, ?, ?, ?, ?)"));

        const int nLines = static_cast<int>(std::size(kExpenses));
        // The commitment count is spread over the non-reserve lines: about 300000 on the large
        // year. The table has one line whose CATEC starts with '9', which gets no commitments,
        // hence nLines - 1.
        const int64_t perLine = large_ ? scaled(300000) / (nLines - 1) : 0;
        const int64_t jitter = scaled(300);
        // The first expense FICHA is 501; monthlyRevenueAndPersonnel() addresses lines as 501 +
        // index.
        int ficha = 500;
        int32_t pkald = 0, pkemp = 0, pkliq = 0, pkpag = 0, nempg = 0;

        for (const Expense& e : kExpenses) {
            ++ficha;
            // Same rounding as the revenue forecast: reais × 95 to 105 %, truncated to hundreds of
            // reais, in cents.
            const int64_t dotac = e.dotacReais * rng_.range(95, 105) / 100 / 100 * 100 * 100;
            // Program code funcao.subfuncao.NNNN. FICHA 501 with 04/122 gives '04.122.0002' (501 %
            // 100 + 1). Extra-budget lines have no function and get NULL.
            const QString cfpro = e.funcao ? QStringLiteral("%1.%2.%3").arg(QLatin1String(e.funcao), QLatin1String(e.subfuncao))
                                                 .arg(ficha % 100 + 1, 4, 10, QLatin1Char('0'))
                                           : QString();
            // CODLO is entity.NN with NN = FICHA % 7 + 1; for example, entity 1 with FICHA 501
            // gives '01.05'.
            line->execute({int32_t(ficha), cents(dotac), text(e.catec), text(e.funcao), text(e.subfuncao), text(cfpro),
                           QStringLiteral("%1.%2").arg(e.empresa, 2, 10, QLatin1Char('0')).arg(ficha % 7 + 1, 2, 10, QLatin1Char('0')),
                           text(e.tipo), text(e.balco), int32_t(e.empresa), text(e.extra), int32_t(e.grupo), int32_t(e.codigo),
                           text(e.nome)});

            // In kExpenses only the contingency reserve line starts with '9'.
            const bool reserva = QByteArray(e.catec).startsWith("9");
            const bool extra = e.extra[0] == 'S';
            // Updated appropriation: the initial value plus every change below. Commitments are
            // drawn against it.
            int64_t atualizada = dotac;
            // Appropriation changes: supplementary credits (IE 1), reductions
            // (IE 2), credits from the previous year's surplus (IE 3).
            if (!extra) {
                // k is drawn even for the reserve line, which ignores it and always loses half its
                // appropriation on June 30. For other budget lines, 0-2 (30%) supplement by 5-15%,
                // 3-4 (20%) reduce by 3-10%, 5 (10%) opens a surplus credit of 2-6%, and 6-9 leave
                // the line unchanged.
                const int k = static_cast<int>(rng_.range(0, 9));
                if (reserva) {
                    const int64_t v = dotac / 2 / 100 * 100;
                    ald->execute({++pkald, int32_t(ficha), cents(-v), QDate(o_.year, 6, 30), int32_t(2)});
                    atualizada -= v;
                } else if (k < 3) {
                    const int64_t v = dotac * rng_.range(5, 15) / 100 / 100 * 100;
                    ald->execute({++pkald, int32_t(ficha), cents(v), day(static_cast<int>(rng_.range(60, 300))), int32_t(1)});
                    atualizada += v;
                } else if (k < 5) {
                    const int64_t v = dotac * rng_.range(3, 10) / 100 / 100 * 100;
                    ald->execute({++pkald, int32_t(ficha), cents(-v), day(static_cast<int>(rng_.range(60, 330))), int32_t(2)});
                    atualizada -= v;
                } else if (k == 5) {
                    const int64_t v = dotac * rng_.range(2, 6) / 100 / 100 * 100;
                    ald->execute({++pkald, int32_t(ficha), cents(v), day(static_cast<int>(rng_.range(20, 200))), int32_t(3)});
                    atualizada += v;
                }
            }
            if (reserva) continue; // the contingency reserve is never committed

            // Commitments: 70% to 95% of the updated appropriation (extra-budget
            // lines: what was withheld).
            int64_t budget = extra ? int64_t(rng_.range(120000, 400000)) * 100 : atualizada * rng_.range(70, 95) / 100;
            // Sized years get at least 10 commitments per line around perLine; small years get 4
            // to 9. Extra-budget lines commit 120000 to 400000 reais drawn above instead of a
            // share of the appropriation.
            const int64_t n = large_ ? std::max<int64_t>(perLine + rng_.range(-jitter, jitter), 10) : rng_.range(4, 9);
            // The floor of 100 cents keeps amounts positive when the budget is small or zero.
            const int64_t each = std::max<int64_t>(budget / n, 100);
            const QByteArray catec(e.catec);
            // Payments leave from the paying entity's movimento account, found through
            // kEntities[empresa - 1].
            const int conta = kEntities[e.empresa - 1].movimento;
            // Key of the latest reserve (TPEM 'RD') that no commitment has drawn on yet, 0 when
            // none. At most one commitment draws on each reserve.
            int lastReserve = 0;
            int64_t lastReserveAmount = 0;
            for (int64_t i = 0; i < n; ++i) {
                // Each amount varies by up to a third of the average and never goes below 100
                // cents.
                const int64_t amount = std::max<int64_t>(100, each + rng_.range(-each / 3, each / 3));
                // Personnel lines (CATEC 3.1) are annual 30% of the time. Annual commitments are
                // dated in the first 21 days of January, typed 'GL' or 'ES', and liquidated
                // monthly below.
                const bool annual = catec.startsWith("3.1") && rng_.chance(30);
                const int d0 = annual ? static_cast<int>(rng_.range(0, 20)) : static_cast<int>(rng_.range(0, days_ - 1));
                const QDate datae = day(d0);

                QString tpem = annual ? (rng_.chance(50) ? QStringLiteral("GL") : QStringLiteral("ES")) : QStringLiteral("OR");
                Value pkempa;
                // Reserves come only from ordinary budget commitments, 4% of them. Otherwise, when
                // a reserve is pending, 40% of commitments draw on it through PKEMPA and clear it.
                // The && operators skip the chance draws when their left side is false.
                if (!extra && !annual && rng_.chance(4)) {
                    tpem = QStringLiteral("RD");
                } else if (lastReserve && rng_.chance(40)) {
                    pkempa = int32_t(lastReserve); // drawn on the reserve made before
                    lastReserve = 0;
                }
                Value tipo = text(e.tipo);
                // Type overrides by element: '.91' is 'DJ' 40% of the time and NULL otherwise, and
                // '.94' is 'ID' or 'DV'. The capital elements below become 'IC' or 'IF' a quarter
                // of the time each and keep the line's type otherwise.
                if (catec.endsWith(".91")) tipo = rng_.chance(40) ? text("DJ") : Value();
                if (catec.endsWith(".94")) tipo = rng_.chance(50) ? text("ID") : text("DV");
                if (catec.startsWith("4.4.50") || catec == "4.4.90.51") {
                    const int64_t k = rng_.range(0, 3);
                    if (k == 0) tipo = text("IC");
                    else if (k == 1) tipo = text("IF");
                }
                const int32_t key = ++pkemp;
                const QString produ = produFor(e.catec, rng_);
                emp->execute({key, pkempa, ++nempg, int32_t(ficha), cents(amount), datae, tpem, tipo, text(e.catec),
                              QString::fromLatin1(catec.right(2)), text("1"), produ, int32_t(e.grupo), int32_t(e.codigo),
                              int32_t(1), int32_t(e.empresa), QStringLiteral("Empenho %1 - %2").arg(nempg).arg(QString::fromUtf8(e.nome)),
                              QStringLiteral("NE %1/%2").arg(nempg).arg(o_.year), datae.addDays(30), int32_t(1), Value(),
                              text(rng_.pick(kLicit)), QStringLiteral("%1/%2").arg(rng_.range(1, 400)).arg(o_.year),
                              QStringLiteral("REQ %1").arg(rng_.range(1, 9999)), Value(), text(rng_.pick(kFornecedores))});
                if (tpem == QLatin1String("RD")) {
                    // Remembered so that a later commitment of the same line can draw on it. A
                    // newer reserve replaces it if none has drawn on it yet.
                    lastReserve = key;
                    lastReserveAmount = amount;
                    continue; // reserves are neither liquidated nor paid
                }
                (void)lastReserveAmount;

                // Amount left after a possible partial annulment; the liquidations below never
                // exceed it.
                int64_t committed = amount;
                // Some commitments are partly annulled a few weeks later.
                if (rng_.chance(3)) {
                    // 3% of commitments lose 10-50% a few weeks later. The annulment is skipped if
                    // its date falls in the next year or the share rounds to zero.
                    const int64_t v = amount * rng_.range(10, 50) / 100;
                    const QDate da = datae.addDays(rng_.range(1, 40));
                    if (v > 0 && da.year() == o_.year) {
                        // The annulment is its own DESPES row: TPEM 'AN', a negative value, PKEMPA
                        // pointing at the commitment it reduces, and a fresh NEMPG.
                        emp->execute({++pkemp, key, ++nempg, int32_t(ficha), cents(-v), da, QStringLiteral("AN"), tipo,
                                      text(e.catec), QString::fromLatin1(catec.right(2)), text("1"), QStringLiteral("Anulação parcial"),
                                      int32_t(e.grupo), int32_t(e.codigo), int32_t(1), int32_t(e.empresa),
                                      QStringLiteral("Anulação do empenho %1").arg(key), Value(), Value(), int32_t(1), Value(),
                                      Value(), Value(), Value(), Value(), Value()});
                        committed -= v;
                    }
                }

                // Liquidations: annual commitments monthly, the others once.
                const int parts = annual ? static_cast<int>(12 - datae.month() + 1) : 1;
                const int64_t liqEach = committed / parts;
                for (int p = 0; p < parts; ++p) {
                    // Monthly parts are liquidated between the 25th and 28th of each month; month
                    // + p never passes 12. Single commitments are liquidated 0 to 45 days after
                    // the commitment.
                    QDate dl = annual ? QDate(o_.year, datae.month() + p, 1).addDays(rng_.range(24, 27))
                                      : datae.addDays(rng_.range(0, 45));
                    if (dl < datae) dl = datae;
                    if (dl.year() != o_.year) break; // left unliquidated at year end
                    // 5% of single commitments stay unliquidated; this draw happens only for
                    // non-annual commitments.
                    if (!annual && rng_.chance(5)) break;
                    // The last part takes the remainder: 1001 cents over 10 parts gives nine parts
                    // of 100 and a last part of 101.
                    const int64_t v = (p == parts - 1) ? committed - liqEach * (parts - 1) : liqEach;
                    if (v <= 0) break;
                    const int32_t lk = ++pkliq;
                    liq->execute({lk, key, cents(v), dl, QStringLiteral("NF %1").arg(rng_.range(1000, 99999))});
                    // Payment comes 0 to 35 days after liquidation. A date in the next year, or a
                    // 4% draw, leaves the liquidation unpaid (processed), and the loop moves on to
                    // the next part.
                    const QDate dp = dl.addDays(rng_.range(0, 35));
                    if (dp.year() != o_.year || rng_.chance(4)) continue; // processed, unpaid
                    // The payment names its liquidation (PKLIQ) and the entity's account, and the
                    // same amount leaves that account's cash.
                    pag->execute({++pkpag, key, lk, cents(v), dp, int32_t(conta)});
                    move(conta, dp, -v);
                    // Principal repayments (CATEC 4.6) are summed per month for the debt entries
                    // that entries() writes.
                    if (catec.startsWith("4.6")) amortization_[dp.month()] += v;
                }
            }
        }
    }

    // Every month of the year gets receipts on the lines the net current
    // revenue table reads (direct and indirect administration, FUNDEF and
    // its deductions, the deductions of the table) and personnel
    // commitments on every account the personnel-expense table selects, so
    // both tables show figures in every month. FUNDEF receipts exceed the
    // deductions in even months and fall short of them in odd months. Its
    // own random sequence leaves the rest of the year as it was.
    void monthlyRevenueAndPersonnel()
    {
        // The seed mixes the options seed and the year, like rng_ but with another constant, so
        // the two years of a demo folder differ here too.
        Rng rng(o_.seed ^ 0xA3A10A3A10ULL ^ (static_cast<uint64_t>(o_.year) << 20));
        // MAX over an empty table is NULL and counts as 0, so keys continue from where the earlier
        // steps stopped, or from 1.
        auto maxOf = [&](const char* sql) { const Value v = c_.selectValue(QString::fromLatin1(sql)); return v.isNull() ? 0 : v.toInt(); };
        int32_t pkrec = maxOf("SELECT MAX(PKREC) FROM RECEIT");
        int32_t pkemp = maxOf("SELECT MAX(PKEMP) FROM DESPES");
        int32_t nempg = maxOf("SELECT MAX(NEMPG) FROM DESPES");
        int32_t pkliq = maxOf("SELECT MAX(PKLIQ) FROM LIQUID");
        int32_t pkpag = maxOf("SELECT MAX(PKPAG) FROM PAGAME");

        auto rec = c_.prepare(QStringLiteral("INSERT INTO RECEIT (PKREC, FICHA, VAREC, DTLAN, DTREC, HISTO) VALUES (?, ?, ?, ?, ?, ?)"));
        auto emp = c_.prepare(QStringLiteral(
            "INSERT INTO DESPES (PKEMP, NEMPG, FICHA, VADEM, DATAE, TPEM, TIPO, CATEC, ELEMENTO, CATEGORIA, PRODU, VINGRUPO, "
            "VINCODIGO, EVGRUPO, EVCODIGO, HISTO, DOCUM, VENCI, IE, FORNECEDOR) "
            "VALUES (?, ?, ?, ?, ?, 'OR', ?, ?, ?, '1', ?, ?, ?, 1, ?, ?, ?, ?, 1, ?)"));
        auto liq = c_.prepare(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ, DOCUM) VALUES (?, ?, ?, ?, ?)"));
        auto pag = c_.prepare(QStringLiteral("INSERT INTO PAGAME (PKPAG, PKEMP, PKLIQ, VAPAG, DTPAG, CONTA) VALUES (?, ?, ?, ?, ?, ?)"));

        // Monthly amount ranges in reais, separate for odd and even months; a negative range is a
        // deduction.
        struct Receita {
            const char* codre;
            int64_t lo, hi;       // reais, odd months
            int64_t loPar, hiPar; // reais, even months
        };
        // In even months FUNDEF's 400000-500000 exceeds the 5000-10000 deduction. In odd months
        // its 20000-40000 falls short of the 600000-800000 deduction.
        const Receita receitas[] = {
            {"1112.02.00", 20000, 60000, 20000, 60000},     // direct administration
            {"1325.02.00", 20000, 30000, 20000, 30000},     // autarchy (social security institute)
            {"1713.99.00", 50000, 70000, 50000, 70000},     // foundation, intragovernmental transfer
            {"1600.01.00", 150000, 220000, 150000, 220000}, // dependent public company
            {"1210.29.07", 60000, 70000, 60000, 70000},     // servants' contributions
            {"1210.29.09", 5000, 6000, 5000, 6000},
            {"1210.46.00", 8000, 12000, 8000, 12000},       // compensation between regimes
            {"1724.01.00", 20000, 40000, 400000, 500000},   // FUNDEF
            {"9721.01.02", -800000, -600000, -10000, -5000}, // deduction for FUNDEF
            {"1922.99.00", 3000, 6000, 3000, 6000},         // cancelled unpaid commitments
            {"1990.99.00", 2000, 5000, 2000, 5000},         // other deductions
        };
        for (const Receita& r : receitas) {
            int idx = -1;
            // Lines are found by code, and the last match wins. A code absent from kRevenues is
            // skipped; otherwise FICHA is 101 + its index.
            for (size_t i = 0; i < std::size(kRevenues); ++i)
                if (qstrcmp(kRevenues[i].codre, r.codre) == 0) idx = static_cast<int>(i);
            if (idx < 0) continue;
            const Revenue& rv = kRevenues[idx];
            for (int m = 1; m <= 12; ++m) {
                const bool par = m % 2 == 0;
                // Whole reais from the range plus 0-99 cents: a draw of 45000 and then 37 gives
                // 4,500,037 cents.
                const int64_t amount = rng.range(par ? r.loPar : r.lo, par ? r.hiPar : r.hi) * 100 + rng.range(0, 99);
                // Days 3 to 27 exist in every month; the posting and collection dates are the
                // same.
                const QDate d(o_.year, m, static_cast<int>(rng.range(3, 27)));
                rec->execute({++pkrec, int32_t(101 + idx), cents(amount), d, d, text("Arrecadação do mês")});
                move(rv.conta, d, amount);
            }
        }

        struct Pessoal {
            int empresa;
            const char* catec;
            const char* tipo; // commitment TIPO
            int64_t lo, hi;   // reais
            bool pago;        // liquidated and paid in the month
        };
        const Pessoal pessoal[] = {
            {1, "3.1.90.11", nullptr, 180000, 220000, false},
            {1, "3.1.90.34", nullptr, 20000, 30000, false},
            {1, "3.1.90.13", nullptr, 35000, 45000, false},
            {1, "3.1.91.13", nullptr, 70000, 80000, true}, // employer's share to the own regime
            {1, "3.1.90.09", nullptr, 3000, 5000, false},
            {1, "3.1.90.91", nullptr, 10000, 20000, false},
            {1, "3.1.90.91", "DJ", 8000, 15000, false},
            {1, "3.1.90.94", "ID", 5000, 10000, false},
            {1, "3.1.90.94", "DV", 4000, 8000, false},
            {1, "3.3.90.47", nullptr, 6000, 8000, false},  // PASEP
            {5, "3.1.90.01", "PR", 120000, 140000, false},
            {5, "3.1.90.03", "PR", 35000, 45000, false},
            {5, "3.1.90.05", "PR", 7000, 9000, false},
            {2, "3.1.90.11", nullptr, 90000, 110000, false},
        };
        for (const Pessoal& p : pessoal) {
            int idx = -1;
            // Takes the first budget line of that entity and category that has a function, which
            // skips the extra-budget lines; FICHA is 501 + its index.
            for (size_t i = 0; i < std::size(kExpenses); ++i)
                if (kExpenses[i].empresa == p.empresa && qstrcmp(kExpenses[i].catec, p.catec) == 0 && kExpenses[i].funcao) {
                    idx = static_cast<int>(i);
                    break;
                }
            if (idx < 0) continue;
            const Expense& e = kExpenses[idx];
            const QByteArray catec(e.catec);
            const int conta = kEntities[e.empresa - 1].movimento;
            for (int m = 1; m <= 12; ++m) {
                const int64_t amount = rng.range(p.lo, p.hi) * 100 + rng.range(0, 99);
                const QDate d(o_.year, m, static_cast<int>(rng.range(2, 20)));
                const int32_t key = ++pkemp;
                // PASEP lines get the fixed description without the draw that produFor() would
                // take. For other categories produFor() draws nothing, so this step's sequence
                // never depends on it.
                const QString produ = catec.endsWith(".47") ? QStringLiteral("Recolhimento do PASEP sobre receitas correntes do mês")
                                                            : produFor(e.catec, rng);
                // TPEM 'OR', CATEGORIA '1', EVGRUPO 1 and IE 1 are fixed in the statement. TIPO
                // comes from the table above, not from the budget line.
                emp->execute({key, ++nempg, int32_t(501 + idx), cents(amount), d, text(p.tipo), text(e.catec),
                              QString::fromLatin1(catec.right(2)), produ, int32_t(e.grupo), int32_t(e.codigo),
                              int32_t(e.empresa), QStringLiteral("Empenho %1 - %2").arg(nempg).arg(QString::fromUtf8(e.nome)),
                              QStringLiteral("NE %1/%2").arg(nempg).arg(o_.year), d.addDays(10), text("Folha de Pagamento")});
                // Only the employer share to the own regime is liquidated and paid; the other
                // personnel commitments stay open.
                if (!p.pago) continue;
                const QDate dl = d.addDays(3), dp = d.addDays(6);
                // Liquidated three days and paid six days after the commitment. PAGAME's PKLIQ is
                // the key just incremented, which links the payment to this liquidation.
                liq->execute({++pkliq, key, cents(amount), dl, QStringLiteral("FOLHA %1/%2").arg(m).arg(o_.year)});
                pag->execute({++pkpag, key, pkliq, cents(amount), dp, int32_t(conta)});
                move(conta, dp, -amount);
            }
        }
    }

    // Unpaid commitments carried from earlier years, with their payments
    // and cancellations during the year.
    void carried()
    {
        auto res = c_.prepare(QStringLiteral("INSERT INTO RESPAG (PKRES, ANO, NEMPG, EMPRESA, VINGRUPO, VINCODIGO, PROCESSADO, VALOR) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        auto mov = c_.prepare(QStringLiteral("INSERT INTO RESMOV (PKMOV, PKRES, DATA, TIPO, VALOR) VALUES (?, ?, ?, ?, ?)"));
        // Large years get 3000 carried commitments scaled by size (1500 on the half year, 6000 on
        // the double); small years get 24.
        const int n = large_ ? static_cast<int>(scaled(3000)) : 24;
        int32_t pkmov = 0;
        // RESPAG keys run from 1 to n; manyEntities() starts its keys at 900001.
        for (int32_t k = 1; k <= n; ++k) {
            // A random link decides the entity, group and code, and that entity's movimento
            // account makes the payments.
            const Link& l = kLinks[rng_.range(0, std::size(kLinks) - 1)];
            // 75% come from the previous year, the rest from 2 to 4 years back.
            const int ano = o_.year - (rng_.chance(75) ? 1 : static_cast<int>(rng_.range(2, 4)));
            const bool processado = rng_.chance(60);
            const int64_t valor = rng_.range(50000, 4000000);
            res->execute({k, int32_t(ano), int32_t(rng_.range(1, 5000)), int32_t(l.empresa), int32_t(l.grupo), int32_t(l.codigo),
                          text(processado ? "S" : "N"), cents(valor)});
            // r runs from 0 to 99. Below 65 the commitment is paid in full; 65-79 is partly
            // cancelled (20-100%). 80-89 is half paid, with the rest cancelled 30-180 days later
            // but no later than December 31. 90-99 is left untouched.
            const int64_t r = rng_.range(0, 99);
            const int conta = kEntities[l.empresa - 1].movimento;
            if (r < 65) {
                const QDate d = day(static_cast<int>(rng_.range(5, 200)));
                mov->execute({++pkmov, k, d, text("P"), cents(valor)});
                move(conta, d, -valor);
                // Payments of processed commitments are summed per month into rpPaid_, which
                // entries() posts as monthly debits.
                if (processado) rpPaid_[d.month()] += valor;
            } else if (r < 80) {
                const QDate d = day(static_cast<int>(rng_.range(5, 330)));
                const int64_t part = valor * rng_.range(20, 100) / 100;
                // Cancellations move no cash, so there is no move() call here.
                mov->execute({++pkmov, k, d, text("C"), cents(part)});
            } else if (r < 90) {
                const QDate d1 = day(static_cast<int>(rng_.range(5, 150)));
                const int64_t half = valor / 2;
                mov->execute({++pkmov, k, d1, text("P"), cents(half)});
                move(conta, d1, -half);
                if (processado) rpPaid_[d1.month()] += half;
                mov->execute({++pkmov, k, d1.addDays(rng_.range(30, 180)) > lastDay() ? lastDay() : d1.addDays(rng_.range(30, 180)),
                              text("C"), cents(valor - half)});
            }
        }
    }

    // More organs for the reports by power and organ (GeneratorOptions::
    // manyEntities). Its own random sequence and key ranges, so the rest of
    // the database is the same with or without it.
    void manyEntities()
    {
        // This step runs after cash() has written out the recorded movements, so it writes its own
        // ORDCAI rows instead of calling move().
        Rng rng(o_.seed ^ 0x4F524741ULL ^ static_cast<uint64_t>(o_.year));
        // Power '01' gets the chamber's name only when this step runs.
        c_.execute(QStringLiteral("UPDATE TABPODER SET NOME = 'CÂMARA MUNICIPAL' WHERE PODER = '01'"));
        struct Orgao {
            int id;
            const char* nome;
            const char* tipo;
            const char* funcao;
            const char* subfuncao;
        };
        // Organ 12 gets only a TABEMPRESA row: with no function it gets no link, account, line or
        // movement.
        const Orgao orgaos[] = {
            {6, "FUNDO MUNICIPAL DE SAÚDE", "5", "10", "302"},
            {7, "FUNDO MUNICIPAL DE ASSISTÊNCIA SOCIAL", "5", "08", "244"},
            {8, "AUTARQUIA MUNICIPAL DE TRÂNSITO E TRANSPORTES", "5", "26", "782"},
            {9, "FUNDAÇÃO MUNICIPAL DE ESPORTES", "6", "27", "812"},
            {10, "EMPRESA MUNICIPAL DE HABITAÇÃO", "7", "16", "482"},
            {11, "AGÊNCIA MUNICIPAL DE FOMENTO RURAL", "5", "20", "606"},
            {12, "CONSÓRCIO INTERMUNICIPAL DE SAÚDE", "5", nullptr, nullptr}, // no row at all
        };
        // Functions and sub-functions that the organs and the closing tourism line use and the
        // base tables lack.
        const Named funcoes[] = {{"16", "Habitação"}, {"20", "Agricultura"}, {"23", "Comércio e Serviços"},
                                 {"27", "Desporto e Lazer"}, {"06", "Segurança Pública"}};
        const Named subfuncoes[] = {{"482", "Habitação Urbana"}, {"606", "Extensão Rural"}, {"695", "Turismo"},
                                    {"812", "Desporto Comunitário"}};
        auto fn = c_.prepare(QStringLiteral("INSERT INTO TABFUNCAO (FUNCAO, NOME) VALUES (?, ?)"));
        for (const Named& f : funcoes) fn->execute({text(f.code), text(f.nome)});
        auto sf = c_.prepare(QStringLiteral("INSERT INTO TABSUBFUNCAO (SUBFUNCAO, NOME) VALUES (?, ?)"));
        for (const Named& f : subfuncoes) sf->execute({text(f.code), text(f.nome)});

        // The organs are indirect administration of power '02'. Each gets link (7, id), account
        // 900 + id, and group 7 on every row.
        auto ent = c_.prepare(QStringLiteral("INSERT INTO TABEMPRESA (EMPRESA, NOME, ADM, TIPO, PODER) VALUES (?, ?, 'I', ?, '02')"));
        auto vin = c_.prepare(QStringLiteral("INSERT INTO VINCODIGO (VINGRUPO, VINCODIGO, NOME, EMPRESA, CLASSE) VALUES (7, ?, ?, ?, 'A')"));
        auto acc = c_.prepare(QStringLiteral("INSERT INTO DESCON (CONTA, NOME, BALCO, TIPO, EMPRESA, VINGRUPO, VINCODIGO, SALDOINICIAL) "
                                             "VALUES (?, ?, '311200900', NULL, ?, 7, ?, ?)"));
        auto ord = c_.prepare(QStringLiteral("INSERT INTO ORDCAI (PKORD, CONTA, CREDI, DEBIT, DTLAN, HISTO) VALUES (?, ?, ?, ?, ?, ?)"));
        auto recdis = c_.prepare(QStringLiteral("INSERT INTO RECDIS (FICHA, CODRE, NOME, TIPO, TOTOR, EMPRESA, EXTRA, VINGRUPO, VINCODIGO, BALCO) "
                                                "VALUES (?, ?, ?, NULL, ?, ?, 'N', 7, ?, '416009900')"));
        auto rec = c_.prepare(QStringLiteral("INSERT INTO RECEIT (PKREC, FICHA, VAREC, DTLAN, DTREC, HISTO) VALUES (?, ?, ?, ?, ?, 'Arrecadação do dia')"));
        auto desdis = c_.prepare(QStringLiteral(
            "INSERT INTO DESDIS (FICHA, DOTAC, CATEC, FUNCAO, SUBFUNCAO, CFPRO, CODLO, TIPO, BALCO, EMPRESA, EXTRA, VINGRUPO, VINCODIGO, NOME) "
            "VALUES (?, ?, '3.3.90.39', ?, ?, NULL, ?, NULL, '321110000', ?, 'N', ?, ?, ?)"));
        auto ald = c_.prepare(QStringLiteral("INSERT INTO DESALD (PKALD, FICHA, VALOR, DTLAN, IE) VALUES (?, ?, ?, ?, 1)"));
        auto emp = c_.prepare(QStringLiteral(
            "INSERT INTO DESPES (PKEMP, PKEMPA, NEMPG, FICHA, VADEM, DATAE, TPEM, CATEC, ELEMENTO, CATEGORIA, VINGRUPO, VINCODIGO, HISTO) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, '3.3.90.39', '39', '1', 7, ?, ?)"));
        auto liq = c_.prepare(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ, DOCUM) VALUES (?, ?, ?, ?, NULL)"));
        auto pag = c_.prepare(QStringLiteral("INSERT INTO PAGAME (PKPAG, PKEMP, PKLIQ, VAPAG, DTPAG, CONTA) VALUES (?, ?, ?, ?, ?, ?)"));
        auto res = c_.prepare(QStringLiteral("INSERT INTO RESPAG (PKRES, ANO, NEMPG, EMPRESA, VINGRUPO, VINCODIGO, PROCESSADO, VALOR) "
                                             "VALUES (?, ?, ?, ?, 7, ?, ?, ?)"));
        auto mov = c_.prepare(QStringLiteral("INSERT INTO RESMOV (PKMOV, PKRES, DATA, TIPO, VALOR) VALUES (?, ?, ?, ?, ?)"));

        // Each key sequence starts at a fixed high base, so the keys of the main steps, counted
        // from 1, are the same with or without these rows.
        int32_t pkord = 90000000, pkrec = 90000000, pkemp = 90000000, pkliq = 90000000, pkpag = 90000000;
        int32_t pkres = 900000, pkmov = 900000, pkald = 900000;
        // Revenue and expense FICHA numbers run from 90001 on, alternating per organ: revenue
        // line, then expense line.
        int ficha = 90000;
        for (const Orgao& o : orgaos) {
            ent->execute({int32_t(o.id), text(o.nome), text(o.tipo)});
            if (!o.funcao) continue;
            vin->execute({int32_t(o.id), QStringLiteral("RECURSOS PRÓPRIOS - %1").arg(QString::fromUtf8(o.nome)), int32_t(o.id)});
            const int conta = 900 + o.id;
            // Opening balance of 20000 to 90000 reais, written straight to ORDCAI on January 1.
            const int64_t saldo = rng.range(20000, 90000) * 100;
            acc->execute({int32_t(conta), QStringLiteral("%1 - C/MOVIMENTO").arg(QString::fromUtf8(o.nome)).left(80), int32_t(o.id),
                          int32_t(o.id), cents(saldo)});
            ord->execute({++pkord, int32_t(conta), cents(saldo), cents(0), jan1_, text("Saldo de abertura")});

            // Own revenue: two receipts a month.
            const int fichaRec = ++ficha;
            // Forecast of 200000 to 900000 reais, in cents.
            const int64_t totor = rng.range(200, 900) * 100000;
            // Revenue code '1600.9N.00' with N = id % 10: organ 6 gives '1600.96.00' and organ 10
            // gives '1600.90.00'.
            recdis->execute({int32_t(fichaRec), QStringLiteral("1600.9%1.00").arg(o.id % 10), QStringLiteral("Receita de serviços - %1")
                             .arg(QString::fromUtf8(o.nome)).left(120), cents(totor), int32_t(o.id), int32_t(o.id)});
            for (int m = 1; m <= 12; ++m)
                for (int i = 0; i < 2; ++i) {
                    const QDate d(o_.year, m, static_cast<int>(rng.range(1, 28)));
                    // Two receipts a month, each a 24th of the forecast ±500 reais, and each
                    // mirrored as an ORDCAI credit.
                    const int64_t v = totor / 24 + rng.range(-50000, 50000);
                    rec->execute({++pkrec, int32_t(fichaRec), cents(v), d, d});
                    ord->execute({++pkord, int32_t(conta), cents(v), cents(0), d, text("Arrecadação")});
                }

            // One expense line committed in every bimester: paid, liquidated
            // and unpaid (processed), or not liquidated (not processed).
            const int fichaDes = ++ficha;
            // 80-100% of the forecast, rounded down to whole reais.
            const int64_t dotac = totor * rng.range(80, 100) / 100 / 100 * 100;
            desdis->execute({int32_t(fichaDes), cents(dotac), text(o.funcao), text(o.subfuncao),
                             QStringLiteral("%1.01").arg(o.id, 2, 10, QLatin1Char('0')), int32_t(o.id), int32_t(7), int32_t(o.id),
                             QStringLiteral("Serviços de terceiros - %1").arg(QString::fromUtf8(o.nome)).left(120)});
            // A supplementary credit of a tenth, on the 10th of month 3 + id % 4: March for organ
            // 8 and June for organ 7.
            ald->execute({++pkald, int32_t(fichaDes), cents(dotac / 10 / 100 * 100), QDate(o_.year, 3 + o.id % 4, 10)});
            for (int m = 1; m <= 12; ++m) {
                const QDate datae(o_.year, m, static_cast<int>(rng.range(1, 20)));
                // About a fourteenth of the appropriation a month, ±300 reais.
                const int64_t amount = dotac / 14 + rng.range(-30000, 30000);
                Value pkempa;
                // In May a reserve takes half the month's amount, and the month's commitment names
                // it in PKEMPA. The reserve's NEMPG equals its PKEMP because braced lists evaluate
                // left to right.
                if (m == 5) {
                    // A reserve and a commitment drawn on it.
                    emp->execute({++pkemp, Value(), pkemp, int32_t(fichaDes), cents(amount / 2), datae, text("RD"), int32_t(o.id),
                                  text("Reserva de dotação")});
                    pkempa = pkemp;
                }
                const int32_t key = ++pkemp;
                emp->execute({key, pkempa, key, int32_t(fichaDes), cents(amount), datae, text("OR"), int32_t(o.id),
                              text("Empenho de serviços")});
                // k decides the year-end state. Months 1 to 10 are always paid, and in November k
                // < 5 pays. In December, k < 5 leaves the commitment unliquidated and k >= 5
                // leaves it liquidated but unpaid.
                const int k = static_cast<int>(rng.range(0, 9));
                if (m == 12 && k < 5) continue;  // not liquidated at year end
                const QDate dl = datae.addDays(rng.range(3, 10));
                const int32_t lk = ++pkliq;
                liq->execute({lk, key, cents(amount), dl});
                if (m >= 11 && k >= 5) continue;  // liquidated, unpaid at year end
                const QDate dp = dl.addDays(rng.range(1, 6));
                pag->execute({++pkpag, key, lk, cents(amount), dp, int32_t(conta)});
                // Each payment is mirrored as an ORDCAI debit on the organ's account.
                ord->execute({++pkord, int32_t(conta), cents(0), cents(amount), dp, text("Pagamento")});
            }

            // Unpaid commitments carried: earlier years, the previous year
            // processed and not processed; payments and cancellations in
            // several bimesters.
            struct Resto {
                int anosAtras;
                const char* processado;
            };
            for (const Resto r : {Resto{3, "S"}, Resto{1, "S"}, Resto{1, "N"}}) {
                const int32_t pk = ++pkres;
                const int64_t valor = rng.range(5000, 60000) * 100;
                res->execute({pk, int32_t(o_.year - r.anosAtras), int32_t(rng.range(1, 5000)), int32_t(o.id), int32_t(o.id),
                              text(r.processado), cents(valor)});
                // m1 runs from 1 to 6 and m2 = m1 + 2..6, so both movements fall within the year,
                // with m2 at most 12.
                const int m1 = static_cast<int>(rng.range(1, 6)), m2 = m1 + static_cast<int>(rng.range(2, 6));
                // A third is paid in m1. In m2 the processed commitments pay another quarter,
                // while the not-processed one cancels a quarter, which moves no cash.
                mov->execute({++pkmov, pk, QDate(o_.year, m1, 15), text("P"), cents(valor / 3)});
                ord->execute({++pkord, int32_t(conta), cents(0), cents(valor / 3), QDate(o_.year, m1, 15), text("Pagamento de restos")});
                mov->execute({++pkmov, pk, QDate(o_.year, m2, 10), text(r.processado[0] == 'S' ? "P" : "C"), cents(valor / 4)});
                if (r.processado[0] == 'S')
                    ord->execute({++pkord, int32_t(conta), cents(0), cents(valor / 4), QDate(o_.year, m2, 10),
                                  text("Pagamento de restos")});
            }
        }
        // A function whose sub-function has a budget line never committed.
        desdis->execute({int32_t(++ficha), cents(5000000), text("23"), text("695"), text("01.99"), int32_t(1), int32_t(1), int32_t(1),
                         text("Promoção do turismo")});
    }

    // The cases annexes 4 and 7 are checked on: deductions of capital
    // expenses of both kinds in every bimester, unpaid regime commitments at
    // the year's end, credit operations equal to the net capital expenses
    // in the first bimester and above them in the last; and, when asked, a
    // municipality without its own regime.
    void regimeECapital()
    {
        // Both lookups treat a NULL result (an empty table or no match) as 0.
        auto inteiro = [&](const QString& sql) {
            const Value v = c_.selectValue(sql);
            return v.isNull() ? 0 : v.toInt();
        };
        auto centavos = [&](const QString& sql) {
            const Value v = c_.selectValue(sql);
            return v.isNull() ? int64_t(0) : v.toMoney().raw() / 100;
        };
        int32_t pkemp = inteiro(QStringLiteral("SELECT MAX(PKEMP) FROM DESPES"));
        int32_t nempg = inteiro(QStringLiteral("SELECT MAX(NEMPG) FROM DESPES"));
        int32_t pkliq = inteiro(QStringLiteral("SELECT MAX(PKLIQ) FROM LIQUID"));
        int32_t pkpag = inteiro(QStringLiteral("SELECT MAX(PKPAG) FROM PAGAME"));
        int32_t pkrec = inteiro(QStringLiteral("SELECT MAX(PKREC) FROM RECEIT"));
        auto emp = c_.prepare(QStringLiteral(
            "INSERT INTO DESPES (PKEMP, NEMPG, FICHA, VADEM, DATAE, TPEM, TIPO, CATEC, ELEMENTO, CATEGORIA, VINGRUPO, VINCODIGO, "
            "HISTO) VALUES (?, ?, ?, ?, ?, 'OR', ?, ?, ?, '1', ?, ?, ?)"));
        auto liq = c_.prepare(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ, DOCUM) VALUES (?, ?, ?, ?, ?)"));
        auto pag = c_.prepare(QStringLiteral("INSERT INTO PAGAME (PKPAG, PKEMP, PKLIQ, VAPAG, DTPAG, CONTA) VALUES (?, ?, ?, ?, ?, ?)"));
        auto rec = c_.prepare(QStringLiteral("INSERT INTO RECEIT (PKREC, FICHA, VAREC, DTLAN, DTREC, HISTO) VALUES (?, ?, ?, ?, ?, ?)"));
        // A commitment liquidated on `dl` and, when `dp` is valid, paid.
        auto empenho = [&](int ficha, int64_t valor, const QDate& de, const QDate& dl, const QDate& dp, const Value& tipo,
                           int conta) {
            // CATEC, group and code are read back from the budget line, one query each, so the
            // commitment matches whatever line FICHA names; ELEMENTO is again CATEC's last two
            // characters.
            const int32_t key = ++pkemp;
            const QString catec = c_.selectValue(QStringLiteral("SELECT CATEC FROM DESDIS WHERE FICHA = %1").arg(ficha)).toString();
            const Value grupo = c_.selectValue(QStringLiteral("SELECT VINGRUPO FROM DESDIS WHERE FICHA = %1").arg(ficha));
            const Value codigo = c_.selectValue(QStringLiteral("SELECT VINCODIGO FROM DESDIS WHERE FICHA = %1").arg(ficha));
            ++nempg;
            emp->execute({key, nempg, int32_t(ficha), cents(valor), de, tipo, catec, catec.right(2), grupo, codigo,
                          QStringLiteral("Empenho %1").arg(nempg)});
            const int32_t lk = ++pkliq;
            // Every commitment here is liquidated in full. It is paid only when dp is a valid
            // date, and the payment then leaves account conta.
            liq->execute({lk, key, cents(valor), dl, QStringLiteral("NF %1").arg(rng_.range(1000, 99999))});
            if (dp.isValid()) {
                pag->execute({++pkpag, key, lk, cents(valor), dp, int32_t(conta)});
                move(conta, dp, -valor);
            }
        };
        // Lowest FICHA matching the condition, or 0 when there is none; each use below is guarded
        // against that 0.
        auto ficha = [&](const char* where) { return inteiro(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE ") + QLatin1String(where)); };

        // Both deductions in every bimester.
        const int auxilios = ficha("CATEC = '4.4.50.42'");
        // One IC and one IF commitment in every bimester, dated the 5th of its first month and
        // paid from account 2 within the same month.
        for (int b = 1; b <= 6 && auxilios; ++b) {
            const QDate d(o_.year, 2 * b - 1, 5);
            empenho(auxilios, int64_t(rng_.range(5000, 30000)) * 100, d, d.addDays(5), d.addDays(10), text("IC"), 2);
            empenho(auxilios, int64_t(rng_.range(5000, 30000)) * 100, d, d.addDays(6), d.addDays(12), text("IF"), 2);
        }
        // A regime commitment left unpaid at the year's end.
        const int aposentadorias = ficha("CATEC = '3.1.90.01' AND TIPO = 'PR'");
        // The regime's retirement line gets a December commitment liquidated on the 15th and never
        // paid, so account 11 is passed but unused.
        if (aposentadorias)
            empenho(aposentadorias, int64_t(rng_.range(20000, 60000)) * 100, QDate(o_.year, 12, 10), QDate(o_.year, 12, 15),
                    QDate(), text("PR"), 11);

        // Credit operations against net capital expenses.
        auto liquidas = [&](int b) {
            // Bimester b covers months 2b - 1 and 2b; b = 6 runs from November 1 to December 31 of
            // the year.
            const QString periodo = QStringLiteral(" AND L.DTLIQ BETWEEN '%1' AND '%2'")
                                        .arg(QDate(o_.year, 2 * b - 1, 1).toString(Qt::ISODate),
                                             QDate(o_.year, 2 * b, 1).addMonths(1).addDays(-1).toString(Qt::ISODate));
            const QString de = QStringLiteral("SELECT SUM(L.VALIQ) FROM LIQUID L INNER JOIN DESPES E ON E.PKEMP = L.PKEMP WHERE ");
            const QString grupos = QStringLiteral(" AND (E.CATEC LIKE '4.4.50%' OR E.CATEC LIKE '4.4.60%' OR E.CATEC LIKE '4.5.50%')");
            // Net capital expense: all capital liquidations (CATEC '4…') minus the IC and IF ones
            // in groups 4.4.50, 4.4.60 and 4.5.50.
            return centavos(de + QStringLiteral("E.CATEC LIKE '4%'") + periodo) -
                   centavos(de + QStringLiteral("E.TIPO IN ('IC', 'IF')") + grupos + periodo);
        };
        auto operacoes = [&](int b) {
            // Credit-operation receipts (codes '21…') from the start of the year to the end of
            // bimester b; unlike liquidas(), this sum is cumulative.
            return centavos(QStringLiteral("SELECT SUM(R.VAREC) FROM RECEIT R INNER JOIN RECDIS X ON X.FICHA = R.FICHA "
                                           "WHERE X.CODRE LIKE '21%' AND R.DTLAN <= '%1'")
                                .arg(QDate(o_.year, 2 * b, 1).addMonths(1).addDays(-1).toString(Qt::ISODate)));
        };
        const int contratuais = inteiro(QStringLiteral("SELECT MIN(FICHA) FROM RECDIS WHERE CODRE = '2120.00.00'"));
        auto receita = [&](int64_t valor, const QDate& d) {
            rec->execute({++pkrec, int32_t(contratuais), cents(valor), d, d, text("Ingresso de operação de crédito")});
            // Deposited in account 13 and counted in creditOps_, so entries() posts it with the
            // other credit operations.
            move(13, d, valor);
            creditOps_[d.month()] += valor;
        };
        const int obras = ficha("CATEC = '4.4.90.51'");
        if (contratuais && obras) {
            // Bimester 1 is levelled. A shortfall of credit operations is filled by a receipt of
            // the difference, and an excess by an unpaid works commitment liquidated in February.
            // For example, liquidas 500 and operacoes 800 adds a commitment of 300, bringing both
            // to 800.
            const int64_t diferenca = liquidas(1) - operacoes(1);
            if (diferenca > 0)
                receita(diferenca, QDate(o_.year, 2, 20));
            else if (diferenca < 0)
                empenho(obras, -diferenca, QDate(o_.year, 2, 10), QDate(o_.year, 2, 20), QDate(), Value(), 2);
            // In bimester 6 the receipts are pushed 100000 cents above the net capital expense; if
            // they already exceed it, nothing is added.
            const int64_t falta = liquidas(6) - operacoes(6);
            if (falta >= 0)
                receita(falta + 100000, QDate(o_.year, 12, 5));
        }

        // Without an own regime, the 'PR' type is cleared on the four tables after all the rows
        // above have been written.
        if (!o_.regimeProprio) {
            for (const char* t : {"RECDIS", "DESDIS", "DESCON", "DESPES"})
                c_.execute(QStringLiteral("UPDATE %1 SET TIPO = NULL WHERE TIPO = 'PR'").arg(QLatin1String(t)));
        }
    }

    // Adds the monthly chamber transfers and investments to the recorded movements, then writes
    // one ORDCAI row per account and day. It must follow every step that calls move().
    void cash()
    {
        // The chamber receives its monthly share from the executive.
        for (int m = 1; m <= 12; ++m) {
            const QDate d(o_.year, m, 20);
            // A monthly share of 160000 to 180000 reais goes out of account 2 and into account 7
            // on the 20th.
            const int64_t duodecimo = int64_t(160000 + rng_.range(0, 20000)) * 100;
            move(7, d, duodecimo);
            move(2, d, -duodecimo);
            // Monthly investment of part of the executive's balance.
            const int64_t aplic = int64_t(rng_.range(50000, 200000)) * 100;
            // The investment moves 50000-200000 reais from account 2 to account 6 five days later,
            // on the 25th.
            move(2, d.addDays(5), -aplic);
            move(6, d.addDays(5), aplic);
        }
        auto ord = c_.prepare(QStringLiteral("INSERT INTO ORDCAI (PKORD, CONTA, CREDI, DEBIT, DTLAN, HISTO) VALUES (?, ?, ?, ?, ?, ?)"));
        int32_t pk = 0;
        // The map iterates by account and then by day, so ORDCAI keys run from 1 in that order.
        for (const auto& [key, m] : cashMov_) {
            const QDate d = jan1_.addDays(key.second);
            // CREDI is the day's inflow and DEBIT its outflow; a day-0 row with no outflow gets
            // the opening-balance history.
            ord->execute({++pk, int32_t(key.first), cents(m.first), cents(m.second), d,
                          key.second == 0 && m.second == 0 ? text("Saldo de abertura e movimento do dia") : text("Movimento do dia")});
        }
    }

    // Accounting entries of the debt, financial assets, recognised
    // liabilities, guarantees and unpaid commitments.
    void entries()
    {
        auto con = c_.prepare(QStringLiteral("INSERT INTO CONDIA (PKCON, BALCO, CREDI, DEBIT, DATAE, IE, HISTO) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Keys start at 1; with at most 84 rows they stay below the 900001 onward that
        // gestaoFiscal() has already used.
        int32_t pk = 0;
        auto entry = [&](const char* balco, int64_t credi, int64_t debit, const QDate& d, int ie, const char* histo) {
            con->execute({++pk, text(balco), cents(credi), cents(debit), d, int32_t(ie), text(histo)});
        };
        // Opening amounts are reais × 95 to 105, which gives cents within ±5%.
        auto open = [&](int64_t reais) { return reais * rng_.range(95, 105); };
        // Opening balances (IE 1) and the previous year's closing (IE 2, 3).
        entry("341100000", open(8500000), 0, jan1_, 1, "Saldo anterior - dívida contratual interna");
        entry("342100000", open(1200000), 0, jan1_, 1, "Saldo anterior - parcelamento de débitos previdenciários");
        entry("342200000", open(400000), 0, jan1_, 1, "Saldo anterior - parcelamento FGTS");
        entry("313100000", 0, open(350000), jan1_, 1, "Saldo anterior - créditos a receber");
        entry("313200000", 0, open(120000), jan1_, 3, "Inscrição de dívida ativa no exercício anterior");
        entry("321100000", open(900000), 0, jan1_, 2, "Inscrição de restos a pagar processados");
        entry("888800000", open(250000), 0, jan1_, 1, "Passivos reconhecidos");
        entry("382200000", open(300000), 0, jan1_, 1, "Dívida mobiliária");
        entry("383300000", open(100000), 0, jan1_, 1, "Garantias concedidas");
        entry("384100000", open(50000), 0, jan1_, 1, "Contragarantias");
        for (int m = 1; m <= 12; ++m) {
            // Monthly entries are dated the last day of the month, so February gets the 28th or
            // the 29th.
            const QDate d = QDate(o_.year, m, 1).addMonths(1).addDays(-1);
            // Credit operations are credited, and amortizations and processed carried payments are
            // debited, from the monthly sums the earlier steps accumulated. A month with nothing
            // gets no row.
            if (creditOps_[m]) entry("341100000", creditOps_[m], 0, d, 4, "Ingresso de operação de crédito");
            if (amortization_[m]) entry("341100000", 0, amortization_[m], d, 4, "Amortização da dívida contratual");
            entry("342100000", 0, int64_t(rng_.range(8000, 12000)) * 100, d, 4, "Parcela do parcelamento previdenciário");
            if (rpPaid_[m]) entry("321100000", 0, rpPaid_[m], d, 4, "Pagamento de restos a pagar processados");
            // This debit can be negative: -5000 to 15000 reais.
            entry("313100000", 0, int64_t(rng_.range(-5000, 15000)) * 100, d, 4, "Movimento de créditos a receber");
            entry("888800000", 0, int64_t(rng_.range(5000, 20000)) * 100, d, 4, "Pagamento de passivos reconhecidos");
        }
        // Revenue anticipation: contracted in February, settled in November.
        entry("324100000", 30000000, 0, QDate(o_.year, 2, 15), 4, "Operação de crédito por antecipação de receita");
        // A fixed 300000 reais in each direction, with no draw.
        entry("324100000", 0, 30000000, QDate(o_.year, 11, 30), 4, "Liquidação da antecipação de receita");
    }

    // The recognised liabilities of the debt statement are also kept in the
    // summary account "8888": its opening balance and the closing entries of
    // the year before (kinds 1 to 3), and a settlement in the second half.
    void resultadoNominal()
    {
        auto con = c_.prepare(QStringLiteral("INSERT INTO CONDIA (PKCON, BALCO, CREDI, DEBIT, DATAE, IE, HISTO) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Keys start at 900000001, above those of both entries() and gestaoFiscal().
        int32_t pk = 900000000;
        // Opening balance of 80000 to 160000 reais; a quarter of it is settled on September 15.
        const int64_t saldo = int64_t(rng_.range(80000, 160000)) * 100;
        con->execute({++pk, text("8888"), cents(saldo), cents(0), jan1_, int32_t(1), text("Saldo anterior - passivos reconhecidos")});
        con->execute({++pk, text("8888"), cents(int64_t(rng_.range(5000, 20000)) * 100), cents(0), jan1_, int32_t(3),
                      text("Reconhecimento de passivos no encerramento do exercício anterior")});
        con->execute({++pk, text("8888"), cents(0), cents(saldo / 4), QDate(o_.year, 9, 15), int32_t(4),
                      text("Pagamento de passivos reconhecidos")});
    }

    // What the fiscal management report reads beyond the other annexes:
    // movements of the securities debt and of the guarantees during the
    // year (so the period and the previous year differ), and, for the
    // chamber, a payroll that takes its personnel expense above its legal
    // limit (6 % of the municipality's net current revenue). Fixed amounts,
    // no draw from the sequence: the rest of the year is unchanged.
    void gestaoFiscal()
    {
        auto con = c_.prepare(QStringLiteral("INSERT INTO CONDIA (PKCON, BALCO, CREDI, DEBIT, DATAE, IE, HISTO) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Keys above the ones the accounting entries take later.
        int32_t pk = 900000;
        auto entry = [&](const char* balco, int64_t credi, int64_t debit, const QDate& d, const char* histo) {
            con->execute({++pk, text(balco), cents(credi), cents(debit), d, int32_t(4), text(histo)});
        };
        // Securities debt: 150000 reais issued in June and 50000 redeemed in October. Guarantees:
        // 80000 granted in March, and 20000 of counter-guarantees written off in September.
        entry("382200000", 15000000, 0, QDate(o_.year, 6, 30), "Emissão de títulos da dívida mobiliária");
        entry("382200000", 0, 5000000, QDate(o_.year, 10, 31), "Resgate de títulos da dívida mobiliária");
        entry("383300000", 8000000, 0, QDate(o_.year, 3, 31), "Garantia concedida em operação de crédito");
        entry("384100000", 0, 2000000, QDate(o_.year, 9, 30), "Baixa de contragarantia");
        if (!o_.chamber)
            return;

        const Value ficha = c_.selectValue(QStringLiteral("SELECT MIN(FICHA) FROM DESDIS WHERE EMPRESA = 2 AND CATEC = '3.1.90.11'"));
        if (ficha.isNull())
            return;
        // Keys continue from the current maxima; COALESCE makes an empty LIQUID or PAGAME start at
        // 1.
        int32_t pkemp = c_.selectValue(QStringLiteral("SELECT MAX(PKEMP) FROM DESPES")).toInt();
        int32_t nempg = c_.selectValue(QStringLiteral("SELECT MAX(NEMPG) FROM DESPES")).toInt();
        int32_t pkliq = c_.selectValue(QStringLiteral("SELECT COALESCE(MAX(PKLIQ), 0) FROM LIQUID")).toInt();
        int32_t pkpag = c_.selectValue(QStringLiteral("SELECT COALESCE(MAX(PKPAG), 0) FROM PAGAME")).toInt();
        // Link (1, 2) and EVCODIGO 2 are fixed in the statement, tying every row to the
        // legislature's own resources.
        auto emp = c_.prepare(QStringLiteral(
            "INSERT INTO DESPES (PKEMP, NEMPG, FICHA, VADEM, DATAE, TPEM, CATEC, ELEMENTO, CATEGORIA, VINGRUPO, VINCODIGO, "
            "EVGRUPO, EVCODIGO, HISTO, DOCUM, VENCI, IE) VALUES (?, ?, ?, ?, ?, 'OR', '3.1.90.11', '11', '1', 1, 2, 1, 2, ?, ?, ?, 1)"));
        auto liq = c_.prepare(QStringLiteral("INSERT INTO LIQUID (PKLIQ, PKEMP, VALIQ, DTLIQ, DOCUM) VALUES (?, ?, ?, ?, ?)"));
        // Payments always leave account 7, the chamber's movimento account.
        auto pag = c_.prepare(QStringLiteral("INSERT INTO PAGAME (PKPAG, PKEMP, PKLIQ, VAPAG, DTPAG, CONTA) VALUES (?, ?, ?, ?, ?, 7)"));
        const int64_t folha = int64_t(190000) * 100; // each month's supplementary payroll
        for (int m = 1; m <= 12; ++m) {
            // Committed on the 2nd, liquidated on the 25th and paid on the 28th, days that exist
            // in every month.
            const QDate datae(o_.year, m, 2), dtliq(o_.year, m, 25), dtpag(o_.year, m, 28);
            const int32_t key = ++pkemp;
            ++nempg;
            emp->execute({key, nempg, ficha, cents(folha), datae,
                          QStringLiteral("Folha complementar da Câmara Municipal - %1/%2").arg(m, 2, 10, QLatin1Char('0')).arg(o_.year),
                          QStringLiteral("NE %1/%2").arg(nempg).arg(o_.year), dtliq});
            liq->execute({++pkliq, key, cents(folha), dtliq, QStringLiteral("FOLHA %1").arg(m)});
            // pkliq was incremented in the statement above, so the payment names that liquidation.
            pag->execute({++pkpag, key, pkliq, cents(folha), dtpag});
            // paid from a supplementary transfer of the executive
            move(7, QDate(o_.year, m, 20), folha);
            // Account 7's net cash for the month is unchanged: the 20th brings the payroll in from
            // account 2 and the 28th pays it out.
            move(2, QDate(o_.year, m, 20), -folha);
            move(7, dtpag, -folha);
        }
    }

    // The connection every step writes through, held by reference; it must stay open for the
    // builder's whole run.
    SqlConnection& c_;
    // Held by reference, so the options must outlive the builder.
    const GeneratorOptions& o_;
    // The shared draw sequence of every drawing step except monthlyRevenueAndPersonnel() and
    // manyEntities(), which seed their own.
    Rng rng_;
    QDate jan1_;
    // 365 or 366.
    int days_;
    int64_t halves_;
    bool large_;
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> cashMov_; // (conta, day) -> (in, out)
    // Indexed by month 1 to 12, with index 0 unused; filled before entries() reads them.
    int64_t creditOps_[13] = {};
    int64_t amortization_[13] = {};
    int64_t rpPaid_[13] = {};
    // The last even-position jitter, negated by the next receipt; only revenues() uses it.
    int64_t lastJitter_ = 0;
};

} // namespace

// Builds a complete database at a path that must not exist yet. Schema statements run one by one,
// and the index statements are held back. The data goes in as one transaction, and the indexes
// follow the commit. Any exception rolls back, closes and deletes the file before rethrowing.
void createBrixDatabase(const QString& path, const GeneratorOptions& options)
{
    // An existing file is refused rather than overwritten; createDemoFolder() deletes it first
    // when replacing.
    if (QFileInfo::exists(path))
        throw std::runtime_error(("O arquivo " + path + " já existe").toStdString());
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqlConnection::createDatabase(path, QStringLiteral("SYSDBA"), QString(), QStringLiteral("WIN1252"), 8192, false);

    SqlConnection conn;
    conn.params().database = path;
    conn.params().userName = QStringLiteral("SYSDBA");
    conn.open();
    // Tables, views and procedures first; the indexes are built after the
    // load, which is much faster than maintaining them row by row.
    QStringList indexes;
    // splitSqlScript yields the statements in script order; only those beginning with CREATE INDEX
    // are deferred.
    for (const QString& stmt : splitSqlScript(schemaScript())) {
        if (stmt.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
            indexes.push_back(stmt);
        else
            conn.execute(stmt);
    }
    conn.startTransaction();
    try {
        Builder(conn, options).run();
        conn.commit();
        // Index statements run after the commit; a failure there still reaches the catch and
        // removes the file.
        for (const QString& stmt : indexes) conn.execute(stmt);
    } catch (...) {
        conn.rollback();
        conn.close();
        QFile::remove(path);
        throw;
    }
    conn.close();
}

// Writes Brix.ini in the folder, naming the year and the folder, with a trailing slash, as the
// database path. QSaveFile replaces the file only when commit succeeds, and both open and commit
// failures throw.
void writeDemoIni(const QString& baseDir, int year)
{
    const QString base = QDir(baseDir).absolutePath() + QLatin1Char('/');
    QSaveFile f(base + QStringLiteral("Brix.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error(("Não é possível gravar " + f.fileName()).toStdString());
    const QString ini = QStringLiteral("[BRIX]\nAno=%1\nServidor=\nCaminho_Base_Dados=%2\nDiretorio_Servidor=\nDLL=\n").arg(year).arg(base);
    f.write(ini.toUtf8());
    if (!f.commit()) throw std::runtime_error(("Não é possível gravar " + f.fileName()).toStdString());
}

// Creates the databases for year and year - 1 under ARQ<year>/BRIX<year>.FDB, replacing any
// existing ones, then writes the ini. With year 2006 the files are ARQ2006/BRIX2006.FDB and
// ARQ2005/BRIX2005.FDB. Only the year differs between the two options, and since the seed is mixed
// with it, the two years hold different data.
void createDemoFolder(const QString& baseDir, int year, const GeneratorOptions& options)
{
    const QString base = QDir(baseDir).absolutePath();
    QDir().mkpath(base);
    for (int y : {year, year - 1}) {
        GeneratorOptions o = options;
        o.year = y;
        const QString file = QStringLiteral("%1/ARQ%2/BRIX%2.FDB").arg(base).arg(y);
        // createBrixDatabase refuses existing files, so an old one is removed first; a failed
        // removal throws.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw std::runtime_error(("Não é possível substituir " + file).toStdString());
        createBrixDatabase(file, o);
    }
    writeDemoIni(base, year);
}

} // namespace db

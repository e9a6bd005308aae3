/*
 * Builds the bimester report and sheet "mod 5" from three working tables: revenue and expense
 * lines filled with sums from the current and previous year's databases, and specification (debt)
 * lines read from the accounts. btncalculaClick hands AnexoRun a set of callbacks. They create and
 * load the tables, run gera_receita_despesa_V for the line sums, run TOTALIZA_V for the total
 * lines, the primary result and then especificacao, and then fill the heading, preview, save the
 * results, export and close the data. State shared between the steps lives in members: b_, mexer_
 * (set by TOTALIZA_V and read by especificacao) and cabecalho_ (set by the heading step and read
 * by ExportaPlanilha). The report's calculated fields and the sheet read the tables after the run
 * has filled them.
 */
#include "f_ImpAnexo5.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "PassosAnexo.h"
#include "SomasAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "dialogs.h"
#include "f_Anexo5.h"
#include "f_Anexos.h"
#include "f_Figura.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <vector>

// Global handle to the form; the destructor clears it only when it still points at the instance
// being destroyed.
TImpAnexo5* ImpAnexo5 = nullptr;

namespace {

using anexo::N;
using anexo::S;

// Overwrites the field. AcrescentaCampo is the adding counterpart, and the choice between the two
// decides whether a typed value survives.
void define(ClientDataSet& ds, const QString& nome, Money valor) { ds.fieldByName(nome).setAsMoney(valor); }

// A floating-point intermediate sum stored with four decimals.
Money quatroCasas(double v) { return Money::fromDouble(v); }

// Sources of the sums of the revenue and expense lines: the line-by-line
// statements, "{C}" the line's condition, "{DE}".."{ATE}" the months.
FonteSoma fonteReceitaPrevisao()
{
    // The members after the template restate its pieces: the table or join, the summed expression,
    // a fixed extra condition and the date column. An empty date column goes with a template that
    // has no month placeholders, so it is requested without a month range.
    return {S("select sum(totor) as previsao from recdis where {C}"), S("recdis"), S("totor"), QString(), QString()};
}
FonteSoma fonteReceitaMais()
{
    // Only positive alterations, from the start of the year up to month {ATE}; the template has no
    // {DE}, so callers pass months 1..2b. Its negative twin below is added as well, so the updated
    // forecast ends as annual + positive + negative.
    return {S("select sum(a.valor) as atualmais from recalp a inner join recdis f on f.ficha=a.ficha where {C} and a.valor>0 "
              "and extract(month from a.dtlan)<={ATE}"),
            S("recalp a inner join recdis f on f.ficha=a.ficha"), S("a.valor"), S("a.valor>0"), S("a.dtlan")};
}
FonteSoma fonteReceitaMenos()
{
    return {S("select sum(a.valor) as atualmenos from recalp a inner join recdis f on f.ficha=a.ficha where {C} and a.valor<0 "
              "and extract(month from a.dtlan)<={ATE}"),
            S("recalp a inner join recdis f on f.ficha=a.ficha"), S("a.valor"), S("a.valor<0"), S("a.dtlan")};
}
FonteSoma fonteReceitaBimestre()
{
    // Revenue realised inside one month window. It is requested once per bimester k with months
    // 2k-1..2k; for example, k = 3 covers months 5 to 6.
    return {S("select sum(r.varec) as bimestre from receit r inner join recdis f on f.ficha=r.ficha where {C} "
              "and extract(month from r.dtlan)>={DE} and extract(month from r.dtlan)<={ATE}"),
            S("receit r inner join recdis f on f.ficha=r.ficha"), S("r.varec"), QString(), S("r.dtlan")};
}
FonteSoma fonteDespesaPrevisao()
{
    // Annual appropriation of the expense lines, with no month range.
    return {S("select sum(dotac) as previsao from desdis where {C}"), S("desdis"), S("dotac"), QString(), QString()};
}
FonteSoma fonteDespesaAlteracao()
{
    // Appropriation changes of either sign, accumulated up to month {ATE}; the months asked are
    // 1..2b.
    return {S("select sum(b.valor) as atualmais from desald b inner join desdis f on f.ficha=b.ficha where {C} "
              "and extract(month from b.dtlan)<={ATE}"),
            S("desald b inner join desdis f on f.ficha=b.ficha"), S("b.valor"), QString(), S("b.dtlan")};
}
FonteSoma fonteDespesaLiquidado(const char* alias)
{
    // `alias` only names the result column, so the same source serves the current year
    // ("empliqbimestre") and the previous year ("bimestre"). FiltroReserva is pasted in front of
    // the line's condition, and FiltroFixoReserva gives the matching fixed condition.
    FonteSoma f{S("select sum(l.vadem) as ") + S(alias) + S(" from viewliq l inner join despes d on d.pkemp=l.pkemp  where ") +
                    FiltroReserva + S("{C} and extract(month from l.datae)>={DE} and extract(month from l.datae)<={ATE}"),
                S("viewliq l inner join despes d on d.pkemp=l.pkemp"), S("l.vadem"), FiltroFixoReserva(FiltroReserva), S("l.datae")};
    // This is the only source shown that sets tabelaMedida and chaveMedida, naming the view and
    // its key apart from the join.
    f.tabelaMedida = S("viewliq l");
    f.chaveMedida = S("l.pkemp");
    return f;
}
FonteSoma fonteDespesaEmpenhado()
{
    // Committed amounts whose commitment date falls inside months {DE}..{ATE}, filtered by the
    // same reserve filter as the liquidated source.
    return {S("select sum(d.vadem) as empenhadobimestre from despes d  where ") + FiltroReserva +
                S("{C} and extract(month from d.datae)<={ATE} and extract(month from d.datae)>={DE}"),
            S("despes d"), S("d.vadem"), FiltroFixoReserva(FiltroReserva), S("d.datae")};
}

// Columns totalled by TOTALIZA_RECEITA / TOTALIZA_DESPESA.
QStringList colunasReceita()
{
    // Nine revenue columns (three fixed and REALIZADO_BIM1..6), all overwritten on a total line.
    QStringList c{S("PREVISAO_ANUAL"), S("PREVISAO_ATUALIZADA"), S("EXERCICIO_ANTERIOR")};
    for (int n = 1; n <= 6; ++n)
        c << S("REALIZADO_BIM") + N(n);
    return c;
}
QStringList colunasDespesa()
{
    // Twenty-one expense columns: three fixed, then forecast, committed and liquidated for each of
    // the six bimesters.
    QStringList c{S("DOTACAO_ANUAL"), S("DOTACAO_ATUALIZADA"), S("EXERCICIO_ANTERIOR")};
    for (int n = 1; n <= 6; ++n)
        c << S("PREVISTO_BIM") + N(n) << S("EMPENHADO_BIM") + N(n) << S("LIQUIDADO_BIM") + N(n);
    return c;
}

// The value of a money field in the visible row `linha` (0 when null).
double valorEm(const ClientDataSet& ds, int linha, int indice)
{
    // Reads by visible row and field index, so callers can scan the table without moving its
    // cursor.
    const Value v = ds.valueAt(linha, indice);
    return v.isNull() ? 0.0 : v.toMoney().toDouble();
}

// Visible row of the line `id` (-1 when missing), without moving the cursor.
int linhaDoId(const ClientDataSet& ds, const QString& id)
{
    // Linear scan in visible order that returns the first row whose ID text matches.
    const int iId = ds.fieldIndex(S("ID"));
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.valueAt(r, iId).toString() == id)
            return r;
    return -1;
}

// One total line from other lines of the same table: a range of IDs
// (operator empty), the sum of two lines ("+") or their difference (any
// other operator). The walk reads the rows without moving the table's
// cursor; the sums are floating point, stored with four decimals.
void Totaliza(ClientDataSet& ds, const QStringList& colunas, const QString& alvo, const QString& primeiro,
              const QString& segundo, const QString& operador)
{
    // The field indexes are resolved once, and `somas` keeps one accumulator per listed column.
    const int iId = ds.fieldIndex(S("ID"));
    std::vector<int> indices;
    for (const QString& c : colunas)
        indices.push_back(ds.fieldIndex(c));
    std::vector<double> somas(indices.size(), 0.0);

    // Range mode: the walk starts at the row of `primeiro` and stops at the first ID outside
    // [primeiro, segundo] by string comparison, so it relies on the table being ordered by ID.
    // gera_receita_despesa_V sets that index. For example, "00010".."00020" sums both rows and
    // stops at "00030". When `primeiro` is missing, every sum stays 0 and the target is still
    // written with zeros.
    if (operador.isEmpty()) {
        int r = linhaDoId(ds, primeiro);
        if (r >= 0) {
            for (; r < ds.recordCount(); ++r) {
                const QString id = ds.valueAt(r, iId).toString();
                if (id < primeiro || id > segundo)
                    break;
                for (size_t i = 0; i < indices.size(); ++i)
                    somas[i] += valorEm(ds, r, indices[i]);
            }
        }
    } else {
        // Pair mode: a missing first line counts as 0, and a missing second line leaves the first
        // line's value alone. For example, 00090 = 00030 - 00080 with operator "-".
        const int r1 = linhaDoId(ds, primeiro);
        const int r2 = linhaDoId(ds, segundo);
        const double sinal = operador == QLatin1String("+") ? 1.0 : -1.0;
        for (size_t i = 0; i < indices.size(); ++i) {
            const double a = r1 >= 0 ? valorEm(ds, r1, indices[i]) : 0.0;
            somas[i] = r2 >= 0 ? a + sinal * valorEm(ds, r2, indices[i]) : a;
        }
    }

    // locate moves the cursor, so the current record number is kept and restored afterwards. A
    // record number of 0 is not restored. When the target line is missing, nothing is written.
    const int atual = ds.recNo();
    if (!ds.locate(S("ID"), Value(alvo)))
        return;
    ds.edit();
    // Every listed column of the target is overwritten, whatever it held before, including the
    // sums other steps wrote into it.
    for (size_t i = 0; i < indices.size(); ++i)
        ds.field(indices[i]).setAsMoney(quatroCasas(somas[i]));
    ds.post();
    if (atual > 0)
        ds.setRecNo(atual);
}

// Sheet rows of "mod 5" by line ID, and what each row receives.
enum class Celulas {
    Anterior,          // H
    ReceitaCompleta,   // C, D, E, F, G, H of the revenue
    DotacaoBimestre,   // D, E from the appropriation, H
    PrevistoBimestre,  // D, E from the typed forecast, H
    DespesaCompleta,   // C, D, E from the forecast, F, G committed, H
    Especificacao,     // B, C, D
};
// One sheet row for one line ID, and which of its cells are written.
struct CelulaMod5 {
    const char* id;
    int linha;
    Celulas celulas;
};
const CelulaMod5 kReceita2005[] = {
    {"00010", 12, Celulas::Anterior}, {"00020", 13, Celulas::Anterior}, {"00050", 16, Celulas::Anterior},
    {"00060", 19, Celulas::ReceitaCompleta}, {"00070", 20, Celulas::Anterior}, {"00075", 21, Celulas::Anterior},
};
const CelulaMod5 kReceita2006[] = {
    {"00010", 12, Celulas::Anterior}, {"00020", 13, Celulas::Anterior}, {"00050", 16, Celulas::Anterior},
    {"00060", 19, Celulas::ReceitaCompleta}, {"00070", 20, Celulas::Anterior}, {"00075", 21, Celulas::ReceitaCompleta},
};
const CelulaMod5 kDespesa2005[] = {
    {"00010", 27, Celulas::DotacaoBimestre}, {"00020", 28, Celulas::DotacaoBimestre},
    {"00040", 30, Celulas::DotacaoBimestre}, {"00060", 32, Celulas::DotacaoBimestre},
    {"00070", 33, Celulas::DotacaoBimestre}, {"00080", 34, Celulas::DotacaoBimestre},
};
const CelulaMod5 kDespesa2006[] = {
    {"00010", 28, Celulas::DotacaoBimestre}, {"00020", 29, Celulas::DotacaoBimestre},
    {"00040", 31, Celulas::DotacaoBimestre}, {"00060", 33, Celulas::PrevistoBimestre},
    {"00070", 34, Celulas::DespesaCompleta}, {"00080", 35, Celulas::DespesaCompleta},
};
const CelulaMod5 kEspecificacao2005[] = {
    {"00010", 44, Celulas::Especificacao}, {"00030", 46, Celulas::Especificacao}, {"00040", 47, Celulas::Especificacao},
    {"00050", 48, Celulas::Especificacao}, {"00070", 50, Celulas::Especificacao}, {"00080", 51, Celulas::Especificacao},
};
const CelulaMod5 kEspecificacao2006[] = {
    {"00010", 46, Celulas::Especificacao}, {"00030", 48, Celulas::Especificacao}, {"00040", 49, Celulas::Especificacao},
    {"00050", 50, Celulas::Especificacao}, {"00070", 52, Celulas::Especificacao}, {"00080", 53, Celulas::Especificacao},
};

} // namespace

// File names carry the year, so the same helpers name this year's tables and the previous year's
// ones.
QString TImpAnexo5::ArquivoReceita(const QString& ano) { return S("NORVA_Anexo5_Receita_") + ano + S(".xml"); }
QString TImpAnexo5::ArquivoDespesa(const QString& ano) { return S("NORVA_Anexo5_Despesa_") + ano + S(".xml"); }
QString TImpAnexo5::ArquivoEspecificacao(const QString& ano)
{
    return S("NORVA_Anexo5_Especificacao_") + ano + S(".xml");
}
// Swaps the last four characters (".xml") for "_2.xml": "NORVA_Anexo5_Receita_<Y>.xml" becomes
// "NORVA_Anexo5_Receita_<Y>_2.xml", the copy other reports read.
QString TImpAnexo5::Copia(const QString& arquivo) { return arquivo.left(arquivo.size() - 4) + S("_2.xml"); }
QString TImpAnexo5::CopiaDaExecucao(const QString& arquivo)
{
    // The global helper of the same name, reached with "::" because the member hides it, derives
    // this run's working-copy name from the "_2" name.
    return ::CopiaDaExecucao(Copia(arquivo));
}

TImpAnexo5::TImpAnexo5(QWidget* parent) : QWidget(parent)
{
    setObjectName(S("ImpAnexo5"));
    btncalcula = CriaBotaoCalcula(this, [this] { btncalculaClick(); });

    RELATORIO6 = Report::fromResource(S(":/forms/ImpAnexo5.report.xml"));
    // The three pipelines read the working tables directly, so the preview shows whatever the run
    // left in them.
    RELATORIO6->bindDataSet(S("ppDBPipeline10"), &cdsRec);
    RELATORIO6->bindDataSet(S("ppDBPipeline11"), &cdsDes);
    RELATORIO6->bindDataSet(S("ppDBPipeline12"), &cdsEsp);

    // Each calculated element recomputes its whole struct from the dataset's current row every
    // time it is evaluated and keeps one field. The values therefore follow the report's current
    // record and the combo's current bimester.
    auto calculado = [this](const char* nome, std::function<Money()> valor) {
        RELATORIO6->element(S(nome))->onCalc = [valor](ReportElement&, Value& v) { v = Value(valor()); };
    };
    calculado("PRE_DO_BIM", [this] { return cdsRecCalcFields(cdsRec).PRE_DO_BIM; });
    calculado("PRE_ATE_BIM", [this] { return cdsRecCalcFields(cdsRec).PRE_ATE_BIM; });
    calculado("REA_DO_BIM", [this] { return cdsRecCalcFields(cdsRec).REA_DO_BIM; });
    calculado("REA_ATE_BIM", [this] { return cdsRecCalcFields(cdsRec).REA_ATE_BIM; });
    calculado("DOT_DO_BIM", [this] { return cdsDesCalcFields(cdsDes).DOT_DO_BIM; });
    calculado("DOT_ATE_BIM", [this] { return cdsDesCalcFields(cdsDes).DOT_ATE_BIM; });
    calculado("LIQ_DO_BIM", [this] { return cdsDesCalcFields(cdsDes).LIQ_DO_BIM; });
    calculado("LIQ_ATE_BIM", [this] { return cdsDesCalcFields(cdsDes).LIQ_ATE_BIM; });
    calculado("BIM_ANT", [this] { return cdsEspCalcFields(cdsEsp).BIM_ANT; });
    calculado("BIM_ATU", [this] { return cdsEspCalcFields(cdsEsp).BIM_ATU; });
    calculado("ppDBText11", [this] { return cdsEspCalcFields(cdsEsp).NO_BIM; });
    calculado("ppDBText12", [this] { return cdsEspCalcFields(cdsEsp).ATE_BIM; });
    // The nominal result prints only on the net fiscal debt line.
    RELATORIO6->band(S("ppDetailBand12"))->beforePrint = [this](ReportBand& banda) {
        const bool divida = cdsEsp.fieldByName(S("NOME")).asString().contains(QStringLiteral("DÍVIDA FISCAL LÍQUIDA"));
        banda.element(S("ppDBText11"))->setVisible(divida);
        banda.element(S("ppDBText12"))->setVisible(divida);
    };
}

TImpAnexo5::~TImpAnexo5()
{
    if (ImpAnexo5 == this)
        ImpAnexo5 = nullptr;
}

// Read live from the combo, with index 0 meaning bimester 1. b_ is only a snapshot taken at the
// start of the run and of the line pass.
int TImpAnexo5::bimestre() const { return FrmImprime->combomes->currentIndex() + 1; }

int TImpAnexo5::anoBase() const
{
    // Opens the shared client query and parses MEXER. Non-numeric text gives 0, which counts as a
    // base year up to 2005.
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    return cli.fieldByName(S("MEXER")).asString().trimmed().toInt();
}

Money TImpAnexo5::somaAtual(const QString& sql, const QString& nome)
{
    // The flag tells the observer which database the statement goes to: false for the current one,
    // true for the previous year's.
    if (aoConsultar)
        aoConsultar(sql, false);
    // An empty result gives a default-constructed Money instead of failing.
    return SomaUnica(dm->cdsAux, sql, nome).value_or(Money());
}

Money TImpAnexo5::somaAnterior(const QString& sql, const QString& nome)
{
    if (aoConsultar)
        aoConsultar(sql, true);
    return SomaUnica(dm->cdsAuxAnt, sql, nome).value_or(Money());
}

void TImpAnexo5::vigia(SomasAnexo& atual, SomasAnexo& anterior)
{
    // With no observer, the SomasAnexo hooks are left untouched. Otherwise each batch forwards its
    // statements with its year flag.
    if (!aoConsultar)
        return;
    atual.aoConsultar = [this](const QString& sql) { aoConsultar(sql, false); };
    anterior.aoConsultar = [this](const QString& sql) { aoConsultar(sql, true); };
}

void TImpAnexo5::btncalculaClick()
{
    // Yant is the year as a number minus one. It is used only to name and create the previous
    // year's tables.
    const QString Y = AnoExercicio.trimmed();
    const QString Yant = N(Y.toInt() - 1);
    b_ = bimestre();

    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    // Creates the Annex 5 tables for both years, then loads the previous year's three tables,
    // which the line pass uses when the previous year's database is not connected.
    run.CriaAnexoN = [this, Y, Yant] {
        CriaAnexo5(dm->cdsXML, CaminhoDados, Y);
        CriaAnexo5(dm->cdsXML, CaminhoDados, Yant);
        // The previous year's typed files, read only, from this year's folder.
        const QString dir = paths::toNative(CaminhoDados);
        // Each table is closed and its index cleared before loading. The name is looked up
        // case-insensitively, and the plain path is used when no match is found.
        auto carrega = [&](ClientDataSet& ds, const QString& nome) {
            ds.close();
            ds.setIndexFieldNames(QString());
            const QString achado = paths::findNoCase(dir + nome);
            ds.loadFromFile(achado.isEmpty() ? dir + nome : achado);
        };
        carrega(cdsRecAnt, ArquivoReceita(Yant));
        carrega(cdsDesAnt, ArquivoDespesa(Yant));
        carrega(cdsEspAnt, ArquivoEspecificacao(Yant));
    };
    // The run computes on copies of its own; the copies the fiscal
    // management report reads ("..._2.xml") are replaced only by a run that
    // completes (GravaResultados), so a failed or cancelled run leaves
    // those of the last complete run as they were.
    for (const QString& a : {ArquivoReceita(Y), ArquivoDespesa(Y), ArquivoEspecificacao(Y)})
        ApagaCopiasAbandonadas(CaminhoDados, Copia(a));
    // Each entry pairs the source file, this run's working copy and the table that works on it.
    run.arquivos = {{ArquivoReceita(Y), CopiaDaExecucao(ArquivoReceita(Y)), &cdsRec},
                    {ArquivoDespesa(Y), CopiaDaExecucao(ArquivoDespesa(Y)), &cdsDes},
                    {ArquivoEspecificacao(Y), CopiaDaExecucao(ArquivoEspecificacao(Y)), &cdsEsp, QString()}};
    run.CalculaLinhas = [this] { gera_receita_despesa_V(); };
    run.CalculaTotais = [this] { TOTALIZA_V(); };
    // cabecalho_ is filled here and read again by ExportaPlanilha, so the export depends on this
    // step having run.
    run.EscreveCabecalho = [this] {
        cabecalho_ = PreencheCabecalho(FrmImprime->combomes->currentText());
        RELATORIO6->fileTitle = S("Anexo 5 - ") + cabecalho_.bimestre;
        RELATORIO6->element(S("ppCLI6"))->setText(cabecalho_.cliente);
        RELATORIO6->element(S("PPMUNI6"))->setText(cabecalho_.municipio);
        RELATORIO6->element(S("PERI6"))->setText(cabecalho_.periodo);
    };
    run.Visualiza = [this] { RELATORIO6->preview(); };
    // The three tables, computed in full, become the copies other reports
    // read, before the export (an error of the office cannot undo them);
    // the debt statement last.
    run.GravaResultados = [this, Y] {
        const QString dir = paths::toNative(CaminhoDados);
        cdsRec.saveToFile(dir + Copia(ArquivoReceita(Y)));
        cdsDes.saveToFile(dir + Copia(ArquivoDespesa(Y)));
        cdsEsp.saveToFile(dir + Copia(ArquivoEspecificacao(Y)));
    };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    // Also closes the shared query datasets on dm, so other forms find them closed after a run.
    run.FechaDados = [this] {
        cdsRec.close();
        cdsDes.close();
        cdsEsp.close();
        cdsRecAnt.close();
        cdsDesAnt.close();
        cdsEspAnt.close();
        dm->cdsAux.close();
        dm->cdsAuxAnt.close();
        dm->qrCliente.close();
    };
    // On any exception, this run's working copies are deleted and the exception is rethrown to the
    // caller.
    try {
        run.executa();
    } catch (...) {
        ApagaArquivoTrabalho(run.pasta, run.copias());
        throw;
    }
}

void TImpAnexo5::gera_receita_despesa_V()
{
    // b_ is refreshed in case the combo changed since the click, and the whole pass uses this one
    // value.
    b_ = bimestre();
    const int b = b_;
    // Ordering by ID is what lets Totaliza's range walk in TOTALIZA_V stop at the first ID beyond
    // the range.
    cdsRec.setIndexFieldNames(S("ID"));
    cdsDes.setIndexFieldNames(S("ID"));
    // With no connection to the previous year's database, EXERCICIO_ANTERIOR comes from the
    // previous year's typed tables instead.
    const bool anterior = dm->ConexaoAnt.connected();
    const int nRec = cdsRec.recordCount();
    // One progress step per revenue row and per expense row; the expense loop continues counting
    // from nRec.
    MaximoAguarde(nRec + cdsDes.recordCount());

    // ---- revenue: every sum asked at once, then the rows ------------------
    {
        // Two phases: the first loop only queues requests and keeps their handles, executa runs
        // each batch, and the second loop reads the values back by handle.
        SomasAnexo somas(dm->Conexao);
        SomasAnexo somasAnt(dm->ConexaoAnt);
        vigia(somas, somasAnt);
        const int fPrev = somas.fonte(fonteReceitaPrevisao());
        const int fMais = somas.fonte(fonteReceitaMais());
        const int fMenos = somas.fonte(fonteReceitaMenos());
        const int fBim = somas.fonte(fonteReceitaBimestre());
        const int fBimAnt = somasAnt.fonte(fonteReceitaBimestre());
        struct Pedidos {
            int previsao = -1, mais = -1, menos = -1;
            // Indexed by bimester 1..6; slot 0 is unused, and -1 marks a value that was never
            // requested.
            int bim[7] = {-1, -1, -1, -1, -1, -1, -1};
            int ant[7] = {-1, -1, -1, -1, -1, -1, -1};
        };
        std::vector<Pedidos> pedidos(static_cast<size_t>(nRec));
        for (int r = 0; r < nRec; ++r) {
            cdsRec.setRecNo(r + 1);
            const QString C = cdsRec.fieldByName(S("FILTRO")).asString().trimmed();
            // Only lines titled "VA" that have a filter are requested. All other rows keep
            // previsao = -1 and are skipped later, keeping their typed values.
            if (cdsRec.fieldByName(S("TITULO")).asString() != QLatin1String("VA") || C.isEmpty())
                continue;
            const QString id = cdsRec.fieldByName(S("ID")).asString();
            // Records the file and line ID as the origin of the requests that follow, on both
            // batches.
            somas.defineOrigem(ArquivoReceita(AnoExercicio.trimmed()), id, figura::kTamanhoFiltro);
            somasAnt.defineOrigem(ArquivoReceita(AnoExercicio.trimmed()), id, figura::kTamanhoFiltro);
            Pedidos& p = pedidos[size_t(r)];
            p.previsao = somas.pede(fPrev, C);
            // Months 1..2b. For example, b = 2 asks for months 1..4 for the alterations, months
            // 3..4 for bim[2] and months 1..2 for bim[1].
            p.mais = somas.pede(fMais, C, 1, 2 * b);
            p.menos = somas.pede(fMenos, C, 1, 2 * b);
            for (int k = b; k >= 1; --k) {
                p.bim[k] = somas.pede(fBim, C, 2 * k - 1, 2 * k);
                if (anterior)
                    p.ant[k] = somasAnt.pede(fBimAnt, C, 2 * k - 1, 2 * k);
            }
        }
        // The previous year's batch runs only when it is connected. Otherwise its handles stay -1
        // and are never read.
        somas.executa();
        if (anterior)
            somasAnt.executa();

        for (int r = 0; r < nRec; ++r) {
            cdsRec.setRecNo(r + 1);
            AvancaAguarde(r + 1);
            const Pedidos& p = pedidos[size_t(r)];
            if (p.previsao < 0)
                continue;
            cdsRec.edit();
            // The annual forecast is added to whatever the row holds.
            AcrescentaCampo(cdsRec, S("PREVISAO_ANUAL"), somas.valor(p.previsao));
            // The typed updated forecast is replaced.
            define(cdsRec, S("PREVISAO_ATUALIZADA"), ValorCampo(cdsRec, S("PREVISAO_ANUAL")));
            // With the annual value already copied in, the updated forecast is annual + positive +
            // negative alterations. For example, 1000 + 200 + (-50) gives 1150.
            AcrescentaCampo(cdsRec, S("PREVISAO_ATUALIZADA"), somas.valor(p.mais));
            AcrescentaCampo(cdsRec, S("PREVISAO_ATUALIZADA"), somas.valor(p.menos));
            for (int k = b; k >= 1; --k)
                AcrescentaCampo(cdsRec, S("REALIZADO_BIM") + N(k), somas.valor(p.bim[k]));
            // Either source accumulates bimesters 1..b of the previous year into one column. When
            // neither applies, the typed value stays.
            if (anterior) {
                for (int k = b; k >= 1; --k)
                    AcrescentaCampo(cdsRec, S("EXERCICIO_ANTERIOR"), somasAnt.valor(p.ant[k]));
            } else if (cdsRecAnt.active() && cdsRecAnt.locate(S("ID"), cdsRec.fieldByName(S("ID")).value())) {
                for (int k = b; k >= 1; --k)
                    AcrescentaCampo(cdsRec, S("EXERCICIO_ANTERIOR"), ValorCampo(cdsRecAnt, S("REALIZADO_BIM") + N(k)));
            }
            cdsRec.post();
        }
        // The revenue table is written back before the expense pass begins.
        cdsRec.saveToFile();
    }

    // ---- expense ------------------------------------------------------------
    const int nDes = cdsDes.recordCount();
    {
        SomasAnexo somas(dm->Conexao);
        SomasAnexo somasAnt(dm->ConexaoAnt);
        vigia(somas, somasAnt);
        const int fPrev = somas.fonte(fonteDespesaPrevisao());
        const int fAlt = somas.fonte(fonteDespesaAlteracao());
        const int fLiq = somas.fonte(fonteDespesaLiquidado("empliqbimestre"));
        const int fEmp = somas.fonte(fonteDespesaEmpenhado());
        const int fLiqAnt = somasAnt.fonte(fonteDespesaLiquidado("bimestre"));
        struct Pedidos {
            int previsao = -1, alteracao = -1;
            int liq[7] = {-1, -1, -1, -1, -1, -1, -1};
            int emp[7] = {-1, -1, -1, -1, -1, -1, -1};
            int ant[7] = {-1, -1, -1, -1, -1, -1, -1};
        };
        std::vector<Pedidos> pedidos(static_cast<size_t>(nDes));
        for (int r = 0; r < nDes; ++r) {
            cdsDes.setRecNo(r + 1);
            const QString C = cdsDes.fieldByName(S("FILTRO")).asString().trimmed();
            // Unlike revenue, every expense line with a filter is requested, whatever its title.
            if (C.isEmpty())
                continue;
            const QString id = cdsDes.fieldByName(S("ID")).asString();
            somas.defineOrigem(ArquivoDespesa(AnoExercicio.trimmed()), id, figura::kTamanhoFiltro);
            somasAnt.defineOrigem(ArquivoDespesa(AnoExercicio.trimmed()), id, figura::kTamanhoFiltro);
            Pedidos& p = pedidos[size_t(r)];
            p.previsao = somas.pede(fPrev, C);
            p.alteracao = somas.pede(fAlt, C, 1, 2 * b);
            for (int k = b; k >= 1; --k) {
                p.liq[k] = somas.pede(fLiq, C, 2 * k - 1, 2 * k);
                p.emp[k] = somas.pede(fEmp, C, 2 * k - 1, 2 * k);
                if (anterior)
                    p.ant[k] = somasAnt.pede(fLiqAnt, C, 2 * k - 1, 2 * k);
            }
        }
        somas.executa();
        if (anterior)
            somasAnt.executa();

        for (int r = 0; r < nDes; ++r) {
            cdsDes.setRecNo(r + 1);
            AvancaAguarde(nRec + r + 1);
            const Pedidos& p = pedidos[size_t(r)];
            if (p.previsao < 0)
                continue;
            cdsDes.edit();
            // The annual sum is added to both columns, and the alterations then go only to the
            // updated one. The typed updated appropriation is added to, not replaced. For example,
            // 0 + 500 + 30 gives 530.
            const Money previsao = somas.valor(p.previsao);
            AcrescentaCampo(cdsDes, S("DOTACAO_ANUAL"), previsao);
            AcrescentaCampo(cdsDes, S("DOTACAO_ATUALIZADA"), previsao);
            AcrescentaCampo(cdsDes, S("DOTACAO_ATUALIZADA"), somas.valor(p.alteracao));
            // Each bimester up to b gets its own liquidated and committed sums; bimesters after b
            // keep what they held.
            for (int k = b; k >= 1; --k) {
                AcrescentaCampo(cdsDes, S("LIQUIDADO_BIM") + N(k), somas.valor(p.liq[k]));
                AcrescentaCampo(cdsDes, S("EMPENHADO_BIM") + N(k), somas.valor(p.emp[k]));
            }
            if (anterior) {
                for (int k = b; k >= 1; --k)
                    AcrescentaCampo(cdsDes, S("EXERCICIO_ANTERIOR"), somasAnt.valor(p.ant[k]));
            } else if (cdsDesAnt.active() && cdsDesAnt.locate(S("ID"), cdsDes.fieldByName(S("ID")).value())) {
                for (int k = b; k >= 1; --k)
                    AcrescentaCampo(cdsDes, S("EXERCICIO_ANTERIOR"), ValorCampo(cdsDesAnt, S("LIQUIDADO_BIM") + N(k)));
            }
            cdsDes.post();
        }
    }

    // Line 00110: the positive appropriation changes opened from the
    // previous year's surplus (IE 3).
    if (cdsDes.locate(S("ID"), Value(S("00110")))) {
        cdsDes.edit();
        AcrescentaCampo(cdsDes, S("DOTACAO_ATUALIZADA"),
                   somaAtual(S("select sum(valor) as VALOR from desald where valor>0 and IE=3 and extract(month from dtlan)<=") +
                                 N(2 * b),
                             S("VALOR")));
        for (int k = b; k >= 1; --k) {
            const Money total =
                somaAtual(S("select sum(valor) as TOTAL from desald  where valor>0 and IE=3 and extract(month from dtlan)>=") +
                              N(2 * k - 1) + S(" and extract(month from dtlan)<=") + N(2 * k),
                          S("TOTAL"));
            AcrescentaCampo(cdsDes, S("EMPENHADO_BIM") + N(k), total);
            AcrescentaCampo(cdsDes, S("LIQUIDADO_BIM") + N(k), total);
        }
        // The previous year's part comes only from its database; there is no typed fallback here.
        if (anterior)
            AcrescentaCampo(cdsDes, S("EXERCICIO_ANTERIOR"),
                       somaAnterior(S("select sum(valor) as VALOR from desald where valor>0 and IE=3 and extract(month from dtlan)<=") +
                                        N(2 * b),
                                    S("VALOR")));
        cdsDes.post();
    }
    cdsDes.saveToFile();
}

// Both wrappers pick the table and its column list; the argument meanings are those of Totaliza.
void TImpAnexo5::TOTALIZA_RECEITA(const QString& alvo, const QString& primeiro, const QString& segundo,
                                  const QString& operador)
{
    Totaliza(cdsRec, colunasReceita(), alvo, primeiro, segundo, operador);
}

void TImpAnexo5::TOTALIZA_DESPESA(const QString& alvo, const QString& primeiro, const QString& segundo,
                                  const QString& operador)
{
    Totaliza(cdsDes, colunasDespesa(), alvo, primeiro, segundo, operador);
}

void TImpAnexo5::TOTALIZA_V()
{
    // mexer_ is kept for especificacao, which has to run after it.
    mexer_ = anoBase();
    const bool ate2005 = mexer_ <= 2005;

    // Order matters: each total reads lines written by earlier calls. Revenue 00030 and 00080 come
    // before 00090 = 00030 - 00080. Expense 00030 and 00050 come before 00090, and 00100 or 00110
    // is 00030 + 00090.
    TOTALIZA_RECEITA(S("00030"), S("00010"), S("00020"), QString());
    TOTALIZA_RECEITA(S("00080"), S("00050"), ate2005 ? S("00070") : S("00075"), QString());
    TOTALIZA_RECEITA(S("00090"), S("00030"), S("00080"), S("-"));
    TOTALIZA_DESPESA(S("00030"), S("00010"), S("00020"), S("-"));
    TOTALIZA_DESPESA(S("00050"), S("00060"), S("00080"), QString());
    TOTALIZA_DESPESA(S("00090"), S("00040"), S("00050"), S("-"));
    TOTALIZA_DESPESA(ate2005 ? S("00100") : S("00110"), S("00030"), S("00090"), S("+"));

    // Primary result, expense line 00120: revenue 00090 (R) and the
    // difference of expense lines 00110 and 00100 (D).
    struct Par {
        const char* despesa;
        const char* receita;
    };
    // Nine column pairs: the three fixed columns, then each bimester's liquidated expense paired
    // with its realised revenue. Committed and forecast columns of 00120 are left alone.
    std::vector<Par> pares = {{"DOTACAO_ANUAL", "PREVISAO_ANUAL"},
                              {"DOTACAO_ATUALIZADA", "PREVISAO_ATUALIZADA"},
                              {"EXERCICIO_ANTERIOR", "EXERCICIO_ANTERIOR"}};
    static const char* const kLiq[] = {"LIQUIDADO_BIM1", "LIQUIDADO_BIM2", "LIQUIDADO_BIM3",
                                       "LIQUIDADO_BIM4", "LIQUIDADO_BIM5", "LIQUIDADO_BIM6"};
    static const char* const kRea[] = {"REALIZADO_BIM1", "REALIZADO_BIM2", "REALIZADO_BIM3",
                                       "REALIZADO_BIM4", "REALIZADO_BIM5", "REALIZADO_BIM6"};
    for (int k = 0; k < 6; ++k)
        pares.push_back({kLiq[k], kRea[k]});
    // Row positions are taken once, without moving cursors, before locate repositions cdsDes on
    // 00120. A missing line reads as zero.
    const int rR = linhaDoId(cdsRec, S("00090"));
    const int r100 = linhaDoId(cdsDes, S("00100"));
    const int r110 = linhaDoId(cdsDes, S("00110"));
    auto valorLinha = [](ClientDataSet& ds, int linha, const char* nome) {
        if (linha < 0)
            return Money();
        const Value v = ds.valueAt(linha, ds.fieldIndex(S(nome)));
        return v.isNull() ? Money() : v.toMoney();
    };
    if (cdsDes.locate(S("ID"), Value(S("00120")))) {
        std::vector<Money> valores;
        for (const Par& p : pares) {
            const Money R = valorLinha(cdsRec, rR, p.receita);
            const Money D = valorLinha(cdsDes, r110, p.despesa) - valorLinha(cdsDes, r100, p.despesa);
            valores.push_back(ate2005 ? R + D : R - D);
        }
        cdsDes.edit();
        for (size_t i = 0; i < pares.size(); ++i)
            define(cdsDes, S(pares[i].despesa), valores[i]);
        cdsDes.post();
    }

    especificacao();
}

void TImpAnexo5::especificacao()
{
    // Uses mexer_ from TOTALIZA_V as the year of the unpaid-commitment dates, not AnoExercicio.
    const bool anterior = dm->ConexaoAnt.connected();
    const int ano = mexer_;
    const QString E = S("EXERCICIO_ANTERIOR");
    auto bim = [](int k) { return S("BIM") + N(k); };

    // Positions the working table on line `id`, in edit mode; false when missing.
    auto edita = [this](const char* id) {
        // On success the table is left in edit mode on the line, and each caller posts it.
        if (!cdsEsp.locate(S("ID"), Value(S(id))))
            return false;
        cdsEsp.edit();
        return true;
    };
    // The previous year's typed sum of a line: its six bimester columns.
    auto somaDigitadaAnterior = [this](const char* id) {
        // Sums BIM1..BIM6 of the previous year's typed table, or gives a default Money when that
        // table is closed or lacks the line.
        if (cdsEspAnt.active() && cdsEspAnt.locate(S("ID"), Value(S(id))))
            return SomaBimestres(cdsEspAnt, S("BIM"), 6);
        return Money();
    };

    // A line read from the accounts: the previous year's balance (`anteriorNoAno`
    // on the previous year's database, kept typed when it is not available;
    // `anteriorAtual` on this year's, replacing the typed value), plus the
    // previous year's typed sum; then the balance at the end of each bimester,
    // added to the typed value or replacing it.
    struct Conta {
        const char* id;
        QString anteriorNoAno;  // or
        QString anteriorAtual;
        std::function<QString(int k)> bimestre;
        bool substitui;
        const char* campo;      // the sum's column
    };
    // anteriorAtual wins when set. Otherwise the previous year's database is used when connected,
    // and failing that the typed value stays. The typed previous-year sum is added in every case.
    // All six bimesters are queried, not just up to b.
    auto calculaConta = [&](const Conta& c) {
        if (!edita(c.id))
            return;
        if (!c.anteriorAtual.isEmpty())
            define(cdsEsp, E, somaAtual(c.anteriorAtual, S(c.campo)));
        else if (anterior)
            define(cdsEsp, E, somaAnterior(c.anteriorNoAno, S(c.campo)));
        AcrescentaCampo(cdsEsp, E, somaDigitadaAnterior(c.id));
        for (int k = 1; k <= 6; ++k) {
            const Money v = somaAtual(c.bimestre(k), S(c.campo));
            if (c.substitui)
                define(cdsEsp, bim(k), v);
            else
                AcrescentaCampo(cdsEsp, bim(k), v);
        }
        cdsEsp.post();
    };
    // Builds the per-bimester statement by appending the last month of bimester k; for example, k
    // = 3 appends 6.
    auto ate = [](const char* texto) { return [texto](int k) { return S(texto) + N(2 * k); }; };

    // I. Consolidated debt.
    calculaConta({"00010",
                  S("Select Sum(CREDI)-Sum(DEBIT) as Total from condia where balco LIKE '341%' OR (balco LIKE '3421%' or "
                    "balco like '3422%')"),
                  QString(),
                  ate("Select (sum(CREDI) - sum(DEBIT)) as Total from CONDIA  where (balco like '341%' OR (balco like "
                      "'3421%' or balco like '3422%')) and  extract(Month from datae)<="),
                  false, "Total"});
    // Cash: the opening balances, then the cash movements.
    calculaConta({"00030", QString(), S("Select Sum(SALDOINICIAL)as Total from DESCON "),
                  ate("Select (sum(CREDI)-sum(DEBIT)) as Total from ORDCAI  WHERE  extract(Month from dtlan)<="), true,
                  "Total"});
    // Financial assets.
    calculaConta({"00040", QString(),
                  S("Select Sum(DEBIT)-Sum(CREDI) as Total from CONDIA WHERE (BALCO LIKE '313%') AND (IE=1 OR IE=2 OR IE=3)"),
                  ate("Select (sum(DEBIT)-sum(CREDI)) as Total from CONDIA  WHERE BALCO LIKE '313%' and extract(Month from "
                      "datae)<="),
                  true, "Total"});
    // Processed unpaid commitments at the last day of each bimester.
    calculaConta({"00050", QString(),
                  S("Select Sum(CREDI)-Sum(DEBIT) as Total from CONDIA WHERE (BALCO LIKE '3211%') AND (IE=1 OR IE=2 OR IE=3)"),
                  [ano](int k) {
                      // The date is the last day of month 2k of year `ano`, formatted DD.MM.YYYY
                      // with zero padding, and handed to CALCULA_APAGAR.
                      const QString data = QStringLiteral("%1.%2.%3")
                                               .arg(UltimoDiaMes(uint16_t(2 * k), uint16_t(ano)), 2, 10, QLatin1Char('0'))
                                               .arg(2 * k, 2, 10, QLatin1Char('0'))
                                               .arg(ano, 4, 10, QLatin1Char('0'));
                      return S("SELECT SUM(APAGAR) Total FROM CALCULA_APAGAR('") + data + S("') A ") +
                             S("INNER JOIN DESDIS ON DESDIS.FICHA=A.FICHA WHERE BALCO LIKE '3211%' ");
                  },
                  true, "Total"});
    // IV. Privatisation revenue.
    calculaConta({"00070",
                  S("Select Sum(VAREC) as Total from RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE "
                    "RECDIS.TIPO='PV'"),
                  QString(),
                  ate("Select sum(VAREC) as Total from RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA  WHERE "
                      "RECDIS.TIPO='PV' AND extract(Month from RECEIT.DTREC)<="),
                  false, "Total"});

    // Columns of the computed lines, read from the table as it now stands.
    QStringList colunas{E};
    // The previous-year column and BIM1..BIM6 together make the seven columns of the computed
    // lines.
    for (int k = 1; k <= 6; ++k)
        colunas << bim(k);
    // Reads by row without moving the cursor, so the computed lines can use other lines while one
    // line is in edit.
    auto valor = [this](const char* id, const QString& coluna) -> double {
        const int r = linhaDoId(cdsEsp, S(id));
        if (r < 0)
            return 0.0;
        return valorEm(cdsEsp, r, cdsEsp.fieldIndex(coluna));
    };
    auto deducoes = [&](const QString& coluna) {
        return valor("00030", coluna) + valor("00040", coluna) - valor("00050", coluna);
    };
    // 00020 II. Deductions: never below zero.
    if (edita("00020")) {
        for (const QString& c : colunas) {
            const double s = deducoes(c);
            define(cdsEsp, c, quatroCasas(s >= 0 ? s : 0.0));
        }
        cdsEsp.post();
    }
    // 00060 III. Net consolidated debt: the deductions never increase it.
    if (edita("00060")) {
        for (const QString& c : colunas) {
            const double s = deducoes(c);
            define(cdsEsp, c, quatroCasas(s >= 0 ? valor("00010", c) - s : valor("00010", c)));
        }
        cdsEsp.post();
    }
    // V. Recognised liabilities.
    calculaConta({"00080",
                  S("Select (sum(credi)-Sum(debit)) as total from condia where balco like '8888' and (ie=1 or ie=2 or "
                    "ie=3)"),
                  QString(),
                  ate("Select sum(credi)-sum(debit) as total from condia where balco like '8888%' and extract(month from "
                      "datae)<="),
                  true, "total"});
    // 00090 Net fiscal debt (III + IV - V).
    if (edita("00090")) {
        // Each column is 00060 + 00070 - 00080, so it needs every line above to be written first.
        for (const QString& c : colunas)
            define(cdsEsp, c, quatroCasas(valor("00060", c) + valor("00070", c) - valor("00080", c)));
        cdsEsp.post();
    }
}

namespace {

// The updated annual amount split evenly over the six bimesters: the share
// of one bimester (exact, four decimals, halves away from zero) and of
// bimesters 1..b (one sixth added b times, each partial sum rounded to four
// decimals, halves away from zero); and the amounts of `prefixo` in
// bimester b and in bimesters 1..b.
struct Rateio {
    Money doBim, ateBim, noBim, acumulado;
};
// For example, an annual 1000 gives doBim 166.6667, and b = 3 gives ateBim 500.0001.
Rateio rateio(ClientDataSet& ds, const QString& atualizada, const QString& prefixo, int b)
{
    Rateio r;
    const Money anual = ValorCampo(ds, atualizada);
    r.doBim = anual / 6;
    // Every partial sum has the sign of the sixth, so the rounded partial sum
    // is the previous one plus the rounded sixth: b rounded sixths, exact (a
    // half is never lost to a binary fraction).
    r.ateBim = b > 0 ? r.doBim * b : Money();
    // noBim and acumulado are read only for bimesters 1..6; otherwise they stay default.
    if (b >= 1 && b <= 6) {
        r.noBim = ValorCampo(ds, prefixo + N(b));
        r.acumulado = SomaBimestres(ds, prefixo, b);
    }
    return r;
}

} // namespace

TImpAnexo5::CamposReceita TImpAnexo5::cdsRecCalcFields(ClientDataSet& ds)
{
    // Uses the combo's current bimester, not b_. Changing the combo after the run changes what the
    // preview shows.
    const Rateio r = rateio(ds, S("PREVISAO_ATUALIZADA"), S("REALIZADO_BIM"), bimestre());
    return {r.doBim, r.ateBim, r.noBim, r.acumulado};
}

TImpAnexo5::CamposDespesa TImpAnexo5::cdsDesCalcFields(ClientDataSet& ds)
{
    const Rateio r = rateio(ds, S("DOTACAO_ATUALIZADA"), S("LIQUIDADO_BIM"), bimestre());
    return {r.doBim, r.ateBim, r.noBim, r.acumulado};
}

TImpAnexo5::CamposEspecificacao TImpAnexo5::cdsEspCalcFields(ClientDataSet& ds)
{
    CamposEspecificacao c;
    const int d = bimestre();
    // Outside bimesters 1..6, every field stays default.
    if (d < 1 || d > 6)
        return c;
    const Money anterior = ValorCampo(ds, S("EXERCICIO_ANTERIOR"));
    // For example, EXERCICIO_ANTERIOR = 1000, BIM1 = 1100 and BIM2 = 1250 with d = 2 give BIM_ANT
    // 1100, NO_BIM 150 and ATE_BIM 250.
    c.BIM_ANT = d == 1 ? anterior : ValorCampo(ds, S("BIM") + N(d - 1));
    c.BIM_ATU = ValorCampo(ds, S("BIM") + N(d));
    c.NO_BIM = c.BIM_ATU - c.BIM_ANT;
    c.ATE_BIM = c.BIM_ATU - anterior;
    return c;
}

void TImpAnexo5::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = S("mod 5");
    planilha.selecionaAba(aba);
    const int b = bimestre();
    // d comes from the first character of the combo text, while b comes from its index. A text
    // that does not start with a digit gives 0, and then only column B is written for
    // specification rows.
    const int d = FrmImprime->combomes->currentText().left(1).toInt();
    const bool ate2005 = anoBase() <= 2005;

    auto escreve = [&](const QString& coluna, int linha, Money v) {
        // The cell address is the column letter plus the row, such as "C19".
        planilha.escreveNumero(aba, coluna + N(linha), v.toDouble());
    };
    auto soma6 = [](ClientDataSet& ds, const QString& prefixo) { return SomaBimestres(ds, prefixo, 6); };

    // Unlike Totaliza, these loops move each table's cursor and leave it past the last row.
    cdsRec.first();
    while (!cdsRec.eof()) {
        const QString id = cdsRec.fieldByName(S("ID")).asString();
        // Lines not listed in the layout for the base year are not written.
        if (const CelulaMod5* c = ate2005 ? anexo::celulaDaLinha(kReceita2005, id) : anexo::celulaDaLinha(kReceita2006, id)) {
            if (c->celulas == Celulas::ReceitaCompleta) {
                const CamposReceita calc = cdsRecCalcFields(cdsRec);
                escreve(S("C"), c->linha, ValorCampo(cdsRec, S("PREVISAO_ATUALIZADA")));
                escreve(S("D"), c->linha, calc.PRE_DO_BIM);
                escreve(S("E"), c->linha, calc.PRE_ATE_BIM);
                escreve(S("F"), c->linha, ValorCampo(cdsRec, S("REALIZADO_BIM") + N(b)));
                // Column G sums all six bimesters, not just 1..b.
                escreve(S("G"), c->linha, soma6(cdsRec, S("REALIZADO_BIM")));
            }
            escreve(S("H"), c->linha, ValorCampo(cdsRec, S("EXERCICIO_ANTERIOR")));
        }
        cdsRec.next();
    }

    cdsDes.first();
    while (!cdsDes.eof()) {
        const QString id = cdsDes.fieldByName(S("ID")).asString();
        if (const CelulaMod5* c = ate2005 ? anexo::celulaDaLinha(kDespesa2005, id) : anexo::celulaDaLinha(kDespesa2006, id)) {
            // Appropriation rows take the even split from rateio; the other kinds take the typed
            // forecast of bimester b and the six-bimester total.
            if (c->celulas == Celulas::DotacaoBimestre) {
                const CamposDespesa calc = cdsDesCalcFields(cdsDes);
                escreve(S("D"), c->linha, calc.DOT_DO_BIM);
                escreve(S("E"), c->linha, calc.DOT_ATE_BIM);
            } else {
                if (c->celulas == Celulas::DespesaCompleta)
                    escreve(S("C"), c->linha, ValorCampo(cdsDes, S("DOTACAO_ATUALIZADA")));
                escreve(S("D"), c->linha, ValorCampo(cdsDes, S("PREVISTO_BIM") + N(b)));
                escreve(S("E"), c->linha, soma6(cdsDes, S("PREVISTO_BIM")));
                if (c->celulas == Celulas::DespesaCompleta) {
                    escreve(S("F"), c->linha, ValorCampo(cdsDes, S("EMPENHADO_BIM") + N(b)));
                    escreve(S("G"), c->linha, soma6(cdsDes, S("EMPENHADO_BIM")));
                }
            }
            escreve(S("H"), c->linha, ValorCampo(cdsDes, S("EXERCICIO_ANTERIOR")));
        }
        cdsDes.next();
    }

    cdsEsp.first();
    while (!cdsEsp.eof()) {
        const QString id = cdsEsp.fieldByName(S("ID")).asString();
        if (const CelulaMod5* c = ate2005 ? anexo::celulaDaLinha(kEspecificacao2005, id) : anexo::celulaDaLinha(kEspecificacao2006, id)) {
            const Money anterior = ValorCampo(cdsEsp, S("EXERCICIO_ANTERIOR"));
            // B holds the previous year's closing balance. C and D hold the balances at the start
            // and end of bimester d, where the start of bimester 1 is that closing balance.
            escreve(S("B"), c->linha, anterior);
            if (d == 1) {
                escreve(S("C"), c->linha, anterior);
                escreve(S("D"), c->linha, ValorCampo(cdsEsp, S("BIM1")));
            } else if (d >= 2 && d <= 6) {
                escreve(S("C"), c->linha, ValorCampo(cdsEsp, S("BIM") + N(d - 1)));
                escreve(S("D"), c->linha, ValorCampo(cdsEsp, S("BIM") + N(d)));
            }
        }
        cdsEsp.next();
    }
}

void TImpAnexo5::ExportaPlanilha()
{
    tce::ExportacaoTCE e;
    // The path comes from the print form. An empty path, or pulaPorCamara's answer for this
    // client, ends the export silently.
    e.caminho = FrmImprime->Edit1->text();
    e.testeCamara = tce::TesteCamara::MaiusculasCam;
    e.clnt1 = cabecalho_.cliente;
    e.reacaoCaminho = tce::ReacaoCaminho::Silenciosa;
    e.dono = FrmImprime;
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    if (e.caminho.isEmpty() || tce::pulaPorCamara(e.testeCamara, e.clnt1))
        return;
    // The cover needs cabecalho_.exercicio, so the heading step must already have run.
    e.capa = tce::capaBimestre(cabecalho_.exercicio, FrmImprime->combomes->currentText());
    tce::ExportaPlanilhaTCE(e);
}

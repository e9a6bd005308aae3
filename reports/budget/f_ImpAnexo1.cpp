/*
 * Builds Annex 1, the bimester budget balance, from the two working copies of the builder's
 * revenue and expense files. btncalculaClick asks whether to divide the forecast and hands
 * AnexoRun the steps of a run as callbacks. CalculaLinhas registers the line statements, asks for
 * every row's sums, runs them once, and writes the answers back in the same row order.
 * CalculaTotais then fills the surplus/deficit line, the report variables add bimesters 1..b_, and
 * EscrevePlanilha copies the figures into the audit court's workbook. The steps share b_, taken
 * from the chooser's combomes, and the global DividePrevisao.
 */
#include "f_ImpAnexo1.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Anexos.h"
#include "f_Figura.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// Set by every btncalculaClick and read by CalculaLinhas; gera_receita_despesa does not ask, so it
// keeps the answer of the last run.
bool DividePrevisao = false;
TImpAnexo1* ImpAnexo1 = nullptr;

// Each run pairs a builder file with its working copy and dataset (see run.arquivos): the "…2.xml"
// copies are what cdsRec and cdsDes hold.
const QString TImpAnexo1::ArquivoReceita = QStringLiteral("NORVA_Anexo1_Receita.xml");
const QString TImpAnexo1::ArquivoDespesa = QStringLiteral("NORVA_Anexo1_Despesa.xml");
const QString TImpAnexo1::CopiaReceita = QStringLiteral("NORVA_Anexo1_Receita2.xml");
const QString TImpAnexo1::CopiaDespesa = QStringLiteral("NORVA_Anexo1_Despesa2.xml");

namespace {

using anexo::N;

// Value of a money field in the row whose ID is `id` (0 when there is none).
Money valorDaLinha(ClientDataSet& ds, const QString& id, const QString& nome)
{
    // locate moves the dataset's current record, so after this call `ds` stands on the found row,
    // or wherever a failed locate leaves it.
    if (!ds.locate(QStringLiteral("ID"), Value(id)))
        return Money();
    return ValorCampo(ds, nome);
}

// Sheet rows of "mod1 6b" by line ID.
const anexo::CelulaPlanilha kCelulas[] = {
    {"00040", 14}, {"00050", 15}, {"00060", 16}, {"00065", 17}, {"00070", 18}, {"00080", 19},
    {"00090", 20}, {"00100", 21}, {"00110", 22}, {"00120", 23}, {"00130", 24}, {"00140", 25},
    {"00145", 26}, {"00150", 27}, {"00180", 30}, {"00190", 31}, {"00200", 32}, {"00210", 33},
    {"00220", 34}, {"00230", 35}, {"00260", 40}, {"00270", 41}, {"00280", 42}, {"00290", 43},
    {"00310", 45}, {"00320", 46}, {"00340", 48}, {"00350", 49}, {"00360", 50}, {"00370", 51},
};

// The requests of each row of a working copy, in row order; empty for a
// row without a condition.
using Pedidos = std::vector<std::vector<int>>;
// The next answer of the row being written.
using Resposta = std::function<Money()>;

// Asks for the sums of every row that has a condition (FILTRO without
// surrounding blanks): `pede` gets the condition and returns the row's
// requests in the order the row reads them.
Pedidos pedeLinhas(ClientDataSet& ds, const QString& arquivo, SomasAnexo& somas,
                   const std::function<std::vector<int>(const QString&)>& pede)
{
    // One entry per record, empty or not, so that aplicaLinhas can match entries to records by
    // position; the datasets must not change order or size between the two walks.
    Pedidos r;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString F = ds.fieldByName(QStringLiteral("FILTRO")).asString().trimmed();
        if (F.isEmpty()) {
            r.emplace_back();
            continue;
        }
        // Runs before `pede`, so the requests of this row are made after `somas` has been given
        // this file and row ID.
        somas.defineOrigem(arquivo, ds.fieldByName(QStringLiteral("ID")).asString(), figura::kTamanhoFiltro);
        r.push_back(pede(F));
    }
    return r;
}

// Writes the answers row by row, the bar at linhas0 + the row's number:
// `aplica` runs for each row that has requests, with the row in edit mode,
// and takes its answers in order; the row is then posted.
void aplicaLinhas(ClientDataSet& ds, const SomasAnexo& somas, const Pedidos& pedidos, int linhas0,
                  const std::function<void(const Resposta&)>& aplica)
{
    // Counts records in the same walk order as pedeLinhas; pedidos.at throws std::out_of_range if
    // the dataset has more records than it had when the sums were asked for.
    size_t linha = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        // The expense walk passes linhas0 = number of revenue records, so the bar runs on to the
        // total set by MaximoAguarde.
        AvancaAguarde(linhas0 + ds.recNo());
        const std::vector<int>& p = pedidos.at(linha++);
        if (p.empty())
            continue;
        size_t i = 0;
        ds.edit();
        // The closure shares `i`, so each call returns the next answer of this row. `aplica` must
        // call it exactly in the order the row's requests were made; one call too many throws from
        // p.at.
        aplica([&] { return somas.valor(p.at(i++)); });
        ds.post();
    }
}

} // namespace

TImpAnexo1::TImpAnexo1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo1"));
    // Nothing else creates the calculate button; the chooser runs its handler directly, and the
    // form is never shown.
    btncalcula = CriaBotaoCalcula(this, [this] { btncalculaClick(); });
    cdsAux.setConnection(&dm->Conexao);

    relatorio1 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo1.report.xml"));
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline1"), &cdsRec);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline2"), &cdsDes);
    relatorio1->onPreviewFormCreate = [this](Report&) { relatorio1PreviewFormCreate(); };
    // ppVariable1Calc also sets ppVariable2 and ppVariable3, which have no handler of their own
    // and print what it set; ppVariable4 below does the same for 5 and 6.
    relatorio1->element(QStringLiteral("ppVariable1"))->onCalc = [this](ReportElement&, Value& v) {
        ppVariable1Calc();
        v = relatorio1->element(QStringLiteral("ppVariable1"))->value;
    };
    relatorio1->element(QStringLiteral("ppVariable4"))->onCalc = [this](ReportElement&, Value& v) {
        ppVariable4Calc();
        v = relatorio1->element(QStringLiteral("ppVariable4"))->value;
    };
}

TImpAnexo1::~TImpAnexo1()
{
    // Clears the global only when it names this form, so freeing some other instance leaves it
    // alone.
    if (ImpAnexo1 == this)
        ImpAnexo1 = nullptr;
}

void TImpAnexo1::btncalculaClick()
{
    // The form is never shown: its message boxes belong to the chooser.
    DividePrevisao = ui::dialogs().messageBox(
                         FrmImprime,
                         QStringLiteral("Deseja que a Previsão Anual Atualizada seja Dividida para o Previsto no Bimestre?"),
                         QStringLiteral("Atenção"), ui::Icon::None, ui::Yes | ui::No | ui::DefaultNo) == ui::Yes;

    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    run.preparaDentroDoAguarde = true;
    run.CriaAnexoN = [] { CriaAnexo1(dm->cdsXML, CaminhoDados); };
    run.arquivos = {{ArquivoReceita, CopiaReceita, &cdsRec}, {ArquivoDespesa, CopiaDespesa, &cdsDes}};
    // Read before run.executa so CalculaLinhas, the preview and the export all use the chosen
    // bimester; with nothing chosen the index is -1 and b_ becomes 0.
    b_ = FrmImprime->combomes->currentIndex() + 1;
    run.CalculaLinhas = [this] { CalculaLinhas(); };
    run.CalculaTotais = [this] { CalculaTotais(); };
    // Keeps chave_, cliente_ and exercicio_ from the heading: ExportaPlanilha needs the client and
    // the year, and chaveCamara() returns the key.
    run.EscreveCabecalho = [this] {
        const Cabecalho c = PreencheCabecalho(FrmImprime->combomes->currentText());
        chave_ = c.chave;
        cliente_ = c.cliente;
        exercicio_ = c.exercicio;
        relatorio1->element(QStringLiteral("PPCLI"))->setText(c.cliente);
        relatorio1->element(QStringLiteral("PPMUNI"))->setText(c.municipio);
        relatorio1->element(QStringLiteral("PERI"))->setText(c.periodo);
        relatorio1->fileTitle = QStringLiteral("Anexo 1 - ") + c.bimestre;
    };
    run.Visualiza = [this] { relatorio1->preview(); };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    run.FechaDados = [this] {
        dm->cdsAux.close();
        cdsAux.close();
        cdsRec.close();
        cdsDes.close();
    };
    run.executa();
}

void TImpAnexo1::gera_receita_despesa()
{
    // The same computation as a run, without the question, heading, preview, export or closing of
    // the datasets.
    b_ = FrmImprime->combomes->currentIndex() + 1;
    CriaAnexo1(dm->cdsXML, CaminhoDados);
    CopiaArquivoTrabalho(CaminhoDados, {ArquivoReceita, CopiaReceita, &cdsRec});
    CopiaArquivoTrabalho(CaminhoDados, {ArquivoDespesa, CopiaDespesa, &cdsDes});
    CalculaLinhas();
    CalculaTotais();
}

namespace {

// The reserve filter as a WHERE part of its own (without its trailing AND).
QString semAndFinal(const QString& filtro)
{
    // Trims the fragment, drops a final "AND" only when it is the whole text or follows a blank,
    // then trims again: "X and " becomes "X", a word merely ending in "and" is kept, and the
    // single blank becomes empty.
    QString f = filtro.trimmed();
    if (f.endsWith(QLatin1String("AND"), Qt::CaseInsensitive) && (f.size() == 3 || f[f.size() - 4].isSpace()))
        f.chop(3);
    return f.trimmed();
}

// Leaves out the connective when either side is empty: junta("d.pkemp=f.pkemp", "") is just
// "d.pkemp=f.pkemp".
QString junta(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QStringLiteral(" and ") + b;
}

} // namespace

// The line-by-line statements of the annex, one source of sums each ({C} the
// line's condition, {DE}/{ATE} the first and last month of the period).
TImpAnexo1::Fontes TImpAnexo1::registraFontes(SomasAnexo& somas)
{
    // Each source is given two ways: `modelo` has the raw FiltroReserva pasted before {C}, where
    // its own trailing connective (or blank) joins it to the condition, and `filtro` has the same
    // fragment without that connective.
    const QString reserva = semAndFinal(FiltroReserva);
    Fontes f{};
    FonteSoma s;

    s.modelo = QStringLiteral("select sum(totor) as previsao from recdis where {C}");
    s.tabelas = QStringLiteral("recdis");
    s.medida = QStringLiteral("totor");
    f.previsao = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(recalp.valor) as atualmais from recalp, recdis where {C} and recalp.valor>0 and "
                              "recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<={ATE}");
    s.tabelas = QStringLiteral("recalp, recdis");
    s.medida = QStringLiteral("recalp.valor");
    s.filtro = QStringLiteral("recalp.valor>0 and recdis.ficha=recalp.ficha");
    s.mes = QStringLiteral("recalp.dtlan");
    f.atualMais = somas.fonte(s);

    // Not reset: this source keeps tabelas, medida and mes of atualMais and changes only the
    // statement and the sign test of its filter.
    s.modelo = QStringLiteral("select sum(recalp.valor) as atualmenos from recalp, recdis where {C} and recalp.valor<0 and "
                              "recdis.ficha=recalp.ficha and extract(month from recalp.dtlan)<={ATE}");
    s.filtro = QStringLiteral("recalp.valor<0 and recdis.ficha=recalp.ficha");
    f.atualMenos = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(receit.varec) as bimestre from receit, recdis where receit.ficha=recdis.ficha and {C} "
                              "and extract(month from receit.dtlan)>={DE} and extract(month from receit.dtlan)<={ATE}");
    s.tabelas = QStringLiteral("receit, recdis");
    s.medida = QStringLiteral("receit.varec");
    s.filtro = QStringLiteral("receit.ficha=recdis.ficha");
    s.mes = QStringLiteral("receit.dtlan");
    f.bimestre = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(dotac) as previsao from desdis where {C}");
    s.tabelas = QStringLiteral("desdis");
    s.medida = QStringLiteral("dotac");
    f.dotacao = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(b.valor) as atualmais from desald b, desdis a where {C} and a.ficha=b.ficha and "
                              "extract(month from b.dtlan)<={ATE}");
    s.tabelas = QStringLiteral("desald b, desdis a");
    s.medida = QStringLiteral("b.valor");
    s.filtro = QStringLiteral("a.ficha=b.ficha");
    s.mes = QStringLiteral("b.dtlan");
    f.creditos = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(f.vadem) as empliqbimestre from viewliq f, despes d  where d.pkemp=f.pkemp and ") +
               FiltroReserva +
               QStringLiteral("{C} and extract(month from f.datae)>={DE} and extract(month from f.datae)<={ATE}");
    s.tabelas = QStringLiteral("viewliq f, despes d");
    s.medida = QStringLiteral("f.vadem");
    s.filtro = junta(QStringLiteral("d.pkemp=f.pkemp"), reserva);
    s.mes = QStringLiteral("f.datae");
    // Only this source sets tabelaMedida and chaveMedida, naming viewliq and its key f.pkemp.
    s.tabelaMedida = QStringLiteral("viewliq f");
    s.chaveMedida = QStringLiteral("f.pkemp");
    f.liquidado = somas.fonte(s);

    s = FonteSoma();
    s.modelo = QStringLiteral("select sum(d.vadem) as empenhadobimestre from despes d  where ") + FiltroReserva +
               QStringLiteral("{C} and extract(month from d.datae)<={ATE} and extract(month from d.datae)>={DE}");
    s.tabelas = QStringLiteral("despes d");
    s.medida = QStringLiteral("d.vadem");
    s.filtro = reserva;
    s.mes = QStringLiteral("d.datae");
    f.empenhado = somas.fonte(s);
    return f;
}

void TImpAnexo1::CalculaLinhas()
{
    // A call from outside a run, with b_ never set or out of 1..6, reads the chooser again.
    if (b_ < 1 || b_ > 6)
        b_ = FrmImprime->combomes->currentIndex() + 1;
    const int nRec = cdsRec.recordCount();
    MaximoAguarde(nRec + cdsDes.recordCount());
    // The bar stays empty until somas.executa has run every statement.
    AvancaAguarde(0); // empty while the statements run

    // Every sum is asked for first and the answers are read after one run
    // of the statements.
    const int b = b_;
    SomasAnexo somas(dm->Conexao);
    somas.aoConsultar = aoConsultar;
    const Fontes f = registraFontes(somas);
    // Revenue requests, in order: forecast, additions and reductions for months 1..2b, then each
    // bimester from k=b down to 1 over months 2k-1..2k. For b=3 that is 6 requests, the bimesters
    // covering months 5–6, 3–4 and 1–2.
    const Pedidos rec = pedeLinhas(cdsRec, ArquivoReceita, somas, [&](const QString& F) {
        std::vector<int> p{somas.pede(f.previsao, F), somas.pede(f.atualMais, F, 1, 2 * b),
                           somas.pede(f.atualMenos, F, 1, 2 * b)};
        for (int k = b; k >= 1; --k)
            p.push_back(somas.pede(f.bimestre, F, 2 * k - 1, 2 * k));
        return p;
    });
    // Expense requests: appropriation, credits for months 1..2b, then for each k from b down to 1
    // a liquidated sum followed by a committed sum; b=3 gives 2 + 6 = 8.
    const Pedidos des = pedeLinhas(cdsDes, ArquivoDespesa, somas, [&](const QString& F) {
        std::vector<int> p{somas.pede(f.dotacao, F), somas.pede(f.creditos, F, 1, 2 * b)};
        for (int k = b; k >= 1; --k) {
            p.push_back(somas.pede(f.liquidado, F, 2 * k - 1, 2 * k));
            p.push_back(somas.pede(f.empenhado, F, 2 * k - 1, 2 * k));
        }
        return p;
    });
    somas.executa();

    // The calls to proxima() follow the request order above. The updated forecast adds the annual
    // forecast, the additions and the reductions, which are already negative through
    // recalp.valor<0.
    aplicaLinhas(cdsRec, somas, rec, 0, [&](const Resposta& proxima) {
        AcrescentaCampo(cdsRec, QStringLiteral("PREVISAO_ANUAL"), proxima());
        AcrescentaCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA"), ValorCampo(cdsRec, QStringLiteral("PREVISAO_ANUAL")));
        AcrescentaCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA"), proxima()); // atualmais
        AcrescentaCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA"), proxima()); // atualmenos
        for (int k = b; k >= 1; --k) {
            const Money bimestre = proxima();
            // With the division on, PREVISTO_BIMk is overwritten, not added to, for every bimester
            // k ≤ b: an updated forecast of 120000 gives 20000 in each. Without it the builder's
            // value stays.
            if (DividePrevisao)
                cdsRec.fieldByName(QStringLiteral("PREVISTO_BIM") + N(k))
                    .setAsMoney(ValorCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA")) / 6);
            AcrescentaCampo(cdsRec, QStringLiteral("REALIZADO_BIM") + N(k), bimestre);
        }
    });
    // The expense rows start the bar at nRec, after the revenue rows; the updated appropriation is
    // the annual appropriation plus the credits.
    aplicaLinhas(cdsDes, somas, des, nRec, [&](const Resposta& proxima) {
        const Money previsao = proxima();
        AcrescentaCampo(cdsDes, QStringLiteral("DOTACAO_ANUAL"), previsao);
        AcrescentaCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA"), previsao);
        AcrescentaCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA"), proxima());
        for (int k = b; k >= 1; --k) {
            AcrescentaCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(k), proxima());
            AcrescentaCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(k), proxima());
        }
    });
}

// Walks every money field of the expense file. The field gets A+B (the matching revenue field, if
// any) minus C and D (the same field); both EMPENHADO_BIMk and LIQUIDADO_BIMk draw on
// REALIZADO_BIMk, and a field with no revenue match gets only −C−D.
void TImpAnexo1::CalculaTotais()
{
    // SUPERÁVIT/DÉFICIT (A+B-C-D): revenue lines 00010 (A) and 00160 (B)
    // minus expense lines 00250 (C) and 00300 (D), column by column.
    auto receitaDe = [](const QString& campoDespesa) -> QString {
        if (campoDespesa == QLatin1String("DOTACAO_ANUAL"))
            return QStringLiteral("PREVISAO_ANUAL");
        if (campoDespesa == QLatin1String("DOTACAO_ATUALIZADA"))
            return QStringLiteral("PREVISAO_ATUALIZADA");
        if (campoDespesa.startsWith(QLatin1String("EMPENHADO_BIM")))
            return QStringLiteral("REALIZADO_BIM") + campoDespesa.mid(13);
        if (campoDespesa.startsWith(QLatin1String("LIQUIDADO_BIM")))
            return QStringLiteral("REALIZADO_BIM") + campoDespesa.mid(13);
        return QString();
    };

    struct Parcela {
        QString campo;
        Money valor;
    };
    // Every value is worked out first, because valorDaLinha moves cdsDes and row 00390 is located
    // only afterwards.
    std::vector<Parcela> parcelas;
    for (const FieldDef& f : cdsDes.fieldDefs()) {
        if (f.type != FieldType::Money)
            continue;
        const QString r = receitaDe(f.name);
        Money v;
        if (!r.isEmpty()) {
            v += valorDaLinha(cdsRec, QStringLiteral("00010"), r);
            v += valorDaLinha(cdsRec, QStringLiteral("00160"), r);
        }
        v -= valorDaLinha(cdsDes, QStringLiteral("00250"), f.name);
        v -= valorDaLinha(cdsDes, QStringLiteral("00300"), f.name);
        parcelas.push_back({f.name, v});
    }
    // Without a row 00390 in the expense file nothing is written and the totals are left out
    // silently.
    if (!cdsDes.locate(QStringLiteral("ID"), Value(QStringLiteral("00390"))))
        return;
    cdsDes.edit();
    for (const auto& p : parcelas)
        AcrescentaCampo(cdsDes, p.campo, p.valor);
    cdsDes.post();
}

void TImpAnexo1::relatorio1PreviewFormCreate()
{
    // Binds the bimester columns to the chosen bimester's fields: b_ = 2 shows PREVISTO_BIM2,
    // REALIZADO_BIM2, EMPENHADO_BIM2 and LIQUIDADO_BIM2.
    const QString b = N(b_);
    relatorio1->element(QStringLiteral("PPMES1"))->setDataField(QStringLiteral("PREVISTO_BIM") + b);
    relatorio1->element(QStringLiteral("PPMES2"))->setDataField(QStringLiteral("REALIZADO_BIM") + b);
    relatorio1->element(QStringLiteral("PPMES1B"))->setDataField(QStringLiteral("EMPENHADO_BIM") + b);
    relatorio1->element(QStringLiteral("PPMES2B"))->setDataField(QStringLiteral("LIQUIDADO_BIM") + b);
}

void TImpAnexo1::ppVariable1Calc()
{
    Money previsto, realizado;
    // Runs on the current revenue record and adds bimesters 1..b_; ppVariable3 is the updated
    // forecast minus what was realized up to the bimester.
    for (int k = 1; k <= b_; ++k) {
        previsto += ValorCampo(cdsRec, QStringLiteral("PREVISTO_BIM") + N(k));
        realizado += ValorCampo(cdsRec, QStringLiteral("REALIZADO_BIM") + N(k));
    }
    relatorio1->element(QStringLiteral("ppVariable1"))->setValue(previsto);
    relatorio1->element(QStringLiteral("ppVariable2"))->setValue(realizado);
    relatorio1->element(QStringLiteral("ppVariable3"))
        ->setValue(ValorCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA")) - realizado);
}

void TImpAnexo1::ppVariable4Calc()
{
    Money empenhado, liquidado;
    // The expense counterpart: ppVariable6 is the updated appropriation minus what was committed
    // up to the bimester.
    for (int k = 1; k <= b_; ++k) {
        empenhado += ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(k));
        liquidado += ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(k));
    }
    relatorio1->element(QStringLiteral("ppVariable4"))->setValue(empenhado);
    relatorio1->element(QStringLiteral("ppVariable5"))->setValue(liquidado);
    relatorio1->element(QStringLiteral("ppVariable6"))
        ->setValue(ValorCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA")) - empenhado);
}

bool TImpAnexo1::EscrevePlanilha(Planilha& planilha)
{
    const int b = b_;
    const QString aba = QStringLiteral("mod1 6b");
    planilha.selecionaAba(aba);
    // Cell A26 must start with "(-)" for the workbook to be taken as the current version; the
    // ExportaPlanilha lambda ignores the false this returns.
    if (planilha.leTexto(aba, QStringLiteral("A26")).left(3) != QLatin1String("(-)")) {
        ui::dialogs().messageBox(FrmImprime, QStringLiteral("A Planilha selecionada não está na versão Correnta !"),
                                 QStringLiteral("Operação Cancelada."), ui::Icon::Error, ui::Ok);
        // Nothing was shown to the user: close the workbook rather than
        // leave it open in an invisible office.
        planilha.fechaPastaAtiva();
        return false;
    }
    planilha.mostra();

    // Each bimester has two columns starting at D: b=1 writes D and E, b=3 writes H and I ('D' +
    // 4), b=6 writes N and O.
    const QString colBim1 = QString(QChar('D' + 2 * (b - 1)));
    const QString colBim2 = QString(QChar('E' + 2 * (b - 1)));
    auto escreve = [&](ClientDataSet& ds, const QString& anual, const QString& atualizada, const QString& bim1,
                       const QString& bim2) {
        ds.first();
        while (!ds.eof()) {
            const QString id = ds.fieldByName(QStringLiteral("ID")).asString();
            // Revenue and expense rows share kCelulas; an ID not in the table gives no row above 0
            // and is skipped.
            const int linha = anexo::linhaDaPlanilha(kCelulas, id);
            if (linha > 0) {
                // The reducing accounts are written negated.
                const int64_t sinal = id == QLatin1String("00145") ? -1 : 1;
                const QString l = N(linha);
                auto valor = [&](const QString& nome) { return (ValorCampo(ds, nome) * sinal).toDouble(); };
                planilha.escreveNumero(aba, QStringLiteral("B") + l, valor(anual));
                planilha.escreveNumero(aba, QStringLiteral("C") + l, valor(atualizada));
                // The reserve for contingencies has no bimester columns.
                if (id != QLatin1String("00370")) {
                    planilha.escreveNumero(aba, colBim1 + l, valor(bim1));
                    planilha.escreveNumero(aba, colBim2 + l, valor(bim2));
                }
            }
            ds.next();
        }
    };
    escreve(cdsRec, QStringLiteral("PREVISAO_ANUAL"), QStringLiteral("PREVISAO_ATUALIZADA"),
            QStringLiteral("PREVISTO_BIM") + N(b), QStringLiteral("REALIZADO_BIM") + N(b));
    escreve(cdsDes, QStringLiteral("DOTACAO_ANUAL"), QStringLiteral("DOTACAO_ATUALIZADA"),
            QStringLiteral("EMPENHADO_BIM") + N(b), QStringLiteral("LIQUIDADO_BIM") + N(b));
    return true;
}

void TImpAnexo1::ExportaPlanilha()
{
    tce::ExportacaoTCE e;
    // The path comes from the chooser's box at export time, not at the start of the run.
    e.caminho = FrmImprime->Edit1->text();
    e.testeCamara = tce::TesteCamara::MaiusculasCamComAcento;
    e.clnt1 = cliente_;
    e.reacaoCaminho = tce::ReacaoCaminho::MensagemEProcura;
    // The browse action is the chooser's own button handler, run when the path needs a new choice.
    e.procurar = [] { FrmImprime->SpeedButton1Click(); };
    e.mostraAntes = false; // shown only after the version cell A26 passes
    e.dono = FrmImprime;
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    // An empty path or a client that pulaPorCamara skips ends the export before the cover is built
    // or the workbook opened.
    if (e.caminho.isEmpty() || tce::pulaPorCamara(e.testeCamara, e.clnt1))
        return;
    e.capa = tce::capaBimestre(exercicio_, FrmImprime->combomes->currentText());
    tce::ExportaPlanilhaTCE(e);
}

/*
 * Builds Annex 4 ("mod 4"): four work tables (revenues, expenses, and the revenue and expense
 * sides of the regime's financial availability) are loaded from figure files, filled with database
 * sums for the chosen bimester, totalled, printed through relatorio5 and written to the sheet "mod
 * 4". btncalculaClick hands its steps to an AnexoRun as callbacks: gera_receita_despesa_IV fills
 * the revenue and expense rows, TOTALIZA_IV fills the financial rows, then the heading, preview,
 * export and closing of the datasets. The bimester b_ is shared state: every step reads it, and so
 * do the report's calculated fields and the preview hook.
 */
#include "f_ImpAnexo4.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "PassosAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "f_Anexo4.h"
#include "f_Anexos.h"
#include "f_Figura.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The global instance; the destructor resets it only when it points at the object being destroyed.
TImpAnexo4* ImpAnexo4 = nullptr;

// Each work file is paired with its copy and its dataset in run.arquivos.
const QString TImpAnexo4::ArquivoReceita = QStringLiteral("NORVA_Anexo4_Receita.xml");
const QString TImpAnexo4::ArquivoDespesa = QStringLiteral("NORVA_Anexo4_Despesa.xml");
const QString TImpAnexo4::ArquivoReceitaFin = QStringLiteral("NORVA_Anexo4_Receita_Fin.xml");
const QString TImpAnexo4::ArquivoDespesaFin = QStringLiteral("NORVA_Anexo4_Despesa_Fin.xml");
const QString TImpAnexo4::CopiaReceita = QStringLiteral("NORVA_Anexo4_Receita2.xml");
const QString TImpAnexo4::CopiaDespesa = QStringLiteral("NORVA_Anexo4_Despesa2.xml");
const QString TImpAnexo4::CopiaReceitaFin = QStringLiteral("NORVA_Anexo4_Receita_Fin2.xml");
const QString TImpAnexo4::CopiaDespesaFin = QStringLiteral("NORVA_Anexo4_Despesa_Fin2.xml");
// Printed on ppLabel130 when neither RECDIS nor DESDIS has a row with TIPO 'PR'.
const QString TImpAnexo4::SemRegime = QStringLiteral("NÃO POSSUI REGIME PRÓPRIO DE PREVIDÊNCIA!");

namespace {

using anexo::literal;
using anexo::N;
using anexo::S;

// tabelaMedida and chaveMedida keep their defaults here; fonteDespesaLiquidada is the only source
// that sets them.
FonteSoma fonte(const QString& modelo, const QString& tabelas, const QString& medida, const QString& filtro,
                const QString& mes)
{
    FonteSoma f;
    f.modelo = modelo;
    f.tabelas = tabelas;
    f.medida = medida;
    f.filtro = filtro;
    f.mes = mes;
    return f;
}

// Sources of the revenue rows ("f" is RECDIS).
FonteSoma fonteReceitaPrevisao()
{
    // The forecast has no date column (mes is empty), unlike the other revenue sources.
    return fonte(S("select sum(f.totor) as previsao from recdis f where {C}"), S("recdis f"), S("f.totor"), QString(), QString());
}
// Increases and decreases are separate sources, each with its sign test both in the text and as
// filtro. calculaReceitas requests both into PREVISAO_ATUALIZADA, so the negative sum lowers that
// field.
FonteSoma fonteReceitaAlteracao(bool aumentos)
{
    const QString sinal = aumentos ? S("a.valor>0") : S("a.valor<0");
    const QString nome = aumentos ? S("atualmais") : S("atualmenos");
    return fonte(S("select sum(a.valor) as ") + nome +
                S(" from recalp a inner join recdis f on f.ficha=a.ficha where {C} and ") + sinal +
                S(" and extract(month from a.dtlan)<={ATE}"),
            S("recalp a inner join recdis f on f.ficha=a.ficha"), S("a.valor"), sinal, S("a.dtlan"));
}
// Revenue collected between months {DE} and {ATE}, dated by r.dtlan.
FonteSoma fonteReceitaBimestre()
{
    return fonte(S("select sum(r.varec) as bimestre from receit r inner join recdis f on f.ficha=r.ficha where {C} and "
              "extract(month from r.dtlan)>={DE} and extract(month from r.dtlan)<={ATE}"),
            S("receit r inner join recdis f on f.ficha=r.ficha"), S("r.varec"), QString(), S("r.dtlan"));
}
// Sources of the expense rows ("d" and "f").
FonteSoma fonteDespesaDotacao()
{
    // DESDIS is joined to itself as d and f, so a row condition written with either alias can be
    // used.
    return fonte(S("select sum(d.dotac) as previsao from desdis d inner join desdis f on f.ficha=d.ficha where {C}"),
            S("desdis d inner join desdis f on f.ficha=d.ficha"), S("d.dotac"), QString(), QString());
}
// All appropriation changes, with no split by sign, dated by b.dtlan up to {ATE}.
FonteSoma fonteDespesaAlteracao()
{
    return fonte(S("select sum(b.valor) as atualmais from desald b inner join desdis f on f.ficha=b.ficha inner join desdis d "
              "on f.ficha=d.ficha where {C} and extract(month from b.dtlan)<={ATE}"),
            S("desald b inner join desdis f on f.ficha=b.ficha inner join desdis d on f.ficha=d.ficha"), S("b.valor"),
            QString(), S("b.dtlan"));
}
// FiltroReserva starts the WHERE clause before {C}; FiltroFixoReserva(FiltroReserva) is passed as
// the source's fixed filter.
FonteSoma fonteDespesaLiquidada()
{
    FonteSoma f = fonte(S("select sum(l.vadem) as empliqbimestre from viewliq l inner join despes d on d.pkemp=l.pkemp inner join "
              "desdis f on f.ficha=d.ficha where ") +
                FiltroReserva + S("{C} and extract(month from l.datae)>={DE} and extract(month from l.datae)<={ATE}"),
            S("viewliq l inner join despes d on d.pkemp=l.pkemp inner join desdis f on f.ficha=d.ficha"), S("l.vadem"),
            FiltroFixoReserva(FiltroReserva), S("l.datae"));
    // These name the table and key of the measured column l.vadem, which here comes from the view
    // rather than from DESDIS.
    f.tabelaMedida = S("viewliq l");
    f.chaveMedida = S("l.pkemp");
    return f;
}
// Same reserve filter as the liquidated source, but the months are taken from the commitment date
// d.datae.
FonteSoma fonteDespesaEmpenhada()
{
    return fonte(S("select sum(d.vadem) as empenhadobimestre from despes d inner join desdis f on f.ficha=d.ficha where ") +
                FiltroReserva + S("{C} and extract(month from d.datae)<={ATE} and extract(month from d.datae)>={DE}"),
            S("despes d inner join desdis f on f.ficha=d.ficha"), S("d.vadem"), FiltroFixoReserva(FiltroReserva), S("d.datae"));
}

// Sheet rows of "mod 4" by ID.
using Celula = anexo::CelulaPlanilha;
// ID to row number on "mod 4". linhaDaPlanilha gives 0 for an ID not listed, and EscrevePlanilha
// skips that row. Total rows such as revenue 00090 are therefore never exported.
const Celula kReceitas[] = {{"00010", 12}, {"00020", 13}, {"00030", 14}, {"00040", 15},
                            {"00050", 16}, {"00060", 17}, {"00070", 18}, {"00080", 19}};
// Expense rows 00050 (totals) and 00060 (result) are not listed, so they are not exported.
const Celula kDespesas[] = {{"00010", 24}, {"00020", 25}, {"00030", 26}, {"00040", 27}};
// The revenue and expense financial tables share rows 35 to 42 but are written to different
// columns (C and G).
const Celula kReceitasFin[] = {{"00010", 35}, {"00020", 36}, {"00040", 40}, {"00050", 41}, {"00060", 42}};
const Celula kDespesasFin[] = {{"00010", 35}, {"00020", 36}, {"00050", 40}, {"00060", 41}, {"00070", 42}};

// Moves ds onto the row whose ID equals id and returns false when there is none. Every caller then
// skips that row.
bool localiza(ClientDataSet& ds, const char* id) { return ds.locate(QStringLiteral("ID"), Value(QString::fromLatin1(id))); }

// The rows of the financial availability read from the database, each with
// its statement: "{TIPO}" stands for the row's TIPO in the figure file,
// "{ATE}" for the bimester's last month, "{ANO}" for the fiscal year.
struct TotalFinanceiro {
    // The row ID in the figure file; rows not present in the file are skipped.
    const char* id;
    // A statement with the placeholders {TIPO}, {ATE} and sometimes {ANO}, filled in by
    // TOTALIZA_IV.
    const char* sql;
    const char* coluna; // the statement's result column
    bool noSaldo;       // enters the balance row
    bool soNoFim;       // written at the year's end only (zero before bimester 6)
};
// Revenue side (cdsRecFin, balance row 00030, total row 00070).
const TotalFinanceiro kTotaisReceitaFin[] = {
    // 00010 budget revenue: code group 121, or the regime's TIPO outside the extra-budgetary lines.
    {"00010",
     "Select sum(r.varec) as total from receit r inner join recdis f on f.ficha=r.ficha where ((f.codre like '121%') or "
     "(f.TIPO='{TIPO}') and f.extra='N')   and extract(month from r.dtlan)<={ATE}",
     "total", false, false},
    // 00020 extra-budgetary revenue of the regime's TIPO.
    {"00020",
     "Select sum(varec) as total from receit r left join recdis f on f.ficha=r.ficha where (f.extra='S') and "
     "(f.TIPO='{TIPO}')  and extract(month from r.dtlan)<={ATE}",
     "total", false, false},
    // 00040 opening balance of the regime's cash accounts (31110).
    {"00040",
     "Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco like '31110%') ",
     "Saldo", true, false},
    // 00050 opening balance of its bank accounts (neither 31110 nor 3114).
    {"00050",
     "Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco not like '31110%' and  "
     "descon.balco not like '3114%') ",
     "Saldo", true, false},
    // 00060 opening balance of its investments (3114).
    {"00060",
     "Select sum(saldoinicial) as Saldo  from descon  where descon.tipo='PR' and (descon.balco like '3114%') ",
     "Saldo", true, false},
};
// Expense side (cdsDesFin, balance row 00040, total row 00080).
const TotalFinanceiro kTotaisDespesaFin[] = {
    // 00010 budget payments of the regime's TIPO.
    {"00010",
     "Select sum(v.vapag) as total from viewvapag v inner join desdis f on f.ficha=v.ficha where f.EXTRA='N' and "
     "f.tipo='{TIPO}'  and extract(month from v.dtpag)<={ATE}",
     "total", false, false},
    // 00020 extra-budgetary payments of the regime's TIPO.
    {"00020",
     "Select sum(v.vapag) as total from viewvapag v  inner join desdis f on f.ficha=v.ficha  where (f.tipo='{TIPO}')  "
     "and (f.extra='S')  and extract(month from v.dtpag)<={ATE}",
     "total", false, false},
    // 00030 commitments unpaid on 31 December, budget lines of the regime's TIPO.
    {"00030",
     "Select sum(apagar)AS TOTAL from calcula_apagar('31.12.{ANO}') v inner join desdis on desdis.ficha=v.ficha WHERE "
     "desdis.extra='N' AND DESDIS.tipo='{TIPO}' ",
     "TOTAL", false, true},
    // 00050 cash movement to date of the cash accounts (31110) of the regime's TIPO.
    {"00050",
     "Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco like "
     "'31110%') and (c.tipo='{TIPO}')  and extract(month from o.dtlan)<={ATE}",
     "Total", true, false},
    // 00060 the same of the bank accounts (neither 31110 nor 3114).
    {"00060",
     "Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco not "
     "like '31110%'  and c.balco not like '3114%') and (c.tipo='{TIPO}')  and extract(month from o.dtlan)<={ATE}",
     "Total", true, false},
    // 00070 the same of the investments (3114).
    {"00070",
     "Select sum(o.credi-o.debit) as Total from ordcai o  inner join descon c on c.conta=o.conta  where (c.balco like "
     "'3114%') and (c.tipo='{TIPO}')  and extract(month from o.dtlan)<={ATE}",
     "Total", true, false},
};

} // namespace

// cdsAux runs the single-value queries of consulta and ppLabel130Print on the main connection.
TImpAnexo4::TImpAnexo4(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo4"));
    btncalcula = CriaBotaoCalcula(this, [this] { btncalculaClick(); });
    cdsAux.setConnection(&dm->Conexao);

    // Loaded from the Qt resource; the four work tables feed pipelines 6 to 9.
    relatorio5 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo4.report.xml"));
    relatorio5->bindDataSet(QStringLiteral("ppDBPipeline6"), &cdsRec);
    relatorio5->bindDataSet(QStringLiteral("ppDBPipeline7"), &cdsDes);
    relatorio5->bindDataSet(QStringLiteral("ppDBPipeline8"), &cdsRecFin);
    relatorio5->bindDataSet(QStringLiteral("ppDBPipeline9"), &cdsDesFin);
    // The bimester columns can only be bound after b_ is known, so that is done at preview
    // creation.
    relatorio5->onPreviewFormCreate = [this](Report&) { relatorio5PreviewFormCreate(); };
    // The calculated fields of the two main datasets, read as each row prints.
    auto calcula = [this](const char* nome, Money (TImpAnexo4::*f)()) {
        // Each element calls its member function for every printed row, so the value comes from
        // the dataset's current record.
        relatorio5->element(QString::fromLatin1(nome))->onCalc = [this, f](ReportElement&, Value& v) { v = (this->*f)(); };
    };
    calcula("ACUMULADO", &TImpAnexo4::ACUMULADO);
    calcula("AREALIZAR", &TImpAnexo4::AREALIZAR);
    calcula("EMPACU", &TImpAnexo4::EMPACU);
    calcula("LIQACU", &TImpAnexo4::LIQACU);
    calcula("AEMPENHAR", &TImpAnexo4::AEMPENHAR);
    // Runs the regime queries whenever the label prints.
    relatorio5->element(QStringLiteral("ppLabel130"))->onPrint = [this](ReportElement&) { ppLabel130Print(); };
}

TImpAnexo4::~TImpAnexo4()
{
    if (ImpAnexo4 == this)
        ImpAnexo4 = nullptr;
}

// Shows the text to aoConsultar before running it. Callers treat an empty result as zero through
// value_or(Money()).
std::optional<Money> TImpAnexo4::consulta(const QString& sql, const QString& campo)
{
    if (aoConsultar)
        aoConsultar(sql);
    return SomaUnica(cdsAux, sql, campo);
}

void TImpAnexo4::btncalculaClick()
{
    // The combo index starts at 0, so index 2 gives bimester 3.
    b_ = FrmImprime->combomes->currentIndex() + 1;
    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    // Recreates the Annex 4 figure files in the data folder through dm->cdsXML.
    run.CriaAnexoN = [] { CriaAnexo4(dm->cdsXML, CaminhoDados); };
    run.arquivos = {{ArquivoReceita, CopiaReceita, &cdsRec},
                    {ArquivoDespesa, CopiaDespesa, &cdsDes},
                    {ArquivoReceitaFin, CopiaReceitaFin, &cdsRecFin},
                    {ArquivoDespesaFin, CopiaDespesaFin, &cdsDesFin}};
    run.CalculaLinhas = [this] { gera_receita_despesa_IV(); };
    run.CalculaTotais = [this] { TOTALIZA_IV(); };
    run.EscreveCabecalho = [this] {
        // The client and year are kept for the export callback, which checks the client in
        // pulaPorCamara and builds the cover from the year.
        const Cabecalho c = PreencheCabecalho(FrmImprime->combomes->currentText());
        chave_ = c.chave;
        cliente_ = c.cliente;
        exercicio_ = c.exercicio;
        relatorio5->element(QStringLiteral("PPCLI5"))->setText(c.cliente);
        relatorio5->fileTitle = QStringLiteral("Anexo 4 - ") + c.bimestre;
        relatorio5->element(QStringLiteral("PPMUNI5"))->setText(c.municipio);
        relatorio5->element(QStringLiteral("PPERI5"))->setText(c.periodo);
    };
    run.Visualiza = [this] { relatorio5->preview(); };
    run.ExportaPlanilhaTCE = [this] {
        tce::ExportacaoTCE e;
        e.caminho = FrmImprime->Edit1->text();
        e.testeCamara = tce::TesteCamara::MaiusculasCam;
        e.clnt1 = cliente_;
        e.reacaoCaminho = tce::ReacaoCaminho::Silenciosa;
        e.dono = FrmImprime;
        e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
        // Nothing is exported when the path is empty or pulaPorCamara says so for this client.
        if (e.caminho.isEmpty() || tce::pulaPorCamara(e.testeCamara, e.clnt1))
            return;
        e.capa = tce::capaBimestre(exercicio_, FrmImprime->combomes->currentText());
        tce::ExportaPlanilhaTCE(e);
    };
    // Also closes qrCliente, which TOTALIZA_IV opens to read the year.
    run.FechaDados = [this] {
        cdsAux.close();
        cdsRec.close();
        cdsDes.close();
        cdsRecFin.close();
        cdsDesFin.close();
        dm->qrCliente.close();
    };
    run.executa();
}

QString TImpAnexo4::CondicaoOutras(const QString& tipo)
{
    return QStringLiteral("(f.tipo='") + literal(tipo) + QStringLiteral("'") +
           QStringLiteral(" and f.codre not like '1210.29.01%' ") + QStringLiteral(" and f.codre not like '1210.29.02%' ") +
           QStringLiteral(" and f.codre not like '1210.29.03%' ") + QStringLiteral(" and f.codre not like '13%' ") +
           QStringLiteral(" and f.codre not like '22%' ") + QStringLiteral(" and f.codre not like '9%'  ") +
           QStringLiteral(" and f.codre not like '1210.46%' )");
}

void TImpAnexo4::gera_receita_despesa_IV()
{
    // b_ starts at 0, so a call made without btncalculaClick still gets a bimester from the combo.
    if (b_ < 1 || b_ > 6)
        b_ = FrmImprime->combomes->currentIndex() + 1;
    // The progress maximum covers all four tables. calculaDespesas continues counting from where
    // the revenue rows end.
    MaximoAguarde(cdsRec.recordCount() + cdsDes.recordCount() + cdsRecFin.recordCount() + cdsDesFin.recordCount());
    // Revenues must come first: row 00060 below needs the totals of both steps, and
    // calculaDespesas offsets its progress by the revenue row count.
    calculaReceitas();
    calculaDespesas();

    // Result: revenues minus expenses, column by column.
    if (localiza(cdsDes, "00060")) {
        cdsDes.edit();
        cdsDes.fieldByName(QStringLiteral("DOTACAO_ANUAL")).setAsMoney(previsao_ - dotacao_);
        cdsDes.fieldByName(QStringLiteral("DOTACAO_ATUALIZADA")).setAsMoney(atualizada_ - dotAtualizada_);
        for (int i = 1; i <= 6; ++i) {
            cdsDes.fieldByName(QStringLiteral("EMPENHADO_BIM") + N(i)).setAsMoney(realizado_[i] - empenhado_[i]);
            cdsDes.fieldByName(QStringLiteral("LIQUIDADO_BIM") + N(i)).setAsMoney(realizado_[i] - liquidado_[i]);
        }
        cdsDes.post();
    }
}

// Two passes over cdsRec: the first registers each row's requests, executa sends them, and the
// second adds the sums into the rows and builds the totals for row 00090.
void TImpAnexo4::calculaReceitas()
{
    const int b = b_;
    SomasLinhas somas(dm->Conexao);
    somas.somas.aoConsultar = aoConsultar;
    // fonte returns the index that pede uses to name the source.
    const int fPrev = somas.fonte(fonteReceitaPrevisao());
    const int fMais = somas.fonte(fonteReceitaAlteracao(true));
    const int fMenos = somas.fonte(fonteReceitaAlteracao(false));
    const int fBim = somas.fonte(fonteReceitaBimestre());

    // Rows with a condition ask for their sums; the "28" rows take theirs
    // from TIPO (the stored one only has to be there).
    std::vector<bool> calcula;
    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next()) {
        const int linha = cdsRec.recNo();
        const QString filtro = cdsRec.fieldByName(QStringLiteral("FILTRO")).asString();
        calcula.push_back(!filtro.trimmed().isEmpty());
        if (!calcula.back())
            continue;
        // For "28" rows, defineOrigem gets 0 instead of figura::kTamanhoFiltro as its third
        // argument.
        const bool outras = cdsRec.fieldByName(QStringLiteral("RECEITA")).asString().startsWith(QLatin1String("28"));
        const QString c = outras ? CondicaoOutras(cdsRec.fieldByName(QStringLiteral("TIPO")).asString()) : filtro;
        somas.somas.defineOrigem(ArquivoReceita, cdsRec.fieldByName(QStringLiteral("ID")).asString(),
                                 outras ? 0 : figura::kTamanhoFiltro);
        // The updated forecast is the annual one (typed + database) plus
        // the changes up to the bimester.
        somas.pede(linha, QStringLiteral("PREVISAO_ANUAL"), fPrev, c);
        somas.pede(linha, QStringLiteral("PREVISAO_ATUALIZADA"), fPrev, c);
        // The month range is 1 to 2b, so bimester 3 covers months 1 to 6.
        somas.pede(linha, QStringLiteral("PREVISAO_ATUALIZADA"), fMais, c, 1, 2 * b);
        somas.pede(linha, QStringLiteral("PREVISAO_ATUALIZADA"), fMenos, c, 1, 2 * b);
        somas.pedeBimestres(linha, QStringLiteral("REALIZADO_BIM"), fBim, c, b);
    }
    somas.executa();

    // Reset on every run, so a second run does not add onto the first.
    previsao_ = atualizada_ = Money();
    for (Money& m : realizado_)
        m = Money();
    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next()) {
        AvancaAguarde(cdsRec.recNo());
        // Rows without FILTRO keep their typed values and stay out of the totals.
        if (!calcula[size_t(cdsRec.recNo() - 1)])
            continue;
        cdsRec.edit();
        // A typed updated forecast is not kept.
        cdsRec.fieldByName(QStringLiteral("PREVISAO_ATUALIZADA")).setAsMoney(ValorCampo(cdsRec, QStringLiteral("PREVISAO_ANUAL")));
        somas.acrescenta(cdsRec, cdsRec.recNo());
        previsao_ += ValorCampo(cdsRec, QStringLiteral("PREVISAO_ANUAL"));
        atualizada_ += ValorCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA"));
        // Only bimesters 1 to b are added; later entries stay zero.
        for (int i = 1; i <= b; ++i)
            realizado_[i] += ValorCampo(cdsRec, QStringLiteral("REALIZADO_BIM") + N(i));
        cdsRec.post();
    }

    // Total row: the sums of the calculated rows only.
    if (localiza(cdsRec, "00090")) {
        cdsRec.edit();
        cdsRec.fieldByName(QStringLiteral("PREVISAO_ANUAL")).setAsMoney(previsao_);
        cdsRec.fieldByName(QStringLiteral("PREVISAO_ATUALIZADA")).setAsMoney(atualizada_);
        for (int i = 1; i <= 6; ++i)
            cdsRec.fieldByName(QStringLiteral("REALIZADO_BIM") + N(i)).setAsMoney(realizado_[i]);
        cdsRec.post();
    }
}

// The same two-pass scheme as calculaReceitas, ending with totals row 00050.
void TImpAnexo4::calculaDespesas()
{
    const int b = b_;
    SomasLinhas somas(dm->Conexao);
    somas.somas.aoConsultar = aoConsultar;
    const int fDot = somas.fonte(fonteDespesaDotacao());
    const int fAlt = somas.fonte(fonteDespesaAlteracao());
    const int fLiq = somas.fonte(fonteDespesaLiquidada());
    const int fEmp = somas.fonte(fonteDespesaEmpenhada());

    std::vector<bool> calcula;
    for (cdsDes.first(); !cdsDes.eof(); cdsDes.next()) {
        const int linha = cdsDes.recNo();
        const QString c = cdsDes.fieldByName(QStringLiteral("FILTRO")).asString();
        calcula.push_back(!c.trimmed().isEmpty());
        if (!calcula.back())
            continue;
        somas.somas.defineOrigem(ArquivoDespesa, cdsDes.fieldByName(QStringLiteral("ID")).asString(), figura::kTamanhoFiltro);
        // The initial appropriation is added to both the typed annual and
        // the typed updated appropriation.
        somas.pede(linha, QStringLiteral("DOTACAO_ANUAL"), fDot, c);
        somas.pede(linha, QStringLiteral("DOTACAO_ATUALIZADA"), fDot, c);
        somas.pede(linha, QStringLiteral("DOTACAO_ATUALIZADA"), fAlt, c, 1, 2 * b);
        // Bimester i covers months 2i-1 to 2i, for example months 5 and 6 when i is 3.
        for (int i = b; i >= 1; --i) {
            somas.pede(linha, QStringLiteral("LIQUIDADO_BIM") + N(i), fLiq, c, 2 * i - 1, 2 * i);
            somas.pede(linha, QStringLiteral("EMPENHADO_BIM") + N(i), fEmp, c, 2 * i - 1, 2 * i);
        }
    }
    somas.executa();

    dotacao_ = dotAtualizada_ = Money();
    for (int i = 0; i <= 6; ++i)
        empenhado_[i] = liquidado_[i] = Money();
    // The expense progress continues after the revenue rows.
    const int antes = cdsRec.recordCount();
    for (cdsDes.first(); !cdsDes.eof(); cdsDes.next()) {
        AvancaAguarde(antes + cdsDes.recNo());
        if (!calcula[size_t(cdsDes.recNo() - 1)])
            continue;
        cdsDes.edit();
        somas.acrescenta(cdsDes, cdsDes.recNo());
        dotacao_ += ValorCampo(cdsDes, QStringLiteral("DOTACAO_ANUAL"));
        dotAtualizada_ += ValorCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA"));
        for (int i = 1; i <= b; ++i) {
            liquidado_[i] += ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(i));
            empenhado_[i] += ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(i));
        }
        cdsDes.post();
    }

    // Row 00050 holds the expense totals that gera_receita_despesa_IV subtracts.
    if (localiza(cdsDes, "00050")) {
        cdsDes.edit();
        cdsDes.fieldByName(QStringLiteral("DOTACAO_ANUAL")).setAsMoney(dotacao_);
        cdsDes.fieldByName(QStringLiteral("DOTACAO_ATUALIZADA")).setAsMoney(dotAtualizada_);
        for (int i = 1; i <= 6; ++i) {
            cdsDes.fieldByName(QStringLiteral("EMPENHADO_BIM") + N(i)).setAsMoney(empenhado_[i]);
            cdsDes.fieldByName(QStringLiteral("LIQUIDADO_BIM") + N(i)).setAsMoney(liquidado_[i]);
        }
        cdsDes.post();
    }
}

void TImpAnexo4::TOTALIZA_IV()
{
    const int b = b_;
    // The last month of the bimester as text, for example "8" when b is 4.
    const QString ate = N(2 * b);

    // Writes `valor` into the bimester-b column of row `id` (when present),
    // replacing what the working copy holds.
    auto grava = [b](ClientDataSet& ds, const QString& coluna, const char* id, Money valor) {
        // A row missing from the file is skipped silently.
        if (!localiza(ds, id))
            return;
        ds.edit();
        ds.fieldByName(coluna + N(b)).setAsMoney(valor);
        ds.post();
    };
    // The rows of `totais` present in the file, each from its statement,
    // then the balance row (`idSaldo`) and the total row (`idTotal`).
    auto totaliza = [&](ClientDataSet& ds, const QString& coluna, const auto& totais, const char* idSaldo,
                        const char* idTotal, const QString& ano) {
        Money geral, saldo;
        for (const TotalFinanceiro& t : totais) {
            if (!localiza(ds, t.id))
                continue;
            QString sql = QString::fromLatin1(t.sql);
            // The revenue side passes an empty ano; none of its statements contains {ANO}.
            sql.replace(QStringLiteral("{ATE}"), ate).replace(QStringLiteral("{ANO}"), ano);
            // TIPO comes from the figure file: it enters the text as a literal.
            sql.replace(QStringLiteral("{TIPO}"), literal(ds.fieldByName(QStringLiteral("TIPO")).asString()));
            // Unpaid commitments are written at the year's end only: before
            // it their query is not even sent.
            const Money v = (t.soNoFim && b != 6) ? Money() : consulta(sql, QString::fromLatin1(t.coluna)).value_or(Money());
            grava(ds, coluna, t.id, v);
            geral += v;
            if (t.noSaldo)
                saldo += v;
        }
        grava(ds, coluna, idSaldo, saldo);
        grava(ds, coluna, idTotal, geral);
    };

    // The revenue side writes REALIZADO_BIM; the expense side below writes REALIZADA_BIM, and the
    // preview hook binds to the same names.
    totaliza(cdsRecFin, QStringLiteral("REALIZADO_BIM"), kTotaisReceitaFin, "00030", "00070", QString());
    // Opened here for its MEXER field, which fills {ANO} in the date of the unpaid-commitments
    // query. FechaDados closes it.
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    totaliza(cdsDesFin, QStringLiteral("REALIZADA_BIM"), kTotaisDespesaFin, "00040", "00080",
             cli.fieldByName(QStringLiteral("MEXER")).asString());
}

// Sums REALIZADO_BIM up to b_ on the row being printed.
Money TImpAnexo4::ACUMULADO() { return SomaBimestres(cdsRec, QStringLiteral("REALIZADO_BIM"), b_); }
// Example: updated forecast 1650 with 400 collected so far gives 1250 still to collect.
Money TImpAnexo4::AREALIZAR() { return ValorCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA")) - ACUMULADO(); }
Money TImpAnexo4::EMPACU() { return SomaBimestres(cdsDes, QStringLiteral("EMPENHADO_BIM"), b_); }
Money TImpAnexo4::LIQACU() { return SomaBimestres(cdsDes, QStringLiteral("LIQUIDADO_BIM"), b_); }
Money TImpAnexo4::AEMPENHAR() { return ValorCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA")) - EMPACU(); }

// Points the current-bimester elements at the column of b_; for example, b_=3 binds
// REALIZADO_BIM3.
void TImpAnexo4::relatorio5PreviewFormCreate()
{
    const QString b = N(b_);
    relatorio5->element(QStringLiteral("ppmes1rec"))->setDataField(QStringLiteral("REALIZADO_BIM") + b);
    relatorio5->element(QStringLiteral("ppmes1emp"))->setDataField(QStringLiteral("EMPENHADO_BIM") + b);
    relatorio5->element(QStringLiteral("ppmes1liq"))->setDataField(QStringLiteral("LIQUIDADO_BIM") + b);
    relatorio5->element(QStringLiteral("ppDBText62"))->setDataField(QStringLiteral("REALIZADO_BIM") + b);
    relatorio5->element(QStringLiteral("ppDBText60"))->setDataField(QStringLiteral("REALIZADA_BIM") + b);
}

void TImpAnexo4::ppLabel130Print()
{
    // Closing before the new text makes the new statement run. Closing afterwards leaves cdsAux
    // closed for the next query.
    auto temLinha = [this](const QString& sql) {
        if (aoConsultar)
            aoConsultar(sql);
        cdsAux.close();
        cdsAux.setCommandText(sql);
        cdsAux.open();
        const bool tem = !cdsAux.isEmpty();
        cdsAux.close();
        return tem;
    };
    // The DESDIS query is sent only when RECDIS has no TIPO 'PR' row.
    const bool regime = temLinha(QStringLiteral("select * from RECDIS WHERE TIPO='PR'")) ||
                        temLinha(QStringLiteral("select * from DESDIS WHERE TIPO='PR'"));
    // The label is empty when the regime exists, and shows SemRegime otherwise.
    relatorio5->element(QStringLiteral("ppLabel130"))->setText(regime ? QString() : SemRegime);
}

// Selects the sheet "mod 4", then writes each dataset's mapped rows. The bimester columns come
// from b_, and the year columns come from SomaBimestres over all six bimesters.
void TImpAnexo4::EscrevePlanilha(Planilha& planilha)
{
    const int b = b_;
    const QString aba = QStringLiteral("mod 4");
    planilha.selecionaAba(aba);
    // Forecast and appropriation columns are written as plain numbers through numero; bimester
    // values go through moeda.
    auto numero = [&](const QString& col, int linha, Money v) { planilha.escreveNumero(aba, col + N(linha), v.toDouble()); };
    auto moeda = [&](const QString& col, int linha, Money v) { planilha.escreveMoeda(aba, col + N(linha), v); };
    const QString B = N(b);

    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next()) {
        const int l = anexo::linhaDaPlanilha(kReceitas, cdsRec.fieldByName(QStringLiteral("ID")).asString());
        if (!l)
            continue;
        numero(QStringLiteral("C"), l, ValorCampo(cdsRec, QStringLiteral("PREVISAO_ANUAL")));
        numero(QStringLiteral("D"), l, ValorCampo(cdsRec, QStringLiteral("PREVISAO_ATUALIZADA")));
        moeda(QStringLiteral("E"), l, ValorCampo(cdsRec, QStringLiteral("REALIZADO_BIM") + B));
        // Sums all six bimester columns, whereas the report's ACUMULADO stops at b_.
        moeda(QStringLiteral("F"), l, SomaBimestres(cdsRec, QStringLiteral("REALIZADO_BIM"), 6));
    }
    for (cdsDes.first(); !cdsDes.eof(); cdsDes.next()) {
        const int l = anexo::linhaDaPlanilha(kDespesas, cdsDes.fieldByName(QStringLiteral("ID")).asString());
        if (!l)
            continue;
        numero(QStringLiteral("B"), l, ValorCampo(cdsDes, QStringLiteral("DOTACAO_ANUAL")));
        numero(QStringLiteral("C"), l, ValorCampo(cdsDes, QStringLiteral("DOTACAO_ATUALIZADA")));
        moeda(QStringLiteral("D"), l, ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + B));
        moeda(QStringLiteral("E"), l, SomaBimestres(cdsDes, QStringLiteral("EMPENHADO_BIM"), 6));
        moeda(QStringLiteral("F"), l, ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + B));
        moeda(QStringLiteral("G"), l, SomaBimestres(cdsDes, QStringLiteral("LIQUIDADO_BIM"), 6));
    }
    // The financial revenue rows go to column C and the financial expense rows to column G, on
    // shared row numbers.
    for (cdsRecFin.first(); !cdsRecFin.eof(); cdsRecFin.next()) {
        const int l = anexo::linhaDaPlanilha(kReceitasFin, cdsRecFin.fieldByName(QStringLiteral("ID")).asString());
        if (l)
            moeda(QStringLiteral("C"), l, ValorCampo(cdsRecFin, QStringLiteral("REALIZADO_BIM") + B));
    }
    for (cdsDesFin.first(); !cdsDesFin.eof(); cdsDesFin.next()) {
        const int l = anexo::linhaDaPlanilha(kDespesasFin, cdsDesFin.fieldByName(QStringLiteral("ID")).asString());
        if (l)
            moeda(QStringLiteral("G"), l, ValorCampo(cdsDesFin, QStringLiteral("REALIZADA_BIM") + B));
    }
}

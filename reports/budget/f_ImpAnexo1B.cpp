#include "f_ImpAnexo1B.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "FormAnexo.h"
#include "NORVAPrincipal.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "dialogs.h"
#include "f_Anexo1B.h"
#include "f_Anexos.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TImpAnexo1B* ImpAnexo1B = nullptr;

const QString TImpAnexo1B::ArquivoReceita = QStringLiteral("NORVA_Anexo1B_Receita.xml");
const QString TImpAnexo1B::ArquivoDespesa = QStringLiteral("NORVA_Anexo1B_Despesa.xml");
const QString TImpAnexo1B::CopiaReceita = QStringLiteral("NORVA_Anexo1B_Receita2.xml");
const QString TImpAnexo1B::CopiaDespesa = QStringLiteral("NORVA_Anexo1B_Despesa2.xml");
const QString TImpAnexo1B::CodigoTotais = QStringLiteral("0900.00");
const QString TImpAnexo1B::CodigoAdmDireta = QStringLiteral("0100.00");

namespace {

using anexo::N;

const QString kVA = QStringLiteral("VA");

// Line numbers of the requests: revenue lines by their record number,
// expense lines after them; the percentage base before them.
constexpr int kDespesa = 1000000;
constexpr int kBase = 0;

FonteSoma fonteReceitas()
{
    FonteSoma f;
    f.modelo = QStringLiteral("select sum(R.VAREC) as bimestre from RECEIT R  INNER JOIN RECDIS F ON F.FICHA=R.FICHA  INNER JOIN "
                              "VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO WHERE {C} and extract(month from "
                              "R.DTLAN)>={DE} and extract(month from R.DTLAN)<={ATE}");
    f.tabelas = QStringLiteral("RECEIT R INNER JOIN RECDIS F ON F.FICHA=R.FICHA INNER JOIN VINCODIGO V ON "
                               "V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO");
    f.medida = QStringLiteral("R.VAREC");
    f.mes = QStringLiteral("R.DTLAN");
    return f;
}

// Commitments join the resource link of the commitment itself.
FonteSoma fonteEmpenhos()
{
    FonteSoma f;
    f.modelo = QStringLiteral("SELECT SUM(D.VADEM) AS BIMESTRE FROM DESPES D INNER JOIN DESDIS F ON F.FICHA=D.FICHA INNER JOIN "
                              "VINCODIGO V ON V.VINGRUPO=D.VINGRUPO AND V.VINCODIGO=D.VINCODIGO  WHERE ") +
               FiltroReserva + QStringLiteral("{C} and extract(month from d.datae)>={DE} and extract(month from d.datae)<={ATE}");
    f.tabelas = QStringLiteral("DESPES D INNER JOIN DESDIS F ON F.FICHA=D.FICHA INNER JOIN VINCODIGO V ON "
                               "V.VINGRUPO=D.VINGRUPO AND V.VINCODIGO=D.VINCODIGO");
    f.medida = QStringLiteral("D.VADEM");
    f.filtro = FiltroFixoReserva(FiltroReserva);
    f.mes = QStringLiteral("D.DATAE");
    return f;
}

// Liquidations join the resource link of the budget line.
FonteSoma fonteLiquidacoes()
{
    FonteSoma f;
    f.modelo = QStringLiteral("select sum(L.vadem) as empliqbimestre from viewliq L  INNER JOIN DESPES D ON D.PKEMP=L.PKEMP  "
                              "INNER JOIN DESDIS F ON F.FICHA=D.FICHA  INNER JOIN VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND "
                              "V.VINCODIGO=F.VINCODIGO WHERE ") +
               FiltroReserva + QStringLiteral("{C} and extract(month from L.DATAE)>={DE} and extract(month from L.DATAE)<={ATE}");
    f.tabelas = QStringLiteral("VIEWLIQ L INNER JOIN DESPES D ON D.PKEMP=L.PKEMP INNER JOIN DESDIS F ON F.FICHA=D.FICHA "
                               "INNER JOIN VINCODIGO V ON V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO");
    f.medida = QStringLiteral("L.VADEM");
    f.filtro = FiltroFixoReserva(FiltroReserva);
    f.mes = QStringLiteral("L.DATAE");
    return f;
}

// The totals line is told by its code, not by its ID: with nine or more
// entities an organ's line shares the totals line's ID "00100", and looking
// the totals up by ID could overwrite that organ's figures.
bool achaTotais(ClientDataSet& ds, const QString& campoCodigo)
{
    return ds.locate(QStringList{campoCodigo, QStringLiteral("TITULO")},
                     {Value(TImpAnexo1B::CodigoTotais), Value(QStringLiteral("TI"))});
}

} // namespace

QString TImpAnexo1B::condicaoEntidade(const QString& codigo, bool despesa)
{
    if (codigo == CodigoAdmDireta)
        return despesa ? QStringLiteral(" (F.EXTRA='N') AND ((V.CLASSE<>'A') or (V.CLASSE IS NULL)) ")
                       : QStringLiteral(" (F.EXTRA='N') AND ((V.CLASSE<>'A') or (V.CLASSE IS NULL))");
    // The code is the entity number (the figure file holds it with two
    // digits); only its digits reach the statement.
    bool ok = false;
    const int empresa = codigo.trimmed().toInt(&ok);
    if (!ok)
        throw DataSetError(QStringLiteral("Código de órgão inválido no anexo por poderes e órgãos: \"%1\"").arg(codigo).toStdString());
    return QStringLiteral(" (F.EXTRA='N') AND (V.EMPRESA=") + N(empresa) + QStringLiteral(") ");
}

TImpAnexo1B::TImpAnexo1B(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo1B"));
    btncalcula = BotaoDoAnexo(this, QStringLiteral("btncalcula"), QStringLiteral("Calcula"), [this] { btncalculaClick(); });

    RELATORIO2 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo1B.report.xml"));
    RELATORIO2->bindDataSet(QStringLiteral("ppDBPipeline3"), &cdsRec);
    // One routine sets the eight variables; it runs on the first one's
    // calculation and the others keep what it set.
    RELATORIO2->element(QStringLiteral("ppVariable1"))->onCalc = [this](ReportElement&, Value& v) {
        ppVariable1Calc();
        v = RELATORIO2->element(QStringLiteral("ppVariable1"))->value;
    };
}

TImpAnexo1B::~TImpAnexo1B()
{
    if (ImpAnexo1B == this)
        ImpAnexo1B = nullptr;
}

void TImpAnexo1B::btncalculaClick()
{
    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    run.preparaDentroDoAguarde = true;
    run.CriaAnexoN = [] { CriaAnexo1B(dm->cdsXML, CaminhoDados); };
    run.arquivos = {{ArquivoReceita, CopiaReceita, &cdsRec}, {ArquivoDespesa, CopiaDespesa, &cdsDes}};
    b_ = FrmImprime->combomes->currentIndex() + 1;
    run.CalculaLinhas = [this] { CalculaLinhas(); };
    run.CalculaTotais = [this] { CalculaTotais(); };
    run.EscreveCabecalho = [this] {
        cabecalho_ = CabecalhoDoRelatorio(*RELATORIO2, QStringLiteral("PPCLI2"), QStringLiteral("PPMUNI2"), QStringLiteral("PERI2"));
        RELATORIO2->fileTitle = QStringLiteral("Anexo 1B - ") + cabecalho_.bimestre;
    };
    run.Visualiza = [this] {
        cdsRec.first();
        RELATORIO2->preview();
    };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    run.FechaDados = [this] {
        dm->cdsAux.close();
        dm->qrCliente.close();
        cdsRec.close();
        cdsDes.close();
    };
    run.executa();
}

void TImpAnexo1B::gera_receita_despesa_tcm01B()
{
    b_ = FrmImprime->combomes->currentIndex() + 1;
    CriaAnexo1B(dm->cdsXML, CaminhoDados);
    CopiaArquivoTrabalho(CaminhoDados, {ArquivoReceita, CopiaReceita, &cdsRec});
    CopiaArquivoTrabalho(CaminhoDados, {ArquivoDespesa, CopiaDespesa, &cdsDes});
    CalculaLinhas();
    CalculaTotais();
}

void TImpAnexo1B::CalculaLinhas()
{
    if (b_ < 1 || b_ > 6)
        b_ = FrmImprime->combomes->currentIndex() + 1;
    const int b = b_;
    cdsRec.setIndexFieldNames(QStringLiteral("ID"));
    const int nRec = cdsRec.recordCount();
    MaximoAguarde(nRec + cdsDes.recordCount());

    SomasLinhas somas(dm->Conexao);
    somas.somas.aoConsultar = aoConsultar;
    const int rec = somas.fonte(fonteReceitas());
    const int emp = somas.fonte(fonteEmpenhos());
    const int liq = somas.fonte(fonteLiquidacoes());
    auto valor = [](ClientDataSet& ds) { return ds.fieldByName(QStringLiteral("TITULO")).asString() == kVA; };

    // The percentage column's base, the municipality's revenue from January
    // to the end of the bimester (every receipt of a budget line outside
    // the extra-budgetary ones), comes with the lines' sums in the same
    // reading of the receipts; what the join with the resource links adds or
    // leaves out is set right by CalculaTotais.
    somas.pede(kBase, QStringLiteral("BASE"), rec, QStringLiteral("F.EXTRA='N'"), 1, 2 * b);
    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next())
        if (valor(cdsRec))
            somas.pedeBimestres(cdsRec.recNo(), QStringLiteral("ARRECADADA_BIM"), rec,
                                condicaoEntidade(cdsRec.fieldByName(QStringLiteral("RECEITA")).asString(), false), b);
    for (cdsDes.first(); !cdsDes.eof(); cdsDes.next()) {
        if (!valor(cdsDes))
            continue;
        const QString cond = condicaoEntidade(cdsDes.fieldByName(QStringLiteral("DESPESA")).asString(), true);
        for (int k = b; k >= 1; --k) {
            somas.pede(kDespesa + cdsDes.recNo(), QStringLiteral("EMPENHADO_BIM") + N(k), emp, cond, 2 * k - 1, 2 * k);
            somas.pede(kDespesa + cdsDes.recNo(), QStringLiteral("LIQUIDADO_BIM") + N(k), liq, cond, 2 * k - 1, 2 * k);
        }
    }
    somas.executa();
    baseDasLinhas_ = somas.parcelas(kBase).front().valor;

    // The running sums of the totals line take the database amounts only.
    Money arrecadada[7], empenhado[7], liquidado[7];
    auto acumula = [&](const std::vector<SomasLinhas::Parcela>& parcelas) {
        for (const auto& p : parcelas) {
            const int k = p.campo.right(1).toInt();
            if (p.campo.startsWith(QLatin1String("ARRECADADA")))
                arrecadada[k] += p.valor;
            else if (p.campo.startsWith(QLatin1String("EMPENHADO")))
                empenhado[k] += p.valor;
            else
                liquidado[k] += p.valor;
        }
    };
    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next()) {
        AvancaAguarde(cdsRec.recNo());
        if (!valor(cdsRec))
            continue;
        // Posting may move the line within the ID order; the record number
        // read before the edit names its requests.
        const int linha = cdsRec.recNo();
        cdsRec.edit();
        somas.acrescenta(cdsRec, linha);
        cdsRec.post();
        acumula(somas.parcelas(linha));
    }
    for (cdsDes.first(); !cdsDes.eof(); cdsDes.next()) {
        AvancaAguarde(nRec + cdsDes.recNo());
        if (!valor(cdsDes))
            continue;
        const int linha = kDespesa + cdsDes.recNo();
        cdsDes.edit();
        somas.acrescenta(cdsDes, linha);
        cdsDes.post();
        acumula(somas.parcelas(linha));
    }

    for (auto [ds, campo] : {std::pair{&cdsRec, QStringLiteral("RECEITA")}, std::pair{&cdsDes, QStringLiteral("DESPESA")}}) {
        if (!achaTotais(*ds, campo))
            continue;
        ds->edit();
        for (int k = 1; k <= 6; ++k) {
            if (ds == &cdsRec) {
                ds->fieldByName(QStringLiteral("ARRECADADA_BIM") + N(k)).setAsMoney(arrecadada[k]);
            } else {
                ds->fieldByName(QStringLiteral("EMPENHADO_BIM") + N(k)).setAsMoney(empenhado[k]);
                ds->fieldByName(QStringLiteral("LIQUIDADO_BIM") + N(k)).setAsMoney(liquidado[k]);
            }
        }
        ds->post();
    }
}

void TImpAnexo1B::CalculaTotais()
{
    // The base of the percentage column, the same for every line: the sum
    // of the receipts of the budget lines with EXTRA = 'N' up to the end of
    // the bimester. The lines' own reading of the receipts gave it through
    // the join with the resource links, where a receipt counts once per
    // link of its budget line; the budget lines whose link is missing or
    // not single add here what makes each of their receipts count exactly
    // once. Their receipts are reached from them through the index, so this
    // reads no other receipt (none at all when every link is single).
    const QString vinculos = QStringLiteral(
        "(SELECT COUNT(*) FROM VINCODIGO V WHERE V.VINGRUPO=F.VINGRUPO AND V.VINCODIGO=F.VINCODIGO)");
    const QString sql = QStringLiteral("SELECT SUM(R.VAREC * (1 - ") + vinculos +
                        QStringLiteral(")) VAREC FROM RECDIS F LEFT JOIN RECEIT R ON R.FICHA=F.FICHA AND "
                                       "EXTRACT(MONTH FROM R.DTLAN)<=") +
                        N(2 * b_) + QStringLiteral(" WHERE F.EXTRA='N' AND ") + vinculos + QStringLiteral("<>1");
    if (aoConsultar)
        aoConsultar(sql);
    receitaTotal_ = baseDasLinhas_ + SomaUnica(dm->qrAtualiza, sql, QStringLiteral("VAREC")).value_or(Money());
}

void TImpAnexo1B::ppVariable1Calc()
{
    const int b = b_;
    Money v[9];
    v[1] = ValorCampo(cdsRec, QStringLiteral("ARRECADADA_BIM") + N(b));
    for (int k = 1; k <= b; ++k)
        v[2] += ValorCampo(cdsRec, QStringLiteral("ARRECADADA_BIM") + N(k));
    if (cdsDes.locate(QStringLiteral("DESPESA"), Value(cdsRec.fieldByName(QStringLiteral("RECEITA")).asString()))) {
        v[3] = ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(b));
        v[5] = ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(b));
        for (int k = 1; k <= b; ++k) {
            v[4] += ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(k));
            v[6] += ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(k));
        }
    }
    v[7] = v[2] - v[4];
    if (!receitaTotal_.isZero())
        v[8] = (v[7] * 100) / receitaTotal_;
    for (int i = 1; i <= 8; ++i)
        RELATORIO2->element(QStringLiteral("ppVariable") + N(i))->setValue(v[i]);
}

void TImpAnexo1B::EscrevePlanilha(Planilha& planilha)
{
    const int b = b_;
    const QString aba = QStringLiteral("mod1 anexo");
    planilha.selecionaAba(aba);
    for (const char* c : {"A15", "A16", "A17"})
        planilha.escreveTexto(aba, QString::fromLatin1(c), QString());

    int linha = 14;
    bool primeira = true;
    for (cdsRec.first(); !cdsRec.eof(); cdsRec.next()) {
        if (cdsRec.fieldByName(QStringLiteral("TITULO")).asString() != kVA)
            continue;
        int r = 13;
        if (!primeira) {
            r = ++linha;
            planilha.escreveTexto(aba, QStringLiteral("A") + N(r), cdsRec.fieldByName(QStringLiteral("NOME")).asString());
        }
        primeira = false;
        Money arrecadadaAno, empenhadoAno, liquidadoAno, empenhadoBim, liquidadoBim;
        for (int k = 1; k <= 6; ++k)
            arrecadadaAno += ValorCampo(cdsRec, QStringLiteral("ARRECADADA_BIM") + N(k));
        if (cdsDes.locate(QStringLiteral("DESPESA"), Value(cdsRec.fieldByName(QStringLiteral("RECEITA")).asString()))) {
            empenhadoBim = ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(b));
            liquidadoBim = ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(b));
            for (int k = 1; k <= 6; ++k) {
                empenhadoAno += ValorCampo(cdsDes, QStringLiteral("EMPENHADO_BIM") + N(k));
                liquidadoAno += ValorCampo(cdsDes, QStringLiteral("LIQUIDADO_BIM") + N(k));
            }
        }
        const QString l = N(r);
        planilha.escreveMoeda(aba, QStringLiteral("B") + l, ValorCampo(cdsRec, QStringLiteral("ARRECADADA_BIM") + N(b)));
        planilha.escreveMoeda(aba, QStringLiteral("C") + l, arrecadadaAno);
        planilha.escreveMoeda(aba, QStringLiteral("D") + l, empenhadoBim);
        planilha.escreveMoeda(aba, QStringLiteral("E") + l, empenhadoAno);
        planilha.escreveMoeda(aba, QStringLiteral("F") + l, liquidadoBim);
        planilha.escreveMoeda(aba, QStringLiteral("G") + l, liquidadoAno);
    }
}

void TImpAnexo1B::ExportaPlanilha()
{
    ExportaBimestreTCE(cabecalho_, [this](Planilha& p) { EscrevePlanilha(p); });
}

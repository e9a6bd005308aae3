/*
 * Builds Annex 3, the net current revenue. Its work table has fourteen month slots per line: slot
 * k is month e - k of the fiscal year when k < e, otherwise month 12 + e - k of the previous year,
 * with e = 2 × bimester. btncalculaClick reads the bimester and gives AnexoRun these steps in
 * order: ReceitaLiquida, LIQUIDO, the four TOTALIZA calls, the heading, the preview, the results
 * file and the sheet export. ReceitaLiquida queues and runs every sum per database through
 * SomasDoAno and keeps them in somas_. preencheLinha and LIQUIDO then read them back by request
 * handle, and each value in a slot also includes the figure typed in that year's file.
 */
#include "f_ImpAnexo3.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "f_Anexo3.h"
#include "f_Anexos.h"
#include "f_Figura.h"
#include "funcoes.h"
#include "report.h"
#include "spreadsheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <map>

TImpAnexo3* ImpAnexo3 = nullptr;

namespace {

using anexo::N;
// The amount field of slot k: "MES" for slot 0, "MES1".."MES13" after; M(k) names the matching
// month-title field.
QString MES(int k) { return k == 0 ? QStringLiteral("MES") : QStringLiteral("MES") + N(k); }
QString M(int k) { return k == 0 ? QStringLiteral("M") : QStringLiteral("M") + N(k); }

// The receipts of one month, as the table's rows ask for them: the
// statement of each row is its source's text with the row's condition, then
// the month number.
const QString kReceitasEntidade = QStringLiteral(
    "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on "
    "t.EMPRESA = f.EMPRESA where {C} and extract(month from r.dtlan)={DE}");
const QString kReceitasDependentes = QStringLiteral(
    "select sum(r.varec) as varec from receit r  inner join recdis f on f.ficha=r.ficha  inner join tabempresa t on "
    "t.empresa = f.empresa  where {C}  and extract(month from r.dtlan)={DE}");
const QString kReceitasDeducoes =
    QStringLiteral("select sum(r.varec) as varec from receit r  inner join recdis f on f.ficha=r.ficha where {C} and "
                   "extract(month from r.dtlan)={DE}");
const QString kReceitas = QStringLiteral(
    "select sum(r.varec) as varec from receit r inner join recdis f on f.ficha=r.ficha where {C} and extract(month "
    "from r.dtlan)={DE}");
const QString kFundef = QStringLiteral(
    "select sum(varec)as varec from receit inner join recdis on recdis.ficha=receit.ficha where {C} and extract(month "
    "from receit.dtlan)={DE}");
// Used instead of kFundef on the previous year's database; only the column alias differs.
const QString kFundefAnterior = QStringLiteral(
    "select sum(varec)as VADEM from receit inner join recdis on recdis.ficha=receit.ficha where {C} and extract(month "
    "from receit.dtlan)={DE}");

// `linhas`: the FROM text of the budget lines (RECDIS and the tables joined
// to it), `receit` and `ficha`: RECEIT as `tabelas` names it and the
// lines' FICHA. The sums then go line by line, each line's receipts
// reached through their index on FICHA.
FonteSoma fonte(const QString& modelo, const char* tabelas, const char* medida, const char* mes, const char* receit,
                const char* linhas, const char* ficha)
{
    // The fields are filled by position: template, FROM text, measured column, an empty field,
    // then the date column.
    FonteSoma f{modelo, QString::fromLatin1(tabelas), QString::fromLatin1(medida), QString(), QString::fromLatin1(mes)};
    f.tabelaMedida = QString::fromLatin1(receit);
    // The key is built from the last word of the RECEIT text: "receit r" gives "r.ficha", and
    // plain "receit" gives "receit.ficha".
    const QString r = f.tabelaMedida.section(QLatin1Char(' '), -1);
    f.chaveMedida = r + QStringLiteral(".ficha");
    f.tabelasDasLinhas = QString::fromLatin1(linhas);
    f.chaveDasLinhas = QString::fromLatin1(ficha);
    return f;
}

// NFontes sizes SomasDoAno::fontes, so a new source must come before it.
enum Fonte { Entidade, Dependentes, Deducoes, Receitas, Fundef, NFontes };

struct LinhaConsulta {
    const char* id;
    Fonte fonte;
    const char* condicao;
};

// The ten rows filled from the database, in the order they are computed.
const LinhaConsulta kConsultas[] = {
    {"00010", Entidade, "f.codre like '1%' and t.ADM IN ('D') AND T.TIPO <> '2'"},
    {"00030", Entidade, "f.codre like '1%' and t.ADM IN ('I') and t.tipo in ('5')"},
    {"00040", Entidade, "f.codre like '1%' and t.adm in ('I') and t.TIPO IN ('6')"},
    {"00050", Dependentes, "f.codre like '1%' and t.adm in ('I')  and t.tipo not in ('5','6')"},
    {"00080", Deducoes, "f.codre like '171%' and f.tipo='TI' "},
    {"00090", Deducoes,
     "  ((substring(f.codre from 1 for 10) in "
     "('1210.29.07','1210.29.08','1210.29.09','1210.29.10','1210.29.11','1210.29.12'))     or    (f.codre like '12%' "
     "and f.tipo='CS') )"},
    {"00100", Receitas, "  ((f.codre like '1210.46%') or (f.codre like '12%' and f.tipo='CF'))"},
    {"00110", Receitas, "(f.codre like '1724%' and f.tipo='FU')"},
    {"00120", Receitas, "(f.tipo='RP')"},
    {"00130", Receitas, "(f.tipo='OD')"},
};
// These two conditions are asked of the Fundef source every month on both databases, even for a
// chamber, because LIQUIDO reads them with at().
const QString kCondicaoDeducoesFundef = QStringLiteral("(recdis.codre like '97%' OR recdis.codre like '95%')");
const QString kCondicaoReceitaFundef = QStringLiteral("recdis.codre like '1724%'");

// Sheet rows of "mod 3" by line ID.
const anexo::CelulaPlanilha kCelulas[] = {
    {"00010", 12}, {"00030", 14}, {"00040", 15}, {"00050", 16}, {"00080", 19},
    {"00090", 20}, {"00100", 21}, {"00110", 22}, {"00120", 23}, {"00130", 24},
};

// The sums of one database: per source, the requests of each row and month.
struct SomasDoAno {
    explicit SomasDoAno(SqlConnection& c) : somas(c) {}
    SomasAnexo somas;
    // Handles returned by somas.fonte, indexed by Fonte.
    int fontes[NFontes] = {};
    std::map<std::pair<QString, int>, int> linhas; // (ID, month) -> request
    std::map<int, int> deducoes, fundef;           // month -> request
};

} // namespace

struct TImpAnexo3::Somas {
    // Also null until ReceitaLiquida has run, and preencheLinha and LIQUIDO dereference atual
    // without a check.
    std::unique_ptr<SomasDoAno> atual, anterior; // anterior: none when not queried
};

QString TImpAnexo3::ArquivoResultado(const QString& digitoBimestre)
{
    // For example, digit "3" gives "NORVA_RCL3.XML".
    return QStringLiteral("NORVA_RCL") + digitoBimestre + QStringLiteral(".XML");
}

TImpAnexo3::TImpAnexo3(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImpAnexo3"));
    btncalcula = CriaBotaoCalcula(this, [this] { btncalculaClick(); });

    relatorio4 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo3.report.xml"));
    relatorio4->bindDataSet(QStringLiteral("ppDBPipeline5"), &cdsImp);
    relatorio4->element(QStringLiteral("ppVariable1"))->onCalc = [this](ReportElement&, Value& v) {
        v = Value(ppVariable1Calc());
    };
    relatorio4->element(QStringLiteral("ppVariable2"))->onCalc = [this](ReportElement&, Value& v) {
        v = Value(ppVariable2Calc());
    };
}

TImpAnexo3::~TImpAnexo3()
{
    if (ImpAnexo3 == this)
        ImpAnexo3 = nullptr;
}

void TImpAnexo3::btncalculaClick()
{
    const QString texto = FrmImprime->combomes->currentText();
    // The first two characters of the combo text, trimmed, must read as 1..6; otherwise the run
    // throws before anything is touched. digito_ keeps the first character for the heading and the
    // results file name.
    b_ = texto.left(2).trimmed().toInt();
    digito_ = texto.left(1);
    if (b_ < 1 || b_ > 6)
        throw std::invalid_argument(QStringLiteral("'%1' não é um bimestre válido").arg(texto).toStdString());

    AnexoRun run;
    run.dono = this;
    run.pasta = CaminhoDados;
    run.apagaCopias = false; // the typed files are only read
    run.CalculaLinhas = [this] {
        // Seventeen progress steps: 1 and 2 and then 3..11 inside ReceitaLiquida, 12 before
        // LIQUIDO, and 13..16 for the totals.
        MaximoAguarde(17);
        ReceitaLiquida();
        AvancaAguarde(12);
        LIQUIDO();
    };
    run.CalculaTotais = [this] {
        AvancaAguarde(13);
        // The order matters. 00060 sums a range that includes 00020, so 00020 must be written
        // first, and 00300 is built from 00060 and 00140, both computed before it.
        TOTALIZA(QStringLiteral("00020"), QStringLiteral("00030"), QStringLiteral("00050"));
        AvancaAguarde(14);
        TOTALIZA(QStringLiteral("00060"), QStringLiteral("00010"), QStringLiteral("00020"));
        AvancaAguarde(15);
        TOTALIZA(QStringLiteral("00140"), QStringLiteral("00080"), QStringLiteral("00130"));
        AvancaAguarde(16);
        TOTALIZA(QStringLiteral("00300"), QStringLiteral("00060"), QStringLiteral("00140"));
    };
    run.EscreveCabecalho = [this, texto] {
        const Cabecalho c = PreencheCabecalho(texto);
        relatorio4->fileTitle = QStringLiteral("Anexo 3 - ") + c.bimestre;
        cliente_ = c.cliente;
        exercicio_ = c.exercicio;
        relatorio4->element(QStringLiteral("ppcli4"))->setText(c.cliente);
        relatorio4->element(QStringLiteral("ppmuni4"))->setText(c.municipio);
        relatorio4->element(QStringLiteral("pperi4"))
            ->setText(digito_ + QStringLiteral("º BIMESTRE DE ") + AnoExercicio);
        // Month titles of the columns, as the slots hold them.
        const int e = 2 * b_;
        for (int k = 0; k <= 11; ++k)
            relatorio4->element(QStringLiteral("TM") + N(k))->setText(Meses[k < e ? e - k : 12 + e - k]);
    };
    run.Visualiza = [this] { relatorio4->preview(); };
    // Written once the preview has closed, printed or not; a run that
    // failed before the preview never gets here.
    run.GravaResultados = [this] { relatorio4PreviewFormClose(); };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    run.FechaDados = [] { dm->cdsAux.close(); dm->cdsAuxAnt.close(); };
    run.executa();
}

void TImpAnexo3::ReceitaLiquida()
{
    const int e = 2 * b_;

    // 1. The work table.
    cdsImp.close();
    // The table is redefined from scratch on each run, with fourteen pairs of month title and
    // amount.
    cdsImp.clearFieldDefs();
    cdsImp.addFieldDef(QStringLiteral("RECEITA"), FieldType::String, 10);
    cdsImp.addFieldDef(QStringLiteral("NOME"), FieldType::String, 45);
    cdsImp.addFieldDef(QStringLiteral("TIPO"), FieldType::String, 2);
    for (int k = 0; k <= 13; ++k) {
        cdsImp.addFieldDef(M(k), FieldType::String, 12);
        cdsImp.addFieldDef(MES(k), FieldType::Money);
    }
    cdsImp.addFieldDef(QStringLiteral("TITULO"), FieldType::String, 2);
    cdsImp.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
    cdsImp.addFieldDef(QStringLiteral("FILTRO"), FieldType::String, 150);
    cdsImp.createDataSet();

    // 2. Both typed files, the previous year's included, in this year's folder.
    bool ok = false;
    // The previous year's file name and its typed file come from AnoExercicio - 1, so a
    // non-numeric year stops the run here.
    const int ano = AnoExercicio.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' não é um valor inteiro válido").arg(AnoExercicio).toStdString());
    CriaAnexo3(dm->cdsXML, CaminhoDados, AnoExercicio);
    CriaAnexo3(dm->cdsXML, CaminhoDados, N(ano - 1));
    AvancaAguarde(1);

    // 3. One row per line of the year's typed file, in its order.
    const QString arquivo = figura::Caminho(CaminhoDados, QStringLiteral("NORVA_Anexo3_") + AnoExercicio + QStringLiteral(".xml"));
    const QString arquivoAnt = figura::Caminho(CaminhoDados, QStringLiteral("NORVA_Anexo3_") + N(ano - 1) + QStringLiteral(".xml"));
    cdsDig.close();
    cdsDig.loadFromFile(arquivo);
    for (cdsDig.first(); !cdsDig.eof(); cdsDig.next()) {
        cdsImp.append();
        // Only these four fields are copied; the slots are filled later by preencheLinha.
        for (const char* f : {"RECEITA", "NOME", "TITULO", "ID"}) {
            const QString nome = QString::fromLatin1(f);
            cdsImp.fieldByName(nome).setValue(cdsDig.fieldByName(nome).value());
        }
        cdsImp.post();
    }
    cdsDig.close();

    // 4. The typed files stay open for the look-ups.
    cdsDig.loadFromFile(arquivo);
    cdsDig.open();
    cdsDigAnt.close();
    cdsDigAnt.loadFromFile(arquivoAnt);
    cdsDigAnt.open();
    AvancaAguarde(2);

    // 5. Every sum of both years, asked for at once per database: the ten
    // rows (not for a chamber) and the two sums of the FUNDEF rule. The
    // previous year is queried only on its open connection, and not for a
    // chamber.
    const bool anterior = dm->ConexaoAnt.connected() && !EhCamara;
    somas_ = std::make_unique<Somas>();
    auto prepara = [&](SqlConnection& conexao, bool doAnoAnterior) {
        auto s = std::make_unique<SomasDoAno>(conexao);
        if (aoConsultar)
            s->somas.aoConsultar = [this, doAnoAnterior](const QString& sql) { aoConsultar(sql, doAnoAnterior); };
        s->fontes[Entidade] = s->somas.fonte(fonte(
            kReceitasEntidade, "receit r inner join recdis f on f.ficha=r.ficha INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA",
            "r.varec", "r.dtlan", "receit r", "recdis f INNER JOIN TABEMPRESA T on t.EMPRESA = f.EMPRESA", "f.ficha"));
        s->fontes[Dependentes] = s->somas.fonte(fonte(
            kReceitasDependentes,
            "receit r  inner join recdis f on f.ficha=r.ficha  inner join tabempresa t on t.empresa = f.empresa", "r.varec",
            "r.dtlan", "receit r", "recdis f inner join tabempresa t on t.empresa = f.empresa", "f.ficha"));
        s->fontes[Deducoes] = s->somas.fonte(fonte(kReceitasDeducoes, "receit r  inner join recdis f on f.ficha=r.ficha", "r.varec",
                                                   "r.dtlan", "receit r", "recdis f", "f.ficha"));
        s->fontes[Receitas] = s->somas.fonte(fonte(kReceitas, "receit r inner join recdis f on f.ficha=r.ficha", "r.varec", "r.dtlan",
                                                   "receit r", "recdis f", "f.ficha"));
        s->fontes[Fundef] = s->somas.fonte(fonte(doAnoAnterior ? kFundefAnterior : kFundef,
                                                 "receit inner join recdis on recdis.ficha=receit.ficha", "varec", "receit.dtlan",
                                                 "receit", "recdis", "recdis.ficha"));
        // The current year covers months 1..e and the previous year months e-1..12. With e = 6,
        // that is six months plus eight months, one per slot.
        const int de = doAnoAnterior ? e - 1 : 1;
        const int ate = doAnoAnterior ? 12 : e;
        for (int m = de; m <= ate; ++m) {
            // For a chamber no row sums are queued, so its rows hold only the typed figures.
            if (!EhCamara)
                for (const LinhaConsulta& l : kConsultas)
                    s->linhas[{QString::fromLatin1(l.id), m}] =
                        s->somas.pede(s->fontes[l.fonte], QString::fromLatin1(l.condicao), m, m);
            s->deducoes[m] = s->somas.pede(s->fontes[Fundef], kCondicaoDeducoesFundef, m, m);
            s->fundef[m] = s->somas.pede(s->fontes[Fundef], kCondicaoReceitaFundef, m, m);
        }
        s->somas.executa();
        return s;
    };
    somas_->atual = prepara(dm->Conexao, false);
    if (anterior)
        somas_->anterior = prepara(dm->ConexaoAnt, true);

    // Steps 3 to 11 go to the first nine rows; the tenth row advances nothing, because step 12
    // belongs to LIQUIDO.
    int posicao = 3;
    for (const LinhaConsulta& l : kConsultas) {
        preencheLinha(QString::fromLatin1(l.id));
        if (posicao <= 11)
            AvancaAguarde(posicao++);
    }
}

// The fourteen slots of one query row: slot k holds month e - k of the
// fiscal year (k < e) or month 12 + e - k of the previous year (k >= e),
// the database sum plus the figure typed for that month.
void TImpAnexo3::preencheLinha(const QString& id)
{
    const int e = 2 * b_;
    // An ID missing from the typed file leaves the table unchanged.
    if (!cdsImp.locate(QStringLiteral("ID"), Value(id)))
        return;
    const QString receita = cdsImp.fieldByName(QStringLiteral("RECEITA")).asString();
    cdsImp.edit();
    auto preenche = [&](int k, int m, SomasDoAno* s, ClientDataSet& dig) {
        Money v;
        // A null s (no previous-year query) or a row without requests (a chamber) leaves the
        // database part at zero.
        if (s) {
            auto it = s->linhas.find({id, m});
            if (it != s->linhas.end())
                v = s->somas.valor(it->second);
        }
        cdsImp.fieldByName(M(k)).setAsString(Meses[m]);
        // The typed figure is looked up by the line's RECEITA, in the field named by the month in
        // upper case. It is added to the database sum, and a RECEITA absent from the file adds
        // nothing.
        if (dig.locate(QStringLiteral("RECEITA"), Value(receita)))
            v += ValorCampo(dig, MaiusculasAscii(Meses[m]));
        cdsImp.fieldByName(MES(k)).setAsMoney(v);
    };
    // The current year's months fill slots 0..e-1, newest first; the previous year's months fill
    // slots e..13.
    for (int m = e; m >= 1; --m)
        preenche(e - m, m, somas_->atual.get(), cdsDig);
    for (int m = e - 1; m <= 12; ++m)
        preenche(12 + e - m, m, somas_->anterior.get(), cdsDigAnt);
    cdsImp.post();
}

void TImpAnexo3::LIQUIDO()
{
    const int e = 2 * b_;
    if (!cdsImp.locate(QStringLiteral("ID"), Value(QStringLiteral("00110"))))
        return;
    cdsImp.edit();
    // Where the FUNDEF receipts F are positive, the month shows the smaller
    // of F and the deductions D (typed figure included, replaced).
    auto regra = [&](int k, int m, SomasDoAno& s) {
        // The deduction sum is negated before comparing. With deductions of -300 and F = 500, the
        // slot becomes 300; with F = 200 it becomes 200. When F is not positive, the slot keeps
        // what preencheLinha put there.
        const Money D = -s.somas.valor(s.deducoes.at(m));
        const Money F = s.somas.valor(s.fundef.at(m));
        if (F > Money())
            cdsImp.fieldByName(MES(k)).setAsMoney(F <= D ? F : D);
    };
    for (int m = e; m >= 1; --m)
        regra(e - m, m, *somas_->atual);
    // Previous-year slots are changed only when that database was queried; otherwise they keep
    // their typed figures.
    if (somas_->anterior)
        for (int m = e - 1; m <= 12; ++m)
            regra(12 + e - m, m, *somas_->anterior);
    cdsImp.post();
}

void TImpAnexo3::TOTALIZA(const QString& Total, const QString& De, const QString& Ate)
{
    std::array<Money, 14> S{};
    // For 00300 the total is De minus Ate, not a range; when either row is missing, that side
    // counts as zero.
    if (Total == QLatin1String("00300")) {
        if (cdsImp.locate(QStringLiteral("ID"), Value(De)))
            for (int k = 0; k <= 13; ++k)
                S[size_t(k)] = ValorCampo(cdsImp, MES(k));
        if (cdsImp.locate(QStringLiteral("ID"), Value(Ate)))
            for (int k = 0; k <= 13; ++k)
                S[size_t(k)] -= ValorCampo(cdsImp, MES(k));
    } else if (cdsImp.locate(QStringLiteral("ID"), Value(De))) {
        // The ranges follow the table's order, the catalogue's (ascending ID).
        while (!cdsImp.eof()) {
            const QString id = cdsImp.fieldByName(QStringLiteral("ID")).asString();
            // The walk stops at the first ID outside the range or at the end of the table. For
            // example, 00020 sums 00030, 00040 and 00050 together with any ID lying between them.
            if (id < De || id > Ate)
                break;
            for (int k = 0; k <= 13; ++k)
                S[size_t(k)] += ValorCampo(cdsImp, MES(k));
            cdsImp.next();
        }
    }
    // When De was not found, S is still all zeros and is written to Total as such; when Total
    // itself is missing, nothing is written.
    if (!cdsImp.locate(QStringLiteral("ID"), Value(Total)))
        return;
    cdsImp.edit();
    for (int k = 0; k <= 13; ++k)
        cdsImp.fieldByName(MES(k)).setAsMoney(S[size_t(k)]);
    cdsImp.post();
}

Money TImpAnexo3::ppVariable1Calc()
{
    Money v;
    // Slots 0..11 are the twelve months ending with month e: with e = 6, June back to the previous
    // July.
    for (int k = 0; k <= 11; ++k)
        v += ValorCampo(cdsImp, MES(k));
    return v;
}

Money TImpAnexo3::ppVariable2Calc()
{
    Money v;
    // Slots 2..13 are the twelve months ending two months before month e: with e = 6, April back
    // to the previous May.
    for (int k = 2; k <= 13; ++k)
        v += ValorCampo(cdsImp, MES(k));
    return v;
}

void TImpAnexo3::relatorio4PreviewFormClose()
{
    // The whole work table, totals included, is saved under the bimester's file name.
    GravaResultadoGestao(cdsImp, ArquivoResultado(digito_));
}

void TImpAnexo3::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = QStringLiteral("mod 3");
    planilha.selecionaAba(aba);
    // Slot 0 goes to column N and slot 11 to C, so the sheet runs from the oldest month on the
    // left to the newest on N.
    static const char* const kColunas[] = {"N", "M", "L", "K", "J", "I", "H", "G", "F", "E", "D", "C"}; // MES .. MES11
    for (cdsImp.first(); !cdsImp.eof(); cdsImp.next()) {
        const QString id = cdsImp.fieldByName(QStringLiteral("ID")).asString();
        int linha = 0;
        for (const auto& c : kCelulas)
            if (id == QLatin1String(c.id))
                linha = c.linha;
        // Lines without a sheet row in kCelulas, the totals among them, are not exported.
        if (!linha)
            continue;
        const QString l = N(linha);
        for (int k = 0; k <= 11; ++k)
            planilha.escreveNumero(aba, QString::fromLatin1(kColunas[k]) + l, ValorCampo(cdsImp, MES(k)).toDouble());
        Money anterior;
        for (int k = 2; k <= 13; ++k)
            anterior += ValorCampo(cdsImp, MES(k));
        // Column P receives the same sum as ppVariable2, slots 2..13.
        planilha.escreveNumero(aba, QStringLiteral("P") + l, anterior.toDouble());
    }
}

void TImpAnexo3::ExportaPlanilha()
{
    tce::ExportacaoTCE e;
    e.caminho = FrmImprime->Edit1->text();
    e.testeCamara = tce::TesteCamara::MinusculasCamComAcento;
    e.clnt1 = cliente_;
    e.reacaoCaminho = tce::ReacaoCaminho::Silenciosa;
    e.dono = FrmImprime;
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    // An empty path or a client that passes the chamber test ends the export with no message.
    // cliente_ is set only by the heading step, so that step must run first.
    if (e.caminho.isEmpty() || tce::pulaPorCamara(e.testeCamara, e.clnt1))
        return;
    e.capa = tce::capaBimestre(exercicio_, FrmImprime->combomes->currentText());
    tce::ExportaPlanilhaTCE(e);
}

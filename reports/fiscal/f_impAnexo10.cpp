/*
 * Prints the personnel-expense statement, on two report pages, for the twelve months ending with
 * the chosen month. BtnImprimirClick checks the month, fills the heading from qrCliente, sets the
 * global EhExecutivo and drives an AnexoRun. Calcula_Dados makes a working copy of the figure file
 * and adds the previous year's monthly sums into VALOR1–12 and the current year's into VALOR13–24.
 * Totaliza fills the total rows, and TITMeses sets the captions and the two filtered datasets.
 * relatorio1PreviewFormClose, run as the GravaResultados step, saves the bimester-end result file
 * and deletes the copy. ExportaPlanilha writes sheet "Anexo1mod10".
 */
#include "f_impAnexo10.h"

#include "ui_f_impAnexo10.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "TrataErros.h"
#include "dialogs.h"
#include "f_Anexo10.h"
#include "f_Anexos.h"
#include "f_Figura.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <map>

bool EhExecutivo = false;
// Index 0 is empty and the months repeat for 13–24, so Meses24[m_ + j] names column VALOR(m_ + j).
// Example for m_ = 3: Meses24[4] is "Abril" of the previous year and Meses24[15] is "Março".
const QString Meses24[25] = {
    QString(),
    QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"), QStringLiteral("Abril"),
    QStringLiteral("Maio"), QStringLiteral("Junho"), QStringLiteral("Julho"), QStringLiteral("Agosto"),
    QStringLiteral("Setembro"), QStringLiteral("Outubro"), QStringLiteral("Novembro"), QStringLiteral("Dezembro"),
    QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"), QStringLiteral("Abril"),
    QStringLiteral("Maio"), QStringLiteral("Junho"), QStringLiteral("Julho"), QStringLiteral("Agosto"),
    QStringLiteral("Setembro"), QStringLiteral("Outubro"), QStringLiteral("Novembro"), QStringLiteral("Dezembro"),
};

TImpAnexo10* ImpAnexo10 = nullptr;

const QString TImpAnexo10::ArquivoFigura = QStringLiteral("NORVA_ANX10.XML");
const QString TImpAnexo10::ArquivoCopia = QStringLiteral("NORVA_ANX10C.XML");

namespace {

using anexo::N;
// VALOR1–12 hold the previous year and VALOR13–24 the current one, by the offsets used in
// Calcula_Dados.
QString VALOR(int k) { return QStringLiteral("VALOR") + N(k); }

// The first two characters of each item are the month number BtnImprimirClick reads.
const char* const kItens[] = {
    "01 - Janeiro ", "02 - Fevereiro", "03 - Março ",    "04 - Abril",     "05 - Maio ",     "06 - Junho",
    "07 - Julho ",   "08 - Agosto",    "09 - Setembro ", "10 - Outubro ", "11 - Novembro ", "12 - Dezembro",
};

// Expense, revenue and payment sums of one month: the row's condition (or
// the fixed one of the payments) completes the statement.
const QString kDespesa = QStringLiteral(
    "SELECT SUM(VADEM) VADEM FROM DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE EXTRACT(MONTH FROM DATAE)={DE}");
const QString kReceita = QStringLiteral(
    "SELECT SUM(VAREC) VADEM FROM RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA WHERE EXTRACT(MONTH FROM DTLAN)={DE}");
const QString kPagamento = QStringLiteral(
    "SELECT SUM(VAPAG) VADEM FROM VIEWVAPAG H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA WHERE EXTRACT(MONTH FROM DTPAG)={DE}");
// The executive's entity connector leaves the chamber's appropriations out.
const QString kExclusaoCamara =
    QStringLiteral("DESDIS.EMPRESA NOT IN (SELECT TABEMPRESA.EMPRESA FROM TABEMPRESA WHERE TABEMPRESA.TIPO = 2)");
const QString kCondicaoPagamento = QStringLiteral("DESDIS.BALCO LIKE '3236%' ");

// Rows of sheet "Anexo1mod10": executive / legislative.
struct CelulaAnexo10 {
    const char* id;
    int executivo, legislativo;
};
const CelulaAnexo10 kCelulas[] = {
    {"00020", 10, 11}, {"00030", 11, 12}, {"00040", 12, 13}, {"00050", 13, 14}, {"00060", 14, 15},
    {"00070", 15, 16}, {"00080", 16, 17}, {"00090", 17, 18}, {"00120", 20, 21}, {"00130", 21, 22},
    {"00140", 22, 23}, {"00150", 23, 24}, {"00190", 29, 0},  {"00200", 30, 0},  {"00210", 31, 0},
    {"00240", 34, 0},
};

// A run that ends after telling the user why, with nothing more to report.
struct RunInterrompida {};

// Hourglass from here to the end of the scope, whatever happens.
struct Ampulheta {
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Example: "02" gives "NORVA_DP02.XML".
QString TImpAnexo10::ArquivoResultado(const QString& mm) { return QStringLiteral("NORVA_DP") + mm + QStringLiteral(".XML"); }

// Only even months with two digits count: "02" is true, while "2" and "03" are false.
bool TImpAnexo10::FimDeBimestre(const QString& mm)
{
    static const QStringList pares{"02", "04", "06", "08", "10", "12"};
    return pares.contains(mm);
}

// The month list starts with nothing chosen. Errors from BtnImprimirClick reach
// RelataErroAplicacao, and the report's "Totais" and "ppVariable1" take their values from
// TotaisCalc and ppVariable1Calc.
TImpAnexo10::TImpAnexo10(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TImpAnexo10>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ImpAnexo10"));
    combomes = ui->combomes;
    BtnImprimir = ui->BtnImprimir;
    btncancel = ui->btncancel;
    for (const char* i : kItens)
        combomes->addItem(QString::fromUtf8(i));
    combomes->setCurrentIndex(-1);
    btncancel->setAutoDefault(false);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnImprimir, &QPushButton::clicked, this, [this] {
        try {
            BtnImprimirClick();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    });

    relatorio1 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo10.report.xml"));
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline1"), &cdsDP1);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline2"), &cdsDP2);
    relatorio1->element(QStringLiteral("Totais"))->onCalc = [this](ReportElement&, Value& v) { v = Value(TotaisCalc()); };
    relatorio1->element(QStringLiteral("ppVariable1"))->onCalc = [this](ReportElement&, Value& v) {
        v = Value(ppVariable1Calc());
    };
}

TImpAnexo10::~TImpAnexo10()
{
    if (ImpAnexo10 == this)
        ImpAnexo10 = nullptr;
}

// Returned without native conversion or a trailing separator; callers apply paths::toNative
// themselves.
QString TImpAnexo10::pasta() const { return RetornaCaminho(QStringLiteral("D")); }

void TImpAnexo10::BtnImprimirClick()
{
    if (combomes->currentText().trimmed().isEmpty()) {
        ui::dialogs().showMessage(QStringLiteral("Especifique o Mês!"));
        combomes->setFocus();
        return;
    }
    // Example: "03 - Março " gives mm_ "03" and m_ 3.
    mm_ = combomes->currentText().left(2);
    m_ = mm_.toInt();
    // Reset so that flags from an earlier run do not carry over.
    copiaRefeita_ = false;
    anterior_ = false;

    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    Ampulheta ampulheta;

    // Heading of both pages.
    const QString cliente = cli.fieldByName(QStringLiteral("CLNT1")).asString();
    const QString municipio = QStringLiteral("MUNICIPIO: ") + cli.fieldByName(QStringLiteral("CID")).asString();
    auto texto = [&](const char* label, const QString& t) { relatorio1->element(QString::fromLatin1(label))->setText(t); };
    auto doCliente = [&](const char* campoCli) { return cli.fieldByName(QString::fromLatin1(campoCli)).asString(); };
    texto("muni", municipio);
    texto("ppLabel45", municipio);
    texto("cli1", cliente);
    texto("ppLabel41", cliente);
    texto("ppLabel146", doCliente("PREN"));
    texto("ppLabel140", doCliente("PRE"));
    texto("ppLabel148", doCliente("CONN"));
    texto("ppLabel144", doCliente("CON"));
    texto("ppLabel147", doCliente("TESN"));
    texto("ppLabel143", doCliente("TES"));
    // The executive is every client that is not a chamber, by the rule the
    // chooser and the fiscal management report use ("Prefeitura …",
    // "Município …").
    EhExecutivo = !NomeDeCamara(cliente);
    ano_ = cli.fieldByName(QStringLiteral("MEXER")).asString();
    bool ok = false;
    // A year that is not an integer stops the run before anything is computed.
    const int Y = ano_.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' não é um valor inteiro válido").arg(ano_).toStdString());
    // Example for m_ = 3 and Y = 2023: "Abril/2022 a Março/2023". For m_ = 12 both ends fall in Y:
    // "Janeiro/2023 a Dezembro/2023".
    const QString periodo = (EhExecutivo ? QStringLiteral("PODER EXECUTIVO MUNICIPAL - ") : QStringLiteral("PODER LEGISLATIVO MUNICIPAL - ")) +
                            Meses24[m_ + 1] + QStringLiteral("/") + N(m_ == 12 ? Y : Y - 1) + QStringLiteral(" a ") +
                            Meses24[m_ + 12] + QStringLiteral("/") + ano_;
    texto("peri", periodo);
    texto("ppLabel46", periodo);
    relatorio1->fileTitle = QStringLiteral("Despesa com Pessoal - ") + Meses[m_] + QStringLiteral(" de ") + ano_;
    cli.close();

    // The run's own working copy never outlives it (the preview's close
    // deletes it first when the run goes through).
    struct ApagaCopia {
        TImpAnexo10* f;
        ~ApagaCopia() { ApagaArquivoTrabalho(paths::toNative(f->pasta()), {f->copia_}); }
    } apagaCopia{this};
    AnexoRun run;
    run.dono = this;
    run.pasta = pasta();
    run.apagaCopias = false; // the preview's close deletes the working copy
    run.CalculaLinhas = [this] { Calcula_Dados(); };
    run.CalculaTotais = [this] {
        Totaliza();
        TITMeses();
    };
    run.Visualiza = [this] { relatorio1->preview(); };
    run.GravaResultados = [this] { relatorio1PreviewFormClose(); };
    run.ExportaPlanilhaTCE = [this] { ExportaPlanilha(); };
    // Empties the in-memory rows before closing.
    run.FechaDados = [this] {
        if (cdsAnx10.active())
            cdsAnx10.emptyDataSet();
        cdsAnx10.close();
    };
    // Only RunInterrompida is swallowed here; other exceptions reach the button's handler.
    try {
        run.executa();
    } catch (const RunInterrompida&) {
        // The user has been told what to do.
    }
}

// Resets the dataset, orders it by SEQ, applies the filter and then loads the working copy. It
// serves cdsAnx10, cdsDP1 and cdsDP2.
void TImpAnexo10::carregaCopia(ClientDataSet& ds, const QString& filtro)
{
    ds.close();
    ds.setFileName(QString());
    ds.clearFieldDefs();
    ds.setIndexFieldNames(QStringLiteral("SEQ"));
    ds.setFilter(filtro);
    ds.setFiltered(true);
    ds.loadFromFile(paths::toNative(pasta()) + copia_);
}

void TImpAnexo10::Calcula_Dados()
{
    const int Y = ano_.trimmed().toInt();
    // Example: 2023 gives "BRIX2022.FDB".
    const QString anterior = QStringLiteral("BRIX") + N(Y - 1) + QStringLiteral(".FDB");
    const QString dir = paths::toNative(pasta());

    // The figure file, brought up to the catalogue.
    dm->cdsXML.close();
    dm->cdsXML.clearFieldDefs();
    CriaAnexo10(dm->cdsXML, dir);

    // The working copy, made afresh under a name of this run alone.
    ApagaCopiasAbandonadas(dir, ArquivoCopia);
    copia_ = CopiaDaExecucao(ArquivoCopia);
    try {
        CopiaArquivoTrabalho(dir, {ArquivoFigura, copia_, nullptr});
    } catch (const std::exception&) {
        ui::dialogs().showMessage(QStringLiteral("Erro ao Gerar o Relatorio!!!! Tente Novamente, persistindo o Erro entre em "
                                                 "Contato com o Suporte da Tavenor"));
        const QString figura = paths::findNoCase(dir + ArquivoFigura);
        if (figura.isEmpty()) {
            ui::dialogs().showMessage(QStringLiteral("Entre na Digitação - Gestão Fiscal - Anexo 10b para solucionar o Problema"));
            throw RunInterrompida{};
        }
        // Rebuilt from the figure file: typed figures only in this run.
        copiaRefeita_ = true;
        cdsAux.close();
        cdsAux.setFileName(QString());
        cdsAux.clearFieldDefs();
        cdsAux.loadFromFile(figura);
        cdsAux.saveToFile(dir + copia_);
        cdsAux.close();
    }

    // The value rows, in SEQ order, empty months as 0.
    carregaCopia(cdsAnx10, QStringLiteral("TITULO<>'TI'"));
    for (cdsAnx10.first(); !cdsAnx10.eof(); cdsAnx10.next()) {
        cdsAnx10.edit();
        for (int k = 1; k <= 24; ++k)
            if (cdsAnx10.fieldByName(VALOR(k)).isNull())
                cdsAnx10.fieldByName(VALOR(k)).setAsMoney(Money());
        cdsAnx10.post();
    }
    // A rebuilt copy is saved with only its zeros filled in; no database sums are added.
    if (copiaRefeita_) {
        cdsAnx10.saveToFile();
        return;
    }

    // Every sum of a year asked for at once, on its own database: the row's
    // query per calendar month, and the payments of row 00090.
    struct Pedidos {
        std::map<std::pair<QString, int>, int> linha; // (ID, month) -> request
        std::map<int, int> pagamento;                  // month -> request
    };
    // Every request is registered before the single executa, each with month k as both bounds.
    // "VA" rows use the expense source with their FILTRO as it stands. Other rows use the revenue
    // source with a leading "AND " stripped without regard to case, because the template already
    // supplies "AND {C}": "AND X" becomes "X". For the executive the connector puts the chamber
    // exclusion between the month and the row condition.
    auto pede = [&](SomasAnexo& somas, Pedidos& p, bool doAnoAnterior) {
        if (aoConsultar)
            somas.aoConsultar = [this, doAnoAnterior](const QString& sql) { aoConsultar(sql, doAnoAnterior); };
        const QString conector = EhExecutivo ? QStringLiteral(" AND ") + kExclusaoCamara + QStringLiteral(" AND ")
                                             : QStringLiteral(" AND ");
        const QString filtro = EhExecutivo ? kExclusaoCamara : QString();
        const int despesa = somas.fonte({kDespesa + conector + QStringLiteral("{C}"),
                                         QStringLiteral("DESPES H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA"),
                                         QStringLiteral("VADEM"), filtro, QStringLiteral("DATAE")});
        // The revenue row's condition begins with its own AND, right after
        // the month number.
        const int receita = somas.fonte({kReceita + QStringLiteral("AND {C}"),
                                         QStringLiteral("RECEIT INNER JOIN RECDIS ON RECDIS.FICHA=RECEIT.FICHA"),
                                         QStringLiteral("VAREC"), QString(), QStringLiteral("DTLAN")});
        const int pagamento = somas.fonte({kPagamento + conector + QStringLiteral("{C}"),
                                           QStringLiteral("VIEWVAPAG H INNER JOIN DESDIS ON DESDIS.FICHA=H.FICHA"),
                                           QStringLiteral("VAPAG"), filtro, QStringLiteral("DTPAG")});
        for (int k = 1; k <= 12; ++k) {
            for (cdsAnx10.first(); !cdsAnx10.eof(); cdsAnx10.next()) {
                const QString id = cdsAnx10.fieldByName(QStringLiteral("ID")).asString();
                const QString filtroLinha = cdsAnx10.fieldByName(QStringLiteral("FILTRO")).asString();
                somas.defineOrigem(ArquivoFigura, id, figura::kTamanhoFiltroAnexo10);
                if (cdsAnx10.fieldByName(QStringLiteral("TITULO")).asString() == QLatin1String("VA")) {
                    p.linha[{id, k}] = somas.pede(despesa, filtroLinha, k, k);
                } else {
                    QString c = filtroLinha;
                    if (c.startsWith(QLatin1String("AND "), Qt::CaseInsensitive))
                        c = c.mid(4);
                    p.linha[{id, k}] = somas.pede(receita, c, k, k);
                }
            }
            // The payments are requested for every month but added only to row 00090.
            p.pagamento[k] = somas.pede(pagamento, kCondicaoPagamento, k, k);
        }
        somas.executa();
    };
    // Adds onto the value already in the column, so typed figures are kept. Offset 0 fills
    // VALOR1–12 and offset 12 fills VALOR13–24; for k = 3 and offset 12 the value goes to VALOR15,
    // which is March of the current year.
    auto soma = [&](SomasAnexo& somas, Pedidos& p, int deslocamento) {
        for (cdsAnx10.first(); !cdsAnx10.eof(); cdsAnx10.next()) {
            const QString id = cdsAnx10.fieldByName(QStringLiteral("ID")).asString();
            cdsAnx10.edit();
            for (int k = 1; k <= 12; ++k) {
                Money v = ValorCampo(cdsAnx10, VALOR(deslocamento + k)) + somas.valor(p.linha.at({id, k}));
                if (id == QLatin1String("00090"))
                    v += somas.valor(p.pagamento.at(k));
                cdsAnx10.fieldByName(VALOR(deslocamento + k)).setAsMoney(v);
            }
            cdsAnx10.post();
        }
    };

    // The previous fiscal year, when its database can be opened: opened
    // here when the program started without it.
    if (TestaConexao(anterior, QStringLiteral("DA"))) {
        dm->AbreConexaoAnt(anterior);
        SomasAnexo somas(dm->ConexaoAnt);
        Pedidos p;
        pede(somas, p, true);
        soma(somas, p, 0);
        anterior_ = true;
    }
    {
        SomasAnexo somas(dm->Conexao);
        Pedidos p;
        pede(somas, p, false);
        soma(somas, p, 12);
    }
    cdsAnx10.saveToFile();
}

// Removes the filter and skips title rows. Rows with SEQ below 11 add up into 00100, SEQ 11–16
// into 00160 and SEQ 31–33 into 00044, and the values of a "VC" row are kept. Then 00170 = 00100 −
// 00160 and 00250 = 00044 − VC, per column; for example 5000 − 1200 gives 3800. Each total is
// written to the row with its ID, and an ID with no row is skipped.
void TImpAnexo10::Totaliza()
{
    cdsAnx10.setFiltered(false);
    std::map<QString, std::vector<Money>> soma;
    auto acumula = [&](const QString& total) {
        auto& s = soma[total];
        s.resize(25);
        for (int k = 1; k <= 24; ++k)
            s[size_t(k)] += ValorCampo(cdsAnx10, VALOR(k));
    };
    std::vector<Money> vc(25);
    // Set to 24 zeros beforehand, so these totals are written even when no row adds to them.
    for (const char* t : {"00100", "00160", "00044"})
        soma[QString::fromLatin1(t)].resize(25);
    for (cdsAnx10.first(); !cdsAnx10.eof(); cdsAnx10.next()) {
        const QString titulo = cdsAnx10.fieldByName(QStringLiteral("TITULO")).asString();
        if (titulo == QLatin1String("TI"))
            continue;
        const int seq = cdsAnx10.fieldByName(QStringLiteral("SEQ")).asInteger();
        if (seq < 11)
            acumula(QStringLiteral("00100"));
        if (seq > 10 && seq < 17)
            acumula(QStringLiteral("00160"));
        if (seq > 30 && seq < 34)
            acumula(QStringLiteral("00044"));
        if (titulo == QLatin1String("VC"))
            for (int k = 1; k <= 24; ++k)
                vc[size_t(k)] = ValorCampo(cdsAnx10, VALOR(k));
    }
    soma[QStringLiteral("00170")].resize(25);
    soma[QStringLiteral("00250")].resize(25);
    for (int k = 1; k <= 24; ++k) {
        const size_t i = size_t(k);
        soma[QStringLiteral("00170")][i] = soma[QStringLiteral("00100")][i] - soma[QStringLiteral("00160")][i];
        soma[QStringLiteral("00250")][i] = soma[QStringLiteral("00044")][i] - vc[i];
    }
    for (const auto& [id, valores] : soma) {
        if (!cdsAnx10.locate(QStringLiteral("ID"), Value(id)))
            continue;
        cdsAnx10.edit();
        for (int k = 1; k <= 24; ++k)
            cdsAnx10.fieldByName(VALOR(k)).setAsMoney(valores[size_t(k)]);
        cdsAnx10.post();
    }
    cdsAnx10.saveToFile();
}

// j = 1–11 goes to the elements with suffixes 11 down to 1, and j = 12 to the one with no suffix.
// Example for m_ = 3: TMes11 reads "Abril" over VALOR4, and TMes reads "Março" over VALOR15.
// cdsDP1 then holds the rows with SEQ below 30 and cdsDP2 the rest, title rows included.
void TImpAnexo10::TITMeses()
{
    for (int j = 1; j <= 12; ++j) {
        const QString sufixo = j == 12 ? QString() : N(12 - j);
        const QString titulo = Meses24[m_ + j];
        const QString valor = VALOR(m_ + j);
        relatorio1->element(QStringLiteral("TMes") + sufixo)->setText(titulo);
        relatorio1->element(QStringLiteral("TiMes") + sufixo)->setText(titulo);
        relatorio1->element(QStringLiteral("CMes") + sufixo)->setDataField(valor);
        relatorio1->element(QStringLiteral("CiMes") + sufixo)->setDataField(valor);
    }
    carregaCopia(cdsDP1, QStringLiteral("SEQ < 30"));
    carregaCopia(cdsDP2, QStringLiteral("SEQ >29"));
}

// Sums the twelve shown columns of cdsDP1's current row, VALOR(m_+1) to VALOR(m_+12). For m_ = 12
// that is VALOR13–24, the whole current year.
Money TImpAnexo10::TotaisCalc()
{
    Money v;
    for (int k = m_ + 1; k <= m_ + 12; ++k)
        v += ValorCampo(cdsDP1, VALOR(k));
    return v;
}

Money TImpAnexo10::ppVariable1Calc()
{
    Money v;
    for (int k = m_ + 1; k <= m_ + 12; ++k)
        v += ValorCampo(cdsDP2, VALOR(k));
    return v;
}

void TImpAnexo10::relatorio1PreviewFormClose()
{
    const QString dir = paths::toNative(pasta());
    // A run whose working copy had to be rebuilt holds typed figures only:
    // it leaves no result file, so the fiscal management report never takes
    // it for the month's personnel expense.
    if (FimDeBimestre(mm_) && !copiaRefeita_) {
        // Loaded unfiltered and without an index, so the result file gets every row of the copy.
        dm->cdsXML.close();
        dm->cdsXML.setFileName(QString());
        dm->cdsXML.clearFieldDefs();
        dm->cdsXML.setIndexFieldNames(QString());
        dm->cdsXML.setFiltered(false);
        dm->cdsXML.loadFromFile(dir + copia_);
        GravaResultadoGestao(dm->cdsXML, ArquivoResultado(mm_));
        dm->cdsXML.close();
    }
    // The working copy is deleted whether or not a result file was written.
    ApagaArquivoTrabalho(dir, {copia_});
}

// Columns B–M take the twelve shown months. The sheet row follows the row's ID through kCelulas,
// and for a chamber rows mapped to 0 are skipped and cdsDP2 is not written at all.
void TImpAnexo10::EscrevePlanilha(Planilha& planilha)
{
    const QString aba = QStringLiteral("Anexo1mod10");
    planilha.selecionaAba(aba);
    static const char* const kColunas[] = {"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"};
    auto escreve = [&](ClientDataSet& ds) {
        for (ds.first(); !ds.eof(); ds.next()) {
            const QString id = ds.fieldByName(QStringLiteral("ID")).asString();
            int linha = 0;
            for (const auto& c : kCelulas)
                if (id == QLatin1String(c.id))
                    linha = EhExecutivo ? c.executivo : c.legislativo;
            if (!linha)
                continue;
            for (int j = 1; j <= 12; ++j)
                planilha.escreveNumero(aba, QString::fromLatin1(kColunas[j - 1]) + N(linha), ValorCampo(ds, VALOR(m_ + j)).toDouble());
        }
    };
    escreve(cdsDP1);
    if (EhExecutivo)
        escreve(cdsDP2);
}

void TImpAnexo10::ExportaPlanilha()
{
    tce::ExportacaoTCE e;
    e.caminho = FrmImprime ? FrmImprime->Edit1->text() : QString();
    e.testeCamara = tce::TesteCamara::Nenhum;
    // The bimester-end test is passed as the export's condition.
    e.condicao = FimDeBimestre(mm_);
    e.reacaoCaminho = tce::ReacaoCaminho::Mensagem;
    e.dono = this;
    // The cover takes the first four characters of the year, m_ / 2 as the bimester and m_ as the
    // month. Example: m_ = 4 gives "2" and "4", while m_ = 3 gives bimester "1" by integer
    // division.
    e.capa = tce::CapaTCE{ano_.left(4), N(m_ / 2), N(m_)};
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    tce::ExportaPlanilhaTCE(e);
}

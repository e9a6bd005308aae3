#include "f_impAnexo101.h"

#include "ui_f_impAnexo101.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "SomasAnexo.h"
#include "SomasLinhas.h"
#include "TextosAnexo.h"
#include "UnitJustific.h"
#include "dialogs.h"
#include "f_Anexo7.h"
#include "f_AnexoGE.h"
#include "f_Anexos.h"
#include "f_Digitacao.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"
#include "spreadsheet.h"
#include "sqldb.h"
#include "textoerro.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <optional>

int PeriodoGestao = 0;
bool LimiteUltrapassado = false;
Money RCLPeriodo;
Money RCLAnterior;
TForm101* Form101 = nullptr;

const QString TForm101::ArquivoResumo = QStringLiteral("NORVA_ANXGE.XML");
const QString TForm101::ArquivoDigitado = QStringLiteral("NORVA_ANXGED.XML");
const QString TForm101::ArquivoApagar = QStringLiteral("NORVA_APAGAR.XML");

namespace {

const char* const kBimestres[] = {
    "1 - Janeiro - Fevereiro", "2 - Março - Abril",       "3 - Maio -  Junho",
    "4 - Julho - Agosto",      "5 - Setembro - Outubro", "6 - Novembro - Dezembro",
};
const char* const kQuadrimestres[] = {"1 - Janeiro - Abril", "2 - Maio -  Agosto", "3 - Setembro -  Dezembro"};

// The bimester's reserve-commitment exclusion, with the commitment table
// under the alias B (the unpaid-commitments query) or by its own name.
const QString kSemReservaB = QStringLiteral(
    "WHERE (B.TPEM<>'RD') AND (COALESCE(B.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) ");
const QString kSemReservaDespes = QStringLiteral(
    " (DESPES.TPEM<>'RD') AND (COALESCE(DESPES.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) AND ");

using anexo::N;

// Whether the chooser's setting leaves reserve commitments out.
bool excluiReserva() { return !FiltroReserva.trimmed().isEmpty(); }

// The commitments' description (DESPES.PRODU, a text BLOB) as the
// unpaid-commitments statement reads it. Read as a BLOB, each row's text
// costs its own calls to the engine (open, read, close); cast inside the
// statement to a VARCHAR in the column's own character set it comes with
// its row, as the same text (a cast without the character set would
// convert it to the connection's, as slowly as the BLOB). Only for the
// character sets whose text this program decodes itself; any other, or a
// column that is not a text BLOB, goes as it is.
QString descricaoDoEmpenho(SqlConnection& conexao)
{
    const Value nome = conexao.selectValue(QStringLiteral(
        "SELECT TRIM(CS.RDB$CHARACTER_SET_NAME) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "WHERE RF.RDB$RELATION_NAME = 'DESPES' AND RF.RDB$FIELD_NAME = 'PRODU' "
        "AND F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1"));
    const QString conjunto = nome.isNull() ? QString() : nome.toString().trimmed().toUpper();
    // Characters a VARCHAR holds: 32765 bytes.
    int caracteres = 0;
    if (conjunto == QLatin1String("NONE") || conjunto == QLatin1String("WIN1252") || conjunto == QLatin1String("ISO8859_1"))
        caracteres = 32765;
    else if (conjunto == QLatin1String("UTF8"))
        caracteres = 8191;
    if (caracteres == 0)
        return QStringLiteral("B.PRODU");
    return QStringLiteral("CAST(B.PRODU AS VARCHAR(%1) CHARACTER SET %2) AS PRODU").arg(caracteres).arg(conjunto);
}

// value * 100 / base, rounded to four decimals; 0 unless both are above zero.
Money porcentagem(Money valor, Money base)
{
    if (valor <= Money() || base <= Money())
        return Money();
    return (valor * 100) / base;
}

// base * percentage / 100 rounded once to four decimals; 0 unless both are
// above zero.
Money parcela(Money base, Money perc)
{
    if (perc <= Money() || base <= Money())
        return Money();
    const __int128 p = static_cast<__int128>(base.raw()) * perc.raw();
    const __int128 d = static_cast<__int128>(Money::kScale) * 100;
    const __int128 q = (p + d / 2) / d; // both positive: half away from zero
    return Money::fromRaw(static_cast<int64_t>(q));
}

// Loads a file into a dataset with no filter or index of its own.
void carregaArquivo(ClientDataSet& ds, const QString& caminho)
{
    ds.close();
    ds.setFiltered(false);
    ds.setFilter(QString());
    ds.setIndexFieldNames(QString());
    ds.clearFieldDefs();
    ds.loadFromFile(caminho);
    ds.open();
}

struct CelulaGestao {
    const char* id;
    int linha;
    bool camara;
};
// Sheet rows of "mod10 3q" / "mod 10 3q" by row ID.
const CelulaGestao kCelulas[] = {
    {"00020", 14, true},  {"00070", 20, false}, {"00110", 25, false}, {"00190", 30, false},
    {"00230", 35, false}, {"00270", 40, false}, {"00400", 12, false}, {"00410", 14, false},
    {"00430", 15, false}, {"00440", 16, false}, {"00470", 12, false}, {"00480", 14, false},
};

// Rows whose current value is typed figure + a database balance.
struct LinhaSaldo {
    const char* id;
    const char* contas[2];
};
const LinhaSaldo kSaldos[] = {
    {"00150", {"3822", nullptr}}, {"00190", {"3833", "3841"}}, {"00230", {"341", nullptr}}, {"00270", {"3241", nullptr}},
};
const char* const kLimitesDigitados[] = {"00080", "00120", "00160", "00200", "00240", "00280"};
// Every row of the typed file that the computation reads.
const char* const kLinhasDigitadas[] = {"00010", "00020", "00070", "00080", "00110", "00120", "00150",
                                        "00160", "00190", "00200", "00230", "00240", "00270", "00280"};

struct LinhaCaixa {
    const char* id;
    const char* atual;   // prefix of the balance to date
    const char* janeiro; // prefix of the 1 January balance
};
const LinhaCaixa kCaixa[] = {
    {"00400", "3111", "3115"}, {"00410", "3112", "3112"}, {"00420", "3113", "3113"},
    {"00430", "3121", "3121"}, {"00440", "3114", "3114"},
};

const QString kJaneiro = QStringLiteral(
    "SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA  "
    "WHERE EXTRACT(MONTH FROM ORDCAI.DTLAN)=1 AND EXTRACT(DAY FROM ORDCAI.DTLAN)=1");
const QString kCaixaTotal =
    QStringLiteral("SELECT SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON DESCON.CONTA=ORDCAI.CONTA");

QString sqlCaixa(const QString& prefixo)
{
    if (prefixo == QLatin1String("3111"))
        return QStringLiteral("SELECT (SUM(ORDCAI.CREDI)-SUM(ORDCAI.DEBIT)) AS SALDO FROM ORDCAI LEFT JOIN DESCON ON "
                              "DESCON.CONTA=ORDCAI.CONTA WHERE DESCON.BALCO LIKE '3111%'");
    return kCaixaTotal + QStringLiteral(" WHERE DESCON.BALCO LIKE '") + prefixo + QStringLiteral("%'");
}

// Whatever happens in a computation step, the summary is saved as it
// stands and the step's datasets are closed.
class GuardaResumo {
public:
    explicit GuardaResumo(TForm101& f) : f_(f) {}
    ~GuardaResumo()
    {
        try {
            if (f_.cdsGestao.active())
                f_.cdsGestao.saveToFile();
        } catch (...) {
            // the error that ended the step is the one reported
        }
        f_.cdsGestao.close();
        f_.cdsApagar.close();
        dm->cdsAux.close();
    }

private:
    TForm101& f_;
};

// A run that ends after telling the user why: nothing more is shown.
struct RunRecusada {};

// Tells the user why the run cannot go on, and ends it.
[[noreturn]] void recusa(const QString& mensagem)
{
    ui::dialogs().showMessage(mensagem);
    throw RunRecusada{};
}

// Hourglass from here to the end of the scope, whatever happens.
struct Ampulheta {
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
};

// No figure of a municipality comes near a trillion reais: a larger one is
// a spoiled file. Figures below it, twelve months of them and a hundred
// times that for a percentage, all fit the money type.
const Money kMaiorValor = Money::fromUnits(1000000000000LL);

// Figures read from a result file that another report left. A file that
// cannot be read whole, lacks the row read or holds it more than once, or
// holds in a field read something that is not a number, is out of range or
// is empty gives no figure at all: `defeito` then says why, naming the file.
// In a file of typed figures (`digitado`) an empty field is a figure nobody
// typed, 0.
struct Leitura {
    bool ausente = false; // there is no such file
    QString defeito;      // empty when the figures were read
    Money soma;           // of the fields asked
    bool ok() const { return defeito.isEmpty(); }
};

enum class Vazio { Recusado, Zero };

Leitura leResultado(ClientDataSet& ds, const QString& caminho, const QString& id, const QStringList& campos,
                    Vazio vazio = Vazio::Recusado)
{
    Leitura r;
    const QString nome = QDir::toNativeSeparators(caminho);
    if (!QFile::exists(caminho)) {
        r.ausente = true;
        r.defeito = QStringLiteral("O arquivo %1 não foi encontrado").arg(nome);
        return r;
    }
    try {
        carregaArquivo(ds, caminho);
    } catch (const std::exception& e) {
        ds.close();
        r.defeito = QString::fromUtf8(e.what());
        return r;
    }
    struct Fecha {
        ClientDataSet& ds;
        ~Fecha() { ds.close(); }
    } fecha{ds};
    int vezes = 0;
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.fieldByName(QStringLiteral("ID")).asString().trimmed() == id)
            ++vezes;
    if (vezes > 1) {
        r.defeito = QStringLiteral("O arquivo %1 tem a linha %2 %3 vezes").arg(nome, id).arg(vezes);
        return r;
    }
    if (!ds.locate(QStringLiteral("ID"), Value(id))) {
        r.defeito = QStringLiteral("O arquivo %1 não tem a linha %2").arg(nome, id);
        return r;
    }
    Money absolutos;
    for (const QString& c : campos) {
        if (ds.fieldIndex(c) < 0) {
            r.defeito = QStringLiteral("O arquivo %1 não tem o campo %2").arg(nome, c);
            return r;
        }
        const Field f = ds.fieldByName(c);
        const FieldType t = f.type();
        const QString onde = QStringLiteral("O campo %1 da linha %2 do arquivo %3").arg(c, id, nome);
        if (t != FieldType::Money && t != FieldType::Float && t != FieldType::Integer && t != FieldType::LargeInt) {
            r.defeito = onde + QStringLiteral(" não é um valor");
            return r;
        }
        if (f.isNull()) {
            if (vazio == Vazio::Zero)
                continue;
            r.defeito = onde + QStringLiteral(" está vazio");
            return r;
        }
        const double d = f.asFloat();
        if (!std::isfinite(d) || std::fabs(d) > kMaiorValor.toDouble()) {
            r.defeito = onde + QStringLiteral(" tem um valor fora da faixa: ") + f.value().toString();
            return r;
        }
        const Money v = f.asMoney();
        absolutos += v < Money() ? -v : v;
        if (absolutos > kMaiorValor) {
            r.defeito = onde + QStringLiteral(" tem um valor fora da faixa: ") + v.toString();
            return r;
        }
        r.soma += v;
    }
    return r;
}

// Fields "<prefixo><de>" .. "<prefixo><ate>"; "MES0" is "MES".
QStringList campos(const QString& prefixo, int de, int ate)
{
    QStringList r;
    for (int k = de; k <= ate; ++k)
        r << (k == 0 && prefixo == QLatin1String("MES") ? prefixo : prefixo + N(k));
    return r;
}

// Row 00300 of annex 3's revenue table: MES .. MES11, the twelve months
// ending with the table's month.
const QString kLinhaReceita = QStringLiteral("00300");
QStringList camposReceita() { return campos(QStringLiteral("MES"), 0, 11); }

} // namespace

// ===========================================================================
// The dialog
// ===========================================================================

TForm101::TForm101(QWidget* parent) : QDialog(parent), ui(new Ui::TForm101)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form101"));
    Panel11 = ui->Panel11;
    RBim = ui->RBim;
    RQua = ui->RQua;
    PBim = ui->PBim;
    CBim = ui->CBim;
    PQua = ui->PQua;
    combomes = ui->combomes;
    BtnImprimir = ui->BtnImprimir;
    btncancel = ui->btncancel;
    for (const char* b : kBimestres)
        CBim->addItem(QString::fromUtf8(b));
    for (const char* q : kQuadrimestres)
        combomes->addItem(QString::fromUtf8(q));
    CBim->setCurrentIndex(-1);
    combomes->setCurrentIndex(-1);
    // The bimester and four-month boxes take turns in one place, as large
    // as the larger of them: the dialog keeps its size when they switch.
    for (QWidget* w : {static_cast<QWidget*>(PBim), static_cast<QWidget*>(PQua)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    RBim->setChecked(true);
    RBimClick();

    connect(RBim, &QRadioButton::clicked, this, [this] { RBimClick(); });
    connect(RQua, &QRadioButton::clicked, this, [this] { RQuaClick(); });
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnImprimir, &QPushButton::clicked, this, [this] {
        try {
            BtnImprimirClick();
        } catch (const std::exception& e) {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            RelataErroAplicacao(e);
        }
    });

    cdsAux.setConnection(&dm->Conexao);
    relatorio1 = Report::fromResource(QStringLiteral(":/forms/ImpAnexo101.report.xml"));
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline1"), &cdsGestao);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline3"), &cdsGe3);
    relatorio1->bindDataSet(QStringLiteral("ppDBPipeline4"), &cdsGeJus);
    relatorio1->onPreviewFormCreate = [this](Report&) { relatorio1PreviewFormCreate(); };
}

TForm101::~TForm101()
{
    if (Form101 == this)
        Form101 = nullptr;
    delete ui;
}

void TForm101::RBimClick()
{
    PBim->setVisible(true);
    CBim->setVisible(true);
    PQua->setVisible(false);
    combomes->setVisible(false);
}

void TForm101::RQuaClick()
{
    PQua->setVisible(true);
    combomes->setVisible(true);
    PBim->setVisible(false);
    CBim->setVisible(false);
}

bool TForm101::quadrimestral() const { return RQua->isChecked(); }

int TForm101::periodoEscolhido() const
{
    const QString t = (quadrimestral() ? combomes : CBim)->currentText().trimmed();
    return t.isEmpty() ? 0 : t.left(1).toInt();
}

int TForm101::bimestreResultado() const
{
    const int p = PeriodoGestao > 0 ? PeriodoGestao : periodoEscolhido();
    return quadrimestral() ? 2 * p : p;
}

int TForm101::mesResultado() const { return 2 * bimestreResultado(); }

bool TForm101::camara() const
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    return NomeDeCamara(cli.fieldByName(QStringLiteral("CLNT1")).asString());
}

QString TForm101::filtroSecao() const
{
    // Four-month mode: the third period shows the year-end rows. Bimester
    // mode: the sixth bimester (the year's end) shows them, the others not.
    const bool fimDoAno = quadrimestral() ? PeriodoGestao == 3 : PeriodoGestao == 6;
    if (camara_)
        return fimDoAno ? QStringLiteral("(SEQ<7 or SEQ>=30) AND (SEQ<>1)") : QStringLiteral("(SEQ<7 or SEQ=30) AND (SEQ<>1)");
    return fimDoAno ? QStringLiteral("(SEQ<>1)") : QStringLiteral("(SEQ<30) AND (SEQ<>1)");
}

Money TForm101::limiteLegalPessoal(bool camara) { return Money::fromUnits(camara ? 6 : 54); }

Money TForm101::limitePrudencialPessoal(bool camara)
{
    return camara ? Money::fromRaw(57000) : Money::fromRaw(513000);
}

QString TForm101::arquivo(const QString& nome) const
{
    QString p = paths::toNative(CaminhoDados);
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return paths::resolve(p + nome);
}

bool TForm101::existe(const QString& nome) const { return QFile::exists(arquivo(nome)); }

QString TForm101::exercicioTexto() const
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    const QString y = cli.fieldByName(QStringLiteral("MEXER")).asString().trimmed();
    cli.close();
    return y;
}

QString TForm101::arquivoResumo() const { return resumo_.isEmpty() ? arquivo(ArquivoResumo) : resumo_; }

QString TForm101::arquivoApagar() const { return apagar_.isEmpty() ? arquivo(ArquivoApagar) : apagar_; }

QString TForm101::resumoCriado()
{
    if (!QFile::exists(arquivoResumo()))
        CriaResumoGE(dm->cdsXML, arquivoResumo());
    return arquivoResumo();
}

// The run's own files take the place of the data folder's: the unpaid
// commitments, then the summary the report prints.
void TForm101::publicaResultados()
{
    if (!apagar_.isEmpty())
        replaceFileWith(arquivo(ArquivoApagar), apagar_);
    if (!resumo_.isEmpty())
        replaceFileWith(arquivo(ArquivoResumo), resumo_);
}

bool TForm101::periodoVerificado()
{
    if (quadrimestral() && combomes->currentText().trimmed().isEmpty()) {
        ui::dialogs().showMessage(QStringLiteral("Especifique o Quadrimestre!"));
        combomes->setFocus();
        return false;
    }
    if (!quadrimestral() && CBim->currentText().trimmed().isEmpty()) {
        ui::dialogs().showMessage(QStringLiteral("Especifique o Bimestre!"));
        CBim->setFocus();
        return false;
    }
    return true;
}

void TForm101::preencheCabecalhoGestao()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    cliente_ = cli.fieldByName(QStringLiteral("CLNT1")).asString();
    camara_ = camara();
    auto texto = [&](const char* c) { return cli.fieldByName(QString::fromLatin1(c)).asString(); };
    relatorio1->element(QStringLiteral("PPCLI"))->setText(cliente_);
    relatorio1->element(QStringLiteral("PPMUNI"))->setText(QStringLiteral("MUNICIPIO: ") + texto("CID"));
    relatorio1->element(QStringLiteral("PERI"))
        ->setText(camara_ ? QStringLiteral("PODER LEGISLATIVO MUNICIPAL") : QStringLiteral("PODER EXECUTIVO MUNICIPAL"));
    relatorio1->element(QStringLiteral("ppLabel146"))->setText(texto("PREN"));
    relatorio1->element(QStringLiteral("ppLabel140"))->setText(texto("PRE"));
    relatorio1->element(QStringLiteral("ppLabel148"))->setText(texto("CONN"));
    relatorio1->element(QStringLiteral("ppLabel144"))->setText(texto("CON"));
    relatorio1->element(QStringLiteral("ppLabel147"))->setText(texto("TESN"));
    relatorio1->element(QStringLiteral("ppLabel143"))->setText(texto("TES"));
    cli.close();
}

void TForm101::exigeEntradas()
{
    const int bimRes = bimestreResultado();
    const int mesRes = mesResultado();
    // Annex 3's revenue of the same month (executive only).
    if (!camara_) {
        const QString mod3 =
            QStringLiteral("Calcule primeiramente o \"MOD 3 - RECEITA CORRENTE LIQUIDA\" do bimestre ") + N(bimRes);
        const QString rcl = QStringLiteral("NORVA_RCL") + N(bimRes) + QStringLiteral(".XML");
        if (!existe(rcl))
            recusa(mod3);
        const Leitura receita = leResultado(cdsRCL, arquivo(rcl), kLinhaReceita, camposReceita());
        if (!receita.ok())
            recusa(receita.defeito + QStringLiteral(" : ") + mod3);
        carregaArquivo(cdsRCL, arquivo(rcl));
        cdsRCL.setIndexFieldNames(QStringLiteral("ID"));
        cdsRCL.first();
        const QString m = cdsRCL.isEmpty() ? QString() : cdsRCL.fieldByName(QStringLiteral("M")).asString().trimmed();
        cdsRCL.close();
        if (m != Meses[mesRes]) {
            FechaBancosSessao();
            recusa(mod3 + QStringLiteral("º"));
        }
    }
    // The personnel expense of the month, both columns.
    if (!QFile::exists(arquivoPessoal()))
        recusa(QStringLiteral("Calcule primeiramente o \"Anexo 1 - MOD 10 - DESPESAS COM PESSOAL E PREVIDENCIÁRIAS\" do mês ") +
               N(mesRes));
    Devolve_Total_Despesa();
    Devolve_Total_DespesaAnterior();
    Devolve_Total_DespesaINATIVOS();
    Devolve_Total_DespesaINATIVOSAnterior();
    // Annex 5's debt, both columns (a chamber has no annex 5 and prints no debt).
    if (!camara_) {
        Devolve_Total_DIVIDA();
        Devolve_Total_DIVIDA_ANTERIOR();
    }
    // The typed figures, both columns.
    exigeDigitados();
}

// On a large year this takes many seconds: the progress window shows that
// the work goes on, and its "Cancelar" stops it (the run then fails, and the
// data folder keeps the files of the last complete run).
void TForm101::calculaResumo()
{
    const Ampulheta ampulheta;
    MostraAguarde(this, [this] {
        MaximoAguarde(3);
        calcula_restos();
        AvancaAguarde(1);
        CALCULAR();
        AvancaAguarde(2);
        if (existe(ArquivoDigitado))
            CALCULARAnterior();
        else
            CALCULARANTERIOR_INEXISTENTE();
        AvancaAguarde(3);
    });
}

// A net current revenue of zero or below: a chamber is asked to type it (and
// the run goes on); an executive's run ends.
void TForm101::confereReceita()
{
    ClientDataSet ds;
    carregaArquivo(ds, arquivoResumo());
    const bool semReceita = !ds.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))) ||
                            ValorCampo(ds, QStringLiteral("VALOR")) <= Money();
    ds.close();
    if (!semReceita)
        return;
    if (!camara_)
        recusa(QStringLiteral("O valor da RECEITA CORRENTE LIQUIDA do relatorio \"Demonstrativo III\" não foi encontrado! "
                              "Verifique se as receitas foram digitadas!"));
    if (ui::dialogs().messageBox(this,
                                 QStringLiteral("O Valor da RECEITA CORRENTE LIQUIDA do quadrimestre ainda não "
                                                "foi digitado! Deseja digita-lo agora?"),
                                 QStringLiteral("Confirma?"), ui::Icon::Question, ui::Yes | ui::No) == ui::Yes)
        AbreDigitacaoModal(this, QStringLiteral("2- Relatório de Gestão Fiscal"));
}

void TForm101::carregaDadosDoRelatorio()
{
    carregaArquivo(cdsGestao, arquivoResumo());
    cdsGestao.setIndexFieldNames(QStringLiteral("SEQ"));
    cdsGestao.setFilter(filtroSecao());
    cdsGestao.setFiltered(true);
    carregaArquivo(cdsGe3, arquivoResumo());
    cdsGe3.setIndexFieldNames(QStringLiteral("SEQ"));
    cdsGe3.setFilter(QStringLiteral("(SEQ=1)"));
    cdsGe3.setFiltered(true);
    if (!existe(QStringLiteral("NORVA_Anx7Jus.XML"))) {
        ClientDataSet j;
        CriaJustificativaAnexo7(j, CaminhoDados);
    }
}

// A limit of the period exceeded: the justification is asked for. The text
// as it stands afterwards is the one printed.
void TForm101::pedeJustificativa()
{
    if (LimiteUltrapassado) {
        ui::dialogs().showMessage(
            QStringLiteral("Os limites acima foram utrapassados. Deverá ser apresentado uma justificativa."));
        AbreJustificativa(this, 2);
    }
    carregaArquivo(cdsGeJus, arquivo(QStringLiteral("NORVA_Anx7Jus.XML")));
    cdsGeJus.setFilter(QStringLiteral("CODIGO=2"));
    cdsGeJus.setFiltered(true);
}

void TForm101::visualiza()
{
    relatorio1->fileTitle = QStringLiteral("Gestão Fiscal - ") +
                            (quadrimestral() ? combomes : CBim)->currentText().trimmed().left(1) +
                            (quadrimestral() ? QStringLiteral("º quadrimestre de ") : QStringLiteral("º bimestre de ")) +
                            AnoExercicio;
    relatorio1->preview();
}

void TForm101::BtnImprimirClick()
{
    if (!periodoVerificado())
        return;
    LimiteUltrapassado = false;
    PeriodoGestao = periodoEscolhido();

    // Several workstations may run the report on one data folder at once:
    // the run computes on files of its own, which replace the data folder's
    // summary and unpaid commitments only when the computation completes. A
    // run that stops before leaves those of the last complete run as they
    // were; its own files go in any case.
    struct ArquivosDaExecucao {
        TForm101& f;
        const QString resumo, apagar;
        explicit ArquivosDaExecucao(TForm101& form) : f(form), resumo(form.resumo_), apagar(form.apagar_)
        {
            ApagaCopiasAbandonadas(CaminhoDados, ArquivoResumo);
            ApagaCopiasAbandonadas(CaminhoDados, ArquivoApagar);
            f.resumo_ = f.arquivo(CopiaDaExecucao(ArquivoResumo));
            f.apagar_ = f.arquivo(CopiaDaExecucao(ArquivoApagar));
        }
        ~ArquivosDaExecucao()
        {
            QFile::remove(f.resumo_);
            QFile::remove(f.apagar_);
            f.resumo_ = resumo;
            f.apagar_ = apagar;
        }
    } proprios(*this);
    preencheCabecalhoGestao();

    try {
        exigeEntradas();
        calculaResumo();
        confereReceita();
    } catch (const RunRecusada&) {
        return; // the user has been told why
    } catch (const paths::AmbiguousName& e) {
        // A file the run reads, in two letter cases: the message names both.
        ui::dialogs().showMessage(QString::fromUtf8(e.what()));
        return;
    }

    // An error from here on is reported in the run's own words.
    try {
        {
            const Ampulheta ampulheta;
            RECALCULA_VALORES();
            RECALCULA_VALORESAnterior();
            carregaDadosDoRelatorio();
            publicaResultados();
        }
        pedeJustificativa();
        visualiza();
        ExportaPlanilhaTCE();
        cdsGestao.close();
    } catch (const std::exception& e) {
        cdsGestao.close();
        ui::dialogs().showMessage(QStringLiteral("O seguinte erro ocorreu ao gerar o relatório!") + QChar(13) +
                                  QStringLiteral("Erro: ") + QString::fromUtf8(e.what()));
    }
}

void TForm101::relatorio1PreviewFormCreate()
{
    const QString t = (quadrimestral() ? combomes : CBim)->currentText().trimmed();
    relatorio1->element(QStringLiteral("ppLabel3"))
        ->setText(t.left(1) + QStringLiteral("º ") +
                  (quadrimestral() ? QStringLiteral("QUADRIMESTRE") : QStringLiteral("BIMESTRE")));
}

// ===========================================================================
// Inputs
// ===========================================================================

Money TForm101::consulta(const QString& sql)
{
    if (aoConsultar)
        aoConsultar(sql);
    return SomaUnica(cdsAux, sql, QStringLiteral("SALDO")).value_or(Money());
}

void TForm101::calcula_restos()
{
    const int y = exercicioTexto().toInt();
    const int m = mesResultado();
    const QString d = QStringLiteral("%1/%2/%3")
                          .arg(m, 2, 10, QLatin1Char('0'))
                          .arg(UltimoDiaMes(m, y), 2, 10, QLatin1Char('0'))
                          .arg(y, 4, 10, QLatin1Char('0'));
    auto colunas = [](const QString& produ) {
        return QStringLiteral("SELECT A.*,B.DATAE,B.TPEM,B.EVGRUPO,B.EVCODIGO,B.HISTO,B.DOCUM,B.VENCI,") + produ +
               QStringLiteral(",B.IE,B.DTLIQ,B.LICIT,"
                              "B.PROC,B.REQUI,B.NUMLIC, B.CODLO_ANT, B.CFPRO_ANT, B.CATEC_ANT,C.CFPRO,C.CODLO,C.TIPO AS "
                              "TIPOFICHA,C.EXTRA,C.BALCO");
    };
    const QString origem = QStringLiteral(" FROM CALCULA_APAGAR('") + d + QStringLiteral("') A ") +
                           QStringLiteral("INNER JOIN DESPES B ON B.PKEMP=A.PKEMP ") +
                           QStringLiteral("INNER JOIN DESDIS C ON C.FICHA=A.FICHA ") +
                           (excluiReserva() ? kSemReservaB : QString());
    // The rows go to the file ordered by the commitment number (B.NEMPG).
    // That order is made here, not by the engine: sorting these wide rows
    // would take the engine tens of megabytes of this process's memory on a
    // large year. The number comes as an extra last column, left out of the
    // file; the rows wait in a temporary file until all have come.
    // The description is read cast to text and saved as the memo field the
    // BLOB makes; should the engine refuse the cast (a description longer
    // than a VARCHAR holds), the statement goes again with the BLOB.
    const QString produComoTexto = descricaoDoEmpenho(dm->Conexao);
    const QString produ = QStringLiteral("B.PRODU");
    ClientDataSet& aux = dm->cdsAux;
    try {
        salvaApagar(aux, colunas(produComoTexto) + QStringLiteral(",B.NEMPG AS ORDEM_NEMPG") + origem);
    } catch (const SqlError& e) {
        if (produComoTexto == produ || !erros::erroDoComando(e.kind()))
            throw;
        salvaApagar(aux, colunas(produ) + QStringLiteral(",B.NEMPG AS ORDEM_NEMPG") + origem);
    }
}

void TForm101::salvaApagar(ClientDataSet& aux, const QString& sql)
{
    if (aoConsultar)
        aoConsultar(sql);
    aux.close();
    aux.setCommandText(sql);
    // The file's three sums, added up as its rows are written: the same
    // rows, without reading the file back (a query run again after a lost
    // connection adds them up again).
    SomasApagar somas;
    int indices[3] = {-1, -1, -1};
    aux.saveQueryToFileOrdered(arquivoApagar(), [&](const std::vector<FieldDef>& campos, const std::vector<Value>& linha) {
        if (indices[0] < 0) {
            const char* const nomes[3] = {"APAGAR", "NPROCESSADO", "PROCESSADO"};
            for (int k = 0; k < 3; ++k) {
                size_t i = 0;
                while (i < campos.size() && campos[i].name.compare(QLatin1String(nomes[k]), Qt::CaseInsensitive) != 0)
                    ++i;
                if (i == campos.size())
                    throw DataSetError(QStringLiteral("Campo '%1' não encontrado no arquivo %2")
                                           .arg(QLatin1String(nomes[k]), ArquivoApagar)
                                           .toStdString());
                indices[k] = static_cast<int>(i);
            }
        }
        Money* total[3] = {&somas.apagar, &somas.naoProcessado, &somas.processado};
        for (int k = 0; k < 3; ++k)
            if (!linha[size_t(indices[k])].isNull())
                *total[k] += linha[size_t(indices[k])].toMoney();
    }, [&somas] { somas = SomasApagar(); }, {QStringLiteral("PRODU")});
    somasApagar_ = somas;
}

QString TForm101::arquivoPessoal() const
{
    return arquivo(QStringLiteral("NORVA_DP") + QStringLiteral("%1").arg(mesResultado(), 2, 10, QLatin1Char('0')) +
                   QStringLiteral(".XML"));
}

Money TForm101::Devolve_Total_Receita()
{
    const QString b = N(bimestreResultado());
    const QString acao = QStringLiteral("Favor Recalcular a RCL do Bimestre :") + b;
    const Leitura r = leResultado(cdsRCL, arquivo(QStringLiteral("NORVA_RCL") + b + QStringLiteral(".XML")), kLinhaReceita,
                                  camposReceita());
    if (!r.ok())
        recusa(r.ausente ? acao : r.defeito + QStringLiteral(" : ") + acao);
    return r.soma;
}

// The previous year's revenue as annex 3 left it for its sixth bimester;
// without that file (or with a spoiled one), the typed annex-3 figures of
// that year, after a warning.
Money TForm101::Devolve_Total_ReceitaAnterior()
{
    QString anterior = paths::toNative(RetornaCaminho(QStringLiteral("DA")));
    if (!anterior.isEmpty() && !anterior.endsWith(QLatin1Char('/')))
        anterior += QLatin1Char('/');
    const QString rcl6 = paths::resolve(anterior + QStringLiteral("NORVA_RCL6.XML"));
    const Leitura r = leResultado(cdsRCL, rcl6, kLinhaReceita, camposReceita());
    // A revenue below zero is none to divide by: as this year's, the run
    // ends (naming the file) instead of printing it.
    auto exigeNaoNegativa = [](Money receita, const QString& arquivo, const QString& acao) {
        if (receita < Money())
            recusa(QStringLiteral("A RECEITA CORRENTE LIQUIDA do arquivo %1 é negativa: %2 : %3")
                       .arg(QDir::toNativeSeparators(arquivo), receita.formatBr(), acao));
    };
    if (r.ok()) {
        exigeNaoNegativa(r.soma, rcl6,
                         QStringLiteral("favor efetuar o calculo do ultimo Bimestre do Exercicio Anterior."));
        return r.soma;
    }
    const QString aviso =
        QStringLiteral("Atenção: A RCL do Exercicio Anterior não foi calculada, favor efetuar o calculo do ultimo Bimestre "
                       "do Exercicio Anterior. O Relatório será gerado utilizando os dados Digitados da RCL.");
    ui::dialogs().showMessage(r.ausente ? aviso : r.defeito + QStringLiteral(" : ") + aviso);

    const QString ano = N(AnoExercicio.trimmed().toInt() - 1);
    const QString digitado = arquivo(QStringLiteral("NORVA_Anexo3_") + ano + QStringLiteral(".xml"));
    const Leitura d = leResultado(cdsRCL, digitado, kLinhaReceita,
                                  {QStringLiteral("DEZEMBRO"), QStringLiteral("NOVEMBRO"), QStringLiteral("OUTUBRO"),
                                   QStringLiteral("SETEMBRO"), QStringLiteral("AGOSTO"), QStringLiteral("JULHO"),
                                   QStringLiteral("JUNHO"), QStringLiteral("MAIO"), QStringLiteral("ABRIL"),
                                   QStringLiteral("MARCO"), QStringLiteral("FEVEREIRO"), QStringLiteral("JANEIRO")},
                                  Vazio::Zero);
    if (d.ausente)
        return Money(); // nothing typed
    const QString confira = QStringLiteral("Confira a RCL digitada no Anexo 3 de ") + ano +
                            QStringLiteral(" ou calcule o ultimo Bimestre do Exercicio Anterior.");
    if (!d.ok())
        recusa(d.defeito + QStringLiteral(" : ") + confira);
    exigeNaoNegativa(d.soma, digitado, confira);
    return d.soma;
}

// Row `id` of the personnel-expense result of the period's last month:
// the twelve months ending with it (atual) or the previous fiscal year.
Money TForm101::leDespesa(const QString& id, bool atual)
{
    const int m = mesResultado();
    const int de = atual ? m + 1 : 1;
    const Leitura r = leResultado(cdsDP, arquivoPessoal(), id, campos(QStringLiteral("VALOR"), de, de + 11));
    if (!r.ok())
        recusa(r.defeito + QStringLiteral(" : Calcule novamente o Despesa com Pessoal para o Mes ") +
               QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    return r.soma;
}

Money TForm101::Devolve_Total_Despesa() { return leDespesa(QStringLiteral("00170"), true); }
Money TForm101::Devolve_Total_DespesaAnterior() { return leDespesa(QStringLiteral("00170"), false); }
Money TForm101::Devolve_Total_DespesaINATIVOS() { return leDespesa(QStringLiteral("00250"), true); }
Money TForm101::Devolve_Total_DespesaINATIVOSAnterior() { return leDespesa(QStringLiteral("00250"), false); }

// Row 00060 of annex 5's debt copy: bimester B (atual) or the previous
// year's end.
Money TForm101::leDivida(bool atual)
{
    const QString y = exercicioTexto();
    const int b = bimestreResultado();
    const QString nome = QStringLiteral("NORVA_Anexo5_Especificacao_") + y + QStringLiteral("_2.XML");
    const QString rotulo = QStringLiteral(" Bimestre : ") + QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
    const Leitura r = leResultado(cdsDP, arquivo(nome), QStringLiteral("00060"),
                                  {atual ? QStringLiteral("BIM") + N(b) : QStringLiteral("EXERCICIO_ANTERIOR")});
    if (r.ausente)
        recusa(QStringLiteral("O Arquivo NORVA_Anexo5_Especificacao_") + y + QStringLiteral("_2.XML, não foi encontrado") +
               QChar(13) + QStringLiteral("Para obter este resultado Calcule novamente o Anexo 5 do ") + rotulo);
    if (!r.ok())
        recusa(r.defeito + QStringLiteral(" : Calcule novamente o Anexo 5 ") + rotulo);
    return r.soma;
}

Money TForm101::Devolve_Total_DIVIDA() { return leDivida(true); }
Money TForm101::Devolve_Total_DIVIDA_ANTERIOR() { return leDivida(false); }

// One typed figure: row `id` of the typed file, of the period (atual) or
// of the previous year. No file is nothing typed; a file that cannot be read
// whole, lacks the row or holds a figure out of range ends the run, naming
// it, as the results of other reports do.
Money TForm101::leDigitado(const QString& id, bool atual)
{
    const Leitura r = leResultado(cdsDP, arquivo(ArquivoDigitado), id,
                                  {atual ? QStringLiteral("QUAD") + N(PeriodoGestao) : QStringLiteral("ANTERIOR")},
                                  Vazio::Zero);
    if (r.ausente)
        return Money();
    if (!r.ok())
        recusa(r.defeito + QStringLiteral(" : Confira os valores digitados em \"Gestão Fiscal\", anexo 10"));
    return r.soma;
}

void TForm101::exigeDigitados()
{
    if (!quadrimestral() || !existe(ArquivoDigitado))
        return;
    for (const char* id : kLinhasDigitadas)
        for (const bool atual : {true, false})
            leDigitado(QString::fromLatin1(id), atual);
}

Money TForm101::DevolveDadosDigitado(const QString& IdLinha, bool Atual)
{
    if (!quadrimestral())
        return Money();
    if (!existe(ArquivoDigitado))
        CriaAnexoGED(cdsDP, CaminhoDados);
    return leDigitado(IdLinha, Atual);
}

Money TForm101::DevolvePorcentagemDigitado(const QString& IdLinha, bool Atual)
{
    if (!quadrimestral())
        return Money();
    return porcentagem(leDigitado(IdLinha, Atual), Atual ? RCLPeriodo : RCLAnterior);
}

Money TForm101::DevolveDadosBanco(const QString& Conta)
{
    return consulta(QStringLiteral("SELECT SUM(CREDI) - SUM(DEBIT) SALDO FROM CONDIA WHERE BALCO LIKE '") + Conta +
                    QStringLiteral("%' AND EXTRACT(MONTH FROM DATAE)<=") + N(mesResultado()));
}

Money TForm101::DevolveDadosBancoAnterior(const QString& Conta)
{
    return consulta(QStringLiteral("SELECT SUM(CREDI)- SUM(DEBIT) AS SALDO FROM CONDIA WHERE BALCO LIKE '") + Conta +
                    QStringLiteral("%' AND IE IN (1,2,3)"));
}

// ===========================================================================
// Computation
// ===========================================================================

void TForm101::abreResumo()
{
    carregaArquivo(cdsGestao, resumoCriado());
    cdsGestao.setIndexFieldNames(QStringLiteral("SEQ"));
    PeriodoGestao = periodoEscolhido();
    camara_ = camara();
}

// A limit percentage of a negative personnel expense means nothing.
void TForm101::exigePessoalPositivo(Money pessoal)
{
    if (pessoal < Money())
        recusa(QStringLiteral("A Despesa com Pessoal do arquivo %1 com os valores digitados é negativa: %2 : Calcule "
                              "novamente o Despesa com Pessoal para o Mes %3")
                   .arg(QDir::toNativeSeparators(arquivoPessoal()), pessoal.formatBr())
                   .arg(mesResultado(), 2, 10, QLatin1Char('0')));
}

void TForm101::grava(const QString& id, const QString& nome, Money valor)
{
    if (!cdsGestao.locate(QStringLiteral("ID"), Value(id)))
        return;
    cdsGestao.edit();
    cdsGestao.fieldByName(nome).setAsMoney(valor);
    cdsGestao.post();
}

void TForm101::CALCULAR()
{
    // 1. A new summary.
    QFile::remove(arquivoResumo());
    abreResumo();
    const GuardaResumo guarda(*this);

    const QString VALOR = QStringLiteral("VALOR"), PORC = QStringLiteral("PORC"), VALOR1 = QStringLiteral("VALOR1");
    // 3. Net current revenue; the typed limits are percentages of it.
    Money receita = DevolveDadosDigitado(QStringLiteral("00010"), true);
    if (!camara_)
        receita += Devolve_Total_Receita();
    RCLPeriodo = receita;
    grava(QStringLiteral("00010"), VALOR, receita);
    // 4. Personnel expense.
    const Money pessoal = DevolveDadosDigitado(QStringLiteral("00020"), true) + Devolve_Total_Despesa();
    exigePessoalPositivo(pessoal);
    grava(QStringLiteral("00020"), VALOR, pessoal);
    if (receita > Money())
        grava(QStringLiteral("00020"), PORC, (pessoal * 100) / receita);
    // 5. Inactive staff.
    grava(QStringLiteral("00070"), VALOR,
          DevolveDadosDigitado(QStringLiteral("00070"), true) + Devolve_Total_DespesaINATIVOS());
    cdsGestao.saveToFile(QString(), false);
    // 6. Typed limits.
    for (const char* id : kLimitesDigitados)
        grava(QString::fromLatin1(id), PORC, DevolvePorcentagemDigitado(QString::fromLatin1(id), true));
    cdsGestao.saveToFile(QString(), false);
    // 7. Debt (a chamber has no annex 5 and prints no debt) and balances.
    grava(QStringLiteral("00110"), VALOR,
          DevolveDadosDigitado(QStringLiteral("00110"), true) + (camara_ ? Money() : Devolve_Total_DIVIDA()));
    for (const LinhaSaldo& s : kSaldos) {
        const QString id = QString::fromLatin1(s.id);
        Money v = DevolveDadosDigitado(id, true);
        for (const char* c : s.contas)
            if (c)
                v += DevolveDadosBanco(QString::fromLatin1(c));
        grava(id, VALOR, v);
    }
    cdsGestao.saveToFile(QString(), false);
    // 8. Personnel limits.
    grava(QStringLiteral("00040"), PORC, limiteLegalPessoal(camara_));
    grava(QStringLiteral("00030"), PORC, limitePrudencialPessoal(camara_));
    // 9. Cash.
    for (const LinhaCaixa& c : kCaixa) {
        const QString id = QString::fromLatin1(c.id);
        grava(id, VALOR, consulta(sqlCaixa(QString::fromLatin1(c.atual))));
        grava(id, VALOR1, consulta(kJaneiro + QStringLiteral(" AND DESCON.BALCO LIKE '") + QString::fromLatin1(c.janeiro) +
                                   QStringLiteral("%'")));
    }
    grava(QStringLiteral("00450"), VALOR, consulta(kCaixaTotal));
    grava(QStringLiteral("00450"), VALOR1, consulta(kJaneiro));
    // 10. Unpaid commitments: the sums of the file this run wrote.
    const Money apagar = somasApagar_.apagar, naoProcessado = somasApagar_.naoProcessado,
                processado = somasApagar_.processado;
    grava(QStringLiteral("00470"), VALOR, processado);
    grava(QStringLiteral("00480"), VALOR, naoProcessado);
    grava(QStringLiteral("00490"), VALOR, apagar);
    // An inner join: the condition on DESDIS.BALCO leaves out every
    // commitment without its appropriation, as the outer join would, and
    // the engine may then start from the few appropriations of the account
    // instead of looking one up for every commitment.
    const QString restos = QStringLiteral("SELECT SUM(VADEM) AS SALDO FROM DESPES INNER JOIN DESDIS ON DESDIS.FICHA=DESPES.FICHA WHERE") +
                           (excluiReserva() ? kSemReservaDespes : QStringLiteral(" ")) +
                           QStringLiteral("DESDIS.BALCO LIKE '3211%'");
    // The same figure for the three rows: asked once.
    const Money anteriores = consulta(restos);
    for (const char* id : {"00470", "00480", "00490"})
        grava(QString::fromLatin1(id), VALOR1, anteriores);
}

void TForm101::CALCULARAnterior()
{
    abreResumo();
    const GuardaResumo guarda(*this);

    const QString VALOR1 = QStringLiteral("VALOR1"), PORC1 = QStringLiteral("PORC1");
    Money receita = DevolveDadosDigitado(QStringLiteral("00010"), false);
    if (!camara_)
        receita += Devolve_Total_ReceitaAnterior();
    RCLAnterior = receita;
    grava(QStringLiteral("00010"), VALOR1, receita);
    const Money pessoal = DevolveDadosDigitado(QStringLiteral("00020"), false) + Devolve_Total_DespesaAnterior();
    exigePessoalPositivo(pessoal);
    grava(QStringLiteral("00020"), VALOR1, pessoal);
    if (receita > Money())
        grava(QStringLiteral("00020"), PORC1, (pessoal * 100) / receita);
    grava(QStringLiteral("00070"), VALOR1,
          DevolveDadosDigitado(QStringLiteral("00070"), false) + Devolve_Total_DespesaINATIVOSAnterior());
    for (const char* id : kLimitesDigitados)
        grava(QString::fromLatin1(id), PORC1, DevolvePorcentagemDigitado(QString::fromLatin1(id), false));
    grava(QStringLiteral("00110"), VALOR1,
          DevolveDadosDigitado(QStringLiteral("00110"), false) + (camara_ ? Money() : Devolve_Total_DIVIDA_ANTERIOR()));
    for (const LinhaSaldo& s : kSaldos) {
        const QString id = QString::fromLatin1(s.id);
        Money v = DevolveDadosDigitado(id, false);
        for (const char* c : s.contas)
            if (c)
                v += DevolveDadosBancoAnterior(QString::fromLatin1(c));
        grava(id, VALOR1, v);
    }
    grava(QStringLiteral("00040"), PORC1, limiteLegalPessoal(camara_));
    grava(QStringLiteral("00030"), PORC1, limitePrudencialPessoal(camara_));
}

void TForm101::CALCULARANTERIOR_INEXISTENTE()
{
    abreResumo();
    const GuardaResumo guarda(*this);

    const QString VALOR1 = QStringLiteral("VALOR1"), PORC1 = QStringLiteral("PORC1");
    RCLAnterior = DevolveDadosDigitado(QStringLiteral("00010"), false);
    for (const char* id : {"00010", "00020", "00070", "00110", "00150", "00190", "00230", "00270"})
        grava(QString::fromLatin1(id), VALOR1, DevolveDadosDigitado(QString::fromLatin1(id), false));
    for (const char* id : kLimitesDigitados)
        grava(QString::fromLatin1(id), PORC1, DevolvePorcentagemDigitado(QString::fromLatin1(id), false));
    grava(QStringLiteral("00040"), PORC1, limiteLegalPessoal(camara_));
    grava(QStringLiteral("00030"), PORC1, limitePrudencialPessoal(camara_));
}

Money TForm101::retorna_receita()
{
    ClientDataSet ds;
    carregaArquivo(ds, resumoCriado());
    return ds.locate(QStringLiteral("SEQ"), Value(int32_t(1))) ? ValorCampo(ds, QStringLiteral("VALOR")) : Money();
}

Money TForm101::retorna_receitaAnterior()
{
    ClientDataSet ds;
    carregaArquivo(ds, resumoCriado());
    return ds.locate(QStringLiteral("SEQ"), Value(int32_t(1))) ? ValorCampo(ds, QStringLiteral("VALOR1")) : Money();
}

Money TForm101::devolve_porc(Money valor) { return porcentagem(valor, retorna_receita()); }
Money TForm101::devolve_valor(Money p) { return parcela(retorna_receita(), p); }
Money TForm101::devolve_porcAnterior(Money valor) { return porcentagem(valor, retorna_receitaAnterior()); }
Money TForm101::devolve_valorAnterior(Money p) { return parcela(retorna_receitaAnterior(), p); }

void TForm101::RECALCULA_VALORES() { recalcula(true); }
void TForm101::RECALCULA_VALORESAnterior() { recalcula(false); }

// Values from percentages and back, then the excess over each limit.
void TForm101::recalcula(bool atual)
{
    carregaArquivo(cdsGestao, resumoCriado());
    cdsGestao.setIndexFieldNames(QStringLiteral("SEQ"));
    const QString VALOR = atual ? QStringLiteral("VALOR") : QStringLiteral("VALOR1");
    const QString PORC = atual ? QStringLiteral("PORC") : QStringLiteral("PORC1");
    // The column's revenue, as saved by the computation (read once: this
    // pass does not change row 00010).
    const Money receita = atual ? retorna_receita() : retorna_receitaAnterior();

    // Pass 1: value rows.
    for (cdsGestao.first(); !cdsGestao.eof(); cdsGestao.next()) {
        if (cdsGestao.fieldByName(QStringLiteral("TITULO")).asString() != QLatin1String("VA"))
            continue;
        const Money v = ValorCampo(cdsGestao, VALOR);
        const Money p = ValorCampo(cdsGestao, PORC);
        const QString nome = cdsGestao.fieldByName(QStringLiteral("NOME")).asString().trimmed();
        const bool limite = MaiusculasAscii(nome.left(5)) == QLatin1String("LIMIT");
        const QString id = cdsGestao.fieldByName(QStringLiteral("ID")).asString();
        if (!v.isZero() && !limite) {
            cdsGestao.edit();
            cdsGestao.fieldByName(PORC).setAsMoney(porcentagem(v, receita));
            cdsGestao.post();
        } else if (!p.isZero() && id != QLatin1String("00110")) {
            cdsGestao.edit();
            cdsGestao.fieldByName(VALOR).setAsMoney(parcela(receita, p));
            cdsGestao.post();
        }
    }

    // Pass 2: excess rows. The personnel block compares the expense (row
    // 00020) with the legal limit (00040), and also with the prudential
    // limit (00030) for the flag; every other block compares the row just
    // before its legal limit.
    std::vector<std::pair<QString, Money>> valores; // SEQ order
    for (cdsGestao.first(); !cdsGestao.eof(); cdsGestao.next())
        valores.emplace_back(cdsGestao.fieldByName(QStringLiteral("ID")).asString(), ValorCampo(cdsGestao, VALOR));
    auto valorDe = [&](const char* id) {
        for (const auto& [i, v] : valores)
            if (i == QLatin1String(id))
                return v;
        return Money();
    };
    int recno = 1;
    for (cdsGestao.first(); !cdsGestao.eof(); cdsGestao.next(), ++recno) {
        const QString nome = cdsGestao.fieldByName(QStringLiteral("NOME")).asString().trimmed();
        if (MaiusculasAscii(nome.left(12)) != QLatin1String("LIMITE LEGAL") || recno < 2 ||
            recno >= static_cast<int>(valores.size()))
            continue;
        const QString id = cdsGestao.fieldByName(QStringLiteral("ID")).asString();
        const Money L = ValorCampo(cdsGestao, VALOR);
        Money A = valores[recno - 2].second;
        if (id == QLatin1String("00040")) {
            A = valorDe("00020");
            const Money prudencial = valorDe("00030");
            if (atual && prudencial > Money() && A > prudencial)
                LimiteUltrapassado = true;
        }
        cdsGestao.next();
        ++recno;
        cdsGestao.edit();
        if (A > L && L > Money()) {
            if (atual)
                LimiteUltrapassado = true;
            cdsGestao.fieldByName(VALOR).setAsMoney(A - L);
            cdsGestao.fieldByName(PORC).setAsMoney(porcentagem(A - L, receita));
        } else {
            cdsGestao.fieldByName(VALOR).setAsMoney(Money());
            cdsGestao.fieldByName(PORC).setAsMoney(Money());
        }
        cdsGestao.post();
    }
    cdsGestao.saveToFile();
    cdsGestao.close();
}

// ===========================================================================
// Export
// ===========================================================================

void TForm101::EscrevePlanilha(Planilha& p)
{
    const QString aba = camara_ ? QStringLiteral("mod 10 3q") : QStringLiteral("mod10 3q");
    const QString coluna = QString(QChar('E' + 2 * (PeriodoGestao - 1)));
    p.selecionaAba(aba);
    if (cdsGe3.active() && !cdsGe3.isEmpty()) {
        cdsGe3.first();
        p.escreveNumero(aba, QStringLiteral("C11"), ValorCampo(cdsGe3, QStringLiteral("VALOR1")).toDouble());
        p.escreveNumero(aba, coluna + QStringLiteral("11"), ValorCampo(cdsGe3, QStringLiteral("VALOR")).toDouble());
    }
    for (cdsGestao.first(); !cdsGestao.eof(); cdsGestao.next()) {
        const QString id = cdsGestao.fieldByName(QStringLiteral("ID")).asString();
        const CelulaGestao* c = nullptr;
        for (const auto& k : kCelulas)
            if (id == QLatin1String(k.id) && (!camara_ || k.camara))
                c = &k;
        if (!c)
            continue;
        const QString l = N(c->linha);
        const int numero = id.toInt();
        const double anterior = ValorCampo(cdsGestao, QStringLiteral("VALOR1")).toDouble();
        if (numero < 400) {
            p.escreveNumero(aba, QStringLiteral("C") + l, anterior);
            p.escreveNumero(aba, coluna + l, ValorCampo(cdsGestao, QStringLiteral("VALOR")).toDouble());
        } else if (numero <= 440) {
            p.escreveNumero(aba, QStringLiteral("N") + l, anterior);
        } else {
            p.escreveNumero(aba, QStringLiteral("U") + l, anterior);
        }
    }
}

void TForm101::ExportaPlanilhaTCE()
{
    tce::ExportacaoTCE e;
    e.caminho = FrmImprime ? FrmImprime->Edit1->text() : QString();
    e.testeCamara = tce::TesteCamara::Nenhum;
    e.clnt1 = cliente_;
    e.condicao = quadrimestral() && PeriodoGestao >= 1 && PeriodoGestao <= 3;
    e.reacaoCaminho = tce::ReacaoCaminho::Mensagem;
    e.dono = this;
    e.escreveCelulas = [this](Planilha& p) { EscrevePlanilha(p); };
    tce::ExportaPlanilhaTCE(e);
}

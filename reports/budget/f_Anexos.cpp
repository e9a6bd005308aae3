/*
 * Form that chooses an annex: it lists the reports, takes the bimester and the workbook path, and
 * runs the chosen row's report on a click or Enter. For a chamber client, some rows print an
 * instruction sheet instead. Each show by the program rereads the client and PARAMEDU.RD into the
 * globals EhCamara and FiltroReserva, which the annex forms read. The workbook path is kept in
 * davovaz.ini and checked when the box loses focus; the check is put off while a mouse click on
 * the list is under way. Handler errors go to RelataErroAplicacao.
 */
#include "f_Anexos.h"

#include "ui_f_Anexos.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "ExportaTCE.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "f_ImpAnexo1.h"
#include "f_ImpAnexo3.h"
#include "f_impAnexo10.h"
#include "f_ImpAnexo5.h"
#include "f_ImpAnexo1B.h"
#include "f_ImpAnexo2.h"
#include "f_ImpAnexo6.h"
#include "f_ImpAnexo4.h"
#include "f_ImpAnexo7.h"
#include "f_ImpAnexo8.h"
#include "f_impAnexo101.h"
#include "inifile.h"
#include "paths.h"
#include "report.h"
#include "sqldb.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

bool EhCamara = false;
// " " when PARAMEDU.RD is true, FiltroReservaExclui otherwise; empty until the first FormShow.
QString FiltroReserva;
// 1..6 from the combo, or 0 when no bimester is chosen (currentIndex -1 plus 1).
int BimestreSelecionado = 0;

const QString Meses[13] = {
    QString(),
    QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Marco"),
    QStringLiteral("Abril"), QStringLiteral("Maio"), QStringLiteral("Junho"),
    QStringLiteral("Julho"), QStringLiteral("Agosto"), QStringLiteral("Setembro"),
    QStringLiteral("Outubro"), QStringLiteral("Novembro"), QStringLiteral("Dezembro"),
};
// Indexed by bimester: bimester 3 ends in month 6.
const int MesFinalBimestre[7] = {0, 2, 4, 6, 8, 10, 12};

// Ends in "AND " so that more conditions can follow it; FiltroFixoReserva strips that ending when
// it is used as a fixed filter.
const QString FiltroReservaExclui = QStringLiteral(
    " (D.TPEM<>'RD') AND (COALESCE(D.PKEMPA, 0) NOT IN (SELECT PKEMP FROM DESPES WHERE DESPES.TPEM='RD')) AND ");

const QString MensagemAnexoIndisponivel = QStringLiteral("Anexo ainda não disponível nesta versão.");

TFrmImprime* FrmImprime = nullptr;

namespace {

const QString kIni = QStringLiteral("davovaz.ini");

struct LinhaLista {
    const char* numero;
    const char* modelo;
    const char* demonstrativo;
};

// An entry's position is the row number that executaLinha switches on and kInstrucoes refers to,
// so reordering entries changes which report a row runs.
const LinhaLista kLista[] = {
    {"01", "MOD 01", "Relatório Resumido da Execução Orçamentária"},
    {"", " ANEXO", "Relatório Resumido da Execução Orçamentária - PODERES/ORGÃOS"},
    {"02", "MOD 02 ", "Relatório Resumido Execução Orçamentária - FUNÇÕES/PROGRAMAS"},
    {"03", "MOD 03 ", "Receita Corrente Líquida"},
    {"04", "MOD 04", "Receitas e Despesas Previdenciárias"},
    {"05", "MOD 05", "Resultado Nominal e Primário"},
    {"06", "MOD 06", "Restos a Pagar"},
    {"07", "MOD 07", "Comparativo das Receitas e Operações de Crédito e Despesas de Capital"},
    {"08", "MOD 08", "Projeções Atuariais do Regime de Previdência Própria"},
    {"09", "MOD 09", "Variação Patrim e Aplic de Recursos Decorrentes da Alienação de Ativos"},
    {"10", "MOD 10", "Relatório de Gestão Fiscal"},
    {"", " ANEXO", "Despesas com Pessoal e Previdenciárias "},
};

// Combo index i stands for bimester i + 1.
const char* const kBimestres[] = {
    "1 - Janeiro - Fevereiro", "2 - Março - Abril", "3 - Maio - Junho",
    "4 - Julho -  Agosto", "5 - Setembro - Outubro ", "6 - Novembro - Dezembro",
};

// Texts of the chamber instruction sheet, per row of the list.
struct Instrucao {
    int linha;
    const char* modelo;
    const char* artigo;
    const char* entidades;
};

const char kArtigo0[] = "(Artigo 52, Incisos I e II, alíneas \"a\" e \"b\", da NORVA/00)";
const char kArtigo5[] = "( Artigo 53, Incisos III  da NORVA/00 )";

// executaLinha sends rows 0 to 8, except 3, here for a chamber client, and each of those rows has
// exactly one entry.
const Instrucao kInstrucoes[] = {
    {0, "modelo I", kArtigo0, "ADMINISTRAÇÃO DIRETA / INDIRETA / FUNDACIONAL"},
    {1, "Anexo modelo I", kArtigo0, "RESULTADO DA EXECUÇÃO ORÇAMENTÁRIA PODERES/ÓRGÃOS"},
    {2, "modelo 2", "(Artigo 52, Inciso II, alínea \"c\" , da NORVA/00)",
     "RESULTADO DA EXECUÇÃO ORÇAMENTÁRIA POR FUNÇÃO/PROGRAMA"},
    {4, "modelo 4", "( Artigo 53, Incisos II e 50, Inciso IV da NORVA/00)",
     "DEMONSTRATIVO DAS RECEITAS E DESPESAS PREVIDENCIÁRIAS"},
    {5, "modelo 5", kArtigo5, "RESULTADO NOMINAL E PRIMÁRIO"},
    {6, "modelo 6", kArtigo5, "DEMONSTRATIVOS DOS RESTOS A PAGAR"},
    {7, "modelo 7", "( Artigos 53, § 1º, Inciso I, e 38, § 1º da NORVA/00)",
     "COMPARATIVO DAS RECEITAS DE OPERAÇÕES DE CRÉDITO E DESPESAS DE CAPITAL"},
    {8, "modelo 8", "( Artigo 53, Incisos II, da NORVA/00)",
     "DEMONSTRATIVO DAS PROJEÇÕES ATUARIAIS DO REGIME DE PREVIDENCIA PRÓPRIA"},
};

// Row 9 is listed but not drawn.
class DelegateLista : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only a top-level item is skipped; children keep the default painting.
        if (index.row() == 9 && !index.parent().isValid())
            return;
        QStyledItemDelegate::paint(painter, option, index);
    }
};

bool VerdadeiroRD(const QString& s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    const QChar c = t.at(0);
    // Only the first non-blank character counts: "  yes" and "True" are true; "N", "False" and
    // blank are false.
    return c == QLatin1Char('T') || c == QLatin1Char('t') || c == QLatin1Char('Y') || c == QLatin1Char('y');
}

QString CaminhoIni()
{
    const QString achado = paths::findNoCase(paths::exeDir() + kIni);
    // When the lookup comes back empty, the name in the program's folder is used, so a write
    // creates the file there.
    return achado.isEmpty() ? paths::exeDir() + kIni : achado;
}

} // namespace

void RegistraFrmImprime()
{
    // Each call makes a new form and points FrmImprime at it; the destructor clears the pointer
    // again.
    TFrmPrincipalNORVA::fabricaImprime = [](QWidget* parent) -> QWidget* {
        FrmImprime = new TFrmImprime(parent);
        return FrmImprime;
    };
}

namespace {
// The comma expression runs the registration during static initialization, so no caller has to do
// it.
const bool registrado = (RegistraFrmImprime(), true);
}

bool EhCancelamento(const std::exception& e)
{
    // A pointer dynamic_cast gives null for any other exception type, so only a SqlError that
    // reports cancelled() counts.
    const auto* sql = dynamic_cast<const SqlError*>(&e);
    return sql && sql->cancelled();
}

void MostraNoMesmoLugar(QDialog* dialogo)
{
    // The place is stored as a property of the dialog object, so it lasts between calls on that
    // same dialog.
    static const char* const kLugar = "lugarAoFechar";
    const QVariant lugar = dialogo->property(kLugar);
    if (lugar.isValid())
        dialogo->restoreGeometry(lugar.toByteArray());
    ui::dialogs().execModal(dialogo);
    // Only a dialog that was on the screen has a place to keep.
    if (dialogo->windowHandle())
        dialogo->setProperty(kLugar, dialogo->saveGeometry());
}

void RelataErroAplicacao(const std::exception& e)
{
    // A cancellation shows the same text as other errors, but with the Information icon instead of
    // Error.
    if (EhCancelamento(e)) {
        ui::dialogs().messageBox(nullptr, QString::fromUtf8(e.what()), QApplication::applicationName(),
                                 ui::Icon::Information, ui::Ok);
        return;
    }
    ui::dialogs().messageBox(nullptr, QString::fromUtf8(e.what()), QApplication::applicationName(), ui::Icon::Error,
                             ui::Ok);
}

TFrmImprime::TFrmImprime(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrmImprime>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmImprime"));
    // Closing deletes the form, and the destructor then clears FrmImprime.
    setAttribute(Qt::WA_DeleteOnClose);
    ListView1 = ui->ListView1;
    combomes = ui->combomes;
    Edit1 = ui->Edit1;
    SpeedButton1 = ui->SpeedButton1;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Panel1 = ui->Panel1;

    for (const char* b : kBimestres)
        combomes->addItem(QString::fromUtf8(b));
    // Index -1 leaves the combo blank, so exigeBimestre refuses to run until a bimester is chosen.
    combomes->setCurrentIndex(-1);

    ListView1->setItemDelegate(new DelegateLista(ListView1));
    for (const auto& l : kLista) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, QString::fromUtf8(l.numero));
        item->setText(1, QString::fromUtf8(l.modelo));
        item->setText(2, QString::fromUtf8(l.demonstrativo));
        // Rows are checkable; ListView1Click checks the row it runs, and nothing in this form
        // unchecks one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    ListView1->setColumnWidth(0, 60); // check box and number
    ListView1->setColumnWidth(1, 90);
    ListView1->setColumnWidth(2, 520);
    // The three filters send Enter on the list, mouse release on its viewport and focus loss of
    // Edit1 to eventFilter.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    Edit1->installEventFilter(this);

    connect(ListView1, &QTreeWidget::itemClicked, this, [this] {
        // Runs any workbook check put off by Edit1's focus loss before the report of the clicked
        // row.
        verificaPendente();
        try {
            ListView1Click();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        try {
            SpeedButton1Click();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    });

    FormCreate();
}

TFrmImprime::~TFrmImprime()
{
    // The global is cleared only while it points at this form, so a newer form is not forgotten.
    if (FrmImprime == this)
        FrmImprime = nullptr;
}

void TFrmImprime::FormCreate()
{
    const QString ini = paths::findNoCase(paths::exeDir() + kIni);
    // When no ini file is found the box stays empty; nothing is written here, so no fallback path
    // is needed.
    if (!ini.isEmpty())
        Edit1->setText(IniFile(ini).readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")));
}

void TFrmImprime::FormShow()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    // EhCamara only ever becomes true here; a client that does not pass NomeDeCamara leaves the
    // earlier value in place.
    if (NomeDeCamara(cli.fieldByName(QStringLiteral("CLNT1")).asString()))
        EhCamara = true;
    cli.close();

    ClientDataSet& q = dm->qrAtualiza;
    q.close();
    q.setCommandText(QStringLiteral("SELECT RD FROM PARAMEDU"));
    q.open();
    // An empty PARAMEDU counts as false, which applies the exclusion filter.
    const bool rd = !q.isEmpty() && VerdadeiroRD(q.fieldByName(QStringLiteral("RD")).asString());
    q.close();
    FiltroReserva = rd ? QStringLiteral(" ") : FiltroReservaExclui;
}

void TFrmImprime::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system are skipped; each show by the program rereads the
    // client and the reserve setting.
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (const std::exception& e) {
        RelataErroAplicacao(e);
    }
}

void TFrmImprime::closeEvent(QCloseEvent* event)
{
    // WA_DeleteOnClose frees the form.
    QWidget::closeEvent(event);
}

bool TFrmImprime::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the list runs the same code as a click, and the event is consumed.
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            try {
                ListView1Click();
            } catch (const std::exception& e) {
                RelataErroAplicacao(e);
            }
            return true;
        }
    }
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease && verificacaoPendente_) {
        // The click ends: the check runs once it is handled (a click on a
        // row has run it already, before the row).
        QTimer::singleShot(0, this, [this] { verificaPendente(); });
    }
    if (watched == Edit1 && event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of the window; not a message
        // box or another window taking the focus, nor the chooser being
        // closed (the box is hidden before the focus moves on).
        const auto razao = static_cast<QFocusEvent*>(event)->reason();
        if (razao == Qt::ActiveWindowFocusReason || razao == Qt::PopupFocusReason || !Edit1->isVisible())
            return QWidget::eventFilter(watched, event);
        // Focus taken by a mouse press on the list only sets the flag; the check then runs from
        // itemClicked or from the release timer, whichever comes first.
        if (razao == Qt::MouseFocusReason && QApplication::focusWidget() == ListView1) {
            verificacaoPendente_ = true;
            return QWidget::eventFilter(watched, event);
        }
        try {
            Edit1Exit();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmImprime::verificaPendente()
{
    if (!verificacaoPendente_)
        return;
    // The flag is cleared before the check, so itemClicked and the release timer cannot both run
    // it.
    verificacaoPendente_ = false;
    try {
        Edit1Exit();
    } catch (const std::exception& e) {
        RelataErroAplicacao(e);
    }
}

// Gives 0 when nothing is chosen, and 1..6 otherwise.
int TFrmImprime::bimestre() const { return combomes->currentIndex() + 1; }

QString TFrmImprime::textoBimestre() const { return combomes->currentText(); }

void TFrmImprime::selecionaLinha(int linha)
{
    ListView1->setCurrentItem(ListView1->topLevelItem(linha));
}

bool TFrmImprime::exigeBimestre()
{
    // Any text counts, because the combo only holds kBimestres items.
    if (!combomes->currentText().isEmpty())
        return true;
    ui::dialogs().showMessage(QStringLiteral("Especifique o Bimestre!"));
    // The list opens only on a visible form; a hidden form just shows the message.
    if (isVisible())
        combomes->showPopup();
    return false;
}

void TFrmImprime::ListView1Click()
{
    // Set even when no row runs; it is 0 without a bimester.
    BimestreSelecionado = combomes->currentIndex() + 1;
    QTreeWidgetItem* item = ListView1->currentItem();
    // Enter with no selected current item runs nothing, apart from opening qrCliente below.
    if (item && item->isSelected())
        item->setCheckState(0, Qt::Checked);
    else
        item = nullptr;
    dm->qrCliente.open();
    if (!item)
        return;
    const int linha = ListView1->indexOfTopLevelItem(item);

    // Errors of other rows reach the caller's handler, which is RelataErroAplicacao.
    if (linha != 0) {
        executaLinha(linha);
        return;
    }
    // Row 0 reports its own errors.
    try {
        executaLinha(0);
    } catch (const std::exception& e) {
        // The loop pops every override-cursor level the failed run left behind, not only the top
        // one.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        if (EhCancelamento(e)) {
            RelataErroAplicacao(e);
            return;
        }
        // QChar(13) is a carriage return that breaks the message onto two lines.
        ui::dialogs().showMessage(QStringLiteral("O seguinte erro ocorreu!") + QChar(13) + QStringLiteral("Erro: ") +
                                  QString::fromUtf8(e.what()));
    }
}

void TFrmImprime::executaLinha(int linha)
{
    // A bimester is required for rows 0..7 only; rows 8, 10 and 11 run without one.
    const bool exigeBim = linha >= 0 && linha <= 7;
    const bool instrucaoCamara = linha <= 8 && linha != 3;
    if (exigeBim && !exigeBimestre())
        return;
    // For a chamber client, rows 0..8 except 3 print the instruction sheet instead of the report,
    // after the bimester check.
    if (instrucaoCamara && EhCamara) {
        ImprimeInstrucaoCamara(linha);
        return;
    }
    switch (linha) {
    case 0:
        ExecutaAnexo(ImpAnexo1, QStringLiteral("ImpAnexo1"), &TImpAnexo1::btncalculaClick);
        break;
    case 3:
        ExecutaAnexo(ImpAnexo3, QStringLiteral("ImpAnexo3"), &TImpAnexo3::btncalculaClick);
        break;
    case 11:
        AbreDialogoAnexo(ImpAnexo10, QStringLiteral("ImpAnexo10"));
        break;
    case 5:
        ExecutaAnexo(ImpAnexo5, QStringLiteral("ImpAnexo5"), &TImpAnexo5::btncalculaClick);
        break;
    case 1:
        ExecutaAnexo(ImpAnexo1B, QStringLiteral("ImpAnexo1B"), &TImpAnexo1B::btncalculaClick);
        break;
    case 2:
        ExecutaAnexo(ImpAnexo2, QStringLiteral("ImpAnexo2"), &TImpAnexo2::btncalculaClick);
        break;
    case 6:
        ExecutaAnexo(ImpAnexo6, QStringLiteral("ImpAnexo6"), &TImpAnexo6::BtnImprimirClick);
        break;
    case 4:
        ExecutaAnexo(ImpAnexo4, QStringLiteral("ImpAnexo4"), &TImpAnexo4::btncalculaClick);
        break;
    case 7:
        ExecutaAnexo(ImpAnexo7, QStringLiteral("ImpAnexo7"), &TImpAnexo7::BtnImprimirClick);
        LimpaCdsXML();
        break;
    case 8:
        ExecutaAnexo(ImpAnexo8, QStringLiteral("ImpAnexo8"), &TImpAnexo8::btncalculaClick);
        break;
    case 9:
        ui::dialogs().showMessage(QStringLiteral("Relatório não disponível nessa versão!"));
        break;
    case 10:
        AbreDialogoAnexo(Form101, QStringLiteral("Form101"));
        break;
    default:
        // Every row of the list has its report; a row outside it gets the
        // message of a report this version does not have.
        ui::dialogs().showMessage(MensagemAnexoIndisponivel);
        break;
    }
}

void TFrmImprime::ImprimeInstrucaoCamara(int linha)
{
    const Instrucao* t = nullptr;
    // If two entries shared a row the last would win; as the table stands each row appears once.
    for (const auto& i : kInstrucoes)
        if (i.linha == linha)
            t = &i;
    auto rel = Report::fromResource(QStringLiteral(":/forms/f_Anexos.report.xml"));
    auto preenche = [&] {
        if (!t)
            throw std::invalid_argument("Linha sem folha de instrução");
        ClientDataSet& cli = dm->qrCliente;
        cli.open();
        const QString artigo = QString::fromUtf8(t->artigo);
        rel->element(QStringLiteral("PPCLIENTE"))->setText(cli.fieldByName(QStringLiteral("CLNT1")).asString());
        rel->element(QStringLiteral("PPMUNICIPIO"))
            ->setText(QStringLiteral("MUNICIPIO: ") + cli.fieldByName(QStringLiteral("CID")).asString());
        rel->element(QStringLiteral("PPMODELO"))->setText(QString::fromUtf8(t->modelo));
        rel->element(QStringLiteral("PPRELATORIO"))->setText(QStringLiteral("RELATÓRIO RESUMIDO DA EXECUÇÃO ORÇAMENTÁRIA"));
        rel->element(QStringLiteral("PPARTIGO"))->setText(artigo);
        rel->element(QStringLiteral("PPENTIDADES"))->setText(QString::fromUtf8(t->entidades));
        // For "3 - Maio - Junho", left(1) gives "3", so the text is "3º BIMESTRE DE " plus MEXER;
        // row 8 may run with a blank combo and then gets no digit.
        rel->element(QStringLiteral("PPBIMESTRE"))
            ->setText(combomes->currentText().left(1) + QStringLiteral("º BIMESTRE DE ") +
                      cli.fieldByName(QStringLiteral("MEXER")).asString());
        rel->element(QStringLiteral("ppMemo1"))
            ->setText(QStringLiteral("Este Relatório deverá ser elaborado pelo Poder Executivo conforme disposto no :\n") +
                      artigo);
    };
    if (linha == 8) {
        // The sheet of row 8 is shown even when its labels cannot be filled.
        try {
            preenche();
        } catch (...) {
            rel->preview();
            // After the preview the error is rethrown, so the caller still reports it.
            throw;
        }
    } else {
        preenche();
    }
    // Rows other than 8 reach the preview only when every label was filled.
    rel->preview();
}

void TFrmImprime::SpeedButton1Click()
{
    // The box becomes editable again; Edit1Exit turns it off once the workbook is compatible.
    Edit1->setEnabled(true);
    const QString arquivo = ui::dialogs().openFileName(this, QStringLiteral("Abrir"), QString(),
                                                       QStringLiteral("Planilha do Excel (*.xls)"));
    if (!arquivo.isEmpty()) {
        // A name the ini file cannot hold is refused; the box keeps the
        // workbook it had.
        if (arquivo.contains(u'\n') || arquivo.contains(u'\r')) {
            ui::dialogs().messageBox(this,
                                     QStringLiteral("O nome da planilha escolhida contém uma quebra de linha e não pode ser "
                                                    "guardado em davovaz.ini. Renomeie o arquivo e escolha-o novamente."),
                                     QStringLiteral("Atenção"), ui::Icon::Warning, ui::Ok);
            Edit1->setFocus();
            return;
        }
        // The path is written through CaminhoIni, which falls back to the program's folder when no
        // ini file exists yet.
        IniFile(CaminhoIni()).writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), arquivo);
        Edit1->setText(arquivo);
    }
    // Focus goes back to the box, so leaving it later runs the version check on the new path.
    Edit1->setFocus();
}

void TFrmImprime::Edit1Exit()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    bool ok = false;
    // A MEXER that is not a number is passed as year 0.
    const int ano = cli.fieldByName(QStringLiteral("MEXER")).asString().trimmed().toInt(&ok);
    const QString clnt1 = cli.fieldByName(QStringLiteral("CLNT1")).asString();
    // Only a Compativel result locks the box; any other result leaves it editable for another
    // choice.
    if (tce::VerificaVersaoPlanilha(Edit1->text(), ok ? ano : 0, clnt1, this) == tce::ResultadoVersao::Compativel)
        Edit1->setEnabled(false);
}

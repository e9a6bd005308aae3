#include "NORVAPrincipal.h"

#include "Dados.h"
#include "TrataErros.h"
#include "dialogs.h"
#include "funcoes.h"
#include "inifile.h"
#include "paramedu.h"
#include "paths.h"
#include "sinais.h"
#include "ui_NORVAPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <exception>

QString CaminhoDados;
QString AnoExercicio;
TFrmPrincipalNORVA* FrmPrincipalNORVA = nullptr;

std::function<QWidget*(QWidget*, const QString&)> TFrmPrincipalNORVA::fabricaDigitacao;
std::function<QWidget*(QWidget*)> TFrmPrincipalNORVA::fabricaImprime;

namespace {

const char* const kCaptionAtencao = "Atenção";

// The program's own file in its folder: "NORVA.EXE" as the product family
// names it, or "NORVA" as this system builds it, in any letter case.
bool programaNaPasta()
{
    const QStringList arquivos = QDir(paths::exeDir()).entryList(QDir::Files);
    for (const QString& a : arquivos)
        if (a.compare(QLatin1String("NORVA.EXE"), Qt::CaseInsensitive) == 0 ||
            a.compare(QLatin1String("NORVA"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QLabel* painel(QStatusBar* barra, int indice)
{
    return barra->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel%1").arg(indice));
}

// The open screen's window: the active MDI child, or the only one there is.
QMdiSubWindow* janelaAtiva(QMdiArea* mdi)
{
    QMdiSubWindow* s = mdi->currentSubWindow();
    if (!s && !mdi->subWindowList().isEmpty()) s = mdi->subWindowList().first();
    return s;
}

// Closes the open screen (its close handler runs, when it is showing) and
// frees it. False when the screen refused to close (the user chose to stay
// on it): it is left as it was.
bool fechaTelaAtiva(QMdiArea* mdi)
{
    QPointer<QMdiSubWindow> ativa = janelaAtiva(mdi);
    if (ativa && ativa->isVisible() && !ativa->close()) return false;
    if (ativa) delete ativa.data();
    return true;
}

// Esc typed in an open screen belongs to that screen: when the screen leaves
// it unused it stops at the screen's window instead of reaching the main
// window, which closes the program on Esc only when it has the focus itself.
class EscDaTela : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QObject::eventFilter(obj, e);
    }
};

} // namespace

TFrmPrincipalNORVA::TFrmPrincipalNORVA(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TFrmPrincipalNORVA)
{
    FrmPrincipalNORVA = this;
    ui->setupUi(this);

    // Title strip and button bar are fixed panels, without titles of their own.
    ui->painel2->setTitleBarWidget(new QWidget(ui->painel2));
    ui->Barra->setTitleBarWidget(new QWidget(ui->Barra));

    QStyle* st = style();
    ui->SpeedButton8->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
    ui->SpeedButton12->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
    ui->SpeedButton13->setIcon(st->standardIcon(QStyle::SP_ArrowLeft));
    ui->SpeedButton1->setIcon(st->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->SpeedButton5->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->SpeedButton5->setIconSize(QSize(32, 32));
    ui->Anexos1->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->SpeedButton12->setVisible(false);

    // Menu painting: Tahoma, teal selection with white text.
    ui->menu->setStyleSheet(QStringLiteral(
        "QMenuBar, QMenu { font-family: Tahoma; }"
        "QMenuBar::item:selected, QMenu::item:selected { background-color: #008080; color: white; }"));

    // Status bar: three centred panels of widths 108, 400 and 40.
    const int larguras[] = {108, 400, 40};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(ui->StatusBar1);
        l->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (i < 2) {
            l->setFixedWidth(larguras[i]);
            ui->StatusBar1->addWidget(l);
        } else {
            l->setMinimumWidth(larguras[i]);
            ui->StatusBar1->addWidget(l, 1);
        }
    }
    painel(ui->StatusBar1, 2)->setText(QStringLiteral("Contabilidade - Tavenor S/C Ltda. Software"));

    connect(ui->ExecuoOramentria1, &QAction::triggered, this, [this] { ExecuoOramentria1Click(); });
    connect(ui->GestoFiscal1, &QAction::triggered, this, [this] { GestoFiscal1Click(); });
    connect(ui->Anexos1, &QAction::triggered, this, [this] { Anexos1Click(); });
    connect(ui->EmpenhosdeReserva1, &QAction::triggered, this, [this] { EmpenhosdeReserva1Click(); });
    connect(ui->Sair1, &QAction::triggered, this, [this] { Sair1Click(); });
    connect(ui->N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(ui->SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(ui->SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(ui->SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });

    setWindowState(windowState() | Qt::WindowMaximized);
    FormCreate();
}

TFrmPrincipalNORVA::~TFrmPrincipalNORVA()
{
    // Screens go first: their close handlers may still reach the window.
    for (QMdiSubWindow* s : ui->mdi->subWindowList()) delete s;
    delete ui;
    ui = nullptr;
    if (FrmPrincipalNORVA == this) {
        FrmPrincipalNORVA = nullptr;
        CaminhoDados.clear();
        AnoExercicio.clear();
    }
}

QWidget* TFrmPrincipalNORVA::Barra() const { return ui->Barra; }
QMdiArea* TFrmPrincipalNORVA::mdiArea() const { return ui->mdi; }
QStatusBar* TFrmPrincipalNORVA::StatusBar1() const { return ui->StatusBar1; }

QString TFrmPrincipalNORVA::painelStatus(int indice) const
{
    QLabel* l = painel(ui->StatusBar1, indice);
    return l ? l->text() : QString();
}

QWidget* TFrmPrincipalNORVA::telaAtiva() const
{
    QMdiSubWindow* s = janelaAtiva(ui->mdi);
    return s ? s->widget() : nullptr;
}

QString TFrmPrincipalNORVA::VersaoExe()
{
    QStringList partes = QStringLiteral(NORVA_VERSION).split(u'.');
    while (partes.size() < 4) partes << QStringLiteral("0");
    for (QString& p : partes) p = QString::number(p.toUInt());
    return partes.mid(0, 4).join(u'.');
}

void TFrmPrincipalNORVA::encerra()
{
    // The program is asked to end: the message loop quits as soon as it
    // starts (main() does not even start it once this flag is set).
    terminated_ = true;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFrmPrincipalNORVA::FormCreate()
{
    // Asked at each message: once the program is asked to end (a signal in
    // the middle of the start-up) it shows nothing more.
    const auto d = []() -> ui::Dialogs& { return ui::dialogs(); };
    // Looked at between the steps: on a request the steps left are skipped,
    // as when a step stops the start-up, and the program ends at once.
    const auto interrompida = [this] {
        if (!sinais::encerramentoPedido()) return false;
        encerra();
        return true;
    };
    try {
        if (interrompida()) return;
        // 1. Caption with the program's version.
        if (programaNaPasta())
            setWindowTitle(QStringLiteral("BRIX 8.0 - MÓDULO NORVA - Versão ") + VersaoExe());

        // 2. Data folder of the year.
        CaminhoDados = RetornaCaminho(QStringLiteral("D"));
        if (interrompida()) return;

        // 3. Help contents, opened at every start.
        abreAjuda(true);
        if (interrompida()) return;

        // 4. Fiscal year.
        const QString ini = CaminhoBrixIni();
        if (!QFileInfo(ini).isFile()) {
            d().messageBox(nullptr,
                           QStringLiteral("O arquivo de configuração Brix.ini não foi encontrado na pasta do "
                                          "programa (%1). O Sistema será finalizado.")
                               .arg(QDir::toNativeSeparators(paths::exeDir())),
                           QString::fromUtf8(kCaptionAtencao), ui::Icon::Error);
            encerra();
            return;
        }
        const QString ano = IniFile(ini).readString(QStringLiteral("BRIX"), QStringLiteral("ano"));
        bool ok = false;
        const int anoNum = ano.trimmed().toInt(&ok);
        if (!ok) {
            d().messageBox(nullptr,
                           QStringLiteral("O ano do exercício (chave \"Ano\" do arquivo Brix.ini) não é um número "
                                          "válido: \"%1\". O Sistema será finalizado.")
                               .arg(ano),
                           QString::fromUtf8(kCaptionAtencao), ui::Icon::Error);
            encerra();
            return;
        }

        // 5. Years before 2003 belong to the previous version of the product.
        if (anoNum < 2003) {
            d().messageBox(nullptr,
                           QStringLiteral("Para Exercícios anteriores a 2003, este módulo deve ser executado na "
                                          "versão 7.0 do BRIX."),
                           QString::fromUtf8(kCaptionAtencao), ui::Icon::Warning);
            encerra();
            return;
        }

        if (interrompida()) return;

        // 6. The year's database must be there.
        QString motivo;
        if (!TestaConexao(QStringLiteral("BRIX") + ano + QStringLiteral(".FDB"), QStringLiteral("D"), &motivo)) {
            // A file that is there but cannot be opened is not called
            // missing only: the reason follows.
            QString texto = QStringLiteral("Base de Dados do sistema não encontrada !!! O Sistema será finalizado.");
            if (!motivo.isEmpty())
                texto += QStringLiteral("\r\rO arquivo da Base de Dados existe, mas não pôde ser aberto.\rMotivo: ") +
                         motivo;
            d().messageBox(nullptr, texto, QStringLiteral("Erro na Base de Dados"), ui::Icon::Error);
            encerra();
            return;
        }

        if (interrompida()) return;

        // 7. Connect (the data module's set-up also opens the previous year).
        if (!dm) throw std::runtime_error("módulo de dados não criado");
        try {
            dm->Conexao.open();
        } catch (const std::exception& e) {
            if (interrompida()) return;   // the set-up stopped on the request
            d().messageBox(nullptr,
                           QStringLiteral("Não foi possível abrir a Base de Dados do sistema.\rErro: ") +
                               QString::fromUtf8(e.what()) + QStringLiteral("\rO Sistema será finalizado."),
                           QStringLiteral("Erro na Base de Dados"), ui::Icon::Error);
            encerra();
            return;
        }

        if (interrompida()) return;

        // 8. and 9. Status bar: year and client.
        painel(ui->StatusBar1, 0)->setText(QStringLiteral("Exercício ") + ano);
        dm->qrCliente.open();
        painel(ui->StatusBar1, 1)->setText(dm->qrCliente.fieldByName(QStringLiteral("clnt1")).asString());
        dm->qrCliente.close();

        // 10.
        AnoExercicio = ano;
    } catch (const std::exception& e) {
        if (interrompida()) return;
        d().messageBox(nullptr,
                       QStringLiteral("O seguinte erro ocorreu ao iniciar o sistema!\rErro: ") +
                           QString::fromUtf8(e.what()) + QStringLiteral("\rO Sistema será finalizado."),
                       QString::fromUtf8(kCaptionAtencao), ui::Icon::Error);
        encerra();
    }
}

void TFrmPrincipalNORVA::abreAjuda(bool aoIniciar)
{
    const QString arquivo = paths::findNoCase(RetornaCaminho(QStringLiteral("TD")) + QStringLiteral("RERI.HLP"));
    if (!arquivo.isEmpty() && QFileInfo(arquivo).isFile()) {
        ui::dialogs().openDocument(arquivo);
        return;
    }
    const QString linha1 =
        QStringLiteral("O arquivo sobre as instruções das classificações especiais não foi encontrado!");
    QString linha2;
    if (aoIniciar)
        linha2 = QStringLiteral("Faça o Download do Item: \"BRIX - Auxiliares(Tabdef\"Usando o Atulizador de "
                                "Arquivos (Download.exe)");
    else
        linha2 = QStringLiteral("Faça o Download do Item: \"TABDEF - Definição da Base de Dados\" na página do "
                                "fabricante na Internet, opção \"Downloads\".");
    ui::dialogs().messageBox(this, linha1 + u'\r' + linha2, QString::fromUtf8(kCaptionAtencao), ui::Icon::None,
                             ui::Ok);
}

bool TFrmPrincipalNORVA::substituiTela(QWidget* novaTela)
{
    QMdiArea* mdi = ui->mdi;
    if (!fechaTelaAtiva(mdi)) {
        delete novaTela;
        return false;
    }
    if (!novaTela) return true;

    novaTela->hide();
    setUpdatesEnabled(false);
    QMdiSubWindow* sub = mdi->addSubWindow(novaTela);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(new EscDaTela(sub));
    sub->showMaximized();
    novaTela->show();
    mdi->setActiveSubWindow(sub);
    setUpdatesEnabled(true);
    return true;
}

void TFrmPrincipalNORVA::ExecuoOramentria1Click()
{
    if (!fabricaDigitacao) return;
    // The open screen goes before the new one is made (unless the user
    // stays on it).
    if (!fechaTelaAtiva(ui->mdi)) return;
    substituiTela(fabricaDigitacao(nullptr, QStringLiteral("1- Relatório Resumido da Execução Orçamentária")));
}

void TFrmPrincipalNORVA::GestoFiscal1Click()
{
    if (!fabricaDigitacao) return;
    if (!fechaTelaAtiva(ui->mdi)) return;
    substituiTela(fabricaDigitacao(nullptr, QStringLiteral("2- Relatório de Gestão Fiscal")));
}

void TFrmPrincipalNORVA::SpeedButton5Click()
{
    if (!fabricaImprime) return;
    if (!fechaTelaAtiva(ui->mdi)) return;
    substituiTela(fabricaImprime(nullptr));
}

void TFrmPrincipalNORVA::Anexos1Click() { SpeedButton5Click(); }

void TFrmPrincipalNORVA::EmpenhosdeReserva1Click()
{
    Tfrmparamedu frmparamedu(this);
    ui::dialogs().execModal(&frmparamedu);
}

void TFrmPrincipalNORVA::SpeedButton8Click() { abreAjuda(false); }

void TFrmPrincipalNORVA::N2Click() { SpeedButton8Click(); }

void TFrmPrincipalNORVA::SpeedButton1Click()
{
    QMdiSubWindow* ativa = janelaAtiva(ui->mdi);
    if (ativa && ativa->isVisible()) {
        fechaTelaAtiva(ui->mdi);
        return;
    }
    encerra();
}

void TFrmPrincipalNORVA::Sair1Click() { SpeedButton1Click(); }

void TFrmPrincipalNORVA::SpeedButton12Click()
{
    ui->Barra->setVisible(true);
    ui->SpeedButton12->setVisible(false);
    ui->SpeedButton13->setVisible(true);
}

void TFrmPrincipalNORVA::SpeedButton13Click()
{
    ui->Barra->setVisible(false);
    ui->SpeedButton13->setVisible(false);
    ui->SpeedButton12->setVisible(true);
}

void TFrmPrincipalNORVA::closeEvent(QCloseEvent* e)
{
    // The open screen is left first: it may ask about figures not saved,
    // and the user may stay. A signal ends the program without asking
    // (it never comes here: the loops just end).
    if (!sinais::encerramentoPedido() && ui && !fechaTelaAtiva(ui->mdi)) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void TFrmPrincipalNORVA::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();   // closing the main window ends the program
        return;
    }
    QMainWindow::keyPressEvent(e);
}

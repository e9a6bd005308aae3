// The program's start and end, for the tests and the stress run of how a
// signal ends the program: the same main() as the program's (signals taken
// first, the main window's start-up: help file, both years' databases, the
// client record), with every message box written on the standard output
// ("mensagem <text>") instead of waiting for a user. Once started it writes
// "conectado <client>" and runs the message loop. When the loop ends (a
// SIGTERM or SIGINT, or after `segundos` when given) it writes "encerrado"
// and returns 0.
//
//   NORVA_HOME=<demo folder> sinal_conectado [segundos] [opções]
//
//   --caixas            the message boxes are also shown and wait to be
//                       closed (a box open when the signal comes)
//   --sinal-na-partida  the program sends itself SIGTERM just before its
//                       data module connects ("sinal"), then goes on 2.5 s later (a
//                       signal in the middle of a slow start-up: the engine
//                       has been shut down under it meanwhile)
//   --conexao-lenta     the data module's connection waits 30 s before it
//                       starts ("conexao-lenta"): a slow step late in the
//                       start-up, which a signal sent before it must skip
//   --consulta          once started, runs a long statement under a progress
//                       window over and over, as a report does ("consultando")
//   --relatorio         once started, runs annex 1 of the sixth bimester from
//                       the report chooser over and over ("relatorio")
//   --exporta PASTA     once started, runs annex 1 of the sixth bimester from
//                       the report chooser once, exporting it into the audit
//                       court's workbook PASTA, which stays open in the office,
//                       unsaved ("exportado <office's process id>"); then waits
//                       for a signal, or with --sair ends through the menu
//                       "Sair". The program's end is main()'s, office included.
//   --cria-pasta PASTA  writes a workbook shaped like the audit court's (the
//                       sheets annex 1 writes, its version texts) and ends
//                       (no data folder needed)
//   --digitando         once started, opens the entry screen from the menu,
//                       loads annex 1's revenue file and types a figure into
//                       it without "Ok" ("digitando <file>")
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "espera.h"
#include "f_Anexos.h"
#include "f_Digitacao.h"
#include "datasetmodel.h"
#include "sinais.h"
#include "spreadsheet.h"
#include "sqldb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void escreve(const char* rotulo, const QString& texto)
{
    QString linha = texto;
    linha.replace(u'\r', u' ').replace(u'\n', u' ');
    std::printf("%s %s\n", rotulo, linha.toUtf8().constData());
    std::fflush(stdout);
}

// Writes every message box; with `reais` it then shows it for real.
class DialogosEscritos : public ui::ScriptedDialogs {
public:
    bool reais = false;
    int messageBox(QWidget* dono, const QString& texto, const QString& titulo, ui::Icon icone, int botoes) override
    {
        escreve("mensagem", texto);
        if (reais) return ui::QtDialogs().messageBox(dono, texto, titulo, icone, botoes);
        return ui::ScriptedDialogs::messageBox(dono, texto, titulo, icone, botoes);
    }
    void showMessage(const QString& texto) override
    {
        escreve("mensagem", texto);
        ui::ScriptedDialogs::showMessage(texto);
    }
};

// A statement of a few seconds on the system tables, run under a progress
// window until the program is asked to end.
void consultaLonga()
{
    QLabel janela(QStringLiteral("Aguarde..."));
    janela.show();
    espera::Janela registro(&janela);
    while (!sinais::encerramentoPedido()) {
        escreve("consultando", QString());
        try {
            dm->Conexao.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS A, RDB$FIELDS B, "
                                                   "RDB$TYPES C WHERE A.RDB$FIELD_POSITION >= 0"));
        } catch (const SqlError& e) {
            if (!sinais::encerramentoPedido()) escreve("erro", QString::fromUtf8(e.what()));
            return;
        }
    }
}

// Annex 1 from the chooser's first row, as the user runs it, until the
// program is asked to end.
void relatorios()
{
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
    while (!sinais::encerramentoPedido()) {
        escreve("relatorio", QString());
        FrmImprime->combomes->setCurrentIndex(5);
        FrmImprime->selecionaLinha(0);
        FrmImprime->ListView1Click();
    }
    delete FrmImprime;
}

// The office processes started by this program.
QString escritorios()
{
    QStringList r;
    for (const QString& p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 1 && campos[1].toInt() == ::getpid() && s.contains("(soffice.bin)")) r << p;
    }
    return r.join(u' ');
}

// Annex 1 from the chooser's first row, exported into `pasta`; then the
// menu "Sair" when `sair`.
void exporta(const QString& pasta, bool sair, QWidget* principal)
{
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
    FrmImprime->Edit1->setText(pasta);
    FrmImprime->combomes->setCurrentIndex(5);
    FrmImprime->selecionaLinha(0);
    FrmImprime->ListView1Click();
    delete FrmImprime;
    FrmImprime = nullptr;
    escreve("exportado", escritorios());
    if (sair)
        if (auto* acao = principal->findChild<QAction*>(QStringLiteral("Sair1"))) acao->trigger();
}

int criaPasta(const QString& caminho)
{
    ConfiguracaoPlanilha c = configuracaoPlanilha();
    c.oculta = true;
    defineConfiguracaoPlanilha(c);
    try {
        auto p = criaPlanilha();
        p->criaPasta({QStringLiteral("Com"), QStringLiteral("mod1 6b"), QStringLiteral("mod 5")});
        p->escreveTexto(QStringLiteral("mod1 6b"), QStringLiteral("A26"), QStringLiteral("(-) Deduções da Receita"));
        p->escreveTexto(QStringLiteral("mod 5"), QStringLiteral("A53"), QStringLiteral("v 2.4"));
        p->salvaCopia(caminho);
    } catch (const std::exception& e) {
        escreve("erro", QString::fromUtf8(e.what()));
        encerraPlanilhas();
        return 1;
    }
    encerraPlanilhas();
    return 0;
}

// Figures typed on the entry screen and not saved: the screen stays open,
// in the middle of the typing.
void digitando()
{
    registraDigitacao();
    FrmPrincipalNORVA->show(); // the screen fills its list of annexes when shown
    FrmPrincipalNORVA->ExecuoOramentria1Click();
    auto* tela = qobject_cast<TFrmDigitacao*>(FrmPrincipalNORVA->telaAtiva());
    if (!tela) {
        escreve("erro", QStringLiteral("tela de digitação não aberta"));
        return;
    }
    tela->cmbAnexos->hidePopup();
    tela->cmbAnexos->setCurrentIndex(0);
    tela->cmbAnexosChange();
    tela->comboTipo->setCurrentIndex(tela->comboTipo->findText(QStringLiteral("RECEITA")));
    tela->comboTipoChange();
    tela->btnmes->click();
    const int id = tela->cdsDig.fieldIndex(QStringLiteral("ID"));
    for (int r = 0; r < tela->cdsDig.recordCount(); ++r)
        if (tela->cdsDig.valueAt(r, id).toString() == QLatin1String("00040"))
            tela->dsDig->setData(tela->dsDig->index(r, tela->dsDig->columnOfField(QStringLiteral("PREVISAO_ANUAL"))),
                                 QStringLiteral("1500"), Qt::EditRole);
    escreve("digitando", tela->cdsDig.fileName());
}

// The end at once in the start-up says so as the ordinary end does (only
// async-signal-safe calls: the other threads are stopped where they were).
void encerradoNaPartida()
{
    static const char linha[] = "encerrado \n";
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, linha, sizeof linha - 1);
}

} // namespace

int main(int argc, char** argv)
{
    sinais::inicia();
    sinais::fimImediatoNaPartida(encerradoNaPartida);
    QApplication app(argc, argv);
    sinais::vigia();
    DialogosEscritos dialogos;
    ui::setDialogs(&dialogos);

    int segundos = 0;
    bool sinalNaPartida = false, conexaoLenta = false, consulta = false, relatorio = false, sair = false, digita = false;
    QString pastaExportada;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cria-pasta") == 0 && i + 1 < argc) {
            sinais::partidaConcluida();   // the office it starts must end with it
            return criaPasta(QString::fromLocal8Bit(argv[i + 1]));
        }
        if (std::strcmp(argv[i], "--exporta") == 0 && i + 1 < argc) pastaExportada = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--sair") == 0) sair = true;
        else if (std::strcmp(argv[i], "--caixas") == 0) dialogos.reais = true;
        else if (std::strcmp(argv[i], "--sinal-na-partida") == 0) sinalNaPartida = true;
        else if (std::strcmp(argv[i], "--conexao-lenta") == 0) conexaoLenta = true;
        else if (std::strcmp(argv[i], "--consulta") == 0) consulta = true;
        else if (std::strcmp(argv[i], "--relatorio") == 0) relatorio = true;
        else if (std::strcmp(argv[i], "--digitando") == 0) digita = true;
        else segundos = std::atoi(argv[i]);
    }

    dm = new Tdm;
    if (sinalNaPartida) {
        auto antes = dm->Conexao.beforeConnect;
        dm->Conexao.beforeConnect = [antes](SqlConnection& c) {
            escreve("sinal", QString());
            ::kill(::getpid(), SIGTERM);
            QThread::msleep(2500);
            antes(c);
        };
    }
    if (conexaoLenta) {
        auto antes = dm->Conexao.beforeConnect;
        dm->Conexao.beforeConnect = [antes](SqlConnection& c) {
            escreve("conexao-lenta", QString());
            QThread::sleep(30);
            antes(c);
        };
    }
    auto* principal = new TFrmPrincipalNORVA;
    sinais::partidaConcluida();
    if (!principal->terminated() && !sinais::encerramentoPedido()) {
        escreve("conectado", principal->painelStatus(1));
        if (segundos > 0) QTimer::singleShot(segundos * 1000, &app, [] { QCoreApplication::exit(0); });
        if (consulta) QTimer::singleShot(0, &app, consultaLonga);
        if (relatorio) QTimer::singleShot(0, &app, relatorios);
        if (!pastaExportada.isEmpty())
            QTimer::singleShot(0, &app, [&] { exporta(pastaExportada, sair, principal); });
        if (digita) QTimer::singleShot(0, &app, digitando);
        if (!sinais::encerramentoPedido()) app.exec();
    }
    sinais::termina();
    escreve("encerrado", QString());
    delete principal;
    delete dm;
    // As the program does: the office ends too, unless it shows a workbook
    // not yet saved.
    encerraPlanilhas();
    ui::setDialogs(nullptr);
    return 0;
}

// Spreadsheet automation on LibreOffice Calc through UNO: the loadable
// module (norva_planilha.so) behind platform/spreadsheet.h.
//
// Everything that needs the office's UNO libraries lives here, so that the
// program itself starts without them; the program loads this module on the
// first use of the spreadsheet (platform/spreadsheet.cpp) and reaches it
// through the one entry point at the end of this file.
//
// The office runs as a separate process (soffice.bin) that accepts UNO
// connections on a named pipe; this module bootstraps a local UNO context,
// connects to the pipe and drives the office's Desktop. The office is started
// on the first use, as our child (relaunched when its first start on a fresh
// profile asks for a restart, exit code 81). Every running program has an
// office of its own: a profile of its own in a temporary folder (an office
// started on a profile already in use would hand the work over to that
// office) and a connection name no other program uses. In headless mode the
// office dies with the program; in normal use it runs in a session of its
// own, so that it can outlive the program when it shows a workbook the user
// has not saved yet (see `encerra`).
#include "spreadsheet.h"
#include "spreadsheet_modulo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <osl/file.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/LockedOnSavingRequest.hpp>
#include <com/sun/star/document/OwnLockOnDocumentRequest.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#ifndef NORVA_LO_PROGRAM
#define NORVA_LO_PROGRAM "/usr/lib/libreoffice/program"
#endif

using namespace com::sun::star;
using rtl::OUString;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;

namespace {

const QString kNaoIniciou = QStringLiteral("Não foi possível iniciar a planilha eletrônica (LibreOffice Calc).");

OUString ou(const QString& s) { return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size()); }
QString qs(const OUString& s) { return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength()); }

// The program's configuration, read through the program at each start of the
// office (set when the module is loaded).
ConfiguracaoPlanilha (*lerConfiguracao)() = nullptr;
ConfiguracaoPlanilha configuracao() { return lerConfiguracao(); }

// The program has been asked to end (a signal): a start of the office under
// way stops (set when the module is loaded).
bool (*programaEncerrando)() = nullptr;
bool encerrando() { return programaEncerrando && programaEncerrando(); }
const QString kEncerrando = QStringLiteral(" O programa está sendo encerrado.");

// The office this program talks to. Never destroyed: its UNO references must
// not be released during static destruction, after the UNO runtime is gone.
struct Escritorio {
    Reference<uno::XComponentContext> local;
    Reference<uno::XComponentContext> remoto;
    Reference<frame::XDesktop2> desktop;
    // Our end of the connection to the office: its reader and writer
    // threads run until it is disposed (see descartaPonte).
    Reference<bridge::XBridge> ponte;
    bool oculto = false;
    pid_t pid = -1;        // the office started (and owned) by us
    QString pasta;         // its temporary folder: profile (headless: also HOME)
    QString pipe;
    QStringList ipc;       // the office's own single-instance pipe(s)
    std::optional<QByteArray> home;  // headless: HOME before it was pointed at `pasta`
    bool saidaRegistrada = false;
};
Escritorio& escritorio() {
    static Escritorio* e = new Escritorio;
    return *e;
}

// Drops our references to the office, then disposes the bridge: its threads
// are joined and our end of the pipe is closed. Until then they go on
// sending the releases of the references just dropped, which must not run
// while the program ends (the UNO libraries' own data is being destroyed
// then), nor after the office has closed its end. An office that still
// holds references into this process (an interaction handler, say) keeps
// running on its own; what it shows stays open.
void descartaPonte() {
    Escritorio& e = escritorio();
    e.desktop.clear();
    e.remoto.clear();
    Reference<lang::XComponent> ponte(e.ponte, UNO_QUERY);
    e.ponte.clear();
    if (!ponte.is()) return;
    try {
        ponte->dispose();
    } catch (const uno::Exception&) {
        // disposed already: the office ended first
    }
}

void removePipe(const QString& nome) {
    QFile::remove(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(getuid()).arg(nome));
}

// The office also listens on a pipe named after its profile; a killed office
// leaves it behind. Those that appear while our headless office starts are its.
QStringList pipesInstancia() {
    return QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("OSL_PIPE_%1_SingleOfficeIPC_*").arg(getuid())},
                                                  QDir::System | QDir::Files);
}

// Ends our office without touching UNO (waits for it, kills it when it does
// not end) and removes what it leaves behind: its pipes and its folder.
void terminaEscritorio() {
    Escritorio& e = escritorio();
    if (e.pid > 0) {
        ::kill(e.pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(e.pid, nullptr, WNOHANG) != 0) { e.pid = -1; break; }
            ::usleep(20000);
        }
        if (e.pid > 0) { ::kill(e.pid, SIGKILL); ::waitpid(e.pid, nullptr, 0); e.pid = -1; }
        removePipe(e.pipe);
        for (const QString& p : e.ipc) QFile::remove(QStringLiteral("/tmp/") + p);
        e.ipc.clear();
    }
    if (!e.pasta.isEmpty()) { QDir(e.pasta).removeRecursively(); e.pasta.clear(); }
    if (e.home) {
        if (e.home->isNull()) ::unsetenv("HOME");
        else ::setenv("HOME", e.home->constData(), 1);
        e.home.reset();
    }
}

// At exit, without touching UNO: the headless office dies with us. In normal
// use `encerra` (called by the program when it ends) decides, since the
// office may show a workbook the user has not saved.
void encerraNaSaida() {
    if (escritorio().oculto) terminaEscritorio();
}

// The office started on the profile in `pasta` is still running: the process
// recorded there runs with that profile (its command line names the folder,
// as a URL: only the folder's own name, plain ASCII, is compared).
bool escritorioDaPastaVivo(const QString& pasta) {
    QFile f(pasta + QStringLiteral("/escritorio"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const int pid = f.readAll().trimmed().toInt(&ok);
    if (!ok || pid <= 0) return false;
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(QFileInfo(pasta).fileName().toLatin1() + "/perfil");
}

// What earlier runs left behind: the temporary folder of a run that was
// killed outright (no exit handlers), or of an office left to the user that
// has ended since, named after the program's process id, and the pipes listed
// there. A folder whose office still runs is kept.
void limpaRestosOrfaos() {
    const QDir tmp(QDir::tempPath());
    const QString prefixo = QStringLiteral("norva-calc-");
    for (const QString& nome : tmp.entryList({prefixo + QStringLiteral("*")}, QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = nome.mid(prefixo.size()).section(u'-', 0, 0).toInt(&ok);
        if (!ok || pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const QString pasta = tmp.filePath(nome);
        if (escritorioDaPastaVivo(pasta)) continue;
        QFile f(pasta + QStringLiteral("/pipes"));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QString& p : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
                if (p.startsWith(QStringLiteral("OSL_PIPE_")) && !p.contains(u'/'))
                    QFile::remove(QStringLiteral("/tmp/") + p);
        }
        QDir(pasta).removeRecursively();
    }
}

Reference<uno::XComponentContext> contextoLocal() {
    Escritorio& e = escritorio();
    if (!e.local.is()) {
        // Without the full bootstrap file the local type manager lacks the
        // office types and remote calls fail badly.
        ::setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" NORVA_LO_PROGRAM "/fundamentalrc", 0);
        try {
            e.local = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const cppu::BootstrapException& ex) {
            throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.getMessage()));
        } catch (const uno::Exception& ex) {
            throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.Message));
        }
    }
    return e.local;
}

OUString urlDeArquivo(const QString& caminho) {
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(ou(QFileInfo(caminho).absoluteFilePath()), url) !=
        osl::FileBase::E_None)
        throw ErroPlanilha(QStringLiteral("Caminho de arquivo inválido: \"%1\".").arg(caminho));
    return url;
}

// argv/envp built before fork: the child only calls async-signal-safe functions.
struct LinhaComando {
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
    void prepara() {
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
    }
};

// A fresh profile makes the office run its graphics self-tests on every start
// (several seconds of drawing) until the profile records that this version
// has been seen, which a headless office never does. The profile is seeded
// with that record, taken from the office's own configuration, without
// the tip shown at the first window of a new profile, and with the
// program's language for the office's own windows and dialogs (Brazilian
// Portuguese, when its language pack is installed).
void preparaPerfil(const QString& programa, const QString& perfil) {
    QFile xcd(QFileInfo(programa).absolutePath() + QStringLiteral("/../share/registry/main.xcd"));
    if (!xcd.open(QIODevice::ReadOnly)) return;
    const QString conteudo = QString::fromUtf8(xcd.readAll());
    const QRegularExpression re(QStringLiteral("<prop oor:name=\"ooSetupVersion\">\\s*<value>([0-9.]+)</value>"));
    const QRegularExpressionMatch m = re.match(conteudo);
    if (!m.hasMatch() || !QDir().mkpath(perfil + QStringLiteral("/user"))) return;
    QFile f(perfil + QStringLiteral("/user/registrymodifications.xcu"));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                "oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
                "oor:op=\"fuse\"><value>false</value></prop></item>\n"
                "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" "
                "oor:op=\"fuse\"><value>pt-BR</value></prop></item>\n"
                "</oor:items>\n")
                .arg(m.captured(1))
                .toUtf8());
}

LinhaComando linhaComando(const ConfiguracaoPlanilha& c, const QString& pipe, const QString& pasta) {
    LinhaComando l;
    l.args.push_back(c.programa.toStdString());
    if (c.oculta) {
        l.args.push_back("--headless");
        l.args.push_back("--invisible");
    }
    l.args.push_back("-env:UserInstallation=" + qs(urlDeArquivo(pasta + "/perfil")).toStdString());
    l.args.push_back("--nologo");
    l.args.push_back("--norestore");
    l.args.push_back("--nodefault");
    l.args.push_back("--accept=pipe,name=" + pipe.toStdString() + ";urp;StarOffice.ComponentContext");
    for (char** v = environ; *v; ++v) {
        if (c.oculta && std::strncmp(*v, "HOME=", 5) == 0) continue;
        l.env.push_back(*v);
    }
    if (c.oculta) l.env.push_back("HOME=" + pasta.toStdString());
    l.prepara();
    return l;
}

// In the child, before exec: closes every descriptor from `primeiro` up. The
// office must hold nothing of ours (database files, their locks, sockets):
// one left running after its window closes would keep them. Only system
// calls, so it is safe between fork and exec.
void fechaDescritores(int primeiro) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(primeiro), ~0u, 0u) == 0) return;
    const long maximo = ::sysconf(_SC_OPEN_MAX);
    for (long fd = primeiro; fd < (maximo > 0 ? maximo : 65536); ++fd) ::close(static_cast<int>(fd));
}

// An office left running for the user (see `encerra`) has its temporary
// folder cleared when it ends: a shell of a session of its own, no longer
// our child, waits while that office (the process recorded, still running
// on the folder's profile) runs, then removes the pipes listed in the
// folder and the folder. A later start of the program clears what it could
// not (limpaRestosOrfaos).
void vigiaEscritorioDeixado(pid_t escritorio, const QString& pasta) {
    static const char* const kVigia =
        "p=$1; d=$2; perfil=$3\n"
        "case $d in */norva-calc-*) ;; *) exit 1 ;; esac\n"
        "while grep -qaF \"$perfil\" \"/proc/$p/cmdline\" 2>/dev/null; do sleep 1; done\n"
        "if [ -f \"$d/pipes\" ]; then\n"
        "  while IFS= read -r n; do\n"
        "    case $n in */*) ;; OSL_PIPE_*) rm -f \"/tmp/$n\" ;; esac\n"
        "  done < \"$d/pipes\"\n"
        "fi\n"
        "rm -rf \"$d\"\n";
    LinhaComando l;
    l.args = {"/bin/sh", "-c", kVigia, "norva-vigia", std::to_string(escritorio), QFile::encodeName(pasta).toStdString(),
              (QFileInfo(pasta).fileName() + QStringLiteral("/perfil")).toStdString()};
    l.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    l.prepara();
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);  // the shell is nobody's child of ours
        const int nulo = ::open("/dev/null", O_RDWR);
        if (nulo >= 0) { ::dup2(nulo, 0); ::dup2(nulo, 1); ::dup2(nulo, 2); }
        fechaDescritores(3);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(l.argv[0], l.argv.data(), l.envp.data());
        ::_exit(127);
    }
    if (filho > 0) ::waitpid(filho, nullptr, 0);
}

// The office is our child: its exit status is ours to read. Headless, it dies
// with us; in normal use it runs in a session of its own and may outlive us.
pid_t lancaFilho(LinhaComando& l, int saida, bool oculta) {
    const pid_t pai = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (oculta) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != pai) ::_exit(127);
            ::setpgid(0, 0);
        } else {
            ::setsid();
        }
        const int nulo = ::open("/dev/null", O_RDONLY);
        if (nulo >= 0) ::dup2(nulo, 0);
        if (saida >= 0) { ::dup2(saida, 1); ::dup2(saida, 2); }
        fechaDescritores(3);
        ::signal(SIGPIPE, SIG_DFL);  // ignored here (see conecta), not in the office
        ::execve(l.argv[0], l.argv.data(), l.envp.data());
        ::_exit(127);
    }
    return pid;
}

// What connects this process to the office's pipe: a connector for the
// pipe and the factory of the bridge that speaks UNO over it.
struct Conector {
    Reference<connection::XConnector> conector;
    Reference<bridge::XBridgeFactory2> fabrica;
};

// The office's context when it answers on `pipe`; its bridge becomes ours
// (Escritorio::ponte), to be disposed when we are done with the office.
Reference<uno::XComponentContext> tentaConectar(const Conector& c, const QString& pipe) {
    Reference<connection::XConnection> conexao;
    try {
        conexao = c.conector->connect(ou(QStringLiteral("pipe,name=%1").arg(pipe)));
    } catch (const connection::NoConnectException&) {
        return {};
    }
    escritorio().ponte = c.fabrica->createBridge(OUString(), "urp", conexao, nullptr);
    Reference<uno::XComponentContext> ctx;
    try {
        ctx.set(escritorio().ponte->getInstance("StarOffice.ComponentContext"), UNO_QUERY);
    } catch (...) {
        descartaPonte();
        throw;
    }
    if (!ctx.is()) descartaPonte();
    return ctx;
}

bool vivo(const Escritorio& e) {
    if (!e.desktop.is()) return false;
    try {
        e.desktop->getCurrentComponent();
        return true;
    } catch (const uno::Exception&) {
        return false;
    }
}

void conecta() {
    Escritorio& e = escritorio();
    if (vivo(e)) return;
    descartaPonte();
    if (encerrando()) throw ErroPlanilha(kNaoIniciou + kEncerrando);

    const ConfiguracaoPlanilha c = configuracao();
    const QFileInfo prog(c.programa);
    if (!prog.isFile() || !prog.isExecutable())
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa \"%1\" não foi encontrado. "
                                                        "Verifique a instalação do LibreOffice.")
                                             .arg(c.programa));
    if (e.pid > 0) terminaEscritorio();  // an office of ours that stopped answering

    e.oculto = c.oculta;
    limpaRestosOrfaos();
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/norva-calc-%1-XXXXXX").arg(::getpid()));
    if (!tmp.isValid())
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Não foi possível criar a pasta temporária."));
    tmp.setAutoRemove(false);
    e.pasta = tmp.path();
    preparaPerfil(c.programa, e.pasta + QStringLiteral("/perfil"));
    if (c.oculta) {
        // Own HOME for the office and for this process's UNO runtime, which
        // also creates configuration folders under HOME.
        if (!e.home) e.home = std::getenv("HOME") ? QByteArray(std::getenv("HOME")) : QByteArray();
        ::setenv("HOME", e.pasta.toLocal8Bit().constData(), 1);
    }
    // Unique to this run of this program: no other program connects to our
    // office, and we connect to no other.
    e.pipe = QStringLiteral("norva_calc_%1_%2")
                 .arg(::getpid())
                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    if (!e.saidaRegistrada) { std::atexit(encerraNaSaida); e.saidaRegistrada = true; }

    // The pipe is written by the bridge's own thread: the office closing its
    // end must be an error there, never a signal that ends the program.
    {
        struct sigaction atual {};
        if (::sigaction(SIGPIPE, nullptr, &atual) == 0 && atual.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    }
    Conector conector;
    try {
        const Reference<uno::XComponentContext> local = contextoLocal();
        conector.conector = connection::Connector::create(local);
        conector.fabrica = bridge::BridgeFactory::create(local);
    } catch (const uno::Exception& ex) {
        terminaEscritorio();
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.Message));
    }
    // The local runtime's start takes a while on a busy machine.
    if (encerrando()) {
        terminaEscritorio();
        throw ErroPlanilha(kNaoIniciou + kEncerrando);
    }

    LinhaComando l = linhaComando(c, e.pipe, e.pasta);
    const QStringList ipcAntes = pipesInstancia();
    const int log = ::open((e.pasta + "/office.log").toLocal8Bit().constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    e.pid = lancaFilho(l, log, c.oculta);
    if (e.pid < 0) {
        const QString erro = QString::fromLocal8Bit(std::strerror(errno));
        if (log >= 0) ::close(log);
        terminaEscritorio();
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + erro);
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.tempoLimiteMs);
    // The profile is ours alone: an office that ends before it answers (but
    // for the restart a fresh profile asks for) has failed.
    std::optional<int> terminou;
    bool interrompido = false;
    Reference<uno::XComponentContext> ctx;
    while (!(ctx = tentaConectar(conector, e.pipe)).is()) {
        // A signal meanwhile: the office, not connected yet, is ended below.
        if (encerrando()) {
            interrompido = true;
            break;
        }
        if (e.pid <= 0) {
            terminou = 127;  // the relaunch could not be started
        } else {
            int st = 0;
            if (::waitpid(e.pid, &st, WNOHANG) == e.pid) {
                const int codigo = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                e.pid = -1;
                if (codigo == 81) {  // fresh profile written: start again
                    e.pid = lancaFilho(l, log, c.oculta);
                    continue;
                }
                terminou = codigo;
            }
        }
        if (terminou) break;
        if (std::chrono::steady_clock::now() > limite) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (log >= 0) ::close(log);
    for (const QString& p : pipesInstancia())
        if (!ipcAntes.contains(p)) e.ipc << p;
    {
        // What a later run needs to clear up after this one.
        QFile f(e.pasta + QStringLiteral("/pipes"));
        if (f.open(QIODevice::WriteOnly))
            f.write((QStringList(QStringLiteral("OSL_PIPE_%1_%2").arg(::getuid()).arg(e.pipe)) + e.ipc)
                        .join(u'\n').toUtf8());
        QFile p(e.pasta + QStringLiteral("/escritorio"));
        if (e.pid > 0 && p.open(QIODevice::WriteOnly)) p.write(QByteArray::number(e.pid));
    }
    if (!ctx.is()) {
        terminaEscritorio();
        if (interrompido) throw ErroPlanilha(kNaoIniciou + kEncerrando);
        if (terminou)
            throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa terminou com o código %1.").arg(*terminou));
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa não respondeu em %1 segundos.")
                                             .arg(c.tempoLimiteMs / 1000));
    }
    try {
        e.remoto = ctx;
        e.desktop = frame::Desktop::create(ctx);
    } catch (const uno::Exception& ex) {
        e.remoto.clear();
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.Message));
    }
    // Connected as the signal came: nothing is loaded into it, and the
    // program's end closes it (encerra).
    if (encerrando()) throw ErroPlanilha(kNaoIniciou + kEncerrando);
}

// Answers the office's questions while loading (locked file, filter errors)
// with "abort", and keeps what was asked so the error can say why.
class Interacao : public cppu::WeakImplHelper1<task::XInteractionHandler> {
public:
    void SAL_CALL handle(const Reference<task::XInteractionRequest>& pedido) override {
        const uno::Any a = pedido->getRequest();
        QString motivo;
        document::LockedDocumentRequest bloq;
        document::OwnLockOnDocumentRequest proprio;
        task::ErrorCodeRequest codigo;
        bool bloqueada = false;
        if (a >>= bloq) {
            bloqueada = true;
            // "Name ( date time )" -> "Name, desde date time"
            motivo = qs(bloq.UserInfo).trimmed();
            static const QRegularExpression quando(QStringLiteral("^(.*\\S)\\s*\\(\\s*(.*\\S)\\s*\\)$"));
            const QRegularExpressionMatch m = quando.match(motivo);
            if (m.hasMatch()) motivo = m.captured(1) + QStringLiteral(", desde ") + m.captured(2);
        } else if (a >>= proprio) {
            bloqueada = true;
        } else if (a >>= codigo)
            motivo = QStringLiteral("erro 0x%1 ao ler o arquivo").arg(codigo.ErrCode, 0, 16);
        else
            motivo = qs(a.getValueTypeName());
        {
            std::lock_guard<std::mutex> g(m_);
            if (!bloqueada_ && motivo_.isEmpty()) { motivo_ = motivo; bloqueada_ = bloqueada; }
        }
        const auto cont = pedido->getContinuations();
        for (sal_Int32 i = 0; i < cont.getLength(); ++i) {
            Reference<task::XInteractionAbort> abortar(cont[i], UNO_QUERY);
            if (abortar.is()) { abortar->select(); return; }
        }
    }
    // What made the load fail; for a workbook locked by another office, who
    // holds it (may be empty).
    QString motivo() {
        std::lock_guard<std::mutex> g(m_);
        return motivo_;
    }
    bool bloqueada() {
        std::lock_guard<std::mutex> g(m_);
        return bloqueada_;
    }
private:
    std::mutex m_;
    QString motivo_;
    bool bloqueada_ = false;
};

// The lock file the office keeps next to a workbook it has open.
QString arquivoBloqueio(const QFileInfo& fi) {
    return fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + QLatin1Char('#');
}

// A lock left next to the workbook by an office of an earlier run of this
// program on this machine that has ended without removing it (its folder is
// gone: see limpaRestosOrfaos) is removed; any other lock is left alone.
void removeBloqueioOrfao(const QFileInfo& fi) {
    QFile f(arquivoBloqueio(fi));
    if (!f.open(QIODevice::ReadOnly)) return;
    // ",user name,host,date,profile URL;"
    QString conteudo = QString::fromUtf8(f.readAll()).trimmed();
    f.close();
    if (conteudo.endsWith(u';')) conteudo.chop(1);
    const QStringList campos = conteudo.split(u',');
    if (campos.size() < 5) return;
    const QString host = campos[2].trimmed(), meu = QSysInfo::machineHostName();
    if (meu.isEmpty() || (host.compare(meu, Qt::CaseInsensitive) != 0 &&
                          !host.startsWith(meu + QLatin1Char('.'), Qt::CaseInsensitive)))
        return;
    OUString sistema;
    if (osl::FileBase::getSystemPathFromFileURL(ou(campos.last().trimmed()), sistema) != osl::FileBase::E_None)
        return;
    // <temp>/norva-calc-<pid>-XXXXXX/perfil[/user]
    QString pasta = QDir::cleanPath(qs(sistema));
    while (!pasta.isEmpty() && pasta != QLatin1String("/") && !QFileInfo(pasta).fileName().startsWith(QStringLiteral("norva-calc-")))
        pasta = QFileInfo(pasta).path();
    if (!QFileInfo(pasta).fileName().startsWith(QStringLiteral("norva-calc-")) ||
        QFileInfo(pasta).path() != QDir::tempPath() || QFileInfo::exists(pasta))
        return;
    f.remove();
}

// The document of `caminho` when the office has it open already.
Reference<lang::XComponent> documentoAberto(const QFileInfo& fi) {
    const QString alvo = fi.canonicalFilePath();
    Reference<container::XEnumeration> docs = escritorio().desktop->getComponents()->createEnumeration();
    while (docs->hasMoreElements()) {
        Reference<frame::XModel> m(docs->nextElement(), UNO_QUERY);
        if (!m.is() || m->getURL().isEmpty()) continue;
        OUString sistema;
        if (osl::FileBase::getSystemPathFromFileURL(m->getURL(), sistema) != osl::FileBase::E_None) continue;
        if (QFileInfo(qs(sistema)).canonicalFilePath() == alvo) return Reference<lang::XComponent>(m, UNO_QUERY);
    }
    return {};
}

uno::Sequence<beans::PropertyValue> propriedades(std::initializer_list<std::pair<const char*, uno::Any>> l) {
    uno::Sequence<beans::PropertyValue> s(static_cast<sal_Int32>(l.size()));
    sal_Int32 i = 0;
    for (const auto& [nome, valor] : l) {
        s[i].Name = OUString::createFromAscii(nome);
        s[i].Value = valor;
        ++i;
    }
    return s;
}

class PlanilhaCalc : public Planilha {
public:
    ~PlanilhaCalc() override {
        // Headless, and a workbook the user never got to see, are closed;
        // a shown workbook stays open for the user, unsaved. A workbook that
        // was open already stays as it was.
        if (doc_.is() && proprio_ && (escritorio().oculto || !mostrada_)) fecha();
    }

    void abre(const QString& caminho) override {
        protege([&] {
            const QFileInfo fi(caminho);
            if (!fi.isFile())
                throw ErroPlanilha(QStringLiteral("A planilha \"%1\" não foi encontrada.").arg(caminho));
            substitui();
            // Open in the office already (an earlier export, the user): the
            // cells go into that document, not into a second copy of the file.
            if (Reference<lang::XComponent> aberto = documentoAberto(fi); aberto.is()) {
                adota(aberto, fi.fileName(), false);
                return;
            }
            removeBloqueioOrfao(fi);
            rtl::Reference<Interacao> interacao(new Interacao);
            Reference<frame::XComponentLoader> loader(escritorio().desktop, UNO_QUERY_THROW);
            Reference<lang::XComponent> doc = loader->loadComponentFromURL(
                urlDeArquivo(fi.absoluteFilePath()), "_blank", 0,
                propriedades({{"Hidden", uno::Any(ocultaAoAbrir())},
                              {"InteractionHandler", uno::Any(Reference<task::XInteractionHandler>(interacao.get()))}}));
            if (!doc.is()) {
                const QString motivo = interacao->motivo();
                if (interacao->bloqueada())
                    throw ErroPlanilha(
                        QStringLiteral("A planilha \"%1\" está aberta em outro programa ou por outro usuário%2; "
                                       "nada foi gravado nela. Feche-a lá (ou, se ela não estiver aberta em lugar "
                                       "nenhum, apague o arquivo de bloqueio \"%3\" da mesma pasta) e tente de novo.")
                            .arg(caminho, motivo.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(motivo),
                                 QFileInfo(arquivoBloqueio(fi)).fileName()));
                throw ErroPlanilha(QStringLiteral("Não foi possível abrir a planilha \"%1\"%2.")
                                       .arg(caminho, motivo.isEmpty() ? QString() : ": " + motivo));
            }
            adota(doc, fi.fileName(), true);
        });
    }

    void criaPasta(const QStringList& abas) override {
        protege([&] {
            if (abas.isEmpty()) throw ErroPlanilha(QStringLiteral("Uma planilha precisa de ao menos uma aba."));
            substitui();
            Reference<frame::XComponentLoader> loader(escritorio().desktop, UNO_QUERY_THROW);
            Reference<lang::XComponent> doc = loader->loadComponentFromURL(
                "private:factory/scalc", "_blank", 0, propriedades({{"Hidden", uno::Any(ocultaAoAbrir())}}));
            if (!doc.is()) throw ErroPlanilha(QStringLiteral("Não foi possível criar uma planilha nova."));
            adota(doc, QStringLiteral("(nova)"), true);
            Reference<sheet::XSpreadsheets> folhas = ss_->getSheets();
            Reference<container::XIndexAccess> indice(folhas, UNO_QUERY_THROW);
            // A new document comes with the sheets the office's settings ask
            // for: keep the first (renamed), drop the others.
            std::vector<OUString> extras;
            for (sal_Int32 i = 1; i < indice->getCount(); ++i)
                extras.push_back(Reference<container::XNamed>(indice->getByIndex(i), UNO_QUERY_THROW)->getName());
            for (const OUString& nome : extras) folhas->removeByName(nome);
            Reference<container::XNamed>(indice->getByIndex(0), UNO_QUERY_THROW)->setName(ou(abas[0]));
            for (int i = 1; i < abas.size(); ++i) folhas->insertNewByName(ou(abas[i]), static_cast<sal_Int16>(i));
        });
    }

    void mostra() override {
        visivel_ = true;
        if (escritorio().oculto || !doc_.is()) return;
        protege([&] { mostraJanela(); });
    }

    void selecionaAba(const QString& aba) override {
        protege([&] {
            Reference<sheet::XSpreadsheet> s = folha(aba);
            abaSelecionada_ = aba;
            ativa(s);
        });
    }

    QString leTexto(const QString& aba, const QString& celula) override {
        QString r;
        protege([&] { r = qs(Reference<text::XText>(cel(aba, celula), UNO_QUERY_THROW)->getString()); });
        return r;
    }
    double leNumero(const QString& aba, const QString& celula) override {
        double r = 0;
        protege([&] { r = cel(aba, celula)->getValue(); });
        return r;
    }
    void escreveTexto(const QString& aba, const QString& celula, const QString& texto) override {
        protege([&] { Reference<text::XText>(cel(aba, celula), UNO_QUERY_THROW)->setString(ou(texto)); });
    }
    void escreveComoDigitado(const QString& aba, const QString& celula, const QString& texto) override {
        // setFormula reads the text with the office's locale-independent
        // grammar, as a typed entry: numbers become numbers.
        protege([&] {
            Reference<table::XCell> c = cel(aba, celula);
            if (texto.startsWith(u'='))
                Reference<text::XText>(c, UNO_QUERY_THROW)->setString(ou(texto));
            else
                c->setFormula(ou(texto));
        });
    }
    void escreveNumero(const QString& aba, const QString& celula, double valor) override {
        protege([&] { cel(aba, celula)->setValue(valor); });
    }
    double larguraColunaMm(const QString& aba, const QString& celula) override {
        awt::Size tamanho;
        protege([&] {
            Reference<beans::XPropertySet>(cel(aba, celula), UNO_QUERY_THROW)->getPropertyValue("Size") >>= tamanho;
        });
        return tamanho.Width / 100.0;
    }
    void escreveMoeda(const QString& aba, const QString& celula, Money valor) override {
        protege([&] {
            Reference<table::XCell> c = cel(aba, celula);
            c->setValue(valor.toDouble());
            // The workbook's own format stays; a cell without one gets two
            // decimals.
            Reference<beans::XPropertySet> props(c, UNO_QUERY_THROW);
            sal_Int32 atual = 0;
            props->getPropertyValue("NumberFormat") >>= atual;
            if (formatoGeral(atual)) props->setPropertyValue("NumberFormat", uno::Any(formatoMoeda()));
        });
    }

    // A workbook that was open already is let go, not closed: it may hold
    // cells the user has not saved.
    void fechaPastaAtiva() override {
        if (!doc_.is()) return;
        if (!proprio_) { solta(); return; }
        protege([&] {
            Reference<util::XCloseable> fechavel(doc_, UNO_QUERY);
            Reference<lang::XComponent> doc = doc_;
            solta();
            if (fechavel.is()) {
                try {
                    fechavel->close(true);
                } catch (const util::CloseVetoException&) {
                    doc->dispose();
                }
            } else {
                doc->dispose();
            }
        });
    }

    void salvaCopia(const QString& caminho) override {
        exigeDocumento();
        const QString ext = QFileInfo(caminho).suffix().toLower();
        const char* filtro = ext == "xls" ? "MS Excel 97" : ext == "xlsx" ? "Calc MS Excel 2007 XML"
                             : ext == "ods" ? "calc8" : ext == "fods" ? "OpenDocument Spreadsheet Flat XML" : nullptr;
        if (!filtro)
            throw ErroPlanilha(QStringLiteral("Formato de planilha não suportado: \"%1\".").arg(caminho));
        grava(caminho, filtro);
    }

    void imprimeEmPdf(const QString& caminho) override { grava(caminho, "calc_pdf_Export"); }

private:
    // The workbook stored through the office's filter, written to a
    // temporary name and renamed into place.
    void grava(const QString& caminho, const char* filtro) {
        protege([&] {
            exigeDocumento();
            const QString destino = QFileInfo(caminho).absoluteFilePath();
            const QString temp = destino + QStringLiteral(".tmp%1").arg(::getpid());
            try {
                Reference<frame::XStorable>(doc_, UNO_QUERY_THROW)->storeToURL(
                    urlDeArquivo(temp),
                    propriedades({{"FilterName", uno::Any(OUString::createFromAscii(filtro))},
                                  {"Overwrite", uno::Any(true)}}));
            } catch (...) {
                QFile::remove(temp);
                throw;
            }
            if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(destino).constData()) != 0) {
                const QString erro = QString::fromLocal8Bit(std::strerror(errno));
                QFile::remove(temp);
                throw ErroPlanilha(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(caminho, erro));
            }
        });
    }

    template <class F> void protege(F&& f) {
        try {
            f();
        } catch (const ErroPlanilha&) {
            throw;
        } catch (const lang::DisposedException&) {
            solta();
            throw ErroPlanilha(QStringLiteral("A planilha eletrônica (LibreOffice Calc) foi fechada."));
        } catch (const uno::Exception& ex) {
            throw ErroPlanilha(QStringLiteral("Erro na planilha eletrônica: %1").arg(qs(ex.Message)));
        }
    }

    bool ocultaAoAbrir() const { return escritorio().oculto || !visivel_; }

    void exigeDocumento() const {
        if (!doc_.is()) throw ErroPlanilha(QStringLiteral("Nenhuma planilha está aberta."));
    }

    // One workbook per object: an earlier one is closed (headless) or left to
    // the user (normal use) before another is opened.
    void substitui() {
        if (!doc_.is()) { conecta(); return; }
        if (proprio_ && (escritorio().oculto || !mostrada_)) fecha(); else solta();
        conecta();
    }

    // `proprio`: loaded (or created) by this object, not found open.
    void adota(const Reference<lang::XComponent>& doc, const QString& nome, bool proprio) {
        Reference<sheet::XSpreadsheetDocument> ss(doc, UNO_QUERY);
        if (!ss.is()) {
            Reference<util::XCloseable> c(doc, UNO_QUERY);
            try { if (c.is()) c->close(true); } catch (const uno::Exception&) {}
            throw ErroPlanilha(QStringLiteral("O arquivo \"%1\" não é uma planilha.").arg(nome));
        }
        doc_ = doc;
        ss_ = ss;
        nome_ = nome;
        proprio_ = proprio;
        formato_ = -1;
        mostrada_ = false;
        abaSelecionada_.clear();
        if (visivel_ && !escritorio().oculto) mostraJanela();
    }

    void solta() {
        doc_.clear();
        ss_.clear();
        formato_ = -1;
    }

    void fecha() {
        try {
            fechaPastaAtiva();
        } catch (...) {
            solta();
        }
    }

    Reference<sheet::XSpreadsheet> folha(const QString& aba) {
        exigeDocumento();
        Reference<container::XNameAccess> folhas(ss_->getSheets(), UNO_QUERY_THROW);
        if (aba.isEmpty() || !folhas->hasByName(ou(aba)))
            throw ErroPlanilha(QStringLiteral("A aba \"%1\" não existe na planilha \"%2\".").arg(aba, nome_));
        return Reference<sheet::XSpreadsheet>(folhas->getByName(ou(aba)), UNO_QUERY_THROW);
    }

    Reference<table::XCell> cel(const QString& aba, const QString& endereco) {
        Reference<sheet::XSpreadsheet> s = folha(aba);
        Reference<table::XCellRange> r;
        if (!endereco.trimmed().isEmpty()) {
            try {
                r = Reference<table::XCellRange>(s, UNO_QUERY_THROW)->getCellRangeByName(ou(endereco));
            } catch (const lang::DisposedException&) {
                throw;
            } catch (const uno::RuntimeException&) {
                // not an address the sheet knows
            }
        }
        Reference<table::XCell> c(r, UNO_QUERY);
        if (!c.is())
            throw ErroPlanilha(QStringLiteral("Endereço de célula inválido: \"%1\" (aba \"%2\").").arg(endereco, aba));
        return c;
    }

    sal_Int32 formatoMoeda() {
        if (formato_ < 0) {
            // Written in en-US and converted to the document's locale, so the
            // separators follow the user's settings.
            Reference<util::XNumberFormats> formatos =
                Reference<util::XNumberFormatsSupplier>(doc_, UNO_QUERY_THROW)->getNumberFormats();
            const lang::Locale enUS("en", "US", "");
            formato_ = formatos->addNewConverted("#,##0.00", enUS, lang::Locale());
        }
        return formato_;
    }

    // The general format of its language ("General", "Padrão"): a cell the
    // workbook gives no format of its own.
    bool formatoGeral(sal_Int32 chave) {
        Reference<util::XNumberFormats> formatos =
            Reference<util::XNumberFormatsSupplier>(doc_, UNO_QUERY_THROW)->getNumberFormats();
        Reference<beans::XPropertySet> props = formatos->getByKey(chave);
        lang::Locale idioma;
        if (props.is()) props->getPropertyValue("Locale") >>= idioma;
        return chave == Reference<util::XNumberFormatTypes>(formatos, UNO_QUERY_THROW)->getStandardIndex(idioma);
    }

    Reference<frame::XController> controlador() const {
        Reference<frame::XModel> m(doc_, UNO_QUERY);
        return m.is() ? m->getCurrentController() : Reference<frame::XController>();
    }

    void ativa(const Reference<sheet::XSpreadsheet>& s) {
        Reference<sheet::XSpreadsheetView> vista(controlador(), UNO_QUERY);
        if (vista.is()) vista->setActiveSheet(s);
    }

    void mostraJanela() {
        Reference<frame::XController> c = controlador();
        if (!c.is()) return;
        Reference<frame::XFrame> f = c->getFrame();
        if (!f.is()) return;
        Reference<awt::XWindow> janela = f->getContainerWindow();
        if (janela.is()) {
            janela->setVisible(true);
            Reference<awt::XTopWindow> topo(janela, UNO_QUERY);
            if (topo.is()) topo->toFront();
            // A workbook read from an .xls keeps the sheet it was saved on:
            // the office turns to it when the view is first activated (gets
            // the focus). Left to the window manager, that can come after
            // our selection and undo it; activated here, it comes first,
            // and the selection below stays.
            f->activate();
            janela->setFocus();
        }
        mostrada_ = true;
        if (!abaSelecionada_.isEmpty()) ativa(folha(abaSelecionada_));
    }

    Reference<lang::XComponent> doc_;
    Reference<sheet::XSpreadsheetDocument> ss_;
    QString nome_;
    QString abaSelecionada_;
    sal_Int32 formato_ = -1;
    bool proprio_ = true;
    bool visivel_ = false;
    bool mostrada_ = false;
};

// The module's entry points (see spreadsheet_modulo.h).
Planilha* cria() {
    conecta();
    return new PlanilhaCalc;
}

// The program ends (or the tests are done with the office): our office is
// ended with what it has open. In normal use an office that shows a workbook
// the user has not saved stays, for the user to save it there; it is no
// longer ours, and a later run clears its folder once it has ended.
void encerra() {
    Escritorio& e = escritorio();
    if (e.pid > 0 && e.desktop.is()) {
        try {
            std::vector<Reference<util::XCloseable>> docs;
            bool naoSalvo = false;
            Reference<container::XEnumeration> lista = e.desktop->getComponents()->createEnumeration();
            while (lista->hasMoreElements()) {
                const uno::Any d = lista->nextElement();
                Reference<util::XModifiable> m(d, UNO_QUERY);
                if (m.is() && m->isModified()) naoSalvo = true;
                docs.emplace_back(d, UNO_QUERY);
            }
            if (naoSalvo && !e.oculto) {
                docs.clear();
                descartaPonte();
                vigiaEscritorioDeixado(e.pid, e.pasta);
                e.pid = -1;
                e.pasta.clear();
                e.ipc.clear();
                return;
            }
            // Documents still open are closed first, so that no lock file
            // stays next to them.
            for (const Reference<util::XCloseable>& doc : docs) {
                try {
                    if (doc.is()) doc->close(true);
                } catch (const util::CloseVetoException&) {
                }
            }
            docs.clear();
            e.desktop->terminate();
        } catch (const uno::Exception&) {
            // the bridge goes down with the office
        }
        // Our end is closed before the office's: nothing is written to it
        // once the office has gone.
        descartaPonte();
        for (int i = 0; i < 250 && e.pid > 0; ++i) {
            if (::waitpid(e.pid, nullptr, WNOHANG) != 0) e.pid = -1;
            else ::usleep(20000);
        }
    }
    descartaPonte();
    terminaEscritorio();  // kills what did not end, removes the temporary folder
}

} // namespace

// ---------------------------------------------------------------------------
extern "C" __attribute__((visibility("default"))) const ModuloPlanilha*
norva_planilha_modulo(int versao, ConfiguracaoPlanilha (*leitura)(), bool (*encerrandoPrograma)()) {
    if (versao != kVersaoModuloPlanilha || !leitura) return nullptr;
    lerConfiguracao = leitura;
    programaEncerrando = encerrandoPrograma;
    static const ModuloPlanilha modulo{kVersaoModuloPlanilha, &cria, &encerra};
    return &modulo;
}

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
// on the first use: directly as our child in headless mode (so it can be
// waited for and killed), through a detached supervisor in normal use (so it
// outlives the program, like a spreadsheet the user keeps working in). Both
// relaunch the office when its first start on a fresh profile asks for a
// restart (exit code 81).
#include "spreadsheet.h"
#include "spreadsheet_modulo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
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

// The office this program talks to. Never destroyed: its UNO references must
// not be released during static destruction, after the UNO runtime is gone.
struct Escritorio {
    Reference<uno::XComponentContext> local;
    Reference<uno::XComponentContext> remoto;
    Reference<frame::XDesktop2> desktop;
    bool oculto = false;
    pid_t pid = -1;        // headless office started (and owned) by us
    QString pasta;         // headless: temporary HOME and profile
    QString pipe;
    QStringList ipc;       // headless: the office's own single-instance pipe(s)
    std::optional<QByteArray> home;  // headless: HOME before it was pointed at `pasta`
    bool saidaRegistrada = false;
};
Escritorio& escritorio() {
    static Escritorio* e = new Escritorio;
    return *e;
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

// At exit, without touching UNO: the headless office dies with us.
void encerraNaSaida() {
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

// What a headless run killed outright (no exit handlers) left behind: its
// temporary folder, named after its process id, and the pipes listed there.
void limpaRestosOrfaos() {
    const QDir tmp(QDir::tempPath());
    const QString prefixo = QStringLiteral("norva-calc-");
    for (const QString& nome : tmp.entryList({prefixo + QStringLiteral("*")}, QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = nome.mid(prefixo.size()).section(u'-', 0, 0).toInt(&ok);
        if (!ok || pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const QString pasta = tmp.filePath(nome);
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
// with that record, taken from the office's own configuration.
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
        l.args.push_back("-env:UserInstallation=" + qs(urlDeArquivo(pasta + "/perfil")).toStdString());
    }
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

// Headless: the office is our child, dies with us, and its exit status is ours
// to read.
pid_t lancaFilho(LinhaComando& l, int saida) {
    const pid_t pai = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != pai) ::_exit(127);
        ::setpgid(0, 0);
        const int nulo = ::open("/dev/null", O_RDONLY);
        if (nulo >= 0) ::dup2(nulo, 0);
        if (saida >= 0) { ::dup2(saida, 1); ::dup2(saida, 2); }
        ::execve(l.argv[0], l.argv.data(), l.envp.data());
        ::_exit(127);
    }
    return pid;
}

// Normal use: a detached supervisor (grandchild, own session) runs the office
// and relaunches it on exit code 81; it reports through `status` how the
// office ended when that happens while we may still be waiting for it.
bool lancaDestacado(LinhaComando& l, int status) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int nulo = ::open("/dev/null", O_RDWR);
        if (nulo >= 0) { ::dup2(nulo, 0); ::dup2(nulo, 1); ::dup2(nulo, 2); }
        for (int tentativas = 0; tentativas < 3; ++tentativas) {
            const pid_t office = ::fork();
            if (office == 0) {
                ::execve(l.argv[0], l.argv.data(), l.envp.data());
                ::_exit(127);
            }
            int st = 0;
            if (office < 0 || ::waitpid(office, &st, 0) < 0) break;
            const int codigo = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            if (codigo == 81) continue;
            ::signal(SIGPIPE, SIG_IGN);
            [[maybe_unused]] auto n = ::write(status, &codigo, sizeof codigo);
            break;
        }
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return true;
}

Reference<uno::XComponentContext> tentaConectar(const Reference<bridge::XUnoUrlResolver>& r, const QString& pipe) {
    try {
        Reference<uno::XInterface> x =
            r->resolve(ou(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)));
        return Reference<uno::XComponentContext>(x, UNO_QUERY);
    } catch (const connection::NoConnectException&) {
        return {};
    }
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
    e.desktop.clear();
    e.remoto.clear();

    const ConfiguracaoPlanilha c = configuracao();
    const QFileInfo prog(c.programa);
    if (!prog.isFile() || !prog.isExecutable())
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa \"%1\" não foi encontrado. "
                                                        "Verifique a instalação do LibreOffice.")
                                             .arg(c.programa));
    if (e.pid > 0) encerraNaSaida();  // a headless office of ours that stopped answering

    e.oculto = c.oculta;
    if (c.oculta) {
        // Own HOME for the office and for this process's UNO runtime, which
        // also creates configuration folders under HOME.
        limpaRestosOrfaos();
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/norva-calc-%1-XXXXXX").arg(::getpid()));
        if (!tmp.isValid())
            throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Não foi possível criar a pasta temporária."));
        tmp.setAutoRemove(false);
        e.pasta = tmp.path();
        preparaPerfil(c.programa, e.pasta + QStringLiteral("/perfil"));
        if (!e.home) e.home = std::getenv("HOME") ? QByteArray(std::getenv("HOME")) : QByteArray();
        ::setenv("HOME", e.pasta.toLocal8Bit().constData(), 1);
        static int contador = 0;
        e.pipe = QStringLiteral("norva_calc_%1_%2").arg(::getpid()).arg(++contador);
        if (!e.saidaRegistrada) { std::atexit(encerraNaSaida); e.saidaRegistrada = true; }
    } else {
        e.pipe = QStringLiteral("norva_calc_%1").arg(::getuid());
    }

    Reference<bridge::XUnoUrlResolver> resolver;
    try {
        resolver = bridge::UnoUrlResolver::create(contextoLocal());
    } catch (const uno::Exception& ex) {
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.Message));
    }

    // Normal use: an office started by an earlier run is still listening.
    Reference<uno::XComponentContext> ctx;
    if (!c.oculta) ctx = tentaConectar(resolver, e.pipe);

    if (!ctx.is()) {
        LinhaComando l = linhaComando(c, e.pipe, e.pasta);
        int status[2] = {-1, -1};
        int log = -1;
        const QStringList ipcAntes = c.oculta ? pipesInstancia() : QStringList();
        if (c.oculta) {
            log = ::open((e.pasta + "/office.log").toLocal8Bit().constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            e.pid = lancaFilho(l, log);
            if (e.pid < 0 && log >= 0) ::close(log);
            if (e.pid < 0) throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            if (::pipe2(status, O_CLOEXEC) != 0 || !lancaDestacado(l, status[1]))
                throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + QString::fromLocal8Bit(std::strerror(errno)));
            ::close(status[1]);
            ::fcntl(status[0], F_SETFL, O_NONBLOCK);
        }
        const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.tempoLimiteMs);
        std::optional<int> terminou;
        bool entregue = false;  // handed over to an office already running on the profile
        while (!(ctx = tentaConectar(resolver, e.pipe)).is()) {
            if (c.oculta && e.pid <= 0 && !entregue) {
                terminou = 127;  // the relaunch could not be started
            } else if (c.oculta && !entregue) {
                int st = 0;
                if (::waitpid(e.pid, &st, WNOHANG) == e.pid) {
                    const int codigo = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                    e.pid = -1;
                    if (codigo == 81) {  // fresh profile written: start again
                        e.pid = lancaFilho(l, log);
                        continue;
                    }
                    if (codigo != 0) terminou = codigo;
                    else entregue = true;
                }
            } else if (!c.oculta) {
                int codigo = 0;
                if (::read(status[0], &codigo, sizeof codigo) == sizeof codigo && codigo != 0) terminou = codigo;
            }
            if (terminou) break;
            if (std::chrono::steady_clock::now() > limite) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (status[0] >= 0) ::close(status[0]);
        if (log >= 0) ::close(log);
        if (c.oculta) {
            for (const QString& p : pipesInstancia())
                if (!ipcAntes.contains(p)) e.ipc << p;
            QFile f(e.pasta + QStringLiteral("/pipes"));
            if (f.open(QIODevice::WriteOnly))
                f.write((QStringList(QStringLiteral("OSL_PIPE_%1_%2").arg(::getuid()).arg(e.pipe)) + e.ipc)
                            .join(u'\n').toUtf8());
        }
        if (!ctx.is()) {
            encerraNaSaida();
            if (terminou)
                throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa terminou com o código %1.").arg(*terminou));
            throw ErroPlanilha(kNaoIniciou + QStringLiteral(" O programa não respondeu em %1 segundos.")
                                                 .arg(c.tempoLimiteMs / 1000));
        }
    }
    try {
        e.remoto = ctx;
        e.desktop = frame::Desktop::create(ctx);
    } catch (const uno::Exception& ex) {
        e.remoto.clear();
        throw ErroPlanilha(kNaoIniciou + QStringLiteral(" Erro: ") + qs(ex.Message));
    }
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
        if ((a >>= bloq) || (a >>= proprio))
            motivo = QStringLiteral("o arquivo está bloqueado por outro usuário ou programa "
                                    "(ou ficou um arquivo de bloqueio \".~lock\" na mesma pasta)");
        else if (a >>= codigo)
            motivo = QStringLiteral("erro 0x%1 ao ler o arquivo").arg(codigo.ErrCode, 0, 16);
        else
            motivo = qs(a.getValueTypeName());
        {
            std::lock_guard<std::mutex> g(m_);
            if (motivo_.isEmpty()) motivo_ = motivo;
        }
        const auto cont = pedido->getContinuations();
        for (sal_Int32 i = 0; i < cont.getLength(); ++i) {
            Reference<task::XInteractionAbort> abortar(cont[i], UNO_QUERY);
            if (abortar.is()) { abortar->select(); return; }
        }
    }
    QString motivo() {
        std::lock_guard<std::mutex> g(m_);
        return motivo_;
    }
private:
    std::mutex m_;
    QString motivo_;
};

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
        // a shown workbook stays open for the user, unsaved.
        if (doc_.is() && (escritorio().oculto || !mostrada_)) fecha();
    }

    void abre(const QString& caminho) override {
        protege([&] {
            const QFileInfo fi(caminho);
            if (!fi.isFile())
                throw ErroPlanilha(QStringLiteral("A planilha \"%1\" não foi encontrada.").arg(caminho));
            substitui();
            rtl::Reference<Interacao> interacao(new Interacao);
            Reference<frame::XComponentLoader> loader(escritorio().desktop, UNO_QUERY_THROW);
            Reference<lang::XComponent> doc = loader->loadComponentFromURL(
                urlDeArquivo(fi.absoluteFilePath()), "_blank", 0,
                propriedades({{"Hidden", uno::Any(ocultaAoAbrir())},
                              {"InteractionHandler", uno::Any(Reference<task::XInteractionHandler>(interacao.get()))}}));
            if (!doc.is()) {
                const QString motivo = interacao->motivo();
                throw ErroPlanilha(QStringLiteral("Não foi possível abrir a planilha \"%1\"%2.")
                                       .arg(caminho, motivo.isEmpty() ? QString() : ": " + motivo));
            }
            adota(doc, fi.fileName());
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
            adota(doc, QStringLiteral("(nova)"));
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
            Reference<beans::XPropertySet>(c, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", uno::Any(formatoMoeda()));
        });
    }

    void fechaPastaAtiva() override {
        if (!doc_.is()) return;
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
        protege([&] {
            exigeDocumento();
            const QFileInfo fi(caminho);
            const QString ext = fi.suffix().toLower();
            const char* filtro = ext == "xls" ? "MS Excel 97" : ext == "xlsx" ? "Calc MS Excel 2007 XML"
                                 : ext == "ods" ? "calc8" : nullptr;
            if (!filtro)
                throw ErroPlanilha(QStringLiteral("Formato de planilha não suportado: \"%1\".").arg(caminho));
            const QString destino = fi.absoluteFilePath();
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

private:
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
        if (escritorio().oculto || !mostrada_) fecha(); else solta();
        conecta();
    }

    void adota(const Reference<lang::XComponent>& doc, const QString& nome) {
        Reference<sheet::XSpreadsheetDocument> ss(doc, UNO_QUERY);
        if (!ss.is()) {
            Reference<util::XCloseable> c(doc, UNO_QUERY);
            try { if (c.is()) c->close(true); } catch (const uno::Exception&) {}
            throw ErroPlanilha(QStringLiteral("O arquivo \"%1\" não é uma planilha.").arg(nome));
        }
        doc_ = doc;
        ss_ = ss;
        nome_ = nome;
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
            formato_ = formatos->addNewConverted("#,##0.0000", enUS, lang::Locale());
        }
        return formato_;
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
        }
        mostrada_ = true;
        if (!abaSelecionada_.isEmpty()) ativa(folha(abaSelecionada_));
    }

    Reference<lang::XComponent> doc_;
    Reference<sheet::XSpreadsheetDocument> ss_;
    QString nome_;
    QString abaSelecionada_;
    sal_Int32 formato_ = -1;
    bool visivel_ = false;
    bool mostrada_ = false;
};

// The module's entry points (see spreadsheet_modulo.h).
Planilha* cria() {
    conecta();
    return new PlanilhaCalc;
}

void encerra() {
    Escritorio& e = escritorio();
    if (e.pid > 0 && e.desktop.is()) {
        try {
            // Documents still open are closed first, so that no lock file
            // stays next to them.
            Reference<container::XEnumeration> docs = e.desktop->getComponents()->createEnumeration();
            while (docs->hasMoreElements()) {
                Reference<util::XCloseable> doc(docs->nextElement(), UNO_QUERY);
                try {
                    if (doc.is()) doc->close(true);
                } catch (const util::CloseVetoException&) {
                }
            }
            e.desktop->terminate();
        } catch (const uno::Exception&) {
            // the bridge goes down with the office
        }
        for (int i = 0; i < 250 && e.pid > 0; ++i) {
            if (::waitpid(e.pid, nullptr, WNOHANG) != 0) e.pid = -1;
            else ::usleep(20000);
        }
    }
    e.desktop.clear();
    e.remoto.clear();
    encerraNaSaida();  // kills what did not end, removes the temporary folder
}

} // namespace

// ---------------------------------------------------------------------------
extern "C" __attribute__((visibility("default"))) const ModuloPlanilha*
norva_planilha_modulo(int versao, ConfiguracaoPlanilha (*leitura)()) {
    if (versao != kVersaoModuloPlanilha || !leitura) return nullptr;
    lerConfiguracao = leitura;
    static const ModuloPlanilha modulo{kVersaoModuloPlanilha, &cria, &encerra};
    return &modulo;
}

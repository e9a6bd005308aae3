#include "sinais.h"

#include "espera.h"
#include "sqldb.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace sinais {

namespace {

// Time the program has to come back to main() after a request before the
// engine is shut down under it, and how long that shutdown may take: both
// together stay below the 5 s a desktop session waits for a program.
constexpr auto kPrazoAntesDaParada = std::chrono::milliseconds(1500);
constexpr unsigned kTempoDaParadaMs = 2500;

// Never destroyed: threads of this module may still wait on it while the
// process ends.
struct Estado {
    sigset_t vigiados;             // the signals this module takes
    bool iniciado = false;
    int canal[2] = {-1, -1};       // request -> UI thread
    std::once_flag canalCriado;
    std::atomic<bool> pedido{false};
    std::mutex motor;              // held while the engine is shut down
    std::condition_variable fim;
    bool terminando = false;       // guarded by `motor`
    bool pipeIgnorado = false;     // SIGPIPE ignored by inicia()
    sigset_t ignorados;            // SIGINT, SIGTERM: ignored when the program started
    pthread_t recebedor{};         // the thread that takes the signals
    std::atomic<bool> padraoDeVolta{false};  // a second signal: the default action is back
};

Estado& estado()
{
    static Estado* e = [] {
        auto* n = new Estado;
        sigemptyset(&n->vigiados);
        sigemptyset(&n->ignorados);
        return n;
    }();
    return *e;
}

void criaCanal()
{
    Estado& e = estado();
    std::call_once(e.canalCriado, [&e] {
        if (::pipe2(e.canal, O_CLOEXEC | O_NONBLOCK) != 0) e.canal[0] = e.canal[1] = -1;
    });
}

// Waits for the program to reach termina(); when it does not in time, the
// engine is shut down so that whatever waits on it returns.
void vigiaPrazo()
{
    Estado& e = estado();
    std::unique_lock trava(e.motor);
    if (e.fim.wait_for(trava, kPrazoAntesDaParada, [&e] { return e.terminando; })) return;
    shutdownDatabaseEngine(kTempoDaParadaMs);
}

// A process started by this one (the help viewer, the spreadsheet's office
// suite) gets both signals as at any program's start.
void noProcessoFilho()
{
    Estado& e = estado();
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    for (const int sinal : {SIGINT, SIGTERM})
        if (sigismember(&e.vigiados, sinal)) ::sigaction(sinal, &padrao, nullptr);
    if (e.pipeIgnorado) ::sigaction(SIGPIPE, &padrao, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &e.vigiados, nullptr);
}

// The action of the signals taken: they are blocked in every thread, but a
// thread that unblocks them (a library's) hands them on to the thread that
// takes them. Only async-signal-safe calls.
void encaminha(int sinal)
{
    Estado& e = estado();
    const int salvo = errno;
    if (e.padraoDeVolta) {
        // A second signal, whose default action a library's call put back
        // to this one meanwhile.
        ::signal(sinal, SIG_DFL);
        ::raise(sinal);
    } else {
        ::pthread_kill(e.recebedor, sinal);
    }
    errno = salvo;
}

// The actions this program gives its signals: an ignored one stays
// ignored, a taken one goes to `encaminha`.
void defineAcoes()
{
    Estado& e = estado();
    struct sigaction acao {};
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : {SIGINT, SIGTERM}) {
        if (sigismember(&e.ignorados, sinal)) acao.sa_handler = SIG_IGN;
        else if (sigismember(&e.vigiados, sinal)) acao.sa_handler = encaminha;
        else continue;
        ::sigaction(sinal, &acao, nullptr);
    }
}

// The thread that takes the signals.
void recebe()
{
    Estado& e = estado();
    int recebidos = 0;
    for (;;) {
        int sinal = 0;
        if (::sigwait(&e.vigiados, &sinal) != 0) continue;
        if (recebidos++ == 0) {
            pedeEncerramento();
            continue;
        }
        // A second signal: the default way, whatever the program is doing.
        e.padraoDeVolta = true;
        struct sigaction padrao {};
        padrao.sa_handler = SIG_DFL;
        sigemptyset(&padrao.sa_mask);
        ::sigaction(sinal, &padrao, nullptr);
        sigset_t so;
        sigemptyset(&so);
        sigaddset(&so, sinal);
        ::pthread_sigmask(SIG_UNBLOCK, &so, nullptr);
        ::raise(sinal);
    }
}

// Rejects the modal windows open, innermost first.
void fechaJanelasModais()
{
    for (int i = 0; i < 64; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->hide();
    }
}

void atende()
{
    Estado& e = estado();
    char buf[16];
    while (::read(e.canal[0], buf, sizeof buf) > 0) {
    }
    if (espera::aguardando()) espera::pedeCancelamento();
    fechaJanelasModais();
    // Not quit(): that one first asks every window to close and gives up
    // when one refuses. exit() ends this loop and every loop inside it, and
    // a modal loop started later returns at once.
    QCoreApplication::exit(0);
}

} // namespace

void inicia()
{
    Estado& e = estado();
    if (e.iniciado) return;
    e.iniciado = true;
    // A write to a pipe or socket whose reader has gone (the office, the
    // database server) is an error its caller handles, not the end of the
    // program.
    {
        struct sigaction atual {};
        if (::sigaction(SIGPIPE, nullptr, &atual) == 0 && atual.sa_handler == SIG_DFL) {
            ::signal(SIGPIPE, SIG_IGN);
            e.pipeIgnorado = true;
        }
    }
    // A signal the program was started with ignored (under nohup, a
    // shell's background job) stays ignored: it is not taken.
    for (const int sinal : {SIGINT, SIGTERM}) {
        struct sigaction atual {};
        if (::sigaction(sinal, nullptr, &atual) != 0) continue;
        if (atual.sa_handler == SIG_DFL) sigaddset(&e.vigiados, sinal);
        else if (atual.sa_handler == SIG_IGN) sigaddset(&e.ignorados, sinal);
    }
    ::pthread_atfork(nullptr, nullptr, noProcessoFilho);
    if (::sigisemptyset(&e.vigiados)) return;
    ::pthread_sigmask(SIG_BLOCK, &e.vigiados, nullptr);
    criaCanal();
    std::thread receptor(recebe);
    e.recebedor = receptor.native_handle();
    receptor.detach();
    defineAcoes();
}

void restauraAcoes()
{
    Estado& e = estado();
    if (!e.iniciado || e.padraoDeVolta) return;
    defineAcoes();
}

void vigia()
{
    Estado& e = estado();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    criaCanal();
    if (e.canal[0] < 0) return;
    auto* aviso = new QSocketNotifier(e.canal[0], QSocketNotifier::Read, app);
    QObject::connect(aviso, &QSocketNotifier::activated, app, atende);
}

bool encerramentoPedido() { return estado().pedido.load(); }

void pedeEncerramento()
{
    Estado& e = estado();
    if (e.pedido.exchange(true)) return;
    criaCanal();
    const char c = 1;
    if (e.canal[1] >= 0) {
        [[maybe_unused]] const auto n = ::write(e.canal[1], &c, 1);
    }
    std::thread(vigiaPrazo).detach();
}

void termina()
{
    Estado& e = estado();
    std::lock_guard trava(e.motor);
    e.terminando = true;
    e.fim.notify_all();
}

} // namespace sinais

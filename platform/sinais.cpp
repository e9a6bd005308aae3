#include "sinais.h"

#include "espera.h"
#include "sqldb.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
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
    std::mutex fase;               // guards the two below
    bool naPartida = false;        // between fimImediatoNaPartida() and partidaConcluida()
    void (*antesDoFim)() = nullptr;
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

// ---------------------------------------------------------------------------
// The end at once in the start-up. Every other thread is parked in a signal
// handler that never returns: a handler only runs when its thread comes back
// to user space, so a thread parked there is in no system call, a write to a
// file included (the kernel may cut a write short when the process is
// killed in the middle of it). A thread that has the signal blocked counts
// as stopped only while it waits in a system call that writes nothing to a
// file. From the first signal sent on, nothing here allocates or takes a
// lock a parked thread may hold: only system calls and the stack.

int sinalDeParada() { return SIGRTMIN + 4; }

void estaciona(int)
{
    for (;;) ::pause();
}

// Decimal digits of `n` appended at `p`; returns the end.
char* poeNumero(char* p, long n)
{
    char tmp[24];
    int k = 0;
    do {
        tmp[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0) *p++ = tmp[--k];
    *p = 0;
    return p;
}

char* poeTexto(char* p, const char* t)
{
    while (*t) *p++ = *t++;
    *p = 0;
    return p;
}

// True when thread `tid` is stopped outside of any write to a file: waiting
// in a system call that is not one, or in none ("running" is not known to
// be stopped).
bool paradaForaDeEscrita(long tid)
{
    char caminho[64];
    poeTexto(poeNumero(poeTexto(caminho, "/proc/self/task/"), tid), "/syscall");
    const int fd = ::open(caminho, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;   // the thread has ended
    char linha[256];
    const ssize_t n = ::read(fd, linha, sizeof linha - 1);
    ::close(fd);
    if (n <= 0) return true;
    linha[n] = 0;
    if (linha[0] < '0' || linha[0] > '9') return false;   // "running"
    char* fim = nullptr;
    const long chamada = std::strtol(linha, &fim, 10);
    switch (chamada) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev:
#ifdef SYS_pwritev2
    case SYS_pwritev2:
#endif
    case SYS_ftruncate: case SYS_fallocate: case SYS_sendfile: case SYS_copy_file_range: {
        // Its first argument, in hexadecimal: the descriptor written to.
        const unsigned long arquivo = std::strtoul(fim, nullptr, 16);
        char fdCaminho[64];
        poeNumero(poeTexto(fdCaminho, "/proc/self/fd/"), static_cast<long>(arquivo));
        struct stat st {};
        // A pipe or socket (the standard output, the office's) is no file.
        return ::stat(fdCaminho, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    }
    default:
        return true;
    }
}

// Parks every other thread; true once all of them are stopped outside of a
// write to a file, false when some are not within `prazoMs`.
bool paraOsOutrosFios(int prazoMs)
{
    struct sigaction acao {};
    acao.sa_handler = estaciona;
    sigfillset(&acao.sa_mask);
    if (::sigaction(sinalDeParada(), &acao, nullptr) != 0) return false;
    const pid_t processo = ::getpid();
    const long eu = ::syscall(SYS_gettid);
    constexpr int kMaxFios = 1024;
    long avisados[kMaxFios];
    int nAvisados = 0;
    for (int volta = 0; volta * 2 < prazoMs; ++volta) {
        const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return false;
        bool todos = true;
        alignas(8) char buf[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
            if (n <= 0) break;
            for (long pos = 0; pos < n;) {
                auto* ent = reinterpret_cast<struct dirent64*>(buf + pos);
                pos += ent->d_reclen;
                if (ent->d_name[0] < '0' || ent->d_name[0] > '9') continue;
                const long tid = std::strtol(ent->d_name, nullptr, 10);
                if (tid == eu) continue;
                bool avisado = false;
                for (int i = 0; i < nAvisados && !avisado; ++i) avisado = avisados[i] == tid;
                if (!avisado) {
                    if (nAvisados == kMaxFios) {
                        ::close(dir);
                        return false;
                    }
                    avisados[nAvisados++] = tid;
                    ::syscall(SYS_tgkill, processo, tid, sinalDeParada());
                }
                if (!paradaForaDeEscrita(tid)) todos = false;
            }
        }
        ::close(dir);
        if (todos) return true;
        const struct timespec pausa {0, 2'000'000};
        ::nanosleep(&pausa, nullptr);
    }
    return false;
}

// A request in the start-up: the process ends at once when the other threads
// can be stopped outside of a write; otherwise the request goes the ordinary
// way. Does not return when the process ends.
void encerraNaPartida()
{
    Estado& e = estado();
    std::lock_guard trava(e.fase);
    if (!e.naPartida) return;
    if (paraOsOutrosFios(1000)) {
        if (e.antesDoFim) e.antesDoFim();
        ::_exit(0);
    }
    e.naPartida = false;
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
    encerraNaPartida();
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

void fimImediatoNaPartida(void (*antes)())
{
    Estado& e = estado();
    {
        std::lock_guard trava(e.fase);
        e.naPartida = true;
        e.antesDoFim = antes;
    }
    if (e.pedido) encerraNaPartida();
}

void partidaConcluida()
{
    Estado& e = estado();
    std::lock_guard trava(e.fase);
    e.naPartida = false;
}

} // namespace sinais

/*
 * Runs a database statement on a worker thread while the UI thread spins a local event loop in
 * which only the registered progress window takes user input. The file-level variables form one
 * shared state that every Janela saves on construction and restores on destruction, so nested
 * windows unwind in order. executa installs an application-wide input filter, a 100 ms tick and an
 * optional one-shot "long statement" timer, then loops until the worker sets feito. A cancel
 * request first calls the current Cancela softly; the loop calls it with true once the grace time
 * has passed. Worker exceptions are captured and rethrown on the UI thread after the join.
 */
#include "espera.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <exception>
#include <thread>

namespace espera {

namespace {

QPointer<QWidget> janelaAtual;
bool haJanela = false;
std::atomic<bool> cancelado{false};   // read by the worker too
bool esperando = false;
int tempoDeGraca = 5000;
// Points at the Cancela of the executa call now waiting, and is null otherwise, so a cancel
// request made outside a wait only sets the flag.
const Cancela* cancelaAtual = nullptr;
std::function<void(bool)> demoradoAtual;
constexpr int kTempoDemorado = 1000;
// Started by the first cancel request; until then isValid() is false, which keeps the grace check
// in executa from firing.
QElapsedTimer desdeOPedido;

bool ehEntrada(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    // Close is listed here so the filter can refuse it even for the progress window itself, which
    // it does before the window check.
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

bool dentroDaJanela(QObject* alvo)
{
    QWidget* j = janelaAtual;
    if (!j) return false;
    // A descendant counts too, so the "Cancelar" button inside the window gets its clicks.
    if (auto* w = qobject_cast<QWidget*>(alvo)) return w == j || j->isAncestorOf(w);
    if (auto* win = qobject_cast<QWindow*>(alvo)) return j->window()->windowHandle() == win;
    return false;
}

// Drops user input outside the progress window while a statement runs.
class FiltroDeEntrada : public QObject {
public:
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (!ehEntrada(e->type())) return false;
        if (e->type() == QEvent::Close) return true;   // no window closes meanwhile
        return !dentroDaJanela(alvo);
    }
};

// Only a QApplication's GUI thread hands work to a worker; a QCoreApplication or any other thread
// runs the work inline.
bool noFioDaInterface()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The new registration starts with no cancel pending even when an outer window was cancelled; the
// destructor brings that state back.
Janela::Janela(QWidget* janela, std::function<void(bool)> demorado)
    : anterior_(janelaAtual), cancelamentoAnterior_(cancelado), demoradoAnterior_(std::move(demoradoAtual))
{
    janelaAtual = janela;
    haJanela = true;
    cancelado = false;
    demoradoAtual = std::move(demorado);
}

Janela::~Janela()
{
    janelaAtual = anterior_;
    // With no outer registration anterior_ is null, and executa runs statements inline again.
    haJanela = anterior_ != nullptr;
    cancelado = cancelamentoAnterior_;
    demoradoAtual = std::move(demoradoAnterior_);
}

int tempoDemorado() { return kTempoDemorado; }

void pedeCancelamento()
{
    // Repeated requests are ignored, so the grace clock keeps counting from the first one.
    if (cancelado) return;
    cancelado = true;
    desdeOPedido.start();
    // Only the soft cancel happens here; the hard one is left to the loop in executa once the
    // grace time has passed.
    if (cancelaAtual && *cancelaAtual) (*cancelaAtual)(false);
}

bool cancelamentoPedido() { return cancelado; }

bool aguardando() { return esperando; }

void defineTempoDeGraca(int ms) { tempoDeGraca = ms; }

void executa(const std::function<void()>& trabalho, const Cancela& cancela)
{
    // A nested call (an event handled inside the loop below starts another statement) runs on the
    // spot instead of starting a second worker.
    if (!haJanela || !noFioDaInterface() || esperando) {
        trabalho();
        return;
    }

    std::atomic<bool> feito{false};
    std::exception_ptr erro;
    QObject despertador;   // lives on the UI thread: the worker wakes the loop through it
    std::thread fio([&] {
        try {
            trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        feito = true;
        // The queued call posts an event on the UI thread, which ends WaitForMoreEvents at once
        // instead of at the next 100 ms tick.
        QMetaObject::invokeMethod(&despertador, [] {}, Qt::QueuedConnection);
    });

    FiltroDeEntrada filtro;
    QCoreApplication::instance()->installEventFilter(&filtro);
    QTimer relogio;   // the grace time is checked even when nothing else happens
    relogio.start(100);
    // A long statement: the window shows that work goes on until it ends.
    const std::function<void(bool)> demorado = demoradoAtual;
    bool avisouDemora = false;
    QTimer demora;
    demora.setSingleShot(true);
    if (demorado) {
        QObject::connect(&demora, &QTimer::timeout, [&] {
            // If the worker has already finished but the loop has not seen it yet, no
            // long-statement notice is sent.
            if (feito) return;
            avisouDemora = true;
            demorado(true);
        });
        demora.start(kTempoDemorado);
    }
    esperando = true;
    cancelaAtual = &cancela;
    bool abortado = false;
    while (!feito) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Example: the user cancels with a grace time of 5000 ms. The tick makes this check run at
        // least every 100 ms, and at about 5000 ms cancela(true) runs; abortado makes it run once.
        if (cancelado && !abortado && !feito && desdeOPedido.isValid() && desdeOPedido.elapsed() >= tempoDeGraca) {
            abortado = true;
            if (cancela) cancela(true);
        }
    }
    demora.stop();
    // Cleared before the function returns, so a later pedeCancelamento never reaches this call's
    // local Cancela.
    cancelaAtual = nullptr;
    esperando = false;
    // Sent only if true was sent, so the window gets matching true/false pairs.
    if (avisouDemora) demorado(false);
    QCoreApplication::instance()->removeEventFilter(&filtro);
    // The join must come before erro is read, since the worker writes it.
    fio.join();
    // Delivers any wake call still queued for despertador before that object leaves scope.
    QCoreApplication::sendPostedEvents(&despertador);
    if (erro) std::rethrow_exception(erro);
}

} // namespace espera

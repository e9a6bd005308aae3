#pragma once
// Waiting for the database without freezing the windows.
//
// While a progress window is up (an `espera::Janela` lives), every database
// statement started on the UI thread runs on a worker thread and the UI
// thread waits in a local loop: windows keep painting, timers run, and user
// input reaches only the progress window (its "Cancelar" button); input to
// every other window is dropped, so no other action can start meanwhile.
// Outside a progress window statements run where they are called.
#include <functional>

class QWidget;

namespace espera {

// Registers `janela` as the one window that takes user input while a
// statement runs. Nested registrations: the innermost one holds.
// `demorado` (optional) is told when one statement has run longer than
// tempoDemorado() (true), and again when that statement ends (false): the
// window shows meanwhile that work goes on.
class Janela {
public:
    explicit Janela(QWidget* janela, std::function<void(bool demorado)> demorado = {});
    ~Janela();
    Janela(const Janela&) = delete;
    Janela& operator=(const Janela&) = delete;

private:
    QWidget* anterior_;
    bool cancelamentoAnterior_;
    std::function<void(bool)> demoradoAnterior_;
};

// Milliseconds after which a running statement counts as long (1000).
int tempoDemorado();

// The user asked to stop the run under way: the statement running now is
// cancelled (see executa) and every later statement of the same progress
// window fails at once. Ends with the progress window.
void pedeCancelamento();
bool cancelamentoPedido();

// How a running statement is stopped: `forte` false asks the engine to
// cancel it; true (when the engine has not answered after the grace time,
// e.g. a frozen server) drops the connection so that the wait ends.
using Cancela = std::function<void(bool forte)>;

// Runs `trabalho` (which must not touch any widget): on a worker thread
// while a progress window is up and we are on the UI thread, else right
// here. Exceptions of `trabalho` reach the caller. `cancela` is called on
// the UI thread when the user cancels while `trabalho` runs.
void executa(const std::function<void()>& trabalho, const Cancela& cancela);

// True while the UI thread waits in executa (a second statement started
// from an event handled meanwhile is refused by the database layer).
bool aguardando();

// Milliseconds between the engine's cancel and dropping the connection
// (5000 by default).
void defineTempoDeGraca(int ms);

} // namespace espera

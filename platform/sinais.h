#pragma once
// How SIGTERM and SIGINT end the program.
//
// From the first line of main() both signals are blocked in every thread
// (each thread started later, the database client's and Qt's included,
// inherits the mask), and one thread of this module takes them with
// sigwait: no other handler (the database client arms its own) ever sees
// them, and none is lost, whatever the program is doing when it comes.
//
// The first signal is a request to end: from then on no message box, file
// dialog or modal window is shown (ui::dialogs() answers as cancelled), a
// statement running under a progress window is cancelled, the modal
// windows open are rejected and every message loop ends. When the program
// has not come back to main() shortly after the request, the database
// engine is shut down so that a thread waiting on it returns. A second
// signal ends the process the default way.
//
//   int main(...) {
//       sinais::inicia();            // before anything else
//       QApplication app(...);
//       sinais::vigia();
//       ...start-up...; if (!sinais::encerramentoPedido()) app.exec();
//       sinais::termina();           // before the connections close
//       ...
//   }
namespace sinais {

// Blocks SIGINT and SIGTERM (those whose action is the default one; a
// signal the program was started with ignored stays ignored, and is never
// taken) and starts the thread that takes them. A thread that unblocks
// them anyway hands them on to that thread.
// Ignores SIGPIPE: a write to a closed pipe or socket fails with an error
// instead of ending the program. Must run before any other thread exists.
// Processes started later get all three back at their default action,
// unblocked.
void inicia();

// Puts back the actions inicia() gave SIGINT and SIGTERM (ignored, or
// handed on to the thread that takes them), after a library replaced them
// with its own: the database client does so when it is loaded and
// attaches. Does nothing before inicia().
void restauraAcoes();

// Ends the message loops on a request (call once the QApplication exists;
// a request made before is answered at once).
void vigia();

// True once a signal came (or pedeEncerramento was called).
bool encerramentoPedido();

// The same request a signal makes (for the program's own use and tests).
void pedeEncerramento();

// The message loop has ended: no engine shutdown starts from here on, and
// one under way is waited for (the process must not end under it).
void termina();

// The program's start-up holds nothing of the user's: from this call (made by
// main() right after inicia()) until partidaConcluida(), a request ends the
// process at once, without waiting for the step under way (Qt's start, the
// database engine's start and attachment, a message box of the start-up).
// Every other thread is first stopped outside of any write to a file (a
// page of a database is never left half-written), then `antes` runs (only
// async-signal-safe calls) and the process ends with code 0. When the
// threads cannot be stopped so within a short time, the request takes the
// ordinary way.
void fimImediatoNaPartida(void (*antes)() = nullptr);

// The start-up is over (the main window is about to be shown): a request
// takes the ordinary way from here on. When the request has already come
// (and the process is being ended) this call does not return.
void partidaConcluida();

} // namespace sinais

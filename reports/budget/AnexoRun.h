#pragma once
// The run shared by every annex report. A report form is never shown: its
// run button fills an AnexoRun with its own steps and calls executa(), which
// does them in the one order every annex follows:
//
//   1. (the form's own question or checks, before executa)
//   2. CriaAnexoN, then CopiaArquivoTrabalho for each working copy
//      (inside the progress window when preparaDentroDoAguarde)
//   3. MostraAguarde around CalculaLinhas (with AvancaAguarde) and CalculaTotais
//   4. EscreveCabecalho
//   5. the preview (modal)
//   6. GravaResultados, then ExportaPlanilhaTCE
//   7. FechaDados, then ApagaArquivoTrabalho of the working copies
//
// Several workstations run reports on one data folder at once: a run's own
// working copies (apagaCopias) get names of that run alone (CopiaDaExecucao),
// so no run reads, overwrites or deletes another's; copies kept for other
// reports keep their names and are replaced whole.
//
// An error in any step goes on to the caller: the progress window is freed
// on the way, the remaining steps do not run; the run's own working copies
// are deleted, copies kept for other reports stay in the data folder.
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class ClientDataSet;
class QPushButton;
class QWidget;

// A figure file of the data folder and the working copy the report computes on.
struct ArquivoTrabalho {
    QString figura;                  // figure file name, e.g. "NORVA_Anexo1_Receita.xml"
    QString copia;                   // working copy name, e.g. "NORVA_Anexo1_Receita2.xml"
    ClientDataSet* dataset = nullptr; // the form's dataset that gets the copy
    QString indice = QStringLiteral("ID"); // the rows' order (index fields); empty: file order
};

// Copies the figure file (found whatever the letter case of its name) over
// the working copy in `pasta` (written whole under a temporary name of its
// own, then renamed over it), then loads the copy into the dataset and opens
// it, ordered by the copy's index (ID: the report's order, also for lines
// a refresh appended at the end of the file). A missing figure file raises
// DataSetError naming it.
void CopiaArquivoTrabalho(const QString& pasta, const ArquivoTrabalho& arquivo);
// A working-copy name for this run alone: `copia` with '~', the process id, a
// number and random digits before its extension
// ("NORVA_Anexo1_Receita2~4711-0-3fa9c1.xml").
QString CopiaDaExecucao(const QString& copia);
// The working copies of `copia` in `pasta`: the copy of that name (any letter
// case) and the copies of every run (CopiaDaExecucao).
QFileInfoList CopiasDeTrabalho(const QString& pasta, const QString& copia);
// Deletes the copies of `copia` made by CopiaDaExecucao that are more than
// two days old (left by a run that was killed).
void ApagaCopiasAbandonadas(const QString& pasta, const QString& copia);
// Deletes the working copies from `pasta`; a missing file is no error.
void ApagaArquivoTrabalho(const QString& pasta, const QStringList& copias);

// Shows the progress window (owned by `dono`), runs the steps and frees the
// window, also when a step raises: the error then goes on to the caller.
// Meanwhile database statements run off the UI thread and the window's
// "Cancelar" cancels them (the run then fails: "A operação foi cancelada
// pelo usuário.").
void MostraAguarde(QWidget* dono, const std::function<void()>& passos);
// Sets the bar's maximum (the number of steps or rows to process).
void MaximoAguarde(int maximo);
// Moves the bar to `posicao` and repaints the window at once. Does nothing
// outside MostraAguarde.
void AvancaAguarde(int posicao);

// Heading of a bimester report from the client record (dm->qrCliente is
// opened and left open).
struct Cabecalho {
    QString cliente;   // CLNT1
    QString municipio; // "MUNICIPIO: " + CID
    QString periodo;   // first character of the bimester text + "º BIMESTRE DE " + MEXER
    QString chave;     // first three characters of CLNT1, ASCII letters upper-cased
    QString exercicio; // MEXER
    QString bimestre;  // "2º bimestre de 2006": for the names of saved reports
};
Cabecalho PreencheCabecalho(const QString& textoBimestre);

// The run button "btncalcula" of a report form that is never shown: a click
// runs `clique`; an error it raises is shown as the application's error
// report.
QPushButton* CriaBotaoCalcula(QWidget* form, std::function<void()> clique);

// Leaves a result file for the fiscal management report: the whole table
// saved as a data packet under `nome` in the fiscal year's data folder
// (RetornaCaminho("D")), written to a temporary file and renamed over an
// earlier file of that name. Only a run that computed every line gets here.
void GravaResultadoGestao(ClientDataSet& tabela, const QString& nome);

// Upper/lower-casing of the letters a to z only (accented letters stay as
// they are), as the chamber tests compare names.
QString MaiusculasAscii(const QString& s);
QString MinusculasAscii(const QString& s);

// Whether the client (CLNT1) is a municipal chamber where that decides what
// is computed (the chooser's EhCamara, the fiscal management report's
// entity kind, the personnel-expense annex's power): its first three letters
// after any leading blanks are "cam" whatever their case and whatever the
// accent on the a ("Câmara", "CÂMARA", "Camara", "CAMARA"...). Every other
// name ("Prefeitura …", "Município …") is the executive.
bool NomeDeCamara(const QString& clnt1);

class AnexoRun {
public:
    QWidget* dono = nullptr;       // the report form (owner of the progress window)
    QString pasta;                 // data folder of the working copies

    std::function<void()> CriaAnexoN;          // figure-file builder of the annex
    std::vector<ArquivoTrabalho> arquivos;     // working copies to make
    bool preparaDentroDoAguarde = false;       // builder and copies inside the progress window
    bool mostraAguarde = true;
    std::function<void()> CalculaLinhas;
    std::function<void()> CalculaTotais;
    std::function<void()> EscreveCabecalho;    // the heading, from PreencheCabecalho
    std::function<void()> Visualiza;           // the modal preview
    std::function<void()> GravaResultados;     // files other reports read (GravaResultadoGestao)
    std::function<void()> ExportaPlanilhaTCE;
    std::function<void()> FechaDados;          // closes the datasets before the copies go
    bool apagaCopias = true;                   // true: copies of the run's own; false: kept for other reports

    void executa();
    QStringList copias() const;
};

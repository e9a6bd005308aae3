#pragma once
// Spreadsheet automation: the few operations the program needs to fill in the
// audit court's workbook cell by cell, in a running spreadsheet application.
//
// Report code depends only on `Planilha`; the implementation drives
// LibreOffice Calc through its UNO API. It lives in a module of its own
// (norva_planilha.so, platform/uno/) that is loaded on the first use, so the
// program starts and runs without LibreOffice and only the spreadsheet
// reports it missing. One
// `Planilha` object stands for one workbook opened in the application: the
// application is started on the first use and outlives the objects. Each
// running program has an office of its own (its own profile in a temporary
// folder and a connection no other program uses), so no program writes into
// another's office. A workbook the office has open already (an earlier
// export) is written in place, never loaded a second time.
//
// Two modes (see `ConfiguracaoPlanilha`):
//  - normal use: the office window is shown; a workbook opened through a
//    `Planilha` stays open, modified and unsaved, after the object is
//    destroyed, for the user to check and save there. When the program ends
//    (`encerraPlanilhas()`) the office ends too, unless it shows a workbook
//    the user has not saved: that office stays for the user.
//  - headless (tests; NORVA_PLANILHA_OCULTA=1 or Qt's offscreen platform in
//    the environment): no window; the office's temporary folder is also this
//    process's HOME meanwhile; the office dies with the program and is
//    terminated by `encerraPlanilhas()` (or at exit); documents an object
//    opened are closed when it is destroyed, so tests look at written cells
//    through `salvaCopia`.
//
// Every failure is raised as `ErroPlanilha` with a message in Portuguese that
// the caller shows as it stands.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

#include "money.h"

class ErroPlanilha : public std::runtime_error {
public:
    // Defined here: the module raises it too.
    explicit ErroPlanilha(const QString& mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString mensagem() const { return QString::fromUtf8(what()); }
};

class Planilha {
public:
    virtual ~Planilha() = default;

    // Opens a workbook (.xls as the audit court publishes it, .xlsx, .ods) by
    // its path; it becomes this object's workbook. When the office has that
    // file open already, that document is this object's workbook (and is
    // neither closed by it nor when it is destroyed). Throws when the file
    // does not exist, the application cannot load it, or another office (of
    // another program or user) has it open: the file is then left as it is.
    virtual void abre(const QString& caminho) = 0;
    // Makes the application visible: this workbook's window is shown (now, or
    // when it is opened) and brought to the front; the selected sheet becomes
    // the visible tab. Does nothing in headless mode. A workbook that was
    // never shown is closed when its object is destroyed.
    virtual void mostra() = 0;
    // Selects a sheet by name (a name with blanks such as "mod1 6b" is fine).
    // Throws when the workbook has no such sheet.
    virtual void selecionaAba(const QString& aba) = 0;

    // Cells are addressed by sheet name and A1-style address ("AR6", "B14").
    // A missing sheet or an address that is not one cell throws.
    // The cell's displayed text (numbers as the office formats them).
    virtual QString leTexto(const QString& aba, const QString& celula) = 0;
    // Always a text cell ("00123" stays text).
    virtual void escreveTexto(const QString& aba, const QString& celula, const QString& texto) = 0;
    virtual void escreveNumero(const QString& aba, const QString& celula, double valor) = 0;
    // The exact four-decimal value; the cell keeps its own number format,
    // and a cell in the general format gets two decimals ("#,##0.00").
    virtual void escreveMoeda(const QString& aba, const QString& celula, Money valor) = 0;
    // Written as if the user typed `texto` into the cell: "2006" and "2"
    // become numbers, other text stays text. Numbers are read the same way
    // whatever the office's language ("2.5" is a number, "2,5" text); a text
    // that starts with "=" is written as text, never as a formula. The cover
    // cells and the other values the audit court's formulas compute with
    // are written this way.
    virtual void escreveComoDigitado(const QString& aba, const QString& celula, const QString& texto) = 0;
    // The cell's value as a number (0 for text or an empty cell).
    virtual double leNumero(const QString& aba, const QString& celula) = 0;

    // Closes this object's workbook without saving (a workbook that was open
    // already is only let go).
    virtual void fechaPastaAtiva() = 0;

    // Creates a new, empty workbook with exactly these sheets (tests, tools).
    virtual void criaPasta(const QStringList& abas) = 0;
    // Stores a copy of the workbook at `caminho`, in the format its extension
    // names (.xls, .xlsx, .ods; .fods, the flat XML, for checks); the open
    // workbook stays bound to its own file.
    // The copy is written to a temporary name and renamed into place.
    virtual void salvaCopia(const QString& caminho) = 0;

    // Width of the cell's column in millimetres, as the office lays it out
    // (checks of workbooks the program writes).
    virtual double larguraColunaMm(const QString& aba, const QString& celula)
    {
        throw ErroPlanilha(QStringLiteral("Largura da coluna de %1 (aba \"%2\") não disponível.").arg(celula, aba));
    }
    // The workbook as the office prints it (page set-up of each sheet), as a
    // PDF at `caminho` (checks of workbooks the program writes).
    virtual void imprimeEmPdf(const QString& caminho)
    {
        throw ErroPlanilha(QStringLiteral("Impressão de \"%1\" não disponível.").arg(caminho));
    }
};

struct ConfiguracaoPlanilha {
    // The office's executable (soffice.bin). Default: the environment's
    // NORVA_SOFFICE, else the installed office's program folder.
    QString programa;
    // Headless mode (see above). Default: NORVA_PLANILHA_OCULTA set to
    // something other than "" or "0", or QT_QPA_PLATFORM=offscreen.
    bool oculta = false;
    // How long to wait for the office to accept the connection.
    int tempoLimiteMs = 30000;
    // The spreadsheet module's file. Empty (default): norva_planilha.so in
    // the folder of the running executable. Read when the module is loaded.
    QString modulo;
};

// The configuration in effect (defaults from the environment on first use).
ConfiguracaoPlanilha configuracaoPlanilha();
// Replaces the configuration; takes effect the next time the office is
// started (after `encerraPlanilhas()` when one runs already).
void defineConfiguracaoPlanilha(const ConfiguracaoPlanilha& c);

// Starts (or attaches to) the office and returns an object without workbook.
// Throws ErroPlanilha "Não foi possível iniciar a planilha eletrônica
// (LibreOffice Calc)..." when the office cannot be started, and "Não foi
// possível carregar o módulo de planilha eletrônica (LibreOffice Calc)..."
// when the module is missing or cannot be loaded (LibreOffice's libraries
// not installed).
std::unique_ptr<Planilha> criaPlanilha();

// Installs a factory that replaces the office (tests of report code that only
// record cells); nullptr restores the office.
using FabricaPlanilha = std::function<std::unique_ptr<Planilha>()>;
void defineFabricaPlanilha(FabricaPlanilha f);

// Ends the office that this program started (waits for it, kills it when it
// does not end, removes its temporary folder). In normal use an office that
// shows a workbook the user has not saved is left running for the user. The
// program calls it when it ends. Safe to call repeatedly.
void encerraPlanilhas();

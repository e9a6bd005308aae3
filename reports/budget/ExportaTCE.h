#pragma once
// Export of a report's figures to the state audit court's workbook ("Planilha
// do TCE"), shared by every report, and the workbook version check of the
// report chooser.
//
// These functions take what they need from the chooser as parameters (the
// workbook path typed in its `Edit1`, its browse action) instead of the
// chooser itself, so each report passes:
//
//   tce::ExportacaoTCE e;
//   e.caminho = FrmImprime->Edit1->text();             // workbook path
//   e.testeCamara = tce::TesteCamara::MaiusculasCam;   // the report's own test
//   e.clnt1 = <CADCLI.CLNT1>;
//   e.reacaoCaminho = tce::ReacaoCaminho::MensagemEProcura;
//   e.procurar = [&] { FrmImprime->SpeedButton1Click(); };
//   e.capa = tce::capaBimestre(<CADCLI.MEXER>, FrmImprime->combomes->currentText());
//   e.escreveCelulas = [&](Planilha& p) {
//       p.selecionaAba("mod 4");
//       p.escreveNumero("mod 4", "B14", linha.anual.toDouble());
//       p.escreveMoeda("mod 4", "D14", linha.bimestre);
//   };
//   tce::ExportaPlanilhaTCE(e);
//
// Errors of the spreadsheet (office missing, sheet missing, bad address) are
// raised as ErroPlanilha for the caller to report, as every other error of a
// report run; cells written before the error stay in the open workbook.
#include <QString>
#include <functional>
#include <optional>

#include "spreadsheet.h"

class QWidget;

namespace tce {

// Chamber tests of the reports, on the first three characters of CLNT1 with
// only the ASCII letters upper- or lower-cased ("Câmara" -> "CâM",
// "CÂMARA" -> "cÂm").
enum class TesteCamara {
    Nenhum,              // never skipped (personnel-expense annex, fiscal management report)
    MaiusculasCam,       // skipped when "CAM"
    MaiusculasCamComAcento,  // skipped when "CAM" or "CÂM" (annex 1)
    MinusculasCamComAcento,  // skipped when "cam" or "câm" (annex 3)
};
// True when the report must skip the export for this entity name.
bool pulaPorCamara(TesteCamara teste, const QString& clnt1);

// What a report does when the workbook path names no file.
enum class ReacaoCaminho {
    Silenciosa,        // skips without a message (annexes 3, 4, 5)
    Mensagem,          // "O Caminho da Planilha informado não existe !" (annexes 6, 7, subsystem 4)
    MensagemEProcura,  // the message, then the chooser's browse action (annexes 1, 1B, 2, 8)
};

// Cells AR6, AH6 and AJ6 of the cover sheet "Com", as text.
struct CapaTCE {
    QString ar6;  // the fiscal year
    QString ah6;  // the bimester
    QString aj6;  // the period's last month
};
// The bimester cover: the year is the first four characters of MEXER; the
// bimester is the digit that begins the chooser's bimester text, written back
// as a whole number, and its double the last month. Throws ErroPlanilha when
// the text does not begin with a digit (no bimester chosen).
CapaTCE capaBimestre(const QString& mexer, const QString& textoBimestre);

// Writes the cover sheet "Com".
void PreencheCapaTCE(Planilha& planilha, const CapaTCE& capa);

struct ExportacaoTCE {
    QString caminho;                      // the chooser's workbook path (Edit1)
    TesteCamara testeCamara = TesteCamara::MaiusculasCam;
    QString clnt1;                        // the entity's name, for the chamber test
    bool condicao = true;                 // the report's own period condition
    ReacaoCaminho reacaoCaminho = ReacaoCaminho::Mensagem;
    std::function<void()> procurar;       // the chooser's browse action (MensagemEProcura)
    std::optional<CapaTCE> capa;          // none: no cover sheet (annex 6, fiscal management)
    // True: the application is shown before the workbook is opened. False:
    // the report shows it itself (`Planilha::mostra`) after its own checks
    // (annex 1 and its version cell).
    bool mostraAntes = true;
    // When not empty, the export cannot go on until the user chooses
    // something in the chooser (annex 8 without a bimester): shown after the
    // question, before anything is opened, and the export is skipped.
    QString falta;
    // The report's sheet and cells; runs after the cover sheet.
    std::function<void(Planilha&)> escreveCelulas;
    QWidget* dono = nullptr;              // owner of the message boxes
};

enum class ResultadoExportacao {
    Pulada,              // a condition failed, or the question was not answered Yes
    CaminhoInexistente,  // the workbook path names no file (after the path-test reaction)
    Exportada,           // the workbook was opened and the cells written
};

// The whole export of a report, after its preview: conditions (path not
// empty, chamber test, the report's condition), the question "Deseja
// Exportar os Dados para a Planilha do TCE ?", what the user must still
// choose (`falta`), the path test, opening the
// workbook, the cover sheet and the report's cells. The workbook is left
// open, unsaved, in the visible office.
ResultadoExportacao ExportaPlanilhaTCE(const ExportacaoTCE& e);

// The audit court's web address quoted in the version messages: davovaz.ini
// next to the executable, section "PLANILHA", key "SITE"; default
// "www.tce.sp.gov.br".
QString siteTCE();

enum class ResultadoVersao {
    NaoVerificada,  // empty path, a chamber, or no file at the path: nothing shown
    Compativel,     // the chooser then disables its path box
    Incompativel,   // "A Planilha selecionada não está na versão Correta! ..."
    Erro,           // "Ocorreu um Erro ao tentar abrir a Planilha selecionada! ..."
};

// The chooser's workbook version check, run when the path box is left:
// `caminho` is the path typed, `ano` the client's fiscal year (MEXER as a
// whole number), `clnt1` the client's name. Reads A51 (years up to 2005) or
// A53 (later) of sheet "mod 5"; a text beginning with V or v passes. Shows
// its own messages; the workbook is closed again in every case.
ResultadoVersao VerificaVersaoPlanilha(const QString& caminho, int ano, const QString& clnt1,
                                       QWidget* dono = nullptr);

} // namespace tce

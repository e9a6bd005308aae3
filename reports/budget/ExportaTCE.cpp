/*
 * Implements the audit court workbook export and version check over the Planilha interface from
 * criaPlanilha. ExportaPlanilhaTCE runs the silent tests before asking anything. It then reports
 * the pending choice and tests the path, and only then opens the workbook, writes the cover and
 * hands it to the report's callback. VerificaVersaoPlanilha opens a workbook, reads one version
 * cell and closes it again, quoting siteTCE on failure.
 */
#include "ExportaTCE.h"

#include <QFileInfo>

#include "dialogs.h"
#include "inifile.h"
#include "paths.h"

namespace tce {

namespace {

// Only the ASCII letters change case; "â" and "Â" stay as they are.
QString prefixoAscii(const QString& s, bool maiusculas) {
    // left(3) returns the whole string when it is shorter, so a name of one or two characters
    // never equals any tested prefix.
    QString r = s.left(3);
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        // Only ASCII letters are shifted, so accented letters keep their case and the accented
        // variants must list "CÂM" or "câm" explicitly.
        if (maiusculas && u >= 'a' && u <= 'z') c = QChar(u - 'a' + 'A');
        else if (!maiusculas && u >= 'A' && u <= 'Z') c = QChar(u - 'A' + 'a');
    }
    return r;
}

// The workbook file named by the path typed (backslashes and letter case as
// the configuration may write them); empty when there is none.
QString arquivoPlanilha(const QString& caminho) {
    // A directory or a missing path fails isFile, and both give the empty result that callers
    // treat as no workbook.
    const QString p = paths::resolve(caminho.trimmed());
    return QFileInfo(p).isFile() ? p : QString();
}

QString textoErro(const std::exception& ex) { return QString::fromUtf8(ex.what()); }

} // namespace

bool pulaPorCamara(TesteCamara teste, const QString& clnt1) {
    switch (teste) {
    case TesteCamara::Nenhum:
        return false;
    case TesteCamara::MaiusculasCam:
        // "Camara" gives "CAM" and is skipped, while "Câmara" gives "CâM" and is exported.
        return prefixoAscii(clnt1, true) == QStringLiteral("CAM");
    case TesteCamara::MaiusculasCamComAcento: {
        const QString p = prefixoAscii(clnt1, true);
        return p == QStringLiteral("CAM") || p == QStringLiteral("CÂM");
    }
    case TesteCamara::MinusculasCamComAcento: {
        const QString p = prefixoAscii(clnt1, false);
        return p == QStringLiteral("cam") || p == QStringLiteral("câm");
    }
    }
    return false;
}

CapaTCE capaBimestre(const QString& mexer, const QString& textoBimestre) {
    // An empty text yields the null QChar, which is below '0', so it throws like a non-digit; only
    // the first character is read. Example: "3º Bimestre" with MEXER "2010" gives "2010", "3" and
    // "6".
    const QChar d = textoBimestre.isEmpty() ? QChar() : textoBimestre.at(0);
    if (d < QLatin1Char('0') || d > QLatin1Char('9'))
        throw ErroPlanilha(QStringLiteral("Bimestre inválido para a planilha do TCE: \"%1\".").arg(textoBimestre));
    const int b = d.unicode() - '0';
    return CapaTCE{mexer.left(4), QString::number(b), QString::number(2 * b)};
}

void PreencheCapaTCE(Planilha& planilha, const CapaTCE& capa) {
    const QString com = QStringLiteral("Com");
    planilha.escreveComoDigitado(com, QStringLiteral("AR6"), capa.ar6);
    planilha.escreveComoDigitado(com, QStringLiteral("AH6"), capa.ah6);
    planilha.escreveComoDigitado(com, QStringLiteral("AJ6"), capa.aj6);
}

ResultadoExportacao ExportaPlanilhaTCE(const ExportacaoTCE& e) {
    if (e.caminho.isEmpty() || pulaPorCamara(e.testeCamara, e.clnt1) || !e.condicao)
        return ResultadoExportacao::Pulada;
    // Any answer but Yes skips, including closing the box.
    if (ui::dialogs().messageBox(e.dono, QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?"),
                                 QStringLiteral("Atenção"), ui::Icon::Question, ui::Yes | ui::No) != ui::Yes)
        return ResultadoExportacao::Pulada;
    // The pending choice is shown only after a Yes and before the path test, so no path message
    // appears while something else blocks the export.
    if (!e.falta.isEmpty()) {
        ui::dialogs().messageBox(e.dono, e.falta, QStringLiteral("Atenção"), ui::Icon::Warning, ui::Ok);
        return ResultadoExportacao::Pulada;
    }

    const QString arquivo = arquivoPlanilha(e.caminho);
    if (arquivo.isEmpty()) {
        if (e.reacaoCaminho != ReacaoCaminho::Silenciosa)
            ui::dialogs().messageBox(e.dono, QStringLiteral("O Caminho da Planilha informado não existe !"),
                                     QStringLiteral("Atenção"), ui::Icon::Error, ui::Ok);
        // CaminhoInexistente is returned whether or not the browse action ran, so the user must
        // start the export again.
        if (e.reacaoCaminho == ReacaoCaminho::MensagemEProcura && e.procurar) e.procurar();
        return ResultadoExportacao::CaminhoInexistente;
    }

    // Nothing below is caught, so an error while opening or writing leaves this function at once.
    std::unique_ptr<Planilha> planilha = criaPlanilha();
    if (e.mostraAntes) planilha->mostra();
    planilha->abre(arquivo);
    if (e.capa) PreencheCapaTCE(*planilha, *e.capa);
    if (e.escreveCelulas) e.escreveCelulas(*planilha);
    // The workbook stays open, unsaved, for the user.
    return ResultadoExportacao::Exportada;
}

QString siteTCE() {
    const IniFile ini(paths::resolve(paths::exeDir() + QStringLiteral("davovaz.ini")));
    const QString site = ini.readString(QStringLiteral("PLANILHA"), QStringLiteral("SITE"));
    return site.isEmpty() ? QStringLiteral("www.tce.sp.gov.br") : site;
}

ResultadoVersao VerificaVersaoPlanilha(const QString& caminho, int ano, const QString& clnt1, QWidget* dono) {
    // This check always uses the accented upper-case chamber test, whatever test the report's own
    // export uses.
    if (caminho.isEmpty() || pulaPorCamara(TesteCamara::MaiusculasCamComAcento, clnt1))
        return ResultadoVersao::NaoVerificada;
    const QString arquivo = arquivoPlanilha(caminho);
    if (arquivo.isEmpty()) return ResultadoVersao::NaoVerificada;

    ui::dialogs().showMessage(QStringLiteral("A planilha será aberta para verificação da versão!"));
    const QString aba = QStringLiteral("mod 5");
    std::unique_ptr<Planilha> planilha;
    bool compativel = false;
    try {
        planilha = criaPlanilha();
        planilha->mostra();
        planilha->abre(arquivo);
        planilha->selecionaAba(aba);
        const QString versao = planilha->leTexto(aba, ano <= 2005 ? QStringLiteral("A51") : QStringLiteral("A53"));
        // Example: ano 2005 reads A51 and 2006 reads A53. An empty cell has no first character and
        // counts as incompatible.
        compativel = versao.startsWith(QLatin1Char('V')) || versao.startsWith(QLatin1Char('v'));
        planilha->fechaPastaAtiva();
    } catch (const std::exception& ex) {
        ui::dialogs().messageBox(dono,
                                 QStringLiteral("Ocorreu um Erro ao tentar abrir a Planilha selecionada!  Faça o "
                                                "download da versão atualizada no site \"%1\" ! Erro: %2")
                                     .arg(siteTCE(), textoErro(ex)),
                                 QStringLiteral("Operação Cancelada."), ui::Icon::Error, ui::Ok);
        // planilha is still null when criaPlanilha threw; the inner try keeps a failure while
        // closing from replacing the error already shown.
        if (planilha) {
            try {
                planilha->fechaPastaAtiva();
            } catch (const std::exception&) {
                // the office itself is gone
            }
        }
        return ResultadoVersao::Erro;
    }
    if (compativel) {
        ui::dialogs().showMessage(
            QStringLiteral("Versão da Planilha compativel para exportação dos dados. Calcule os anexos!"));
        return ResultadoVersao::Compativel;
    }
    ui::dialogs().messageBox(dono,
                             QStringLiteral("A Planilha selecionada não está na versão Correta! Faça o download da "
                                            "versão atualizada no site \"%1\" !")
                                 .arg(siteTCE()),
                             QStringLiteral("Operação Cancelada."), ui::Icon::Error, ui::Ok);
    return ResultadoVersao::Incompativel;
}

} // namespace tce

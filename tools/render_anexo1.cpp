// Runs annex 1 on a freshly generated demo year and saves the report as PDF,
// as the user would from the preview.
//
//   render_anexo1 <saida.pdf> [bimestre 1..6] [divide: s|n] [camara: s|n]
//
// With camara = s the chamber's instruction sheet of the row is saved
// instead. The demo folder (Brix.ini, databases, data folder) is generated in a
// temporary folder that is removed at the end.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "funcoes.h"
#include "generator.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    if (argc < 2) {
        std::fprintf(stderr, "uso: render_anexo1 <saida.pdf> [bimestre] [divide s|n] [camara s|n]\n");
        return 2;
    }
    const QString saida = QString::fromLocal8Bit(argv[1]);
    const int bimestre = argc > 2 ? std::atoi(argv[2]) : 2;
    const bool divide = argc > 3 && (argv[3][0] == 's' || argv[3][0] == 'S');
    const bool camara = argc > 4 && (argv[4][0] == 's' || argv[4][0] == 'S');
    if (bimestre < 1 || bimestre > 6) {
        std::fprintf(stderr, "bimestre deve estar entre 1 e 6\n");
        return 2;
    }

    QTemporaryDir pasta;
    if (!pasta.isValid()) {
        std::fprintf(stderr, "não foi possível criar a pasta temporária\n");
        return 1;
    }
    const int ano = 2006;
    try {
        db::GeneratorOptions o;
        o.chamber = camara;
        db::createDemoFolder(pasta.path(), ano, o);
        paths::setExeDir(pasta.path() + QLatin1Char('/'));

        ui::ScriptedDialogs dialogos;
        dialogos.answers = {divide ? ui::Yes : ui::No};
        dialogos.onPreview = [&](Report& r) { r.exportTo(saida); };
        ui::setDialogs(&dialogos);

        Tdm dados;
        dm = &dados;
        dm->Conexao.open();
        CaminhoDados = paths::resolve(RetornaCaminho(QStringLiteral("D")));
        if (!CaminhoDados.endsWith(QLatin1Char('/')))
            CaminhoDados += QLatin1Char('/');
        AnoExercicio = QString::number(ano);

        {
            TFrmImprime chooser;
            FrmImprime = &chooser;
            chooser.FormShow();
            chooser.combomes->setCurrentIndex(bimestre - 1);
            chooser.selecionaLinha(0);
            // NORVA_TELA=<file.png>: a picture of the chooser as well.
            const QString tela = qEnvironmentVariable("NORVA_TELA");
            if (!tela.isEmpty()) {
                chooser.resize(900, 560);
                chooser.show();
                QApplication::processEvents();
                chooser.grab().save(tela);
            }
            if (camara)
                chooser.ImprimeInstrucaoCamara(0); // what a chamber gets on this row
            else
                chooser.ListView1Click();
            FrmImprime = nullptr;
        }
        dm = nullptr;
        ui::setDialogs(nullptr);
        for (const auto& m : dialogos.messages)
            std::fprintf(stderr, "mensagem: %s\n", m.text.toLocal8Bit().constData());
        if (dialogos.previews != 1) {
            std::fprintf(stderr, "o relatório não foi gerado\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", saida.toLocal8Bit().constData());
    return 0;
}

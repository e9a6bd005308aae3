// One user's step on a figure file of a shared data folder, as a process of
// its own (the tests run two or more of these at once on one folder).
//
//   figura_usuario digita <arquivo> <ID> <CAMPO> <valor> [opções]
//       loads the file, types the value into the row of that ID, then saves
//       it onto the file as it is on disk (as the entry screen's "Ok"); a
//       cell another user changed meanwhile prints the entry screen's
//       question on standard output and takes the answer of --resposta.
//   figura_usuario atualiza <pasta>
//       refreshes annex 1's figure files of the folder (as every run does).
//
//   --pronto F       creates file F once the value is typed
//   --espera F       then waits (up to a minute) for file F to exist
//   --resposta s|n   answer to the question (s = keep the typed value)
//   --atraso MS      every file write waits MS milliseconds before its rename
//
// Exit status 0 on success, 1 with the message on standard error.
#include "dataset.h"
#include "f_Anexo1.h"
#include "f_Digitacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

int uso()
{
    std::fprintf(stderr, "uso: figura_usuario digita <arquivo> <ID> <CAMPO> <valor> [--pronto F] [--espera F] "
                         "[--resposta s|n] [--atraso MS]\n       figura_usuario atualiza <pasta> [--atraso MS]\n");
    return 2;
}

bool esperaArquivo(const QString& nome)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(nome)) {
        if (t.elapsed() > 60000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return uso();
    const QString acao = QString::fromLocal8Bit(argv[1]);
    QStringList pos;
    QString pronto, espera;
    bool manter = true;
    for (int i = 2; i < argc; ++i) {
        const bool temValor = i + 1 < argc;
        if (!std::strcmp(argv[i], "--pronto") && temValor)
            pronto = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--espera") && temValor)
            espera = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--resposta") && temValor)
            manter = argv[++i][0] == 's' || argv[i][0] == 'S';
        else if (!std::strcmp(argv[i], "--atraso") && temValor)
            ClientDataSet::setWriteDelayForTesting(std::atoi(argv[++i]));
        else
            pos << QString::fromLocal8Bit(argv[i]);
    }
    try {
        if (acao == QLatin1String("atualiza") && pos.size() == 1) {
            ClientDataSet ds;
            CriaAnexo1(ds, pos[0]);
            return 0;
        }
        if (acao != QLatin1String("digita") || pos.size() != 4)
            return uso();
        ClientDataSet ds;
        ds.loadFromFile(pos[0]);
        if (!ds.locate(QStringLiteral("ID"), Value(pos[1]))) {
            std::fprintf(stderr, "linha %s não encontrada\n", qPrintable(pos[1]));
            return 1;
        }
        ds.edit();
        ds.fieldByName(pos[2]).setAsString(pos[3]);
        ds.post();
        if (!pronto.isEmpty()) {
            QFile f(pronto);
            f.open(QIODevice::WriteOnly);
        }
        if (!espera.isEmpty() && !esperaArquivo(espera)) {
            std::fprintf(stderr, "o sinal %s não veio\n", qPrintable(espera));
            return 1;
        }
        ds.saveMerging([&](const MergeConflict& c) {
            std::printf("%s\n", PerguntaDeConflito(c).toUtf8().constData());
            std::fflush(stdout);
            return manter;
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
}

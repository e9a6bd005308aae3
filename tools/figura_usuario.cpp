// One user's step on a figure file of a shared data folder, as a process of
// its own (the tests run two or more of these at once on one folder).
//
//   figura_usuario digita <arquivo> <chave> <CAMPO> <valor> [opções]
//       loads the file, types the value into the row of that key (its ID, or
//       its first field in a file without ID), then saves it onto the file as
//       it is on disk (as the entry screen's "Ok"); a cell another user
//       changed meanwhile prints the entry screen's question on standard
//       output and takes the answer of --resposta.
//   figura_usuario atualiza <pasta>
//       refreshes annex 1's figure files of the folder (as every run does).
//   figura_usuario trava <arquivo> <ms>
//       holds the file's write lock for ms milliseconds (0: until killed).
//   figura_usuario justifica <pasta> <codigo> <texto>
//       the justification editor on the folder: record 1 or 2, the text
//       typed and "OK" pressed (questions as in "digita").
//
//   --pronto F       creates file F once the value is typed (the lock taken)
//   --espera F       then waits (up to a minute) for file F to exist
//   --resposta s|n   answer to the question (s = keep the typed value)
//   --demora-resposta MS  the user reads each question MS milliseconds
//   --perguntando F  creates file F when the first question is asked
//   --atraso MS      every file write waits MS milliseconds before its rename
//   --vencimento MS  a lock seen unchanged this long is taken as abandoned
//   --relogio MS     this workstation's clock runs MS milliseconds ahead
//
// Exit status 0 on success, 1 with the message on standard error.
#include "NORVAPrincipal.h"
#include "UnitJustific.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Digitacao.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int uso()
{
    std::fprintf(stderr, "uso: figura_usuario digita <arquivo> <chave> <CAMPO> <valor> [--pronto F] [--espera F] "
                         "[--resposta s|n] [--demora-resposta MS] [--perguntando F] [--atraso MS] [--vencimento MS] "
                         "[--relogio MS]\n       figura_usuario atualiza <pasta> [--atraso MS]\n"
                         "       figura_usuario trava <arquivo> <ms> [--pronto F]\n"
                         "       figura_usuario justifica <pasta> <codigo> <texto> [opções de digita]\n");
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

void criaArquivo(const QString& nome)
{
    if (nome.isEmpty())
        return;
    QFile f(nome);
    f.open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char** argv)
{
    // The justification editor is a window (offscreen in the tests).
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && !std::strcmp(argv[1], "justifica"))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (argc < 3)
        return uso();
    const QString acao = QString::fromLocal8Bit(argv[1]);
    QStringList pos;
    QString pronto, espera, perguntando;
    bool manter = true;
    int demora = 0;
    for (int i = 2; i < argc; ++i) {
        const bool temValor = i + 1 < argc;
        if (!std::strcmp(argv[i], "--pronto") && temValor)
            pronto = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--espera") && temValor)
            espera = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--resposta") && temValor)
            manter = argv[++i][0] == 's' || argv[i][0] == 'S';
        else if (!std::strcmp(argv[i], "--demora-resposta") && temValor)
            demora = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--perguntando") && temValor)
            perguntando = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--atraso") && temValor)
            ClientDataSet::setWriteDelayForTesting(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--vencimento") && temValor)
            FileWriteLock::setStaleAgeForTesting(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--relogio") && temValor)
            FileWriteLock::setClockOffsetForTesting(std::atoll(argv[++i]));
        else
            pos << QString::fromLocal8Bit(argv[i]);
    }
    // The user reads the question, then answers.
    auto responde = [&](const QString& pergunta) {
        std::printf("%s\n", pergunta.toUtf8().constData());
        std::fflush(stdout);
        criaArquivo(perguntando);
        perguntando.clear();
        if (demora > 0)
            QThread::msleep(static_cast<unsigned long>(demora));
        return manter;
    };
    try {
        if (acao == QLatin1String("atualiza") && pos.size() == 1) {
            ClientDataSet ds;
            CriaAnexo1(ds, pos[0]);
            return 0;
        }
        if (acao == QLatin1String("trava") && pos.size() == 2) {
            const FileWriteLock trava(pos[0]);
            criaArquivo(pronto);
            const int ms = pos[1].toInt();
            QElapsedTimer t;
            t.start();
            while (ms <= 0 || t.elapsed() < ms)
                QThread::msleep(5);
            return 0;
        }
        if (acao == QLatin1String("justifica") && pos.size() == 3) {
            CaminhoDados = pos[0];
            if (!CaminhoDados.endsWith(u'/'))
                CaminhoDados += u'/';
            // The user types the text, and reads each question before answering.
            struct Dialogos : ui::ScriptedDialogs {
                std::function<bool(const QString&)> pergunta;
                int messageBox(QWidget* w, const QString& t, const QString& c, ui::Icon i, int b) override
                {
                    if (i == ui::Icon::Question)
                        return pergunta(t) ? ui::Yes : ui::No;
                    ui::ScriptedDialogs::messageBox(w, t, c, i, b);
                    std::fprintf(stderr, "%s\n", t.toUtf8().constData());
                    return ui::Ok;
                }
            } dialogos;
            dialogos.pergunta = responde;
            const QString texto = pos[2];
            dialogos.onModal = [&](QDialog* d) {
                auto* janela = qobject_cast<TFormJustific*>(d);
                if (!janela)
                    return int(QDialog::Rejected);
                janela->DBMemo1->setPlainText(texto);
                criaArquivo(pronto);
                if (!espera.isEmpty() && !esperaArquivo(espera))
                    return int(QDialog::Rejected);
                janela->BitBtn1Click();
                return janela->result();
            };
            ui::setDialogs(&dialogos);
            const int r = AbreJustificativa(nullptr, pos[1].toInt() == 1 ? 0 : 1);
            ui::setDialogs(nullptr);
            return r == QDialog::Accepted ? 0 : 1;
        }
        if (acao != QLatin1String("digita") || pos.size() != 4)
            return uso();
        ClientDataSet ds;
        ds.loadFromFile(pos[0]);
        const QString chave = ds.fieldIndex(QStringLiteral("ID")) >= 0 ? QStringLiteral("ID") : ds.fieldDefs().at(0).name;
        if (!ds.locate(chave, Value(pos[1]))) {
            std::fprintf(stderr, "linha %s não encontrada\n", qPrintable(pos[1]));
            return 1;
        }
        ds.edit();
        ds.fieldByName(pos[2]).setAsString(pos[3]);
        ds.post();
        criaArquivo(pronto);
        if (!espera.isEmpty() && !esperaArquivo(espera)) {
            std::fprintf(stderr, "o sinal %s não veio\n", qPrintable(espera));
            return 1;
        }
        ds.saveMerging([&](const MergeConflict& c) { return responde(PerguntaDeConflito(c)); });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
}

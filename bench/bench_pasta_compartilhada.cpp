// Stress run of one data folder shared by several workstations: four
// processes run the reports that copy and refresh figure files (annexes 1,
// 1B, 2, 6, 7 and the personnel-expense annex) and the fiscal management
// report (which computes its summary and unpaid commitments) over and over
// on the same generated year and data folder, each run's report text
// compared with the text of the same report run alone. Annexes 3 and 5,
// whose results the fiscal management report reads, run once before. Not
// run by the tests.
//
//   bench_pasta_compartilhada [--processos N] [--rodadas R]
//
// Defaults: 4 processes, 8 rounds of the eight runs each (256 runs): the
// six reports above and the fiscal management report twice (bimester 2 and the first
// four-month period, which read the same results of other reports). The
// databases are opened by every process at once through the embedded engine
// in its classic (shared) mode (a private engine configuration). Prints the number of
// runs, the failed runs (an error shown or no preview) and the runs whose
// text differs from the single-user run; exit status 1 when any.
#include "Dados.h"
#include "appfixture.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "fbserver.h"
#include "funcoes.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int kAno = 2006;
constexpr int kBimestre = 2;

// Report and its row in the chooser.
const std::vector<std::pair<const char*, int>> kRelatorios = {
    {"anexo1", 0}, {"anexo1b", 1}, {"anexo2", 2}, {"anexo6", 6}, {"anexo7", 7}, {"anexo10", 11}, {"gestao", 10},
    {"gestaoq", 10}, // the fiscal management report for the first four-month period
};
// Run once before the others: the results the fiscal management report reads
// (annex 3's revenue, annex 5's debt copy, the personnel expense of the month).
const std::vector<std::pair<const char*, int>> kPreparo = {{"anexo3", 3}, {"anexo5", 5}, {"anexo10", 11}};

// Figures typed before the runs, so that the reports print them.
void digitaFiguras(const QString& pasta)
{
    struct Figura {
        const char* arquivo;
        const char* id;
        const char* campo;
        int valor;
    };
    const Figura figuras[] = {
        {"NORVA_Anexo1_Receita.xml", "00040", "PREVISAO_ANUAL", 123456},
        {"NORVA_Anexo1_Despesa.xml", "00280", "EMPENHADO_BIM1", 4321},
        {"NORVA_Anexo7.XML", "00010", "OPE_CRE_EXR", 777},
        {"NORVA_ANX10.XML", "00030", "VALOR3", 55},
    };
    for (const Figura& f : figuras) {
        ClientDataSet ds;
        const QString arquivo = paths::findNoCase(pasta + QString::fromLatin1(f.arquivo));
        if (arquivo.isEmpty())
            continue;
        ds.loadFromFile(arquivo);
        if (!ds.locate(QStringLiteral("ID"), Value(QString::fromLatin1(f.id))))
            continue;
        ds.edit();
        ds.fieldByName(QString::fromLatin1(f.campo)).setAsMoney(Money::fromUnits(f.valor));
        ds.post();
        ds.saveToFile();
    }
}

// One process: `rodadas` rounds of every report (each round in another
// order), each run's text in `saida`/<report>-<pid>-<n>.txt; failures on
// standard error. Returns the number of failed runs.
int filho(const QString& base, int rodadas, const QString& saida, bool digita)
{
    const TestEnv env{base, base + QStringLiteral("ARQ%1/").arg(kAno), kAno, false};
    ui::ScriptedDialogs dialogos;
    dialogos.defaultAnswer = ui::No;
    entraNoAmbienteDaSuite(env, dialogos);
    Tdm dados;
    dm = &dados;
    dm->Conexao.open();
    CaminhoDados = env.dataDir;
    AnoExercicio = QString::number(kAno);

    int falhas = 0, n = 0;
    TFrmImprime escolha;
    FrmImprime = &escolha;
    escolha.FormShow();
    escolha.combomes->setCurrentIndex(kBimestre - 1);
    // One report through the chooser; `guarda`: its text is kept and it counts.
    auto roda = [&](const char* nome, int linha, bool guarda) {
        QStringList texto;
        int previews = 0;
        dialogos.messages.clear();
        dialogos.answers.clear();
        dialogos.onPreview = [&](Report& r) {
            ++previews;
            texto << r.renderText();
        };
        const bool quadrimestral = !std::strcmp(nome, "gestaoq");
        dialogos.onModal = [quadrimestral](QDialog* d) {
            if (auto* a = qobject_cast<TImpAnexo10*>(d)) {
                a->combomes->setCurrentIndex(2 * kBimestre - 1);
                a->BtnImprimirClick();
            } else if (auto* g = qobject_cast<TForm101*>(d)) {
                (quadrimestral ? g->RQua : g->RBim)->setChecked(true);
                quadrimestral ? g->RQuaClick() : g->RBimClick();
                g->CBim->setCurrentIndex(kBimestre - 1);
                g->combomes->setCurrentIndex(kBimestre / 2 - 1);
                g->BtnImprimirClick();
            }
            return int(QDialog::Rejected);
        };
        try {
            escolha.selecionaLinha(linha);
            escolha.ListView1Click();
        } catch (const std::exception& e) {
            dialogos.messages.push_back({QString::fromUtf8(e.what()), QString(), ui::Icon::Error, ui::Ok});
        }
        QStringList erros;
        for (const auto& m : dialogos.messages)
            if (m.icon == ui::Icon::Error || m.text.contains(QStringLiteral("erro"), Qt::CaseInsensitive))
                erros << m.text;
        if (previews == 0 || !erros.isEmpty()) {
            ++falhas;
            std::fprintf(stderr, "%s falhou: %s\n", nome, qPrintable(erros.join(QStringLiteral(" | "))));
        }
        if (!guarda)
            return;
        ++n;
        QFile f(saida + QStringLiteral("/%1-%2-%3.txt").arg(QString::fromLatin1(nome)).arg(QCoreApplication::applicationPid()).arg(n));
        if (f.open(QIODevice::WriteOnly))
            f.write(texto.join(QStringLiteral("\f")).toUtf8());
    };
    if (digita)
        for (const auto& [nome, linha] : kPreparo)
            roda(nome, linha, false);
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        for (size_t k = 0; k < kRelatorios.size(); ++k) {
            const auto& [nome, linha] = kRelatorios[(k + rodada + QCoreApplication::applicationPid()) % kRelatorios.size()];
            roda(nome, linha, true);
        }
        if (digita && rodada == 0)
            digitaFiguras(CaminhoDados);
    }
    FrmImprime = nullptr;
    dm = nullptr;
    ui::setDialogs(nullptr);
    return falhas;
}

int executa(const QStringList& args, QString* erro)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForStarted() || !p.waitForFinished(-1)) {
        *erro = p.errorString();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    if (argc >= 6 && !std::strcmp(argv[1], "--filho"))
        return filho(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                     !std::strcmp(argv[5], "digita"));

    int processos = 4, rodadas = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--processos"))
            processos = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rodadas"))
            rodadas = std::atoi(argv[i + 1]);
    }
    // Every process opens the databases at once: the embedded engine in its
    // classic mode (databases shared by processes), from a configuration of
    // our own.
    FbServer motor;
    QString porque;
    if (!motor.usePrivateRoot(&porque)) {
        std::fprintf(stderr, "motor Firebird indisponível: %s\n", qPrintable(porque));
        return 1;
    }
    QFile conf(motor.root() + QStringLiteral("/firebird.conf"));
    QByteArray texto;
    if (conf.open(QIODevice::ReadOnly))
        texto = conf.readAll();
    conf.close();
    texto.replace("ServerMode = Super\n", "ServerMode = Classic\n");
    if (!texto.contains("ServerMode = Classic\n") || !conf.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        conf.write(texto) != texto.size()) {
        std::fprintf(stderr, "não foi possível configurar o motor\n");
        return 1;
    }
    conf.close();

    // The year generated by a process of its own: this one never opens the
    // databases.
    QTemporaryDir pasta;
    const QString base = pasta.path() + QLatin1Char('/');
    const QString dataDir = base + QStringLiteral("ARQ%1/").arg(kAno);
    if (QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/brixgen"),
                          {QStringLiteral("--dir"), pasta.path(), QStringLiteral("--year"), QString::number(kAno)}) != 0) {
        std::fprintf(stderr, "não foi possível gerar o ano\n");
        return 1;
    }
    QTemporaryDir saida;
    const QString sozinho = saida.filePath(QStringLiteral("sozinho")), juntos = saida.filePath(QStringLiteral("juntos"));
    QDir().mkpath(sozinho);
    QDir().mkpath(saida.filePath(QStringLiteral("preparo")));
    QDir().mkpath(juntos);

    // The figures typed, then every report once, alone.
    QString erro;
    if (executa({QStringLiteral("--filho"), base, QStringLiteral("1"), saida.filePath(QStringLiteral("preparo")), QStringLiteral("digita")}, &erro) < 0 ||
        executa({QStringLiteral("--filho"), base, QStringLiteral("1"), sozinho, QStringLiteral("-")}, &erro) != 0) {
        std::fprintf(stderr, "a execução sozinha falhou %s\n", qPrintable(erro));
        return 1;
    }
    std::map<QString, QByteArray> referencia;
    for (const QString& f : QDir(sozinho).entryList(QDir::Files)) {
        QFile a(sozinho + QLatin1Char('/') + f);
        a.open(QIODevice::ReadOnly);
        referencia[f.section(QLatin1Char('-'), 0, 0)] = a.readAll();
    }

    QElapsedTimer relogio;
    relogio.start();
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int i = 0; i < processos; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--filho"), base, QString::number(rodadas), juntos, QStringLiteral("-")});
        filhos.push_back(std::move(p));
    }
    int falhas = 0;
    for (auto& p : filhos) {
        p->waitForFinished(-1);
        falhas += p->exitStatus() == QProcess::NormalExit ? p->exitCode() : rodadas * int(kRelatorios.size());
    }
    const double segundos = relogio.elapsed() / 1000.0;

    int execucoes = 0, diferentes = 0;
    for (const QString& f : QDir(juntos).entryList(QDir::Files)) {
        ++execucoes;
        QFile a(juntos + QLatin1Char('/') + f);
        a.open(QIODevice::ReadOnly);
        if (a.readAll() != referencia[f.section(QLatin1Char('-'), 0, 0)]) {
            ++diferentes;
            std::fprintf(stderr, "diferente da execução sozinha: %s\n", qPrintable(f));
        }
    }
    const QStringList sobras = QDir(dataDir).entryList({QStringLiteral("*~*"), QStringLiteral("*.tmp"), QStringLiteral("*.lock")},
                                                          QDir::Files | QDir::Hidden);
    std::printf("%d processos, %d execuções em %.1f s: %d falhas, %d diferentes da execução sozinha, %d arquivos "
                "deixados na pasta\n",
                processos, execucoes, segundos, falhas, diferentes, int(sobras.size()));
    for (const QString& s : sobras)
        std::printf("  deixado: %s\n", qPrintable(s));
    motor.stop();
    return falhas || diferentes || execucoes != processos * rodadas * int(kRelatorios.size()) || !sobras.isEmpty() ? 1 : 0;
}

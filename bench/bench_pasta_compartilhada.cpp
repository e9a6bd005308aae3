// Stress run of one data folder shared by several workstations: four
// processes run the reports that copy and refresh figure files (annexes 1,
// 1B, 2, 6, 7 and the personnel-expense annex) and the fiscal management
// report (which computes its summary and unpaid commitments) over and over
// on the same generated year and data folder, each run's report text
// compared with the text of the same report run alone. Annexes 3 and 5,
// whose results the fiscal management report reads, run once before.
// Beside them, typists (3 by default) type figures into annex 4's and
// annex 8's files (which these reports do not print) and save them onto the
// files as the entry screen does, refreshing annex 4's files now and then as
// its report would; a quarter of their saves are slowed beyond the stale
// period of the locks (a slow network folder), and every second or two one
// of them is killed at a random moment and started again. Every figure whose
// save returned must be in its file at the end (a later figure of the same
// typist may have replaced it). Not run by the tests.
//
//   bench_pasta_compartilhada [--processos N] [--rodadas R] [--digitadores D] [--vencimento MS]
//
// Defaults: 4 processes, 8 rounds of the eight runs each (256 runs): the
// six reports above and the fiscal management report twice (bimester 2 and the first
// four-month period, which read the same results of other reports); 3
// typists; a lock seen unchanged for 1000 ms counts as abandoned (in every
// process of the run). The
// databases are opened by every process at once through the embedded engine
// in its classic (shared) mode (a private engine configuration). Prints the number of
// runs, the failed runs (an error shown or no preview) and the runs whose
// text differs from the single-user run, the figures saved and lost, the
// typists killed, and the locks the killed ones left with the time the next
// save took to take each; exit status 1 when a run failed or differed, a
// figure was lost, a typist failed, or a lock took longer than the stale period.
#include "Dados.h"
#include "appfixture.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexo4.h"
#include "f_Anexo8.h"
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
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <map>
#include <set>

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

// Figure files the typists type into: read by none of the reports above.
const char* const kDigitados[] = {"NORVA_Anexo4_Receita.xml", "NORVA_Anexo4_Despesa.xml", "NORVA_Anexo4_Receita_Fin.xml",
                                  "NORVA_Anexo4_Despesa_Fin.xml", "NORVA_Anexo8.XML"};

// The row key and the first money field of a figure file.
QString chaveDe(const ClientDataSet& ds)
{
    return ds.fieldIndex(QStringLiteral("ID")) >= 0 ? QStringLiteral("ID") : ds.fieldDefs().at(0).name;
}
QString campoDigitado(const ClientDataSet& ds)
{
    for (const FieldDef& f : ds.fieldDefs())
        if (f.type == FieldType::Money)
            return f.name;
    return QString();
}

// One typist (`vaga` of `vagas`): types into the rows of every typed file
// whose position in the file is `vaga` modulo `vagas`, ever greater values,
// until the file "parar" appears in `base`. Each save that returned is one
// line "file;key;field;value" of `diario` (a typist started again in the
// same place goes on from it). Returns the number of failed saves.
int digitador(const QString& base, int vaga, int vagas, const QString& diario)
{
    const TestEnv env{base, base + QStringLiteral("ARQ%1/").arg(kAno), kAno, false};
    ui::ScriptedDialogs dialogos;
    entraNoAmbienteDaSuite(env, dialogos);
    Tdm dados;
    dm = &dados;
    dm->Conexao.open();
    CaminhoDados = env.dataDir;
    qint64 contador = 0;
    {
        QFile d(diario);
        if (d.open(QIODevice::ReadOnly))
            while (!d.atEnd())
                contador = std::max(contador, QString::fromUtf8(d.readLine().trimmed()).section(u';', 3).toLongLong() % 10000000);
    }
    contador += 2; // past a save that may have landed as its typist was killed
    QFile d(diario);
    if (!d.open(QIODevice::Append))
        return 1;
    auto* aleatorio = QRandomGenerator::global();
    int falhas = 0;
    for (int n = 0; !QFile::exists(base + QStringLiteral("parar")); ++n) {
        try {
            if (n % 10 == 0) {
                // As a run of annex 4 does; annex 8's file once.
                ClientDataSet ds;
                CriaAnexo4(ds, CaminhoDados);
                CriaAnexo8(ds, CaminhoDados);
            }
            const QString nome = QString::fromLatin1(kDigitados[aleatorio->bounded(int(std::size(kDigitados)))]);
            ClientDataSet ds;
            ds.loadFromFile(paths::findNoCase(CaminhoDados + nome));
            const QString chave = chaveDe(ds), campo = campoDigitado(ds);
            std::vector<int> minhas;
            for (int r = vaga; r < ds.recordCount(); r += vagas)
                minhas.push_back(r + 1);
            if (minhas.empty() || campo.isEmpty())
                continue;
            ds.setRecNo(minhas[aleatorio->bounded(int(minhas.size()))]);
            const QString id = ds.fieldByName(chave).asString();
            const qint64 valor = qint64(vaga + 1) * 10000000 + contador++;
            ds.edit();
            ds.fieldByName(campo).setAsMoney(Money::fromUnits(valor));
            ds.post();
            // A quarter of the saves take longer than the stale period.
            ClientDataSet::setWriteDelayForTesting(
                aleatorio->bounded(4) == 0 ? FileWriteLock::staleAgeMs() * (3 + aleatorio->bounded(4)) / 2 : 0);
            int perguntas = 0;
            ds.saveMerging([&](const MergeConflict&) { return ++perguntas, true; });
            ClientDataSet::setWriteDelayForTesting(0);
            d.write(QStringLiteral("%1;%2;%3;%4\n").arg(nome, id, campo).arg(valor).toUtf8());
            d.flush();
            if (perguntas) {
                ++falhas;
                std::fprintf(stderr, "digitador %d perguntado sobre %s %s\n", vaga, qPrintable(nome), qPrintable(id));
            }
        } catch (const std::exception& e) {
            ClientDataSet::setWriteDelayForTesting(0);
            ++falhas;
            std::fprintf(stderr, "digitador %d falhou: %s\n", vaga, e.what());
        }
        QThread::msleep(aleatorio->bounded(30));
    }
    dm = nullptr;
    ui::setDialogs(nullptr);
    return falhas;
}

// The figures of the typists' journals missing from their files: a cell
// whose value in the file is below the last value saved into it.
int figurasPerdidas(const QString& dataDir, const QStringList& diarios, int* salvas)
{
    std::map<std::tuple<QString, QString, QString>, qint64> ultimo;
    *salvas = 0;
    for (const QString& diario : diarios) {
        QFile d(diario);
        if (!d.open(QIODevice::ReadOnly))
            continue;
        while (!d.atEnd()) {
            const QStringList p = QString::fromUtf8(d.readLine().trimmed()).split(u';');
            if (p.size() != 4)
                continue;
            ++*salvas;
            auto& v = ultimo[{p[0], p[1], p[2]}];
            v = std::max(v, p[3].toLongLong());
        }
    }
    int perdidas = 0;
    std::map<QString, std::unique_ptr<ClientDataSet>> arquivos;
    for (const auto& [celula, valor] : ultimo) {
        const auto& [nome, id, campo] = celula;
        auto& ds = arquivos[nome];
        if (!ds) {
            ds = std::make_unique<ClientDataSet>();
            ds->loadFromFile(paths::findNoCase(dataDir + nome));
        }
        const QString chave = chaveDe(*ds);
        const bool achou = ds->fieldByName(chave).type() == FieldType::Integer ? ds->locate(chave, Value(int32_t(id.toInt())))
                                                                                : ds->locate(chave, Value(id));
        if (!achou || ds->fieldByName(campo).asMoney() < Money::fromUnits(valor)) {
            ++perdidas;
            std::fprintf(stderr, "perdida: %s %s %s %lld (no arquivo: %s)\n", qPrintable(nome), qPrintable(id), qPrintable(campo),
                         valor, achou ? qPrintable(ds->fieldByName(campo).asString()) : "sem a linha");
        }
    }
    return perdidas;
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
    if (argc >= 7 && !std::strcmp(argv[1], "--filho")) {
        FileWriteLock::setStaleAgeForTesting(std::atoi(argv[6]));
        return filho(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                     !std::strcmp(argv[5], "digita"));
    }
    if (argc >= 7 && !std::strcmp(argv[1], "--digitador")) {
        FileWriteLock::setStaleAgeForTesting(std::atoi(argv[6]));
        return digitador(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), QString::fromLocal8Bit(argv[5]));
    }

    int processos = 4, rodadas = 8, digitadores = 3, vencimento = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--processos"))
            processos = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rodadas"))
            rodadas = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--digitadores"))
            digitadores = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--vencimento"))
            vencimento = std::atoi(argv[i + 1]);
    }
    FileWriteLock::setStaleAgeForTesting(vencimento);
    const QString periodo = QString::number(vencimento);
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
    if (executa({QStringLiteral("--filho"), base, QStringLiteral("1"), saida.filePath(QStringLiteral("preparo")), QStringLiteral("digita"), periodo}, &erro) < 0 ||
        executa({QStringLiteral("--filho"), base, QStringLiteral("1"), sozinho, QStringLiteral("-"), periodo}, &erro) != 0) {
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
                 {QStringLiteral("--filho"), base, QString::number(rodadas), juntos, QStringLiteral("-"), periodo});
        filhos.push_back(std::move(p));
    }
    // The typists, killed now and then at a random moment and started again.
    QStringList diarios;
    std::vector<std::unique_ptr<QProcess>> tipos(static_cast<size_t>(digitadores));
    int falhasDigitacao = 0, mortos = 0;
    auto iniciaDigitador = [&](int vaga) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--digitador"), base, QString::number(vaga), QString::number(digitadores),
                  diarios[vaga], periodo});
        p->waitForStarted();
        tipos[static_cast<size_t>(vaga)] = std::move(p);
    };
    for (int v = 0; v < digitadores; ++v) {
        diarios << saida.filePath(QStringLiteral("digitador-%1.txt").arg(v));
        iniciaDigitador(v);
    }
    auto* aleatorio = QRandomGenerator::global();
    QElapsedTimer proximaMorte;
    proximaMorte.start();
    qint64 espera = 1000 + aleatorio->bounded(1000);
    for (;;) {
        bool todos = true;
        for (auto& p : filhos)
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(50))
                todos = false;
        if (todos)
            break;
        if (digitadores > 0 && proximaMorte.elapsed() > espera) {
            const int v = aleatorio->bounded(digitadores);
            auto& p = tipos[static_cast<size_t>(v)];
            if (p->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
                p->waitForFinished(-1);
                ++mortos;
            } else {
                // Ended by itself: a failure of its own.
                falhasDigitacao += p->exitStatus() == QProcess::NormalExit ? p->exitCode() : 1;
            }
            iniciaDigitador(v);
            proximaMorte.restart();
            espera = 1000 + aleatorio->bounded(1000);
        }
    }
    int falhas = 0;
    for (auto& p : filhos)
        falhas += p->exitStatus() == QProcess::NormalExit ? p->exitCode() : rodadas * int(kRelatorios.size());
    {
        QFile parar(base + QStringLiteral("parar"));
        parar.open(QIODevice::WriteOnly);
    }
    for (auto& p : tipos) {
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(60000)) {
            std::fprintf(stderr, "um digitador não parou\n");
            p->kill();
            p->waitForFinished(-1);
            ++falhasDigitacao;
            continue;
        }
        falhasDigitacao += p->exitStatus() == QProcess::NormalExit ? p->exitCode() : 1;
    }
    const double segundos = relogio.elapsed() / 1000.0;

    // Locks left by killed typists: the next save takes each, within the stale period.
    int travas = 0;
    qint64 maiorEspera = 0;
    for (const QString& t : QDir(dataDir).entryList({QStringLiteral(".*.lock")}, QDir::Files | QDir::Hidden)) {
        ++travas;
        QElapsedTimer r;
        r.start();
        {
            const FileWriteLock trava(dataDir + t.mid(1, t.size() - 6));
        }
        maiorEspera = std::max(maiorEspera, r.elapsed());
    }
    // Temporary files of killed saves go at the next load of their file.
    for (const char* nome : kDigitados) {
        ClientDataSet ds;
        const QString arquivo = paths::findNoCase(dataDir + QString::fromLatin1(nome));
        if (!arquivo.isEmpty())
            ds.loadFromFile(arquivo);
    }
    int salvas = 0;
    const int perdidas = figurasPerdidas(dataDir, diarios, &salvas);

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
    std::printf("%d digitadores: %d figuras gravadas, %d perdidas, %d falhas, %d digitadores mortos; %d travas deixadas "
                "por eles, tomadas em até %lld ms (período de abandono %d ms)\n",
                digitadores, salvas, perdidas, falhasDigitacao, mortos, travas, maiorEspera, vencimento);
    for (const QString& s : sobras)
        std::printf("  deixado: %s\n", qPrintable(s));
    motor.stop();
    return falhas || diferentes || execucoes != processos * rodadas * int(kRelatorios.size()) || !sobras.isEmpty() ||
                   perdidas || falhasDigitacao || maiorEspera > vencimento
               ? 1
               : 0;
}

/*
 * Helpers that set up and tear down the process-wide state the window tests rely on: the single
 * QApplication, the installed dialogs, the global data module dm, the executable folder,
 * CaminhoDados and AnoExercicio, and the chooser FrmImprime. Each opening function has a closing
 * one that undoes it. dm is deleted before the folder its databases live in is removed.
 */
#include "appfixture.h"

#include "Dados.h"
#include "dataset.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "paths.h"
#include "spreadsheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <string>

QApplication& aplicacaoDeTeste(const char* nome)
{
    // QApplication keeps argc and argv: both live as long as it does.
    static int argc = 1;
    static std::string nomeGuardado;
    static char* argv[] = {nullptr, nullptr};
    // The lambda runs only on the first call, so later calls ignore `nome` and return the same
    // application.
    static QApplication* app = [nome] {
        nomeGuardado = nome;
        // argv[0] points into a static string and argv ends in a null entry, the shape
        // QApplication expects from main's arguments.
        argv[0] = nomeGuardado.data();
        return new QApplication(argc, argv);
    }();
    return *app;
}

TestEnv abreAmbientePrivado(int ano, ui::Dialogs& dialogos)
{
    TestEnv env = makeTestEnv(ano);
    ui::setDialogs(&dialogos);
    dm = new Tdm;
    return env;
}

void fechaAmbientePrivado(const TestEnv& env)
{
    delete dm;
    dm = nullptr;
    ui::setDialogs(nullptr);
    paths::setExeDir(QString());
    env.remove();
}

TestEnv* abreAmbienteDaSuite(int ano, ui::Dialogs& inicio)
{
    return abreAmbienteDaSuite(ano, inicio, db::GeneratorOptions{});
}

TestEnv* abreAmbienteDaSuite(int ano, ui::Dialogs& inicio, const db::GeneratorOptions& opcoes)
{
    // Options equal to the defaults in every field tested here take the makeTestEnv(ano, false)
    // path. Changing any one of them, e.g. only the seed, generates the databases with `opcoes`.
    const bool padrao = opcoes.regimeProprio && !opcoes.chamber && opcoes.size == db::GeneratorOptions::Size::Small &&
                        opcoes.seed == db::GeneratorOptions{}.seed;
    auto* env = new TestEnv(padrao ? makeTestEnv(ano, false) : makeTestEnv(ano, opcoes));
    ui::setDialogs(&inicio);
    dm = new Tdm;
    dm->Conexao.open();
    CaminhoDados = env->dataDir;
    AnoExercicio = QString::number(ano);
    return env;
}

void fechaAmbienteDaSuite(TestEnv*& env)
{
    delete dm;
    dm = nullptr;
    // dm goes first so that no connection is open on the files that remove() deletes.
    env->remove();
    delete env;
    env = nullptr;
    ui::setDialogs(nullptr);
}

void entraNoAmbienteDaSuite(const TestEnv& env, ui::Dialogs& dialogos, const QString& padrao)
{
    paths::setExeDir(env.base);
    ui::setDialogs(&dialogos);
    // An empty pattern removes nothing. dataDir is prefixed to each name directly, so it must end
    // with a separator.
    if (padrao.isEmpty())
        return;
    for (const QString& f : QDir(env.dataDir).entryList({padrao}, QDir::Files))
        QFile::remove(env.dataDir + f);
}

void abreEscolha()
{
    EhCamara = false;
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
}

void fechaEscolha()
{
    delete FrmImprime;
    FrmImprime = nullptr;
    defineFabricaPlanilha(nullptr);
}

void mostraReserva(bool mostra)
{
    dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(mostra ? 'T' : 'F'));
}

void acrescentaLinhaDoUsuario(const QString& arquivo, const std::vector<std::pair<QString, QString>>& campos)
{
    ClientDataSet f;
    f.loadFromFile(arquivo);
    f.append();
    for (const auto& [campo, texto] : campos)
        f.fieldByName(campo).setValue(Value(texto));
    f.post();
    f.saveToFile();
}

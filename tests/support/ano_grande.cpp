/*
 * Opens and closes the large generated year that the report benchmarks run on. AbreAnoGrande takes
 * a prebuilt folder from the environment variable for the chosen size, or generates one into a
 * temporary folder. It then sets the global data module, data path, year and chooser.
 * PreparaAnoGrande wraps it with scripted dialogs and turns any exception into false.
 * FechaAnoGrande deletes the chooser, then the parentless windows, then the data module, so the
 * next year opened starts on fresh connections.
 */
#include "ano_grande.h"

#include "Dados.h"
#include "NORVAPrincipal.h"
#include "f_Anexos.h"
#include "dialogs.h"
#include "generator.h"
#include "paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

const char* VariavelDoAno(db::GeneratorOptions::Size tamanho)
{
    switch (tamanho) {
    // Half and Double have their own variables; Large and any other size use NORVA_BENCH_DIR.
    case db::GeneratorOptions::Size::Half: return "NORVA_BENCH_DIR_MEIO";
    case db::GeneratorOptions::Size::Double: return "NORVA_BENCH_DIR_DOBRO";
    default: return "NORVA_BENCH_DIR";
    }
}

QString AbreAnoGrande(int ano, std::unique_ptr<QTemporaryDir>& temporaria, const OpcoesAnoGrande& opcoes)
{
    QString base = qEnvironmentVariable(VariavelDoAno(opcoes.tamanho));
    if (base.isEmpty()) {
        // The temporary folder goes to the caller, so the generated year lasts as long as the
        // caller keeps the pointer. A prebuilt folder leaves the pointer untouched.
        temporaria = std::make_unique<QTemporaryDir>();
        base = temporaria->path();
        std::fprintf(stderr, "gerando o ano em %s ...\n", qPrintable(base));
        db::GeneratorOptions o;
        o.year = ano;
        o.size = opcoes.tamanho;
        o.manyEntities = opcoes.muitasEntidades;
        // With the previous year, createDemoFolder lays out the folder. Otherwise only the year's
        // database is created, e.g. ARQ2006/BRIX2006.FDB for 2006.
        if (opcoes.anoAnterior) {
            db::createDemoFolder(base, ano, o);
        } else {
            QDir(base).mkpath(QStringLiteral("ARQ%1").arg(ano));
            db::createBrixDatabase(base + QStringLiteral("/ARQ%1/BRIX%1.FDB").arg(ano), o);
        }
    }
    // QTemporaryDir paths and variables may lack the trailing '/', and the concatenations below
    // rely on it.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The ini is written even into a prebuilt folder, before the executable folder is set and the
    // data module connects.
    db::writeDemoIni(base, ano);
    paths::setExeDir(base);
    dm = new Tdm;
    dm->Conexao.open();
    // A missing previous-year connection is an error only when OpcoesAnoGrande::anoAnterior asked
    // for it.
    if (opcoes.anoAnterior && !dm->ConexaoAnt.connected())
        throw std::runtime_error("o banco do ano anterior não abriu");
    CaminhoDados = base + QStringLiteral("ARQ%1/").arg(ano);
    AnoExercicio = QString::number(ano);
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
    if (opcoes.bimestre > 0)
        FrmImprime->combomes->setCurrentIndex(opcoes.bimestre - 1);
    return base;
}

bool PreparaAnoGrande(int ano, std::unique_ptr<QTemporaryDir>& temporaria, const OpcoesAnoGrande& opcoes,
                      const std::function<void()>& depois)
{
    static ui::ScriptedDialogs inicio;
    ui::setDialogs(&inicio);
    try {
        AbreAnoGrande(ano, temporaria, opcoes);
        if (depois)
            depois();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        // The dialogs are uninstalled on both paths. Whatever AbreAnoGrande had already created
        // before a throw stays in the globals.
        ui::setDialogs(nullptr);
        return false;
    }
    ui::setDialogs(nullptr);
    return true;
}

void FechaAnoGrande()
{
    delete FrmImprime;
    FrmImprime = nullptr;
    // The report windows the chooser opened stay open for its next use, with
    // their datasets on this data module's connections: they go with it, so
    // that a year opened next opens its own.
    std::vector<QPointer<QWidget>> janelas;
    // Guarded pointers are collected first because deleting one top-level window can delete others
    // in the list. A QPointer nulled that way is skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        janelas.emplace_back(w);
    for (const QPointer<QWidget>& w : janelas)
        if (w && !w->parentWidget())
            delete w.data();
    delete dm;
    dm = nullptr;
}

double AgoraMs()
{
    using namespace std::chrono;
    // steady_clock's epoch is arbitrary, so only the difference of two readings is meaningful.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double MsConsultasSozinhas(const QStringList& consultas)
{
    const double t0 = AgoraMs();
    for (const QString& sql : consultas) {
        ClientDataSet ds;
        dm->Conexao.select(sql, ds);
        // Storing the count in a volatile keeps the read from being optimised away; the value
        // itself is never used.
        static volatile int lidas;
        lidas = ds.recordCount();
    }
    return AgoraMs() - t0;
}

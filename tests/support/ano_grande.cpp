#include "ano_grande.h"

#include "Dados.h"
#include "NORVAPrincipal.h"
#include "f_Anexos.h"
#include "generator.h"
#include "paths.h"

#include <QDir>
#include <chrono>
#include <cstdio>

QString AbreAnoGrande(int ano, std::unique_ptr<QTemporaryDir>& temporaria)
{
    QString base = qEnvironmentVariable("NORVA_BENCH_DIR");
    if (base.isEmpty()) {
        temporaria = std::make_unique<QTemporaryDir>();
        base = temporaria->path();
        std::fprintf(stderr, "gerando o ano grande em %s ...\n", qPrintable(base));
        QDir(base).mkpath(QStringLiteral("ARQ%1").arg(ano));
        db::GeneratorOptions o;
        o.year = ano;
        o.size = db::GeneratorOptions::Size::Large;
        db::createBrixDatabase(base + QStringLiteral("/ARQ%1/BRIX%1.FDB").arg(ano), o);
    }
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    db::writeDemoIni(base, ano);
    paths::setExeDir(base);
    dm = new Tdm;
    dm->Conexao.open();
    CaminhoDados = base + QStringLiteral("ARQ%1/").arg(ano);
    AnoExercicio = QString::number(ano);
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
    return base;
}

void FechaAnoGrande()
{
    delete FrmImprime;
    FrmImprime = nullptr;
    delete dm;
    dm = nullptr;
}

double AgoraMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double MsConsultasSozinhas(const QStringList& consultas)
{
    const double t0 = AgoraMs();
    for (const QString& sql : consultas) {
        ClientDataSet ds;
        dm->Conexao.select(sql, ds);
        static volatile int lidas;
        lidas = ds.recordCount();
    }
    return AgoraMs() - t0;
}

// brixgen: writes a demonstration folder with generated accounting
// databases of a fiscal year and the year before, and its Brix.ini.
//
//   brixgen --dir DIR --year YEAR [--size small|half|large|double] [--chamber] [--many-entities] [--seed N]
#include "generator.h"
#include "sqldb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

// Prints the accepted options to stderr and returns 2, the exit status for every bad or missing
// argument.
static int usage()
{
    std::fprintf(stderr, "uso: brixgen --dir PASTA --year ANO [--size small|half|large|double] [--chamber] [--many-entities] [--seed N]\n");
    return 2;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString dir;
    int year = 0;
    db::GeneratorOptions opt;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Consumes the next argument by advancing i. When the option is last it returns an empty
        // string, so --year becomes 0, --size and --seed fall into usage(), and an empty --dir is
        // rejected after the loop.
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--dir")) {
            dir = value();
        } else if (a == QLatin1String("--year")) {
            year = value().toInt();
        } else if (a == QLatin1String("--size")) {
            const QString s = value().toLower();
            if (s == QLatin1String("small")) opt.size = db::GeneratorOptions::Size::Small;
            else if (s == QLatin1String("half")) opt.size = db::GeneratorOptions::Size::Half;
            else if (s == QLatin1String("large")) opt.size = db::GeneratorOptions::Size::Large;
            else if (s == QLatin1String("double")) opt.size = db::GeneratorOptions::Size::Double;
            else return usage();
        } else if (a == QLatin1String("--chamber")) {
            opt.chamber = true;
        } else if (a == QLatin1String("--many-entities")) {
            opt.manyEntities = true;
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            opt.seed = value().toULongLong(&ok);
            if (!ok) return usage();
        } else {
            return usage();
        }
    }
    // Both a folder and a year between 1900 and 9999 are required; the year before is generated as
    // well.
    if (dir.isEmpty() || year < 1900 || year > 9999) return usage();
    try {
        QElapsedTimer t;
        t.start();
        db::createDemoFolder(dir, year, opt);
        // Reports the folder, both databases and the elapsed seconds; any std::exception from
        // generation goes to stderr with exit status 1.
        std::printf("%s: BRIX%d.FDB e BRIX%d.FDB gerados em %.1f s\n", qPrintable(dir), year, year - 1, t.elapsed() / 1000.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brixgen: %s\n", e.what());
        return 1;
    }
    return 0;
}

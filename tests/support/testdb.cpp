/*
 * Builds demo folders in new temporary directories. Shared folders are generated once per (year,
 * chamber) pair, kept in a process-wide map and deleted when the program exits. Private ones
 * either copy the shared databases or are generated fresh, and the caller removes them. Each entry
 * point also points paths::setExeDir at the folder it returns.
 */
#include "testdb.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

QString newTempBase()
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/norva-test-XXXXXX"));
    if (!tmp.isValid()) throw std::runtime_error("não foi possível criar uma pasta temporária");
    // Turning auto-removal off keeps the folder after `tmp` goes out of scope. The path gets a
    // trailing '/'.
    tmp.setAutoRemove(false);
    return tmp.path() + QLatin1Char('/');
}

TestEnv envAt(const QString& base, int year, bool chamber)
{
    TestEnv env;
    env.base = base;
    env.dataDir = base + QStringLiteral("ARQ%1/").arg(year);
    env.year = year;
    env.chamber = chamber;
    return env;
}

// Deletes the shared folders when the process ends.
struct SharedEnvs {
    std::map<std::pair<int, bool>, TestEnv> envs;
    ~SharedEnvs()
    {
        // Runs when the function-local static is destroyed at process exit.
        for (auto& [key, env] : envs) env.remove();
    }
};

SharedEnvs& shared()
{
    static SharedEnvs s;
    return s;
}

bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

} // namespace

QString TestEnv::database() const { return dataDir + QStringLiteral("BRIX%1.FDB").arg(year); }

// For example, year 2006 gives base + "ARQ2005/BRIX2005.FDB".
QString TestEnv::previousDatabase() const { return base + QStringLiteral("ARQ%1/BRIX%1.FDB").arg(year - 1); }

void TestEnv::remove() const
{
    // Only a non-empty base whose path contains "norva-test-" is deleted.
    if (!base.isEmpty() && base.contains(QLatin1String("norva-test-"))) QDir(base).removeRecursively();
}

const TestEnv& sharedTestEnv(int year, bool chamber)
{
    auto& envs = shared().envs;
    auto it = envs.find({year, chamber});
    if (it == envs.end()) {
        const QString base = newTempBase();
        db::GeneratorOptions o;
        o.chamber = chamber;
        // A failed generation deletes the partial folder and rethrows. No map entry is stored, so
        // the next call tries again.
        try {
            db::createDemoFolder(base, year, o);
        } catch (...) {
            QDir(base).removeRecursively();
            throw;
        }
        it = envs.emplace(std::make_pair(year, chamber), envAt(base, year, chamber)).first;
    }
    // Runs on every call, so a cached environment also becomes the current one.
    paths::setExeDir(it->second.base);
    return it->second;
}

TestEnv makeTestEnv(int year, bool chamber)
{
    const TestEnv& src = sharedTestEnv(year, chamber);
    const QString base = newTempBase();
    TestEnv env = envAt(base, year, chamber);
    // Only the two databases are copied. Brix.ini is written afresh just below.
    if (!copyFile(src.database(), env.database()) || !copyFile(src.previousDatabase(), env.previousDatabase())) {
        env.remove();
        throw std::runtime_error("não foi possível copiar o banco de dados de teste");
    }
    db::writeDemoIni(base, year);
    paths::setExeDir(base);
    return env;
}

TestEnv makeTestEnv(int year, const db::GeneratorOptions& options)
{
    const QString base = newTempBase();
    try {
        db::createDemoFolder(base, year, options);
    } catch (...) {
        QDir(base).removeRecursively();
        throw;
    }
    paths::setExeDir(base);
    return envAt(base, year, options.chamber);
}

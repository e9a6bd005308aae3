#pragma once
// Ready-made demo folders for tests: a generated accounting database of the
// year and of the year before in the local layout, with its Brix.ini.
//
//   const TestEnv& env = sharedTestEnv();          // generated once per process
//   SqlConnection c; c.params().database = env.dataDir + "BRIX2006.FDB";
//
// sharedTestEnv() generates the folder the first time it is asked for a
// (year, chamber) pair, points paths::setExeDir at it (so Brix.ini is found
// as next to the program) and deletes it when the process ends. Tests that
// write into the data folder or change the database take a private copy
// with makeTestEnv() instead and remove it themselves (TestEnv::remove()).
#include "generator.h"

#include <QString>

struct TestEnv {
    QString base;    // folder holding Brix.ini, ends with '/'
    QString dataDir; // base + "ARQ<year>/": the year's data folder and database folder
    int year = 0;
    bool chamber = false;

    QString database() const;         // dataDir + "BRIX<year>.FDB"
    QString previousDatabase() const; // base + "ARQ<year-1>/BRIX<year-1>.FDB"
    // Deletes the folder (for environments made by makeTestEnv).
    void remove() const;
};

// Shared, read-mostly environment; also calls paths::setExeDir(base).
const TestEnv& sharedTestEnv(int year = 2006, bool chamber = false);

// A private environment in a new temporary folder: a copy of the shared
// databases (fast) unless `options` asks for something else. Calls
// paths::setExeDir(base). The caller removes it.
TestEnv makeTestEnv(int year = 2006, bool chamber = false);
TestEnv makeTestEnv(int year, const db::GeneratorOptions& options);

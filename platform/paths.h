#pragma once
// The configuration writes paths the way the product family always has
// (backslashes, "server:path"); these helpers turn them into this system's
// own before a file is touched, and find files whatever the letter case of
// their names.
#include <QString>
#include <stdexcept>

namespace paths {

// A folder holding two entries whose names differ only in letter case: which
// of them a name means cannot be told. The text names both.
class AmbiguousName : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Folder of the running program with a trailing '/'. NORVA_HOME, when set,
// stands for it (tests and the demo folder).
QString exeDir();
// Overrides exeDir() (tests); an empty text restores the default.
void setExeDir(const QString& dir);

// Backslashes become '/'; nothing else changes.
QString toNative(const QString& configPath);

// The existing file or folder whose path equals `path` without regard to the
// letter case of each component; an empty text when there is none. This is
// the one place where a file's name is found in its folder, for readers and
// writers alike: a name is the one entry of its folder that matches it
// whatever the case, and a folder holding two or more such entries for the
// last component throws AmbiguousName naming them (the folders on the way
// are taken exact first, then the first in name order).
QString findNoCase(const QString& path);
bool existsNoCase(const QString& path);
// findNoCase(path) when it exists, else toNative(path) unchanged.
QString resolve(const QString& path);

} // namespace paths

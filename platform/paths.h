#pragma once
// The configuration writes paths the way the product family always has
// (backslashes, "server:path"); these helpers turn them into this system's
// own before a file is touched, and find files whatever the letter case of
// their names.
#include <QString>

namespace paths {

// Folder of the running program with a trailing '/'. NORVA_HOME, when set,
// stands for it (tests and the demo folder).
QString exeDir();
// Overrides exeDir() (tests); an empty text restores the default.
void setExeDir(const QString& dir);

// Backslashes become '/'; nothing else changes.
QString toNative(const QString& configPath);

// The existing file or folder whose path equals `path` without regard to the
// letter case of each component, trying the exact path first; an empty text
// when there is none. Ambiguous matches take the first in name order.
QString findNoCase(const QString& path);
bool existsNoCase(const QString& path);
// findNoCase(path) when it exists, else toNative(path) unchanged.
QString resolve(const QString& path);

} // namespace paths

#pragma once
// Ini files read and written with the Windows profile rules: section and key
// names compared without regard to letter case, the value's surrounding blanks
// dropped, the default returned when the file, section or key is absent.
// Every call opens the file afresh; nothing is cached. A file that cannot be
// read, or anything but a regular file in its place (a FIFO, a device), is
// refused with a std::runtime_error naming it, never read as an empty one.
#include <QString>

class IniFile {
public:
    explicit IniFile(const QString& path) : path_(path) {}
    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Rewrites the file keeping its other lines byte for byte; creates
    // section or file when needed. The file is replaced atomically. A value
    // with blanks around it or its own surrounding quotes is written quoted,
    // so that it reads back exactly. Throws std::runtime_error when the file
    // cannot be written or the value holds a line break.
    void writeString(const QString& section, const QString& key, const QString& value) const;
    const QString& path() const { return path_; }
private:
    QString path_;
};

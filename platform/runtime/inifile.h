#pragma once
// A small INI file: sections of "key=value" lines. Values are taken verbatim
// (Windows paths keep their backslashes); section and key names compare
// without case. The file's lines are kept as they stand, comments and lines
// it cannot use included: a change touches only the line of its key, and a
// new key or section is added after what is there.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads the file; a missing file gives an empty one. Returns false, and
    // holds nothing, when the file exists but cannot be read, or is no INI
    // text: not UTF-8, control characters, or no section at all.
    bool load(const QString& path);
    // Writes the lines; returns false on failure.
    bool save(const QString& path) const;

    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Keys of a section in file order.
    QStringList keys(const QString& section) const;

private:
    struct Entry {
        QString key, value;
        int line;
    };
    struct Section {
        QString name;
        int lastLine;  // its header or its last entry
        std::vector<Entry> entries;
    };
    void parse();
    const Section* find(const QString& section) const;
    const Entry* entry(const QString& section, const QString& key) const;

    QStringList lines_;
    QString lineEnd_ = QStringLiteral("\n");
    bool byteOrderMark_ = false;
    std::vector<Section> sections_;
};

// Directory of the engine configuration: $BONZETTE_CONFIG_DIR when set,
// otherwise $XDG_CONFIG_HOME/bonzette (by default ~/.config/bonzette).
QString configDirectory();
// The engine configuration file, engine.ini in configDirectory().
QString engineIniPath();

}  // namespace platform

#pragma once
// A small INI file: sections of "key=value" lines, kept in their order.
// Values are taken verbatim (Windows paths keep their backslashes); section
// and key names compare without case.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads the file; a missing file gives an empty one. Returns false when
    // the file exists but cannot be read.
    bool load(const QString& path);
    // Writes every section; returns false on failure.
    bool save(const QString& path) const;

    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Keys of a section in file order.
    QStringList keys(const QString& section) const;

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };
    const Section* find(const QString& section) const;
    std::vector<Section> sections_;
};

// Directory of the engine configuration: $BONZETTE_CONFIG_DIR when set,
// otherwise $XDG_CONFIG_HOME/bonzette (by default ~/.config/bonzette).
QString configDirectory();
// The engine configuration file, engine.ini in configDirectory().
QString engineIniPath();

}  // namespace platform

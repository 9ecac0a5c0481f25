#pragma once
// Windows paths on Linux: drive letters map to host directories as engine.ini's
// [Drives] section names them ("C=/home/me/.local/share/bonzette/drive_c").
// Names compare without case; a path is resolved part by part.
#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::fs {

// The drive map of the engine configuration, read on first use.
class DriveMap {
public:
    static DriveMap& instance();
    // Reads engine.ini again (tests switch configurations).
    void reload();
    // Host root of a drive letter (A..Z, any case); nullopt when unmapped.
    std::optional<QString> root(QChar letter) const;
    void setRoot(QChar letter, const QString& hostRoot);

private:
    DriveMap();
    QString roots_[26];
};

// Splits "C:\a\b" into the drive letter and the parts; nullopt when the path
// has no drive.
struct WindowsPath {
    QChar drive;
    QStringList parts;  // without empty parts
};
std::optional<WindowsPath> splitWindowsPath(const QString& path);

// The host path of an absolute Windows path: each part is matched without
// case against the entries on disk; a part that does not exist is taken as
// written (so that creating it creates it in that spelling). nullopt when the
// drive is not mapped or the path has no drive.
std::optional<QString> hostPath(const QString& windowsPath);

}  // namespace platform::fs

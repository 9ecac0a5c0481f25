#pragma once
// Windows paths on Linux: drive letters map to host directories as engine.ini's
// [Drives] section names them ("C=/home/me/.local/share/bonzette/drive_c").
// Names compare without case; a path is resolved part by part.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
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
// case against the entries on disk (an entry of exactly that name wins,
// otherwise the first match in sorted order); a part that does not exist is
// taken as written (so that creating it creates it in that spelling).
// nullopt when the drive is not mapped or the path has no drive.
std::optional<QString> hostPath(const QString& windowsPath);

// The key by which two names are the same name without case.
QString FoldedName(const QString& name);

// Whether a name can stand as one part of a Windows path: it holds none of
// \ / : * ? " < > | and no control character. A path with a part that cannot
// is resolved to no host path.
bool IsWindowsName(const QString& name);

// The directories of one run, while the object lives; one set is in force
// at a time. A directory is read when a name in it is first resolved, then
// its host path is kept. Of a target directory its names are kept too, in a
// case-free map that this layer updates as it creates and deletes files
// there, so that a name in it resolves without reading the directory again
// (and a name it lacks is not there); and the temporary files that writers
// which have gone left there, by their mark, are removed. Names in a source
// directory are looked up on disk every time.
class RunDirectories {
public:
    RunDirectories();
    ~RunDirectories();
    RunDirectories(const RunDirectories&) = delete;
    RunDirectories& operator=(const RunDirectories&) = delete;
    // A Windows directory path, with or without its final backslash.
    void addTarget(const QString& windowsDirectory);
    void addSource(const QString& windowsDirectory);

    struct Set;

private:
    void keep(const QString& windowsDirectory, bool target);
    Set* set_;
    Set* previous_;
};

// Bytes available to the caller on a drive by number (0 the current drive,
// 1 A:, 2 B:, 3 C: ...): statvfs of the drive's root; -1 when the drive is not
// mapped or its root does not exist.
qint64 DiskFree(int drive);
// Tests stand in for the free space of a drive: a value replaces it, nullopt
// keeps the real one. Returns the hook that was in place.
using DiskFreeHook = std::function<std::optional<qint64>(int drive)>;
DiskFreeHook setDiskFreeHook(DiskFreeHook hook);

// Current directories, one per drive as Windows keeps them; the current drive
// is the drive of the last directory set (C: at first), each drive's directory
// its root until one is set.
QString GetCurrentDir();
QString GetCurrentDirOf(QChar drive);
// Makes an existing directory current for its drive and its drive the current
// drive, and changes the process's working directory to its host path; false
// when it is not an existing directory (nothing changes then). A relative
// name is taken from the current directory.
bool SetCurrentDir(const QString& path);

}  // namespace platform::fs

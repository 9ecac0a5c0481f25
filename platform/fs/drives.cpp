#include "platform/fs/drives.h"

#include "platform/fs/files.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

namespace platform::fs {

DriveMap& DriveMap::instance()
{
    static DriveMap map;
    return map;
}

DriveMap::DriveMap() { reload(); }

void DriveMap::reload()
{
    for (QString& r : roots_) r.clear();
    IniFile ini;
    ini.load(engineIniPath());
    for (const QString& key : ini.keys(QStringLiteral("Drives"))) {
        QString letter = key;
        if (letter.endsWith(QLatin1Char(':'))) letter.chop(1);
        if (letter.size() == 1 && letter[0].isLetter())
            setRoot(letter[0], ini.value(QStringLiteral("Drives"), key));
    }
}

std::optional<QString> DriveMap::root(QChar letter) const
{
    const char c = char(letter.toUpper().unicode());
    if (c < 'A' || c > 'Z' || roots_[c - 'A'].isEmpty()) return std::nullopt;
    return roots_[c - 'A'];
}

void DriveMap::setRoot(QChar letter, const QString& hostRoot)
{
    const char c = char(letter.toUpper().unicode());
    if (c < 'A' || c > 'Z') return;
    QString r = hostRoot;
    while (r.size() > 1 && r.endsWith(QLatin1Char('/'))) r.chop(1);
    roots_[c - 'A'] = r;
}

std::optional<WindowsPath> splitWindowsPath(const QString& path)
{
    if (path.size() < 2 || path[1] != QLatin1Char(':') || !path[0].isLetter()) return std::nullopt;
    WindowsPath w;
    w.drive = path[0].toUpper();
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& part : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) w.parts << part;
    return w;
}

std::optional<QString> hostPath(const QString& windowsPath)
{
    const auto w = splitWindowsPath(windowsPath);
    if (!w) return std::nullopt;
    const auto root = DriveMap::instance().root(w->drive);
    if (!root) return std::nullopt;
    QString host = *root;
    bool exists = QFileInfo(host).isDir();
    for (const QString& part : w->parts) {
        QString name = part;
        if (exists) {
            const QDir dir(host);
            if (!QFileInfo::exists(dir.filePath(part))) {
                exists = false;
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& e : entries)
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        name = e;
                        exists = true;
                        break;
                    }
            }
        }
        host = host == QLatin1String("/") ? host + name : host + QLatin1Char('/') + name;
        if (exists) exists = QFileInfo(host).isDir() || QFileInfo::exists(host);
    }
    return host;
}

namespace {

DiskFreeHook& diskFreeHook()
{
    static DiskFreeHook hook;
    return hook;
}

struct CurrentDirectories {
    QChar drive = QLatin1Char('C');
    QString dirs[26];
};

CurrentDirectories& current()
{
    static CurrentDirectories c;
    return c;
}

int driveIndex(QChar letter)
{
    const char16_t c = letter.toUpper().unicode();
    return c >= u'A' && c <= u'Z' ? int(c - u'A') : -1;
}

}  // namespace

DiskFreeHook setDiskFreeHook(DiskFreeHook hook) { return std::exchange(diskFreeHook(), std::move(hook)); }

qint64 DiskFree(int drive)
{
    if (diskFreeHook())
        if (const auto v = diskFreeHook()(drive)) return *v;
    const int index = drive == 0 ? driveIndex(current().drive) : drive - 1;
    if (index < 0 || index >= 26) return -1;
    const auto root = DriveMap::instance().root(QChar(u'A' + index));
    if (!root) return -1;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(*root).constData(), &st) != 0) return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QString GetCurrentDirOf(QChar drive)
{
    const int index = driveIndex(drive);
    if (index < 0) return QString();
    const QString& dir = current().dirs[index];
    return dir.isEmpty() ? QString(drive.toUpper()) + QStringLiteral(":\\") : dir;
}

QString GetCurrentDir() { return GetCurrentDirOf(current().drive); }

bool SetCurrentDir(const QString& path)
{
    const QString full = ExpandFileName(path);
    if (!DirectoryExists(full)) return false;
    const auto host = hostPath(full);
    if (!host || ::chdir(QFile::encodeName(*host).constData()) != 0) return false;
    QString dir = full;
    // A drive's directory keeps no trailing backslash, except its root.
    while (dir.size() > 3 && dir.endsWith(QLatin1Char('\\'))) dir.chop(1);
    current().drive = dir[0].toUpper();
    current().dirs[driveIndex(dir[0])] = dir;
    return true;
}

}  // namespace platform::fs

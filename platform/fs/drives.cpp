#include "platform/fs/drives.h"

#include "platform/fs/files.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <strings.h>
#include <cstring>
#include <sys/stat.h>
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

namespace {

bool existsOnDisk(const QString& host)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(host).constData(), &st) == 0;
}

QString joined(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// Programs write upper-cased paths over mixed-case directories; the matches
// found without case are kept, keyed by directory and folded name, and a kept
// match counts only while it exists on disk.
QHash<QString, QString>& matches()
{
    static QHash<QString, QString> found;
    return found;
}

QString matchKey(const QString& dir, const QString& part) { return dir + QChar(0) + part.toCaseFolded(); }

// The entry of a directory whose name matches without case.
std::optional<QString> matchWithoutCase(const QString& dir, const QString& part)
{
    const QString key = matchKey(dir, part);
    if (const auto it = matches().constFind(key); it != matches().cend()) {
        if (existsOnDisk(joined(dir, *it))) return *it;
        matches().erase(it);
    }
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return std::nullopt;
    std::optional<QString> match;
    // An ASCII name is compared as bytes; others as text.
    bool ascii = true;
    for (QChar c : part) ascii = ascii && c.unicode() < 0x80;
    const QByteArray bytes = ascii ? part.toLatin1() : QByteArray();
    while (const dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (ascii ? ::strcasecmp(e->d_name, bytes.constData()) == 0
                  : QFile::decodeName(e->d_name).compare(part, Qt::CaseInsensitive) == 0) {
            match = QFile::decodeName(e->d_name);
            break;
        }
    }
    ::closedir(d);
    if (match) {
        if (matches().size() > 4096) matches().clear();
        matches().insert(key, *match);
    }
    return match;
}

}  // namespace

std::optional<QString> hostPath(const QString& windowsPath)
{
    const auto w = splitWindowsPath(windowsPath);
    if (!w) return std::nullopt;
    const auto root = DriveMap::instance().root(w->drive);
    if (!root) return std::nullopt;

    // Most paths exist in the spelling written or in the one found before:
    // one look at the whole path settles them.
    QString host = *root, parent;
    for (const QString& part : w->parts) {
        parent = host;
        const auto it = matches().constFind(matchKey(host, part));
        host = joined(host, it != matches().cend() ? *it : part);
    }
    if (existsOnDisk(host)) return host;
    // Only the last part missing, as for a file about to be created.
    if (!w->parts.isEmpty() && existsOnDisk(parent)) {
        const auto match = matchWithoutCase(parent, w->parts.last());
        return joined(parent, match ? *match : w->parts.last());
    }

    host = *root;
    bool exists = existsOnDisk(host);
    for (const QString& part : w->parts) {
        QString name = part;
        if (exists && !existsOnDisk(joined(host, part))) {
            const auto match = matchWithoutCase(host, part);
            exists = bool(match);
            if (match) name = *match;
        }
        host = joined(host, name);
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

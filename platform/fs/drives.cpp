#include "platform/fs/drives.h"

#include "platform/fs/files.h"
#include "platform/fs/internal.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform::fs {

namespace {

// Count the changes that can alter where a path resolves without a look at
// the disk: the drive map and the run's kept directories, and the names in
// the kept target directories.
int& resolutionGeneration()
{
    static int generation = 0;
    return generation;
}

int& namesGeneration()
{
    static int generation = 0;
    return generation;
}

}  // namespace

DriveMap& DriveMap::instance()
{
    static DriveMap map;
    return map;
}

DriveMap::DriveMap() { reload(); }

void DriveMap::reload()
{
    ++resolutionGeneration();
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
    ++resolutionGeneration();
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
    return ::lstat(internal::encodedName(host).constData(), &st) == 0;
}

bool isDirectoryOnDisk(const QString& host)
{
    struct stat st {};
    return ::stat(internal::encodedName(host).constData(), &st) == 0 && S_ISDIR(st.st_mode);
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

QString matchKey(const QString& dir, const QString& part) { return dir + QChar(0) + FoldedName(part); }

// Every entry of a host directory but "." and "..", in the order read.
template <typename F>
bool forEachEntry(const QString& dir, F&& f)
{
    DIR* d = ::opendir(internal::encodedName(dir).constData());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        f(e->d_name);
    }
    ::closedir(d);
    return true;
}

// The entry of a directory that a part names: the exact name, otherwise the
// first entry in sorted order whose name matches without case.
std::optional<QString> matchWithoutCase(const QString& dir, const QString& part)
{
    if (existsOnDisk(joined(dir, part))) return part;
    const QString key = matchKey(dir, part);
    if (const auto it = matches().constFind(key); it != matches().cend()) {
        if (existsOnDisk(joined(dir, *it))) return *it;
        matches().erase(it);
    }
    std::optional<QString> match;
    // An ASCII name is compared as bytes; others as text.
    bool ascii = true;
    for (QChar c : part) ascii = ascii && c.unicode() < 0x80;
    const QByteArray bytes = ascii ? part.toLatin1() : QByteArray();
    const QString folded = FoldedName(part);
    forEachEntry(dir, [&](const char* entry) {
        if (ascii ? ::strcasecmp(entry, bytes.constData()) != 0 : FoldedName(internal::decodedName(entry)) != folded) return;
        const QString name = internal::decodedName(entry);
        if (!match || name < *match) match = name;
    });
    if (match) {
        if (matches().size() > 4096) matches().clear();
        matches().insert(key, *match);
    }
    return match;
}

std::optional<QString> resolve(const QString& root, const QStringList& parts)
{
    // Most paths exist as written or in the spelling found before: one look
    // at the whole path settles them.
    QString written = root, host = root, parent;
    for (const QString& part : parts) {
        written = joined(written, part);
        parent = host;
        const auto it = matches().constFind(matchKey(host, part));
        host = joined(host, it != matches().cend() ? *it : part);
    }
    if (existsOnDisk(written)) return written;
    if (host != written && existsOnDisk(host)) return host;
    // Only the last part missing, as for a file about to be created.
    if (!parts.isEmpty() && existsOnDisk(parent)) {
        const auto match = matchWithoutCase(parent, parts.last());
        return joined(parent, match ? *match : parts.last());
    }

    host = root;
    bool exists = existsOnDisk(host);
    for (const QString& part : parts) {
        QString name = part;
        if (exists) {
            const auto match = matchWithoutCase(host, part);
            exists = bool(match);
            if (match) name = *match;
        }
        host = joined(host, name);
    }
    return host;
}

}  // namespace

QString FoldedName(const QString& name) { return name.toCaseFolded(); }

namespace {

bool isWindowsNameCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|': return false;
    default: return c.unicode() >= 0x20;
    }
}

}  // namespace

bool IsWindowsName(const QString& name) { return std::all_of(name.cbegin(), name.cend(), isWindowsNameCharacter); }

// --- The directories of a run --------------------------------------------

namespace {

struct Kept {
    bool target = false;  // the names are kept too, and the map is the truth
    bool loaded = false;
    QString host;
    QByteArray hostBytes;  // host encoded, with a final '/': the start of its names' paths
    int fd = -1;  // the directory held open while the run lasts
    QSet<QString> names;              // as on disk
    QHash<QString, QString> byFolded; // folded name -> first in sorted order

    void insert(const QString& name)
    {
        names.insert(name);
        const QString folded = FoldedName(name);
        const auto it = byFolded.find(folded);
        if (it == byFolded.end() || name < *it) byFolded.insert(folded, name);
    }
    void remove(const QString& name)
    {
        if (!names.remove(name)) return;
        const QString folded = FoldedName(name);
        if (byFolded.value(folded) != name) return;
        byFolded.remove(folded);
        for (const QString& other : std::as_const(names))
            if (FoldedName(other) == folded) insert(other);
    }
    // The name on disk of a part; empty when there is none.
    QString nameOf(const QString& part) const { return names.contains(part) ? part : byFolded.value(FoldedName(part)); }
};

}  // namespace

struct RunDirectories::Set {
    QHash<QString, Kept> byKey;         // folded Windows directory
    QHash<QByteArray, QString> keyOfHost;  // host directory, encoded -> key
    QString lastSource, lastTarget;
};

namespace {

RunDirectories::Set*& activeSet()
{
    static RunDirectories::Set* set = nullptr;
    return set;
}

// How a Windows path is spelled. Key: as this layer keys it, "C:\\A\\B", the
// drive and the parts joined by single backslashes, "C:" for the root (most
// paths that reach the layer are spelled so already); KeyAndBackslash: so,
// with one backslash more at its end; Other: otherwise; Unfit: past the
// drive stands a character that no name may hold.
enum class Spelling { Key, KeyAndBackslash, Other, Unfit };

Spelling spellingOf(const QString& path)
{
    const qsizetype n = path.size();
    const auto* p = reinterpret_cast<const char16_t*>(path.constData());
    bool key = n >= 2 && p[1] == u':' && path[0].isLetter() && (n == 2 || p[2] == u'\\');
    bool final = false;
    for (qsizetype i = 2; i < n; ++i) {
        if (p[i] == u'\\') {
            if (i + 1 == n) final = true;
            else if (p[i + 1] == u'\\') key = false;
        } else if (p[i] == u'/') {
            key = false;
        } else if (!isWindowsNameCharacter(QChar(p[i]))) {
            return Spelling::Unfit;
        }
    }
    if (!key) return Spelling::Other;
    return final ? Spelling::KeyAndBackslash : Spelling::Key;
}

QString keySpelling(const WindowsPath& w)
{
    QString spelled = QString(w.drive) + QLatin1Char(':');
    for (const QString& part : w.parts) spelled += QLatin1Char('\\') + part;
    return spelled;
}

// The parts of a path in key spelling.
QStringList partsOf(QStringView spelled)
{
    return spelled.size() > 3 ? spelled.mid(3).toString().split(QLatin1Char('\\')) : QStringList();
}

// The kept directory of a key, read on first use.
Kept* keptDirectory(const QString& key, const QString& root, QStringView spelled)
{
    RunDirectories::Set* set = activeSet();
    if (!set) return nullptr;
    const auto it = set->byKey.find(key);
    if (it == set->byKey.end()) return nullptr;
    Kept& kept = *it;
    if (!kept.loaded) {
        const auto host = resolve(root, partsOf(spelled));
        // A directory still to be created is read once it exists.
        if (!host || !isDirectoryOnDisk(*host)) return nullptr;
        kept.host = *host;
        kept.hostBytes = internal::encodedName(kept.host);
        if (!kept.hostBytes.endsWith('/')) kept.hostBytes += '/';
        kept.fd = ::open(internal::encodedName(kept.host).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (kept.target)
            forEachEntry(kept.host, [&](const char* entry) {
                const QString name = internal::decodedName(entry);
                if (IsTemporaryName(name)) internal::removeIfStale(internal::encodedName(joined(kept.host, name)));
                else kept.insert(name);
            });
        kept.loaded = true;
        ++resolutionGeneration();
        set->keyOfHost.insert(internal::encodedName(kept.host), it.key());
    }
    return &kept;
}

Kept* keptDirectoryOfHost(const QByteArray& hostFile, QString& name)
{
    RunDirectories::Set* set = activeSet();
    if (!set) return nullptr;
    const qsizetype slash = hostFile.lastIndexOf('/');
    // A run creates its files in one directory after another.
    thread_local QByteArray lastDirectory;
    thread_local Kept* lastKept = nullptr;
    thread_local int lastGeneration = -1;
    const QByteArrayView dir = QByteArrayView(hostFile).first(std::max<qsizetype>(slash, 0));
    if (lastGeneration != resolutionGeneration() || dir != lastDirectory) {
        lastDirectory = dir.toByteArray();
        lastGeneration = resolutionGeneration();
        lastKept = nullptr;
        if (const auto key = set->keyOfHost.constFind(lastDirectory); key != set->keyOfHost.cend())
            if (const auto kept = set->byKey.find(*key); kept != set->byKey.end() && kept->target) lastKept = &*kept;
    }
    if (lastKept) name = internal::decodedName(QByteArrayView(hostFile).sliced(slash + 1));
    return lastKept;
}

// A Windows path on its drive's root, with what the run's kept directories
// know of it: the directory that it names, or else the directory of its last
// part.
struct Lookup {
    QString spelled;  // in key spelling
    QString root;
    qsizetype lastSlash = -1;
    const Kept* self = nullptr;
    const Kept* parent = nullptr;

    QString last() const { return spelled.mid(lastSlash + 1); }
    QStringList parts() const { return partsOf(spelled); }
};

// Counts the changes of the kept directories.
int& keptGeneration()
{
    static int generation = 0;
    return generation;
}

// The key of a directory in key spelling, and whether the run keeps a
// directory directly in it. A run looks at names in a few directories by
// turns: their keys are remembered.
struct DirectoryKey {
    QString spelled, key;
    int generation = -1;
    bool keptBelow = false;
};

const DirectoryKey& keyOfDirectory(QStringView spelled)
{
    thread_local DirectoryKey remembered[4];
    thread_local int next = 0;
    for (DirectoryKey& r : remembered) {
        if (r.spelled != spelled) continue;
        if (r.generation != keptGeneration()) break;
        return r;
    }
    DirectoryKey& r = remembered[next++ % 4];
    r.spelled = spelled.toString();
    r.key = FoldedName(r.spelled);
    r.generation = keptGeneration();
    r.keptBelow = false;
    if (const RunDirectories::Set* set = activeSet()) {
        const QString prefix = r.key + QLatin1Char('\\');
        for (auto it = set->byKey.cbegin(); it != set->byKey.cend() && !r.keptBelow; ++it)
            r.keptBelow = it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('\\'));
    }
    return r;
}

std::optional<Lookup> lookUp(const QString& windowsPath)
{
    Lookup look;
    switch (spellingOf(windowsPath)) {
    case Spelling::Unfit: return std::nullopt;
    case Spelling::Key: look.spelled = windowsPath; break;
    case Spelling::KeyAndBackslash: look.spelled = windowsPath.chopped(1); break;
    case Spelling::Other: {
        const auto w = splitWindowsPath(windowsPath);
        if (!w) return std::nullopt;
        look.spelled = keySpelling(*w);
        break;
    }
    }
    const auto root = DriveMap::instance().root(look.spelled[0]);
    if (!root) return std::nullopt;
    look.root = *root;
    look.lastSlash = look.spelled.lastIndexOf(QLatin1Char('\\'));
    if (look.lastSlash > 0 && activeSet()) {
        const QStringView parent = QStringView(look.spelled).left(look.lastSlash);
        const DirectoryKey& parentKey = keyOfDirectory(parent);
        if (parentKey.keptBelow)
            look.self = keptDirectory(parentKey.key + FoldedName(look.spelled.mid(look.lastSlash)), look.root, look.spelled);
        if (!look.self) look.parent = keptDirectory(parentKey.key, look.root, parent);
    }
    return look;
}

}  // namespace

RunDirectories::RunDirectories() : set_(new Set), previous_(std::exchange(activeSet(), set_))
{
    ++keptGeneration();
    ++resolutionGeneration();
}

RunDirectories::~RunDirectories()
{
    activeSet() = previous_;
    for (const Kept& kept : std::as_const(set_->byKey))
        if (kept.fd >= 0) ::close(kept.fd);
    delete set_;
    ++keptGeneration();
    ++resolutionGeneration();
}

void RunDirectories::keep(const QString& windowsDirectory, bool target)
{
    // A run adds the same two directories for every file.
    QString& last = target ? set_->lastTarget : set_->lastSource;
    if (windowsDirectory == last) return;
    last = windowsDirectory;
    const auto w = splitWindowsPath(ExpandFileName(windowsDirectory));
    if (!w) return;
    ++keptGeneration();
    ++resolutionGeneration();
    Kept& kept = set_->byKey[FoldedName(keySpelling(*w))];
    if (target && !kept.target) {
        if (kept.fd >= 0) ::close(kept.fd);
        kept = Kept();
        kept.target = true;
    }
}

void RunDirectories::addTarget(const QString& windowsDirectory) { keep(windowsDirectory, true); }

void RunDirectories::addSource(const QString& windowsDirectory) { keep(windowsDirectory, false); }

namespace internal {

void noteCreated(const QByteArray& hostFile)
{
    QString name;
    if (auto* kept = keptDirectoryOfHost(hostFile, name)) {
        kept->insert(name);
        ++namesGeneration();
    }
}

void noteRemoved(const QByteArray& hostFile)
{
    QString name;
    if (auto* kept = keptDirectoryOfHost(hostFile, name)) {
        kept->remove(name);
        ++namesGeneration();
    }
}

namespace {

// The host path, encoded; a name in a directory of the run is encoded alone.
std::optional<QByteArray> findLikelyHostPath(const QString& windowsPath, Resolution& resolution, int& directory)
{
    resolution = Resolution::Likely;
    directory = AT_FDCWD;
    const auto look = lookUp(windowsPath);
    if (!look) return std::nullopt;
    if (look->self) {
        resolution = Resolution::Directory;
        return encodedName(look->self->host);
    }
    if (const Kept* parent = look->parent) {
        const QString last = look->last();
        if (parent->fd >= 0) directory = parent->fd;
        if (!parent->target) return parent->hostBytes + encodedName(last);
        const QString name = parent->nameOf(last);
        resolution = name.isEmpty() ? Resolution::Absent : Resolution::Settled;
        return parent->hostBytes + encodedName(name.isEmpty() ? last : name);
    }
    QString host = look->root;
    for (const QString& part : look->parts()) host = joined(host, part);
    return encodedName(host);
}

}  // namespace

std::optional<QByteArray> likelyHostPath(const QString& windowsPath, Resolution& resolution)
{
    int directory = AT_FDCWD;
    return likelyHostPath(windowsPath, resolution, directory);
}

const char* nameAt(const QByteArray& hostPath, int directory)
{
    if (directory == AT_FDCWD) return hostPath.constData();
    const void* slash = ::memrchr(hostPath.constData(), '/', std::size_t(hostPath.size()));
    return slash ? static_cast<const char*>(slash) + 1 : hostPath.constData();
}

std::optional<QByteArray> likelyHostPath(const QString& windowsPath, Resolution& resolution, int& directory)
{
    // A file step looks at its source and its target several times over,
    // with nothing changed in between.
    struct Remembered {
        QString path;
        std::optional<QByteArray> host;
        Resolution resolution = Resolution::Likely;
        int directory = AT_FDCWD;
        int generation = -1, names = -1;

        // A name in a target directory depends on the names kept there.
        bool holds() const
        {
            const bool byName = resolution == Resolution::Settled || resolution == Resolution::Absent;
            return generation == resolutionGeneration() && (!byName || names == namesGeneration());
        }
    };
    thread_local Remembered remembered[4];
    thread_local int next = 0;
    for (const Remembered& r : remembered)
        if (r.path == windowsPath && r.holds()) {
            resolution = r.resolution;
            directory = r.directory;
            return r.host;
        }
    Remembered& r = remembered[next++ % 4];
    r.path = windowsPath;
    r.host = findLikelyHostPath(ExpandFileName(windowsPath), r.resolution, r.directory);
    r.generation = resolutionGeneration();
    r.names = namesGeneration();
    resolution = r.resolution;
    directory = r.directory;
    return r.host;
}

}  // namespace internal

std::optional<QString> hostPath(const QString& windowsPath)
{
    const auto look = lookUp(windowsPath);
    if (!look) return std::nullopt;
    if (look->self) return look->self->host;
    if (const Kept* parent = look->parent) {
        const QString last = look->last();
        if (parent->target) {
            const QString name = parent->nameOf(last);
            return joined(parent->host, name.isEmpty() ? last : name);
        }
        const auto match = matchWithoutCase(parent->host, last);
        return joined(parent->host, match ? *match : last);
    }
    return resolve(look->root, look->parts());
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
    if (::statvfs(internal::encodedName(*root).constData(), &st) != 0) return -1;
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
    if (!host || ::chdir(internal::encodedName(*host).constData()) != 0) return false;
    QString dir = full;
    // A drive's directory keeps no trailing backslash, except its root.
    while (dir.size() > 3 && dir.endsWith(QLatin1Char('\\'))) dir.chop(1);
    current().drive = dir[0].toUpper();
    current().dirs[driveIndex(dir[0])] = dir;
    ++resolutionGeneration();  // names without a directory now mean others
    return true;
}

}  // namespace platform::fs

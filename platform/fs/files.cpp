#include "platform/fs/files.h"

#include "platform/fs/drives.h"
#include "platform/fs/internal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::fs {

static_assert(AT_FDCWD == -100, "FileReplacement keeps AT_FDCWD as -100");

namespace {

QByteArray encoded(const QString& host) { return internal::encodedName(host); }

std::optional<QByteArray> hostOf(const QString& path)
{
    const auto host = hostPath(ExpandFileName(path));
    if (!host) return std::nullopt;
    return encoded(*host);
}

// A host path, and the directory at which calls name it: a directory of the
// run held open, with the path's last part, or AT_FDCWD with the whole path.
struct HostAt {
    const QByteArray& path;
    int directory = AT_FDCWD;

    const char* name() const { return internal::nameAt(path, directory); }
};

// Looks at the host path that a Windows path most likely has, and resolves
// the path only where nothing is there; a name that a target directory of the
// run lacks is not looked at. look returns whether it found the file, leaving
// errno as the system set it otherwise.
template <typename Look>
bool lookAt(const QString& path, Look&& look)
{
    using internal::Resolution;
    Resolution resolution = Resolution::Likely;
    int directory = AT_FDCWD;
    const auto likely = internal::likelyHostPath(path, resolution, directory);
    if (!likely) return false;
    // A target directory of the run knows its names: one it lacks is not there.
    if (resolution == Resolution::Absent) {
        errno = ENOENT;
        return false;
    }
    if (look(HostAt{*likely, directory})) return true;
    if (resolution != Resolution::Likely || (errno != ENOENT && errno != ENOTDIR)) return false;
    const auto host = hostPath(ExpandFileName(path));
    if (!host) return false;
    const QByteArray resolved = encoded(*host);
    return resolved != *likely && look(HostAt{resolved});
}

// Regular files and directories are this layer's names; FIFOs, sockets and
// devices are not files to the programs (reading one may never end).
bool isFileOrDirectory(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

int attributesOf(const QByteArray& host, const struct stat& st)
{
    int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
    const int slash = host.lastIndexOf('/');
    if (host.size() > slash + 1 && host[slash + 1] == '.') attr |= faHidden;
    return attr;
}

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char(':'); }

int lastSeparator(const QString& path)
{
    for (int i = int(path.size()) - 1; i >= 0; --i)
        if (isSeparator(path[i])) return i;
    return -1;
}

// "?" at the end or before a dot may match nothing; "*" before a dot stops
// at the name's last dot; a dot that ends the pattern, or stands before a
// wildcard, also matches the end of the name.
enum class Token { Literal, Star, StarToLastDot, Question, DotOrEnd };

bool wildMatch(const QString& name, const QString& pattern)
{
    struct Part {
        Token kind;
        QChar c;
    };
    std::vector<Part> parts;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        if (c == QLatin1Char('*')) parts.push_back({next == QLatin1Char('.') ? Token::StarToLastDot : Token::Star, c});
        else if (c == QLatin1Char('?')) parts.push_back({Token::Question, c});
        else if (c == QLatin1Char('.') && (next.isNull() || next == QLatin1Char('*') || next == QLatin1Char('?')))
            parts.push_back({Token::DotOrEnd, c});
        else parts.push_back({Token::Literal, c.toCaseFolded()});
    }
    const qsizetype n = name.size(), t = qsizetype(parts.size());
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    // ok[p][i]: parts from p on match the name from i on.
    std::vector<char> ok(std::size_t((t + 1) * (n + 1)), 0);
    auto at = [n, &ok](qsizetype p, qsizetype i) -> char& { return ok[std::size_t(p * (n + 1) + i)]; };
    at(t, n) = 1;
    for (qsizetype p = t - 1; p >= 0; --p) {
        for (qsizetype i = n; i >= 0; --i) {
            const bool end = i == n;
            switch (parts[std::size_t(p)].kind) {
            case Token::Literal: at(p, i) = !end && name[i].toCaseFolded() == parts[std::size_t(p)].c && at(p + 1, i + 1); break;
            case Token::Star: at(p, i) = at(p + 1, i) || (!end && at(p, i + 1)); break;
            case Token::StarToLastDot:
                at(p, i) = at(p + 1, i) || (!end && i != lastDot && at(p, i + 1));
                break;
            case Token::Question:
                at(p, i) = (end || name[i] == QLatin1Char('.')) ? at(p + 1, i) : at(p + 1, i + 1);
                break;
            case Token::DotOrEnd: at(p, i) = end ? at(p + 1, i) : name[i] == QLatin1Char('.') && at(p + 1, i + 1); break;
            }
        }
    }
    return at(0, 0);
}

// Takes an open-file-description lock on bytes of a file (length 0: to the
// end and beyond), without waiting.
bool lockRange(int fd, short type, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool lockWhole(int fd, short type) { return lockRange(fd, type, 0, 0); }

bool lockWriterByte(int fd, short type) { return lockRange(fd, type, off_t(kWriterLockByte), 1); }

// Opens a regular file or a directory; never waits for a FIFO's other end.
int openLocked(const HostAt& host, int flags, short lock, mode_t mode = 0666)
{
    int fd;
    do fd = ::openat(host.directory, host.name(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isFileOrDirectory(st)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if (lock != F_UNLCK && !lockWhole(fd, lock)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Temporary names: the prefix, a random part, a check of the random part and
// the suffix, 36 bytes in all, which fit beside every name a file system
// takes. The check is what marks the file as this layer's: a name of the same
// shape without it is somebody's file.
const QString kTempPrefix = QStringLiteral(".~kopie-");
const QString kTempSuffix = QStringLiteral(".tmp");
const QString kTempDigits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
constexpr int kTempRandom = 12;
constexpr int kTempCheck = 12;

QString checkOf(QStringView random)
{
    const QByteArray digest = QCryptographicHash::hash("platform::fs replacement " + random.toLatin1(),
                                                       QCryptographicHash::Sha256);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | quint8(digest[i]);
    QString check;
    for (int i = 0; i < kTempCheck; ++i, v /= 36) check += kTempDigits[int(v % 36)];
    return check;
}

QString temporaryName()
{
    QString random;
    quint64 v = QRandomGenerator::global()->generate64();
    for (int i = 0; i < kTempRandom; ++i, v /= 36) random += kTempDigits[int(v % 36)];
    return kTempPrefix + random + checkOf(random) + kTempSuffix;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name and an open file are one file.
bool names(const QByteArray& host, int fd)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(host.constData(), &named) == 0 && sameFile(open, named);
}

// The file that a path names, through any symbolic links.
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), std::size_t(link.size()));
        if (n <= 0) break;
        link.truncate(n);
        path = link.startsWith('/') ? link : path.left(path.lastIndexOf('/') + 1) + link;
    }
    return path;
}

}  // namespace

namespace internal {

bool removeIfStale(const QByteArray& hostFile)
{
    const int fd = ::open(hostFile.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // Its writer keeps its byte locked as long as it writes; once the lock
    // can be taken the writer has gone, and a name is never used twice.
    struct stat st {};
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockWriterByte(fd, F_RDLCK) && names(hostFile, fd);
    const bool removed = stale && ::unlink(hostFile.constData()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace internal

struct SearchState {
    std::vector<TSearchRec> entries;
    std::size_t next = 0;
};

int FileGetAttr(const QString& path)
{
    qint64 size = 0;
    return FileGetAttrAndSize(path, size);
}

int FileGetAttrAndSize(const QString& path, qint64& size)
{
    int attr = -1;
    size = 0;
    lookAt(path, [&attr, &size](const HostAt& host) {
        struct stat st {};
        if (::fstatat(host.directory, host.name(), &st, 0) != 0) return false;
        if (!isFileOrDirectory(st)) return true;
        attr = attributesOf(host.path, st);
        size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
        return true;
    });
    return attr;
}

int FileSetAttr(const QString& path, int attr)
{
    const auto host = hostOf(path);
    struct stat st {};
    if (!host) return ENOENT;
    if (::stat(host->constData(), &st) != 0) return errno;
    const mode_t mode = (attr & faReadOnly) ? st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : st.st_mode | S_IWUSR;
    if (mode == st.st_mode) return 0;
    return ::chmod(host->constData(), mode & 07777) == 0 ? 0 : errno;
}

bool DirectoryExists(const QString& path)
{
    // A directory of the run was there when it was read.
    internal::Resolution resolution = internal::Resolution::Likely;
    if (internal::likelyHostPath(path, resolution) && resolution == internal::Resolution::Directory)
        return true;
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & faDirectory);
}

bool FileExists(const QString& path)
{
    const int attr = FileGetAttr(path);
    return attr != -1 && !(attr & faDirectory);
}

bool ForceDirectories(const QString& path)
{
    const auto host = hostOf(path);
    if (!host) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host->toStdString()), ec);
    return DirectoryExists(path);
}

bool DeleteFile(const QString& path)
{
    const auto host = hostOf(path);
    if (!host || ::unlink(host->constData()) != 0) return false;
    internal::noteRemoved(*host);
    return true;
}

bool RenameFile(const QString& oldPath, const QString& newPath)
{
    const auto from = hostOf(oldPath);
    const auto to = hostOf(newPath);
    if (!from || !to || ::rename(from->constData(), to->constData()) != 0) return false;
    internal::noteRemoved(*from);
    internal::noteCreated(*to);
    return true;
}

QString ExtractFilePath(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(lastSeparator(path) + 1); }

// An absolute path without "/", empty, "." or ".." parts is its own full path.
bool isFullAlready(const QString& path)
{
    const qsizetype n = path.size();
    const auto* p = reinterpret_cast<const char16_t*>(path.constData());
    if (n < 3 || p[1] != u':' || !path[0].isLetter() || p[2] != u'\\') return false;
    for (qsizetype i = 2; i < n; ++i) {
        if (p[i] == u'/') return false;
        if (p[i] != u'\\' || i + 1 == n) continue;
        // The part after this backslash: empty, "." or "..".
        qsizetype dots = 0;
        while (i + 1 + dots < n && dots < 3 && p[i + 1 + dots] == u'.') ++dots;
        const bool partEnds = i + 1 + dots == n || p[i + 1 + dots] == u'\\';
        if (partEnds && dots <= 2) return false;
    }
    return true;
}

QString ExpandFileName(const QString& name)
{
    if (isFullAlready(name)) return name;
    QString full = name;
    full.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (full.size() >= 2 && full[1] == QLatin1Char(':') && full[0].isLetter()) {
        if (full.size() == 2 || full[2] != QLatin1Char('\\')) full = GetCurrentDirOf(full[0]) + QLatin1Char('\\') + full.mid(2);
    } else if (full.startsWith(QLatin1Char('\\'))) {
        full = GetCurrentDir().left(2) + full;
    } else {
        full = GetCurrentDir() + QLatin1Char('\\') + full;
    }
    const bool trailing = full.endsWith(QLatin1Char('\\')) && full.size() > 3;
    QStringList parts;
    for (const QString& part : full.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString out = full.left(2) + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
    if (trailing && !parts.isEmpty()) out += QLatin1Char('\\');
    return out;
}

bool MatchesMask(const QString& name, const QString& pattern)
{
    return pattern == QLatin1String("*.*") || pattern == QLatin1String("*") || wildMatch(name, pattern);
}

bool IsTemporaryName(const QString& name)
{
    if (name.size() != kTempPrefix.size() + kTempRandom + kTempCheck + kTempSuffix.size() || !name.startsWith(kTempPrefix) ||
        !name.endsWith(kTempSuffix))
        return false;
    const QStringView random = QStringView(name).mid(kTempPrefix.size(), kTempRandom);
    for (QChar c : random)
        if (!kTempDigits.contains(c)) return false;
    return QStringView(name).mid(kTempPrefix.size() + kTempRandom, kTempCheck) == checkOf(random);
}

namespace {

// The key by which QString::compare orders names without case: each UTF-16
// unit folded as it folds them, a surrogate pair as one character.
QString caseFreeKey(const QString& name)
{
    QString key = name;
    QChar* k = key.data();
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (k[i].isHighSurrogate() && i + 1 < key.size() && k[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(k[i], k[i + 1]));
            k[i] = QChar(QChar::highSurrogate(folded));
            k[i + 1] = QChar(QChar::lowSurrogate(folded));
            ++i;
        } else {
            k[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(k[i].unicode()))));
        }
    }
    return key;
}

// sizes: every entry is looked at; ordered: the entries come in the order
// of a search.
int startSearch(const QString& pattern, int attr, TSearchRec& rec, bool sizes, bool ordered = true)
{
    FindClose(rec);
    const QString full = ExpandFileName(pattern);
    const QString mask = ExtractFileName(full);
    if (mask.isEmpty()) return ENOENT;
    auto state = std::make_shared<SearchState>();
    auto add = [&](const QByteArray& host, const QString& name, const struct stat& st) {
        if (!isFileOrDirectory(st)) return;
        const int a = attributesOf(host, st);
        if (a & (faHidden | faSysFile | faVolumeID | faDirectory) & ~attr) return;
        TSearchRec entry;
        entry.Name = name;
        entry.Attr = a;
        entry.Size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
        state->entries.push_back(std::move(entry));
    };
    if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
        // One name: looked up without listing the directory.
        lookAt(full, [&](const HostAt& host) {
            struct stat st {};
            if (::fstatat(host.directory, host.name(), &st, 0) != 0) return false;
            const QString name = internal::decodedName(QByteArrayView(host.path).sliced(host.path.lastIndexOf('/') + 1));
            if (!IsTemporaryName(name)) add(host.path, name, st);
            return true;
        });
    } else {
        const auto dir = hostPath(ExtractFilePath(full));
        if (!dir) return ENOENT;
        DIR* d = ::opendir(encoded(*dir).constData());
        if (!d) return ENOENT;
        struct Entry {
            QString key, name;
            QByteArray raw;
            unsigned char type;
        };
        std::vector<Entry> entries;
        while (const dirent* e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            if (e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK) continue;
            const QString name = internal::decodedName(e->d_name);
            if (!IsTemporaryName(name) && MatchesMask(name, mask))
                entries.push_back({ordered ? caseFreeKey(name) : QString(), name, QByteArray(e->d_name), e->d_type});
        }
        // By name without case; names equal without case by their case. The
        // entries stay where they are; their order is sorted.
        std::vector<const Entry*> order;
        order.reserve(entries.size());
        for (const Entry& e : entries) order.push_back(&e);
        if (ordered)
            std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
                const int r = a->key.compare(b->key);
                return r != 0 ? r < 0 : a->name < b->name;
            });
        state->entries.reserve(order.size());
        for (const Entry* entry : order) {
            const Entry& e = *entry;
            struct stat st {};
            if (!sizes && (e.type == DT_REG || e.type == DT_DIR)) {
                // The directory tells the kind; the rest goes unread.
                st.st_mode = (e.type == DT_DIR ? S_IFDIR : S_IFREG) | S_IWUSR;
                add(e.raw, e.name, st);
            } else if (::fstatat(::dirfd(d), e.raw.constData(), &st, 0) == 0) {
                add(e.raw, e.name, st);
            }
        }
        ::closedir(d);
    }
    rec.state = std::move(state);
    return FindNext(rec);
}

}  // namespace

int FindFirst(const QString& pattern, int attr, TSearchRec& rec) { return startSearch(pattern, attr, rec, true); }

int FindFirstName(const QString& pattern, int attr, TSearchRec& rec) { return startSearch(pattern, attr, rec, false); }

int CountMatches(const QString& pattern, int attr, std::uint32_t& sizeSum)
{
    sizeSum = 0;
    TSearchRec rec;
    if (startSearch(pattern, attr, rec, true, false) != 0) return 0;
    const auto& entries = rec.state->entries;
    for (const TSearchRec& e : entries) sizeSum += std::uint32_t(e.Size);
    return int(entries.size());
}

int FindNext(TSearchRec& rec)
{
    if (!rec.state || rec.state->next >= rec.state->entries.size()) {
        FindClose(rec);
        return ENOENT;
    }
    auto state = rec.state;
    const TSearchRec& e = state->entries[state->next++];
    rec.Name = e.Name;
    rec.Size = e.Size;
    rec.Attr = e.Attr;
    return 0;
}

void FindClose(TSearchRec& rec) { rec.state.reset(); }

int FileOpen(const QString& path, unsigned mode)
{
    const unsigned access = mode & 0x3;
    const int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    const bool canRead = access != fmOpenWrite;
    const bool canWrite = access != fmOpenRead;
    short lock = F_UNLCK;
    switch (mode & 0xF0) {
    case fmShareExclusive:
    case fmShareDenyRead: lock = canWrite ? F_WRLCK : F_RDLCK; break;
    case fmShareDenyWrite: lock = canRead ? F_RDLCK : F_WRLCK; break;
    default: break;
    }
    int fd = -1;
    lookAt(path, [&](const HostAt& host) { return (fd = openLocked(host, flags, lock)) >= 0; });
    return fd;
}

int FileCreate(const QString& path)
{
    const auto host = hostOf(path);
    if (!host) return -1;
    const int fd = openLocked(HostAt{*host}, O_RDWR | O_CREAT, F_WRLCK);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 FileRead(int handle, void* buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

qint64 FileWrite(int handle, const void* buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

qint64 FileCopyRange(int from, int to, qint64 count, qint64& written)
{
    written = 0;
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(count - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return done;
        if (n > 0) {
            done += n;
            written += n;
            continue;
        }
        // Nothing moved: the kernel cannot copy between these files, or
        // reading or writing failed. Reading and writing apart tell which.
        std::vector<char> buffer(std::size_t(std::min<qint64>(count - done, 1 << 16)));
        while (done < count) {
            const qint64 got = FileRead(from, buffer.data(), std::min<qint64>(count - done, qint64(buffer.size())));
            if (got < 0) return -1;
            if (got == 0) return done;
            done += got;
            const qint64 put = FileWrite(to, buffer.data(), got);
            if (put > 0) written += put;
            if (put != got) return done;
        }
    }
    return done;
}

qint64 FileSeek(int handle, qint64 offset, int origin)
{
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return qint64(::lseek(handle, off_t(offset), whence));
}

qint64 FileGetDate(int handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0) return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int FileSetDate(int handle, qint64 nanoseconds)
{
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(nanoseconds / 1000000000);
    times[1].tv_nsec = long(nanoseconds % 1000000000);
    return ::futimens(handle, times) == 0 ? 0 : errno;
}

void FileClose(int handle)
{
    if (handle >= 0) ::close(handle);
}

namespace {

QByteArray directoryOf(const QByteArray& hostFile) { return hostFile.left(std::max<qsizetype>(hostFile.lastIndexOf('/'), 1)); }

// A file without a name gets one through its descriptor's entry in /proc.
bool procIsMounted()
{
    static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

QByteArray procPathOf(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

// Gives a file without a name its first name. The kernel lets the process
// that opened it do so through the descriptor itself (where it does not, it
// reports ENOENT), which spares the walk through /proc.
bool linkUnnamed(int fd, int directory, const char* name)
{
    static bool byDescriptor = true;
    if (byDescriptor) {
        if (::linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    if (::linkat(AT_FDCWD, procPathOf(fd).constData(), directory, name, AT_SYMLINK_FOLLOW) != 0) return false;
    byDescriptor = false;
    return true;
}

bool syncDirectory(const QByteArray& dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Where a renamed file's data could reach the disk after its new name, a
// crash would show an empty file under it. A file system in memory keeps
// nothing over a crash anyway.
bool dataMayTrailTheName(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    return fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard()
{
    if (temp_ >= 0) {
        // Removed while still locked, so that no run takes it for stale.
        if (!tempHost_.isEmpty()) ::unlink(tempHost_.constData());
        ::close(std::exchange(temp_, -1));
    }
    tempHost_.clear();
    if (held_ >= 0) ::close(std::exchange(held_, -1));
    borrowed_ = -1;
    at_ = AT_FDCWD;
}

bool FileReplacement::fail()
{
    error_ = errno;
    Discard();
    return false;
}

QString FileReplacement::TemporaryHostPath() const { return internal::decodedName(tempHost_); }

bool FileReplacement::Open(const QString& target, Form form)
{
    Discard();
    // A name that a target directory of the run lacks is a new file.
    // The names of a target directory of the run are known: a name found
    // there is where resolving would take it.
    internal::Resolution resolution = internal::Resolution::Likely;
    int at = AT_FDCWD;
    auto host = internal::likelyHostPath(target, resolution, at);
    const bool known = resolution == internal::Resolution::Absent || resolution == internal::Resolution::Settled;
    if (host && !known) {
        at = AT_FDCWD;
        const auto resolved = hostPath(ExpandFileName(target));
        host = resolved ? std::optional<QByteArray>(encoded(*resolved)) : std::nullopt;
    }
    if (!host) {
        error_ = ENOENT;
        return false;
    }
    return open(*host, form, resolution == internal::Resolution::Absent, at);
}

bool FileReplacement::OpenHost(const QString& hostTarget, Form form)
{
    return open(encoded(hostTarget), form, false, AT_FDCWD);
}

bool FileReplacement::OpenHost(const QString& hostTarget, Form form, int heldTarget)
{
    if (heldTarget < 0) {
        Discard();
        error_ = EBADF;
        return false;
    }
    return open(encoded(hostTarget), form, false, AT_FDCWD, heldTarget);
}

bool FileReplacement::open(const QByteArray& hostTarget, Form form, bool absent, int at, int heldTarget)
{
    Discard();
    error_ = 0;
    host_ = real_ = hostTarget;
    at_ = at;
    struct stat st {};
    errno = ENOENT;
    int found = absent ? -1 : ::fstatat(at_, internal::nameAt(real_, at_), &st, AT_SYMLINK_NOFOLLOW);
    if (found == 0 && S_ISLNK(st.st_mode)) {
        real_ = followLinks(host_);
        at_ = AT_FDCWD;
        found = ::stat(real_.constData(), &st);
    }
    if (found == 0) {
        // Nothing but a regular file is opened: a FIFO would wait for a
        // writer, a device may act on being opened.
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return fail();
        }
        if (heldTarget >= 0) {
            struct stat held {};
            if (::fstat(heldTarget, &held) != 0 || !sameFile(held, st)) {
                errno = EINVAL;
                return fail();
            }
            borrowed_ = heldTarget;
        } else {
            held_ = ::openat(at_, internal::nameAt(real_, at_), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            if (held_ < 0 || !lockWhole(held_, F_WRLCK) || ::fstat(held_, &st) != 0) return fail();
            if (!S_ISREG(st.st_mode)) {
                errno = EINVAL;
                return fail();
            }
        }
    } else if (errno != ENOENT || heldTarget >= 0) {
        // A target the caller holds cannot be missing.
        return fail();
    }
    if (form == Form::Unnamed && procIsMounted())
        temp_ = at_ != AT_FDCWD ? ::openat(at_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)
                                : ::open(directoryOf(real_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (temp_ < 0 && !createNamed()) return fail();
    if (held_ >= 0 || borrowed_ >= 0) ::fchmod(temp_, st.st_mode & 07777);
    return true;
}

bool FileReplacement::createNamed()
{
    const QByteArray dir = directoryOf(real_) + '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = dir + encoded(temporaryName());
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (!lockWriterByte(fd, F_WRLCK)) {
            // A run looking for stale files holds it: that run removes it.
            const bool probed = errno == EAGAIN || errno == EACCES;
            if (!probed) ::unlink(path.constData());
            ::close(fd);
            if (probed) continue;
            return false;
        }
        // Taken for stale and removed between its creation and the lock.
        if (!names(path, fd)) {
            ::close(fd);
            continue;
        }
        temp_ = fd;
        tempHost_ = path;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool FileReplacement::nameUnnamed()
{
    // Locked before it has a name, so that no run ever finds it unlocked.
    if (!lockWriterByte(temp_, F_WRLCK)) return false;
    const QByteArray dir = directoryOf(real_) + '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = dir + encoded(temporaryName());
        if (linkUnnamed(temp_, AT_FDCWD, path.constData())) {
            tempHost_ = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool FileReplacement::Commit(bool durable)
{
    if (temp_ < 0) {
        error_ = EBADF;
        return false;
    }
    const bool replacing = held_ >= 0 || borrowed_ >= 0;
    if ((durable || (replacing && dataMayTrailTheName(temp_))) && ::fdatasync(temp_) != 0) return fail();
    if (tempHost_.isEmpty()) {
        // A new target takes the file's name at once; a name that has
        // appeared meanwhile is replaced through a temporary name.
        const bool linked = !replacing && linkUnnamed(temp_, at_, internal::nameAt(real_, at_));
        if (!linked && ((!replacing && errno != EEXIST) || !nameUnnamed())) return fail();
    }
    if (!tempHost_.isEmpty()) {
        if (::rename(tempHost_.constData(), real_.constData()) != 0) return fail();
        tempHost_.clear();
    }
    internal::noteCreated(host_);
    const bool synced = !durable || syncDirectory(directoryOf(real_));
    if (!synced) error_ = errno;
    Discard();
    return synced;
}

void RemoveLeftovers(const QString& hostDirectory)
{
    const QByteArray dir = encoded(hostDirectory);
    DIR* d = ::opendir(dir.constData());
    if (!d) return;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] == '.' && IsTemporaryName(internal::decodedName(e->d_name)))
            internal::removeIfStale(dir + '/' + QByteArray(e->d_name));
    ::closedir(d);
}

bool FlushFileSystem(const QString& path)
{
    const auto host = hostOf(path);
    if (!host) return false;
    const int fd = ::open(host->constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    const bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed;
}

}  // namespace platform::fs

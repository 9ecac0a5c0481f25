#include "platform/fs/files.h"

#include "platform/fs/drives.h"
#include "platform/fs/internal.h"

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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::fs {

namespace {

QByteArray encoded(const QString& host) { return QFile::encodeName(host); }

std::optional<QByteArray> hostOf(const QString& path)
{
    const auto host = hostPath(ExpandFileName(path));
    if (!host) return std::nullopt;
    return encoded(*host);
}

// Looks at the host path that a Windows path most likely has, and resolves
// the path only where nothing is there. look returns whether it found the
// file, leaving errno as the system set it otherwise.
template <typename Look>
bool lookAt(const QString& path, Look&& look)
{
    const QString full = ExpandFileName(path);
    bool settled = false;
    const auto likely = internal::likelyHostPath(full, settled);
    if (!likely) return false;
    if (look(encoded(*likely))) return true;
    if (settled || (errno != ENOENT && errno != ENOTDIR)) return false;
    const auto host = hostPath(full);
    return host && *host != *likely && look(encoded(*host));
}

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

// Takes an open-file-description lock on the whole file, without waiting.
bool lockWhole(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

int openLocked(const QByteArray& host, int flags, short lock, mode_t mode = 0666)
{
    int fd;
    do fd = ::open(host.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (lock != F_UNLCK && !lockWhole(fd, lock)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Temporary files: a fixed name of 25 bytes fits beside every name the file
// system takes, and no file of the programs is named like it.
const QString kTempPrefix = QStringLiteral(".~kopie-");
const QString kTempSuffix = QStringLiteral(".tmp");
const QString kTempDigits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
constexpr int kTempRandom = 12;

QString temporaryName()
{
    QString name = kTempPrefix;
    quint64 v = QRandomGenerator::global()->generate64();
    for (int i = 0; i < kTempRandom; ++i, v /= 36) name += kTempDigits[int(v % 36)];
    return name + kTempSuffix;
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
    // Its writer holds a write lock as long as it writes; a read lock is
    // refused until the writer has gone, and it keeps a new writer out.
    const bool stale = lockWhole(fd, F_RDLCK) && names(hostFile, fd);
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
    lookAt(path, [&attr, &size](const QByteArray& host) {
        struct stat st {};
        if (::stat(host.constData(), &st) != 0) return false;
        attr = attributesOf(host, st);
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
    internal::noteRemoved(QFile::decodeName(*host));
    return true;
}

bool RenameFile(const QString& oldPath, const QString& newPath)
{
    const auto from = hostOf(oldPath);
    const auto to = hostOf(newPath);
    if (!from || !to || ::rename(from->constData(), to->constData()) != 0) return false;
    internal::noteRemoved(QFile::decodeName(*from));
    internal::noteCreated(QFile::decodeName(*to));
    return true;
}

QString ExtractFilePath(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(lastSeparator(path) + 1); }

// An absolute path without "/", empty, "." or ".." parts is its own full path.
bool isFullAlready(const QString& p)
{
    if (p.size() < 3 || p[1] != QLatin1Char(':') || !p[0].isLetter() || p[2] != QLatin1Char('\\')) return false;
    for (qsizetype i = 2; i < p.size(); ++i) {
        if (p[i] == QLatin1Char('/')) return false;
        if (p[i] != QLatin1Char('\\') || i + 1 == p.size()) continue;
        const QStringView rest = QStringView(p).mid(i + 1);
        if (rest.startsWith(QLatin1Char('\\')) || rest == QLatin1String(".") || rest == QLatin1String("..") ||
            rest.startsWith(QLatin1String(".\\")) || rest.startsWith(QLatin1String("..\\")))
            return false;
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
    if (name.size() != kTempPrefix.size() + kTempRandom + kTempSuffix.size() || !name.startsWith(kTempPrefix) ||
        !name.endsWith(kTempSuffix))
        return false;
    for (qsizetype i = kTempPrefix.size(); i < kTempPrefix.size() + kTempRandom; ++i)
        if (!kTempDigits.contains(name[i])) return false;
    return true;
}

namespace {

int startSearch(const QString& pattern, int attr, TSearchRec& rec, bool sizes)
{
    FindClose(rec);
    const QString full = ExpandFileName(pattern);
    const QString mask = ExtractFileName(full);
    if (mask.isEmpty()) return ENOENT;
    auto state = std::make_shared<SearchState>();
    auto add = [&](const QByteArray& host, const QString& name, const struct stat& st) {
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
        lookAt(full, [&](const QByteArray& host) {
            struct stat st {};
            if (::stat(host.constData(), &st) != 0) return false;
            const QString name = QFile::decodeName(host.mid(host.lastIndexOf('/') + 1));
            if (!IsTemporaryName(name)) add(host, name, st);
            return true;
        });
    } else {
        const auto dir = hostPath(ExtractFilePath(full));
        if (!dir) return ENOENT;
        DIR* d = ::opendir(encoded(*dir).constData());
        if (!d) return ENOENT;
        std::vector<std::pair<QString, unsigned char>> names;
        while (const dirent* e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            const QString name = QFile::decodeName(e->d_name);
            if (!IsTemporaryName(name) && MatchesMask(name, mask)) names.emplace_back(name, e->d_type);
        }
        // By name without case; names equal without case by their case.
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            const int r = a.first.compare(b.first, Qt::CaseInsensitive);
            return r != 0 ? r < 0 : a.first < b.first;
        });
        for (const auto& [name, type] : names) {
            const QByteArray n = encoded(name);
            struct stat st {};
            if (!sizes && (type == DT_REG || type == DT_DIR)) {
                // The directory tells the kind; the rest goes unread.
                st.st_mode = (type == DT_DIR ? S_IFDIR : S_IFREG) | S_IWUSR;
                add(n, name, st);
            } else if (::fstatat(::dirfd(d), n.constData(), &st, 0) == 0) {
                add(n, name, st);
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
    lookAt(path, [&](const QByteArray& host) { return (fd = openLocked(host, flags, lock)) >= 0; });
    return fd;
}

int FileCreate(const QString& path)
{
    const auto host = hostOf(path);
    if (!host) return -1;
    const int fd = openLocked(*host, O_RDWR | O_CREAT, F_WRLCK);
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

FileReplacement::~FileReplacement() { release(); }

void FileReplacement::release()
{
    if (temp_ >= 0) {
        // Removed while still locked, so that no run takes it for stale.
        if (!tempHost_.isEmpty()) ::unlink(tempHost_.constData());
        ::close(std::exchange(temp_, -1));
    }
    tempHost_.clear();
    if (held_ >= 0) ::close(std::exchange(held_, -1));
    inPlace_ = mayWriteInPlace_ = false;
}

bool FileReplacement::writeInPlace()
{
    if (::ftruncate(held_, 0) != 0 || ::lseek(held_, 0, SEEK_SET) != 0) return false;
    inPlace_ = true;
    return true;
}

bool FileReplacement::Open(const QString& target, bool inPlace)
{
    release();
    const auto host = hostOf(target);
    if (!host) return false;
    host_ = *host;
    real_ = host_;
    struct stat st {};
    held_ = ::open(real_.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (held_ < 0 && errno == ELOOP) {
        real_ = followLinks(host_);
        held_ = ::open(real_.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (held_ < 0 && errno != ENOENT) return false;
    if (held_ >= 0) {
        if (!lockWhole(held_, F_WRLCK) || ::fstat(held_, &st) != 0 || !S_ISREG(st.st_mode)) {
            release();
            return false;
        }
        mayWriteInPlace_ = st.st_nlink == 1;
        if (inPlace && mayWriteInPlace_) return writeInPlace();
    }
    // A new target is written into a file without a name where the file
    // system has them: it appears with its name only when complete, and a
    // killed writer leaves nothing at all.
    if (held_ < 0) {
        const QByteArray dir = real_.left(std::max<qsizetype>(real_.lastIndexOf('/'), 1));
        temp_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (temp_ >= 0) return true;
    }
    const int fd = createTemporary(held_ >= 0 ? int(st.st_mode & 07777) : -1);
    if (fd >= 0) {
        temp_ = fd;
        return true;
    }
    // No new file beside it (a full disk, a directory that takes no new
    // names): an existing target is written in place.
    if (held_ >= 0 && mayWriteInPlace_ && writeInPlace()) return true;
    release();
    return false;
}

int FileReplacement::createTemporary(int mode)
{
    const QByteArray dir = real_.left(real_.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = dir + encoded(temporaryName());
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (!lockWhole(fd, F_WRLCK)) {
            // A run looking for stale files holds it: that run removes it.
            const bool probed = errno == EAGAIN || errno == EACCES;
            if (!probed) ::unlink(path.constData());
            ::close(fd);
            if (probed) continue;
            return -1;
        }
        // Taken for stale and removed between its creation and the lock (no
        // one else ever creates this name).
        if (::access(path.constData(), F_OK) != 0) {
            ::close(fd);
            continue;
        }
        if (mode >= 0) ::fchmod(fd, mode_t(mode));
        tempHost_ = path;
        return fd;
    }
    return -1;
}

bool FileReplacement::SwitchToInPlace()
{
    const bool noRoom = errno == ENOSPC || errno == EDQUOT;
    if (!noRoom || inPlace_ || held_ < 0 || !mayWriteInPlace_) return false;
    ::unlink(tempHost_.constData());
    tempHost_.clear();
    ::close(std::exchange(temp_, -1));
    return writeInPlace();
}

bool FileReplacement::Commit()
{
    if (!inPlace_ && temp_ >= 0 && tempHost_.isEmpty()) {
        // The file without a name gets the target's.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(temp_);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, real_.constData(), AT_SYMLINK_FOLLOW) == 0) {
            internal::noteCreated(QFile::decodeName(host_));
            release();
            return true;
        }
        // Refused (the target has appeared meanwhile, or no link can be made
        // to it): through a named temporary file after all.
        const int named = createTemporary(-1);
        qint64 written = 0;
        const qint64 size = ::lseek(temp_, 0, SEEK_END);
        const bool copied = named >= 0 && ::lseek(temp_, 0, SEEK_SET) == 0 &&
                            FileCopyRange(temp_, named, size, written) == size && written == size;
        ::close(std::exchange(temp_, named));
        if (!copied) return false;
    }
    if (!inPlace_) {
        if (temp_ < 0 || ::rename(tempHost_.constData(), real_.constData()) != 0) return false;
        tempHost_.clear();
        internal::noteCreated(QFile::decodeName(host_));
    }
    release();
    return true;
}

}  // namespace platform::fs

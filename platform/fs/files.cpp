#include "platform/fs/files.h"

#include "platform/fs/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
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

bool wildMatch(const QString& name, const QString& pattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                          pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
    return p == pattern.size();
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

}  // namespace

struct SearchState {
    std::vector<TSearchRec> entries;
    std::size_t next = 0;
};

int FileGetAttr(const QString& path)
{
    const auto host = hostOf(path);
    struct stat st {};
    if (!host || ::stat(host->constData(), &st) != 0) return -1;
    return attributesOf(*host, st);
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
    return host && ::unlink(host->constData()) == 0;
}

bool RenameFile(const QString& oldPath, const QString& newPath)
{
    const auto from = hostOf(oldPath);
    const auto to = hostOf(newPath);
    return from && to && ::rename(from->constData(), to->constData()) == 0;
}

QString ExtractFilePath(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(lastSeparator(path) + 1); }

QString ExpandFileName(const QString& name)
{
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
    if (wildMatch(name, pattern)) return true;
    // As on Windows, a trailing ".*" also matches a name without extension.
    return pattern.endsWith(QLatin1String(".*")) && wildMatch(name, pattern.chopped(2));
}

int FindFirst(const QString& pattern, int attr, TSearchRec& rec)
{
    FindClose(rec);
    const QString full = ExpandFileName(pattern);
    const QString mask = ExtractFileName(full);
    if (mask.isEmpty()) return ENOENT;
    auto state = std::make_shared<SearchState>();
    auto add = [&](const QString& host, const QString& name) {
        const QByteArray h = encoded(host);
        struct stat st {};
        if (::stat(h.constData(), &st) != 0) return;
        const int a = attributesOf(h, st);
        if (a & (faHidden | faSysFile | faVolumeID | faDirectory) & ~attr) return;
        TSearchRec entry;
        entry.Name = name;
        entry.Attr = a;
        entry.Size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
        state->entries.push_back(std::move(entry));
    };
    if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
        // One name: resolved without listing the directory.
        if (const auto one = hostPath(full)) add(*one, QFileInfo(*one).fileName());
    } else {
        const auto dir = hostPath(ExtractFilePath(full));
        if (!dir) return ENOENT;
        const QDir qdir(*dir);
        const QStringList names = qdir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names)
            if (MatchesMask(name, mask)) add(qdir.filePath(name), name);
    }
    rec.state = std::move(state);
    return FindNext(rec);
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
    const auto host = hostOf(path);
    if (!host) return -1;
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
    return openLocked(*host, flags, lock);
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

int FileCreateBeside(const QString& path, QString& tempPath)
{
    const QString full = ExpandFileName(path);
    const QString dir = ExtractFilePath(full);
    const auto hostDir = hostPath(dir);
    if (!hostDir) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QLatin1Char('.') + ExtractFileName(full) + QStringLiteral(".~") +
                             QString::number(QRandomGenerator::global()->generate(), 36);
        const QByteArray host = encoded(QDir(*hostDir).filePath(name));
        const int fd = openLocked(host, O_RDWR | O_CREAT | O_EXCL, F_WRLCK);
        if (fd >= 0) {
            tempPath = dir + name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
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

}  // namespace platform::fs

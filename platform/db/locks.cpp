/*
 * Provides locks on tables and records between programs, using open-file-description locks on a
 * descriptor this code opens itself, plus the German messages for lock conflicts and replaced or
 * deleted tables. open takes a shared lock on kOpenTableByte and remembers the file's device and
 * inode. lockRecord then takes an exclusive lock on a byte derived from the key, with at most one
 * record lock per TableLock, and unlockRecord or close release it. checkNotReplaced compares the
 * path's current identity with the remembered one.
 */
#include "platform/db/locks.h"

#include "platform/db/config.h"
#include "platform/db/engine.h"
#include "platform/runtime/exceptions.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::db {

QString lockedRecordMessage()
{
    return QStringLiteral("Datensatz ist gesperrt: ein anderes Programm bearbeitet ihn gerade.");
}

QString changedRecordMessage()
{
    return QStringLiteral("Der Datensatz wurde inzwischen von einem anderen Programm geändert.");
}

QString replacedTableMessage(const QString& windowsPath)
{
    return QStringLiteral("Die Tabelle %1 wurde von einem anderen Programm ersetzt. Bitte das Programm neu starten.")
        .arg(windowsPath);
}

QString deletedTableMessage(const QString& windowsPath)
{
    return QStringLiteral("Die Tabelle %1 wurde von einem anderen Programm gelöscht. Bitte das Programm neu starten.")
        .arg(windowsPath);
}

QString busyTableMessage(const QString& windowsPath)
{
    return QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrTableBusy), windowsPath);
}

namespace {

// A lock of one byte, without waiting; false only when another open file
// description holds a conflicting one (a file system without such locks
// leaves the tables unlocked, as before).
bool lockByte(int fd, short type, qint64 offset)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    int rc;
    // F_OFD_SETLK does not wait; the loop only repeats a call interrupted by a signal.
    do rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || (errno != EAGAIN && errno != EACCES);
}

// Each key its own byte above the open lock, within the range of offsets.
qint64 recordByte(qint64 key) { return kOpenTableByte + 1 + qint64(quint64(key) % (quint64(1) << 62)); }

}  // namespace

void TableLock::open(const QString& hostPath, const QString& windowsPath, bool writable)
{
    // Reopening first drops the previous descriptor and its locks, so one TableLock never holds
    // two files.
    close();
    hostPath_ = QFile::encodeName(hostPath);
    windowsPath_ = windowsPath;
    int fd;
    do fd = ::open(hostPath_.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Permission errors get the access-denied text and every other open failure a generic one;
        // both name the Windows path.
        if (errno == EACCES || errno == EPERM) throw EDBEngineError(accessDeniedMessage(windowsPath));
        throw EDBEngineError(QStringLiteral("Tabelle kann nicht geöffnet werden: %1").arg(windowsPath));
    }
    struct stat st {};
    // A failing fstat or a conflicting lock on the open byte closes the descriptor before
    // throwing, so nothing stays held. For example, another program holding the whole file
    // exclusively makes this read lock fail.
    if (::fstat(fd, &st) != 0 || !lockByte(fd, F_RDLCK, kOpenTableByte)) {
        ::close(fd);
        throw EDBEngineError(dbiErrTableBusy, busyTableMessage(windowsPath));
    }
    fd_ = fd;
    // Device and inode identify the file actually opened, for checkNotReplaced.
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

TableLock& TableLock::operator=(TableLock&& other) noexcept
{
    if (this != &other) {
        close();
        // The source is left with no descriptor and no record, so its destructor releases nothing.
        fd_ = std::exchange(other.fd_, -1);
        hostPath_ = std::move(other.hostPath_);
        windowsPath_ = std::move(other.windowsPath_);
        device_ = other.device_;
        inode_ = other.inode_;
        record_ = std::exchange(other.record_, std::nullopt);
    }
    return *this;
}

void TableLock::close()
{
    // Closing the descriptor is what releases the open lock and any record lock; record_ is
    // cleared to match.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    record_.reset();
}

void TableLock::lockRecord(qint64 key)
{
    // Without a descriptor no lock is taken at all, and asking again for the key already held does
    // nothing.
    if (fd_ < 0 || record_ == key) return;
    // Only one record lock is held at a time. The previous key is released before the new one is
    // tried, so a failure leaves no record locked.
    unlockRecord();
    if (!lockByte(fd_, F_WRLCK, recordByte(key))) throw EDatabaseError(lockedRecordMessage());
    record_ = key;
}

void TableLock::unlockRecord()
{
    if (fd_ < 0 || !record_) return;
    // The unlock result is ignored; record_ is cleared either way.
    lockByte(fd_, F_UNLCK, recordByte(*record_));
    record_.reset();
}

void TableLock::checkNotReplaced() const
{
    if (fd_ < 0) return;
    struct stat st {};
    // stat follows the name while fd_ stays on the opened file, so a deleted path or one renamed
    // over shows up here.
    if (::stat(hostPath_.constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return;  // cannot tell; the engine reports what follows
        throw EDBEngineError(deletedTableMessage(windowsPath_));
    }
    // A different device or inode means another file now sits under the name.
    if (st.st_dev != device_ || st.st_ino != inode_) throw EDBEngineError(replacedTableMessage(windowsPath_));
}

}  // namespace platform::db

#pragma once
// Share modes of open tables and locks of records in edit state, between
// programs: open-file-description locks on a descriptor of the table file of
// our own (never SQLite's), in a byte range far beyond SQLite's own locks
// (0x40000000 on). While a table is open it holds a shared lock on
// kOpenTableByte, so that a create shared with nobody (an exclusive lock on the
// whole file) fails on a table in use; a record in edit state holds an
// exclusive lock on a byte of its key above it. The kernel drops the locks
// with the descriptor, also when the program dies.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <sys/types.h>

namespace platform::db {

inline constexpr qint64 kOpenTableByte = 0x100000000LL;

// "Datensatz ist gesperrt: ein anderes Programm bearbeitet ihn gerade."
QString lockedRecordMessage();
// "Der Datensatz wurde inzwischen von einem anderen Programm geändert."
QString changedRecordMessage();
// "Die Tabelle <path> wurde von einem anderen Programm ersetzt. Bitte das Programm neu starten."
QString replacedTableMessage(const QString& windowsPath);
// "Die Tabelle <path> wurde von einem anderen Programm gelöscht. Bitte das Programm neu starten."
QString deletedTableMessage(const QString& windowsPath);
// "Die Tabelle wird von einem anderen Programm beschrieben: <path>"
QString busyTableMessage(const QString& windowsPath);

class TableLock {
public:
    TableLock() = default;
    ~TableLock() { close(); }
    TableLock(TableLock&& other) noexcept { *this = std::move(other); }
    TableLock& operator=(TableLock&& other) noexcept;
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // Opens the table file for its locks and takes the shared open lock; throws
    // EDBEngineError naming the Windows path when the file cannot be opened or
    // another program holds it exclusively. Record locks need `writable`.
    void open(const QString& hostPath, const QString& windowsPath, bool writable);
    // Drops every lock.
    void close();

    // Takes the exclusive lock of a record without waiting (keeping it when
    // held already); throws EDatabaseError when another program holds it.
    void lockRecord(qint64 key);
    // Gives up the record lock, if one is held.
    void unlockRecord();

    // Throws EDBEngineError when the name no longer leads to the file that was
    // opened: another program replaced or deleted it.
    void checkNotReplaced() const;

private:
    int fd_ = -1;
    QByteArray hostPath_;
    QString windowsPath_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<qint64> record_;
};

}  // namespace platform::db

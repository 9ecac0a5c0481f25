/*
 * Starts the default session and lists an alias's tables. Open checks that the engine's
 * configuration file loads and marks the session active. GetTableNames lists the matching entries
 * of the alias's directory and leaves out the table utility's work tables unless system tables are
 * requested. isWorkTable recognises those by the SQLite header and the mark at offset 68. Session
 * returns one function-static instance shared by all callers.
 */
#include "platform/db/session.h"

#include "platform/db/config.h"
#include "platform/db/engine.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::db {

void TSession::Open()
{
    if (active_) return;
    IniFile ini;
    // The failure is recorded with dbiFail before Check, so the thrown error carries the message
    // naming the file.
    if (!ini.load(engineIniPath()))
        Check(dbiFail(dbiErrConfiguration, unreadableConfigMessage(engineIniPath())));
    active_ = true;
}

void TSession::SetActive(bool on)
{
    // Turning off only clears the flag; turning on reads the configuration unless the session is
    // already active.
    if (on) Open();
    else active_ = false;
}

void TSession::GetTableNames(const QString& databaseName, const QString& pattern, bool extensions, bool systemTables,
                             QStringList& list)
{
    Open();
    list.clear();
    const QDir dir(aliasHostDirectory(databaseName));
    // A directory in a table's place is listed too: a table of that name
    // the engine cannot open, not one that is not there.
    const QStringList files = dir.entryList(QStringList{pattern.isEmpty() ? QStringLiteral("*") : pattern},
                                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files)
        if (systemTables || !isWorkTable(dir.filePath(f))) list << (extensions ? f : QFileInfo(f).completeBaseName());
}

bool isWorkTable(const QString& hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(kWorkTableMarkOffset + 4);
    // Files shorter than 72 bytes or without the SQLite header are never work tables.
    if (head.size() < kWorkTableMarkOffset + 4 || !head.startsWith(QByteArray("SQLite format 3\0", 16))) return false;
    std::uint32_t mark = 0;
    // The mark is read as a big-endian 32-bit value.
    for (int i = 0; i < 4; ++i) mark = (mark << 8) | std::uint8_t(head[kWorkTableMarkOffset + i]);
    return mark == kWorkTableMark;
}

TSession& Session()
{
    static TSession session;
    return session;
}

}  // namespace platform::db

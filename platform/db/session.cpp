#include "platform/db/session.h"

#include "platform/db/config.h"
#include "platform/db/engine.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace platform::db {

void TSession::Open()
{
    if (active_) return;
    IniFile ini;
    if (!ini.load(engineIniPath()))
        Check(dbiFail(dbiErrConfiguration, unreadableConfigMessage(engineIniPath())));
    active_ = true;
}

void TSession::SetActive(bool on)
{
    if (on) Open();
    else active_ = false;
}

void TSession::GetTableNames(const QString& databaseName, const QString& pattern, bool extensions, bool /*systemTables*/,
                             QStringList& list)
{
    Open();
    list.clear();
    const QDir dir(aliasHostDirectory(databaseName));
    const QStringList files = dir.entryList(QStringList{pattern.isEmpty() ? QStringLiteral("*") : pattern},
                                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files) list << (extensions ? f : QFileInfo(f).completeBaseName());
}

TSession& Session()
{
    static TSession session;
    return session;
}

}  // namespace platform::db

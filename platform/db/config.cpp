/*
 * Reads the alias table from engine.ini and resolves an alias to a host directory, with the
 * engine's German error texts. Every lookup reloads the file through readConfig, so a change to
 * engine.ini applies from the next call on, and a failed load throws EDBEngineError.
 */
#include "platform/db/config.h"

#include "platform/fs/drives.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace platform::db {

namespace {
IniFile readConfig()
{
    IniFile ini;
    // Any load failure is reported with the path of engine.ini.
    if (!ini.load(engineIniPath())) throw EDBEngineError(unreadableConfigMessage(engineIniPath()));
    return ini;
}
}  // namespace

QStringList aliasNames() { return readConfig().keys(QStringLiteral("Aliases")); }

std::optional<QString> aliasPath(const QString& alias)
{
    const IniFile ini = readConfig();
    if (!ini.contains(QStringLiteral("Aliases"), alias)) return std::nullopt;
    return ini.value(QStringLiteral("Aliases"), alias);
}

QString unknownAliasMessage(const QString& alias)
{
    return QStringLiteral("Unbekannter Alias: %1").arg(alias);
}

QString missingDirectoryMessage(const QString& path)
{
    return QStringLiteral("Verzeichnis nicht gefunden: %1").arg(path);
}

QString accessDeniedMessage(const QString& path) { return QStringLiteral("Zugriff verweigert: %1").arg(path); }

QString unreadableConfigMessage(const QString& path) { return QStringLiteral("Konfiguration nicht lesbar: %1").arg(path); }

bool accessDenied(const QString& hostPath, bool directory)
{
    // Only EACCES counts as denied; a missing path fails with a different errno and gives false,
    // so callers report it as missing instead. X_OK on a directory tests whether it may be
    // entered.
    return ::access(QFile::encodeName(hostPath).constData(), directory ? X_OK : R_OK) != 0 && errno == EACCES;
}

QString aliasHostDirectory(const QString& alias)
{
    const auto path = aliasPath(alias);
    if (!path) throw EDBEngineError(unknownAliasMessage(alias));
    const auto host = fs::hostPath(*path);
    // Permission is checked before existence, so a directory that exists but may not be entered is
    // reported as denied, not as missing; both messages name the Windows path.
    if (host && accessDenied(*host, true)) throw EDBEngineError(accessDeniedMessage(*path));
    if (!host || !QFileInfo(*host).isDir()) throw EDBEngineError(missingDirectoryMessage(*path));
    return *host;
}

}  // namespace platform::db

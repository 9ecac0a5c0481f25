#pragma once
// The engine's configuration: database aliases in engine.ini's [Aliases]
// section, each naming a directory as a Windows path.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::db {

// Names of the configured aliases, in file order.
QStringList aliasNames();
// The directory of an alias as a Windows path; nullopt when not configured.
std::optional<QString> aliasPath(const QString& alias);
// The host directory of an alias; throws EDBEngineError naming the alias
// when it is not configured, or the directory when it does not exist or may
// not be entered. Every call throws EDBEngineError naming engine.ini when the
// file exists but cannot be read.
QString aliasHostDirectory(const QString& alias);
// Whether a host directory cannot be entered, or a host file cannot be read,
// for want of permission.
bool accessDenied(const QString& hostPath, bool directory);

// Engine error texts, shared by every user of the engine.
QString unknownAliasMessage(const QString& alias);
QString missingDirectoryMessage(const QString& path);
QString accessDeniedMessage(const QString& path);       // "Zugriff verweigert: <path>"
QString unreadableConfigMessage(const QString& path);   // "Konfiguration nicht lesbar: <path>"

}  // namespace platform::db

#pragma once
// The shell's start of a program by file name, and mail and web links.
#include <QString>
#include <optional>

namespace platform::shell {

// Finds a program named without a directory: the current directory, then the
// running program's own directory, then PATH. A name ending in ".exe" finds
// the native executable of that name without the extension.
std::optional<QString> findProgram(const QString& name);

// Starts a program detached with the parameters split at blanks; returns
// false when it cannot be found or started. The caller may ignore it.
bool execute(const QString& file, const QString& parameters = QString(), const QString& directory = QString());

// Opens a mail or web address with the desktop's handler; a failure is
// ignored by the callers.
bool openAddress(const QString& url);

}  // namespace platform::shell

/*
 * Locates executables and starts them detached, or hands a URL to the desktop's handler. execute
 * resolves its file through findProgram. findProgram looks only at the given path when the name
 * has a slash. Otherwise it searches the current directory, the application's directory and then
 * PATH.
 */
#include "platform/shell/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform::shell {

namespace {
bool isProgram(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}
}  // namespace

std::optional<QString> findProgram(const QString& name)
{
    if (name.isEmpty()) return std::nullopt;
    QStringList candidates{name};
    // A name ending in ".exe" is tried first without the extension, then as given.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) candidates.prepend(name.chopped(4));
    if (name.contains(QLatin1Char('/'))) {
        for (const QString& c : candidates)
            if (isProgram(c)) return QFileInfo(c).absoluteFilePath();
        return std::nullopt;
    }
    QStringList dirs{QDir::currentPath()};
    // applicationDirPath needs an application object, so without one only the current directory
    // and PATH are searched.
    if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath();
    for (const QString& dir : dirs)
        for (const QString& c : candidates) {
            const QString path = QDir(dir).filePath(c);
            if (isProgram(path)) return path;
        }
    for (const QString& c : candidates) {
        const QString found = QStandardPaths::findExecutable(c);
        if (!found.isEmpty()) return found;
    }
    return std::nullopt;
}

bool execute(const QString& file, const QString& parameters, const QString& directory)
{
    const auto program = findProgram(file);
    if (!program) return false;
    // Splitting at blanks makes a quoted argument that contains a blank arrive as separate
    // arguments.
    return QProcess::startDetached(*program, parameters.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                                   directory.isEmpty() ? QDir::currentPath() : directory);
}

bool openAddress(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace platform::shell

#include "platform/fs/drives.h"

#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace platform::fs {

DriveMap& DriveMap::instance()
{
    static DriveMap map;
    return map;
}

DriveMap::DriveMap() { reload(); }

void DriveMap::reload()
{
    for (QString& r : roots_) r.clear();
    IniFile ini;
    ini.load(engineIniPath());
    for (const QString& key : ini.keys(QStringLiteral("Drives"))) {
        QString letter = key;
        if (letter.endsWith(QLatin1Char(':'))) letter.chop(1);
        if (letter.size() == 1 && letter[0].isLetter())
            setRoot(letter[0], ini.value(QStringLiteral("Drives"), key));
    }
}

std::optional<QString> DriveMap::root(QChar letter) const
{
    const char c = char(letter.toUpper().unicode());
    if (c < 'A' || c > 'Z' || roots_[c - 'A'].isEmpty()) return std::nullopt;
    return roots_[c - 'A'];
}

void DriveMap::setRoot(QChar letter, const QString& hostRoot)
{
    const char c = char(letter.toUpper().unicode());
    if (c < 'A' || c > 'Z') return;
    QString r = hostRoot;
    while (r.size() > 1 && r.endsWith(QLatin1Char('/'))) r.chop(1);
    roots_[c - 'A'] = r;
}

std::optional<WindowsPath> splitWindowsPath(const QString& path)
{
    if (path.size() < 2 || path[1] != QLatin1Char(':') || !path[0].isLetter()) return std::nullopt;
    WindowsPath w;
    w.drive = path[0].toUpper();
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& part : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) w.parts << part;
    return w;
}

std::optional<QString> hostPath(const QString& windowsPath)
{
    const auto w = splitWindowsPath(windowsPath);
    if (!w) return std::nullopt;
    const auto root = DriveMap::instance().root(w->drive);
    if (!root) return std::nullopt;
    QString host = *root;
    bool exists = QFileInfo(host).isDir();
    for (const QString& part : w->parts) {
        QString name = part;
        if (exists) {
            const QDir dir(host);
            if (!QFileInfo::exists(dir.filePath(part))) {
                exists = false;
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& e : entries)
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        name = e;
                        exists = true;
                        break;
                    }
            }
        }
        host = host == QLatin1String("/") ? host + name : host + QLatin1Char('/') + name;
        if (exists) exists = QFileInfo(host).isDir() || QFileInfo::exists(host);
    }
    return host;
}

}  // namespace platform::fs

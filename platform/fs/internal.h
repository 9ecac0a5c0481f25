#pragma once
// What the two halves of the file-system layer share and nobody else uses.
#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::fs::internal {

// Host names as the system spells them. Qt takes them for UTF-8 on Unix
// (QFile::encodeName and decodeName convert so); converting directly spares
// building a converter for every name, which a run does for every file.
inline QByteArray encodedName(const QString& host) { return host.toUtf8(); }
inline QString decodedName(QByteArrayView host) { return QString::fromUtf8(host); }

// The kept directories of the run in progress learn of the names that this
// layer creates and deletes.
// The host files come encoded for the system.
void noteCreated(const QByteArray& hostFile);
void noteRemoved(const QByteArray& hostFile);

// The host path that a Windows path most likely has, found without looking
// at the disk where the run's directories tell it. Settled: it is the path's
// resolution; Directory: settled, a directory of the run, read when it was
// first resolved; Absent: settled, and a target directory of the run holds no
// such name; Likely: a caller that finds nothing there resolves it with
// hostPath.
enum class Resolution { Likely, Settled, Directory, Absent };
// The Windows path may be relative (taken from the current directories); the
// host path comes encoded for the system.
std::optional<QByteArray> likelyHostPath(const QString& windowsPath, Resolution& resolution);
// The same; where the path's last part lies in a directory of the run,
// directory receives that directory held open (otherwise AT_FDCWD), so that
// a call made at it with the last part need not walk the whole path again.
std::optional<QByteArray> likelyHostPath(const QString& windowsPath, Resolution& resolution, int& directory);

// The part of a host path that a call made at directory names: the last
// part at a directory of the run, the whole path at AT_FDCWD.
const char* nameAt(const QByteArray& hostPath, int directory);

// Removes a temporary file whose writer has gone (its lock can be taken);
// true when it was removed.
bool removeIfStale(const QByteArray& hostFile);

}  // namespace platform::fs::internal

#pragma once
// The Windows file system on the drive map: attributes, directories, searches
// by wildcard pattern and attribute mask, files opened with share modes, and
// blocks read and written through handles. Every path is a Windows path
// ("C:\Daten\bonzette.db"); names compare without case.
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>

namespace platform::fs {

// File attributes. Read-only: the owner may not write; hidden: the name
// begins with "."; archive: every regular file; system and volume label never.
enum FileAttribute : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// The attributes of a name; -1 when it does not exist.
int FileGetAttr(const QString& path);
// The attributes and, in the same look, the size (0 for a directory or a
// name that does not exist).
int FileGetAttrAndSize(const QString& path, qint64& size);
// Sets the attributes of a name: only read-only can change. Returns 0, or the
// error code when the change was refused.
int FileSetAttr(const QString& path, int attr);

bool DirectoryExists(const QString& path);
// An existing name that is not a directory.
bool FileExists(const QString& path);
// Creates every missing directory along the path, each missing part as
// written; true when the path is a directory afterwards.
bool ForceDirectories(const QString& path);
bool DeleteFile(const QString& path);
// Renames, replacing an existing target.
bool RenameFile(const QString& oldPath, const QString& newPath);

// The directory part of a path up to and including its last "\" or ":", and
// the name after it.
QString ExtractFilePath(const QString& path);
QString ExtractFileName(const QString& path);
// The full path of a name: a name without drive or directory is taken from the
// current directory of its drive; "." and ".." parts are resolved.
QString ExpandFileName(const QString& name);

// Whether a name matches a pattern of "*" and "?", without case, as on
// Windows: "*.*" matches every name, with or without a dot; a "?" matches no
// character at the end of the name or before a dot ("*.d?" matches "x.d");
// a "." ending the pattern matches the end of the name ("*." matches the
// names without an extension).
bool MatchesMask(const QString& name, const QString& pattern);

// The names of the files that this layer writes beside a target while it
// replaces it (see FileReplacement): they carry the check that marks them,
// and directory searches never list them.
bool IsTemporaryName(const QString& name);

// A directory search: the pattern's directory part names the directory, its
// last part the wildcard pattern. Entries come with their name as on disk and
// their size; "." and "..", and temporary files, are never listed. An entry is found when its
// hidden, system and directory attributes are all in the mask (plain files
// always). Subdirectories are never searched.
struct SearchState;
struct TSearchRec {
    qint64 Size = 0;
    int Attr = 0;
    QString Name;
    std::shared_ptr<SearchState> state;
};
// 0 when an entry was found, otherwise an error code; the search is then
// closed already.
int FindFirst(const QString& pattern, int attr, TSearchRec& rec);
// As FindFirst, for a caller that needs only the names: where the directory
// tells an entry's kind, its size (0) and read-only attribute go unread.
int FindFirstName(const QString& pattern, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
// What FindFirst and FindNext would yield, taken in no order: the number of
// entries (0 when none) and, in sizeSum, the low 32 bits of their sizes
// added, wrapping as 32-bit numbers do.
int CountMatches(const QString& pattern, int attr, std::uint32_t& sizeSum);

// Open modes and share modes, combined.
enum FileMode : unsigned {
    fmOpenRead = 0x00,
    fmOpenWrite = 0x01,
    fmOpenReadWrite = 0x02,
    fmShareCompat = 0x00,
    fmShareExclusive = 0x10,
    fmShareDenyWrite = 0x20,
    fmShareDenyRead = 0x30,
    fmShareDenyNone = 0x40,
};

// Opens a file; -1 on failure. Share modes are open-file-description locks on
// the whole file, taken without waiting: deny-write fails while another holds
// a write lock (SQLite holds one while it writes) and keeps others from taking
// one; exclusive fails while anyone holds a lock. Exclusive needs write access;
// opened for reading it denies writing only.
int FileOpen(const QString& path, unsigned mode);
// Creates a file for reading and writing, shared with nobody; an existing one
// is emptied, but only once the lock is held. -1 on failure.
int FileCreate(const QString& path);
// Counts of bytes, or -1 on failure. A write that falls short gives the count
// written.
qint64 FileRead(int handle, void* buffer, qint64 count);
qint64 FileWrite(int handle, const void* buffer, qint64 count);
// Copies up to count bytes from the position of one open file to the
// position of another, inside the kernel where it can, otherwise through a
// buffer of its own. Returns the count read from the source (less only at its
// end, 0 there, -1 when reading failed); written receives the count that
// reached the target, less than the count read when writing fell short.
qint64 FileCopyRange(int from, int to, qint64 count, qint64& written);
// Moves the position: origin 0 from the start, 1 from the position, 2 from
// the end. The new position, or -1.
qint64 FileSeek(int handle, qint64 offset, int origin);
// Time of last modification, in nanoseconds since 1970-01-01 UTC; -1 on
// failure.
qint64 FileGetDate(int handle);
// 0, or the error code.
int FileSetDate(int handle, qint64 nanoseconds);
void FileClose(int handle);

// Replacing a file: the one way this layer's writers put new content under a
// name. The bytes go into a file beside the target (beside the file that a
// symbolic link points at) and take the target's place only once complete;
// the target is never written in place, so a full disk, an error, a cancel
// or a kill leaves it whole.
//
// The file beside it has no name while it is written, where the file system
// has such files; a writer that must open it by name (SQLite does) asks for
// the named form. A name is a temporary name (IsTemporaryName): hidden, of
// fixed length, made of a random part and a check of it. The check is the
// mark of this layer's own files: no other file carries it by chance, so a
// user's file of any name is never taken for one. As long as it writes, the
// writer holds an exclusive lock on one byte of its file far beyond any data
// (kWriterLockByte); a temporary file whose lock can be taken is the leftover
// of a writer that was killed, and a run into its directory removes it (see
// RunDirectories). A file without a name leaves nothing when its writer dies.
//
// An existing target is held shared with nobody while the new file is
// written, and hands its permission bits on; a new file gets the process's
// default. A hard-linked target is replaced by a file of its own.
class FileReplacement {
public:
    enum class Form { Unnamed, Named };
    FileReplacement() = default;
    // Whatever was not committed goes.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the target cannot be held (another holds a share mode or a
    // lock on any of its bytes), is no regular file, or no file can be
    // created beside it; Error() tells why.
    bool Open(const QString& target, Form form = Form::Unnamed);
    // The same for a target given as a host path.
    bool OpenHost(const QString& hostTarget, Form form = Form::Unnamed);
    // The same for a target that the caller holds already through a
    // descriptor of its own, as a rebuild holds its table while it reads it:
    // that file is the target, handing on its permission bits, and is
    // neither locked again nor closed here (closing a descriptor of a file
    // would drop the locks its other users in this process hold). False
    // when the descriptor is not the file the path names.
    bool OpenHost(const QString& hostTarget, Form form, int heldTarget);
    // The file to write, open for reading and writing.
    int Handle() const { return temp_; }
    // The host path of the named form's file; empty for a file without a name.
    QString TemporaryHostPath() const;
    // Puts the written file in the target's place; false when that failed
    // (Error() tells why), the target then as it was. A replaced target's
    // new data reach the disk before it takes their place, where the disk
    // could otherwise show an empty file after a crash. The new name is on
    // the disk at once with durable, otherwise after FlushFileSystem.
    bool Commit(bool durable = false);
    // Drops what was written; the target stays as it was.
    void Discard();
    // The error number of the last failure.
    int Error() const { return error_; }

private:
    bool open(const QByteArray& hostTarget, Form form, bool absent, int at, int heldTarget = -1);
    bool fail();
    bool createNamed();
    bool nameUnnamed();

    // held_: the target, held here; borrowed_: held by the caller.
    int held_ = -1, borrowed_ = -1, temp_ = -1;
    // The directory of the run held open at which real_ is named by its last
    // part (a replacement opened in a run is committed in it); AT_FDCWD
    // (-100): by its whole path.
    int at_ = -100;
    int error_ = 0;
    QByteArray host_, real_, tempHost_;
};

// The byte of a temporary file that its writer keeps locked: beyond SQLite's
// locks (from 0x40000000) and the open-table and record locks of the table
// files (from 0x100000000).
constexpr qint64 kWriterLockByte = 0x200000000LL;

// Removes the temporary files that writers which have gone left in a host
// directory, by the rule a run into a directory follows (RunDirectories):
// only a file that carries the mark and whose writer's lock can be taken.
// A user's file of any name stays.
void RemoveLeftovers(const QString& hostDirectory);

// Writes what the file system holding a path keeps in memory to its disk
// (syncfs). False when the disk reported an error, or the path names no
// existing directory or file.
bool FlushFileSystem(const QString& path);

}  // namespace platform::fs

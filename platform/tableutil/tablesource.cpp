#include "platform/tableutil/tablesource.h"

#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/db/sqlite.h"
#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/runtime/exceptions.h"
#include "platform/tableutil/pagescan.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::tableutil::detail {

using db::FieldDef;
using db::FieldType;
using db::TableDef;

namespace {

// A writer that holds the table only for a moment is waited for; one that
// keeps it longer makes the table busy.
constexpr int kBusyWaitMs = 250;

const QByteArray kMagic("SQLite format 3\0", 16);

quint32 pageSizeOf(const QByteArray& h)
{
    const quint32 v = (quint32(quint8(h[16])) << 8) | quint8(h[17]);
    return v == 1 ? 65536u : v;
}

quint32 word(const QByteArray& h, int at)
{
    return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) | (quint32(quint8(h[at + 2])) << 8)
           | quint8(h[at + 3]);
}

void setWord(QByteArray& h, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

bool validPageSize(quint32 size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

QByteArray readAt(int fd, qint64 at, qint64 size)
{
    QByteArray out(qsizetype(std::max<qint64>(size, 0)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, std::size_t(out.size() - done), off_t(at + done));
        if (n <= 0) break;
        done += n;
    }
    out.truncate(done);
    return out;
}

// The header fields that every table file of ours holds the same, where the
// header says otherwise than its pages show: the identifying string, the
// reserved bytes per page and the text encoding. A file of another SQLite
// tool that was written so keeps them.
QStringList fieldsThePagesDeny(const SourceTable& t, const QByteArray& h)
{
    QStringList bad;
    const auto b = [&](int i) { return quint8(h[i]); };
    if (!h.startsWith(kMagic)) bad << QStringLiteral("Kennung");
    const bool reserved = b(20) != 0 && validPageSize(pageSizeOf(h)) && pageSizeOf(h) - b(20) >= 480;
    const bool encoding = word(h, 56) >= 2 && word(h, 56) <= 3;
    if (!reserved && !encoding) return bad;
    const pages::PageFile file(t.bytes());
    if (reserved && file.reservedBytes() != b(20)) bad << QStringLiteral("Reserve je Seite");
    if (encoding && file.schemaEncoding() != 0 && file.schemaEncoding() != int(word(h, 56))) bad << QStringLiteral("Textkodierung");
    return bad;
}

// Fields of the 100-byte file header that SQLite itself would reject or
// silently take for granted, and those the pages deny.
QString headerProblem(const SourceTable& t, const QByteArray& h)
{
    if (h.size() < 100) return QStringLiteral("Dateikopf ist unvollständig");
    const auto b = [&](int i) { return quint8(h[i]); };
    QStringList bad = fieldsThePagesDeny(t, h);
    const quint32 pageSize = pageSizeOf(h);
    if (!validPageSize(pageSize)) bad << QStringLiteral("Seitengröße");
    if (b(18) < 1 || b(18) > 2 || b(19) < 1 || b(19) > 2) bad << QStringLiteral("Formatversion");
    if (validPageSize(pageSize) && pageSize - b(20) < 480) bad << QStringLiteral("Reserve je Seite");
    if (b(21) != 64 || b(22) != 32 || b(23) != 32) bad << QStringLiteral("Nutzlastanteile");
    if (word(h, 44) < 1 || word(h, 44) > 4) bad << QStringLiteral("Schemaformat");
    if ((word(h, 56) < 1 || word(h, 56) > 3) && !bad.contains(QStringLiteral("Textkodierung"))) bad << QStringLiteral("Textkodierung");
    for (int i = 72; i < 92; ++i)
        if (b(i) != 0) {
            bad << QStringLiteral("reservierte Bytes");
            break;
        }
    if (bad.isEmpty()) return QString();
    return QStringLiteral("Dateikopf ist beschädigt (%1)").arg(bad.join(QStringLiteral(", ")));
}

// The header with every field set as the pages show it (read with the page
// size given), or to its one sound value.
QByteArray repairedHeader(const QByteArray& file, quint32 pageSize)
{
    const pages::PageFile pages(file, pageSize);
    QByteArray out = file;
    out.replace(0, kMagic.size(), kMagic);
    out[16] = char(pageSize == 65536 ? 0 : (pageSize >> 8) & 0xFF);
    out[17] = char(pageSize == 65536 ? 1 : pageSize & 0xFF);
    out[18] = 1;
    out[19] = 1;
    out[20] = char(pages.reservedBytes());
    out[21] = 64;
    out[22] = 32;
    out[23] = 32;
    // A file cut inside a page reads as if the page ended in zeros.
    if (out.size() % pageSize != 0) out.append(QByteArray(pageSize - out.size() % pageSize, '\0'));
    // The page count in the header is trusted only with a matching counter.
    setWord(out, 28, quint32(out.size() / pageSize));
    setWord(out, 92, word(out, 24));
    if (word(out, 44) < 1 || word(out, 44) > 4) setWord(out, 44, 4);
    if (pages.schemaEncoding() != 0) setWord(out, 56, quint32(pages.schemaEncoding()));
    else if (word(out, 56) < 1 || word(out, 56) > 3) setWord(out, 56, 1);
    std::memset(out.data() + 72, 0, 20);
    return out;
}

// Runs one statement to its end; the SQLite result code.
int run(sqlite3* db, const QString& sql)
{
    try {
        db::Statement s(db, sql);
        while (s.step()) {
        }
        return SQLITE_OK;
    } catch (const EDBEngineError& e) {
        return e.ErrorCode();
    }
}

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// The layout of the table named like the file; `status` tells why not.
std::optional<TableDef> layoutOf(sqlite3* db, const QString& name, OpenStatus& status, QString& detail)
{
    try {
        auto def = db::readTableDef(db, name);
        if (!def) {
            status = OpenStatus::NotATable;
            detail = QStringLiteral("Die Datei enthält keine Tabelle %1").arg(name);
            return std::nullopt;
        }
        for (const FieldDef& f : def->fields)
            if (f.size < 0) {
                status = OpenStatus::NotATable;
                detail = QStringLiteral("Feld '%1' hat einen unbekannten Typ").arg(f.name);
                return std::nullopt;
            }
        status = OpenStatus::Ok;
        return def;
    } catch (const EDBEngineError& e) {
        status = isBusy(e.ErrorCode()) ? OpenStatus::Busy : OpenStatus::LayoutUnreadable;
        detail = QStringLiteral("Die Tabellenstruktur ist nicht lesbar (%1)").arg(e.Message());
        return std::nullopt;
    }
}

// The layout where the schema does not load as a whole: SQLite then skips
// the entries it cannot read (an index whose statement is cut off), and the
// index entries of the table that it skipped are named in `lost`.
std::optional<TableDef> layoutDespiteSchema(sqlite3* db, const QString& name, OpenStatus& status, QString& detail,
                                            QStringList& lost)
{
    const QString before = detail;
    const OpenStatus statusBefore = status;
    if (run(db, QStringLiteral("PRAGMA writable_schema=ON")) != SQLITE_OK) return std::nullopt;
    auto def = layoutOf(db, name, status, detail);
    if (!def) {
        run(db, QStringLiteral("PRAGMA writable_schema=OFF"));
        detail = before;
        status = statusBefore;
        return std::nullopt;
    }
    try {
        db::Statement s(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
        s.bind(1, name);
        while (s.step())
            if (!def->index(s.column(0).toString())) lost << s.column(0).toString();
    } catch (const EDBEngineError&) {
        // The indexes that can be named are named.
    }
    run(db, QStringLiteral("PRAGMA writable_schema=OFF"));
    return def;
}

Handle openImage(const QByteArray& bytes)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Handle h(db);
    if (db) db::registerGerman(db);
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(bytes.size())));
    if (!db || !buf) {
        sqlite3_free(buf);
        return Handle();
    }
    std::memcpy(buf, bytes.constData(), std::size_t(bytes.size()));
    if (sqlite3_deserialize(db, "main", buf, bytes.size(), bytes.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        return Handle();
    sqlite3_extended_result_codes(db, 1);
    return h;
}

// Tries the page sizes that fit the file, the stored one first, on a copy in
// memory with a sound header.
bool openRepairedImage(SourceTable& t, const QString& name)
{
    const QByteArray& file = t.bytes();
    if (file.size() < 512) return false;
    std::vector<quint32> sizes;
    if (validPageSize(pageSizeOf(file))) sizes.push_back(pageSizeOf(file));
    for (quint32 s : {4096u, 1024u, 2048u, 512u, 8192u, 16384u, 32768u, 65536u})
        if (s != pageSizeOf(file)) sizes.push_back(s);
    for (quint32 s : sizes) {
        Handle h = openImage(repairedHeader(file, s));
        if (!h.get()) continue;
        OpenStatus status;
        QString detail;
        auto def = layoutOf(h.get(), name, status, detail);
        if (!def) def = layoutDespiteSchema(h.get(), name, status, detail, t.lostIndexes);
        if (!def) continue;
        t.db = std::move(h);
        t.def = *def;
        t.repairedImage = true;
        return true;
    }
    return false;
}

// Opens the file's own descriptor. A rebuild takes the file alone, without
// waiting: an exclusive open-file-description lock on every byte except
// SQLite's own lock bytes, which this process's connection to the table
// holds. A program that holds the table open keeps a shared lock far beyond
// them, and a copy that reads it a shared lock on the whole file: either
// makes the rebuild fail. A file that this process may not write can still
// be taken from writers.
bool openDescriptor(SourceTable& t, OpenPurpose purpose)
{
    const QByteArray path = QFile::encodeName(t.hostPath);
    short type = F_RDLCK;
    int fd = -1;
    if (purpose == OpenPurpose::Rebuild) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) type = F_WRLCK;
    }
    if (fd < 0) fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    t.file = Descriptor(fd);
    if (fd < 0) {
        t.status = OpenStatus::NotFound;
        t.detail = QStringLiteral("Tabelle ist nicht lesbar: %1").arg(t.hostPath);
        return false;
    }
    if (purpose != OpenPurpose::Rebuild) return true;
    constexpr off_t kSqliteLocks = 0x40000000;
    constexpr off_t kSqliteLockBytes = 512;
    struct flock below {};
    below.l_type = type;
    below.l_whence = SEEK_SET;
    below.l_start = 0;
    below.l_len = kSqliteLocks;
    struct flock above = below;
    above.l_start = kSqliteLocks + kSqliteLockBytes;
    above.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &below) == 0 && ::fcntl(fd, F_OFD_SETLK, &above) == 0) return true;
    t.status = OpenStatus::Busy;
    t.detail = QStringLiteral("Die Tabelle wird von einem anderen Programm benutzt: %1").arg(t.hostPath);
    return false;
}

// A file that is not even the start of a table: neither SQLite's
// identifying string nor a schema on its first page.
bool noTable(const SourceTable& t)
{
    const QByteArray head = t.head(100);
    if (head.size() < 100) return true;
    return !head.startsWith(kMagic) && pages::PageFile(t.head(65536)).schemaEncoding() == 0;
}

[[noreturn]] void cannotWrite(const QString& path, const QString& why)
{
    throw EDBEngineError(db::dbiErrCannotWrite,
                         QStringLiteral("%1: %2 (%3)").arg(db::dbiErrorText(db::dbiErrCannotWrite), path, why));
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What killed writers left beside a file goes before a run works there, so
// that no run leaves any of it behind.
void removeLeftoversBeside(const QString& hostFile) { fs::RemoveLeftovers(QFileInfo(hostFile).absolutePath()); }

// Opens the replacement of a file beside it.
void openReplacement(fs::FileReplacement& out, const QString& target, fs::FileReplacement::Form form, int heldTarget = -1)
{
    removeLeftoversBeside(target);
    if (!(heldTarget >= 0 ? out.OpenHost(target, form, heldTarget) : out.OpenHost(target, form)))
        cannotWrite(target, errorText(out.Error()));
}

}  // namespace

bool hotJournal(const QString& hostPath)
{
    QFile j(hostPath + QStringLiteral("-journal"));
    char first = 0;
    return j.open(QIODevice::ReadOnly) && j.read(&first, 1) == 1 && first != 0;
}

Handle::~Handle()
{
    if (db_) sqlite3_close_v2(db_);
}

Handle::Handle(Handle&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Mapping::Mapping(int fd, qint64 size)
{
    if (size <= 0) return;
    void* p = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    data_ = p;
    size_ = std::size_t(size);
}

Mapping::~Mapping()
{
    if (data_) ::munmap(data_, size_);
}

Mapping::Mapping(Mapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

Mapping& Mapping::operator=(Mapping&& other) noexcept
{
    if (this != &other) {
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

QByteArray Mapping::bytes() const
{
    return data_ ? QByteArray::fromRawData(static_cast<const char*>(data_), qsizetype(size_)) : QByteArray();
}

const QByteArray& SourceTable::bytes() const
{
    // Mapped rather than read: no copy of a large table's pages. Nobody
    // writes the file while the table is open, and a replacement comes as a
    // file of its own.
    if (!bytes_) {
        mapping_ = Mapping(file.get(), size());
        bytes_ = mapping_.valid() ? mapping_.bytes() : readAt(file.get(), 0, size());
    }
    return *bytes_;
}

QByteArray SourceTable::head(int size) const
{
    return bytes_ ? bytes_->left(size) : readAt(file.get(), 0, size);
}

qint64 SourceTable::size() const
{
    struct stat st {};
    return ::fstat(file.get(), &st) == 0 ? qint64(st.st_size) : 0;
}

std::optional<QString> resolvePath(const QString& name)
{
    if (name.isEmpty()) return std::nullopt;
    if (name.startsWith(QLatin1Char('/'))) return name;
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) return fs::hostPath(name);
    // A path from the root of a current drive is not known here.
    if (name.startsWith(QLatin1Char('\\'))) return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QString host = QDir::currentPath();
    for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
        const QDir dir(host);
        QString entry = part;
        if (!QFileInfo::exists(dir.filePath(part))) {
            for (const QString& e : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    entry = e;
                    break;
                }
        }
        host = dir.filePath(entry);
    }
    return host;
}

SourceTable openTable(const QString& hostPath, OpenPurpose purpose)
{
    SourceTable t;
    t.hostPath = hostPath;
    removeLeftoversBeside(hostPath);
    const QFileInfo info(hostPath);
    if (!info.isFile()) {
        t.status = OpenStatus::NotFound;
        t.detail = QStringLiteral("Tabelle nicht gefunden: %1").arg(hostPath);
        return t;
    }
    if (!openDescriptor(t, purpose)) return t;
    if (noTable(t)) {
        t.status = OpenStatus::NotATable;
        t.detail = QStringLiteral("Die Datei ist keine Tabelle: %1").arg(hostPath);
        return t;
    }
    const QString name = db::tableNameOfFile(hostPath);
    const bool repairHeader = purpose == OpenPurpose::Rebuild;
    const auto damagedHeader = [&](const QString& detail) {
        t.status = OpenStatus::HeaderDamaged;
        t.detail = detail;
        t.db = Handle();
        if (repairHeader && openRepairedImage(t, name)) t.status = OpenStatus::Ok;
        return std::move(t);
    };

    // A file without its owner's write bit is read-only for every user.
    const bool writable = info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(QFile::encodeName(hostPath).constData(), &raw,
                                       (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr);
    t.db = Handle(raw);
    if (openRc != SQLITE_OK) {
        t.status = OpenStatus::NotFound;
        t.detail = QStringLiteral("Tabelle kann nicht geöffnet werden: %1").arg(hostPath);
        return t;
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyWaitMs);
    db::registerGerman(raw);
    // Pages are read where the file is mapped rather than copied; nobody
    // writes the file while the transaction below holds it.
    run(raw, QStringLiteral("PRAGMA mmap_size=%1").arg(std::max<qint64>(t.size(), 1)));
    // The first read plays a journal back that a writer left unfinished.
    int rc = run(raw, writable ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    if (rc == SQLITE_OK) rc = run(raw, QStringLiteral("PRAGMA schema_version"));
    if (isBusy(rc)) {
        t.status = OpenStatus::Busy;
        t.detail = QStringLiteral("Die Tabelle wird von einem anderen Programm beschrieben: %1").arg(hostPath);
        return t;
    }
    if (hotJournal(hostPath)) {
        t.status = OpenStatus::Busy;
        t.detail = QStringLiteral("Die Tabelle hat eine unvollendete Änderung, die nur mit Schreibrecht zurückgenommen "
                                  "werden kann: %1")
                       .arg(hostPath);
        return t;
    }
    if (const QString problem = headerProblem(t, t.head(100)); !problem.isEmpty()) return damagedHeader(problem);
    if (rc != SQLITE_OK) return damagedHeader(QStringLiteral("Dateikopf ist beschädigt (%1)").arg(QString::fromUtf8(sqlite3_errmsg(raw))));
    if (auto def = layoutOf(raw, name, t.status, t.detail)) {
        t.def = *def;
    } else if (repairHeader && t.status == OpenStatus::LayoutUnreadable) {
        // A schema entry that does not read, or a page size that is not the
        // file's: what can be read is read.
        if (auto rest = layoutDespiteSchema(raw, name, t.status, t.detail, t.lostIndexes)) t.def = *rest;
        else if (openRepairedImage(t, name)) t.status = OpenStatus::Ok;
    }
    return t;
}

QString pageSizeProblem(const SourceTable& t)
{
    const QByteArray& file = t.bytes();
    if (file.size() < 100) return QString();
    const quint32 found = pages::PageFile(file).pageSize();
    if (found == pageSizeOf(file)) return QString();
    return QStringLiteral("Dateikopf ist beschädigt (Seitengröße %1, die Seiten sind %2 Bytes groß)").arg(pageSizeOf(file)).arg(found);
}

QString truncationOf(const SourceTable& t)
{
    const QByteArray h = t.head(100);
    const qint64 size = t.size();
    if (h.size() < 100 || !validPageSize(pageSizeOf(h))) return QString();
    const qint64 pageSize = pageSizeOf(h);
    // The header's page count counts only where it was written with the
    // change counter beside it.
    const qint64 counted = word(h, 92) == word(h, 24) ? qint64(word(h, 28)) * pageSize : 0;
    if (size % pageSize == 0 && size >= counted) return QString();
    // A page-size field that is not the file's is no cut.
    if (pages::PageFile(t.bytes()).pageSize() != quint32(pageSize)) return QString();
    return QStringLiteral("Die Datei ist abgeschnitten: %1 Bytes statt %2")
        .arg(size)
        .arg(std::max(counted, (size / pageSize + 1) * pageSize));
}

namespace {

// Whether ten characters are a date as YYYY-MM-DD, read without a
// conversion: a verification reads one for every receipt.
template <typename Char>
bool isoDate(const Char* t)
{
    const auto digits = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t[4] != '-' || t[7] != '-') return false;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    return year >= 0 && QDate::isValid(year, month, day);
}

}  // namespace

QString columnList(const TableDef& def)
{
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << db::quoted(f.name);
    return cols.join(QStringLiteral(", "));
}

QString valueProblem(const FieldDef& field, sqlite3_stmt* stmt, int column)
{
    // One look at the column for all that is asked of it. Its value is read
    // on the thread that steps the statement, the only one that uses it.
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    switch (field.type) {
    case FieldType::AutoInc: {
        if (type != SQLITE_INTEGER) return QStringLiteral("kein Zählerwert");
        const sqlite3_int64 v = sqlite3_value_int64(value);
        if (v < 1 || v > 2147483647) return QStringLiteral("Zählerwert %1 außerhalb des Bereichs").arg(v);
        return QString();
    }
    case FieldType::Number:
        if (type == SQLITE_NULL || type == SQLITE_FLOAT || type == SQLITE_INTEGER) return QString();
        return QStringLiteral("keine Zahl");
    case FieldType::Alpha: {
        if (type == SQLITE_NULL) return QString();
        if (type != SQLITE_TEXT) return QStringLiteral("kein Text");
        const int bytes = sqlite3_value_bytes(value);
        if (bytes <= field.size) return QString();
        // A field's size counts characters: the UTF-8 bytes that begin one.
        const auto* text = sqlite3_value_text(value);
        if (std::count_if(text, text + bytes, [](unsigned char b) { return (b & 0xC0) != 0x80; }) <= field.size)
            return QString();
        return QStringLiteral("länger als %1 Zeichen").arg(field.size);
    }
    case FieldType::Date: {
        if (type == SQLITE_NULL) return QString();
        if (type == SQLITE_TEXT && sqlite3_value_bytes(value) == 10
            && isoDate(reinterpret_cast<const char*>(sqlite3_value_text(value))))
            return QString();
        return QStringLiteral("kein Datum");
    }
    case FieldType::Memo:
        if (type == SQLITE_NULL || type == SQLITE_TEXT) return QString();
        return QStringLiteral("kein Text");
    }
    return QString();
}

QString valueProblem(const FieldDef& field, const QVariant& value)
{
    const bool null = !value.isValid() || value.isNull();
    const int type = value.typeId();
    // Read where it stands: a rebuild checks every value of every row read
    // from the pages.
    const QString* text = type == QMetaType::QString ? static_cast<const QString*>(value.constData()) : nullptr;
    switch (field.type) {
    case FieldType::AutoInc: {
        if (type != QMetaType::LongLong) return QStringLiteral("kein Zählerwert");
        const qint64 v = value.toLongLong();
        if (v < 1 || v > 2147483647) return QStringLiteral("Zählerwert %1 außerhalb des Bereichs").arg(v);
        return QString();
    }
    case FieldType::Number:
        if (null || type == QMetaType::Double || type == QMetaType::LongLong) return QString();
        return QStringLiteral("keine Zahl");
    case FieldType::Alpha:
        if (null) return QString();
        if (!text) return QStringLiteral("kein Text");
        if (text->size() <= field.size) return QString();
        return QStringLiteral("länger als %1 Zeichen").arg(field.size);
    case FieldType::Date:
        if (null) return QString();
        if (text && text->size() == 10 && isoDate(reinterpret_cast<const char16_t*>(text->utf16()))) return QString();
        return QStringLiteral("kein Datum");
    case FieldType::Memo:
        if (null || text) return QString();
        return QStringLiteral("kein Text");
    }
    return QString();
}

void buildTableFile(fs::FileReplacement& out, const QString& hostPath, const TableDef& def,
                    const std::function<void(sqlite3*)>& fill, const std::function<void(sqlite3*)>& before, int heldTarget)
{
    openReplacement(out, hostPath, fs::FileReplacement::Form::Named, heldTarget);
    try {
        // Nobody opens the file before it is complete: it is written in one
        // transaction without waiting for the disk, and reaches the disk
        // once, when it takes its place. Its journal stays in memory: a
        // build that is killed is discarded whole, and a journal on disk
        // would only be one more file to leave behind.
        db::Connection c(out.TemporaryHostPath(), false);
        c.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        if (before) before(c.handle());
        c.exec(QStringLiteral("BEGIN"));
        db::createTable(c.handle(), def);
        fill(c.handle());
        c.exec(QStringLiteral("COMMIT"));
    } catch (const Exception& e) {
        out.Discard();
        cannotWrite(hostPath, e.Message());
    }
}

void commitReplacement(fs::FileReplacement& out, const QString& target, bool durable)
{
    if (!out.Commit(durable)) cannotWrite(target, errorText(out.Error()));
}

void writeWorkTable(const QString& hostPath, const TableDef& def, const std::function<void(sqlite3*)>& fill, bool durable)
{
    // Nothing in a work table written so needs to survive a crash, nor in
    // the one it replaces (a report, or a work table without rows): the
    // earlier one goes first, so that the new one takes a new name without
    // waiting for the disk.
    if (!durable) QFile::remove(hostPath);
    fs::FileReplacement out;
    buildTableFile(out, hostPath, def, [&](sqlite3* db) {
        db::Statement(db, QStringLiteral("PRAGMA application_id = %1").arg(db::kWorkTableMark)).step();
        fill(db);
    });
    commitReplacement(out, hostPath, durable);
}

namespace {

// Renames the table in its entries of the schema where SQLite's own rename
// fails: a damaged page elsewhere (the counter's, an index's statement)
// keeps it from rewriting the schema as a whole. The statements name the
// table as this engine writes it, quoted.
void renameInSchema(sqlite3* db, const QString& from, const QString& to)
{
    db::Statement(db, QStringLiteral("PRAGMA writable_schema=ON")).step();
    db::Statement(db, QStringLiteral("BEGIN")).step();
    try {
        std::vector<std::pair<qint64, QString>> entries;
        {
            db::Statement s(db, QStringLiteral("SELECT rowid, sql FROM sqlite_schema WHERE tbl_name = ?1 AND sql IS NOT NULL"));
            s.bind(1, from);
            while (s.step()) entries.emplace_back(s.columnInt64(0), s.column(1).toString());
        }
        db::Statement up(db, QStringLiteral("UPDATE sqlite_schema SET name = CASE WHEN type = 'table' THEN ?2 "
                                            "ELSE name END, tbl_name = ?2, sql = ?3 WHERE rowid = ?1"));
        for (auto& [rowid, sql] : entries) {
            if (!sql.contains(db::quoted(from))) throw EDBEngineError(QStringLiteral("Tabellenname nicht gefunden"));
            up.bindAll({rowid, to, sql.replace(db::quoted(from), db::quoted(to))});
            up.step();
            up.reset();
        }
        // The next statement reads the schema anew.
        qint64 version = 0;
        {
            db::Statement v(db, QStringLiteral("PRAGMA schema_version"));
            if (v.step()) version = v.columnInt64(0);
        }
        db::Statement(db, QStringLiteral("PRAGMA schema_version = %1").arg(version + 1)).step();
        db::Statement(db, QStringLiteral("COMMIT")).step();
    } catch (...) {
        run(db, QStringLiteral("ROLLBACK"));
        run(db, QStringLiteral("PRAGMA writable_schema=OFF"));
        throw;
    }
    db::Statement(db, QStringLiteral("PRAGMA writable_schema=OFF")).step();
}

// Renames the one table of a table file; false where it cannot be read or
// renamed, which leaves it as it was.
bool renameTableIn(sqlite3* db, const QString& to)
{
    try {
        QString from;
        {
            db::Statement s(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
            if (!s.step()) return false;
            from = s.column(0).toString();
            if (s.step()) return false;  // not a table file of ours
        }
        if (from == to) return true;
        if (run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(db::quoted(from), db::quoted(to))) == SQLITE_OK) return true;
        renameInSchema(db, from, to);
        // The table must still read with its new name; else it goes back.
        try {
            if (db::readTableDef(db, to)) return true;
        } catch (const Exception&) {
        }
        renameInSchema(db, to, from);
    } catch (const Exception&) {
    }
    return false;
}

// The work table's mark in a file's header bytes.
void markBytes(char* header)
{
    for (int i = 0; i < 4; ++i) header[db::kWorkTableMarkOffset + i] = char((db::kWorkTableMark >> (24 - 8 * i)) & 0xFF);
}

// Writes a file beside the target, on disk before it takes the target's place.
void writeFileOver(const QString& to, const char* data, qint64 size)
{
    fs::FileReplacement out;
    openReplacement(out, to, fs::FileReplacement::Form::Unnamed);
    if (fs::FileWrite(out.Handle(), data, size) != size) {
        const int error = errno;
        out.Discard();
        cannotWrite(to, errorText(error));
    }
    commitReplacement(out, to, true);
}

}  // namespace

void renameTableInside(const QString& file, const QString& to)
{
    try {
        db::Connection c(file, false);
        renameTableIn(c.handle(), to);
    } catch (const Exception&) {
        // A file SQLite cannot open keeps its bytes as they are.
    }
}

void writeBackup(const QByteArray& bytes, const QString& to)
{
    // Renamed and marked in a copy in memory, so that the file is written
    // once and nothing but the finished backup reaches the disk.
    if (Handle image = openImage(bytes); image.get() && renameTableIn(image.get(), db::tableNameOfFile(to))
        && run(image.get(), QStringLiteral("PRAGMA application_id = %1").arg(db::kWorkTableMark)) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (const unsigned char* data = sqlite3_serialize(image.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY)) {
            writeFileOver(to, reinterpret_cast<const char*>(data), size);
            return;
        }
    }
    QByteArray copy = bytes;
    if (copy.size() >= 100) markBytes(copy.data());
    writeFileOver(to, copy.constData(), copy.size());
}

void keepEarlier(const QString& hostPath, bool emptyNeedsNoKeeping)
{
    if (!QFileInfo::exists(hostPath)) return;
    if (emptyNeedsNoKeeping && db::isWorkTable(hostPath)) {
        try {
            db::Connection c(hostPath, true);
            db::Statement s(c.handle(), QStringLiteral("SELECT count(*) FROM %1").arg(db::quoted(db::tableNameOfFile(hostPath))));
            if (s.step() && s.columnInt64(0) == 0) return;
        } catch (const Exception&) {
        }
    }
    const QFileInfo info(hostPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString aside = info.dir().filePath(QStringLiteral("%1-%2%3").arg(info.completeBaseName()).arg(n).arg(suffix));
        if (QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-journal"))) continue;
        if (std::rename(hostPath.toLocal8Bit().constData(), aside.toLocal8Bit().constData()) != 0)
            cannotWrite(hostPath, QString::fromLocal8Bit(std::strerror(errno)));
        const QString journal = hostPath + QStringLiteral("-journal");
        if (QFileInfo::exists(journal)) std::rename(journal.toLocal8Bit().constData(), (aside + QStringLiteral("-journal")).toLocal8Bit().constData());
        // The move reaches the disk with the next name made durable in its
        // directory: the backup's, which every rebuild writes beside it.
        renameTableInside(aside, db::tableNameOfFile(aside));
        return;
    }
}

void writeErrorTable(const QString& hostPath, const std::vector<Finding>& findings)
{
    TableDef def;
    def.name = db::tableNameOfFile(hostPath);
    def.fields = {{QStringLiteral("Stufe"), FieldType::Number, 0}, {QStringLiteral("Meldung"), FieldType::Alpha, 255}};
    // A report: a crash may lose it, never a table.
    writeWorkTable(hostPath, def, [&](sqlite3* db) {
        db::Statement s(db, QStringLiteral("INSERT INTO %1 VALUES (?1, ?2)").arg(db::quoted(def.name)));
        for (const Finding& f : findings) {
            s.bindAll({double(f.level), f.text.left(255)});
            s.step();
            s.reset();
        }
    }, false);
}

}  // namespace platform::tableutil::detail

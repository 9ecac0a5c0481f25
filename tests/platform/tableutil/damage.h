#pragma once
// Table files made damaged in each way that a verification tells apart.
#include "platform/db/sqlite.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariantList>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace damage {

using platform::db::Connection;
using platform::db::Statement;

// Receipts 1..count, named "Name<n>", amount n euro.
inline void fillReceipts(const QString& path, int count)
{
    Connection c(path, false);
    c.exec(QStringLiteral("BEGIN"));
    Statement s(c.handle(), QStringLiteral("INSERT INTO bonzette (Euro, Cent, Datum, Name, Ort, Zweck, Brutto) "
                                           "VALUES (?1, 50, ?2, ?3, ?4, 'Büromaterial', ?5)"));
    for (int n = 1; n <= count; ++n) {
        s.bindAll({double(n), QStringLiteral("2024-%1-15").arg(n % 12 + 1, 2, 10, QLatin1Char('0')),
                   QStringLiteral("Name%1").arg(n), QStringLiteral("Ort%1").arg(n % 7), n + 0.5});
        s.step();
        s.reset();
    }
    c.exec(QStringLiteral("COMMIT"));
}

inline qint64 scalar(const QString& path, const QString& sql)
{
    Connection c(path, true);
    Statement s(c.handle(), sql);
    return s.step() ? s.columnInt64(0) : -1;
}

inline int rowCount(const QString& path, const QString& table = QStringLiteral("bonzette"))
{
    return int(scalar(path, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)));
}

inline QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void overwrite(const QString& path, qint64 at, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write(data);
}

// Level 1: Name_ind still holds the old name of receipt 2. The index's
// entry in the schema is taken away while the row changes, so that SQLite
// does not keep the index up to date, and then put back.
inline void staleIndex(const QString& path)
{
    QString sql;
    qint64 root = 0;
    {
        Connection c(path, false);
        Statement s(c.handle(), QStringLiteral("SELECT sql, rootpage FROM sqlite_schema WHERE name = 'Name_ind'"));
        ASSERT_TRUE(s.step());
        sql = s.column(0).toString();
        root = s.columnInt64(1);
        c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
        c.exec(QStringLiteral("DELETE FROM sqlite_schema WHERE name = 'Name_ind'"));
    }
    {
        Connection c(path, false);
        c.exec(QStringLiteral("UPDATE bonzette SET Name = 'Umbenannt' WHERE Nr = 2"));
    }
    Connection c(path, false);
    c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    Statement s(c.handle(), QStringLiteral("INSERT INTO sqlite_schema VALUES ('index', 'Name_ind', 'bonzette', ?1, ?2)"));
    s.bindAll({root, sql});
    s.step();
}

// Level 2: receipt 3 holds a text in a number field.
inline void badValue(const QString& path)
{
    Connection c(path, false);
    c.exec(QStringLiteral("UPDATE bonzette SET Euro = 'kaputt' WHERE Nr = 3"));
}

// Level 3: a leaf page of the table in the middle of the file is garbage.
inline void damagePage(const QString& path)
{
    const qint64 pageSize = scalar(path, QStringLiteral("PRAGMA page_size"));
    const qint64 page = scalar(path, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'bonzette' AND pagetype = 'leaf' "
                                                    "ORDER BY pageno LIMIT 1 OFFSET 3"));
    ASSERT_GT(page, 0);
    overwrite(path, (page - 1) * pageSize, QByteArray(64, char(0x6B)));
}

// Level 4: the file header's page size and payload fractions are wrong.
inline void damageHeader(const QString& path) { overwrite(path, 16, QByteArray("\x00\x07\x09\x09\x00\x11\x12\x13", 8)); }

// Level 4, beyond repair: the stored layout cannot be read.
inline void damageLayout(const QString& path)
{
    Connection c(path, false);
    c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    c.exec(QStringLiteral("UPDATE sqlite_schema SET sql = 'CREATE TABLE bonzette (Nr INTEGER PRIMARY' WHERE name = 'bonzette'"));
}

// Receipts 1..count with every field filled and varied, in pages of 1024
// bytes, so that the tree has interior pages below its root; every 100th
// receipt's texts fill their fields with umlauts, which takes overflow pages.
// Receipts 1001..1010 are deleted again: pages and free blocks that hold
// what the table no longer holds.
inline void fillVaried(const QString& path, int count)
{
    static const char* first[] = {"Hans", "Jürgen", "Anna", "Björn", "Eva", "Günther", "Lea"};
    static const char* towns[] = {"Kassel", "Göttingen", "Fulda", "Marburg", "Bad Hersfeld", "Eschwege"};
    static const char* purposes[] = {"Büromaterial", "Reinigung", "Fahrtkosten", "Bewirtung", "Porto", "Reparatur"};
    {
        Connection c(path, false);
        c.exec(QStringLiteral("BEGIN"));
        Statement s(c.handle(), QStringLiteral("INSERT INTO bonzette (Euro, Cent, Netto, MwSt, Datum, Vorname, Name, Zusatz, "
                                               "Stasse, PLZ, Ort, Land, Zweck, Reserve_1, Reserve_2, Worte, \"Steuer-Nr\", "
                                               "Finanzamt, Mwst_Euro, Brutto) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                               "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)"));
        for (int n = 1; n <= count; ++n) {
            const bool full = n % 100 == 0;
            const auto text = [&](const QString& t, int size) { return full ? QString(size, QChar(u'ö')) : t.left(size); };
            const double gross = n % 997 + (n % 100) / 100.0;
            const double rate = n % 3 ? 19 : 7;
            s.bindAll({double(n % 997), double(n % 100), gross / (1 + rate / 100), rate,
                       QStringLiteral("20%1-%2-%3").arg(18 + n % 7).arg(n % 12 + 1, 2, 10, QLatin1Char('0')).arg(n % 28 + 1, 2, 10, QLatin1Char('0')),
                       text(QString::fromUtf8(first[n % 7]), 40), text(QStringLiteral("Nachname%1").arg(n * 7919 % 10007), 40),
                       n % 5 ? QVariant() : QVariant(text(QStringLiteral("c/o Firma"), 40)),
                       text(QStringLiteral("Straße %1").arg(n % 150), 40), text(QStringLiteral("%1").arg(34000 + n % 999), 10),
                       text(QString::fromUtf8(towns[n % 6]), 40), text(QStringLiteral("Deutschland"), 30),
                       text(QString::fromUtf8(purposes[n % 6]), 50), QVariant(), QVariant(),
                       text(QStringLiteral("%1 Euro").arg(n % 997), 150), text(QStringLiteral("%1/%2").arg(n % 90).arg(n), 30),
                       text(QStringLiteral("Finanzamt %1").arg(QString::fromUtf8(towns[n % 5])), 40), gross - gross / (1 + rate / 100),
                       gross});
            s.step();
            s.reset();
        }
        c.exec(QStringLiteral("COMMIT"));
        c.exec(QStringLiteral("PRAGMA page_size=1024"));
        c.exec(QStringLiteral("VACUUM"));
    }
    Connection c(path, false);
    c.exec(QStringLiteral("DELETE FROM bonzette WHERE Nr BETWEEN 1001 AND 1010"));
}

inline qint64 pageSizeOf(const QString& path) { return scalar(path, QStringLiteral("PRAGMA page_size")); }

// A page replaced by garbage.
inline void overwritePage(const QString& path, qint64 page)
{
    const qint64 size = pageSizeOf(path);
    overwrite(path, (page - 1) * size, QByteArray(int(size), char(0x6B)));
}

// Another process inside a write transaction on a table: it runs `sql`
// after BEGIN IMMEDIATE and waits; with `spill` its cache is so small that
// its changes reach the file before it commits.
class Writer {
public:
    Writer(const QString& path, const char* sql, bool spill = false)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        const QByteArray file = path.toUtf8();
        child_ = fork();
        if (child_ == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(file.constData(), &db);
            platform::db::registerGerman(db);
            if (spill) sqlite3_exec(db, "PRAGMA cache_size=2", nullptr, nullptr, nullptr);
            const bool done = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
                              && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            char c = done ? 'k' : 'f';
            if (write(ready[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) _exit(2);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            _exit(0);
        }
        char c = 0;
        writing_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == 'k';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Writer() { release(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool writing() const { return writing_; }
    // Ends the transaction as a crash does: a journal it wrote stays hot.
    void kill()
    {
        if (child_ > 0) ::kill(child_, SIGKILL);
        release();
    }
    // Rolls back and ends.
    void release()
    {
        if (child_ <= 0) return;
        if (write(release_[1], "x", 1) != 1) ::kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        ::close(release_[0]);
        ::close(release_[1]);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
    bool writing_ = false;
};

// A writer killed inside its transaction, which leaves a hot journal with
// the pages as they were.
inline void killedWriter(const QString& path, const char* sql)
{
    Writer writer(path, sql, true);
    ASSERT_TRUE(writer.writing());
    writer.kill();
    QFile journal(path + QStringLiteral("-journal"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    ASSERT_NE(journal.read(1), QByteArray(1, '\0'));
}

inline void truncate(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.resize(bytes));
}

}  // namespace damage

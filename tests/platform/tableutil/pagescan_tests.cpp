// Reading records page by page, against what SQLite itself reads.
#include "platform/db/sqlite.h"
#include "platform/tableutil/pagescan.h"
#include "tests/platform/tableutil/damage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace platform::tableutil::pages;
using platform::db::Connection;
using platform::db::Statement;

namespace {

// A table of 300 rows, some with a text long enough for overflow pages,
// then rows 101..150 deleted.
QString makeFile(const QTemporaryDir& dir, int pageSize)
{
    const QString path = dir.filePath(QStringLiteral("t%1.db").arg(pageSize));
    Connection c(path, false, true);
    c.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize));
    c.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n DOUBLE, s VARCHAR(40), long TEXT(10), b)"));
    c.exec(QStringLiteral("BEGIN"));
    Statement s(c.handle(), QStringLiteral("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (int i = 1; i <= 300; ++i) {
        const QString longText = i % 10 == 0 ? QString(pageSize * 3 + i, QChar(u'ä')) : QStringLiteral("kurz");
        s.bindAll({i, i + 0.25, QStringLiteral("Zeile %1").arg(i), longText, i % 2 ? QVariant(-i * 100000) : QVariant()});
        s.step();
        s.reset();
    }
    c.exec(QStringLiteral("COMMIT"));
    c.exec(QStringLiteral("DELETE FROM t WHERE id BETWEEN 101 AND 150"));
    return path;
}

std::map<qint64, QVariantList> sqliteRows(const QString& path)
{
    std::map<qint64, QVariantList> rows;
    Connection c(path, true);
    Statement s(c.handle(), QStringLiteral("SELECT id, NULL, n, s, long, b FROM t"));
    while (s.step()) {
        QVariantList v;
        for (int i = 1; i < 6; ++i) v << s.column(i);
        rows[s.columnInt64(0)] = v;
    }
    return rows;
}

std::map<qint64, QVariantList> scannedRows(const QByteArray& bytes, int& incomplete, std::uint32_t pageSize = 0)
{
    std::map<qint64, QVariantList> rows;
    incomplete = 0;
    for (const Record& r : PageFile(bytes, pageSize).records()) {
        if (r.fieldCount != 5 || r.page == 1) continue;  // page 1: the schema's own rows
        if (!r.complete()) {
            ++incomplete;
            continue;
        }
        EXPECT_FALSE(rows.count(r.rowid)) << r.rowid;
        rows[r.rowid] = r.values;
    }
    return rows;
}

TEST(PageScanTest, ReadsEveryLiveRowAsSqliteDoesAndNoDeletedOne)
{
    QTemporaryDir dir;
    for (int size : {512, 4096, 65536}) {
        SCOPED_TRACE(size);
        const QString path = makeFile(dir, size);
        const QByteArray bytes = damage::bytes(path);
        const PageFile file(bytes);
        EXPECT_EQ(file.pageSize(), std::uint32_t(size));
        EXPECT_FALSE(file.freePages().empty());
        int incomplete = 0;
        const auto scanned = scannedRows(bytes, incomplete);
        EXPECT_EQ(incomplete, 0);
        auto expected = sqliteRows(path);
        ASSERT_EQ(expected.size(), 250u);
        for (auto& [id, v] : expected) {
            // The number column stored as an integer where it has no
            // fraction: compare by value.
            ASSERT_TRUE(scanned.count(id)) << id;
            const QVariantList& got = scanned.at(id);
            ASSERT_EQ(got.size(), 5);
            EXPECT_TRUE(got[0].isNull());
            EXPECT_DOUBLE_EQ(got[1].toDouble(), v[1].toDouble());
            EXPECT_EQ(got[2].toString(), v[2].toString());
            EXPECT_EQ(got[3].toString(), v[3].toString()) << id;
            EXPECT_EQ(got[4], v[4].isNull() ? QVariant() : QVariant(qint64(v[4].toLongLong())));
        }
        EXPECT_EQ(scanned.size(), expected.size());
    }
}

TEST(PageScanTest, WrongPageSizeFieldAndTruncatedFile)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, 4096);
    QByteArray bytes = damage::bytes(path);
    int incomplete = 0;
    const std::size_t all = scannedRows(bytes, incomplete).size();

    QByteArray wrong = bytes;
    wrong[16] = 0x04;  // 1024
    wrong[17] = 0x00;
    EXPECT_EQ(PageFile(wrong).pageSize(), 4096u);
    EXPECT_EQ(scannedRows(wrong, incomplete).size(), all);
    EXPECT_EQ(incomplete, 0);

    // A reserved-bytes field the pages were not written with: the cells
    // near a page's end and the records that nearly fill a page still read
    // whole.
    wrong = bytes;
    wrong[20] = 32;
    EXPECT_EQ(PageFile(wrong).reservedBytes(), 0u);
    EXPECT_EQ(scannedRows(wrong, incomplete).size(), all);
    EXPECT_EQ(incomplete, 0);

    // Cut inside the last page: its cells before the cut still read.
    const QByteArray cut = bytes.left(bytes.size() - 4096 + 3000);
    const auto rows = scannedRows(cut, incomplete);
    EXPECT_LT(rows.size(), all);
    EXPECT_GT(rows.size(), all - 40);
    // At a page boundary.
    EXPECT_LE(scannedRows(bytes.left(bytes.size() - 4096), incomplete).size(), all);
}

TEST(PageScanTest, BrokenOverflowChainLeavesTheFieldsBeforeIt)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, 1024);
    qint64 overflow = 0;
    {
        Connection c(path, true);
        Statement s(c.handle(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'overflow' LIMIT 1"));
        ASSERT_TRUE(s.step());
        overflow = s.columnInt64(0);
    }
    QByteArray bytes = damage::bytes(path);
    // The chain's next page number points past the file.
    bytes.replace(int((overflow - 1) * 1024), 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    int incomplete = 0;
    scannedRows(bytes, incomplete);
    EXPECT_EQ(incomplete, 1);
    for (const Record& r : PageFile(bytes).records())
        if (r.fieldCount == 5 && !r.complete()) {
            ASSERT_GE(r.values.size(), 3);
            EXPECT_EQ(r.values[2].toString(), QStringLiteral("Zeile %1").arg(r.rowid));
        }
}

TEST(PageScanTest, TheSchemaShowsItsTextEncoding)
{
    QTemporaryDir dir;
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        const QString path = dir.filePath(QLatin1String(encoding) + QStringLiteral(".db"));
        Connection c(path, false, true);
        c.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(QLatin1String(encoding)));
        c.exec(QStringLiteral("CREATE TABLE t (s VARCHAR(10))"));
        c.close();
        const QByteArray bytes = damage::bytes(path);
        const int stated = (std::uint8_t(bytes[58]) << 8) | std::uint8_t(bytes[59]);
        EXPECT_EQ(PageFile(bytes).schemaEncoding(), stated);
        QByteArray wrong = bytes;
        wrong[59] = char(stated % 3 + 1);
        EXPECT_EQ(PageFile(wrong).schemaEncoding(), stated);
    }
    EXPECT_EQ(PageFile(QByteArray(8192, 'x')).schemaEncoding(), 0);
}

TEST(PageScanTest, RecordsAndVarints)
{
    const auto varint = [](const QByteArray& b, std::uint64_t& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
        return readVarint(p, p + b.size(), v);
    };
    std::uint64_t v = 0;
    EXPECT_EQ(varint(QByteArray("\x7F", 1), v), 1);
    EXPECT_EQ(v, 127u);
    EXPECT_EQ(varint(QByteArray("\x81\x00", 2), v), 2);
    EXPECT_EQ(v, 128u);
    EXPECT_EQ(varint(QByteArray(9, char(0xFF)), v), 9);
    EXPECT_EQ(v, ~std::uint64_t(0));
    EXPECT_EQ(varint(QByteArray("\x81", 1), v), 0);  // cut off

    int fields = 0;
    QVariantList values;
    // Header of 4 bytes: NULL, 1-byte integer, text of 2 bytes; then -2 and "ok".
    const QByteArray record("\x04\x00\x01\x11\xFE" "ok", 7);
    ASSERT_TRUE(decodeRecord(record, 7, fields, values));
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(values, (QVariantList{QVariant(), qint64(-2), QStringLiteral("ok")}));
    // Only the first bytes are there: the fields that are whole, and what
    // is there of the text after them.
    QVariant cut;
    ASSERT_TRUE(decodeRecord(record.left(6), 7, fields, values, true, &cut));
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(cut, QVariant(QStringLiteral("o")));
    // A text cut inside a character ends before it.
    ASSERT_TRUE(decodeRecord(QByteArray("\x02\x11\xC3", 3), 4, fields, values, true, &cut));
    EXPECT_TRUE(values.isEmpty());
    EXPECT_FALSE(cut.isValid());
    // Reserved serial type, and a header whose values do not fill the record.
    EXPECT_FALSE(decodeRecord(QByteArray("\x02\x0A", 2), 2, fields, values));
    EXPECT_FALSE(decodeRecord(record, 8, fields, values));
    // Text that is no UTF-8 is not taken for text.
    ASSERT_TRUE(decodeRecord(QByteArray("\x02\x11\xC3\x28", 4), 4, fields, values));
    EXPECT_EQ(values[0].typeId(), QMetaType::QByteArray);
}

}  // namespace

#pragma once
// Reading the records of a table file page by page, on SQLite's documented
// file format, without SQLite: a rebuild finds the rows on leaf pages that
// the damaged tree no longer reaches. Pages on the freelist and the free
// blocks inside a page are skipped, so that nothing the table no longer
// holds comes back. The file is taken as it is: a truncated last page reads
// as far as it goes, and a wrong page-size or reserved-bytes field is
// overruled by the layout whose pages read best.
#include <QByteArray>
#include <QVariantList>
#include <cstdint>
#include <set>
#include <vector>

namespace platform::tableutil::pages {

// One record of a table leaf page.
struct Record {
    std::int64_t rowid = 0;
    std::uint32_t page = 0;
    std::uint32_t cell = 0;  // offset of the cell in its page
    // The fields the record header declares; -1 when the header cannot be
    // read. Values hold the fields that decode, from the first on.
    int fieldCount = -1;
    QVariantList values;     // NULL, qint64, double, QString or QByteArray
    bool whole = false;      // every byte of the record could be read
    // The readable start of the first text or blob field that is cut off
    // (a broken overflow chain); null when there is none.
    QVariant cut;
    bool complete() const { return fieldCount >= 0 && values.size() == fieldCount; }
};

class PageFile {
public:
    // `pageSize` 0: the size whose pages read best, the header's on a tie.
    explicit PageFile(QByteArray bytes, std::uint32_t pageSize = 0);

    std::uint32_t pageSize() const { return pageSize_; }
    // Bytes at the end of each page that hold no cells.
    std::uint32_t reservedBytes() const { return pageSize_ - usable_; }
    std::uint32_t pageCount() const { return pageCount_; }
    // The text encoding the schema's rows on the first page are written in
    // (1 UTF-8, 2 UTF-16le, 3 UTF-16be); 0 where they show none.
    int schemaEncoding() const;
    // The pages that the freelist names, as far as it can be read.
    const std::set<std::uint32_t>& freePages() const { return free_; }
    // Every record of every table leaf page that is not on the freelist,
    // page by page, in the order of the cell pointers; without `values` only
    // their row ids and field counts, which is fast.
    std::vector<Record> records(bool values = true) const;
    // The records of one page; none where it is no table leaf page.
    void pageRecords(std::uint32_t page, std::vector<Record>& out, bool values = true) const;
    // The values of a record read without them.
    void readValues(Record& record) const;

    // The page sizes a file can have.
    static const std::vector<std::uint32_t>& validSizes();

private:
    // The byte at `at` of page `page`; 0 beyond the end of the file.
    const unsigned char* page(std::uint32_t n) const;
    int plausiblePages(std::uint32_t size, std::uint32_t reserved) const;
    void readFreelist();
    bool parseCell(std::uint32_t page, std::uint32_t cell, bool values, Record& out) const;
    bool readPayload(std::uint32_t pageNo, std::uint32_t cell, std::uint64_t payload, std::uint32_t header,
                     QByteArray& out) const;

    QByteArray bytes_;
    std::uint32_t pageSize_ = 4096;
    std::uint32_t usable_ = 4096;
    std::uint32_t pageCount_ = 0;
    std::set<std::uint32_t> free_;
};

// Decodes a record of `declared` bytes of which `payload` holds the first:
// the header's serial types and as many values as those bytes hold whole;
// `cut`, where given, receives what the bytes hold of the text or blob value
// after them. False when the header cannot be read or its values do not
// fill the record.
bool decodeRecord(const QByteArray& payload, std::uint64_t declared, int& fieldCount, QVariantList& values,
                  bool withValues = true, QVariant* cut = nullptr);

// A varint at `p` of at most `end - p` bytes; the bytes used, 0 when it does
// not fit.
int readVarint(const unsigned char* p, const unsigned char* end, std::uint64_t& value);

}  // namespace platform::tableutil::pages

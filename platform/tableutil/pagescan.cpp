/*
 * Reads records straight from the bytes of a b-tree page file without any library. The constructor
 * settles the page size, taken as given or from the best-scoring candidate via plausiblePages,
 * along with the usable bytes per page, and then marks freelist pages. records visits every other
 * page. pageRecords keeps only table leaf pages and skips cells inside free blocks. parseCell
 * reads a cell's size and rowid, readPayload gathers its bytes across overflow pages, and
 * decodeRecord splits them into typed values. schemaEncoding uses page 1's rows to tell how the
 * text of the file is stored.
 */
#include "platform/tableutil/pagescan.h"

#include <QString>
#include <QUtf8StringView>
#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::tableutil::pages {

namespace {

// Only pages of this type yield records.
constexpr unsigned char kTableLeaf = 0x0D;
// Page 1 carries this many bytes of file header before its b-tree page header.
constexpr int kFileHeader = 100;

// All multi-byte fields are big-endian; be16 and be32 read 2 and 4 bytes at p without checking, so
// callers check the length first.
std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isPageType(unsigned char flag) { return flag == 0x02 || flag == 0x05 || flag == 0x0A || flag == 0x0D; }

// The bytes of a serial type's value; -1 for the two reserved types.
std::int64_t valueSize(std::uint64_t type)
{
    // From 12 on, a type takes (type - 12) / 2 bytes, so 12 and 13 hold none and 25 holds six;
    // below 12 the table gives the size.
    static const int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 12) return fixed[type];
    return std::int64_t((type - 12) / 2);
}

// size must be valueSize(type), and p must have that many bytes.
QVariant decodeValue(std::uint64_t type, const unsigned char* p, std::int64_t size)
{
    switch (type) {
    case 0: return QVariant();
    case 8: return QVariant(qint64(0));
    case 9: return QVariant(qint64(1));
    case 7: {
        std::uint64_t bits = 0;
        // The eight big-endian bytes are reassembled and copied bitwise into a double.
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    default: break;
    }
    if (type <= 6) {
        // Big-endian two's complement of 1 to 8 bytes.
        std::int64_t v = (p[0] & 0x80) ? -1 : 0;
        for (std::int64_t i = 0; i < size; ++i) v = std::int64_t((std::uint64_t(v) << 8) | p[i]);
        return QVariant(qint64(v));
    }
    const auto* chars = reinterpret_cast<const char*>(p);
    // Odd types from 13 on are read as text, even ones as blobs.
    if (type % 2 == 1 && QUtf8StringView(chars, qsizetype(size)).isValidUtf8())
        return QVariant(QString::fromUtf8(chars, qsizetype(size)));
    // A blob, or text that is no UTF-8: a field of text takes neither.
    return QVariant(QByteArray(chars, qsizetype(size)));
}

// What `size` bytes of a text or blob value cut off after them hold: text up
// to its last whole character.
QVariant cutValue(std::uint64_t type, const unsigned char* p, std::int64_t size)
{
    // Cut text is tried at its full length and up to three bytes shorter, which drops a partly
    // present multibyte character. Of five bytes whose last two begin a three-byte character, the
    // first three are kept. When none of the tried lengths is valid, the value is null; a blob
    // keeps every byte there is.
    const auto* chars = reinterpret_cast<const char*>(p);
    if (type % 2 == 1) {
        for (std::int64_t n = size; n > 0 && n > size - 4; --n)
            if (QUtf8StringView(chars, qsizetype(n)).isValidUtf8()) return QVariant(QString::fromUtf8(chars, qsizetype(n)));
        return QVariant();
    }
    return size > 0 ? QVariant(QByteArray(chars, qsizetype(size))) : QVariant();
}

}  // namespace

// Each of the first eight bytes adds its low seven bits, and reading continues while its high bit
// is set; a ninth byte adds all eight of its bits. 0x81 0x00 gives 128 and returns 2. The result
// is the number of bytes used, or 0 when end comes first.
int readVarint(const unsigned char* p, const unsigned char* end, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            value = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) return i + 1;
    }
    return 0;
}

// The header is the header's size as a varint, then one serial type per field. The header size
// plus every value size must equal declared, the payload size stated by the cell. On success
// fieldCount is the number of types. With withValues, values get one QVariant per field until the
// payload runs short, and cut receives the partial text or blob. On failure fieldCount stays -1.
bool decodeRecord(const QByteArray& payload, std::uint64_t declared, int& fieldCount, QVariantList& values, bool withValues,
                  QVariant* cut)
{
    fieldCount = -1;
    values.clear();
    if (cut) *cut = QVariant();
    const auto* start = reinterpret_cast<const unsigned char*>(payload.constData());
    const unsigned char* end = start + payload.size();
    std::uint64_t headerSize = 0;
    int n = readVarint(start, end, headerSize);
    // The header must at least hold its own size varint and lie within the bytes present.
    if (n == 0 || headerSize < std::uint64_t(n) || headerSize > std::uint64_t(payload.size())) return false;
    // Kept from record to record: a scan decodes every record of the file.
    thread_local std::vector<std::uint64_t> types;
    types.clear();
    std::uint64_t total = headerSize;
    for (const unsigned char* p = start + n; p < start + headerSize;) {
        std::uint64_t type = 0;
        const int used = readVarint(p, start + headerSize, type);
        if (used == 0 || valueSize(type) < 0) return false;
        types.push_back(type);
        total += std::uint64_t(valueSize(type));
        p += used;
    }
    // The values fill the payload exactly, or the header is not one.
    if (total != declared) return false;
    fieldCount = int(types.size());
    if (!withValues) return true;
    values.reserve(fieldCount);
    const unsigned char* p = start + headerSize;
    for (std::uint64_t type : types) {
        const std::int64_t size = valueSize(type);
        // When readPayload could not get the whole payload, the values stop at the first field not
        // fully there, and values is then shorter than fieldCount.
        if (end - p < size) {
            // The rest is not there.
            if (cut && type >= 12) *cut = cutValue(type, p, end - p);
            return true;
        }
        values << decodeValue(type, p, size);
        p += size;
    }
    return true;
}

// The candidate sizes tried when no page size is given.
const std::vector<std::uint32_t>& PageFile::validSizes()
{
    static const std::vector<std::uint32_t> sizes{512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
    return sizes;
}

PageFile::PageFile(QByteArray bytes, std::uint32_t pageSize) : bytes_(std::move(bytes))
{
    std::uint32_t stored = 0, storedReserved = 0;
    if (bytes_.size() >= kFileHeader) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes_.constData());
        // Offset 16 holds the stored page size, where 1 means 65536, and offset 20 the reserved
        // bytes per page. A file shorter than its header leaves both 0.
        stored = be16(h + 16) == 1 ? 65536 : be16(h + 16);
        storedReserved = h[20];
    }
    // A reserved-bytes field other than none is taken where the pages were
    // written so; every table of ours has none. `score`: how many pages
    // read with the layout chosen, where asked for.
    const auto reservedFor = [&](std::uint32_t size, int* score) {
        // The stored reserve is applied only where it leaves at least 480 usable bytes. With a
        // score pointer both layouts are tried, and the one reading more pages wins, with a tie
        // going to the stated one.
        const std::uint32_t stated = size - storedReserved >= 480 ? storedReserved : 0;
        if (stated == 0 && !score) return stated;
        const int withStated = plausiblePages(size, stated);
        const int withNone = stated == 0 ? withStated : plausiblePages(size, 0);
        if (score) *score = std::max(withStated, withNone);
        return withNone > withStated ? 0 : stated;
    };
    if (pageSize == 0) {
        // The size whose pages read best; the smaller one on a tie, since
        // every k-th page of a file read with k times its size reads too.
        std::int64_t best = 0;
        // The search starts from the stored size when it is a power of two in range, else from
        // 4096; this start stays when no size scores any page.
        pageSize = stored >= 512 && stored <= 65536 && (stored & (stored - 1)) == 0 ? stored : 4096;
        usable_ = pageSize - reservedFor(pageSize, nullptr);
        for (std::uint32_t s : validSizes()) {
            int score = 0;
            const std::uint32_t reserved = reservedFor(s, &score);
            // Scores are weighted by page size, so a size k times too large, which sees only every
            // k-th real page, does not win on count; requiring a strictly greater product keeps
            // the smaller size on a tie.
            if (std::int64_t(score) * s > best) {
                best = std::int64_t(score) * s;
                pageSize = s;
                usable_ = s - reserved;
            }
        }
    } else {
        usable_ = pageSize - reservedFor(pageSize, nullptr);
    }
    pageSize_ = pageSize;
    // Rounded up, so a truncated last page still counts; the readers clamp to the bytes present.
    pageCount_ = std::uint32_t((std::uint64_t(bytes_.size()) + pageSize - 1) / pageSize);
    readFreelist();
}

const unsigned char* PageFile::page(std::uint32_t n) const
{
    // Page numbers start at 1, and page 1 begins at offset 0 with its b-tree header after the file
    // header; every caller here keeps n within 1..pageCount_.
    return reinterpret_cast<const unsigned char*>(bytes_.constData()) + std::uint64_t(n - 1) * pageSize_;
}

// Pages of a size whose b-tree header and cells make sense: the cells lie
// in the content area, and the last of them (or of the free blocks) ends
// where the page does, which a page read with the wrong size never does.
int PageFile::plausiblePages(std::uint32_t size, std::uint32_t reserved) const
{
    // The file is walked in strides of size; a stride with fewer than 12 bytes left is not looked
    // at.
    const std::uint64_t length = std::uint64_t(bytes_.size());
    const std::uint32_t usable = size - reserved;
    int count = 0;
    for (std::uint64_t at = 0; at + 12 <= length; at += size) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData()) + at;
        const std::uint32_t avail = std::uint32_t(std::min<std::uint64_t>(usable, length - at));
        const std::uint32_t hdr = at == 0 ? kFileHeader : 0;
        if (hdr + 12 > avail || !isPageType(p[hdr])) continue;
        const unsigned char flag = p[hdr];
        const bool leaf = flag & 0x08;
        const std::uint32_t cells = be16(p + hdr + 3);
        std::uint32_t content = be16(p + hdr + 5);
        // A content start of 0 is read as 65536.
        if (content == 0) content = 65536;
        const std::uint32_t pointers = hdr + (leaf ? 8 : 12);
        if (pointers + 2 * cells > usable || content > usable || content < pointers + 2 * cells || p[hdr + 7] > 60)
            continue;
        // A page with no cells counts only when its content area starts at the usable end.
        if (cells == 0) {
            if (content == usable) ++count;
            continue;
        }
        std::uint32_t last = 0;
        bool sound = true;
        for (std::uint32_t i = 0; i < cells && sound; ++i) {
            if (pointers + 2 * i + 2 > avail) break;
            const std::uint32_t cell = be16(p + pointers + 2 * i);
            sound = cell >= content && cell < usable;
            if (!sound || cell >= avail) continue;
            // The cell's size, by its kind.
            const unsigned char* c = p + cell;
            const unsigned char* end = p + avail;
            std::uint64_t v = 0, payload = 0;
            std::uint64_t used = leaf ? 0 : 4;
            // The cell's end depends on the page kind. Kind 0x05 holds a 4-byte child pointer and
            // one varint. The other kinds hold a payload size, a second varint on table leaves,
            // and the payload's on-page part; when the payload exceeds maxLocal, a 4-byte overflow
            // link follows that part.
            if (flag == 0x05) {
                const int n = readVarint(c + 4, end, v);
                used += std::uint64_t(n);
                sound = n > 0;
            } else {
                const int n = readVarint(c + used, end, payload);
                sound = n > 0;
                used += std::uint64_t(n);
                if (flag == kTableLeaf) {
                    const int m = readVarint(c + used, end, v);
                    sound = sound && m > 0;
                    used += std::uint64_t(m);
                }
                const std::uint64_t maxLocal = flag == kTableLeaf ? usable - 35 : (std::uint64_t(usable - 12) * 64 / 255) - 23;
                const std::uint64_t minLocal = (std::uint64_t(usable - 12) * 32 / 255) - 23;
                std::uint64_t local = payload;
                if (payload > maxLocal) {
                    local = minLocal + (payload - minLocal) % (usable - 4);
                    if (local > maxLocal) local = minLocal;
                    local += 4;
                }
                used += local;
            }
            // With usable 4096, a table leaf cell at 3994 with one-byte varints and a 100-byte
            // payload ends at 3994 + 1 + 1 + 100 = 4096, the end this test looks for.
            last = std::max<std::uint64_t>(last, cell + used);
        }
        // At most 64 free blocks are followed, and they must ascend; their ends count like cell
        // ends.
        for (std::uint32_t block = be16(p + hdr + 1), guard = 0; sound && block != 0 && guard < 64; ++guard) {
            if (block + 4 > avail) break;
            last = std::max(last, block + be16(p + block + 2));
            const std::uint32_t next = be16(p + block);
            if (next <= block) break;
            block = next;
        }
        // A page counts only when every cell pointer lies in the content area and the furthest
        // cell or free-block end is exactly the usable end.
        if (sound && last == usable) ++count;
    }
    return count;
}

// Offset 32 of the header holds the first freelist trunk. Each trunk holds the next trunk's number
// at 0, a leaf count at 4 and the leaf page numbers from 8. Trunks and in-range leaves go into
// free_, so records skips them and readPayload refuses them in an overflow chain.
void PageFile::readFreelist()
{
    if (bytes_.size() < kFileHeader) return;
    const auto* h = reinterpret_cast<const unsigned char*>(bytes_.constData());
    std::uint32_t trunk = be32(h + 32);
    const std::uint64_t length = std::uint64_t(bytes_.size());
    // A trunk already in free_ ends the walk, so a looping chain stops.
    while (trunk >= 2 && trunk <= pageCount_ && !free_.count(trunk)) {
        const std::uint64_t at = std::uint64_t(trunk - 1) * pageSize_;
        if (at + 8 > length) break;
        free_.insert(trunk);
        const unsigned char* p = page(trunk);
        // The leaf count is capped at what fits in one trunk's usable bytes.
        const std::uint32_t leaves = std::min<std::uint32_t>(be32(p + 4), usable_ / 4 - 2);
        for (std::uint32_t i = 0; i < leaves && at + 12 + 4 * i <= length; ++i) {
            const std::uint32_t leaf = be32(p + 8 + 4 * i);
            if (leaf >= 2 && leaf <= pageCount_) free_.insert(leaf);
        }
        trunk = be32(p);
    }
}

// Every page outside the freelist is visited in file order, and pageRecords ignores all but table
// leaf pages, so rows come out in page order and, within a page, in cell-pointer order.
std::vector<Record> PageFile::records(bool withValues) const
{
    std::vector<Record> out;
    for (std::uint32_t n = 1; n <= pageCount_; ++n)
        if (!free_.count(n)) pageRecords(n, out, withValues);
    return out;
}

// The payload of a cell: the part on the page, then the overflow chain as
// far as it reads. False when any of it is missing.
bool PageFile::readPayload(std::uint32_t pageNo, std::uint32_t cell, std::uint64_t payload, std::uint32_t header,
                           QByteArray& out) const
{
    // The page keeps the payload's local bytes from cell + header, followed by the 4-byte number
    // of the first overflow page. Each overflow page holds the next page's number, then up to
    // usable_ - 4 payload bytes.
    const std::uint64_t length = std::uint64_t(bytes_.size());
    const std::uint64_t pageStart = std::uint64_t(pageNo - 1) * pageSize_;
    const std::uint32_t end = std::uint32_t(std::min<std::uint64_t>(usable_, length - pageStart));
    const std::uint64_t maxLocal = usable_ - 35;
    const std::uint64_t minLocal = (std::uint64_t(usable_ - 12) * 32 / 255) - 23;
    std::uint64_t local = payload;
    if (payload > maxLocal) {
        local = minLocal + (payload - minLocal) % (usable_ - 4);
        if (local > maxLocal) local = minLocal;
    }
    const std::uint32_t from = cell + header;
    const std::uint64_t onPage = from >= end ? 0 : std::min<std::uint64_t>(local, end - from);
    // A payload on its page alone is read where it stands.
    const char* start = reinterpret_cast<const char*>(page(pageNo)) + from;
    if (onPage == payload) {
        // fromRawData does not copy: the result points into bytes_ and is valid only while this
        // PageFile lives.
        out = QByteArray::fromRawData(start, qsizetype(onPage));
        return true;
    }
    out = QByteArray(start, qsizetype(onPage));
    // On failure out keeps the bytes read so far, which decodeRecord turns into a partial record.
    if (onPage < local) return false;
    if (from + local + 4 > end) return false;
    std::uint32_t next = be32(page(pageNo) + from + local);
    std::set<std::uint32_t> seen;
    while (std::uint64_t(out.size()) < payload) {
        // A page outside the file, on the freelist or already in this chain ends the read, so a
        // looping chain cannot run forever.
        if (next < 2 || next > pageCount_ || free_.count(next) || !seen.insert(next).second) return false;
        const std::uint64_t at = std::uint64_t(next - 1) * pageSize_;
        const std::uint64_t want = std::min<std::uint64_t>(payload - std::uint64_t(out.size()), usable_ - 4);
        if (at + 4 + want > length) return false;
        const unsigned char* p = page(next);
        // A page whose own link is no page number is no overflow page.
        const std::uint32_t after = be32(p);
        if (after != 0 && (after < 2 || after > pageCount_)) return false;
        out.append(reinterpret_cast<const char*>(p) + 4, qsizetype(want));
        next = after;
    }
    return true;
}

// Any page that is not a table leaf adds nothing, and neither does one whose pointer array
// overruns the usable area.
void PageFile::pageRecords(std::uint32_t n, std::vector<Record>& out, bool withValues) const
{
    if (n < 1 || n > pageCount_) return;
    const std::uint64_t length = std::uint64_t(bytes_.size());
    const std::uint64_t pageStart = std::uint64_t(n - 1) * pageSize_;
    const std::uint32_t avail = std::uint32_t(std::min<std::uint64_t>(usable_, length - pageStart));
    const std::uint32_t hdr = n == 1 ? kFileHeader : 0;
    if (hdr + 8 > avail) return;
    const unsigned char* p = page(n);
    if (p[hdr] != kTableLeaf) return;
    const std::uint32_t cells = be16(p + hdr + 3);
    const std::uint32_t pointers = hdr + 8;
    if (pointers + 2 * cells > usable_) return;

    // Free blocks: deleted cells whose bytes are still there.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freeBlocks;
    // Free blocks are gathered first, because a cell pointer into one refers to a deleted cell and
    // is skipped. The walk stops at a block inside the pointer array, one past the page, one that
    // does not ascend, or after usable_ / 4 steps.
    for (std::uint32_t block = be16(p + hdr + 1), guard = 0; block != 0 && guard < usable_ / 4; ++guard) {
        if (block < pointers + 2 * cells || block + 4 > avail) break;
        freeBlocks.emplace_back(block, block + be16(p + block + 2));
        const std::uint32_t next = be16(p + block);
        if (next != 0 && next <= block) break;
        block = next;
    }
    const auto isFree = [&](std::uint32_t at) {
        for (const auto& [from, to] : freeBlocks)
            if (at >= from && at < to) return true;
        return false;
    };

    for (std::uint32_t i = 0; i < cells; ++i) {
        if (pointers + 2 * i + 2 > avail) break;
        const std::uint32_t cell = be16(p + pointers + 2 * i);
        // Pointers into the pointer array or past the page are skipped without ending the loop.
        if (cell < pointers + 2 * cells || cell >= avail || isFree(cell)) continue;
        Record r;
        if (parseCell(n, cell, withValues, r)) out.push_back(std::move(r));
        continue;
    }
}

// A table leaf cell begins with the payload size and rowid varints, followed by the payload. A
// cell whose varints run off the page, or whose payload exceeds 2^31 bytes, gives no record.
// Otherwise the record is kept even when its payload is incomplete (whole false) or its header
// does not decode (fieldCount -1, no values).
bool PageFile::parseCell(std::uint32_t n, std::uint32_t cell, bool withValues, Record& r) const
{
    const std::uint64_t pageStart = std::uint64_t(n - 1) * pageSize_;
    const std::uint32_t avail = std::uint32_t(std::min<std::uint64_t>(usable_, std::uint64_t(bytes_.size()) - pageStart));
    const unsigned char* p = page(n);
    const unsigned char* end = p + avail;
    std::uint64_t payload = 0, rowid = 0;
    const int a = readVarint(p + cell, end, payload);
    if (a == 0) return false;
    const int b = readVarint(p + cell + a, end, rowid);
    if (b == 0 || payload > (std::uint64_t(1) << 31)) return false;
    r.rowid = std::int64_t(rowid);
    r.page = n;
    r.cell = cell;
    QByteArray bytes;
    r.whole = readPayload(n, cell, payload, std::uint32_t(a + b), bytes);
    if (!decodeRecord(bytes, payload, r.fieldCount, r.values, withValues, &r.cut)) r.values.clear();
    return true;
}

// Returns 1, 2 or 3 by how the first field of a five-field row spells one of "table", "index",
// "view" or "trigger". 1 means plain bytes, 2 each byte followed by a zero, and 3 each byte
// preceded by one. It returns 0 when no row matches or the file is too short.
int PageFile::schemaEncoding() const
{
    if (pageCount_ == 0 || bytes_.size() < kFileHeader + 12) return 0;
    // The schema's rows: on the first page, or on its children where it is
    // an interior page.
    std::vector<Record> rows;
    pageRecords(1, rows);
    const unsigned char* p = page(1) + kFileHeader;
    // A page 1 of type 0x05 is read as interior: each cell begins with a child page number, the
    // right-most child is at header offset 8, and rows are gathered from those children.
    if (p[0] == 0x05) {
        const std::uint32_t cells = be16(p + 3);
        for (std::uint32_t i = 0; i < cells && kFileHeader + 12 + 2 * i + 2 <= usable_; ++i) {
            const std::uint32_t cell = be16(p + 12 + 2 * i);
            if (cell + 4 <= usable_ && cell + 4 <= std::uint64_t(bytes_.size())) pageRecords(be32(page(1) + cell), rows);
        }
        pageRecords(be32(p + 8), rows);
    }
    static const QByteArray kinds[] = {"table", "index", "view", "trigger"};
    for (const Record& r : rows) {
        if (r.fieldCount != 5 || r.values.isEmpty()) continue;
        const QVariant& v = r.values[0];
        // Text and blob values are compared by the same bytes, so a spelling with zero bytes
        // matches whichever way it decoded.
        const QByteArray type = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
        for (const QByteArray& kind : kinds) {
            QByteArray le, be;
            for (char c : kind) {
                le.append(c).append('\0');
                be.append('\0').append(c);
            }
            if (type == kind) return 1;
            if (type == le) return 2;
            if (type == be) return 3;
        }
    }
    return 0;
}

void PageFile::readValues(Record& r) const
{
    // The record's stored page and cell are parsed again with values; a record whose page is out
    // of range is left as it is.
    if (r.page >= 1 && r.page <= pageCount_) parseCell(r.page, r.cell, true, r);
}

}  // namespace platform::tableutil::pages

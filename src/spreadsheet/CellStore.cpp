/*
 * Keeps the cells of all sheets as compact binary records in one shared buffer, which spills to a
 * scratch file. append adds a record; when the buffer is full or another sheet needs it, spill
 * passes it to the pool. While a sheet is filled in row order, its XML is made and compressed
 * along the way, and writeBody only adds the chunk still in the buffer. A sheet filled out of
 * order is sorted and formatted when it is written. Reading records back requires an idle pool,
 * since the pool is what brings them to the file.
 */
#include "spreadsheet/CellStore.h"

#include <sys/mman.h>
#include <QDir>
#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

// Record: row u32, column u16, kind and style u8 (kind | style << 2), width u8; then a u32 length,
// the bytes and a NUL (Number: the number as set; Text: as encoded); nothing more for Blank.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kLengthBytes = 4;
// The top bit marks a place in the buffer: buffer offset 40 is 2^63 + 40. Such locations compare
// greater than every file offset, which is right, as the buffer holds a sheet's newest records.
constexpr std::uint64_t kInMemory = std::uint64_t(1) << 63;
// Must hold the longest record whole: 8 + 4 + 131068 + 1 = 131081 bytes. The constructor checks
// this when compiling.
constexpr std::size_t kReadBufferBytes = std::size_t(1) << 20;
// Longest record: 4 bytes for each code point of the longest text, and the NUL.
constexpr std::size_t kMaxRecordBytes =
    kHeaderBytes + kLengthBytes + 4 * std::size_t(kMaxCellTextLength) + 1;
// What a sorted visit reads of a record at first: enough for most cells.
constexpr std::size_t kProbeBytes = 256;

// The kind takes the low two bits and the style the other six, so a style can be at most 63. Text
// with style 5 is packed as 2 | 5 << 2 = 22.
constexpr int kStyleShift = 2;

CellKind kindOf(char packed) {
    return CellKind(static_cast<unsigned char>(packed) & ((1 << kStyleShift) - 1));
}

std::uint8_t styleOf(char packed) {
    return std::uint8_t(static_cast<unsigned char>(packed) >> kStyleShift);
}

// Texts of any length leave the records unaligned, so values are copied out instead of being read
// through a cast pointer.
template <class T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The XML of a chunk of records of a sheet in row order.
void formatRecords(std::string_view records, std::uint32_t openRow, ByteBuffer& xml) {
    xml.reserve(records.size() * 3 + 4096);  // the XML of a typical cell is 2 to 3 times its record
    // openRow is the row the chunk before left open, so that the XML of consecutive chunks joins
    // up even when a row is cut in two.
    SheetRowsXml rows(xml, openRow);
    const char* at = records.data();
    const char* const end = at + records.size();
    while (at < end) {
        const auto row = load<std::uint32_t>(at);
        const auto column = load<std::uint16_t>(at + 4);
        const CellKind kind = kindOf(at[6]);
        const std::uint8_t style = styleOf(at[6]);
        at += kHeaderBytes;
        if (kind == CellKind::Blank) {
            // A blank has no length or bytes after its header. In strict row order no earlier
            // value of the cell exists that it would have to erase.
            continue;
        }
        const auto length = load<std::uint32_t>(at);
        at += kLengthBytes;
        rows.cell(row, column, kind, std::string_view(at, length), style);
        // Steps over the NUL as well.
        at += std::size_t(length) + 1;
    }
}

// The scratch file mapped for reading while it lives; data() null when it cannot be.
class FileMapping {
public:
    explicit FileMapping(const ScratchFile& file) {
        // An empty file cannot be mapped; data() then stays null and the caller reads record by
        // record.
        if (!file.isOpen() || file.size() == 0 || file.size() > std::uint64_t(SIZE_MAX)) {
            return;
        }
        m_size = std::size_t(file.size());
        void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, file.descriptor(), 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<const char*>(mapped);
        }
    }
    ~FileMapping() {
        if (m_data != nullptr) {
            ::munmap(const_cast<char*>(m_data), m_size);
        }
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

struct CellStore::IndexEntry {
    std::uint64_t location;  // file offset, or kInMemory + buffer offset
    std::uint32_t row;
    std::uint16_t column;
    CellKind kind;
    std::uint8_t style;
    std::uint8_t width;
};

// Reads a sheet's records in the order they were appended. Records never straddle two
// segments, since the buffer spills only whole records.
class CellStore::Reader {
public:
    Reader(const CellStore& store, const Sheet& sheet)
        : m_store(store), m_buffer(kReadBufferBytes) {
        for (const Sheet::Segment& segment : sheet.m_segments) {
            m_sources.push_back({segment.fileOffset, segment.size});
        }
        // The buffer comes last because it holds what was appended after the newest spill.
        if (store.m_bufferOwner == &sheet && !store.m_buffer.empty()) {
            m_sources.push_back({kInMemory, store.m_buffer.size()});
        }
    }

    // The next record, with the place it was read from; false at the end.
    bool next(StoredCell& cell, std::uint8_t& width, std::uint64_t& location) {
        if (!available(kHeaderBytes)) {
            return false;
        }
        // The place of the header itself: with 1000 bytes of the source read and 300 of them still
        // unread, the record begins at start + 700.
        location = m_sources[m_source].start + (m_sourceRead - (m_end - m_pos));
        const char* header = m_buffer.data() + m_pos;
        cell.row = load<std::uint32_t>(header);
        cell.column = load<std::uint16_t>(header + 4);
        cell.kind = kindOf(header[6]);
        cell.style = styleOf(header[6]);
        width = std::uint8_t(header[7]);
        cell.text = nullptr;
        cell.length = 0;
        m_pos += kHeaderBytes;
        if (cell.kind != CellKind::Blank) {
            // This may move the bytes in the buffer, so header must not be used from here on; its
            // fields are already copied.
            require(kLengthBytes);
            const auto length = load<std::uint32_t>(m_buffer.data() + m_pos);
            m_pos += kLengthBytes;
            require(std::size_t(length) + 1);
            // Points into the reader's buffer and holds only until the next call, which may move
            // or overwrite the bytes.
            cell.text = m_buffer.data() + m_pos;
            cell.length = length;
            m_pos += std::size_t(length) + 1;
        }
        return true;
    }

private:
    struct Source {
        std::uint64_t start;
        std::uint64_t size;
    };

    void require(std::size_t bytes) {
        if (!available(bytes)) {
            throw Error(QStringLiteral("The temporary file of the cells is damaged."));
        }
    }

    // At least `bytes` unread bytes of the current source in the buffer.
    bool available(std::size_t bytes) {
        while (m_end - m_pos < bytes) {
            if (m_source >= m_sources.size()) {
                return false;
            }
            const Source& source = m_sources[m_source];
            // A source must end exactly where a record ends; only then does reading go on with the
            // next one.
            if (m_sourceRead == source.size) {
                if (m_pos != m_end) {
                    return false;  // a record cut short
                }
                ++m_source;
                m_sourceRead = 0;
                continue;
            }
            // The unread start of a record moves to the front, and the next chunk is read in
            // behind it.
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
            const std::size_t chunk = std::size_t(
                std::min<std::uint64_t>(m_buffer.size() - m_end, source.size - m_sourceRead));
            m_store.readAll(m_buffer.data() + m_end, chunk, source.start + m_sourceRead);
            m_end += chunk;
            m_sourceRead += chunk;
        }
        return true;
    }

    const CellStore& m_store;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::vector<Source> m_sources;
    std::size_t m_source = 0;
    std::uint64_t m_sourceRead = 0;
};

CellStore::CellStore(std::size_t bufferBytes, int threads)
    : m_capacity(std::max<std::size_t>(bufferBytes, 1)), m_pool(m_file, threads) {
    static_assert(kReadBufferBytes >= kMaxRecordBytes);
}

CellStore::~CellStore() = default;

void CellStore::append(Sheet& sheet, std::uint32_t row, std::uint16_t column,
                       const CellContent& content, std::string_view text) {
    m_file.checkSound();
    // The buffer holds the records of one sheet at a time, so another sheet's records are spilled
    // before this one takes over. Its next chunk continues from the row its XML has reached.
    if (m_bufferOwner != &sheet) {
        spill();
        m_bufferOwner = &sheet;
        sheet.m_chunkOpenRow = sheet.m_openRow;
    }
    const bool hasText = content.kind != CellKind::Blank;
    char header[kHeaderBytes + kLengthBytes];
    std::memcpy(header, &row, 4);
    std::memcpy(header + 4, &column, 2);
    header[6] = char(std::uint8_t(content.kind) | (content.style << kStyleShift));
    header[7] = char(content.width);
    if (hasText) {
        const auto length = std::uint32_t(text.size());
        std::memcpy(header + kHeaderBytes, &length, kLengthBytes);
        m_buffer.append(header, kHeaderBytes + kLengthBytes);
        m_buffer.append(text);
        m_buffer += '\0';
    } else {
        m_buffer.append(header, kHeaderBytes);
    }

    // Counts blanks and overwritten values too; sortedIndex reserves its space by it.
    ++sheet.m_records;
    if (sheet.m_inRowOrder) {
        // The order is strict: after row 3, column 2, both row 2, column 9 and the same cell again
        // end it. A repeated cell must, because the XML of its first value may already be made.
        if (row > sheet.m_lastRow || (row == sheet.m_lastRow && column > sheet.m_lastColumn)) {
            sheet.m_lastRow = row;
            sheet.m_lastColumn = column;
            // Blanks move the last position on but open no row and do not widen the extent, as
            // formatRecords writes nothing for them.
            if (hasText) {
                sheet.m_extent.add(row, column);
                sheet.m_openRow = row;
            }
            if (content.width > 0) {
                if (sheet.m_widths.size() < column) {
                    sheet.m_widths.resize(column);
                }
                // Columns count from 1, the vector from 0.
                sheet.m_widths[column - 1] = std::max(sheet.m_widths[column - 1], content.width);
            }
        } else {
            // From now on the sheet is sorted when it is written; what was made goes.
            sheet.m_inRowOrder = false;
            // The widths go because a value that is overwritten may have been the widest;
            // columnWidths works them out from the sorted records instead. Jobs still in the pool
            // share ownership of the stream, so dropping it here does not pull it from under them.
            sheet.m_widths = {};
            sheet.m_stream.reset();
        }
    }
    // Tested after the whole record is in, so no record is split between two spills; the buffer
    // may exceed its capacity by part of a record.
    if (m_buffer.size() >= m_capacity) {
        spill();
    }
}

void CellStore::spill() {
    if (m_buffer.empty() || m_bufferOwner == nullptr) {
        return;
    }
    m_file.open();
    Sheet& sheet = *m_bufferOwner;
    // The place is reserved here, not when the pool writes, so file offsets follow the order of
    // the spills however the jobs are run.
    const std::uint64_t offset = m_file.reserve(m_buffer.size());
    auto& segments = sheet.m_segments;
    // Adjacent pieces merge: a segment at 0 with 500 bytes and a new piece at 500 become one.
    // Anything reserved in between starts a new segment.
    if (!segments.empty() && segments.back().fileOffset + segments.back().size == offset) {
        segments.back().size += m_buffer.size();
    } else {
        segments.push_back({offset, m_buffer.size()});
    }
    auto job = std::make_shared<DeflateJob>();
    job->keepRecords = true;
    job->recordsOffset = offset;
    // A sheet out of order gets a job without a format: its records are kept, but no XML is made
    // of them yet.
    if (sheet.m_inRowOrder) {
        if (!sheet.m_stream) {
            sheet.m_stream = std::make_shared<Stream>();
        }
        job->format = &formatRecords;
        job->openRow = sheet.m_chunkOpenRow;
        job->segment = &sheet.m_stream->segments.emplace_back();
        job->segmentOwner = sheet.m_stream;
        // The next chunk begins in the row this one leaves open.
        sheet.m_chunkOpenRow = sheet.m_openRow;
    }
    job->records = std::move(m_buffer);
    // The old buffer went away with the job, so appending goes on in another one from the pool.
    m_buffer = m_pool.takeBuffer(std::min(m_capacity, kReadBufferBytes) + 64);
    m_pool.submit(std::move(job));
}

std::size_t CellStore::readUpTo(char* data, std::size_t size, std::uint64_t offset) const {
    if (offset & kInMemory) {
        const std::size_t from = std::size_t(offset & ~kInMemory);
        // Clamped to what the buffer holds: 256 bytes asked for at 80 in a buffer of 100 give 20.
        const std::size_t count = std::min(size, m_buffer.size() - std::min(from, m_buffer.size()));
        std::memcpy(data, m_buffer.data() + from, count);
        return count;
    }
    return m_file.readUpTo(data, size, offset);
}

// Unlike readUpTo this does not clamp in memory: the caller may ask only for bytes that the buffer
// holds.
void CellStore::readAll(char* data, std::size_t size, std::uint64_t offset) const {
    if (offset & kInMemory) {
        std::memcpy(data, m_buffer.data() + (offset & ~kInMemory), size);
        return;
    }
    m_file.read(data, size, offset);
}

// Gives one entry for each cell that finally holds a value, by row and then column. Callers wait
// for the pool first, since the reader takes spilled records from the file.
std::vector<CellStore::IndexEntry> CellStore::sortedIndex(const Sheet& sheet) const {
    std::vector<IndexEntry> index;
    index.reserve(std::size_t(sheet.m_records));
    Reader reader(*this, sheet);
    StoredCell cell;
    std::uint8_t width;
    std::uint64_t location;
    while (reader.next(cell, width, location)) {
        index.push_back({location, cell.row, cell.column, cell.kind, cell.style, width});
    }
    // Locations grow in the order the records were set, so they decide between two values of
    // one cell: the last one set wins.
    std::sort(index.begin(), index.end(), [](const IndexEntry& a, const IndexEntry& b) {
        if (a.row != b.row) {
            return a.row < b.row;
        }
        if (a.column != b.column) {
            return a.column < b.column;
        }
        return a.location < b.location;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const bool lastOfCell = i + 1 == index.size() || index[i + 1].row != index[i].row ||
                                index[i + 1].column != index[i].column;
        // A cell set to a text and then to blank has the blank as its last record and drops out
        // altogether. Moving entries down in place works because kept never passes i.
        if (lastOfCell && index[i].kind != CellKind::Blank) {
            index[kept++] = index[i];
        }
    }
    index.resize(kept);
    return index;
}

// The text handed to visit lies in a buffer or mapping owned by this call, so visit must copy what
// it wants to keep. Blanks are not visited.
void CellStore::visitInOrder(const Sheet& sheet,
                             const std::function<void(const StoredCell&)>& visit) const {
    m_pool.waitIdle();  // the records that went to the pool are in the file
    StoredCell cell;
    if (sheet.m_inRowOrder) {
        Reader reader(*this, sheet);
        std::uint8_t width;
        std::uint64_t location;
        while (reader.next(cell, width, location)) {
            if (cell.kind != CellKind::Blank) {
                visit(cell);
            }
        }
        return;
    }
    const std::vector<IndexEntry> index = sortedIndex(sheet);
    // The records lie all over the file: read them through a mapping rather than a call each.
    const FileMapping mapping(m_file);
    std::vector<char> record(kMaxRecordBytes);
    for (const IndexEntry& entry : index) {
        cell.row = entry.row;
        cell.column = entry.column;
        cell.kind = entry.kind;
        cell.style = entry.style;
        const std::uint64_t at = entry.location + kHeaderBytes;
        // Records still in the buffer, and every record when the file could not be mapped, take
        // the reading path below.
        if (!(entry.location & kInMemory) && mapping.data() != nullptr) {
            // The length comes from the file itself, so first the length field and then the text
            // it announces must be found to lie inside the mapping before they are touched.
            if (at + kLengthBytes > mapping.size()) {
                throw Error(QStringLiteral("The temporary file of the cells is damaged."));
            }
            const auto length = load<std::uint32_t>(mapping.data() + at);
            if (at + kLengthBytes + length + 1 > mapping.size()) {
                throw Error(QStringLiteral("The temporary file of the cells is damaged."));
            }
            cell.text = mapping.data() + at + kLengthBytes;
            cell.length = length;
            visit(cell);
            continue;
        }
        // One read takes most records whole; a long text needs a second.
        const std::size_t got = readUpTo(record.data(), kProbeBytes, at);
        if (got < kLengthBytes) {
            throw Error(QStringLiteral("The temporary file of the cells is damaged."));
        }
        const auto length = load<std::uint32_t>(record.data());
        const std::size_t needed = kLengthBytes + std::size_t(length) + 1;
        // A text of 1000 bytes needs 4 + 1000 + 1 = 1005; the first read brought 256, and the
        // second fetches the other 749 behind them.
        if (needed > got) {
            readAll(record.data() + got, needed - got, at + got);
        }
        cell.text = record.data() + kLengthBytes;
        cell.length = length;
        visit(cell);
    }
}

// Leaves the sheet and its records as they are, so it can be filled further and written again.
// Waiting for the pool comes first because the pool's jobs fill in the segments that are copied
// here.
CellStore::Body CellStore::writeBody(const Sheet& sheet) {
    m_pool.waitIdle();
    m_file.open();  // the compressed pieces go there
    Body body;
    if (sheet.m_inRowOrder) {
        body.extent = sheet.m_extent;
        body.openRow = sheet.m_openRow;
        if (sheet.m_stream) {
            body.segments.assign(sheet.m_stream->segments.begin(), sheet.m_stream->segments.end());
        }
        if (m_bufferOwner == &sheet && !m_buffer.empty()) {
            // The chunk still in the buffer stays there: the sheet may yet grow.
            auto last = std::make_shared<DeflateSegment>();
            auto job = std::make_shared<DeflateJob>();
            job->records = m_buffer;
            job->format = &formatRecords;
            job->openRow = sheet.m_chunkOpenRow;
            job->segment = last.get();
            job->segmentOwner = last;
            m_pool.submit(std::move(job));
            // Only after this wait is the last segment filled in and fit to be copied.
            m_pool.waitIdle();
            m_file.checkSound();
            body.segments.push_back(*last);
        }
        return body;
    }

    // A deque, because running jobs hold pointers to their segments while more are added; a vector
    // would move them when it grows.
    auto made = std::make_shared<std::deque<DeflateSegment>>();
    const std::size_t chunkBytes = m_capacity;
    ByteBuffer xml;
    std::uint32_t openRow = 0;
    const auto submit = [&] {
        auto job = std::make_shared<DeflateJob>();
        job->xml = std::move(xml);
        // Starts the next chunk from a known empty buffer rather than from whatever the move left.
        xml = ByteBuffer();
        job->segment = &made->emplace_back();
        job->segmentOwner = made;
        m_pool.submit(std::move(job));
    };
    visitInOrder(sheet, [&](const StoredCell& cell) {
        body.extent.add(cell.row, cell.column);
        // Only openRow carries the row state from cell to cell, so a chunk may end after any cell,
        // even in the middle of a row.
        SheetRowsXml rows(xml, openRow);
        rows.cell(cell.row, cell.column, cell.kind, std::string_view(cell.text, cell.length),
                  cell.style);
        openRow = rows.openRow();
        if (xml.size() >= chunkBytes) {
            submit();
        }
    });
    // The rest that stayed below chunkBytes. A sheet without values submits nothing and gets no
    // segments.
    if (!xml.empty()) {
        submit();
    }
    m_pool.waitIdle();
    m_file.checkSound();
    body.openRow = openRow;
    body.segments.assign(made->begin(), made->end());
    return body;
}

// One width for each column, up to the last column that has one; columns without a width before it
// hold 0. For a sheet out of order only the final value of each cell counts.
std::vector<std::uint8_t> CellStore::columnWidths(const Sheet& sheet) const {
    if (sheet.m_inRowOrder) {
        return sheet.m_widths;
    }
    m_pool.waitIdle();
    std::vector<std::uint8_t> widths;
    for (const IndexEntry& entry : sortedIndex(sheet)) {
        if (entry.width > 0) {
            if (widths.size() < entry.column) {
                widths.resize(entry.column);
            }
            widths[entry.column - 1] = std::max(widths[entry.column - 1], entry.width);
        }
    }
    return widths;
}

}  // namespace vantrope

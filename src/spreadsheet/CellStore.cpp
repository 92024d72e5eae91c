#include "spreadsheet/CellStore.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/Error.h"

namespace vantrope {

namespace {

// Record: row u32, column u16, kind u8, width u8; then a double (Number) or a u32 length, the
// bytes and a NUL (Text); nothing more for Blank.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kLengthBytes = 4;
constexpr std::uint64_t kInMemory = std::uint64_t(1) << 63;
constexpr std::size_t kReadBufferBytes = std::size_t(1) << 20;
// Longest record: 4 bytes for each of the code points libxlsxwriter takes, and the NUL.
constexpr std::size_t kMaxRecordBytes =
    kHeaderBytes + kLengthBytes + 4 * std::size_t(kMaxCellTextLength) + 1;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

Error storeError(int error) {
    return Error(QStringLiteral("Could not keep the cells in a temporary file in \"%1\": %2")
                     .arg(QDir::toNativeSeparators(QDir::tempPath()), systemMessage(error)));
}

int openPrivateTemporaryFile() {
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // File systems without O_TMPFILE: a named file, unlinked at once.
    QByteArray pattern = dir + "/vantrope-cells-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw storeError(errno);
    }
    ::unlink(pattern.constData());
    return fd;
}

template <class T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

struct CellStore::IndexEntry {
    std::uint64_t location;  // file offset, or kInMemory + buffer offset
    std::uint32_t row;
    std::uint16_t column;
    CellKind kind;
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
        if (store.m_bufferOwner == &sheet && !store.m_buffer.empty()) {
            m_sources.push_back({kInMemory, store.m_buffer.size()});
        }
    }

    // The next record, with the place it was read from; false at the end.
    bool next(StoredCell& cell, std::uint8_t& width, std::uint64_t& location) {
        if (!available(kHeaderBytes)) {
            return false;
        }
        location = m_sources[m_source].start + (m_sourceRead - (m_end - m_pos));
        const char* header = m_buffer.data() + m_pos;
        cell.row = load<std::uint32_t>(header);
        cell.column = load<std::uint16_t>(header + 4);
        cell.kind = CellKind(header[6]);
        width = std::uint8_t(header[7]);
        cell.number = 0;
        cell.text = nullptr;
        m_pos += kHeaderBytes;
        if (cell.kind == CellKind::Number) {
            require(sizeof(double));
            cell.number = load<double>(m_buffer.data() + m_pos);
            m_pos += sizeof(double);
        } else if (cell.kind == CellKind::Text) {
            require(kLengthBytes);
            const auto length = load<std::uint32_t>(m_buffer.data() + m_pos);
            m_pos += kLengthBytes;
            require(std::size_t(length) + 1);
            cell.text = m_buffer.data() + m_pos;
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
            if (m_sourceRead == source.size) {
                if (m_pos != m_end) {
                    return false;  // a record cut short
                }
                ++m_source;
                m_sourceRead = 0;
                continue;
            }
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

CellStore::CellStore(std::size_t bufferBytes) : m_capacity(std::max<std::size_t>(bufferBytes, 1)) {
    static_assert(kReadBufferBytes >= kMaxRecordBytes);
}

CellStore::~CellStore() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void CellStore::append(Sheet& sheet, std::uint32_t row, std::uint16_t column,
                       const CellContent& content, std::string_view text) {
    if (m_bufferOwner != &sheet) {
        spill();
        m_bufferOwner = &sheet;
    }
    const std::size_t mark = m_buffer.size();
    put(m_buffer, row);
    put(m_buffer, column);
    put(m_buffer, std::uint8_t(content.kind));
    put(m_buffer, content.width);
    if (content.kind == CellKind::Number) {
        put(m_buffer, content.number);
    } else if (content.kind == CellKind::Text) {
        put(m_buffer, std::uint32_t(text.size()));
        m_buffer.append(text);
        m_buffer += '\0';
    }
    if (m_buffer.size() > m_capacity) {
        // Spill what came before, keep this record (alone it may exceed the buffer).
        std::string record = m_buffer.substr(mark);
        m_buffer.resize(mark);
        spill();  // on failure the new record is dropped, the earlier ones stay
        m_buffer = std::move(record);
        if (m_buffer.size() > m_capacity) {
            spill();
        }
    }

    ++sheet.m_records;
    if (sheet.m_inRowOrder) {
        if (row > sheet.m_lastRow || (row == sheet.m_lastRow && column > sheet.m_lastColumn)) {
            sheet.m_lastRow = row;
            sheet.m_lastColumn = column;
            if (content.width > 0) {
                if (sheet.m_widths.size() < column) {
                    sheet.m_widths.resize(column);
                }
                sheet.m_widths[column - 1] = std::max(sheet.m_widths[column - 1], content.width);
            }
        } else {
            sheet.m_inRowOrder = false;
            sheet.m_widths = {};
        }
    }
}

void CellStore::spill() {
    if (m_buffer.empty() || m_bufferOwner == nullptr) {
        return;
    }
    if (m_fd < 0) {
        m_fd = openPrivateTemporaryFile();
    }
    writeAll(m_buffer.data(), m_buffer.size(), m_fileSize);
    auto& segments = m_bufferOwner->m_segments;
    if (!segments.empty() && segments.back().fileOffset + segments.back().size == m_fileSize) {
        segments.back().size += m_buffer.size();
    } else {
        segments.push_back({m_fileSize, m_buffer.size()});
    }
    m_fileSize += m_buffer.size();
    m_buffer.clear();
    if (m_buffer.capacity() > 2 * m_capacity) {
        m_buffer.shrink_to_fit();  // after a record larger than the buffer
    }
}

void CellStore::writeAll(const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw storeError(errno);
        }
        data += written;
        size -= std::size_t(written);
        offset += std::uint64_t(written);
    }
}

void CellStore::readAll(char* data, std::size_t size, std::uint64_t offset) const {
    if (offset & kInMemory) {
        std::memcpy(data, m_buffer.data() + (offset & ~kInMemory), size);
        return;
    }
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, data, size, off_t(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            throw storeError(got < 0 ? errno : EIO);
        }
        data += got;
        size -= std::size_t(got);
        offset += std::uint64_t(got);
    }
}

std::vector<CellStore::IndexEntry> CellStore::sortedIndex(const Sheet& sheet) const {
    std::vector<IndexEntry> index;
    index.reserve(std::size_t(sheet.m_records));
    Reader reader(*this, sheet);
    StoredCell cell;
    std::uint8_t width;
    std::uint64_t location;
    while (reader.next(cell, width, location)) {
        index.push_back({location, cell.row, cell.column, cell.kind, width});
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
        if (lastOfCell && index[i].kind != CellKind::Blank) {
            index[kept++] = index[i];
        }
    }
    index.resize(kept);
    return index;
}

void CellStore::visitInOrder(const Sheet& sheet,
                             const std::function<void(const StoredCell&)>& visit) const {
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
    std::vector<char> record(kMaxRecordBytes);
    for (const IndexEntry& entry : sortedIndex(sheet)) {
        cell.row = entry.row;
        cell.column = entry.column;
        cell.kind = entry.kind;
        cell.number = 0;
        cell.text = nullptr;
        if (entry.kind == CellKind::Number) {
            readAll(record.data(), sizeof(double), entry.location + kHeaderBytes);
            cell.number = load<double>(record.data());
        } else {
            readAll(record.data(), kLengthBytes, entry.location + kHeaderBytes);
            const auto length = load<std::uint32_t>(record.data());
            readAll(record.data(), std::size_t(length) + 1,
                    entry.location + kHeaderBytes + kLengthBytes);
            cell.text = record.data();
        }
        visit(cell);
    }
}

std::vector<std::uint8_t> CellStore::columnWidths(const Sheet& sheet) const {
    if (sheet.m_inRowOrder) {
        return sheet.m_widths;
    }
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

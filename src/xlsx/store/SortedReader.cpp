#include "xlsx/store/SortedReader.h"

#include <sys/mman.h>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/RecordFormat.h"

namespace vantrope {

namespace {

// What a visit reads of a record outside the mapping at first: enough for most cells.
constexpr std::size_t kProbeBytes = 256;

// A part of the scratch file mapped for reading while it lives; data() null when it cannot be.
class PartMapping {
public:
    PartMapping(const ScratchFile& file, int part) {
        const std::uint64_t size = file.isOpen() ? file.partSize(part) : 0;
        if (size == 0 || size > std::uint64_t(SIZE_MAX)) {
            return;
        }
        m_size = std::size_t(size);
        void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, file.descriptor(part), 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<const char*>(mapped);
        }
    }
    ~PartMapping() {
        if (m_data != nullptr) {
            ::munmap(const_cast<char*>(m_data), m_size);
        }
    }
    PartMapping(const PartMapping&) = delete;
    PartMapping& operator=(const PartMapping&) = delete;

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

SortedReader::SortedReader(const RecordLog& log, const RecordLog::Sheet& sheet) : m_log(log) {
    m_index.reserve(std::size_t(sheet.recordCount()));
    RecordLog::Reader reader(log, sheet);
    CellRecord cell;
    std::uint8_t width;
    RecordLog::Location location;
    while (reader.next(cell, width, location)) {
        m_index.push_back({location, cell.row, cell.column, cell.kind, cell.style, width});
    }
    // The index is in the order the records were set, which a stable sort keeps between two
    // values of one cell: the last one set wins. (Their locations do not say: threads reserve
    // in parts of the file of their own.)
    std::stable_sort(m_index.begin(), m_index.end(), [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_index.size(); ++i) {
        const bool lastOfCell = i + 1 == m_index.size() || m_index[i + 1].row != m_index[i].row ||
                                m_index[i + 1].column != m_index[i].column;
        if (lastOfCell && m_index[i].kind != CellKind::Blank) {
            m_index[kept++] = m_index[i];
        }
    }
    m_index.resize(kept);
}

void SortedReader::visit(const std::function<void(const CellRecord&)>& visit) const {
    // The records lie all over the file: read them through a mapping rather than a call each.
    const ScratchFile& file = m_log.file();
    std::vector<std::unique_ptr<PartMapping>> mappings;
    for (int part = 0; part < ScratchFile::kParts; ++part) {
        mappings.push_back(std::make_unique<PartMapping>(file, part));
    }
    std::vector<char> record(record::kMaxBytes);
    CellRecord cell;
    for (const Entry& entry : m_index) {
        cell.row = entry.row;
        cell.column = entry.column;
        cell.kind = entry.kind;
        cell.style = entry.style;
        const RecordLog::Location at = entry.location + record::kHeaderBytes;
        const PartMapping* const mapping =
            RecordLog::isInMemory(entry.location)
                ? nullptr
                : mappings[std::size_t(ScratchFile::partOf(at))].get();
        if (mapping != nullptr && mapping->data() != nullptr) {
            const std::uint64_t inPart = file.place(at).offset;
            if (inPart + record::kLengthBytes > mapping->size()) {
                record::throwDamaged();
            }
            const std::uint32_t length = record::readLength(mapping->data() + inPart);
            if (inPart + record::kLengthBytes + length + 1 > mapping->size()) {
                record::throwDamaged();
            }
            cell.text = mapping->data() + inPart + record::kLengthBytes;
            cell.length = length;
            visit(cell);
            continue;
        }
        // One read takes most records whole; a long text needs a second.
        const std::size_t got = m_log.readUpTo(record.data(), kProbeBytes, at);
        if (got < record::kLengthBytes) {
            record::throwDamaged();
        }
        const std::uint32_t length = record::readLength(record.data());
        const std::size_t needed = record::kLengthBytes + std::size_t(length) + 1;
        if (needed > got) {
            m_log.readAll(record.data() + got, needed - got, at + got);
        }
        cell.text = record.data() + record::kLengthBytes;
        cell.length = length;
        visit(cell);
    }
}

std::vector<std::uint8_t> SortedReader::columnWidths() const {
    std::vector<std::uint8_t> widths;
    for (const Entry& entry : m_index) {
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

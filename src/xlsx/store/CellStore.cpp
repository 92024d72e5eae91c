#include "xlsx/store/CellStore.h"

#include "xlsx/store/SortedReader.h"

namespace vantrope {

CellStore::CellStore(std::size_t bufferBytes, int threads, std::uint32_t styleBase)
    : m_log(m_file, m_pool, bufferBytes),
      m_streamer(m_log, m_file, m_pool, styleBase),
      m_pool(m_file, threads) {}

CellStore::~CellStore() = default;

void CellStore::append(Sheet& sheet, std::uint32_t row, std::uint16_t column,
                       const CellContent& content, std::string_view text) {
    m_file.checkSound();
    if (m_filling != &sheet) {
        spill();
        m_filling = &sheet;
        m_log.startFilling(sheet.m_records);
        sheet.m_stream.startChunk();
    }
    m_log.append(row, column, content, text);
    sheet.m_stream.add(row, column, content.kind != CellKind::Blank, content.width);
    if (m_log.isFull()) {
        spill();
    }
}

void CellStore::spill() {
    RecordLog::Chunk chunk = m_log.spill();
    if (chunk.records.empty()) {
        return;
    }
    if (m_filling->m_stream.isInRowOrder()) {
        m_streamer.stream(m_filling->m_stream, std::move(chunk));
    } else {
        m_log.keepInBackground(std::move(chunk));
    }
}

namespace {

// Many ranges fill at once, so each holds less than the one buffer of the sheets; but not much
// less: each chunk is a job for the pool, and the smaller the chunks, the more often the filling
// threads wait on the pool's threads.
std::size_t rangeBufferBytes(std::size_t storeBufferBytes) {
    return std::max<std::size_t>(storeBufferBytes / 2, 1);
}

}  // namespace

CellStore::RowBlock::RowBlock(CellStore& store, SpillGate* firstSpill)
    : m_store(store),
      m_log(store.m_file, store.m_pool, rangeBufferBytes(store.m_log.bufferBytes())),
      m_firstSpill(firstSpill) {
    m_log.startFilling(m_records);
    m_stream.startChunk();
}

void CellStore::RowBlock::spill() {
    if (m_firstSpill != nullptr) {
        m_firstSpill->waitOpen();
        m_firstSpill = nullptr;
    }
    RecordLog::Chunk chunk = m_log.spill();
    if (chunk.records.empty()) {
        return;
    }
    if (m_stream.isInRowOrder()) {
        m_store.m_streamer.streamHere(m_stream, std::move(chunk),
                                      m_store.m_fillingRowBlocks.load(std::memory_order_relaxed));
    } else {
        m_log.keepInBackground(std::move(chunk));
    }
}

void CellStore::RowBlock::startFilling() {
    m_filling = true;
    m_store.m_fillingRowBlocks.fetch_add(1, std::memory_order_relaxed);
}

void CellStore::RowBlock::stopFilling() {
    if (m_filling) {
        m_filling = false;
        m_store.m_fillingRowBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

void CellStore::RowBlock::finish() {
    stopFilling();  // also when the last spill fails
    spill();
    m_log.giveBackBuffer();
}

CellStore::RowBlock::~RowBlock() {
    stopFilling();  // a range whose filling failed before it finished
}

std::unique_ptr<CellStore::RowBlock> CellStore::startRowBlock(SpillGate* firstSpill) {
    m_file.open();  // here, once: the ranges' threads only reserve their parts of it
    return std::unique_ptr<RowBlock>(new RowBlock(*this, firstSpill));
}

void CellStore::joinRowBlock(Sheet& sheet, RowBlock& range) {
    m_file.checkSound();
    if (m_filling == &sheet) {
        spill();  // the sheet's own records so far come first
    }
    RecordLog::appendSpilled(sheet.m_records, range.m_records);
    m_streamer.join(sheet.m_stream, range.m_stream);
}

void CellStore::visitInOrder(const Sheet& sheet,
                             const std::function<void(const StoredCell&)>& visit) const {
    m_pool.waitIdle();  // the records that went to the pool are in the file
    if (!sheet.m_stream.isInRowOrder()) {
        SortedReader(m_log, sheet.m_records).visit(visit);
        return;
    }
    RecordLog::Reader reader(m_log, sheet.m_records);
    CellRecord cell;
    std::uint8_t width;
    RecordLog::Location location;
    while (reader.next(cell, width, location)) {
        if (cell.kind != CellKind::Blank) {
            visit(cell);
        }
    }
}

std::vector<std::uint8_t> CellStore::columnWidths(const Sheet& sheet) const {
    if (sheet.m_stream.isInRowOrder()) {
        return sheet.m_stream.widths();
    }
    m_pool.waitIdle();
    return SortedReader(m_log, sheet.m_records).columnWidths();
}

SheetExtent CellStore::extent(const Sheet& sheet) const {
    if (sheet.m_stream.isInRowOrder()) {
        return sheet.m_stream.extent();
    }
    SheetExtent extent;
    visitInOrder(sheet, [&extent](const StoredCell& cell) { extent.add(cell.row, cell.column); });
    return extent;
}

CellStore::Body CellStore::writeBody(const Sheet& sheet) {
    m_pool.waitIdle();
    m_file.open();  // the compressed pieces go there
    if (sheet.m_stream.isInRowOrder()) {
        return m_streamer.collect(sheet.m_stream, m_log.buffered(sheet.m_records));
    }
    const SortedReader cells(m_log, sheet.m_records);
    return m_streamer.collectSorted(cells, m_log.bufferBytes());
}

}  // namespace vantrope

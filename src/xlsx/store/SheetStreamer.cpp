#include "xlsx/store/SheetStreamer.h"

#include "xlsx/bytes/CellStoreError.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/SortedReader.h"
#include "xlsx/zip/ChunkDeflater.h"

namespace vantrope {

namespace {

// A chunk as small as a header row or a closing tag does not wait for room in the pool.
constexpr std::size_t kSmallJobBytes = 16 * 1024;

// The XML of a chunk of records is made and compressed a slice of about this size at a time,
// the slices one piece, so that it is still in the processor's cache when it is compressed and
// a workspace holds a slice rather than the XML of a whole chunk (two to three times its
// records, which took a few megabytes for every processor).
constexpr std::size_t kXmlSliceBytes = 256 * 1024;

// The compressed piece put together in the workspace, then put in the scratch file.
DeflateSegment keepPiece(JobPool::Workspace& workspace, std::uint64_t rawSize, std::uint32_t crc,
                         ScratchFile& file) {
    const ByteBuffer& compressed = workspace.compressed;
    const std::uint64_t offset = file.reserve(compressed.size());
    file.write(compressed.data(), compressed.size(), offset);
    return {offset, compressed.size(), rawSize, crc};
}

DeflateSegment compressPiece(std::string_view xml, JobPool::Workspace& workspace,
                             ScratchFile& file) {
    workspace.compressed.clear();
    workspace.deflater().compress(xml, false, workspace.compressed);
    return keepPiece(workspace, xml.size(), crc32Of(xml), file);
}

// The piece of a chunk of records of a sheet in row order; openRow as the XML before left it.
// Its slices are compressed as one piece.
DeflateSegment compressRecords(std::string_view records, std::uint32_t openRow,
                               std::uint32_t styleBase, JobPool::Workspace& workspace,
                               ScratchFile& file) {
    ByteBuffer& xml = workspace.xml;
    xml.clear();
    workspace.compressed.clear();
    std::uint64_t rawSize = 0;
    std::uint32_t crc = 0;
    ChunkDeflater& deflater = workspace.deflater();
    deflater.startPiece();
    const auto compressSlice = [&](bool last) {
        deflater.compressPart(xml.view(), last, workspace.compressed);
        crc = crc32Of(xml.view(), crc);
        rawSize += xml.size();
        xml.clear();
    };
    // One writer for the whole chunk, so that its row digits carry over from slice to slice.
    SheetRowsXml rows(xml, openRow, styleBase);
    const char* at = records.data();
    const char* const end = at + records.size();
    CellRecord cell;
    while (at < end) {
        at = record::read(at, cell);
        if (cell.kind != CellKind::Blank) {
            rows.cell(cell.row, cell.column, cell.kind, std::string_view(cell.text, cell.length),
                      cell.style);
            if (xml.size() >= kXmlSliceBytes) {
                compressSlice(false);
            }
        }
    }
    compressSlice(true);  // also for a chunk without XML, whose piece is empty
    return keepPiece(workspace, rawSize, crc, file);
}

}  // namespace

void SheetStream::leaveRowOrder() {
    // Sorted when it is written: what was made goes (jobs still under way finish unheeded).
    m_inRowOrder = false;
    m_widths = {};
    m_pieces.clear();
}

SheetStreamer::SheetStreamer(RecordLog& log, ScratchFile& file, JobPool& pool,
                             std::uint32_t styleBase)
    : m_log(log), m_file(file), m_pool(pool), m_styleBase(styleBase) {}

std::uint32_t SheetStreamer::takeChunkOpenRow(SheetStream& sheet) {
    const std::uint32_t openRow = sheet.m_chunkOpenRow;
    sheet.m_chunkOpenRow = sheet.m_openRow;
    return openRow;
}

void SheetStreamer::stream(SheetStream& sheet, RecordLog::Chunk chunk) {
    const std::uint32_t openRow = takeChunkOpenRow(sheet);
    sheet.m_pieces.emplace(sheet.m_nextSequence++, submitRecords(std::move(chunk), true, openRow));
}

void SheetStreamer::streamHere(SheetStream& sheet, RecordLog::Chunk chunk, int busyElsewhere) {
    std::shared_future<DeflateSegment> made;
    JobPool::Job job = recordsJob(std::move(chunk), true, takeChunkOpenRow(sheet), made);
    m_pool.submitOrRunHere(std::move(job), busyElsewhere);
    sheet.m_pieces.emplace(sheet.m_nextSequence++, std::move(made));
}

void SheetStreamer::join(SheetStream& sheet, const SheetStream& range) {
    if (!sheet.m_inRowOrder) {
        return;
    }
    if (range.m_lastRow == 0) {
        return;  // no cell
    }
    if (!range.m_inRowOrder || range.m_firstRow <= sheet.m_lastRow) {
        sheet.leaveRowOrder();
        return;
    }
    // Each range's XML was made as if no row were open before it.
    if (sheet.m_openRow != 0 && !range.m_extent.isEmpty()) {
        ByteBuffer closing;
        closing.append("</row>");
        // Too small to be worth a pool thread's waking: every range but the first has one.
        sheet.m_pieces.emplace(sheet.m_nextSequence++, compressHere(std::move(closing)));
    }
    for (const auto& [sequence, piece] : range.m_pieces) {
        sheet.m_pieces.emplace(sheet.m_nextSequence++, piece);
    }
    if (!range.m_extent.isEmpty()) {
        sheet.m_extent.add(range.m_extent.firstRow, range.m_extent.firstColumn);
        sheet.m_extent.add(range.m_extent.lastRow, range.m_extent.lastColumn);
        sheet.m_openRow = range.m_openRow;
    }
    if (sheet.m_widths.size() < range.m_widths.size()) {
        sheet.m_widths.resize(range.m_widths.size());
    }
    for (std::size_t column = 0; column < range.m_widths.size(); ++column) {
        sheet.m_widths[column] = std::max(sheet.m_widths[column], range.m_widths[column]);
    }
    if (sheet.m_lastRow == 0) {
        sheet.m_firstRow = range.m_firstRow;
    }
    sheet.m_lastRow = range.m_lastRow;
    sheet.m_lastColumn = range.m_lastColumn;
    sheet.m_chunkOpenRow = sheet.m_openRow;
}

JobPool::Job SheetStreamer::recordsJob(RecordLog::Chunk chunk, bool keep, std::uint32_t openRow,
                                       std::shared_future<DeflateSegment>& made) {
    std::promise<DeflateSegment> piece;
    made = piece.get_future().share();
    return JobPool::Job([this, chunk = std::move(chunk), keep, openRow,
                         piece = std::move(piece)](JobPool::Workspace& workspace) mutable {
        if (keep) {
            m_log.keep(chunk);
        }
        const DeflateSegment made =
            compressRecords(chunk.records, openRow, m_styleBase, workspace, m_file);
        m_pool.recycle(std::move(chunk.records));
        piece.set_value(made);
    });
}

std::shared_future<DeflateSegment> SheetStreamer::submitRecords(RecordLog::Chunk chunk, bool keep,
                                                                std::uint32_t openRow) {
    std::shared_future<DeflateSegment> made;
    const bool small = chunk.records.size() <= kSmallJobBytes;
    m_pool.submit(recordsJob(std::move(chunk), keep, openRow, made), small);
    return made;
}

JobPool::Job SheetStreamer::xmlJob(ByteBuffer xml, std::shared_future<DeflateSegment>& made) {
    std::promise<DeflateSegment> piece;
    made = piece.get_future().share();
    return JobPool::Job([this, xml = std::move(xml),
                         piece = std::move(piece)](JobPool::Workspace& workspace) mutable {
        piece.set_value(compressPiece(xml.view(), workspace, m_file));
    });
}

std::shared_future<DeflateSegment> SheetStreamer::submitXml(ByteBuffer xml) {
    std::shared_future<DeflateSegment> made;
    const bool small = xml.size() <= kSmallJobBytes;
    m_pool.submit(xmlJob(std::move(xml), made), small);
    return made;
}

std::shared_future<DeflateSegment> SheetStreamer::compressHere(ByteBuffer xml) {
    std::shared_future<DeflateSegment> made;
    JobPool::Job job = xmlJob(std::move(xml), made);
    try {
        m_pool.runHere(job);
    } catch (const CellStoreError&) {
        // Stuck in the scratch file, as a pool job's failure: the next check reports it.
    }
    return made;
}

std::vector<DeflateSegment> SheetStreamer::await(
    const std::vector<std::shared_future<DeflateSegment>>& pieces) {
    for (const auto& piece : pieces) {
        piece.wait();
    }
    // A job that failed left no piece, only its failure in the scratch file.
    m_file.checkSound();
    std::vector<DeflateSegment> segments;
    segments.reserve(pieces.size());
    for (const auto& piece : pieces) {
        segments.push_back(piece.get());
    }
    return segments;
}

SheetBody SheetStreamer::collect(const SheetStream& sheet, std::string_view buffered) {
    std::vector<std::shared_future<DeflateSegment>> pieces;
    pieces.reserve(sheet.m_pieces.size() + 1);
    for (const auto& [sequence, piece] : sheet.m_pieces) {
        pieces.push_back(piece);
    }
    if (!buffered.empty()) {
        pieces.push_back(submitRecords({std::string(buffered), 0}, false, sheet.m_chunkOpenRow));
    }
    SheetBody body;
    body.segments = await(pieces);
    body.extent = sheet.m_extent;
    body.openRow = sheet.m_openRow;
    return body;
}

SheetBody SheetStreamer::collectSorted(const SortedReader& cells, std::size_t chunkBytes) {
    SheetBody body;
    std::vector<std::shared_future<DeflateSegment>> pieces;
    ByteBuffer xml;
    // One writer for the whole sheet, so that its row digits carry over from cell to cell; a
    // chunk handed on leaves it writing into the same, emptied, buffer.
    SheetRowsXml rows(xml, 0, m_styleBase);
    cells.visit([&](const CellRecord& cell) {
        body.extent.add(cell.row, cell.column);
        rows.cell(cell.row, cell.column, cell.kind, std::string_view(cell.text, cell.length),
                  cell.style);
        if (xml.size() >= chunkBytes) {
            pieces.push_back(submitXml(std::move(xml)));
            xml = ByteBuffer();
        }
    });
    if (!xml.empty()) {
        pieces.push_back(submitXml(std::move(xml)));
    }
    body.segments = await(pieces);
    body.openRow = rows.openRow();
    return body;
}

}  // namespace vantrope

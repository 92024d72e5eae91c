/*
 * Carries out what callers do to one worksheet: naming it, filling cells, joining rows filled
 * elsewhere and setting its layout. A cell value is checked for position, encoded into a
 * CellContent, and passed through cell_storing::store to the application's cell store. The text
 * and encoding buffers belong to the application and are reused by all its sheets, so sheets of
 * one application cannot be filled through setCell from several threads at once. Layout calls only
 * record settings, which WorkbookImpl::describe passes on for writing.
 */
#include "spreadsheet/Worksheet.h"

#include <algorithm>

#include "core/Error.h"
#include "spreadsheet/CellStoring.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/SheetRowBlock.h"
#include "spreadsheet/SpreadsheetModel.h"
#include "xlsx/values/CellContent.h"
#include "xlsx/values/Utf8.h"

namespace vantrope {

using cell_storing::checkCell;
using cell_storing::kMaxRow;

namespace {

void checkRow(int row) {
    if (row < 1 || row > kMaxRow) {
        throw Error(QStringLiteral("There is no row %1 in a worksheet, which has rows 1 to "
                                   "1,048,576.")
                        .arg(row));
    }
}

}  // namespace

// Expects a status that means failure, since anything but TooLong gets the second message. That
// one is for texts that fit until escaped: 32,767 characters of which one is a NUL grow to 32,773,
// as the NUL becomes the seven characters of "_x0000_".
void cell_storing::throwTooLong(CellContent::Status status) {
    if (status == CellContent::Status::TooLong) {
        throw Error(
            QStringLiteral("The text is longer than the 32,767 characters a cell can hold."));
    }
    throw Error(
        QStringLiteral("The text is too long to be stored: its special characters, "
                       "written out in the file's escaped form, take it past 32,767 "
                       "characters."));
}

// An empty sheet name leaves the sheet out of the message. The numbers are turned into strings in
// the longer form because the arg call that fills several places at once takes only strings.
void cell_storing::throwOutside(int row, int column, const QString& sheet) {
    const QString cell = sheet.isEmpty()
                             ? QStringLiteral("The cell at row %1, column %2").arg(row).arg(column)
                             : QStringLiteral("The cell at row %1, column %2 of sheet \"%3\"")
                                   .arg(QString::number(row), QString::number(column), sheet);
    throw Error(cell + QStringLiteral(" lies outside the worksheet, which has rows 1 to "
                                      "1,048,576 and columns 1 to 16,384."));
}

Worksheet::Worksheet(std::unique_ptr<WorksheetImpl> impl) : m_impl(std::move(impl)) {}

Worksheet::~Worksheet() = default;

WorksheetImpl& Worksheet::impl() const {
    return *m_impl;
}

void WorksheetImpl::reportDeleted() const {
    throw Error(QStringLiteral("The worksheet \"%1\" has been deleted.").arg(name));
}

// A deleted sheet keeps its name in the impl, which is how the message can still give it.
QString Worksheet::name() const {
    if (m_impl->isDeleted) {
        throw Error(QStringLiteral("The worksheet \"%1\" has been deleted.").arg(m_impl->name));
    }
    return m_impl->name;
}

void Worksheet::setName(const QString& name) {
    m_impl->checkChangeable();
    // Setting the identical name does nothing and skips the checks below.
    if (name == m_impl->name) {
        return;
    }
    if (const auto problem = sheetNameProblem(name)) {
        throw Error(*problem);
    }
    // Passing this sheet as the exception lets it change only the case of its name, such as "data"
    // to "Data".
    if (m_impl->workbook.isNameTaken(name, this)) {
        throw Error(
            QStringLiteral("The sheet name \"%1\" is already taken in this workbook (names are "
                           "compared without regard to case).")
                .arg(name));
    }
    // The old name must go first. For "data" to "Data" both have the same key, so releasing after
    // taking would remove the entry just made and leave the sheet's name free for others.
    m_impl->workbook.releaseName(m_impl->name);
    m_impl->workbook.takeName(name, *this);
    m_impl->name = name;
}

void Worksheet::activate() {
    m_impl->checkChangeable();
    m_impl->workbook.active = this;
}

void Worksheet::setCell(int row, int column, std::string_view utf8Text) {
    setCell(row, column, utf8Text, ValueKind::Unknown);
}

void Worksheet::setCell(int row, int column, const QString& text) {
    setCell(row, column, text, ValueKind::Unknown);
}

// Converts into the application's buffer, which keeps its capacity between calls, so filling many
// cells does not allocate for each. The view passed on is valid only until the next text is
// converted.
void Worksheet::setCell(int row, int column, const QString& text, ValueKind kind) {
    std::string& utf8 = m_impl->workbook.application.utf8;
    utf8.clear();
    appendUtf8(text, utf8);
    setCell(row, column, std::string_view(utf8), kind);
}

void Worksheet::setCell(int row, int column, std::string_view utf8Text, ValueKind kind) {
    // The position is checked before anything is encoded or stored, so a refused cell leaves the
    // sheet as it was.
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellValue(utf8Text, kind, application.encoded);
    store(row, column, content, utf8Text);
}

void Worksheet::setCell(int row, int column, double number) {
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellNumber(number, application.encoded);
    // Numbers have no source text to pass along, hence the empty view.
    store(row, column, content, {});
}

void Worksheet::setIntegerCell(int row, int column, std::int64_t integer) {
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellInteger(integer, application.encoded);
    store(row, column, content, {});
}

void Worksheet::store(int row, int column, CellContent& content, std::string_view utf8Text) {
    ApplicationImpl& application = m_impl->workbook.application;
    // The lambda is the last step: it receives the row and column in the store's narrower types
    // and the content to keep, and appends them to this sheet's cells.
    cell_storing::store(
        m_impl->workbook, m_impl.get(), row, column, content, utf8Text, application.encoded,
        [&](std::uint32_t r, std::uint16_t c, const CellContent& stored, std::string_view text) {
            application.store.append(m_impl->cells, r, c, stored, text);
        });
}

void Worksheet::joinRowBlock(SheetRowBlock& range) {
    m_impl->checkChangeable();
    const SheetRowBlockImpl& rows = range.impl();
    // Compared by address, so the block must come from this very workbook.
    if (&rows.workbook != &m_impl->workbook) {
        throw Error(QStringLiteral("The rows were filled for another workbook."));
    }
    // Styled as a new sheet's, before the sheet was chosen: this sheet's must be the same there.
    const bool header = rows.lowestRow == 1 && m_impl->autoFilter;
    // Only the block's first row is known to matter here, not its last. For a block starting at
    // row 5, a bold row 1 is no obstacle, but a bold row 7 refuses it even if the block holds no
    // cells there.
    if (header || std::any_of(m_impl->boldRows.begin(), m_impl->boldRows.end(),
                              [&](std::uint32_t row) { return row >= rows.lowestRow; })) {
        throw Error(QStringLiteral("The rows from row %1 on were filled without the header "
                                   "style that the worksheet \"%2\" gives them.")
                        .arg(rows.lowestRow)
                        .arg(m_impl->name));
    }
    m_impl->workbook.application.store.joinRowBlock(m_impl->cells, *rows.cells);
}

void Worksheet::setRowBold(int row) {
    m_impl->checkChangeable();
    checkRow(row);
    auto& rows = m_impl->boldRows;
    // Each row is listed once however often it is made bold, and lastBoldRow stays the highest of
    // them whatever order they come in.
    if (std::find(rows.begin(), rows.end(), std::uint32_t(row)) == rows.end()) {
        rows.push_back(std::uint32_t(row));
        m_impl->lastBoldRow = std::max(m_impl->lastBoldRow, std::uint32_t(row));
    }
}

void Worksheet::freezePanes(int rows) {
    m_impl->checkChangeable();
    // Zero is not a row and would fail checkRow, but here it means that nothing is frozen.
    if (rows != 0) {
        checkRow(rows);
    }
    m_impl->frozenRows = std::uint32_t(rows);
}

void Worksheet::autoFilter() {
    m_impl->checkChangeable();
    m_impl->autoFilter = true;
}

void Worksheet::autoFitColumns() {
    m_impl->checkChangeable();
    ApplicationImpl& application = m_impl->workbook.application;
    // The widths are a snapshot taken now. They are stored before the flag is set, so a failure
    // while measuring a sheet not yet fitted leaves it unfitted.
    m_impl->fittedWidths = application.store.columnWidths(m_impl->cells);
    m_impl->isFitted = true;
}

}  // namespace vantrope

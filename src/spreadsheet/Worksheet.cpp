#include "spreadsheet/Worksheet.h"

#include <algorithm>

#include "core/Error.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/SpreadsheetModel.h"
#include "xlsx/CellContent.h"
#include "xlsx/CellStyle.h"

namespace vantrope {

namespace {

constexpr int kMaxRow = 1'048'576;
constexpr int kMaxColumn = 16'384;

void checkRow(int row) {
    if (row < 1 || row > kMaxRow) {
        throw Error(QStringLiteral("There is no row %1 in a worksheet, which has rows 1 to "
                                   "1,048,576.")
                        .arg(row));
    }
}

[[noreturn]] void throwTooLong(int row, int column, CellContent::Status status,
                               const QString& sheet) {
    if (status == CellContent::Status::TooLong) {
        throw Error(QStringLiteral("The text for the cell at row %1, column %2 of sheet "
                                   "\"%3\" is longer than the 32,767 characters a cell can "
                                   "hold.")
                        .arg(QString::number(row), QString::number(column), sheet));
    }
    throw Error(QStringLiteral("The text for the cell at row %1, column %2 of sheet "
                               "\"%3\" is too long to be stored: its special characters, "
                               "written out in the file's escaped form, take it past "
                               "32,767 characters.")
                    .arg(QString::number(row), QString::number(column), sheet));
}

[[noreturn]] void throwOutside(int row, int column, const QString& sheet) {
    throw Error(QStringLiteral("The cell at row %1, column %2 of sheet \"%3\" lies outside "
                               "the worksheet, which has rows 1 to 1,048,576 and columns 1 to "
                               "16,384.")
                    .arg(QString::number(row), QString::number(column), sheet));
}

// Throws for a deleted sheet, a workbook that cannot change, or a cell outside the sheet.
inline void checkCell(const WorksheetImpl& sheet, int row, int column) {
    sheet.checkChangeable();
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) [[unlikely]] {
        throwOutside(row, column, sheet.name);
    }
}

}  // namespace

Worksheet::Worksheet(std::unique_ptr<WorksheetImpl> impl) : m_impl(std::move(impl)) {}

Worksheet::~Worksheet() = default;

WorksheetImpl& Worksheet::impl() const {
    return *m_impl;
}

void WorksheetImpl::reportDeleted() const {
    throw Error(QStringLiteral("The worksheet \"%1\" has been deleted.").arg(name));
}

QString Worksheet::name() const {
    if (m_impl->isDeleted) {
        throw Error(QStringLiteral("The worksheet \"%1\" has been deleted.").arg(m_impl->name));
    }
    return m_impl->name;
}

void Worksheet::setName(const QString& name) {
    m_impl->checkChangeable();
    if (name == m_impl->name) {
        return;
    }
    if (const auto problem = sheetNameProblem(name)) {
        throw Error(*problem);
    }
    if (m_impl->workbook.isNameTaken(name, this)) {
        throw Error(
            QStringLiteral("The sheet name \"%1\" is already taken in this workbook (names are "
                           "compared without regard to case).")
                .arg(name));
    }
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

void Worksheet::setCell(int row, int column, const QString& text, ValueKind kind) {
    std::string& utf8 = m_impl->workbook.application.utf8;
    utf8.clear();
    appendUtf8(text, utf8);
    setCell(row, column, std::string_view(utf8), kind);
}

void Worksheet::setCell(int row, int column, std::string_view utf8Text, ValueKind kind) {
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellValue(utf8Text, kind, application.encoded);
    store(row, column, content, utf8Text);
}

void Worksheet::setCell(int row, int column, double number) {
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellNumber(number, application.encoded);
    store(row, column, content, {});
}

void Worksheet::setIntegerCell(int row, int column, std::int64_t integer) {
    checkCell(*m_impl, row, column);
    ApplicationImpl& application = m_impl->workbook.application;
    CellContent content = encodeCellInteger(integer, application.encoded);
    store(row, column, content, {});
}

void Worksheet::store(int row, int column, CellContent& content, std::string_view utf8Text) {
    if (content.status != CellContent::Status::Ok) [[unlikely]] {
        throwTooLong(row, column, content.status, m_impl->name);
    }
    const std::vector<std::uint32_t>& boldRows = m_impl->boldRows;
    const bool bold =
        std::uint32_t(row) <= m_impl->lastBoldRow &&
        std::find(boldRows.begin(), boldRows.end(), std::uint32_t(row)) != boldRows.end();
    content.style = cellStyle(content.numberFormat, bold);
    ApplicationImpl& application = m_impl->workbook.application;
    // A number is kept as it was set, unless it had to be written anew (a date, a double).
    const std::string_view text = content.kind == CellKind::Number && application.encoded.empty()
                                      ? utf8Text
                                      : std::string_view(application.encoded);
    application.store.append(m_impl->cells, std::uint32_t(row), std::uint16_t(column), content,
                             text);
}

void Worksheet::setRowBold(int row) {
    m_impl->checkChangeable();
    checkRow(row);
    auto& rows = m_impl->boldRows;
    if (std::find(rows.begin(), rows.end(), std::uint32_t(row)) == rows.end()) {
        rows.push_back(std::uint32_t(row));
        m_impl->lastBoldRow = std::max(m_impl->lastBoldRow, std::uint32_t(row));
    }
}

void Worksheet::freezePanes(int rows) {
    m_impl->checkChangeable();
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
    m_impl->fittedWidths = application.store.columnWidths(m_impl->cells);
    m_impl->isFitted = true;
}

}  // namespace vantrope

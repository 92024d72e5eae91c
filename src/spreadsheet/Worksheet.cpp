#include "spreadsheet/Worksheet.h"

#include "shell/Error.h"
#include "spreadsheet/CellContent.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/SpreadsheetModel.h"

namespace vantrope {

namespace {

constexpr int kMaxRow = 1'048'576;
constexpr int kMaxColumn = 16'384;

}  // namespace

Worksheet::Worksheet(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Worksheet::~Worksheet() = default;

Worksheet::Impl& Worksheet::impl() const {
    return *m_impl;
}

void Worksheet::Impl::checkChangeable() const {
    if (isDeleted) {
        throw Error(QStringLiteral("The worksheet \"%1\" has been deleted.").arg(name));
    }
    workbook.checkChangeable();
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
    m_impl->name = name;
}

void Worksheet::activate() {
    m_impl->checkChangeable();
    m_impl->workbook.active = this;
}

void Worksheet::setCell(int row, int column, std::string_view utf8Text) {
    m_impl->checkChangeable();
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        throw Error(QStringLiteral("The cell at row %1, column %2 of sheet \"%3\" lies outside "
                                   "the worksheet, which has rows 1 to 1,048,576 and columns 1 to "
                                   "16,384.")
                        .arg(QString::number(row), QString::number(column), m_impl->name));
    }
    Application::Impl& application = m_impl->workbook.application;
    const CellContent content = encodeCellText(utf8Text, application.encoded);
    switch (content.status) {
        case CellContent::Status::Ok:
            break;
        case CellContent::Status::TooLong:
            throw Error(QStringLiteral("The text for the cell at row %1, column %2 of sheet "
                                       "\"%3\" is longer than the 32,767 characters a cell can "
                                       "hold.")
                            .arg(QString::number(row), QString::number(column), m_impl->name));
        case CellContent::Status::EncodedTooLong:
            throw Error(QStringLiteral("The text for the cell at row %1, column %2 of sheet "
                                       "\"%3\" is too long to be stored: its special characters, "
                                       "written out in the file's escaped form, take it past "
                                       "32,767 characters.")
                            .arg(QString::number(row), QString::number(column), m_impl->name));
    }
    application.store.append(
        m_impl->cells, std::uint32_t(row), std::uint16_t(column), content,
        content.kind == CellKind::Number ? utf8Text : std::string_view(application.encoded));
}

void Worksheet::setCell(int row, int column, const QString& text) {
    std::string& utf8 = m_impl->workbook.application.utf8;
    utf8.clear();
    appendUtf8(text, utf8);
    setCell(row, column, std::string_view(utf8));
}

void Worksheet::autoFitColumns() {
    m_impl->checkChangeable();
    Application::Impl& application = m_impl->workbook.application;
    m_impl->fittedWidths = application.store.columnWidths(m_impl->cells);
    m_impl->isFitted = true;
}

}  // namespace vantrope

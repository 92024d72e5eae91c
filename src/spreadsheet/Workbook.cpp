/*
 * Creates a workbook with its first sheets and keeps the tab list, the name index and the active
 * sheet in step while sheets come and go. Workbook is a thin front over WorkbookImpl, which is
 * also what it hands out as the worksheet list. Adding and removing call checkChangeable before
 * touching anything, then update the list, the index and the active pointer together. For writing,
 * describe gathers the sheets into a description that points into them.
 */
#include "spreadsheet/Workbook.h"

#include <algorithm>

#include "core/Error.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/SheetRowBlock.h"
#include "spreadsheet/SpreadsheetModel.h"
#include "spreadsheet/Worksheet.h"
#include "xlsx/existing/ExistingWorkbook.h"

namespace vantrope {

namespace {

constexpr int kSheetsOfNewWorkbook = 3;

}  // namespace

// Sheets are owned through unique_ptr, so the raw pointers kept in the name index and in active
// stay good when the vector grows and moves its elements.
Workbook::Workbook(std::unique_ptr<WorkbookImpl> impl) : m_impl(std::move(impl)) {
    for (int n = 1; n <= kSheetsOfNewWorkbook; ++n) {
        m_impl->sheets.push_back(m_impl->newSheet(QStringLiteral("Sheet%1").arg(n)));
        m_impl->takeName(m_impl->sheets.back()->impl().name, *m_impl->sheets.back());
    }
    m_impl->active = m_impl->sheets.front().get();
}

Workbook::~Workbook() = default;

WorksheetList& Workbook::worksheets() {
    return *m_impl;
}

Worksheet& Workbook::activeSheet() {
    return *m_impl->active;
}

bool Workbook::hasSheetNamed(const QString& name, const Worksheet* except) const {
    return m_impl->isNameTaken(name, except);
}

// The block is bound to this workbook, and Worksheet::joinRowBlock refuses it for a sheet of
// another. Its cells come from the application's store, the same one the sheets append to.
std::unique_ptr<SheetRowBlock> Workbook::startRowBlock(SpillGate* firstSpill) {
    m_impl->checkChangeable();
    auto rows = std::make_unique<SheetRowBlockImpl>(*m_impl);
    rows->cells = m_impl->application.store.startRowBlock(firstSpill);
    return std::make_unique<SheetRowBlock>(std::move(rows));
}

WorkbookImpl& Workbook::impl() const {
    return *m_impl;
}

// Sorts the sheets of the workbook being extended by what happens to their names, with zero-based
// positions. With old sheets A, B and C of which B is replaced, replacedOldSheets holds B at 1,
// and keptOldSheets holds A at 0 and C at 2. Without a workbook to extend both stay empty.
WorkbookImpl::WorkbookImpl(ApplicationImpl& application) : application(application) {
    if (const ExistingWorkbook* old = application.options.extending.get()) {
        const QStringList names = old->sheetNames();
        for (int position = 0; position < names.size(); ++position) {
            const QString key = sheetNameKey(names[position]);
            (old->replacedSheets().contains(names[position]) ? replacedOldSheets : keptOldSheets)
                .insert(key, position);
        }
    }
}

std::unique_ptr<Worksheet> WorkbookImpl::newSheet(QString name) {
    return std::make_unique<Worksheet>(std::make_unique<WorksheetImpl>(*this, std::move(name)));
}

// Positions count from 1, so item and remove subtract 1 only after this check has passed.
void WorkbookImpl::checkPosition(int position) const {
    if (position < 1 || position > count()) {
        throw Error(QStringLiteral("There is no worksheet at position %1; the workbook has %2.")
                        .arg(position)
                        .arg(count()));
    }
}

// The description holds pointers to the styles, cells and widths, so this workbook must outlive it
// and stay unchanged while it is in use.
WorkbookDescription WorkbookImpl::describe(std::time_t creationTime) const {
    WorkbookDescription description;
    description.creationTime = creationTime;
    description.styles = &application.styles;
    description.extending = application.options.extending.get();
    description.sheets.reserve(sheets.size());
    for (const auto& sheet : sheets) {
        const WorksheetImpl& inside = sheet->impl();
        if (sheet.get() == active) {
            // Read before the push_back below, so the size is the index this sheet is about to
            // get.
            description.activeSheet = description.sheets.size();
        }
        // The last value is the position of the old sheet whose place this one takes, or -1 when
        // no replaced sheet has its name. Unfitted sheets pass null instead of their widths.
        description.sheets.push_back({inside.name, &inside.cells, inside.frozenRows,
                                      inside.isFitted ? &inside.fittedWidths : nullptr,
                                      inside.autoFilter,
                                      replacedOldSheets.value(sheetNameKey(inside.name), -1)});
    }
    return description;
}

void WorkbookImpl::reportHandedOver() {
    throw Error(
        QStringLiteral("The workbook has already been handed over to be shown; it "
                       "can no longer be changed."));
}

Worksheet& WorkbookImpl::item(int position) {
    checkPosition(position);
    return *sheets[std::size_t(position - 1)];
}

// The exception covers only sheets in the tabs, so that a sheet does not clash with itself. A name
// held by a kept old sheet counts as taken whoever asks.
bool WorkbookImpl::isNameTaken(const QString& name, const Worksheet* except) const {
    const QString key = sheetNameKey(name);
    const auto holder = sheetsByName.constFind(key);
    return (holder != sheetsByName.cend() && *holder != except) || keptOldSheets.contains(key);
}

void WorkbookImpl::takeName(const QString& name, const Worksheet& sheet) {
    sheetsByName.insert(sheetNameKey(name), &sheet);
}

void WorkbookImpl::releaseName(const QString& name) {
    sheetsByName.remove(sheetNameKey(name));
}

// With Sheet1 and Sheet3 left, the count gives 3, which is taken, so the new sheet becomes Sheet4.
// It also becomes the active sheet.
Worksheet& WorkbookImpl::insertNewSheet(std::vector<std::unique_ptr<Worksheet>>::iterator before) {
    // Numbered on from the sheet count, past every number a sheet's name already uses.
    int number = count() + 1;
    while (isNameTaken(QStringLiteral("Sheet%1").arg(number), nullptr)) {
        ++number;
    }
    // The iterator passed in is no longer valid after the insertion, so the new sheet is reached
    // through the one insert returns.
    Worksheet* added =
        sheets.insert(before, newSheet(QStringLiteral("Sheet%1").arg(number)))->get();
    takeName(added->impl().name, *added);
    active = added;
    return *added;
}

// Compares addresses, not names, so a sheet of another workbook or one already removed is refused
// even if its name matches a tab.
std::vector<std::unique_ptr<Worksheet>>::iterator WorkbookImpl::positionOf(const Worksheet& sheet) {
    const auto at = std::find_if(sheets.begin(), sheets.end(),
                                 [&](const auto& each) { return each.get() == &sheet; });
    if (at == sheets.end()) {
        throw Error(
            QStringLiteral("The worksheet \"%1\" is not in this workbook.").arg(sheet.impl().name));
    }
    return at;
}

Worksheet& WorkbookImpl::add() {
    checkChangeable();
    // The new sheet goes directly before the active one.
    return insertNewSheet(positionOf(*active));
}

Worksheet& WorkbookImpl::addAfter(Worksheet& sheet) {
    checkChangeable();
    return insertNewSheet(positionOf(sheet) + 1);
}

void WorkbookImpl::remove(int position) {
    checkChangeable();
    checkPosition(position);
    if (count() == 1) {
        throw Error(QStringLiteral(
            "The only worksheet of a workbook cannot be deleted: a workbook must contain at least "
            "one worksheet."));
    }
    const auto at = sheets.begin() + (position - 1);
    if (at->get() == active) {
        // As Excel does: the next sheet becomes active, or the one before for the last sheet.
        active = (at + 1 != sheets.end() ? at + 1 : at - 1)->get();
    }
    releaseName((*at)->impl().name);
    (*at)->impl().isDeleted = true;
    // The sheet object moves to the deleted list instead of being destroyed, so references callers
    // still hold stay valid and calls on it can report the deletion. The erase then drops only the
    // emptied slot.
    deleted.push_back(std::move(*at));
    sheets.erase(at);
}

}  // namespace vantrope

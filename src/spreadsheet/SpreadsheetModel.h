#pragma once

// The inside of an application, its workbooks and their sheets (private to this folder).

#include <QHash>
#include <QString>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/HandOff.h"
#include "spreadsheet/ApplicationOptions.h"
#include "spreadsheet/WorkbookList.h"
#include "spreadsheet/WorksheetList.h"
#include "xlsx/WorkbookDescription.h"
#include "xlsx/store/CellStore.h"

namespace vantrope {

class Workbook;
class Worksheet;
class Yielder;

struct ApplicationImpl final : WorkbookList {
    ApplicationImpl(std::unique_ptr<HandOff> handOff, Yielder* waitYield,
                    ApplicationOptions options);

    Workbook& add() override;
    int count() const override { return int(workbooks.size()); }

    // Throws Error while a workbook is being written. Inline: asked for every cell.
    void checkChangeable() const {
        if (writing) [[unlikely]] {
            reportWriting();
        }
    }
    [[noreturn]] static void reportWriting();
    void writeAndHandOver(const Workbook& workbook);

    std::unique_ptr<HandOff> handOff;
    Yielder* waitYield;
    ApplicationOptions options;
    CellStyles styles;  // of options.dateFormats
    CellStore store;    // before the workbooks: their sheets refer to it
    std::vector<std::unique_ptr<Workbook>> workbooks;
    bool visible = false;
    bool writing = false;
    std::string encoded;  // scratch space for cell texts
    std::string utf8;
};

struct WorkbookImpl final : WorksheetList {
    explicit WorkbookImpl(ApplicationImpl& application);

    int count() const override { return int(sheets.size()); }
    Worksheet& item(int position) override;
    Worksheet& add() override;
    Worksheet& addAfter(Worksheet& sheet) override;
    void remove(int position) override;

    // Throws Error once the workbook has been handed over, or while one is being written.
    // Inline: asked for every cell.
    void checkChangeable() const {
        if (isHandedOver) [[unlikely]] {
            reportHandedOver();
        }
        application.checkChangeable();
    }
    [[noreturn]] static void reportHandedOver();
    // Whether a sheet other than `except` has the name, as sheet names compare.
    bool isNameTaken(const QString& name, const Worksheet* except) const;
    // The sheet in the tabs now named `name`, as sheet names compare, is `sheet` from now on.
    void takeName(const QString& name, const Worksheet& sheet);
    void releaseName(const QString& name);
    std::unique_ptr<Worksheet> newSheet(QString name);
    // A new sheet named as Excel names one, made active, placed before `before` (end: last).
    Worksheet& insertNewSheet(std::vector<std::unique_ptr<Worksheet>>::iterator before);
    // Where the sheet stands in the tabs; throws for a sheet not (or no longer) in them.
    std::vector<std::unique_ptr<Worksheet>>::iterator positionOf(const Worksheet& sheet);
    void checkPosition(int position) const;
    // What the file writer needs of this workbook; refers to the sheets, so valid while they
    // do not change.
    WorkbookDescription describe(std::time_t creationTime) const;

    ApplicationImpl& application;
    std::vector<std::unique_ptr<Worksheet>> sheets;  // tab order
    // Deleted sheets stay until the workbook goes, so that a reference to one fails cleanly.
    std::vector<std::unique_ptr<Worksheet>> deleted;
    Worksheet* active = nullptr;
    // The sheets in the tabs by the key of their names: a workbook of thousands of sheets
    // looks a name up without going through them.
    QHash<QString, const Worksheet*> sheetsByName;
    // The sheets of the workbook it extends, by the keys of their names: kept ones (their names
    // taken), and those a new sheet of the same name replaces, with their places.
    QHash<QString, int> keptOldSheets;
    QHash<QString, int> replacedOldSheets;
    bool isHandedOver = false;  // written and handed over: later changes would be lost
};

struct WorksheetImpl {
    WorksheetImpl(WorkbookImpl& workbook, QString name)
        : workbook(workbook), name(std::move(name)) {}

    // Throws Error for a deleted sheet, or when the workbook cannot be changed. Inline: asked
    // for every cell.
    void checkChangeable() const {
        if (isDeleted) [[unlikely]] {
            reportDeleted();
        }
        workbook.checkChangeable();
    }
    [[noreturn]] void reportDeleted() const;

    WorkbookImpl& workbook;
    QString name;
    bool isDeleted = false;
    CellStore::Sheet cells;
    bool isFitted = false;
    std::vector<std::uint8_t> fittedWidths;  // index 0 is column 1; 0: not fitted
    std::vector<std::uint32_t> boldRows;     // the header row, typically: a few at most
    std::uint32_t lastBoldRow = 0;           // below it no row needs looking up
    std::uint32_t frozenRows = 0;
    bool autoFilter = false;
};

struct SheetRowBlockImpl {
    explicit SheetRowBlockImpl(const WorkbookImpl& workbook) : workbook(workbook) {}
    void store(int row, int column, CellContent& content, std::string_view utf8Text);

    const WorkbookImpl& workbook;
    std::unique_ptr<CellStore::RowBlock> cells;
    std::uint32_t lowestRow = std::numeric_limits<std::uint32_t>::max();  // of the cells so far
    std::string encoded;  // scratch space for cell texts, this range's own
};

}  // namespace vantrope

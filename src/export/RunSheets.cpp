/*
 * Keeps the names of a run's sheets apart. The ticked tables' own names are collected first,
 * made-up names are then tested against them, and numbering goes on per base name. Both stores use
 * sheetNameKey, so names with equal keys count as one.
 */
#include "export/RunSheets.h"

#include <algorithm>

#include "export/ExportPorts.h"
#include "export/SheetNaming.h"
#include "spreadsheet/SheetNameRules.h"

namespace vantrope {

void RunSheets::keepExportedNamesFree(const ExportTableList& list, int positions) {
    for (int position = 1; position <= positions; ++position) {
        try {
            if (!list.isTicked(position)) {
                continue;
            }
            const QString name = list.text(position);
            if (isOwnSheetName(name)) {
                m_exportedNames.insert(sheetNameKey(name));
            }
        } catch (...) {
            continue;
        }
    }
}

bool RunSheets::isTaken(const QString& name, bool madeUp, Workbook& workbook,
                        const Worksheet* sheet) const {
    // A table's own name skips the second test, as it would find itself there.
    return SheetNameExists(name, workbook, sheet) ||
           (madeUp && m_exportedNames.contains(sheetNameKey(name)));
}

int RunSheets::firstNumber(const QString& base) const {
    // An unknown base yields 0, raised to 1 here, so keepNextNumber need not store a 1.
    return std::max(1, m_nextNumbers.value(sheetNameKey(base)));
}

void RunSheets::keepNextNumber(const QString& base, int number) {
    if (number > 1) {
        m_nextNumbers.insert(sheetNameKey(base), number);
    }
}

}  // namespace vantrope

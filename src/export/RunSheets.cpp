#include "export/RunSheets.h"

#include <algorithm>

#include "export/ExportPorts.h"
#include "export/SheetNaming.h"
#include "spreadsheet/SheetNameRules.h"

namespace vantrope {

void RunSheets::keepListedNamesFree(const ExportTableList& list, int positions) {
    for (int position = 1; position <= positions; ++position) {
        try {
            const QString name = cleanSheetName(list.text(position));
            if (name.size() <= kMaxSheetNameLength) {
                m_listedNames.insert(sheetNameKey(name));
            }
        } catch (...) {
            continue;
        }
    }
}

bool RunSheets::isTaken(const QString& name, const QString& ownName, Workbook& workbook,
                        const Worksheet* sheet) const {
    return SheetNameExists(name, workbook, sheet) ||
           (name != ownName && m_listedNames.contains(sheetNameKey(name)));
}

int RunSheets::firstNumber(const QString& base) const {
    return std::max(2, m_nextNumbers.value(sheetNameKey(base)));
}

void RunSheets::keepNextNumber(const QString& base, int number) {
    if (number > 2) {
        m_nextNumbers.insert(sheetNameKey(base), number);
    }
}

}  // namespace vantrope

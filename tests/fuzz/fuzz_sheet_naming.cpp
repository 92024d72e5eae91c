// Table names become sheet names: SafeSheetName's result keeps the naming rules it promises,
// and a fresh workbook takes it exactly when the sheet-name rules allow it.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/Error.h"
#include "export/SheetNaming.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using fuzz::require;
using fuzz::shown;

namespace {

// Characters no sheet name may hold wherever they stand, as a table name may well hold them.
bool holdsRefusedCharacter(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (QStringLiteral(":\\/?*'").contains(c) || c.unicode() < 0x20 || c.unicode() == 0xFFFE ||
            c.unicode() == 0xFFFF) {
            return true;
        }
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

void checkSafeSheetName(const QString& name, const QString& safe) {
    QString withoutBrackets = name;
    withoutBrackets.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const QString detail = shown(name) + QStringLiteral(" gave ") + shown(safe);

    require(!safe.contains(QLatin1Char('[')) && !safe.contains(QLatin1Char(']')),
            "a safe sheet name holds no square bracket", detail);
    require(safe.size() <= kMaxSheetNameLength, "a safe sheet name has at most 31 characters",
            detail);
    require(withoutBrackets.startsWith(safe), "a safe sheet name is the start of the name", detail);
    if (withoutBrackets.size() <= kMaxSheetNameLength) {
        require(safe == withoutBrackets, "a short name only loses its brackets", detail);
    } else {
        // One fewer only where the 31st unit would be half of a character.
        require(safe.size() == kMaxSheetNameLength ||
                    (safe.size() == kMaxSheetNameLength - 1 &&
                     withoutBrackets.at(kMaxSheetNameLength - 1).isHighSurrogate()),
                "a long name is cut to 31 characters", detail);
    }
    require(SafeSheetName(safe) == safe, "a safe sheet name is its own safe name", detail);
}

void checkRename(const QString& name, const QString& safe) {
    Application application(makeFileHandOff(QStringLiteral("/nonexistent/fuzz.xlsx")));
    Workbook& workbook = application.workbooks().add();
    WorksheetList& sheets = workbook.worksheets();
    Worksheet& first = sheets.item(1);
    const QString detail = shown(name) + QStringLiteral(" gave ") + shown(safe);

    const bool clash = sameSheetName(safe, QStringLiteral("Sheet2")) ||
                       sameSheetName(safe, QStringLiteral("Sheet3"));
    const bool allowed = !sheetNameProblem(safe).has_value() && !clash;
    bool renamed = true;
    try {
        first.setName(safe);
    } catch (const Error&) {
        renamed = false;
    }
    require(renamed == allowed, "a sheet takes a name exactly when the rules allow it",
            detail + (renamed ? QStringLiteral(" (taken)") : QStringLiteral(" (refused)")));
    if (!holdsRefusedCharacter(name) && !safe.isEmpty() && !clash &&
        !sameSheetName(safe, QStringLiteral("History"))) {
        require(renamed, "a name of allowed characters is taken once made safe", detail);
    }
    if (!renamed) {
        require(first.name() == QLatin1String("Sheet1"), "a refused name leaves the old one",
                detail);
        return;
    }
    require(first.name() == safe, "a sheet keeps the name it was given exactly", detail);
    require(SheetNameExists(safe, workbook), "the lookup finds a sheet's name", detail);
    bool secondTaken = true;
    try {
        sheets.item(2).setName(safe);
    } catch (const Error&) {
        secondTaken = false;
    }
    require(!secondTaken, "two sheets never share a name", detail);
    require(SheetNameExists(QStringLiteral("Sheet2"), workbook),
            "a refused rename leaves the other sheet's name", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Table names come from the database as UTF-8; the UTF-16 reading adds unpaired surrogates
    // that no UTF-8 text can give.
    const QString names[] = {
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)),
        QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)),
    };
    for (const QString& name : names) {
        const QString safe = SafeSheetName(name);
        checkSafeSheetName(name, safe);
        checkRename(name, safe);
    }
    return 0;
}

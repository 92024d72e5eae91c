// Table names become sheet names: SafeSheetName's result keeps every naming rule and starts like
// the name, and a fresh workbook takes it unless another sheet has it.
#include <QString>
#include <algorithm>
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

// What a sheet name may hold wherever it stands, as a table name may well not.
bool isAllowedAnywhere(QChar c) {
    return !QStringLiteral(":\\/?*[]").contains(c) && c.unicode() >= 0x20 &&
           c.unicode() != 0xFFFE && c.unicode() != 0xFFFF;
}

// The safe name starts like the table's name: character by character it is the name without
// its square brackets, or "_" where that character cannot stand.
bool startsLikeTheName(const QString& name, const QString& safe) {
    QString withoutBrackets = name;
    withoutBrackets.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (withoutBrackets.isEmpty()) {
        // As many stand-ins as the name had characters, cut as any long name is.
        return safe == QString(std::clamp<qsizetype>(name.size(), 1, kMaxSheetNameLength),
                               QLatin1Char('_'));
    }
    if (safe.size() > withoutBrackets.size() + 1) {
        return false;
    }
    for (qsizetype i = 0; i < safe.size(); ++i) {
        if (i == withoutBrackets.size()) {
            return safe.at(i) == QLatin1Char('_');  // "History_"
        }
        const QChar c = withoutBrackets.at(i);
        if (safe.at(i) != c && safe.at(i) != QLatin1Char('_')) {
            return false;
        }
        if (safe.at(i) == QLatin1Char('_') && c != QLatin1Char('_') && isAllowedAnywhere(c) &&
            c != QLatin1Char('\'') && !c.isSurrogate()) {
            return false;  // an allowed character was replaced
        }
    }
    return true;
}

void checkSafeSheetName(const QString& name, const QString& safe) {
    const QString detail = shown(name) + QStringLiteral(" gave ") + shown(safe);
    require(!sheetNameProblem(safe).has_value(), "a safe sheet name keeps every naming rule",
            detail);
    require(startsLikeTheName(name, safe), "a safe sheet name starts like the name", detail);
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
    bool renamed = true;
    try {
        first.setName(safe);
    } catch (const Error&) {
        renamed = false;
    }
    require(renamed == !clash, "a sheet takes a safe name unless another sheet has it",
            detail + (renamed ? QStringLiteral(" (taken)") : QStringLiteral(" (refused)")));
    if (!renamed) {
        require(first.name() == QLatin1String("Sheet1"), "a refused name leaves the old one",
                detail);
        return;
    }
    require(first.name() == safe, "a sheet keeps the name it was given exactly", detail);
    require(SheetNameExists(safe, workbook), "the lookup finds a sheet's name", detail);
    require(SheetNameExists(safe.toUpper(), workbook), "the lookup ignores case", detail);
    require(!SheetNameExists(safe, workbook, &first), "the lookup leaves out the sheet asked to",
            detail);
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

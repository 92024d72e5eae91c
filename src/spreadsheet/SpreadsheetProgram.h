#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "spreadsheet/HandOff.h"

namespace vantrope {

// The user's spreadsheet program, as the program and its first arguments (the workbook file goes
// last): the command in VANTROPE_SPREADSHEET_APP when it is set (split into words as a shell
// would, quotes and backslashes included, but run without a shell; nothing else is tried when
// its program is missing), else LibreOffice as "soffice --calc -n", else "gnumeric", else
// "xdg-open", each looked up on PATH. nullopt when there is none.
std::optional<QStringList> findSpreadsheetProgram();

// The availability check asks only this.
inline bool isSpreadsheetProgramAvailable() {
    return findSpreadsheetProgram().has_value();
}

// Writes each workbook into a new file ("Vantrope Book1.xlsx", ...; mode 0600) in a private
// folder (mode 0700): $XDG_CACHE_HOME/vantrope or ~/.cache/vantrope, else one in the temporary
// folder, from which workbooks handed over more than a week ago are first removed
// (HandOffPruning.h). Then starts the spreadsheet program detached on it; when that fails, the
// Error says where the file was kept.
std::unique_ptr<HandOff> makeSpreadsheetProgramHandOff();

// Writes into a temporary file beside target and renames it into place, so that a failure
// leaves any earlier file untouched.
std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath);

}  // namespace vantrope

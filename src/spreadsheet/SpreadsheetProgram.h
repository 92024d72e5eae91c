#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "spreadsheet/HandOff.h"

namespace vantrope {

// The user's spreadsheet program: the command in VANTROPE_SPREADSHEET_APP (split into words as
// a shell would, run without a shell, the file appended), else "soffice --calc -n", else
// "gnumeric", else "xdg-open". nullopt when none of them is there.
std::optional<QStringList> findSpreadsheetProgram();

// The availability check asks only this.
inline bool isSpreadsheetProgramAvailable() {
    return findSpreadsheetProgram().has_value();
}

// Writes into a new file in a private folder (mode 0700) under the user's cache or temporary
// folder, then starts the spreadsheet program detached on it.
std::unique_ptr<HandOff> makeSpreadsheetProgramHandOff();

// Writes into a temporary file beside target and renames it into place, so that a failure
// leaves any earlier file untouched.
std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath);

}  // namespace vantrope

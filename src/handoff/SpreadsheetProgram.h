#pragma once

// Where a finished workbook goes: a file the user names, or the user's spreadsheet program.
// It sees the workbook only as bytes written through a descriptor: no model, no engine.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/HandOff.h"

namespace vantrope {

// The user's spreadsheet program, as the program and its first arguments (the workbook file goes
// last): the command in VANTROPE_SPREADSHEET_APP when it is set (split into words as a shell
// would, quotes and backslashes included, but run without a shell; nothing else is tried when
// its program is missing), else LibreOffice as "soffice --calc -n", else "gnumeric", else
// "xdg-open", each looked up on PATH. nullopt when there is none.
std::optional<QStringList> findSpreadsheetProgram();

// Why VANTROPE_SPREADSHEET_APP names no program that can be started (it cannot be split into
// words, or its program is missing), in words that name the variable; nullopt when it is
// unset, blank, or names a program that is there.
std::optional<QString> spreadsheetSettingProblem();

// The availability check asks only this.
inline bool isSpreadsheetProgramAvailable() {
    return findSpreadsheetProgram().has_value();
}

// Writes each workbook into a new file ("Vantrope Book1 (unsaved).xlsx", ..., HandOffNames.h;
// mode 0600 while it is written, read-only once complete) in the private hand-off folder
// (HandOffFolder.h), from which workbooks handed over more than a week ago and untouched since
// are first removed (HandOffPruning.h). Then starts the spreadsheet program detached on it, with
// the file's absolute path as its last argument, and tells `started` the program's path; when
// that fails, the Error says where the file was kept.
std::unique_ptr<HandOff> makeSpreadsheetProgramHandOff(
    std::function<void(const QString& program)> started = {});

// Writes into a temporary file beside the file that targetPath leads to and renames it into
// place, so that a failure leaves any earlier file untouched; the new file keeps the old one's
// permission bits (and owner and group where the user may set them). A target that is no
// regular file (a device, a named pipe) is written into directly. targetPath is taken as the
// kernel takes it, relative to the working folder at prepareTarget().
std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath);

}  // namespace vantrope

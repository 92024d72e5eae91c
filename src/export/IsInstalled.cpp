/*
 * Gates the start-up on a spreadsheet program: one availability check, and on a no, or a check
 * that throws, a single message built from the two advice texts before the program is left through
 * exit.
 */
#include "export/IsInstalled.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "core/MessageSink.h"
#include "handoff/SpreadsheetProgram.h"

namespace vantrope {

QString spreadsheetAdviceText() {
    return QCoreApplication::translate(
        "vantrope::SpreadsheetAdvice",
        "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
        "1. Please make sure Excel is installed on this computer.\r\n\r\n"
        "2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
        "without any interrupting window (such as an Excel file recovery window).\r\n\r\n"
        "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
        "normally without any interrupting messages.\r\n\r\n"
        "4. All versions of Excel are supported by this software except for the rare Excel "
        "Starter and Student editions.");
}

QString spreadsheetAdviceDetails() {
    // A problem found with the configured program takes the place of the general advice to install
    // one.
    return spreadsheetSettingProblem().value_or(QCoreApplication::translate(
        "vantrope::SpreadsheetAdvice",
        "No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian "
        "packages libreoffice-calc and gnumeric), or name a program in "
        "VANTROPE_SPREADSHEET_APP."));
}

// _Exit runs no destructors and no atexit handlers, and need not flush stdio, hence the fflush of
// every open output stream before it. The status is 0, so a calling process sees a normal end.
void endProgramNow() {
    std::fflush(nullptr);
    std::_Exit(0);
}

void RequireExcel(MessageSink& sink, const std::function<void()>& exit,
                  const std::function<bool()>& isAvailable) {
    bool available = false;  // a check that fails is as good as no program
    try {
        available = isAvailable ? isAvailable() : isSpreadsheetProgramAvailable();
    } catch (...) {
    }
    if (available) {
        return;
    }
    try {
        sink.showDetailedMessage(spreadsheetAdviceText(), spreadsheetAdviceDetails());
    } catch (...) {
    }
    // An empty function passed in place of the default would throw when called, so it falls back
    // to endProgramNow. After an exit that returns, the caller goes on as if a program had been
    // found.
    if (exit) {
        exit();
    } else {
        endProgramNow();
    }
}

}  // namespace vantrope

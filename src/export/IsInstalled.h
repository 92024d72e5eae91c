#pragma once

#include <QString>
#include <functional>

namespace vantrope {

class MessageSink;

// What the availability check shows when no spreadsheet program can be started.
QString spreadsheetAdviceText();
// Its details: what a user of this system can do about it, or what is wrong with the program
// that VANTROPE_SPREADSHEET_APP names.
QString spreadsheetAdviceDetails();

// Ends the program without running any window's close handling: output is flushed first.
[[noreturn]] void endProgramNow();

// The start-up's check that a spreadsheet program can be started. When none can, it shows the
// advice and its details through the sink (failures there are ignored) and then ends the program
// through exit (a test may give one that returns). The availability question is
// isSpreadsheetProgramAvailable() unless a test gives another.
void RequireExcel(MessageSink& sink, const std::function<void()>& exit = endProgramNow,
                  const std::function<bool()>& isAvailable = {});

}  // namespace vantrope

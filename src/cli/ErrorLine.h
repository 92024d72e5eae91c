#pragma once

class QString;
class QTextStream;

namespace vantrope::cli {

// The name every error line starts with.
inline constexpr char kProgramName[] = "vantrope-export";

// Prints message to err as Unix tools print their errors: after the program's name, on lines of
// its own, control characters other than line breaks shown as escapes.
void printError(QTextStream& err, const QString& message);

}  // namespace vantrope::cli

#pragma once

#include <QString>

namespace vantrope {

// Text as a terminal or a message box may show it: control characters become visible escapes
// ("\e", "\n", "\t", "\x7f", "\x9b", "\u202e" for the characters that turn text around), so
// that a table name cannot move the cursor, change colours or the window title, or pass for
// two lines of a report.
enum class Escape {
    Controls,                // every control character
    ControlsButLines,        // all but the line feed, for messages laid out in lines
    ControlsAndBackslashes,  // also "\" as "\\", so that the text reads back unambiguously
};

QString visibleText(const QString& text, Escape escape = Escape::Controls);

}  // namespace vantrope

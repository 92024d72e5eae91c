#pragma once

#include <QString>
#include <optional>

namespace vantrope {

// A number format code for dates as the user writes one (dd.mm.yyyy hh:mm): why a spreadsheet
// program would refuse it, or nullopt. It may have up to four sections parted by ";"; texts in
// double quotes, a character after a backslash, "*" or "_"; brackets holding a colour ([Red],
// [Color7]), a condition ([>=100]), a locale or currency ([$-409], [$€-407]) or an elapsed time
// ([h], [mm], [ss]); and the date and time parts y, m, d, h, s (any case), fractions of a second
// (ss.000), AM/PM and A/P, "General". Any other ASCII letter must be quoted, digit placeholders
// (0 # ?) and the text placeholder @ have no place beside date parts, and the first section,
// the one a date shows in, must hold a date or time part. At most 255 characters.
std::optional<QString> dateFormatCodeProblem(const QString& code);

// What a date of the widest names (Wednesday, September) and digits shows in a checked code's
// first section, for the column width of its cells.
QString widestDateShownBy(const QString& code);

}  // namespace vantrope

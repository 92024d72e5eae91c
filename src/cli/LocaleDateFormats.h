#pragma once

#include <QString>

#include "xlsx/values/CellStyles.h"

namespace vantrope::cli {

// The locale the user's dates are shown in, as the C library picks it: LC_ALL, else LC_TIME,
// else LANG (the first one set and not empty); "C" when none is.
QString localeForDates();

// What --date-format locale shows dates in: the locale's short date form (its order, separators
// and words, as Qt's locale data gives it) with a four-digit year, since two digits would lose
// the century; a date with a time adds, after a space, the locale's short time form (12 or 24
// hours, its separator) with the seconds and the fraction digits the value has, so that nothing
// of the value is hidden. "C", "POSIX" and a locale Qt does not know keep the ISO forms, each
// date as stored.
DateFormats localeDateFormats(const QString& localeName);

}  // namespace vantrope::cli

#pragma once

#include <QString>
#include <functional>

namespace vantrope {

class Workbook;
class Worksheet;

inline constexpr int kMaxSheetNameLength = 31;

// The table name as a sheet name can hold it, whole: square brackets removed (each given as "_"
// where nothing else would be left), an empty name given as "_", each other character a sheet
// name cannot hold (: \ / ? * , control characters, non-characters, half of a surrogate pair)
// and an apostrophe at either end given as "_", and the reserved name "History" (in any case)
// followed by "_". So every table's sheet starts like the table.
QString cleanSheetName(const QString& name);

// cleanSheetName cut to at most 31 characters (cutSheetName).
QString SafeSheetName(const QString& name);

// The first `count` UTF-16 units of a clean name, and still clean: one fewer where the cut would
// split a character, and an apostrophe left at the end given as "_".
QString cutSheetName(const QString& cleanName, int count);

// What a table's sheet name starts from: the table name, cut to its first 30 characters when it
// is longer than 31, so that one digit still fits after it.
QString sheetNameBase(const QString& tableName);

// The sheet name of a base (sheetNameBase) with `number` after it (0: none): SafeSheetName of
// the base followed by the digits. Where the digits would pass 31 characters, the base gives
// way to them, so that every number names a sheet of its own.
QString numberedSheetName(const QString& base, int number);

// Whether a table's name can name its sheet as it stands; any other name its sheet gets (cut,
// cleaned or numbered) is made up.
bool isOwnSheetName(const QString& tableName);

// Whether a sheet of the workbook other than `except` has that name, as sheet names compare.
bool SheetNameExists(const QString& name, Workbook& workbook, const Worksheet* except = nullptr);

// The name of piece `part` (2, 3, ...) of a table longer than a sheet, whose first sheet is
// named firstSheetName: "<name> (<part>)", the name cut so that the whole keeps within 31
// UTF-16 code units, the number raised past every name that isTaken finds taken.
QString continuationSheetName(const QString& firstSheetName, int part,
                              const std::function<bool(const QString&)>& isTaken);

// The first count UTF-16 code units of text, one fewer where the cut would split a character.
QString leftWholeCharacters(const QString& text, int count);

}  // namespace vantrope

#pragma once

#include <QString>

namespace vantrope {

class Workbook;

inline constexpr int kMaxSheetNameLength = 31;

// The name without square brackets, cut to at most 31 characters.
QString SafeSheetName(const QString& name);

// Whether a worksheet of the workbook has that name, without regard to case.
bool SheetNameExists(const QString& name, Workbook& workbook);

// The name of piece `part` (2, 3, ...) of a table longer than a sheet, whose first sheet is
// named firstSheetName: "<name> (<part>)", the name cut so that the whole keeps within 31
// UTF-16 code units, the number raised past every name the workbook has already.
QString continuationSheetName(const QString& firstSheetName, int part, Workbook& workbook);

// The first count UTF-16 code units of text, one fewer where the cut would split a character.
QString leftWholeCharacters(const QString& text, int count);

}  // namespace vantrope

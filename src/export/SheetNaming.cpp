#include "export/SheetNaming.h"

#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

QString leftWholeCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        return text;
    }
    if (count > 0 && text.at(count - 1).isHighSurrogate()) {
        --count;
    }
    return text.left(count);
}

QString SafeSheetName(const QString& name) {
    QString safe = name;
    safe.remove(QLatin1Char('['));
    safe.remove(QLatin1Char(']'));
    return leftWholeCharacters(safe, kMaxSheetNameLength);
}

QString continuationSheetName(const QString& firstSheetName, int part, Workbook& workbook) {
    for (int number = part;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        const QString name =
            leftWholeCharacters(firstSheetName, kMaxSheetNameLength - int(suffix.size())) + suffix;
        if (!SheetNameExists(name, workbook)) {
            return name;
        }
    }
}

bool SheetNameExists(const QString& name, Workbook& workbook) {
    WorksheetList& sheets = workbook.worksheets();
    const int count = sheets.count();
    for (int position = 1; position <= count; ++position) {
        if (sheets.item(position).name().compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vantrope

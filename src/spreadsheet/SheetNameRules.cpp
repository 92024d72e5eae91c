#include "spreadsheet/SheetNameRules.h"

namespace vantrope {

namespace {

bool isStorable(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            return false;
        }
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString sheetNameKey(const QString& name) {
    // Simple folding first, so that names equal without regard to case stay equal; upper case
    // then expands what full folding expands (ß to SS, the ligature ﬁ to FI, İ to I and a dot),
    // and lower case and folding bring the result into one form.
    return name.toCaseFolded().toUpper().toLower().toCaseFolded();
}

std::optional<QString> sheetNameProblem(const QString& name) {
    if (name.isEmpty()) {
        return QStringLiteral("A sheet name cannot be empty.");
    }
    if (name.size() > kMaxWorksheetNameLength) {
        return QStringLiteral("The sheet name \"%1\" is longer than %2 characters.")
            .arg(name)
            .arg(kMaxWorksheetNameLength);
    }
    for (const QChar c : QStringLiteral(":\\/?*[]")) {
        if (name.contains(c)) {
            return QStringLiteral(
                       "The sheet name \"%1\" contains \"%2\"; sheet names cannot contain any of "
                       ": \\ / ? * [ ].")
                .arg(name, c);
        }
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) {
        return QStringLiteral(
                   "The sheet name \"%1\" begins or ends with an apostrophe, which "
                   "sheet names cannot do.")
            .arg(name);
    }
    if (sameSheetName(name, QStringLiteral("History"))) {
        return QStringLiteral("\"History\" is a reserved name and cannot name a sheet.");
    }
    if (!isStorable(name)) {
        return QStringLiteral(
            "The sheet name contains a control character or another "
            "character that a workbook file cannot hold.");
    }
    return std::nullopt;
}

}  // namespace vantrope

/*
 * Turns a table name into text a worksheet can carry, in two independent steps: replacing or
 * dropping characters, and cutting to length. Cleaning sets no length limit, so whoever needs one
 * cuts afterwards. Nothing is remembered between calls: TableExport::nameSheet takes a base, asks
 * for it with number 0, then with rising numbers until its own lookup finds a free name.
 */
#include "export/SheetNaming.h"

#include <algorithm>

#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/Workbook.h"

namespace vantrope {

namespace {

const QLatin1Char kStandIn('_');

bool isBracket(QChar c) {
    return c == QLatin1Char('[') || c == QLatin1Char(']');
}

// Characters no sheet name may hold wherever they stand; a lone surrogate is looked at apart.
bool cannotStand(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF ||
           QStringLiteral(":\\/?*").contains(c);
}

// `at` must be a valid index, so callers rule out an empty name first.
void replaceApostropheAt(QString& name, qsizetype at) {
    if (name.at(at) == QLatin1Char('\'')) {
        name[at] = kStandIn;
    }
}

}  // namespace

QString leftWholeCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        return text;
    }
    // The last unit kept would be the first half of a pair, so the whole pair goes. The test on
    // count keeps the index from going below zero.
    if (count > 0 && text.at(count - 1).isHighSurrogate()) {
        --count;
    }
    return text.left(count);
}

QString cleanSheetName(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (isBracket(c)) {
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += name.at(++i);
        } else {
            clean += cannotStand(c) || c.isSurrogate() ? QChar(kStandIn) : c;
        }
    }
    if (clean.isEmpty()) {
        // Nothing but brackets, or nothing at all: the sheet still shows as many characters.
        return QString(std::max<qsizetype>(name.size(), 1), kStandIn);
    }
    // Done after the brackets are gone, since removing them can bring an apostrophe to an end:
    // "['a]" becomes "'a", then "_a".
    replaceApostropheAt(clean, 0);
    replaceApostropheAt(clean, clean.size() - 1);
    if (sameSheetName(clean, QStringLiteral("History"))) {
        clean += kStandIn;
    }
    return clean;
}

QString SafeSheetName(const QString& name) {
    return cutSheetName(cleanSheetName(name), kMaxSheetNameLength);
}

QString cutSheetName(const QString& cleanName, int count) {
    QString cut = leftWholeCharacters(cleanName, count);
    // An uncut name already ends well; only a cut can expose an inner apostrophe as the last
    // character.
    if (cut.size() < cleanName.size() && !cut.isEmpty()) {
        replaceApostropheAt(cut, cut.size() - 1);
    }
    return cut;
}

QString sheetNameBase(const QString& tableName) {
    return tableName.size() > kMaxSheetNameLength
               ? leftWholeCharacters(tableName, kMaxSheetNameLength - 1)
               : tableName;
}

QString numberedSheetName(const QString& base, int number) {
    if (number <= 0) {
        return SafeSheetName(base);
    }
    const QString digits = QString::number(number);
    // Cleaning keeps the digits at the end: they are neither brackets nor an apostrophe.
    const QString clean = cleanSheetName(base + digits);
    if (clean.size() <= kMaxSheetNameLength) {
        return clean;
    }
    // With a 30-character base and number 12, the 32 characters lose their digits, the base is cut
    // to 29, and "12" goes back on: 31.
    return leftWholeCharacters(clean.chopped(digits.size()),
                               kMaxSheetNameLength - int(digits.size())) +
           digits;
}

bool isOwnSheetName(const QString& tableName) {
    return !sheetNameProblem(tableName).has_value();
}

QString continuationSheetName(const QString& firstSheetName, int part,
                              const std::function<bool(const QString&)>& isTaken) {
    // Ends only when isTaken returns false. The cut is redone for each number because the suffix
    // grows: " (9)" leaves 27 units for the name, " (10)" leaves 26.
    for (int number = part;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        const QString name =
            leftWholeCharacters(firstSheetName, kMaxSheetNameLength - int(suffix.size())) + suffix;
        if (!isTaken(name)) {
            return name;
        }
    }
}

bool SheetNameExists(const QString& name, Workbook& workbook, const Worksheet* except) {
    return workbook.hasSheetNamed(name, except);
}

}  // namespace vantrope

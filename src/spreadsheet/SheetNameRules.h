#pragma once

#include <QString>
#include <optional>

namespace vantrope {

inline constexpr int kMaxWorksheetNameLength = 31;  // UTF-16 code units

// Why a text cannot name a worksheet, in words for the user; nullopt when it can. Refused:
// empty, longer than 31 characters, any of : \ / ? * [ ], an apostrophe at either end, the
// reserved name "History" (any case), and characters a workbook file cannot hold (controls,
// non-characters, unpaired surrogates). Whether another sheet has the name is the workbook's
// check.
std::optional<QString> sheetNameProblem(const QString& name);

// The form in which sheet names are compared: two names are the same name exactly when their
// keys are equal. It folds case fully ("Straße" and "STRASSE", "ﬁle" and "FILE" are one name, as
// some spreadsheet programs take them), and names that agree letter by letter without regard to
// case (accented letters included) agree here too.
QString sheetNameKey(const QString& name);

inline bool sameSheetName(const QString& a, const QString& b) {
    return sheetNameKey(a) == sheetNameKey(b);
}

}  // namespace vantrope

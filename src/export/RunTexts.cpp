/*
 * Builds the run's texts in two groups. Those that say where a report belongs are fixed English,
 * with names passed through visibleText; those for the window are looked up in the installed
 * translation under one context, with names put in as given.
 */
#include "export/RunTexts.h"

#include <QCoreApplication>

#include "core/VisibleText.h"

namespace vantrope {

namespace {

QString sourceText(const QString& name, bool isQuery) {
    return (isQuery ? QStringLiteral("Query \"%1\"") : QStringLiteral("Table \"%1\""))
        .arg(visibleText(name, Escape::ControlsAndBackslashes));
}

}  // namespace

// Row 7 of table Orders gives: Table "Orders", row 7. With row 0 the text ends after the name.
QString placeText(const QString& name, bool isQuery, qint64 row) {
    QString place = sourceText(name, isQuery);
    if (row > 0) {
        place += QStringLiteral(", row %1").arg(row);
    }
    return place;
}

QString cellPlaceText(const QString& name, bool isQuery, int sheetRow, int column,
                      const QString& columnName, const QString& sheet) {
    // Each piece fills its own placeholders before it is joined, so a %1 inside a table's name is
    // not taken for one.
    QString place = sourceText(name, isQuery) +
                    QStringLiteral(", cell at row %1, column %2").arg(sheetRow).arg(column);
    if (!columnName.isEmpty()) {
        place += QStringLiteral(" (\"%1\")")
                     .arg(visibleText(columnName, Escape::ControlsAndBackslashes));
    }
    return place + QStringLiteral(" of sheet \"%1\"")
                       .arg(visibleText(sheet, Escape::ControlsAndBackslashes));
}

QString restingProgressText() {
    return QCoreApplication::translate("vantrope::RunTexts", "Progress Bar");
}

QString doneText() {
    return QCoreApplication::translate("vantrope::RunTexts", "Done.");
}

QString workbookWithheldText() {
    // The lookup context must equal the one kWorkbookWithheld is marked with, or its translation
    // is not found.
    return QCoreApplication::translate("vantrope::RunTexts", kWorkbookWithheld);
}

QString tableStartText(const QString& name) {
    return QCoreApplication::translate("vantrope::RunTexts", "Processing: %1").arg(name);
}

QString rowText(const QString& name, qint64 row, qint64 rowCount) {
    // One arg call fills all three places in a single pass: a name holding %2 stays as it is,
    // which chained calls would not ensure.
    return QCoreApplication::translate("vantrope::RunTexts", "Processing: %1, row %2 from %3...")
        .arg(name, QString::number(row), QString::number(rowCount));
}

QString fieldText(const QString& name, qint64 row, qint64 rowCount, int field, int fieldCount) {
    // Fields count from 0, so field 0 of 5 is shown as field 1 from 5.
    return QCoreApplication::translate("vantrope::RunTexts",
                                       "Processing: %1, row %2 from %3, field %4 from %5...")
        .arg(name, QString::number(row), QString::number(rowCount), QString::number(field + 1),
             QString::number(fieldCount));
}

}  // namespace vantrope

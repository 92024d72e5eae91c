#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrope {

// Shown instead of handing the workbook over when a read met another program's change.
inline constexpr char kWorkbookWithheld[] = QT_TRANSLATE_NOOP(
    "vantrope::RunTexts",
    "No workbook was written: another program changed the database while it was read, so the "
    "sheets would not hold one state of it.");

// Where the run is, said in front of a report: the table (or query) as listed and the row, if
// any (from 1; 0: none).
QString placeText(const QString& name, bool isQuery, qint64 row);
// Where the run is when a cell fails, said once: the table (or query), and the cell at its row of
// the sheet, its column by number and by the field's name (empty: unknown), and the sheet.
QString cellPlaceText(const QString& name, bool isQuery, int sheetRow, int column,
                      const QString& columnName, const QString& sheet);

// The texts a window shows of the run are translated through the program's installed
// translation: the wizard installs one for the user's language, vantrope-export none, so that
// scripts read them as written. The bar at rest, and the run's last word.
QString restingProgressText();
QString doneText();
// Instead of the workbook, when a read met another program's change.
QString workbookWithheldText();
// The bar's text as a table's copy starts: its name as listed.
QString tableStartText(const QString& name);

// The bar's texts while a table's rows are read: the table's name as listed, the row and the
// rows counted; and the field of the row, from 0.
QString rowText(const QString& name, qint64 row, qint64 rowCount);
QString fieldText(const QString& name, qint64 row, qint64 rowCount, int field, int fieldCount);

}  // namespace vantrope

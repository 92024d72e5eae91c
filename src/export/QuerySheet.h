#pragma once

#include <QDateTime>
#include <QString>

namespace vantrope {

class ExportProcedure;
class RunSheets;
class Workbook;

inline constexpr char kQuerySheetName[] = "Queries";

// Where a run's sheets came from, for the sheet that lists them.
struct RunSource {
    QString databasePath;  // as the run opened it
    QDateTime readAt;      // when the state that every table was read from was taken
};

// Adds the last sheet of the workbook, "Queries" (numbered as a made-up name is, when a sheet or
// an exported table has that name), listing each sheet's table or query as listed, the SQL it
// was read with, the database's path (made absolute) and the moment of the state read. The
// active sheet stays the one it was; the sheet is fitted with the tables' sheets.
void addQuerySheet(ExportProcedure& steps, RunSheets& sheets, Workbook& workbook,
                   const RunSource& source, bool headerFilter);

}  // namespace vantrope

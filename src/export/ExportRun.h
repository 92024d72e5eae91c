#pragma once

namespace vantrope {

struct ExportContext;

// The name the run's failing steps are reported under; users and their scripts know it, so it
// stays what the page's button has always been called.
inline constexpr char kExportProcedure[] = "Form2.PushButton5_Click";

// Shown instead of handing the workbook over when a read met another program's change.
inline constexpr char kWorkbookWithheld[] =
    "No workbook was written: another program changed the database while it was read, so the "
    "sheets would not hold one state of it.";

// "Finish": copies every ticked table into a new workbook, one worksheet each, and hands the
// workbook over. Reports failing steps as kExportProcedure and always comes to its end.
// isExporting is the window's busy flag: a call while it is set returns at once.
void runExport(const ExportContext& context, bool& isExporting);

}  // namespace vantrope

#pragma once

#include <QtGlobal>

#include "export/ExportStep.h"

namespace vantrope {

struct ExportContext;

// Shown instead of handing the workbook over when a read met another program's change.
inline constexpr char kWorkbookWithheld[] = QT_TRANSLATE_NOOP(
    "vantrope::RunTexts",
    "No workbook was written: another program changed the database while it was read, so the "
    "sheets would not hold one state of it.");

// "Finish": copies every ticked table into a new workbook, one worksheet each, and hands the
// workbook over. Reports failing steps (ExportStep) as kExportProcedure and always comes to its
// end. isExporting is the window's busy flag: a call while it is set returns at once.
void runExport(const ExportContext& context, bool& isExporting);

}  // namespace vantrope

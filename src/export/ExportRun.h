#pragma once

#include "export/ExportStep.h"

namespace vantrope {

struct ExportContext;

// "Finish": copies every ticked table into a new workbook, one worksheet each, and hands the
// workbook over. Reports failing steps (ExportStep) as kExportProcedure and always comes to its
// end. isExporting is the window's busy flag: a call while it is set returns at once.
void runExport(const ExportContext& context, bool& isExporting);

}  // namespace vantrope

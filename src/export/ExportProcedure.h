#pragma once

#include "core/NumberedProcedure.h"
#include "export/ExportStep.h"

namespace vantrope {

// The export run's steps, reported under kExportProcedure: a Procedure whose steps are the
// ExportStep ones only.
class ExportProcedure : public NumberedProcedure<ExportStep> {
public:
    explicit ExportProcedure(MessageSink& sink)
        : NumberedProcedure(QLatin1String(kExportProcedure), sink) {}
};

}  // namespace vantrope

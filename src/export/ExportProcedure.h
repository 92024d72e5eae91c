#pragma once

#include <utility>

#include "core/Procedure.h"
#include "export/ExportStep.h"

namespace vantrope {

// The export run's steps, reported under kExportProcedure: a Procedure whose steps are the
// ExportStep ones only.
class ExportProcedure {
public:
    explicit ExportProcedure(MessageSink& sink) : m_proc(QLatin1String(kExportProcedure), sink) {}

    template <class Action>
    bool step(ExportStep step, Action&& action) {
        return m_proc.step(int(step), std::forward<Action>(action));
    }
    template <class Condition>
    bool test(ExportStep step, Condition&& condition) {
        return m_proc.test(int(step), std::forward<Condition>(condition));
    }
    template <class T, class Read>
    std::optional<T> value(ExportStep step, Read&& read) {
        return m_proc.template value<T>(int(step), std::forward<Read>(read));
    }
    // Work that stands for a step taken elsewhere (the cells of ranges, given to and joined with
    // their sheet, for their cells' steps): a failure is reported as that step's, and faults
    // are injected where the step itself is taken. Returns false when it failed.
    template <class Action>
    bool partOf(ExportStep step, Action&& action) {
        try {
            std::forward<Action>(action)();
            return true;
        } catch (...) {
            report(step, describeCurrentException());
            return false;
        }
    }
    void report(ExportStep step, const QString& description) {
        m_proc.report(int(step), description);
    }
    void setPlace(Procedure::Place place) { m_proc.setPlace(std::move(place)); }

private:
    Procedure m_proc;
};

}  // namespace vantrope

#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/Procedure.h"

namespace vantrope {

// A Procedure whose steps are those of one enum only (one enum per procedure, its enumerators
// the step numbers a report shows), so that a step is named for what it does and no call can
// take another procedure's step or a bare number.
template <class Step>
class NumberedProcedure {
    static_assert(std::is_enum_v<Step>, "a procedure's steps are the enumerators of its enum");

public:
    NumberedProcedure(QString path, MessageSink& sink) : m_proc(std::move(path), sink) {}

    template <class Action>
    bool step(Step step, Action&& action) {
        return m_proc.step(number(step), std::forward<Action>(action));
    }
    template <class Condition>
    bool test(Step step, Condition&& condition) {
        return m_proc.test(number(step), std::forward<Condition>(condition));
    }
    template <class T, class Read>
    std::optional<T> value(Step step, Read&& read) {
        return m_proc.template value<T>(number(step), std::forward<Read>(read));
    }
    // Work that stands for a step taken elsewhere (the cells of ranges, given to and joined with
    // their sheet, for their cells' steps): a failure is reported as that step's, and faults
    // are injected where the step itself is taken. Returns false when it failed.
    template <class Action>
    bool partOf(Step step, Action&& action) {
        try {
            std::forward<Action>(action)();
            return true;
        } catch (...) {
            report(step, describeCurrentException());
            return false;
        }
    }
    void report(Step step, const QString& description) { m_proc.report(number(step), description); }
    void setPlace(Procedure::Place place) { m_proc.setPlace(std::move(place)); }

private:
    static int number(Step step) { return static_cast<int>(step); }

    Procedure m_proc;
};

}  // namespace vantrope

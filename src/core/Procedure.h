#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "core/Error.h"

namespace vantrope {

class MessageSink;

// "Report and go on": every numbered step of a reporting procedure runs through one of these
// calls. A step that throws is reported once, with the procedure's path and the step's number,
// and the procedure continues with the next step as if the failed one had had no effect.
// Code takes its steps through a NumberedProcedure over the procedure's own enum of steps:
//
//   enum class ListStep : int { CountEntries = 100, IsTicked = 102, Export = 104 };
//   NumberedProcedure<ListStep> proc("Form9.Command1_Click", sink);
//   const auto n = proc.value<int>(ListStep::CountEntries, [&] { return list.count(); });
//   // n is nullopt when the count failed: the loop ends
//   if (proc.test(ListStep::IsTicked, [&] { return ...; })) {  // a failed test enters its branch
//       proc.step(ListStep::Export, [&] { ... });
//   }
class Procedure {
public:
    Procedure(QString path, MessageSink& sink) : m_path(std::move(path)), m_sink(sink) {}

    const QString& path() const { return m_path; }

    // Runs a step; returns false when it failed (and was reported).
    template <class Action>
    bool step(int line, Action&& action) {
        try {
            injectFault(line);
            std::forward<Action>(action)();
            return true;
        } catch (...) {
            reportCurrentException(line);
            return false;
        }
    }

    // Runs a test; a test that fails is reported and counts as true.
    template <class Condition>
    bool test(int line, Condition&& condition) {
        try {
            injectFault(line);
            return static_cast<bool>(std::forward<Condition>(condition)());
        } catch (...) {
            reportCurrentException(line);
            return true;
        }
    }

    // Reads a value, such as a loop bound; nullopt when the read failed (and was reported).
    template <class T, class Read>
    std::optional<T> value(int line, Read&& read) {
        try {
            injectFault(line);
            return std::optional<T>(std::forward<Read>(read)());
        } catch (...) {
            reportCurrentException(line);
            return std::nullopt;
        }
    }

    void report(int line, const QString& description);

    // Where the steps work from now on (a table, and its row), said in front of every report's
    // description, as "Table \"a\", row 7: ..."; read only when a step fails, so that it may
    // follow a counter cheaply. An empty function or text says nothing.
    using Place = std::function<QString()>;
    void setPlace(Place place) { m_place = std::move(place); }

    // Test hook: makes chosen steps fail before they run, as a failing operation would.
    // Returns the description to raise, or nullopt to let the step run.
    using FaultHook = std::function<std::optional<QString>(const QString& path, int line)>;
    static void setFaultHook(FaultHook hook);
    // The same, also given where the steps work, for a fault at one row of many: place reads
    // the text a report would begin with (an empty function when none was set).
    using PlacedFaultHook =
        std::function<std::optional<QString>(const QString& path, int line, const Place& place)>;
    static void setPlacedFaultHook(PlacedFaultHook hook);

private:
    void injectFault(int line) {
        if (s_faultHookSet) {
            raiseInjectedFault(line);
        }
    }
    void raiseInjectedFault(int line);
    void reportCurrentException(int line);

    static inline bool s_faultHookSet = false;

    QString m_path;
    MessageSink& m_sink;
    Place m_place;
};

// The description of the exception being handled, for catch (...) blocks outside Procedure.
QString describeCurrentException();

}  // namespace vantrope

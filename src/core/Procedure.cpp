/*
 * Carries a step's failure to the message sink as a report. One fault hook serves all procedures
 * in the process, and a flag beside it lets injectFault() skip the call while none is set.
 */
#include "core/Procedure.h"

#include "core/ErrorReport.h"

namespace vantrope {

namespace {
Procedure::PlacedFaultHook& faultHook() {
    static Procedure::PlacedFaultHook hook;
    return hook;
}
}  // namespace

void Procedure::setFaultHook(FaultHook hook) {
    // An empty hook must stay empty: wrapped in the lambda it would count as set and throw
    // std::bad_function_call at the first step.
    setPlacedFaultHook(
        hook ? PlacedFaultHook([hook = std::move(hook)](const QString& path, int line,
                                                        const Place&) { return hook(path, line); })
             : PlacedFaultHook());
}

void Procedure::setPlacedFaultHook(PlacedFaultHook hook) {
    faultHook() = std::move(hook);
    s_faultHookSet = static_cast<bool>(faultHook());
}

void Procedure::raiseInjectedFault(int line) {
    if (auto description = faultHook()(m_path, line, m_place)) {
        throw Error(*description);
    }
}

void Procedure::report(int line, const QString& description) {
    const QString place = m_place ? m_place() : QString();
    ShowErrorReport(m_sink, m_path, line,
                    place.isEmpty() ? description : place + QStringLiteral(": ") + description);
}

void Procedure::reportCurrentException(int line) {
    report(line, describeCurrentException());
}

QString describeCurrentException() {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight, this ends
        // the program. bad_alloc stands before its base, std::exception.
        throw;
    } catch (const Error& error) {
        return error.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory.");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

}  // namespace vantrope

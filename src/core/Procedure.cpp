/*
 * Turns whatever a step throws into one report. The header's templates call
 * reportCurrentException() from their catch blocks; it finds the description, and report() puts
 * the place in front and sends both to the sink. A fault hook, shared by all procedures, can raise
 * an Error before a step runs.
 */
#include "core/Procedure.h"

#include "core/ErrorReport.h"

namespace vantrope {

namespace {
Procedure::FaultHook& faultHook() {
    static Procedure::FaultHook hook;
    return hook;
}
}  // namespace

void Procedure::setFaultHook(FaultHook hook) {
    faultHook() = std::move(hook);
    // An empty hook clears the flag, so raiseInjectedFault() never calls an empty function.
    s_faultHookSet = static_cast<bool>(faultHook());
}

void Procedure::raiseInjectedFault(int line) {
    if (auto description = faultHook()(m_path, line)) {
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
        // Valid only while an exception is being handled: without one, this ends the program.
        // Error and bad_alloc are caught before their base, std::exception, which would otherwise
        // take them.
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

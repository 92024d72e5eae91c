/*
 * Words an error report and passes it to a message sink.
 */
#include "core/ErrorReport.h"

#include "core/BuildSettings.h"
#include "core/MessageSink.h"

namespace vantrope {

QString buildErrorReport(const QString& procedurePath, qint32 step, const QString& description) {
    return description + QStringLiteral("\r\nin Corvessa2021/08/31.") + procedurePath +
           QStringLiteral(" at line ") + QString::number(step) +
           QStringLiteral("\r\rPlease email screenshot of this message to ") +
           QString::fromUtf8(build::kSupportEmail);
}

void ShowErrorReport(MessageSink& sink, const QString& procedurePath, qint32 step,
                     const QString& description) {
    // The text is built inside the try as well, so that running out of memory there cannot escape
    // into the catch block that Procedure reports from.
    try {
        sink.showErrorReport(buildErrorReport(procedurePath, step, description));
    } catch (...) {
        // A report that cannot be shown has nowhere else to go.
    }
}

}  // namespace vantrope

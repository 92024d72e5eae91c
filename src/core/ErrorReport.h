#pragma once

#include <QString>

namespace vantrope {

class MessageSink;

inline constexpr char kErrorReportTitle[] = "Application Error";

// The report text: description, CR LF, "in Corvessa2021/08/31." + path, " at line " + step,
// CR CR, and the request to mail a screenshot to the support address.
QString buildErrorReport(const QString& procedurePath, qint32 step, const QString& description);

// Builds the report and hands it to the sink; never fails towards its caller.
void ShowErrorReport(MessageSink& sink, const QString& procedurePath, qint32 step,
                     const QString& description);

}  // namespace vantrope

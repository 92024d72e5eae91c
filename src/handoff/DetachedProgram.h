#pragma once

#include <QString>
#include <QStringList>

namespace vantrope {

// Starts the program at the absolute path `program` with `arguments`, on its own: in a session
// of its own (no terminal's signals reach it), none of the signals that end a program held back
// or ignored, in this process's folder and environment, with the descriptors that are not
// closed on starting a program (the standard ones). Made without a copy of this process, which
// may hold a workbook's worth of memory, and reaped by a thread of its own when it ends, so that
// it leaves no zombie. False when it could not be started (missing, not executable, no process
// to be had).
bool startDetachedProgram(const QString& program, const QStringList& arguments);

}  // namespace vantrope

#pragma once

#include <string>

namespace vantrope::cli {

// The exporter's answer to the signals that end a program from outside: SIGHUP, SIGINT,
// SIGTERM, SIGQUIT and SIGXFSZ, wherever their default (ending) action is in place. The partial
// workbook file recorded below is removed first; then the program ends as the signal would have
// ended it. The handlers are process-wide, so the program's main installs them, once.
void removePartialFileOnEndingSignals();

// From now on an ending signal ends nothing: the workbook is in place, and the run finishes and
// gives its own status. Call it under an EndingSignalHold, so that no signal acts in between.
void ignoreEndingSignalsFromNow();

// While it lives, no ending signal acts: on this thread they wait, and a handler that another
// thread runs waits for the hold to end. A thread may hold more than once.
class EndingSignalHold {
public:
    EndingSignalHold();
    ~EndingSignalHold();
    EndingSignalHold(const EndingSignalHold&) = delete;
    EndingSignalHold& operator=(const EndingSignalHold&) = delete;
};

// The one partial file (the exporter writes one workbook at a time): `name` in the folder open
// as folderFd, on which the record keeps a handle of its own. A name too long to keep is not
// recorded.
void recordPartialFile(int folderFd, const std::string& name);
void clearPartialFile();

}  // namespace vantrope::cli

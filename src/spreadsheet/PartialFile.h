#pragma once

#include <signal.h>

namespace vantrope {

// The one file being written that is not complete yet (a program writes one workbook at a
// time). A signal that ends the program removes it first, so that no half-written file is left
// behind: SIGHUP, SIGINT, SIGTERM, SIGQUIT and SIGXFSZ, wherever the program has left their
// default (ending) action in place.
namespace partial_file {

// Installs the removal on those signals; once per process, later calls do nothing.
void removeOnEndingSignals();

// The partial file is `name` in the folder open as folderFd (both must stay valid until
// forget()). A name too long to keep is not removed by a signal.
void remember(int folderFd, const char* name);
void forget();

// Holds the ending signals back while it lives, so that a file is never made, renamed or
// removed without the record above agreeing.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace partial_file

}  // namespace vantrope

#pragma once

#include <signal.h>

namespace vantrope {

// The processors this process may run on (its affinity mask), at least one.
int processorsAvailable();

// While one lives, the calling thread holds back every signal meant for the process (an
// interrupt, a termination), so that the threads it starts meanwhile, which inherit its mask,
// never take one: the program's own threads, whose handlers know what the program is doing,
// take them. Faults the kernel sends a thread for its own doing stay open.
class ProcessSignalsHeld {
public:
    ProcessSignalsHeld();
    ~ProcessSignalsHeld();
    ProcessSignalsHeld(const ProcessSignalsHeld&) = delete;
    ProcessSignalsHeld& operator=(const ProcessSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace vantrope

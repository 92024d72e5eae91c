#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace vantrope {

// The processors this process may run on (its affinity mask), at least one.
int processorsAvailable();

namespace worker_detail {

// While one lives, the calling thread holds back every signal meant for the process (an
// interrupt, a termination), so that a thread it starts meanwhile, which inherits its mask,
// never takes one. Faults the kernel sends a thread for its own doing stay open.
class ProcessSignalsHeld {
public:
    ProcessSignalsHeld();
    ~ProcessSignalsHeld();
    ProcessSignalsHeld(const ProcessSignalsHeld&) = delete;
    ProcessSignalsHeld& operator=(const ProcessSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

void nameThisThread(const char* name);

}  // namespace worker_detail

// The one way the program starts a thread: runs work on a new thread named name (a literal of
// at most 15 characters: what ps, top and a debugger show). The thread takes none of the
// signals meant for the process: they reach the thread that started the program, whose
// handlers know what the program is doing (the exporter's remove its partial file first).
// Faults the kernel sends a thread for its own doing stay open. The caller's signal mask stays
// as it was. Throws std::system_error when the system has no thread to give, as std::thread.
template <class Work>
[[nodiscard]] std::thread startWorkerThread(const char* name, Work&& work) {
    const worker_detail::ProcessSignalsHeld held;  // a new thread starts with this mask
    return std::thread([name, work = std::forward<Work>(work)]() mutable {
        worker_detail::nameThisThread(name);
        work();
    });
}

}  // namespace vantrope

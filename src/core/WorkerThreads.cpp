/*
 * Counts the processors open to this process, and blocks signals and names threads for
 * startWorkerThread().
 */
#include "core/WorkerThreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace vantrope {

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // hardware_concurrency() may give 0 when the number is unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

namespace worker_detail {

ProcessSignalsHeld::ProcessSignalsHeld() {
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&set, fault);
    }
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

ProcessSignalsHeld::~ProcessSignalsHeld() {
    // Puts back the saved mask instead of unblocking everything, so that a signal the caller had
    // blocked before stays blocked.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void nameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);  // only a label: a name too long stays unset
}

}  // namespace worker_detail

}  // namespace vantrope

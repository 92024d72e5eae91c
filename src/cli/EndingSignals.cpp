#include "cli/EndingSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vantrope::cli {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGXFSZ};

// Who may touch the record: nobody (free), a thread changing it, or a handler ending the
// program (which never gives it back).
enum RecordState : int { kFree, kChanging, kEnding };
std::atomic<int> g_state{kFree};
static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");
std::atomic<bool> g_ignored{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");
int g_folder = -1;
char g_name[PATH_MAX];

thread_local int t_holds = 0;
thread_local sigset_t t_previousMask;

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

void pauseBriefly() {
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
}

void take(int state) {
    int expected = kFree;
    while (!g_state.compare_exchange_weak(expected, state)) {
        expected = kFree;
        pauseBriefly();
    }
}

void removeAndEnd(int signal) {
    const int savedErrno = errno;
    // A thread changing the record finishes first; a second signal waits for the first to end
    // the program.
    take(kEnding);
    if (g_ignored.load()) {
        g_state.store(kFree);  // came while the run put its workbook in place
        errno = savedErrno;
        return;
    }
    if (g_folder >= 0) {
        ::unlinkat(g_folder, g_name, 0);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while the handler runs: on return it ends the program as it would have.
    ::raise(signal);
    errno = savedErrno;
}

void closeRecord() {
    if (g_folder >= 0) {
        ::close(g_folder);
        g_folder = -1;
    }
}

}  // namespace

void removePartialFileOnEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
                continue;  // ignored or handled as whoever started us wanted
            }
            struct sigaction action {};
            action.sa_handler = removeAndEnd;
            action.sa_mask = endingSignals();
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void ignoreEndingSignalsFromNow() {
    g_ignored.store(true);
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == removeAndEnd) {
            struct sigaction action {};
            action.sa_handler = SIG_IGN;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    }
}

EndingSignalHold::EndingSignalHold() {
    if (t_holds++ > 0) {
        return;
    }
    const sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, &t_previousMask);
    take(kChanging);
}

EndingSignalHold::~EndingSignalHold() {
    if (--t_holds > 0) {
        return;
    }
    g_state.store(kFree);
    ::pthread_sigmask(SIG_SETMASK, &t_previousMask, nullptr);
}

void recordPartialFile(int folderFd, const std::string& name) {
    const EndingSignalHold hold;
    closeRecord();
    if (name.size() >= sizeof g_name) {
        return;
    }
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return;
    }
    std::memcpy(g_name, name.c_str(), name.size() + 1);
    g_folder = own;
}

void clearPartialFile() {
    const EndingSignalHold hold;
    closeRecord();
}

}  // namespace vantrope::cli

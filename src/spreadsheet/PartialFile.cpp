/*
 * Deletes the unfinished output file when a signal is about to end the process. The handler can't
 * take locks or allocate, so the file is held in plain globals: a folder descriptor, negative for
 * none, and a fixed name buffer. remember and forget change that record, and a SignalBlock held
 * around them and the file operation keeps the two in step.
 */
#include "spreadsheet/PartialFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <cstring>
#include <mutex>

namespace vantrope::partial_file {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGXFSZ};

char g_name[256];
volatile sig_atomic_t g_folder = -1;

void removeAndEnd(int signal) {
    if (g_folder >= 0) {
        ::unlinkat(g_folder, g_name, 0);
    }
    // The handler was reset on entry: the signal, unblocked on return, ends the program as it
    // would have.
    ::raise(signal);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void removeOnEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
                // A signal the program handles or ignores keeps its own action.
                continue;
            }
            struct sigaction action {};
            action.sa_handler = removeAndEnd;
            // Blocks the other ending signals while the handler runs, so none interrupts the
            // removal.
            action.sa_mask = endingSignals();
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void remember(int folderFd, const char* name) {
    // Cleared first, so the handler never pairs a half-copied name with a folder.
    g_folder = -1;
    const std::size_t length = std::strlen(name);
    // At most 255 bytes fit beside the terminator.
    if (length < sizeof g_name) {
        std::memcpy(g_name, name, length + 1);
        g_folder = folderFd;
    }
}

void forget() {
    g_folder = -1;
}

SignalBlock::SignalBlock() {
    const sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, &m_previous);
}

SignalBlock::~SignalBlock() {
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace vantrope::partial_file

#include "handoff/DetachedProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <QFile>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/WorkerThreads.h"

extern char** environ;

namespace vantrope {

namespace {

// posix_spawn's settings, released however the start goes.
class SpawnSettings {
public:
    SpawnSettings() { m_ready = posix_spawnattr_init(&m_settings) == 0; }
    ~SpawnSettings() {
        if (m_ready) {
            posix_spawnattr_destroy(&m_settings);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // The program's own session, no signal held back, the ending signals and SIGPIPE at their
    // defaults whatever this process does with them.
    bool makeDetached() {
        if (!m_ready) {
            return false;
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ, SIGPIPE}) {
            sigaddset(&defaults, signal);
        }
        return posix_spawnattr_setsigmask(&m_settings, &none) == 0 &&
               posix_spawnattr_setsigdefault(&m_settings, &defaults) == 0 &&
               posix_spawnattr_setflags(&m_settings, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawnattr_t* get() const { return &m_settings; }

private:
    posix_spawnattr_t m_settings;
    bool m_ready = false;
};

}  // namespace

bool startDetachedProgram(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments) {
        words.push_back(QFile::encodeName(argument));
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    SpawnSettings settings;
    if (!settings.makeDetached()) {
        return false;
    }
    // Without a copy of this process's memory: the caller waits only until the program runs,
    // and learns when it could not.
    pid_t pid = 0;
    if (posix_spawn(&pid, words.front().constData(), nullptr, settings.get(), argv.data(),
                    environ) != 0) {
        return false;
    }
    try {
        startWorkerThread("program reaper", [pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the program stays a zombie once it ends, until this one ends.
    }
    return true;
}

}  // namespace vantrope

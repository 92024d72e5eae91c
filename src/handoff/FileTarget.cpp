#include "handoff/FileTarget.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/Error.h"
#include "handoff/FileIdentity.h"
#include "handoff/StickyFolder.h"

namespace vantrope {

namespace {

// As many as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The text must not be empty, as front() is read unchecked. Empty parts are kept: "/a//b/" gives
// "a", "", "b", "". stepInto skips an empty part in the middle, while an empty last part tells
// arriveAt that the path ends in a slash and so means a folder.
std::deque<std::string> pathParts(const std::string& text) {
    std::deque<std::string> parts;
    std::size_t from = text.front() == '/' ? 1 : 0;
    for (;;) {
        const std::size_t slash = text.find('/', from);
        parts.push_back(text.substr(from, slash == std::string::npos ? slash : slash - from));
        if (slash == std::string::npos) {
            return parts;
        }
        from = slash + 1;
    }
}

bool isInProc(int folderFd) {
    struct statfs system {};
    return ::fstatfs(folderFd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::function<void(int, const std::string&)>& targetLookedAtHook() {
    static std::function<void(int, const std::string&)> hook;
    return hook;
}

// The moment between looking at the file by its name and opening it by that name.
void reportTargetLookedAt(int folderFd, const std::string& name) {
    if (targetLookedAtHook()) {
        targetLookedAtHook()(folderFd, name);
    }
}

// Those open when the program began, by number; unknown: the standard three.
std::bitset<1024> g_inherited{0b111};

// /proc/self/fd, where /dev/fd, /dev/stdout and the like lead.
bool isOwnDescriptorFolder(int folderFd) {
    struct stat folder {};
    struct stat own {};
    if (::fstat(folderFd, &folder) != 0) {
        return false;
    }
    // Compared by inode, so it does not matter which path or link led here. A path that cannot be
    // looked at is passed over, and without /proc the answer is false.
    for (const char* path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (::stat(path, &own) == 0 && sameFile(own, folder)) {
            return true;
        }
    }
    return false;
}

// Finds the file step by step from a folder handle, each name looked up without following it,
// so that every link is seen and judged as the kernel would judge it.
class TargetWalk {
public:
    explicit TargetWalk(const QString& path) : m_path(path) {}

    // Works once per object, since it uses up m_pending and may move m_folder into the result.
    FileTarget find() {
        const QByteArray encoded = QFile::encodeName(m_path);
        if (encoded.isEmpty()) {
            throw Error(QStringLiteral("The output file name is empty."));
        }
        const std::string text(encoded.constData(), std::size_t(encoded.size()));
        startAt(text);
        m_pending = pathParts(text);
        for (;;) {
            const std::string part = m_pending.front();
            m_pending.pop_front();
            // Only the last name can be the target; names before it must lead to folders. When
            // arriveAt follows a link, the queue holds that link's names, at least one, so front()
            // is valid on the next round.
            if (!m_pending.empty()) {
                stepInto(part);
            } else if (std::optional<FileTarget> target = arriveAt(part)) {
                return std::move(*target);
            }
        }
    }

private:
    QString shown() const { return QDir::toNativeSeparators(m_path); }

    // The error number comes in as an argument, so errno is read before building the message can
    // change it.
    [[noreturn]] void fail(int error) const {
        throw Error(
            QStringLiteral("Could not write to \"%1\": %2").arg(shown(), systemMessage(error)));
    }
    [[noreturn]] void failFolder(int error) const {
        throw Error(QStringLiteral("Could not write to \"%1\": the folder it names cannot be "
                                   "used: %2.")
                        .arg(shown(), systemMessage(error)));
    }
    [[noreturn]] void failIsFolder() const {
        throw Error(QStringLiteral("\"%1\" is a folder; name a file to write the workbook to.")
                        .arg(shown()));
    }
    [[noreturn]] void failChanged() const {
        throw Error(QStringLiteral("Could not write to \"%1\": another program changed it while "
                                   "it was opened.")
                        .arg(shown()));
    }

    [[noreturn]] void failAnotherUsersFile() const {
        throw Error(QStringLiteral("Could not write to \"%1\": it belongs to another user, in a "
                                   "folder open to all, where the system does not let it be "
                                   "written over.")
                        .arg(shown()));
    }

    // Also called for an absolute link, which starts the walk again from the root. O_PATH needs no
    // read permission on the folder, only the right to reach it.
    void startAt(const std::string& text) {
        m_folder.reset(::open(text.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder.isOpen()) {
            failFolder(errno);
        }
    }

    struct stat folderInfo() const {
        struct stat info {};
        if (::fstat(m_folder.get(), &info) != 0) {
            failFolder(errno);
        }
        return info;
    }

    void stepInto(const std::string& part) {
        // ".." is not skipped: it is looked up like any other name, and so gives the real parent
        // of the folder held.
        if (part.empty() || part == ".") {
            return;
        }
        struct stat entry {};
        if (::fstatat(m_folder.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            failFolder(errno);
        }
        // The text of a /proc link need not be a usable path, so such a link is opened by the
        // kernel below instead of being read. /proc/self on the way to /proc/self/fd/1 is one.
        const bool kernelLink = S_ISLNK(entry.st_mode) && isInProc(m_folder.get());
        if (S_ISLNK(entry.st_mode) && !kernelLink) {
            followLink(part, entry);
            return;
        }
        if (!kernelLink && !S_ISDIR(entry.st_mode)) {
            failFolder(ENOTDIR);
        }
        // O_NOFOLLOW makes the open fail if the name was swapped for a link after the look above.
        // It is left out for a /proc link, which must be followed; there O_DIRECTORY refuses one
        // that does not lead to a folder.
        FileDescriptor next(
            ::openat(m_folder.get(), part.c_str(),
                     O_PATH | O_DIRECTORY | O_CLOEXEC | (kernelLink ? 0 : O_NOFOLLOW)));
        if (!next.isOpen()) {
            failFolder(errno);
        }
        m_folder = std::move(next);
    }

    // The link's text goes on from the folder that holds the link.
    void followLink(const std::string& name, const struct stat& link) {
        if (isGuardedInStickyFolder(folderInfo(), link)) {
            throw Error(QStringLiteral("Could not write to \"%1\": it leads through a link that "
                                       "another user made in a folder open to all, which the "
                                       "system does not follow.")
                            .arg(shown()));
        }
        // Counted over the whole walk, links inside links included, so a loop of links ends: the
        // 40th is still followed, the 41st fails.
        if (++m_links > kMaxLinks) {
            fail(ELOOP);
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length =
            ::readlinkat(m_folder.get(), name.c_str(), buffer.data(), buffer.size());
        // readlinkat cuts a long text without an error, so a completely filled buffer counts as
        // too long.
        if (length < 0 || std::size_t(length) >= buffer.size()) {
            fail(length < 0 ? errno : ENAMETOOLONG);
        }
        // Also keeps empty text away from front() here and in pathParts.
        if (length == 0) {
            fail(ENOENT);
        }
        const std::string text(buffer.data(), std::size_t(length));
        // A relative text goes on from m_folder, which is still the folder holding the link.
        if (text.front() == '/') {
            startAt(text);
        }
        std::deque<std::string> parts = pathParts(text);
        // The link's names go before those still waiting. For "out/book.xlsx" with out a link to
        // "/data/x", the queue becomes "data", "x", "book.xlsx".
        m_pending.insert(m_pending.begin(), parts.begin(), parts.end());
    }

    // nullopt when the name was a link, now followed.
    std::optional<FileTarget> arriveAt(const std::string& name) {
        // These can only mean a folder; the empty name comes from a path ending in a slash, or
        // from "/" itself.
        if (name.empty() || name == "." || name == "..") {
            failIsFolder();
        }
        if (long(name.size()) > longestName(m_folder.get())) {
            throw Error(QStringLiteral("The file name \"%1\" is too long: a name in that folder "
                                       "holds at most %2 bytes.")
                            .arg(shown())
                            .arg(longestName(m_folder.get())));
        }
        FileTarget target;
        target.name = name;
        if (::fstatat(m_folder.get(), name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                fail(errno);
            }
            // No file can be made among the descriptors, so a missing number there means a
            // descriptor that is not open, not a file to create.
            if (isOwnDescriptorFolder(m_folder.get())) {
                failNoDescriptor(name);
            }
            target.kind = FileTarget::Kind::Missing;
            return inFolder(std::move(target));
        }
        if (S_ISLNK(target.info.st_mode)) {
            // For /dev/stdout, the link in /dev is followed by its text to /proc/self/fd/1, and
            // the walk ends here with the name "1".
            if (isInProc(m_folder.get())) {
                return openThroughKernel(std::move(target));
            }
            followLink(name, target.info);
            return std::nullopt;
        }
        if (S_ISDIR(target.info.st_mode)) {
            failIsFolder();
        }
        if (S_ISREG(target.info.st_mode)) {
            return existingFile(std::move(target));
        }
        return openSpecialFile(std::move(target));
    }

    FileTarget existingFile(FileTarget target) {
        if (isGuardedInStickyFolder(folderInfo(), target.info)) {
            failAnotherUsersFile();
        }
        reportTargetLookedAt(m_folder.get(), target.name);
        // Opened (not truncated) to ask the kernel whether this user may write it.
        target.file.reset(::openat(m_folder.get(), target.name.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!target.file.isOpen()) {
            fail(errno);
        }
        struct stat opened {};
        if (::fstat(target.file.get(), &opened) != 0 || !sameFile(opened, target.info)) {
            failChanged();
        }
        target.kind = FileTarget::Kind::Regular;
        return inFolder(std::move(target));
    }

    // The workbook is made beside the file and renamed into place: the folder must take new
    // files. A folder that may be searched but not read still can, through a path-only handle.
    FileTarget inFolder(FileTarget target) {
        // AT_EACCESS asks for the effective user, the one the kernel checks when the file is made,
        // rather than the real one.
        if (::faccessat(m_folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
            fail(errno);
        }
        // Opening "." from the handle gives the same folder even if it was renamed meanwhile. The
        // fallback empties m_folder, which is fine only because this is the last step of the walk.
        target.folder.reset(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!target.folder.isOpen()) {
            target.folder = std::move(m_folder);
        }
        return target;
    }

    // A device or a named pipe is written into as it is, as a shell's redirection would; for a
    // pipe, opening waits for its reader.
    FileTarget openSpecialFile(FileTarget target) {
        if (S_ISFIFO(target.info.st_mode) && isGuardedInStickyFolder(folderInfo(), target.info)) {
            failAnotherUsersFile();  // as protected_fifos has it
        }
        reportTargetLookedAt(m_folder.get(), target.name);
        int fd;
        do {
            fd = ::openat(m_folder.get(), target.name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            fail(errno);
        }
        target.file.reset(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !sameFile(opened, target.info)) {
            failChanged();
        }
        target.kind = FileTarget::Kind::Opened;
        return target;
    }

    // A link of /proc names no file by its text ("pipe:[1234]"). One of this program's own
    // descriptors (/dev/stdout) is written through as it was given, at its offset, as cat
    // writes its output; any other is opened by the kernel.
    FileTarget openThroughKernel(FileTarget target) {
        int fd;
        if (isOwnDescriptorFolder(m_folder.get())) {
            fd = ownDescriptor(target.name);
        } else {
            // No O_NOFOLLOW here, since the kernel has to follow the link to reach the file.
            fd = ::openat(m_folder.get(), target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                fail(errno);
            }
        }
        target.file.reset(fd);
        // Until now info described the link itself; from here on it describes the file behind it.
        if (::fstat(fd, &target.info) != 0) {
            fail(errno);
        }
        if (S_ISDIR(target.info.st_mode)) {
            failIsFolder();
        }
        // Holds for a regular file too: with the output redirected to a file, the workbook goes
        // through the descriptor and the file is not replaced.
        target.kind = FileTarget::Kind::Opened;
        return target;
    }

    [[noreturn]] void failNoDescriptor(const std::string& name) const {
        throw Error(QStringLiteral("Could not write to \"%1\": the program was given no "
                                   "descriptor %2 to write to.")
                        .arg(shown(), QString::fromStdString(name)));
    }

    // Only one the program was given: its own (a database, a scratch file) are not targets.
    int ownDescriptor(const std::string& name) const {
        char* end = nullptr;
        const long number = std::strtol(name.c_str(), &end, 10);
        // The whole name must be a number from 0 to 1023 whose bit is set, so "3x" and 1024 are
        // refused. The range is checked before test(), which throws outside it.
        const bool given = end != name.c_str() && *end == '\0' && number >= 0 &&
                           std::size_t(number) < g_inherited.size() &&
                           g_inherited.test(std::size_t(number));
        // A number not given, one closed since, and one open only for reading all end in the same
        // message.
        const int flags = given ? ::fcntl(int(number), F_GETFL) : -1;
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            failNoDescriptor(name);
        }
        // The copy shares the offset with the original, so output goes on where earlier output
        // stopped, and closing the copy leaves the original open.
        const int fd = ::fcntl(int(number), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            fail(errno);
        }
        return fd;
    }

    QString m_path;
    // The folder reached so far; the next name is looked up in it.
    FileDescriptor m_folder;
    std::deque<std::string> m_pending;
    int m_links = 0;
};

}  // namespace

long longestName(int folderFd) {
    // fpathconf gives -1 both for an error and for no limit; NAME_MAX then stands in.
    const long max = ::fpathconf(folderFd, _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

// nameMax must be at least 15, for the leading dot and the 14 bytes of suffix, or the unsigned
// room wraps. With 255 there is room for 240 bytes of the name, and 1 + 240 + 14 is again 255.
// "book.xlsx" with 0x2a gives ".book.xlsx.0000002a.part".
std::string partialFileName(const std::string& name, long nameMax, unsigned random) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", random);
    const std::size_t room = std::size_t(nameMax) - 1 - std::strlen(suffix);
    std::size_t keep = std::min(name.size(), room);
    // Cut at a whole UTF-8 character, so that the name stays readable.
    while (keep > 0 && keep < name.size() && (uchar(name[keep]) & 0xC0) == 0x80) {
        // name[keep] is the first byte dropped. If a two-byte character sits at 239 and 240 and
        // keep is 240, keep goes back to 239 and the character is dropped whole.
        --keep;
    }
    return '.' + name.substr(0, keep) + suffix;
}

void noteInheritedDescriptors() {
    // One call for all of them: poll marks a number that is no open descriptor POLLNVAL. It
    // refuses more entries than the process may open; then each is asked on its own.
    std::vector<pollfd> entries(g_inherited.size());
    for (std::size_t fd = 0; fd < entries.size(); ++fd) {
        entries[fd] = {int(fd), 0, 0};
    }
    if (::poll(entries.data(), nfds_t(entries.size()), 0) >= 0) {
        for (std::size_t fd = 0; fd < entries.size(); ++fd) {
            g_inherited.set(fd, (entries[fd].revents & POLLNVAL) == 0);
        }
        return;
    }
    for (std::size_t fd = 0; fd < g_inherited.size(); ++fd) {
        g_inherited.set(fd, ::fcntl(int(fd), F_GETFD) >= 0);
    }
}

FileTarget findFileTarget(const QString& path) {
    return TargetWalk(path).find();
}

void setTargetLookedAtForTesting(std::function<void(int folderFd, const std::string& name)> hook) {
    targetLookedAtHook() = std::move(hook);
}

}  // namespace vantrope

/*
 * Keeps a text file in the hand-off folder with one line for each workbook handed over, holding
 * the file's device, inode, time and name. recordHandOff reads the old record, drops entries that
 * no longer fit their files, adds the new one and replaces the whole file by a rename. Failures
 * are not reported: reading then gives fewer entries or none, and a failed write leaves the old
 * record in place.
 */
#include "handoff/HandOffRecord.h"

#include <fcntl.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "handoff/FileDescriptor.h"

namespace vantrope {

namespace {

// Far more than 100,000 workbooks' lines: a record beyond it is not ours to trust.
constexpr std::size_t kLongestRecord = std::size_t(16) << 20;

std::string readAll(int fd) {
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An error or a text over 16 MiB gives an empty string rather than the part read so far,
        // so the record counts as having no entries.
        if (got <= 0 || text.size() + std::size_t(got) > kLongestRecord) {
            return got == 0 ? text : std::string();
        }
        text.append(buffer, std::size_t(got));
    }
}

bool writeAll(int fd, std::string_view text) {
    // write may take only part of the text, so the rest is offered again until nothing is left.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(std::size_t(written));
    }
    return true;
}

// "<device> <inode> <seconds> <nanoseconds> <name>": the name last, since it holds spaces.
std::string lineOf(const std::string& name, const HandedOverFile& file) {
    // Four numbers of at most 20 characters, each with a space, and the closing zero take 85
    // bytes.
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%" PRIuMAX " %" PRIuMAX " %" PRIdMAX " %ld ",
                  std::uintmax_t(file.device), std::uintmax_t(file.inode),
                  std::intmax_t(file.changed.tv_sec), long(file.changed.tv_nsec));
    return numbers + name + '\n';
}

bool parseLine(const std::string& line, std::string& name, HandedOverFile& file) {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t seconds = 0;
    long nanoseconds = 0;
    int consumed = 0;
    // %n is not counted in the result, hence 4. For "2049 131 1700000000 5 Vantrope Book3.xlsx"
    // consumed is 22 and the name is all that follows, spaces included. A line with no name after
    // the numbers is refused.
    if (std::sscanf(line.c_str(), "%" SCNuMAX " %" SCNuMAX " %" SCNdMAX " %ld %n", &device, &inode,
                    &seconds, &nanoseconds, &consumed) != 4 ||
        consumed <= 0 || std::size_t(consumed) >= line.size()) {
        return false;
    }
    name = line.substr(std::size_t(consumed));
    file = {dev_t(device), ino_t(inode), {time_t(seconds), nanoseconds}};
    // A name with a slash could lead out of the folder when it is looked up with fstatat.
    return name.find('/') == std::string::npos;
}

}  // namespace

std::map<std::string, HandedOverFile> readHandOffRecord(int folderFd) {
    std::map<std::string, HandedOverFile> files;
    // O_NONBLOCK keeps the open from waiting if a named pipe has this name; the checks below then
    // refuse whatever is not a regular file of this user.
    FileDescriptor fd(
        ::openat(folderFd, kHandOffRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return files;
    }
    const std::string text = readAll(fd.get());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // a line cut short by a writer that failed
        }
        std::string name;
        HandedOverFile file;
        if (parseLine(text.substr(start, end - start), name, file)) {
            // A line that cannot be parsed is skipped alone; of two lines for one name, the later
            // wins.
            files[name] = file;
        }
        start = end + 1;
    }
    return files;
}

void recordHandOff(int folderFd, const std::string& name, const HandedOverFile& file) {
    std::string text;
    for (const auto& [known, entry] : readHandOffRecord(folderFd)) {
        struct stat info {};
        // Entries of files that are gone or changed are dropped here, which keeps the record from
        // growing for ever. The old entry for this name gives way to the new one.
        if (known != name && ::fstatat(folderFd, known.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            entry.isStill(info)) {
            text += lineOf(known, entry);
        }
    }
    text += lineOf(name, file);
    // Written beside and renamed over, so that a reader never sees half a record; two programs
    // that record at once may lose one entry, whose workbook then simply stays.
    const std::string partial = std::string(kHandOffRecordName) + '.' +
                                std::to_string(QRandomGenerator::global()->generate());
    // O_EXCL refuses a name already taken, so another program's partial file is never written
    // into.
    FileDescriptor fd(::openat(folderFd, partial.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isOpen()) {
        return;
    }
    // The order matters: the text is complete and synced to disk before the rename makes it the
    // record. If a step fails, the partial file is removed and the old record stays.
    if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0 ||
        ::renameat(folderFd, partial.c_str(), folderFd, kHandOffRecordName) != 0) {
        ::unlinkat(folderFd, partial.c_str(), 0);
    }
}

}  // namespace vantrope

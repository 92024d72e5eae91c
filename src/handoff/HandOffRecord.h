#pragma once

#include <sys/stat.h>
#include <map>
#include <string>

namespace vantrope {

// What a workbook file was when it was handed over: the kernel gives every later change to it
// (a save in place, a new file under its name, a new mode or owner) another change time, which
// no program can set, so this tells a workbook nobody touched from one the user made their own.
struct HandedOverFile {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    static HandedOverFile of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_ctim};
    }
    bool isStill(const struct stat& info) const {
        return info.st_dev == device && info.st_ino == inode &&
               info.st_ctim.tv_sec == changed.tv_sec && info.st_ctim.tv_nsec == changed.tv_nsec;
    }
};

// The record lives in the hand-off folder (an open descriptor of it) as the hidden file
// ".handed-over", one line a workbook.
inline constexpr char kHandOffRecordName[] = ".handed-over";

// Remembers that the workbook `name` in the folder was handed over as `file`; entries of files
// that are gone or were replaced are dropped on the way. Never fails: a workbook that could not
// be remembered is never pruned, which is the safe side.
void recordHandOff(int folderFd, const std::string& name, const HandedOverFile& file);

// The workbooks the folder remembers, by name; empty when there is no readable record of ours.
std::map<std::string, HandedOverFile> readHandOffRecord(int folderFd);

}  // namespace vantrope

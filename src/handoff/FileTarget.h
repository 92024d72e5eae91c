#pragma once

#include <sys/stat.h>
#include <QString>
#include <string>

#include "handoff/FileDescriptor.h"

namespace vantrope {

// The file a path names, found as the kernel finds it when the path is opened: the path is
// used as given (".." goes up from where a symbolic link led, not from the text before it),
// and a symbolic link in the last place is followed to the file it leads to. The result holds
// the folder of that file by a handle, so that nothing later goes by name again.
struct FileTarget {
    enum class Kind { Missing, Regular, Special };

    FileDescriptor folder;  // open on the folder that holds, or will hold, the file
    std::string name;       // the file's name in that folder
    Kind kind = Kind::Missing;
    struct stat info {};  // of the file, when it is there
    // A link of /proc (as /dev/stdout leads to): only the kernel can follow it, so the file is
    // opened through it and written into as it is.
    bool throughKernelLink = false;
};

// Throws Error naming shownPath when the path leads nowhere a file can be written: a folder,
// a missing folder, a name too long for its folder, too many links.
FileTarget findFileTarget(const QString& path);

// The name a temporary file beside `name` may take in a folder whose names hold at most
// nameMax bytes: hidden, ending in ".<8 hex digits>.part", shortened where the whole would be
// too long.
std::string partialFileName(const std::string& name, long nameMax, unsigned random);

// The longest name the folder takes.
long longestName(int folderFd);

}  // namespace vantrope

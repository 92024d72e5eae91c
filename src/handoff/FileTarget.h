#pragma once

#include <sys/stat.h>
#include <QString>
#include <functional>
#include <string>

#include "handoff/FileDescriptor.h"

namespace vantrope {

// The file a path names, found once, as the kernel finds it when this user opens the path: the
// path is used as given (".." goes up from where a link led, not from the text before it), every
// symbolic link on the way is followed, except one that the kernel's protected_symlinks rule
// would refuse (StickyFolder.h), and links of /proc are left to the kernel. The result holds the
// folder of the file by a handle, so that nothing later goes by name again.
struct FileTarget {
    enum class Kind {
        Missing,  // to be made as `name` in `folder`
        Regular,  // `name` in `folder`, to be replaced whole
        Opened,   // a device, a named pipe or a descriptor the program was given: written into
    };

    FileDescriptor folder;  // open on the folder that holds, or will hold, the file
    std::string name;       // the file's name in that folder
    Kind kind = Kind::Missing;
    struct stat info {};  // of the file, when it is there
    // Regular: the file as it was found, opened for writing (so the kernel agreed that it may
    // be written), kept for its owner, mode and attributes; it is never written through.
    // Opened: the file to write the workbook into, at its offset.
    FileDescriptor file;
    // Regular: replaced only while the name still holds that very file as `info` has it, its
    // size and times unchanged (the new workbook was made from it: a change made meanwhile
    // would be lost).
    bool replaceOnlyUnchanged = false;
};

// Throws Error naming the path when it leads nowhere a workbook can be written: a folder, a
// missing folder or one that files cannot be made in, a name too long for its folder, too many
// links, a link or a file of another user in a sticky folder open to all (the kernel's
// protected_symlinks and protected_regular), a file the user may not write, a descriptor that
// is not open for writing. A named pipe is opened here: this waits for its reader.
FileTarget findFileTarget(const QString& path);

// Notes the descriptors open now, at the program's start, as the ones it was given: a target
// such as /dev/fd/3 may name one of them only. Without it, only the standard three count.
void noteInheritedDescriptors();

// The name a temporary file beside `name` may take in a folder whose names hold at most
// nameMax bytes: hidden, ending in ".<8 hex digits>.part", shortened where the whole would be
// too long.
std::string partialFileName(const std::string& name, long nameMax, unsigned random);

// The longest name the folder takes.
long longestName(int folderFd);

// For tests: called, in the folder that holds it, with the name of a file that is there once it
// has been looked at and before it is opened by that name; another program could swap the name
// in that moment.
void setTargetLookedAtForTesting(std::function<void(int folderFd, const std::string& name)> hook);

}  // namespace vantrope

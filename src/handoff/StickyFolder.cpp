/*
 * Decides from two stat results whether a folder entry counts as guarded.
 */
#include "handoff/StickyFolder.h"

#include <unistd.h>

namespace vantrope {

bool isGuardedInStickyFolder(const struct stat& folder, const struct stat& entry) {
    const mode_t shared = S_ISVTX | S_IWOTH;
    // Both bits are required: 1777 goes on, 0777 and 1755 do not.
    if ((folder.st_mode & shared) != shared) {
        return false;
    }
    return entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

}  // namespace vantrope

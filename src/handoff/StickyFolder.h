#pragma once

#include <sys/stat.h>

namespace vantrope {

// The kernel's guards for sticky folders that everyone may write to (such as the system's
// temporary folder), applied whatever the running system has them set to: there a name planted
// by another user is not followed (protected_symlinks) and not written over (protected_regular,
// protected_fifos) unless it belongs to this user or to the folder's owner.
bool isGuardedInStickyFolder(const struct stat& folder, const struct stat& entry);

}  // namespace vantrope

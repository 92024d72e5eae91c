#pragma once

#include <QString>

#include "handoff/FileDescriptor.h"

namespace vantrope {

// The private folder that workbooks for the spreadsheet program are written into, open by a
// handle: a real folder (no symbolic link) of the user's own, mode 0700. Its path is absolute.
struct HandOffFolder {
    FileDescriptor fd;
    QString path;
};

// $XDG_CACHE_HOME/vantrope, else $HOME/.cache/vantrope (a relative value of either counts as
// unset), made when missing and narrowed to 0700 when wider; when that cannot be had, or a folder
// above it could be changed by another user, a "vantrope-<uid>" folder in the temporary folder
// ($TMPDIR, else or when that one is not safe /tmp). The path is the one the kernel holds the
// folder at, links resolved. Throws Error when none can be used.
HandOffFolder openHandOffFolder();

}  // namespace vantrope

#pragma once

#include <QString>

namespace vantrope {

// Gives the new file open as newFd what the file open as oldFd had: its owner and group as far
// as the user may set them, its permission bits, its access list and its other extended
// attributes. It never gives more: a group that cannot be kept gets no rights, rather than the
// user's own group getting those meant for another. Throws Error, naming shownName, when an
// attribute cannot be kept (the access list of a group that cannot be kept included); the old
// file is untouched.
void takeOverAttributes(int newFd, int oldFd, const QString& shownName);

}  // namespace vantrope

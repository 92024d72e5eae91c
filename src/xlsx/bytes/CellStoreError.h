#pragma once

#include "core/Error.h"

namespace vantrope {

// What the cell store throws once its private temporary file can take no more (the disk is
// full, a file size limit is reached). The failure sticks: every later append to the same store
// throws it again with the same description, and so does writing its sheets, so a caller
// filling a sheet can stop at the first one.
class CellStoreError : public Error {
public:
    using Error::Error;
};

}  // namespace vantrope

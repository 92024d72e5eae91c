#pragma once

namespace vantrope {

// What a row block's first spill waits for (CellStore::startRowBlock): a block filled before the
// rows above it (a header) are set keeps its cells out of the temporary file until they are, so
// that a failure of that file meets the cells in the order of their rows, as filling the sheet
// row by row would.
class SpillGate {
public:
    virtual ~SpillGate() = default;
    // Returns once the block may spill. Called on the block's thread, which holds no lock.
    virtual void waitOpen() = 0;
};

}  // namespace vantrope

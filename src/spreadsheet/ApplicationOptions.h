#pragma once

#include <QDateTime>
#include <cstddef>
#include <memory>
#include <optional>

#include "xlsx/values/CellStyles.h"

namespace vantrope {

class ExistingWorkbook;

// How an application keeps its cells and stamps its workbook files.
struct ApplicationOptions {
    // The creation time written into every workbook file; unset: the time of writing. Fixed
    // in tests, so that files come out byte for byte the same.
    std::optional<QDateTime> creationTime;
    // Memory that the cells of all workbooks share before they spill to a temporary file; also
    // the size of the pieces in which the sheets' XML is made and compressed.
    std::size_t cellBufferBytes = std::size_t(1) << 20;
    // Threads that compress the sheets while they fill and when they are written; 0: one per
    // processor the process may use.
    int compressionThreads = 0;
    // What the workbooks' date cells show in.
    DateFormats dateFormats;
    // A workbook that every workbook of the application is written as an extension of: its
    // sheets' names are taken (but those it replaces), and its parts kept in the file.
    std::shared_ptr<const ExistingWorkbook> extending;
};

}  // namespace vantrope

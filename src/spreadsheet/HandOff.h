#pragma once

#include <QString>

namespace vantrope {

// Where one workbook is written: a descriptor open for writing at the file's first byte (the
// hand-off keeps it and closes it), and the file's name as messages should give it.
struct HandOffTarget {
    int fd = -1;
    QString shownName;
};

// What becomes of a finished workbook file when the application is made visible.
class HandOff {
public:
    virtual ~HandOff() = default;

    // A new file to write the workbook into. Throws Error.
    virtual HandOffTarget prepareTarget() = 0;
    // The workbook has been written completely through the target's descriptor. Throws Error.
    virtual void complete() = 0;
    // Writing failed: the partial file must go, and nothing that was there before may change.
    virtual void abandon() = 0;
};

}  // namespace vantrope

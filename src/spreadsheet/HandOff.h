#pragma once

#include <QString>

namespace vantrope {

// What becomes of a finished workbook file when the application is made visible.
class HandOff {
public:
    virtual ~HandOff() = default;

    // The path to write the workbook into.
    virtual QString prepareTarget() = 0;
    // The workbook has been written completely to that path.
    virtual void complete(const QString& writtenPath) = 0;
    // Writing failed: the partial file must go, and nothing that was there before may change.
    virtual void abandon(const QString& writtenPath) = 0;
};

}  // namespace vantrope

#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/HandOff.h"
#include "handoff/DatabaseFiles.h"
#include "handoff/FileTarget.h"

namespace vantrope {

// Puts the workbook at exactly the place fixed in `target`, found before the export began:
// written beside it and renamed into place (a name that changed meanwhile is replaced as mv
// replaces it, never followed), or written into a file opened then. Right before the first
// byte and right before the rename, refuses when the file is one of `database` (which may be
// null). shownName is the path as the user gave it, for messages.
std::unique_ptr<HandOff> makeFileHandOff(FileTarget target, const QString& shownName,
                                         std::shared_ptr<const DatabaseFiles> database);

// Tests choose the numbers that the temporary file's name is drawn from; an empty function
// goes back to random ones.
void setPartialFileDrawForTesting(std::function<unsigned()> draw);

}  // namespace vantrope

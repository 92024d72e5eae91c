/*
 * Settles where the output goes: target and database are both resolved first, then compared, and
 * only a target that is not the database reaches the hand-off.
 */
#include "handoff/OutputTarget.h"

#include "core/Error.h"
#include "handoff/DatabaseFiles.h"
#include "handoff/FileHandOff.h"
#include "handoff/FileTarget.h"

namespace vantrope {

std::unique_ptr<HandOff> fixOutputTarget(const QString& output, const QString& database) {
    auto databaseFiles = std::make_shared<const DatabaseFiles>(database);
    FileTarget target = findFileTarget(output);
    // A target already opened is compared by its info, any other by its folder and name.
    const bool isDatabase = target.kind == FileTarget::Kind::Opened
                                ? databaseFiles->holds(target.info)
                                : databaseFiles->isNamedBy(target.folder.get(), target.name);
    if (isDatabase) {
        throw Error(DatabaseFiles::refusal(output));
    }
    return makeFileHandOff(std::move(target), output, std::move(databaseFiles));
}

}  // namespace vantrope

/*
 * Finds where the output path leads, refuses it if that is one of the database's files, and
 * otherwise makes the hand-off for it.
 */
#include "cli/OutputTarget.h"

#include "core/Error.h"
#include "spreadsheet/DatabaseFiles.h"
#include "spreadsheet/FileHandOff.h"
#include "spreadsheet/FileTarget.h"

namespace vantrope::cli {

std::unique_ptr<HandOff> fixOutputTarget(const QString& output, const QString& database) {
    auto databaseFiles = std::make_shared<const DatabaseFiles>(database);
    FileTarget target = findFileTarget(output);
    // An opened target is compared by its info, the other kinds by folder and name.
    const bool isDatabase = target.kind == FileTarget::Kind::Opened
                                ? databaseFiles->holds(target.info)
                                : databaseFiles->isNamedBy(target.folder.get(), target.name);
    if (isDatabase) {
        throw Error(DatabaseFiles::refusal(output));
    }
    return makeFileHandOff(std::move(target), output, std::move(databaseFiles));
}

}  // namespace vantrope::cli

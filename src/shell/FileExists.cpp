/*
 * Asks QFileInfo about the path and turns any exception into false, since one leaving a noexcept
 * function would end the program.
 */
#include "shell/FileExists.h"

#include <QDateTime>
#include <QFileInfo>

namespace vantrope {

bool FileExists(const QString& path) noexcept {
    try {
        if (path.isEmpty()) {
            return false;
        }
        const QFileInfo info(path);
        return info.isFile() && info.lastModified().isValid();
    } catch (...) {
        return false;
    }
}

}  // namespace vantrope

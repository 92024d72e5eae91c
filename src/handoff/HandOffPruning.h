#pragma once

#include <QString>
#include <ctime>

namespace vantrope {

// How long a workbook handed to the spreadsheet program stays in the hand-off folder.
inline constexpr std::time_t kHandOffKeepSeconds = 7 * 24 * 60 * 60;

// Removes the workbooks of the hand-off folder that were handed over more than
// kHandOffKeepSeconds before now (their modification time) and are still exactly what was handed
// over (recordHandOff), so that the folder does not grow for ever. Only ordinary files of ours
// named as the hand-off names them (HandOffNames.h) go; links are never followed. A
// workbook that a spreadsheet program still holds (LibreOffice's ".~lock.<name>#" beside it), one
// changed since its hand-off, and one the folder has no record of stay. Never fails: whatever
// cannot be looked at or removed stays, until the next time.
void pruneHandOffFolder(int folderFd, std::time_t now);
void pruneHandOffFolder(int folderFd);  // now
// The same for a folder given by its path (no link followed to it).
void pruneHandOffFolder(const QString& folder);

}  // namespace vantrope

#pragma once

#include <QString>

namespace vantrope {

// The folder that holds the program file, where the files installed beside it are looked up.
QString ProgramFolder();

// The program folder followed by a relative path, e.g. programFile("x/o.cjs").
QString programFile(const QString& relativePath);

// Tests point the program at a folder of their own; an empty path restores the real one.
void setProgramFolder(const QString& folder);

}  // namespace vantrope

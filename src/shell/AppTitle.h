#pragma once

#include <QString>

namespace vantrope {

inline constexpr int kMaxAppTitleLength = 40;

// The display name cut, one whole word at a time from its end, to at most 40 characters. A name
// that is still too long and has no space left is cut to its first 40 characters.
QString shortenedAppTitle(const QString& displayName);

// Sets the application title from the display name (the build's product name by default).
void SetAppTitle();
void SetAppTitle(const QString& displayName);

// The caption of every message box that has no title of its own. Until SetAppTitle runs it is
// the display name as it stands.
QString AppTitle();

}  // namespace vantrope

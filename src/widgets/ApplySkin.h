#pragma once

class QWidget;

namespace vantrope {

class SkinFramework;

inline constexpr char kSkinFile[] = "x/o.cjs";

// The connection page's skin step: when x/o.cjs lies in the program folder, the page takes
// the button-face colours and then the skin. Failures pass to the caller, which reports them.
void ApplySkin(QWidget& page, SkinFramework& skin);

}  // namespace vantrope

/*
 * Skins a page in a fixed order: form colours first, then the skin file is loaded, its options are
 * set and the window is skinned.
 */
#include "widgets/ApplySkin.h"

#include <QFileInfo>

#include "shell/ProgramFolder.h"
#include "widgets/ApplyFormColors.h"
#include "widgets/SkinFramework.h"

namespace vantrope {

void ApplySkin(QWidget& page, SkinFramework& skin) {
    const QString path = programFile(QString::fromLatin1(kSkinFile));
    const QFileInfo file(path);
    // Without a visible regular file at the path, the page keeps its look.
    if (!file.isFile() || file.isHidden()) {
        return;
    }
    ApplyFormColors(page);
    skin.LoadSkin(path, QString());
    skin.setOptions(skin.options() | SkinFramework::kOptionWindowOnly);
    skin.setFollowPalette(true);
    skin.setKeepLayoutFonts(true);
    skin.ApplyWindow(page);
}

}  // namespace vantrope

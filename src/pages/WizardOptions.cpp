#include "pages/WizardOptions.h"

#include <QDesktopServices>
#include <QUrl>

#include "export/IsInstalled.h"

namespace vantrope {

WizardOptions WizardOptions::forDesktop() {
    WizardOptions options;
    options.openUrl = [](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));  // not waited for; its answer does not matter
    };
    options.endAfterAdvice = endProgramNow;
    // The settings are written as they change, so there is nothing left to save.
    options.endProgram = endProgramNow;
    return options;
}

void WizardOptions::fillFromDesktop() {
    const WizardOptions desktop = forDesktop();
    if (!openUrl) {
        openUrl = desktop.openUrl;
    }
    if (!endAfterAdvice) {
        endAfterAdvice = desktop.endAfterAdvice;
    }
    if (!endProgram) {
        endProgram = desktop.endProgram;
    }
}

}  // namespace vantrope

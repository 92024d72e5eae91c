#include "pages/WizardOptions.h"

#include <QDesktopServices>
#include <QUrl>

#include "export/IsInstalled.h"

namespace vantrope {

WizardOptions WizardOptions::forDesktop() {
    WizardOptions options;
    options.fillFromDesktop();
    return options;
}

void WizardOptions::fillFromDesktop() {
    if (!openUrl) {
        openUrl = [](const QString& address) {
            QDesktopServices::openUrl(QUrl(address));  // not waited for; its answer does not matter
        };
    }
    if (!endAfterAdvice) {
        endAfterAdvice = endProgramNow;
    }
    if (!endProgram) {
        // The settings are written as they change, so there is nothing left to save.
        endProgram = endProgramNow;
    }
}

}  // namespace vantrope

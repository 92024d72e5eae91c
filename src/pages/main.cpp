#include <QApplication>

#include "pages/Wizard.h"
#include "shell/BuildSettings.h"
#include "shell/widgets/AppIcon.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrope"));
    QApplication::setApplicationVersion(QString::fromLatin1(vantrope::build::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("vantrope"));
    QApplication::setWindowIcon(vantrope::appIcon());
    // Closing a page ends the program by itself; hiding one never does.
    QApplication::setQuitOnLastWindowClosed(false);

    vantrope::Wizard wizard;
    wizard.start();
    return QApplication::exec();
}

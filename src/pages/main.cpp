#include <QApplication>

#include "core/BuildSettings.h"
#include "pages/Wizard.h"
#include "pages/WizardArguments.h"
#include "shell/Translations.h"
#include "widgets/AppIcon.h"

namespace {

void nameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("vantrope"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(vantrope::build::kVersion));
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    if (vantrope::WizardArguments::asksForTextOnly(argumentsOf(argc, argv))) {
        // Help and version are printed without a display, as in a terminal over the network.
        QCoreApplication application(argc, argv);
        nameTheProgram();
        vantrope::WizardArguments::read(application);  // prints and ends the program
        return 0;
    }
    QApplication application(argc, argv);
    nameTheProgram();
    // The pages and their boxes in the user's language; help and version stay as written, as
    // vantrope-export's texts do, for the scripts that read them.
    vantrope::installTranslations();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vantrope::build::kAppId));
    QApplication::setWindowIcon(vantrope::appIcon());
    // Closing a page ends the program by itself; hiding one never does.
    QApplication::setQuitOnLastWindowClosed(false);

    vantrope::Wizard::Options options = vantrope::Wizard::Options::forDesktop();
    options.database = vantrope::WizardArguments::read(application);
    vantrope::Wizard wizard(std::move(options));
    wizard.start();
    return QApplication::exec();
}

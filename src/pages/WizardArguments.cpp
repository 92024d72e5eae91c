#include "pages/WizardArguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "shell/KernelPath.h"

namespace vantrope {

bool WizardArguments::asksForTextOnly(const QStringList& arguments) {
    static const QStringList textOptions{QStringLiteral("-h"), QStringLiteral("--help"),
                                         QStringLiteral("-?"), QStringLiteral("--help-all"),
                                         QStringLiteral("-v"), QStringLiteral("--version")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            return false;  // what follows are names, not options
        }
        if (textOptions.contains(arguments[i])) {
            return true;
        }
    }
    return false;
}

QString WizardArguments::read(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies the tables of an SQLite database into a new spreadsheet workbook."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("DATABASE"),
        QStringLiteral("The SQLite database file to open, in place of the one named last."),
        QStringLiteral("[DATABASE]"));
    parser.process(application);
    const QStringList names = parser.positionalArguments();
    if (names.size() > 1) {
        // In the manner of the parser's own complaints.
        std::fprintf(stderr, "%s: Only one database can be named.\n",
                     qPrintable(QCoreApplication::applicationName()));
        std::exit(EXIT_FAILURE);
    }
    return names.isEmpty() ? QString() : databasePath(names.first());
}

QString WizardArguments::databasePath(const QString& argument) {
    if (argument.startsWith(QLatin1String("file://"))) {
        const QUrl address(argument);
        if (address.isLocalFile()) {
            return kernelAbsolutePath(address.toLocalFile());
        }
    }
    // Made absolute as the kernel resolves it, so that the remembered path still names the same
    // file when the program is next started from another folder; a link named stays the link.
    return kernelAbsolutePath(argument);
}

}  // namespace vantrope

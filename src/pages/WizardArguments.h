#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace vantrope {

// The wizard's command line: `vantrope [DATABASE]`, with --help and --version.
class WizardArguments {
public:
    // Whether the arguments ask only for a text (help or version), which needs no display.
    static bool asksForTextOnly(const QStringList& arguments);

    // Reads the application's arguments. --help, --version and a wrong command line print
    // what they print and end the program here, as Qt programs do. The result is the database
    // named, as an absolute path, or the empty text when none is named.
    static QString read(const QCoreApplication& application);

    // A database argument as the wizard takes it: relative to the current folder, or a local
    // file:// address as some file managers hand over; empty stays empty.
    static QString databasePath(const QString& argument);
};

}  // namespace vantrope

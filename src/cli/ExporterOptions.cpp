/*
 * Builds the command-line parser and the --help text from one constant table, and answers
 * questions about the parsed options by their ExporterOption value. The constructor turns each
 * table row into a Qt option, registers it with the parser and keeps a copy in m_declared, where
 * the enum value serves as the index. A compile-time check on the row order makes that index
 * valid. parse() has to run before the methods that read its result, while helpText() needs only
 * what the constructor declared.
 */
#include "cli/ExporterOptions.h"

#include <iterator>

#include "cli/CommandFailure.h"
#include "cli/ErrorLine.h"

namespace vantrope::cli {

namespace {

// One row of the option table. declaredOption() reads the names as Latin-1 and the description as
// UTF-8, so a character outside Latin-1 can stand only in a description.
struct OptionText {
    ExporterOption option;
    const char* shortName;  // nullptr: none
    const char* longName;
    const char* valueName;  // nullptr: a switch
    const char* description;
};

// Every option, in the order --help shows them.
constexpr OptionText kOptionTexts[] = {
    {ExporterOption::Help, "h", "help", nullptr, "Show this help and stop."},
    {ExporterOption::Version, nullptr, "version", nullptr, "Show the version and stop."},
    {ExporterOption::List, "l", "list", nullptr,
     "Print the database's tables, one a line, in the order they are exported, and stop. "
     "Control characters and backslashes in names are shown as escapes (\\e, \\n, \\\\)."},
    {ExporterOption::Table, "t", "table", "NAME",
     "Export the table NAME (repeatable; default: every table)."},
    {ExporterOption::Sql, nullptr, "sql", "NAME=QUERY",
     "Export the rows of QUERY to a worksheet named NAME, as a table's (repeatable; in the "
     "order given, after the tables of --table, or instead of every table without it). A "
     "query only reads: one statement, no parameters, no ATTACH, no PRAGMA that sets a value."},
    {ExporterOption::SqlFile, nullptr, "sql-file", "FILE",
     "Export the queries of FILE as --sql does: each starts on a line of its own as "
     "NAME=QUERY, a line that starts with a blank goes on with the query above it, and empty "
     "lines and lines starting with # are skipped."},
    {ExporterOption::NoFilter, nullptr, "no-filter", nullptr,
     "Give the header rows no filter buttons (by default each sheet's header filters and "
     "sorts the rows below it)."},
    {ExporterOption::Text, nullptr, "text", "COLUMN",
     "Write the values of COLUMN as texts, exactly as stored, whatever they look like (zip "
     "codes, ids with leading zeros). Repeatable; name a column that several tables or "
     "queries have as TABLE.COLUMN, a name with a dot in double quotes as in SQL."},
    {ExporterOption::Date, nullptr, "date", "COLUMN",
     "Read the values of COLUMN as ISO dates, also in the basic form YYYYMMDD; a value that "
     "is none is kept as it is and reported, once for the column. Repeatable, named as for "
     "--text."},
    {ExporterOption::DateFormat, nullptr, "date-format", "CODE",
     "Show every date in the number format CODE (such as dd.mm.yyyy hh:mm), or as the "
     "locale of LC_ALL, LC_TIME or LANG shows dates with \"locale\"; the value stays the same "
     "date. By default each date shows exactly as stored."},
    {ExporterOption::QuerySheet, nullptr, "query-sheet", nullptr,
     "Add a last sheet, \"Queries\", that lists each sheet's table or query with its SQL, "
     "the database's path and the time of the state the export read."},
    {ExporterOption::Output, "o", "output", "FILE.xlsx",
     "Write the workbook to FILE.xlsx; an existing file is replaced only once the new one is "
     "complete, and keeps its permissions, access list and attributes. A link is followed as "
     "the kernel follows it (not one of another user in a sticky folder open to all); a "
     "device or named pipe is written into, /dev/stdout at its offset."},
    {ExporterOption::AddTo, nullptr, "add-to", "BOOK.xlsx",
     "Add the new worksheets to the workbook BOOK.xlsx, after its own, named so that no two "
     "sheets share a name; every other part of it stays as it is. It is replaced as --output "
     "replaces a file. A workbook that cannot be extended safely (encrypted, with macros, of "
     "the strict kind, damaged) is refused before anything is read, and left as it is."},
    {ExporterOption::Append, nullptr, "append", nullptr,
     "With --output: add to the workbook there, as --add-to does."},
    {ExporterOption::ReplaceSheet, nullptr, "replace-sheet", "NAME",
     "With --add-to: the new worksheet named NAME (the sheet of a table or query of that name) "
     "takes the place of the workbook's sheet NAME, which must refer to no other part "
     "(repeatable). Defined names and formulas that refer to it then refer to the new sheet."},
    {ExporterOption::Open, nullptr, "open", nullptr,
     "Open the workbook, unsaved, in the spreadsheet program (the default)."},
    {ExporterOption::Quiet, "q", "quiet", nullptr, "Print nothing but errors."},
};

// Compares each row's enum value with its index. Table, for example, is the fourth enumerator and
// has the value 3, so its row must be the one at index 3; were the rows of List and Table swapped,
// the loop would stop at i = 2.
constexpr bool inOptionOrder() {
    for (std::size_t i = 0; i < std::size(kOptionTexts); ++i) {
        if (std::size_t(kOptionTexts[i].option) != i) {
            return false;
        }
    }
    return true;
}
// declared() finds an option by its enum value alone, so a row out of place would make isSet() and
// values() answer for another option. A new enumerator and its row therefore go in at the same
// position.
static_assert(inOptionOrder(), "one row per ExporterOption, in its order");

constexpr char kDescription[] =
    "Copies the tables of an SQLite database into a new .xlsx workbook, one\n"
    "worksheet a table, and opens it in the spreadsheet program or writes it\n"
    "to a file. The database is only read.";

// helpText() appends this text as it stands, without wrapping it, so the line breaks are set by
// hand.
constexpr char kAfterOptions[] =
    "\nWithout --table every table is exported, unless queries are given. The\n"
    "worksheets follow the database's table order, then the queries in the order\n"
    "given, each new one added before the previous one, so the tabs read from the last\n"
    "back to the first.\n"
    "\nExit status: 0 done; 1 a step failed and was reported (the export went on,\n"
    "the workbook holds everything else); 2 a usage error (a query refused among\n"
    "them), the database does not open, or the output file cannot be written\n"
    "(checked before anything is read); 3 no workbook was written or handed over\n"
    "(among others because another program changed the database while it was read),\n"
    "and the output file stayed as it was. A signal ends the program, and leaves the\n"
    "output file as it was, until the new workbook is renamed into its place; from then\n"
    "on the export finishes and gives its own status.\n";

// Maps a row to Qt's form of an option. The Output row becomes the names "o" and "output" with the
// value name "FILE.xlsx"; the Version row has one name and no value.
QCommandLineOption declaredOption(const OptionText& text) {
    QStringList names;
    if (text.shortName != nullptr) {
        names << QString::fromLatin1(text.shortName);
    }
    names << QString::fromLatin1(text.longName);
    const QString description = QString::fromUtf8(text.description);
    // The value name is what makes Qt demand a value: --table without one is a parse error, while
    // --list takes none.
    return text.valueName == nullptr
               ? QCommandLineOption(names, description)
               : QCommandLineOption(names, description, QString::fromLatin1(text.valueName));
}

}  // namespace

// Walks the table in its order, so that m_declared[i] ends up as the option whose enum value is i.
ExporterOptions::ExporterOptions() {
    m_parser.setApplicationDescription(QString::fromUtf8(kDescription));
    for (const OptionText& text : kOptionTexts) {
        m_declared.push_back(declaredOption(text));
        m_parser.addOption(m_declared.back());
    }
    // This only adds DATABASE to the help text. Qt does not check how many positional arguments
    // there are, so parse() accepts none or several, and the count is left to the reader of
    // positionalArguments().
    m_parser.addPositionalArgument(QStringLiteral("DATABASE"),
                                   QStringLiteral("The SQLite database file."));
}

// Uses Qt's parse() and not process(), which would print the error and end the program itself;
// here the error travels as an exception up to runExporter(). Since parsing comes before the test
// for --help there, a line with --help and an unknown option is still a usage error.
void ExporterOptions::parse(const QStringList& args) {
    if (!m_parser.parse(args)) {
        throw CommandFailure::usage(m_parser.errorText());
    }
}

// Either name counts, so -t and --table both set ExporterOption::Table.
bool ExporterOptions::isSet(ExporterOption option) const {
    return m_parser.isSet(declared(option));
}

// The values come in the order given, and the list is empty when the option was not used: "-t A
// --table B" gives A, B. How they interleave with another option's values is lost here;
// givenInOrder() tells that.
QStringList ExporterOptions::values(ExporterOption option) const {
    return m_parser.values(declared(option));
}

// Qt reports the names as they were typed, repeats included, and each is mapped back to its enum
// value. "-t A --sql B=Q --table C" yields the names t, sql, table and so Table, Sql, Table. The
// nth Table in the result belongs to the nth entry of values(ExporterOption::Table).
QList<ExporterOption> ExporterOptions::givenInOrder() const {
    QList<ExporterOption> given;
    for (const QString& name : m_parser.optionNames()) {
        for (std::size_t i = 0; i < m_declared.size(); ++i) {
            // Whole names are compared, so "sql" does not match "sql-file". No name occurs in two
            // rows of the table, so a typed name adds exactly one entry.
            if (m_declared[i].names().contains(name)) {
                given << ExporterOption(i);
            }
        }
    }
    return given;
}

QStringList ExporterOptions::positionalArguments() const {
    return m_parser.positionalArguments();
}

QString ExporterOptions::helpText() const {
    QString text = m_parser.helpText();
    // Qt names the running executable there; a test runner or a symlink is not our name.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // lineEnd serves as the length of the first line, so the line break itself is kept.
    text.replace(0, lineEnd, QStringLiteral("Usage: %1 [options] DATABASE").arg(kProgramName));
    return text + QString::fromUtf8(kAfterOptions);
}

// The reference stays valid as long as this object does, because m_declared grows only in the
// constructor.
const QCommandLineOption& ExporterOptions::declared(ExporterOption option) const {
    return m_declared.at(std::size_t(option));
}

}  // namespace vantrope::cli

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include "TestPaths.h"
#include "cli/Exporter.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// An option as a reader meets it: "-t, --table NAME", and what it does.
struct DescribedOption {
    QString synopsis;
    QString description;
};
using Options = QMap<QString, DescribedOption>;  // by long name: "--table"

QString helpText() {
    QString text;
    QTextStream out(&text);
    QTextStream err(stderr);
    if (cli::runExporter({QStringLiteral("vantrope-export"), QStringLiteral("--help")}, out, err) !=
        cli::kExitDone) {
        return {};
    }
    out.flush();
    return text;
}

QString sourceFile(const char* path) {
    QFile file(QString::fromUtf8(kSourceDir) + QLatin1Char('/') + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString longName(const QString& synopsis) {
    static const QRegularExpression name(QStringLiteral("--[a-z-]+"));
    return name.match(synopsis).captured();
}

// "Options:" of --help: "  -t, --table <NAME>  Export ..." and the description's further
// lines below, indented.
Options helpOptions(const QString& help) {
    static const QRegularExpression optionLine(
        QStringLiteral("^  (-[^ <,]+(?:, -[^ <,]+)*)(?: <([^>]+)>)?(?: +(.*))?$"));
    Options options;
    QString current;
    const qsizetype start = help.indexOf(QLatin1String("\nOptions:\n"));
    const qsizetype end = help.indexOf(QLatin1String("\n\n"), start + 1);
    for (const QString& line : help.mid(start, end - start).split(QLatin1Char('\n')).mid(2)) {
        const QRegularExpressionMatch match = optionLine.match(line);
        if (match.hasMatch()) {
            const QString value = match.captured(2);
            const QString synopsis =
                match.captured(1) + (value.isEmpty() ? QString() : ' ' + value);
            current = longName(synopsis);
            options[current] = {synopsis, match.captured(3)};
        } else if (!current.isEmpty()) {
            options[current].description += QLatin1Char(' ') + line.trimmed();
        }
    }
    return options;
}

// A line of roff as it reads: a font macro's words (joined, for the alternating ones such as
// .BR, without blanks), font changes dropped, escapes resolved.
QString roffText(const QString& line) {
    static const QRegularExpression macro(QStringLiteral("^\\.([A-Z]{1,2})(?: (.*))?$"));
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    QString text = line;
    if (const QRegularExpressionMatch match = macro.match(line); match.hasMatch()) {
        QStringList words;
        for (auto it = word.globalMatch(match.captured(2)); it.hasNext();) {
            const QRegularExpressionMatch next = it.next();
            words << (next.capturedLength(1) > 0 ? next.captured(1) : next.captured(2));
        }
        text = words.join(match.captured(1).size() == 2 ? QString() : QStringLiteral(" "));
    }
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    text.remove(font).remove(QStringLiteral("\\&"));
    return text.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
}

// The lines of a section of the manual page, from its .SH line to the next one.
QStringList manualSection(const QString& page, const QString& title) {
    const QStringList lines = page.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral(".SH ") + title);
    if (start < 0) {
        return {};
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !lines.at(end).startsWith(QLatin1String(".SH "))) {
        ++end;
    }
    return lines.mid(start + 1, end - start - 1);
}

// OPTIONS of the manual page: each option a .TP paragraph, its tag on the line after .TP.
Options manualOptions(const QString& page) {
    Options options;
    QString current;
    bool tagNext = false;
    for (const QString& line : manualSection(page, QStringLiteral("OPTIONS"))) {
        if (line == QLatin1String(".TP")) {
            tagNext = true;
        } else if (tagNext) {
            tagNext = false;
            const QString synopsis = roffText(line);
            current = longName(synopsis);
            options[current] = {synopsis, {}};
        } else if (!current.isEmpty()) {
            options[current].description += QLatin1Char(' ') + roffText(line);
        }
    }
    return options;
}

QString listed(QStringList names) {
    names.sort();
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// The names in one list and not in the other.
QString differences(const QStringList& first, const QStringList& second) {
    QStringList onlyFirst;
    QStringList onlySecond;
    for (const QString& name : first) {
        if (!second.contains(name)) {
            onlyFirst << name;
        }
    }
    for (const QString& name : second) {
        if (!first.contains(name)) {
            onlySecond << name;
        }
    }
    return onlyFirst.isEmpty() && onlySecond.isEmpty()
               ? QString()
               : QStringLiteral("only in the first: %1; only in the second: %2")
                     .arg(listed(onlyFirst), listed(onlySecond));
}

}  // namespace

// --help is where each option is written; the manual page and the shell completion describe
// the same options and must not drift from it.
class TestExporterOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_help = helpOptions(helpText());
        QVERIFY(m_help.contains(QStringLiteral("--table")));
        QCOMPARE(m_help.value(QStringLiteral("--table")).synopsis,
                 QStringLiteral("-t, --table NAME"));
    }

    // Every option of --help in the manual page and every one of the manual page in --help,
    // each with the same short name and value, and each described in both.
    void manualPageHasTheOptionsOfTheHelp() {
        const Options manual = manualOptions(sourceFile("docs/man/vantrope-export.1.in"));
        const QString difference = differences(m_help.keys(), manual.keys());
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("help, manual page: ") + difference));
        for (auto it = m_help.cbegin(); it != m_help.cend(); ++it) {
            const DescribedOption& described = manual.value(it.key());
            QCOMPARE(described.synopsis, it->synopsis);
            QVERIFY2(!it->description.trimmed().isEmpty(), qPrintable(it.key()));
            QVERIFY2(!described.description.trimmed().isEmpty(), qPrintable(it.key()));
        }
    }

    // The exit statuses that --help explains are those of the manual page's EXIT STATUS.
    void manualPageHasTheExitStatusesOfTheHelp() {
        QString help = helpText();
        help.replace(QLatin1Char('\n'), QLatin1Char(' '));
        static const QRegularExpression helpStatus(QStringLiteral("(?:Exit status: |; )(\\d) "));
        QStringList inHelp;
        for (auto it = helpStatus.globalMatch(help); it.hasNext();) {
            inHelp << it.next().captured(1);
        }
        QStringList inManual;
        const QStringList section = manualSection(sourceFile("docs/man/vantrope-export.1.in"),
                                                  QStringLiteral("EXIT STATUS"));
        for (qsizetype i = 0; i + 1 < section.size(); ++i) {
            if (section.at(i) == QLatin1String(".TP")) {
                inManual << roffText(section.at(i + 1));
            }
        }
        QCOMPARE(inManual, (QStringList{"0", "1", "2", "3"}));
        QCOMPARE(inHelp, inManual);
    }

    // The completion offers every long option and knows which of them take a value (the word
    // after one is no database).
    void completionHasTheOptionsOfTheHelp() {
        const QString script = sourceFile("assets/completion/vantrope-export");
        static const QRegularExpression offered(QStringLiteral("compgen -W '([^']*)'"));
        const QStringList completed = offered.match(script).captured(1).split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QString difference = differences(m_help.keys(), completed);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("help, completion: ") + difference));

        static const QRegularExpression skipped(
            QStringLiteral("\\n\\s*(-[^\\n]*)\\) \\(\\(i\\+\\+\\)\\) ;;"));
        const QStringList skippedNames =
            skipped.match(script).captured(1).split(QStringLiteral(" | "));
        QStringList takingValues;
        for (const DescribedOption& option : m_help) {
            // "-t, --table NAME": the names, then the value's
            const QStringList words = option.synopsis.split(QLatin1Char(' '));
            if (!words.constLast().startsWith(QLatin1Char('-'))) {
                for (const QString& name : words.mid(0, words.size() - 1)) {
                    takingValues << QString(name).remove(QLatin1Char(','));
                }
            }
        }
        difference = differences(takingValues, skippedNames);
        QVERIFY2(
            difference.isEmpty(),
            qPrintable(QStringLiteral("options with a value, help, completion: ") + difference));
    }

private:
    Options m_help;
};

QTEST_GUILESS_MAIN(TestExporterOptions)
#include "TestExporterOptions.moc"

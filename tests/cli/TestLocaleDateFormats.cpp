// The date formats --date-format locale gives: what a locale's short forms become, and that
// every locale Qt knows gives codes a spreadsheet program takes.

#include <QLocale>
#include <QtTest>

#include "cli/LocaleDateFormats.h"
#include "xlsx/values/NumberFormatCode.h"

using namespace vantrope;

// The first test compares fixed locale names with exact codes, the second walks Qt's own locale
// list and checks only properties. A change in Qt's locale data can therefore break a row of the
// first without any fault in the conversion.
class TestLocaleDateFormats : public QObject {
    Q_OBJECT

private slots:
    void shortForms_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");          // the date alone
        QTest::addColumn<QString>("milliseconds");  // a date-time to the millisecond

        QTest::addRow("German") << "de_DE.UTF-8"
                                << "dd.mm.yyyy"
                                << "dd.mm.yyyy hh:mm:ss.000";
        // The AM/PM mark stays behind the whole time, so seconds and milliseconds go in before it:
        // h:mm AM/PM grows to h:mm:ss.000 AM/PM. Appending them at the end would fail this row.
        QTest::addRow("American") << "en_US.UTF-8"
                                  << "m/d/yyyy"
                                  << "m/d/yyyy h:mm:ss.000 AM/PM";
        QTest::addRow("British") << "en_GB"
                                 << "dd/mm/yyyy"
                                 << "dd/mm/yyyy hh:mm:ss.000";
        // Both the encoding and the @ modifier have to be ignored for the name to match fr_FR.
        QTest::addRow("French with a modifier") << "fr_FR.UTF-8@euro"
                                                << "dd/mm/yyyy"
                                                << "dd/mm/yyyy hh:mm:ss.000";
        QTest::addRow("Japanese") << "ja_JP.UTF-8"
                                  << "yyyy/mm/dd"
                                  << "yyyy/mm/dd h:mm:ss.000";
        // Here the mark leads the time and must stay there, and the date keeps its closing dot.
        QTest::addRow("Korean, AM/PM first") << "ko_KR.UTF-8"
                                             << "yyyy. m. d."
                                             << "yyyy. m. d. AM/PM h:mm:ss.000";
        QTest::addRow("C") << "C.UTF-8"
                           << "yyyy-mm-dd"
                           << "yyyy-mm-dd hh:mm:ss.000";
        QTest::addRow("POSIX") << "POSIX"
                               << "yyyy-mm-dd"
                               << "yyyy-mm-dd hh:mm:ss.000";
        // A name that matches no locale gives the same ISO-like codes as C and POSIX, not an
        // error.
        QTest::addRow("unknown") << "xx_YY"
                                 << "yyyy-mm-dd"
                                 << "yyyy-mm-dd hh:mm:ss.000";
    }

    void shortForms() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, milliseconds);
        const DateFormats formats = cli::localeDateFormats(locale);
        QCOMPARE(formats.code(1), date);
        QCOMPARE(formats.code(6), milliseconds);
    }

    // Whatever Qt's locale data holds, the codes are ones a spreadsheet program takes, with a
    // year of four digits and, for a time to the millisecond, its three digits.
    void everyLocaleGivesCodesThatAreTaken() {
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // An empty or very short list would let the loop below pass without checking anything.
        QVERIFY(locales.size() > 100);
        for (const QLocale& locale : locales) {
            // name() holds language and territory but no script, so locales that differ in script
            // alone are checked under one name.
            const DateFormats formats = cli::localeDateFormats(locale.name());
            // Shapes count from 1 up to and including kDateFormatCount.
            for (int shape = 1; shape <= kDateFormatCount; ++shape) {
                const QString& code = formats.code(shape);
                const std::optional<QString> problem = dateFormatCodeProblem(code);
                QVERIFY2(!problem, qPrintable(locale.name() + ": " + code + ": " +
                                              problem.value_or(QString())));
                QVERIFY2(code.contains(QLatin1String("yyyy")),
                         qPrintable(locale.name() + ": " + code));
            }
            // Looking for ss.000 as one piece also proves that the milliseconds directly follow
            // the seconds, with a dot whatever the locale's decimal sign.
            QVERIFY2(formats.code(6).contains(QLatin1String("ss.000")),
                     qPrintable(locale.name() + ": " + formats.code(6)));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocaleDateFormats)
#include "TestLocaleDateFormats.moc"

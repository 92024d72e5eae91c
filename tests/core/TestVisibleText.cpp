/*
 * Checks visibleText against a table of texts, each with an escape mode and the text expected
 * back.
 */
#include <QtTest>

#include "core/VisibleText.h"

using namespace vantrope;

// What reaches a terminal of a name: control characters as escapes a reader can see, so that
// no name moves the cursor, changes colours or the title, or passes for two lines.
class TestVisibleText : public QObject {
    Q_OBJECT

private slots:
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("escape");
        QTest::addColumn<QString>("shown");

        // The modes travel through the table as int, so the enum needs no metatype; escapes()
        // casts them back.
        const int controls = int(Escape::Controls);
        const int lines = int(Escape::ControlsButLines);
        const int backslashes = int(Escape::ControlsAndBackslashes);
        QTest::addRow("plain text") << "Zoë's 山田 [x]" << controls << "Zoë's 山田 [x]";
        QTest::addRow("a title change") << "a\x1b]0;owned\x07z" << controls << "a\\e]0;owned\\az";
        QTest::addRow("colours") << "\x1b[31mred" << controls << "\\e[31mred";
        QTest::addRow("line breaks and tabs") << "a\nb\r\tc" << controls << "a\\nb\\r\\tc";
        // The explicit length of 6 keeps the NUL, where a C string would end. The bytes c2 9b are
        // one character, U+009B, so five characters are tested.
        QTest::addRow("NUL, DEL and C1 controls")
            << QString::fromUtf8("a\0b\x7f\xc2\x9b", 6) << controls << "a\\x00b\\x7f\\x9b";
        QTest::addRow("text turned around") << QString::fromUtf8("abc\u202egnp.exe\u2066")
                                            << controls << "abc\\u202egnp.exe\\u2066";
        // In this mode a typed backslash and n look the same as an escaped line feed. The next row
        // doubles the backslash, which keeps the two apart.
        QTest::addRow("a backslash as it is") << "a\\nb" << controls << "a\\nb";
        QTest::addRow("a backslash escaped") << "a\\nb\n" << backslashes << "a\\\\nb\\n";
        QTest::addRow("lines kept") << "first\nsecond\x1b" << lines << "first\nsecond\\e";
    }

    void escapes() {
        QFETCH(QString, text);
        QFETCH(int, escape);
        QFETCH(QString, shown);
        QCOMPARE(visibleText(text, Escape(escape)), shown);
    }
};

QTEST_GUILESS_MAIN(TestVisibleText)
#include "TestVisibleText.moc"

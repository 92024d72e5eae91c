#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include "cli/ConsoleProgress.h"

using namespace vantrope::cli;

// The progress line on a terminal: asked before every cell, it takes a text at most every
// 100 ms, and never when it is off.
class TestConsoleProgress : public QObject {
    Q_OBJECT

private slots:
    void pacing() {
        QString shown;
        QTextStream err(&shown);
        ConsoleProgress progress(err, 2);  // any descriptor stands for a terminal here
        QVERIFY(progress.wantsText());
        progress.setText(QStringLiteral("Processing: t, row 1 from 9..."));
        QVERIFY(shown.contains(QLatin1String("row 1 from 9")));
        for (int ask = 0; ask < 1000; ++ask) {
            QVERIFY(!progress.wantsText());
        }

        QThread::msleep(120);
        int asks = 1;
        while (!progress.wantsText()) {
            QVERIFY2(++asks <= 1000, "a text is wanted again soon after the interval");
        }
        progress.setText(QStringLiteral("Processing: t, row 2 from 9..."));
        QVERIFY(shown.contains(QLatin1String("row 2 from 9")));
    }

    // A table name cannot write to the terminal: its escape sequences show as text.
    void namesShowTheirControlCharacters() {
        QString shown;
        QTextStream err(&shown);
        ConsoleProgress progress(err, 2);
        progress.setText(QStringLiteral("Processing: \x1b]0;owned\x07two\nlines"));
        err.flush();
        QCOMPARE(shown, QStringLiteral("\rProcessing: \\e]0;owned\\atwo\\nlines\x1b[K"));
    }

    void quiet() {
        QString shown;
        QTextStream err(&shown);
        ConsoleProgress progress(err, -1);
        QVERIFY(!progress.wantsText());
        progress.setText(QStringLiteral("Processing: t"));
        progress.endLine();
        QVERIFY(shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConsoleProgress)
#include "TestConsoleProgress.moc"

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

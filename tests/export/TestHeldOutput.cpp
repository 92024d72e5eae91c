// What a table's steps report or show while tables before it read waits for each of them in
// turn: released for the oldest, only what waited for it alone comes out.

#include <QtTest>

#include "RecordingMessageSink.h"
#include "export/HeldOutput.h"

using namespace vantrope;
using namespace vantrope::test;

class TestHeldOutput : public QObject {
    Q_OBJECT

private slots:
    void eachTableReleasesWhatWaitedForItAlone() {
        RecordingMessageSink sink;
        HeldOutput held(sink);
        QStringList shown;
        held.showMessage(QStringLiteral("before any table reads"));
        held.hold();  // the first table reads
        held.showMessage(QStringLiteral("second's step"));
        held.whenShown([&] { shown << QStringLiteral("second's bar"); });
        held.hold();  // the second reads too
        held.showErrorReport(QStringLiteral("third's step"));
        QCOMPARE(sink.all, QStringList{QStringLiteral("before any table reads")});
        QVERIFY(shown.isEmpty());

        held.release();  // the first has given its reports
        QCOMPARE(sink.all, (QStringList{QStringLiteral("before any table reads"),
                                        QStringLiteral("second's step")}));
        QCOMPARE(shown, QStringList{QStringLiteral("second's bar")});
        QVERIFY(held.isHolding());

        held.release();
        QCOMPARE(sink.all.last(), QStringLiteral("REPORT: third's step"));
        QVERIFY(!held.isHolding());
        held.showMessage(QStringLiteral("straight through"));
        QCOMPARE(sink.all.last(), QStringLiteral("straight through"));
    }

    // The oldest reading table's own reports come while later tables hold theirs: they, and
    // what a released item gives as it is shown, go straight through, before what waits.
    void whatIsInItsTurnIsShownAtOnce() {
        RecordingMessageSink sink;
        HeldOutput held(sink);
        held.hold();  // the first table reads
        held.whenShown([&] { held.showMessage(QStringLiteral("second's bar fails")); });
        held.showMessage(QStringLiteral("second's step"));
        held.hold();  // the second reads too
        held.inTurn([&] { held.showErrorReport(QStringLiteral("first's row")); });
        QCOMPARE(sink.all, QStringList{QStringLiteral("REPORT: first's row")});
        QVERIFY(held.isHolding());

        held.release();
        QCOMPARE(sink.all, (QStringList{QStringLiteral("REPORT: first's row"),
                                        QStringLiteral("second's bar fails"),
                                        QStringLiteral("second's step")}));
    }
};

QTEST_GUILESS_MAIN(TestHeldOutput)
#include "TestHeldOutput.moc"

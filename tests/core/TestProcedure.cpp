/*
 * Checks how a Procedure runs numbered steps: one that throws is reported to the message sink
 * under its path and line, and the caller goes on with the next. The tests hand the Procedure a
 * recording sink and compare what it holds afterwards. The error text itself is checked
 * separately, as a plain function of path, line and description.
 */
#include <QtTest>

#include "RecordingMessageSink.h"
#include "core/BuildSettings.h"
#include "core/ErrorReport.h"
#include "core/Procedure.h"

using namespace vantrope;

class TestProcedure : public QObject {
    Q_OBJECT

private slots:
    // The hook is set through a static function, so it would reach into later tests if it were not
    // emptied after each one.
    void cleanup() { Procedure::setFaultHook({}); }

    void reportTextHasTheFixedShape() {
        // The whole text is compared because its breaks differ: CR LF after the description, but
        // two CRs before the closing sentence.
        QCOMPARE(buildErrorReport(QStringLiteral("Form2.Form_Load"), 110, QStringLiteral("Boom")),
                 QStringLiteral("Boom\r\nin Corvessa2021/08/31.Form2.Form_Load at line 110\r\r"
                                "Please email screenshot of this message to ") +
                     QString::fromUtf8(build::kSupportEmail));
    }

    void emptyDescriptionStillReports() {
        QVERIFY(buildErrorReport(QStringLiteral("P.Q"), 100, {})
                    .startsWith(QStringLiteral("\r\nin Corvessa2021/08/31.P.Q at line 100")));
    }

    void failedStepsAreReportedOnceInOrderAndTheProcedureGoesOn() {
        test::RecordingMessageSink sink;
        Procedure proc(QStringLiteral("Form2.PushButton2_Click"), sink);
        QStringList ran;
        QVERIFY(!proc.step(100, [&] { throw Error(QStringLiteral("first")); }));
        QVERIFY(proc.step(102, [&] { ran << QStringLiteral("102"); }));
        // A plain std::runtime_error is caught as well, and its text is reported just as an
        // Error's is.
        QVERIFY(!proc.step(104, [&] { throw std::runtime_error("second"); }));
        QCOMPARE(ran, QStringList{QStringLiteral("102")});
        QCOMPARE(sink.reportSummaries(),
                 (QStringList{QStringLiteral("Form2.PushButton2_Click@100: first"),
                              QStringLiteral("Form2.PushButton2_Click@104: second")}));
    }

    void failedTestEntersItsBranch() {
        test::RecordingMessageSink sink;
        Procedure proc(QStringLiteral("M.P"), sink);
        // A test that throws counts as true, so its branch is entered. One that returns false is
        // no failure and adds no report, which leaves a single report in all.
        QVERIFY(proc.test(108, []() -> bool { throw Error(QStringLiteral("unreadable")); }));
        QVERIFY(!proc.test(110, [] { return false; }));
        QCOMPARE(sink.reports.size(), 1);
    }

    void failedValueReadGivesNothing() {
        test::RecordingMessageSink sink;
        Procedure proc(QStringLiteral("M.P"), sink);
        QCOMPARE(proc.value<int>(126, [] { return 4; }), std::optional<int>(4));
        QCOMPARE(proc.value<int>(126, []() -> int { throw Error(QStringLiteral("no count")); }),
                 std::optional<int>());
        QCOMPARE(sink.reports.size(), 1);
    }

    void faultHookFailsChosenStepsWithoutRunningThem() {
        test::RecordingMessageSink sink;
        Procedure::setFaultHook([](const QString& path, int line) -> std::optional<QString> {
            if (path == QLatin1String("M.P") && line == 102) {
                return QStringLiteral("injected");
            }
            return std::nullopt;
        });
        Procedure proc(QStringLiteral("M.P"), sink);
        bool ran = false;
        proc.step(100, [] {});
        proc.step(102, [&] { ran = true; });
        QVERIFY(!ran);
        QCOMPARE(sink.reportSummaries(), QStringList{QStringLiteral("M.P@102: injected")});
    }
};

QTEST_GUILESS_MAIN(TestProcedure)
#include "TestProcedure.moc"

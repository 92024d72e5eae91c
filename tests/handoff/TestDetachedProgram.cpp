#include <signal.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "handoff/DetachedProgram.h"

using namespace vantrope;

namespace {

// The bits of a signal mask line of /proc/PID/status ("SigIgn:\t0000000000004000").
quint64 maskOf(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
        }
    }
    return ~quint64(0);
}

bool hasSignal(quint64 mask, int signal) {
    return (mask >> (signal - 1) & 1) != 0;
}

}  // namespace

class TestDetachedProgram : public QObject {
    Q_OBJECT

private slots:
    // Started from a thread that ignores and holds back the signals that end a program (as the
    // exporter does once its workbook is in place), the spreadsheet program still ends by
    // them, leads a session of its own, and is reaped once it ends.
    void runsOnItsOwnAndLeavesNoZombie() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString report = dir.filePath(QStringLiteral("report"));
        const QString script = QStringLiteral(
            "cat /proc/$$/status > \"$1.part\"; echo \"$$ $(cut -d' ' -f6 /proc/$$/stat)\" >> "
            "\"$1.part\"; mv \"$1.part\" \"$1\"");

        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction oldTerm {};
        struct sigaction oldHup {};
        ::sigaction(SIGTERM, &ignore, &oldTerm);
        ::sigaction(SIGHUP, &ignore, &oldHup);
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigset_t oldMask;
        ::pthread_sigmask(SIG_BLOCK, &held, &oldMask);
        const bool started =
            startDetachedProgram(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), script, QStringLiteral("sh"), report});
        ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        ::sigaction(SIGTERM, &oldTerm, nullptr);
        ::sigaction(SIGHUP, &oldHup, nullptr);
        QVERIFY(started);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 10000);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const quint64 ignored = maskOf(text, "SigIgn");
        const quint64 blocked = maskOf(text, "SigBlk");
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ, SIGPIPE}) {
            QVERIFY2(!hasSignal(ignored, signal), qPrintable(QString::number(signal)));
            QVERIFY2(!hasSignal(blocked, signal), qPrintable(QString::number(signal)));
        }
        const QList<QByteArray> ids = text.trimmed().split('\n').last().split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[1], ids[0]);  // its own session's leader
        // Once it ended, nothing is left of it, not even an entry for its exit status.
        const QString entry = QStringLiteral("/proc/") + QString::fromLatin1(ids[0]);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), 10000);
    }

    void refusesAProgramThatIsNotThere() {
        QVERIFY(!startDetachedProgram(QStringLiteral("/nonexistent/spreadsheet"), {}));
    }
};

QTEST_GUILESS_MAIN(TestDetachedProgram)
#include "TestDetachedProgram.moc"

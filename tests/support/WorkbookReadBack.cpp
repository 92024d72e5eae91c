/*
 * Reads zip containers by running short python3 scripts. The path and member name go in as script
 * arguments and the result comes back on standard output. Each zip function first hands the file
 * to keepWorkbook(), which archives it if it is a workbook. decodeEscapes() stands apart and works
 * on cell text alone.
 */
#include "WorkbookReadBack.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "TestPaths.h"

namespace vantrope::test {

namespace {

QByteArray runPython(const QStringList& arguments) {
    QProcess python;
    python.start(QString::fromUtf8(kSystemPython), arguments);
    // Waits up to ten minutes. A timeout, a crash or a non-zero exit code gives an empty result,
    // which callers cannot tell from empty output.
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("python3 failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return python.readAllStandardOutput();
}

}  // namespace

QByteArray zipMember(const QString& path, const QString& member) {
    keepWorkbook(path);  // for the LibreOffice check at the end of the run
    return runPython({QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile\n"
                                     "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                                     ".read(sys.argv[2]))"),
                      path, member});
}

QStringList zipMemberNames(const QString& path) {
    keepWorkbook(path);
    const QByteArray names =
        runPython({QStringLiteral("-c"),
                   QStringLiteral("import sys, zipfile\n"
                                  "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                   path});
    // Skipping empty parts drops the piece after print's final newline.
    return QString::fromUtf8(names).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QMap<QString, QByteArray> zipMembers(const QString& path) {
    keepWorkbook(path);
    const QByteArray json =
        runPython({QStringLiteral("-c"),
                   QStringLiteral("import base64, json, sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(json.dumps({n: base64.b64encode(z.read(n)).decode() "
                                  "for n in z.namelist()}))"),
                   path});
    QMap<QString, QByteArray> members;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return members;
}

QString decodeEscapes(const QString& text) {
    // Matches are replaced from left to right and not scanned again: in "_x005F_x000D_" the first
    // seven characters become "_", and the rest, "x000D_", no longer matches, which leaves the
    // literal text "_x000D_".
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString decoded;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        decoded += text.mid(from, match.capturedStart() - from);
        decoded += QChar(char16_t(match.captured(1).toUInt(nullptr, 16)));
        from = match.capturedEnd();
    }
    decoded += text.mid(from);
    return decoded;
}

}  // namespace vantrope::test

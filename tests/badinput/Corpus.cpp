/*
 * Runs make_corpus.py with the system Python to fill a temporary folder, and answers lookups from
 * the manifest it writes. build() has to succeed before entry(), typed() and tables() can find
 * anything, since they read m_manifest. CorpusChild runs the same script as a helper process, from
 * its ready line until stop().
 */
#include "Corpus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "TestPaths.h"

namespace vantrope::test {

QString corpusScript() {
    return QString::fromUtf8(kSourceDir) + QStringLiteral("/tests/badinput/make_corpus.py");
}

Corpus::~Corpus() {
    // This body runs before m_dir is destroyed, so the folder is writable by the time
    // QTemporaryDir removes it.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("readonly")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool Corpus::build() {
    if (!m_dir.isValid()) {
        qWarning("no temporary folder");
        return false;
    }
    QProcess recipe;
    recipe.start(QString::fromUtf8(kSystemPython),
                 {corpusScript(), QStringLiteral("build"), m_dir.path()});
    if (!recipe.waitForFinished(60'000) || recipe.exitStatus() != QProcess::NormalExit ||
        recipe.exitCode() != 0) {
        qWarning("make_corpus.py failed: %s", recipe.readAllStandardError().constData());
        return false;
    }
    QFile manifest(m_dir.filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::ReadOnly)) {
        qWarning("make_corpus.py wrote no manifest");
        return false;
    }
    // Text that is not a JSON object gives an empty object here, which the return below reports as
    // failure.
    m_manifest = QJsonDocument::fromJson(manifest.readAll()).object();
    return !m_manifest.isEmpty();
}

QJsonObject Corpus::entry(const QString& name) const {
    if (!m_manifest.contains(name)) {
        qWarning("the corpus has no input \"%s\"", qPrintable(name));
    }
    // An unknown name gives an empty object, so typed() returns an empty string and tables() an
    // empty list.
    return m_manifest.value(name).toObject();
}

QString Corpus::typed(const QString& name) const {
    const QJsonObject input = entry(name);
    return input.contains(QLatin1String("typed")) ? input.value(QLatin1String("typed")).toString()
                                                  : input.value(QLatin1String("path")).toString();
}

QStringList Corpus::tables(const QString& name) const {
    QStringList out;
    for (const QJsonValue& table : entry(name).value(QLatin1String("tables")).toArray()) {
        out << table.toString();
    }
    return out;
}

CorpusChild::~CorpusChild() {
    stop();
}

bool CorpusChild::start(const QStringList& args, const QByteArray& ready) {
    // The child's errors go to the test's own stderr, so the lines read below are its standard
    // output alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(kSystemPython), QStringList{corpusScript()} + args);
    if (!m_process.waitForStarted(10'000)) {
        qWarning("make_corpus.py %s did not start", qPrintable(args.join(QLatin1Char(' '))));
        return false;
    }
    // Output may arrive with part of a line, so this waits until a whole one is there. The 20
    // seconds start anew with each wait.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(20'000)) {
            qWarning("make_corpus.py %s never got ready", qPrintable(args.join(QLatin1Char(' '))));
            return false;
        }
    }
    return m_process.readLine().trimmed() == ready;
}

void CorpusChild::stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // End of input is the request to finish; a helper still running after 5 seconds is killed, and
    // the second wait lets it end before m_process goes away.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5'000)) {
        m_process.kill();  // the writer runs until it is ended
        m_process.waitForFinished(5'000);
    }
}

}  // namespace vantrope::test

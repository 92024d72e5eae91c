#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrope::test {

// The bad inputs of make_corpus.py, made into a temporary folder of the test's own.
class Corpus {
public:
    Corpus() = default;
    ~Corpus();  // makes the read-only folder writable again, so that it can be removed
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;

    // Runs the recipe; false (with the reason logged) when it failed.
    [[nodiscard]] bool build();

    QString folder() const { return m_dir.path(); }
    QJsonObject entry(const QString& name) const;
    // What the user types for the input: its file, or the typed text of a path that no file
    // has.
    QString typed(const QString& name) const;
    QStringList tables(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QJsonObject m_manifest;
};

// A helper process of make_corpus.py (the lock holder, the writer) that runs until stopped.
class CorpusChild {
public:
    CorpusChild() = default;
    ~CorpusChild();
    CorpusChild(const CorpusChild&) = delete;
    CorpusChild& operator=(const CorpusChild&) = delete;

    // Starts "make_corpus.py ARGS" and waits for its first line, which must be ready.
    [[nodiscard]] bool start(const QStringList& args, const QByteArray& ready);
    // Closes its input (the lock holder lets go) or ends it (the writer).
    void stop();

private:
    QProcess m_process;
};

QString corpusScript();

}  // namespace vantrope::test

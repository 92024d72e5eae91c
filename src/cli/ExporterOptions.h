#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QStringList>
#include <vector>

namespace vantrope::cli {

// The options of vantrope-export.
enum class ExporterOption {
    Help,
    Version,
    List,
    Table,
    Sql,
    SqlFile,
    NoFilter,
    Text,
    Date,
    DateFormat,
    QuerySheet,
    Output,
    AddTo,
    Append,
    ReplaceSheet,
    Open,
    Quiet
};

// The exporter's command line: each option's names, value and help text are written once, in
// the table of ExporterOptions.cpp, which the parser and --help both read. The manual page
// (docs/man/vantrope-export.1.in) describes the same options; TestExporterOptions fails when
// the two differ.
class ExporterOptions {
public:
    ExporterOptions();

    // Throws CommandFailure, a usage error, for an unknown option or a missing value.
    void parse(const QStringList& args);

    bool isSet(ExporterOption option) const;
    QStringList values(ExporterOption option) const;
    // The options of the command line in the order given, one entry each time one was given.
    QList<ExporterOption> givenInOrder() const;
    QStringList positionalArguments() const;

    // What --help prints.
    QString helpText() const;

private:
    const QCommandLineOption& declared(ExporterOption option) const;

    QCommandLineParser m_parser;
    std::vector<QCommandLineOption> m_declared;  // in the order of ExporterOption
};

}  // namespace vantrope::cli

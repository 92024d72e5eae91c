// The whole export of a database file that may be damaged anywhere: vantrope-export, run
// in-process with -o, ends with one of its exit codes (never a crash, leak or hang), leaves the
// database byte for byte as it was, puts nothing beside it, and any workbook it writes unzips
// to well-formed XML.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "ZipEntries.h"
#include "cli/Exporter.h"

using namespace vantrope;
using fuzz::require;

namespace {

QTemporaryDir* workDir = nullptr;

// Whatever the database held, the workbook unzips and each of its XML parts is well-formed.
void checkWorkbook(const QString& path, const QString& errText) {
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), "the workbook can be read");
    const fuzz::ZipEntries zip = fuzz::readZipEntries(file.readAll());
    require(zip.problem.isEmpty(), "the workbook is a readable zip", zip.problem);
    require(zip.entries.contains(QStringLiteral("xl/workbook.xml")), "the workbook has its part");
    for (auto entry = zip.entries.cbegin(); entry != zip.entries.cend(); ++entry) {
        if (!entry.key().endsWith(QLatin1String(".xml")) &&
            !entry.key().endsWith(QLatin1String(".rels"))) {
            continue;
        }
        QXmlStreamReader xml(entry.value());
        while (!xml.atEnd()) {
            xml.readNext();
        }
        require(!xml.hasError(), "every XML part of the workbook is well-formed",
                entry.key() + QStringLiteral(": ") + xml.errorString() + QStringLiteral("; ") +
                    errText);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    workDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz_export_database-XXXXXX"));
    require(workDir->isValid(), "a work folder is there");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDir dir(workDir->path());
    const QString database = dir.filePath(QStringLiteral("fuzzed.db"));
    const QString output = dir.filePath(QStringLiteral("out.xlsx"));
    {
        QFile file(database);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input is written");
        require(file.write(bytes) == bytes.size(), "the input is written");
    }

    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = cli::runExporter({QStringLiteral("vantrope-export"), QStringLiteral("-q"),
                                       QStringLiteral("-o"), output, database},
                                      out, err);
    err.flush();
    require(code == cli::kExitDone || code == cli::kExitReported || code == cli::kExitUsage ||
                code == cli::kExitNoWorkbook,
            "the exporter ends with one of its exit codes", QString::number(code));
    require(code == cli::kExitDone || !errText.isEmpty(), "a failure is reported", errText);

    {
        QFile file(database);
        require(file.open(QIODevice::ReadOnly), "the database is still there");
        require(file.readAll() == bytes, "the database is unchanged");
    }
    // No journal, WAL or shared-memory file, and no leftover of the output's temporary file.
    QStringList found = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    found.removeOne(QStringLiteral("out.xlsx"));
    require(found == QStringList{QStringLiteral("fuzzed.db")},
            "nothing but the workbook appears beside the database",
            found.join(QStringLiteral(", ")) + QStringLiteral("; ") + errText);
    require((code != cli::kExitUsage && code != cli::kExitNoWorkbook) || !QFile::exists(output),
            "a database that does not open, or a run that ends without a workbook, leaves no "
            "workbook",
            errText);
    if (QFile::exists(output)) {
        checkWorkbook(output, errText);
        QFile::remove(output);
    }
    return 0;
}

// Connection strings: parsing any text either gives options or throws Error, and every path
// survives the trip through BuildConnectionString and back.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/Error.h"
#include "datasource/ConnectionString.h"

using namespace vantrope;
using fuzz::require;
using fuzz::shown;

namespace {

void checkRoundTrip(const QString& path) {
    if (path.isEmpty()) {
        return;  // names no database, refused by design
    }
    const QString built = BuildConnectionString(path);
    try {
        const ConnectionOptions options = ParseConnectionString(built);
        require(options.database == path, "a built connection string gives its path back",
                shown(path) + QStringLiteral(" came back as ") + shown(options.database));
        require(options.driver == QLatin1String(kDriverName), "the built driver is ours");
        require(options.timeoutMs == 1000, "the built timeout is 1000 ms");
    } catch (const Error& error) {
        fuzz::fail("a built connection string parses",
                   shown(built) + QStringLiteral(": ") + error.description());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // Any exception other than Error escapes and ends the run as a crash.
    try {
        const ConnectionOptions options = ParseConnectionString(text);
        require(!options.database.isEmpty(), "a parsed string names a database");
        require(options.driver == QLatin1String(kDriverName), "a parsed string names our driver");
        require(options.timeoutMs >= 0, "the timeout is never negative");
        checkRoundTrip(options.database);
    } catch (const Error& error) {
        require(!error.description().isEmpty(), "a refusal says why");
    }

    checkRoundTrip(text);
    // Paths as a file dialog gives them may hold any UTF-16, unpaired surrogates included.
    if (size >= 2) {
        checkRoundTrip(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    }
    return 0;
}

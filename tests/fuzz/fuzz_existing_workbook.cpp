// A workbook to add sheets to is anyone's file: whatever its bytes, reading it either refuses it
// with a reason or gives parts that parse, with the new sheet in them.
#include <QByteArray>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzCheck.h"
#include "core/Error.h"
#include "xlsx/existing/ExistingWorkbook.h"

using namespace vantrope;
using fuzz::require;

namespace {

const std::string kAddedStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<fonts count=\"1\"><font><b/></font></fonts><cellXfs count=\"1\">"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "</styleSheet>";

bool parses(const std::string& xml) {
    QXmlStreamReader reader(QString::fromStdString(xml));
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Extension> extension;
    try {
        ExistingWorkbook workbook(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        extension = workbook.extend({{QStringLiteral("New sheet"), QString(), -1}}, kAddedStyles);
    } catch (const Error& error) {
        require(!error.description().isEmpty(), "a refusal without a reason");
        return 0;
    }
    require(extension->sheetParts.size() == 1, "no part for the new sheet");
    for (const ExtendedPart& part : extension->parts) {
        require(part.kept != nullptr || parses(part.content), "a changed part that does not parse");
    }
    return 0;
}

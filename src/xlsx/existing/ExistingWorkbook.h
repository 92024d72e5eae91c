#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xlsx/existing/ZipArchive.h"

namespace vantrope {

// A new sheet as the workbook it is added to needs it.
struct AddedSheet {
    QString name;
    // The defined name of its filter range, as the formula after the sheet's name
    // ("'x'!$A$1:$B$9"); empty for a sheet without filter buttons.
    QString filterRange;
    int replaces = -1;  // the old sheet's place, of those replacedSheets() names; -1: added
};

// A part of the workbook written from an existing one: copied as it is, or new bytes.
struct ExtendedPart {
    std::string name;
    const ZipMember* kept = nullptr;  // copied as it is, compressed bytes and all
    std::string content;              // otherwise
};

// What the new workbook holds besides the new sheets' own XML.
struct Extension {
    std::vector<ExtendedPart> parts;      // the old parts, some changed, in the old order
    std::vector<std::string> sheetParts;  // for each new sheet, its part's name
    std::vector<bool> sheetSelected;      // for each new sheet, whether its tab is selected
};

// A workbook that another program (or this one) wrote, read so that sheets can be added to it,
// or put in the place of old ones, leaving every other part as it is. Read as untrusted input:
// bounded sizes, a real parser and no entities, no name in it ever used as a file's, and
// anything it cannot extend safely refused before any work: encrypted (an OLE compound file),
// macros (a VBA project or a macro sheet), the strict kind, a workbook part with elements not
// known here, a damaged zip or one with features beyond plain deflate.
class ExistingWorkbook {
public:
    // Throws Error with the reason, a sentence that follows "cannot be added to: ".
    explicit ExistingWorkbook(QByteArray bytes);
    ~ExistingWorkbook();
    ExistingWorkbook(const ExistingWorkbook&) = delete;
    ExistingWorkbook& operator=(const ExistingWorkbook&) = delete;

    // Every sheet, in tab order.
    QStringList sheetNames() const;
    // Old sheets, by their names exactly as sheetNames() gives them, that new sheets of the same
    // names take the places of: each must be a worksheet that refers to no other part (no
    // drawing, table, comments or links that would be left behind). Throws Error as the
    // constructor does.
    void replaceSheets(const QStringList& names);
    const QStringList& replacedSheets() const { return m_replaced; }
    // The number the first of the new sheets' cell formats gets; the new sheets' cells give
    // their formats from it on.
    std::uint32_t styleBase() const { return m_styleBase; }
    const ZipArchive& archive() const { return m_archive; }

    // The parts of the new workbook: addedStyles is the stylesheet the new sheets were written
    // for, merged into the old one. Throws Error.
    Extension extend(const std::vector<AddedSheet>& sheets, const std::string& addedStyles) const;

private:
    // The parts that name the sheets, read once.
    struct Located;
    QByteArray partBytes(const QString& name) const;

    ZipArchive m_archive;
    std::unique_ptr<const Located> m_located;
    QStringList m_replaced;
    QString m_workbookPart;
    QString m_workbookRelationships;
    QString m_stylesPart;  // empty: none
    QStringList m_sheetNames;
    std::uint32_t m_styleBase = 0;
};

}  // namespace vantrope

#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <functional>
#include <vector>

namespace vantrope {

// The text of an XML part of a workbook to add to, decoded, read with a real parser and changed
// by splicing new text into it, so that everything not changed stays as it was written.
// Untrusted: a document type declaration (and with it every entity beyond the five of XML) is
// refused, as is any encoding but UTF-8.
class PartXml {
public:
    inline static constexpr std::uint64_t kMaxPartBytes = std::uint64_t(64) << 20;

    // Throws Error saying what is wrong with the part.
    PartXml(const QByteArray& bytes, QString partName);

    // Reads the part from the start, calling visit at each start and end tag with the reader on
    // it and where the tag starts and ends in text(); a self-closing tag's end tag starts and
    // ends where it ends. Throws Error for XML that does not parse.
    using Visit =
        std::function<void(const QXmlStreamReader& reader, qsizetype start, qsizetype end)>;
    void scan(const Visit& visit) const;

    const QString& text() const { return m_text; }
    const QString& partName() const { return m_partName; }

    // Replaces text()[start, end) with replacement; edits may not overlap, and are applied
    // together by changed().
    void edit(qsizetype start, qsizetype end, QString replacement);
    void insert(qsizetype at, QString text) { edit(at, at, std::move(text)); }
    // The part's bytes with every edit applied, in UTF-8.
    std::string changed() const;

    [[noreturn]] void refuse(const QString& reason) const;

private:
    struct Edit {
        qsizetype start;
        qsizetype end;
        QString replacement;
    };

    QString m_partName;
    QString m_text;
    std::vector<Edit> m_edits;
};

// Text for an attribute value or element content, escaped for XML.
QString xmlEscaped(const QString& text);

// The prefix of a qualified name with its colon ("x:" for "x:sheet"), empty for none.
QString prefixOf(QStringView qualifiedName);

}  // namespace vantrope

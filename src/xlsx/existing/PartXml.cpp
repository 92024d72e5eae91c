/*
 * Decodes one part into text, walks its tags with their offsets in that text, and rewrites it by
 * splicing. The offsets that scan() hands to a visitor are the ones edit() and insert() expect.
 * The decoded text never changes after construction: edits are only collected, and changed()
 * merges them with the untouched stretches between them.
 */
#include "xlsx/existing/PartXml.h"

#include <QStringDecoder>
#include <algorithm>

#include "core/Error.h"

namespace vantrope {

PartXml::PartXml(const QByteArray& bytes, QString partName) : m_partName(std::move(partName)) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        refuse(QStringLiteral("it is encoded in UTF-16; only UTF-8 parts are supported"));
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    // The conversion runs in this assignment, so hasError() has an answer only after it.
    m_text = decoder.decode(bytes);
    if (decoder.hasError()) {
        refuse(QStringLiteral("it is not valid UTF-8"));
    }
    // The declaration must not promise another encoding than the one read.
    QXmlStreamReader reader(m_text);
    while (!reader.atEnd() && reader.tokenType() != QXmlStreamReader::StartDocument &&
           reader.tokenType() != QXmlStreamReader::StartElement) {
        reader.readNext();
    }
    const QString encoding = reader.documentEncoding().toString();
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        refuse(
            QStringLiteral("it is declared as %1; only UTF-8 parts are supported").arg(encoding));
    }
}

void PartXml::refuse(const QString& reason) const {
    throw Error(QStringLiteral("its part \"%1\" cannot be read: %2.").arg(m_partName, reason));
}

void PartXml::scan(const Visit& visit) const {
    QXmlStreamReader reader(m_text);
    qsizetype selfClosedEnd = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            refuse(QStringLiteral("it has a document type declaration or entities"));
        }
        if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) {
            continue;
        }
        const auto end = qsizetype(reader.characterOffset());
        // A tag holds no "<" but its first: its attributes may not hold one.
        qsizetype start = m_text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (token == QXmlStreamReader::StartElement) {
            // For "<a/>" the start tag ends at 4 and character 2 is the slash, so the end tag
            // reported at the same offset 4 becomes the empty range [4, 4).
            selfClosedEnd = m_text.at(end - 2) == QLatin1Char('/') ? end : -1;
        } else if (end == selfClosedEnd) {
            start = end;  // the end of a self-closing tag
        }
        visit(reader, start, end);
    }
    // An error also ends the loop, so visit may already have run for the tags before it.
    if (reader.hasError()) {
        refuse(reader.errorString());
    }
}

void PartXml::edit(qsizetype start, qsizetype end, QString replacement) {
    m_edits.push_back({start, end, std::move(replacement)});
}

std::string PartXml::changed() const {
    std::vector<Edit> edits = m_edits;
    // The sort must be stable: several insertions at one offset come out in the order they were
    // made.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.start < b.start; });
    QString out;
    out.reserve(m_text.size());
    qsizetype at = 0;
    for (const Edit& edit : edits) {
        if (edit.start < at) {
            throw Error(QStringLiteral("Changes to the part \"%1\" overlap.").arg(m_partName));
        }
        // With "abcdef", [1, 2) replaced by "X" and "Y" inserted at 4, this gives "aXcdYef".
        out += QStringView(m_text).mid(at, edit.start - at);
        out += edit.replacement;
        at = edit.end;
    }
    out += QStringView(m_text).mid(at);
    return out.toUtf8().toStdString();
}

QString xmlEscaped(const QString& text) {
    // An apostrophe stays as it is, so attribute values need double quotes around them.
    return text.toHtmlEscaped();  // & < > and "
}

QString prefixOf(QStringView qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : qualifiedName.left(colon + 1).toString();
}

}  // namespace vantrope

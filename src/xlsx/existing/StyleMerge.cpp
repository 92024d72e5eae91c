/*
 * Appends the entries of one stylesheet to another without disturbing the text of the first. The
 * old part is scanned once for the offsets and entry counts of its collections, while the added
 * stylesheet is parsed whole into trees of nodes. The references inside the new cell formats are
 * then moved on by the old counts, and only after that are the nodes written as XML and spliced
 * in. Old entries keep their positions, so indices that point at them stay valid.
 */
#include "xlsx/existing/StyleMerge.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <vector>

#include "core/Error.h"

namespace vantrope {

namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr int kFirstCustomFormat = 164;

// The children of a stylesheet, in the order its schema gives them.
constexpr std::array<const char*, 11> kOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                "tableStyles",  "colors",  "extLst"};
// Those whose entries the new stylesheet adds.
constexpr std::array<const char*, 6> kMerged = {"numFmts", "fonts",   "fills",
                                                "borders", "cellXfs", "dxfs"};

// The position serves two ends: -1 tells a name the schema list does not have, and two positions
// compared tell which collection comes first, as "fonts" (1) before "cellXfs" (5).
int orderOf(QStringView name) {
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (name == QLatin1String(kOrder[i])) {
            return int(i);
        }
    }
    return -1;
}

// One element of the new stylesheet, whole, as it will be written again.
struct Node {
    // The local name only; written() puts the old stylesheet's prefix in front.
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<Node> children;
    QString text;

    QString attribute(const char* key) const {
        for (const auto& [name, value] : attributes) {
            if (name == QLatin1String(key)) {
                return value;
            }
        }
        // A missing attribute and an empty one look the same to the caller.
        return {};
    }
    // Changes an attribute that is there and adds none that is missing.
    void setAttribute(const char* key, const QString& value) {
        for (auto& [name, old] : attributes) {
            if (name == QLatin1String(key)) {
                old = value;
            }
        }
    }
    void removeAttribute(const char* key) {
        std::erase_if(attributes,
                      [&](const auto& each) { return each.first == QLatin1String(key); });
    }
    // Writes the element and, by recursion, its children, each under the given prefix: a font
    // holding b becomes "<x:font><x:b/></x:font>" for "x:". Attribute names are written as they
    // were read, and text goes before the children.
    QString written(const QString& prefix) const {
        QString out = QLatin1Char('<') + prefix + name;
        for (const auto& [key, value] : attributes) {
            out += QLatin1Char(' ') + key + QStringLiteral("=\"") + xmlEscaped(value) +
                   QLatin1Char('"');
        }
        if (children.empty() && text.isEmpty()) {
            return out + QStringLiteral("/>");
        }
        out += QLatin1Char('>') + xmlEscaped(text);
        for (const Node& child : children) {
            out += child.written(prefix);
        }
        return out + QStringLiteral("</") + prefix + name + QLatin1Char('>');
    }
};

// The new stylesheet's collections by name, each a list of its entries.
QHash<QString, std::vector<Node>> collectionsOf(const std::string& added) {
    // Depth 1 is the root, 2 a collection, 3 an entry; anything deeper belongs to the entry being
    // read.
    QXmlStreamReader reader(QString::fromStdString(added));
    QHash<QString, std::vector<Node>> collections;
    std::vector<Node> open;  // the entry being read and its elements inside
    QString collection;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2) {
                collection = reader.name().toString();
            } else if (depth > 2) {
                Node node;
                node.name = reader.name().toString();
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    node.attributes.emplace_back(attribute.qualifiedName().toString(),
                                                 attribute.value().toString());
                }
                open.push_back(std::move(node));
            }
        } else if (reader.isCharacters() && !reader.isWhitespace() && !open.empty()) {
            // Character data can arrive in several pieces, so it is appended; whitespace between
            // elements has been left out.
            open.back().text += reader.text();
        } else if (reader.isEndElement()) {
            // The comparison uses the depth before it is lowered: the end of the root or of a
            // collection completes no node.
            if (depth-- <= 2) {
                continue;
            }
            // A finished node goes to the element around it, or to the collection when it was the
            // outermost. For a font holding b, b is popped into font first, then font into
            // "fonts".
            Node done = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                collections[collection].push_back(std::move(done));
            } else {
                open.back().children.push_back(std::move(done));
            }
        }
    }
    if (reader.hasError()) {
        throw Error(
            QStringLiteral("The workbook's own styles do not parse: %1").arg(reader.errorString()));
    }
    return collections;
}

// Where the old stylesheet has each collection, and what it holds.
struct OldCollection {
    qsizetype tagStart = -1;  // its start tag
    qsizetype tagEnd = -1;
    qsizetype closeAt = -1;  // its end tag; == tagEnd when self-closing
    bool selfClosing = false;
    int entries = 0;
};

struct OldStyles {
    QString prefix;
    // Where the root's end tag starts, the place for a missing collection that no later one
    // follows.
    qsizetype rootClose = -1;
    QHash<QString, OldCollection> collections;
    // Starts at 163, so that the first custom format of a stylesheet without any gets 164.
    int highestCustomFormat = kFirstCustomFormat - 1;
};

// Collects everything in one pass: a collection is entered at its start tag and completed at its
// end tag, with its children counted in between.
OldStyles readOld(const PartXml& styles) {
    OldStyles old;
    int depth = 0;
    // Empty outside a known collection, so the contents of other elements are not counted.
    QString current;
    bool isStrict = false;
    bool rooted = false;
    styles.scan([&](const QXmlStreamReader& reader, qsizetype start, qsizetype end) {
        if (reader.isEndElement()) {
            // Lowered first, so 0 now means that the root has ended and 1 that one of its children
            // has.
            --depth;
            if (depth == 0) {
                old.rootClose = start;
            } else if (depth == 1 && !current.isEmpty()) {
                OldCollection& collection = old.collections[current];
                collection.closeAt = start;
                collection.selfClosing = start == end;
                current.clear();
            }
            return;
        }
        ++depth;
        if (depth == 1) {
            rooted = true;
            isStrict = reader.namespaceUri() != QLatin1String(kMain);
            if (isStrict || reader.name() != QLatin1String("styleSheet")) {
                styles.refuse(QStringLiteral("it is no stylesheet of the transitional kind"));
            }
            old.prefix = prefixOf(reader.qualifiedName());
        } else if (depth == 2 && reader.namespaceUri() == QLatin1String(kMain) &&
                   orderOf(reader.name()) >= 0) {
            current = reader.name().toString();
            // There is one record per name, so a second element would overwrite the offsets of the
            // first and lose its entries from the count.
            if (old.collections.contains(current)) {
                styles.refuse(QStringLiteral("it holds two %1 elements").arg(current));
            }
            old.collections[current] = {start, end, -1, false, 0};
        } else if (depth == 3 && !current.isEmpty()) {
            // The children themselves are counted; the count attribute is not consulted. This
            // number becomes the index of the first new entry.
            ++old.collections[current].entries;
            if (current == QLatin1String("numFmts")) {
                bool ok = false;
                const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt(&ok);
                if (ok) {
                    old.highestCustomFormat = std::max(old.highestCustomFormat, id);
                }
            }
        }
    });
    if (!rooted) {
        styles.refuse(QStringLiteral("it has no root element"));
    }
    return old;
}

QString withCount(QString tag, int count) {
    // Turns <fonts count="3"> into <fonts count="5"> for 5. The space required in front keeps
    // longer attribute names that end in "count" out, \3 matches the closing quote to the opening
    // one, and a tag without the attribute comes back unchanged.
    static const QRegularExpression countAttribute(
        QStringLiteral("(\\s)count(\\s*=\\s*)([\"'])[^\"']*\\3"));
    tag.replace(countAttribute, QStringLiteral("\\1count\\2\"%1\"").arg(count));
    return tag;
}

// With 5 old fonts, fontId 2 becomes 7. An absent attribute stays absent.
void shift(Node& node, const char* attribute, int by) {
    const QString value = node.attribute(attribute);
    if (!value.isEmpty()) {
        node.setAttribute(attribute, QString::number(value.toInt() + by));
    }
}

}  // namespace

std::uint32_t cellFormatCount(const PartXml& styles) {
    const OldStyles old = readOld(styles);
    const auto found = old.collections.constFind(QStringLiteral("cellXfs"));
    return found == old.collections.cend() ? 0 : std::uint32_t(found->entries);
}

std::string mergedStyles(PartXml styles, const std::string& added) {
    // The offsets stay good through all the edits below, since an edit does not alter text().
    const OldStyles old = readOld(styles);
    QHash<QString, std::vector<Node>> collections = collectionsOf(added);
    const auto oldCount = [&](const char* name) {
        const auto found = old.collections.constFind(QLatin1String(name));
        return found == old.collections.cend() ? 0 : found->entries;
    };

    QHash<QString, QString> formatIds;  // the new stylesheet's custom number formats, moved on
    // If the highest old id is 170, new formats 164 and 165 become 171 and 172, and cell formats
    // follow through formatIds. An id not in that map, such as a built-in one, stays as it is.
    int nextFormat = old.highestCustomFormat + 1;
    // A collection the new stylesheet lacks is created empty by operator[], so the loop simply
    // does not run.
    for (Node& format : collections[QStringLiteral("numFmts")]) {
        const QString id = QString::number(nextFormat++);
        formatIds.insert(format.attribute("numFmtId"), id);
        format.setAttribute("numFmtId", id);
    }
    const bool hasCellStyles = oldCount("cellStyleXfs") > 0;
    for (Node& format : collections[QStringLiteral("cellXfs")]) {
        const QString number = format.attribute("numFmtId");
        if (formatIds.contains(number)) {
            format.setAttribute("numFmtId", formatIds.value(number));
        }
        shift(format, "fontId", oldCount("fonts"));
        shift(format, "fillId", oldCount("fills"));
        shift(format, "borderId", oldCount("borders"));
        // xfId is an index into cellStyleXfs: 0 needs at least one entry there, otherwise the
        // reference has to go.
        if (hasCellStyles) {
            format.setAttribute("xfId", QStringLiteral("0"));
        } else {
            format.removeAttribute("xfId");
        }
    }

    // kMerged follows the schema's order, and that matters here. Two missing collections may go in
    // at the same offset and must keep their order, and a missing one may go in right where the
    // next one's start tag is replaced: made after that replacement, the insertion would count as
    // an overlap.
    for (const char* name : kMerged) {
        const std::vector<Node>& entries = collections[QLatin1String(name)];
        if (entries.empty()) {
            continue;
        }
        QString written;
        for (const Node& entry : entries) {
            written += entry.written(old.prefix);
        }
        const int total = oldCount(name) + int(entries.size());
        const auto found = old.collections.constFind(QLatin1String(name));
        if (found != old.collections.cend()) {
            const QString tag = styles.text().mid(found->tagStart, found->tagEnd - found->tagStart);
            if (found->selfClosing) {
                QString open = tag;
                // Drops the "/>" so that the tag can be opened: <fonts count="0"/> with two new
                // entries becomes <fonts count="2">, the entries and </fonts>.
                open.chop(2);
                styles.edit(found->tagStart, found->tagEnd,
                            withCount(open + QLatin1Char('>'), total) + written +
                                QStringLiteral("</%1%2>").arg(old.prefix, QLatin1String(name)));
            } else {
                // Only the start tag is replaced and the new entries go before the end tag, so the
                // old entries between them are not touched.
                styles.edit(found->tagStart, found->tagEnd, withCount(tag, total));
                styles.insert(found->closeAt, written);
            }
            continue;
        }
        // Missing: made before the first collection that follows it in the schema's order.
        qsizetype at = old.rootClose;
        // The hash has no order of its own, so the smallest offset among the later collections is
        // looked for. A missing dxfs, for instance, goes before tableStyles if that comes first in
        // the text.
        for (auto each = old.collections.cbegin(); each != old.collections.cend(); ++each) {
            if (orderOf(each.key()) > orderOf(QString::fromLatin1(name)) && each->tagStart < at) {
                at = each->tagStart;
            }
        }
        styles.insert(
            at,
            QStringLiteral("<%1%2 count=\"%3\">").arg(old.prefix, QLatin1String(name)).arg(total) +
                written + QStringLiteral("</%1%2>").arg(old.prefix, QLatin1String(name)));
    }
    return styles.changed();
}

}  // namespace vantrope

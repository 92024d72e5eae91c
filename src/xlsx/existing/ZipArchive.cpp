/*
 * Opens a zip file held in memory and checks it completely before anything is read from it. The
 * constructor finds the end record, walks the central directory, compares each entry with its
 * local header, makes sure the members do not overlap, and inflates each one to check its size and
 * CRC. A failed check throws, so an archive that exists has passed them all. After that, members
 * are looked up by name and handed out either as their compressed bytes, a view into the file, or
 * inflated.
 */
#include "xlsx/existing/ZipArchive.h"

#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/Error.h"

namespace vantrope {

namespace {

// These are compared with numbers read in little-endian order: the bytes 50 4B 03 04 give
// 0x04034b50.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// The sizes of the fixed part of each record; names, extra fields and comments come on top.
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::size_t kMaxNameBytes = 1024;
// One of these bits is enough for a part to be refused.
constexpr std::uint16_t kEncryptedFlags = 0x0001 | 0x0040 | 0x2000;
constexpr std::uint16_t kZip64Extra = 0x0001;
// Every member is inflated once to check it; together they may not claim more than this.
constexpr std::uint64_t kMaxRawBytes = std::uint64_t(4) << 30;

[[noreturn]] void refuse(const QString& reason) {
    throw Error(reason);
}

// Zip versions are stored as ten times their number, so 45 is version 4.5.
constexpr std::uint16_t kHighestVersion = 45;

[[noreturn]] void refuseZip64() {
    refuse(QStringLiteral("its zip container uses ZIP64 records, which are not supported."));
}

[[noreturn]] void damaged(const char* what) {
    refuse(QStringLiteral("its zip container is damaged (%1).").arg(QLatin1String(what)));
}

// Reads little-endian numbers and text from a stretch of the file. The stretch is checked once, in
// the constructor; the reading methods check nothing, so a caller must not take more than the size
// it asked for.
class Reader {
public:
    Reader(const QByteArray& bytes, std::uint64_t at, std::uint64_t size) : m_bytes(bytes) {
        // Subtracting instead of adding keeps a huge offset or size from wrapping round. With 100
        // bytes, a record of 20 at 90 is refused because 20 is more than the 10 left.
        if (at > std::uint64_t(bytes.size()) || size > std::uint64_t(bytes.size()) - at) {
            damaged("a record reaches beyond the end of the file");
        }
        m_at = at;
    }
    std::uint16_t u16() { return std::uint16_t(take(2)); }
    std::uint32_t u32() { return std::uint32_t(take(4)); }
    // The view points into the file's bytes and is good only as long as they are.
    std::string_view text(std::size_t size) {
        const std::string_view view(m_bytes.constData() + m_at, size);
        m_at += size;
        return view;
    }
    void skip(std::size_t size) { m_at += size; }

private:
    std::uint64_t take(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            // The cast to an unsigned byte comes first: where char is signed, a byte from 0x80 up
            // would otherwise fill the higher bits with ones.
            value |= std::uint64_t(std::uint8_t(m_bytes[qsizetype(m_at + i)])) << (8 * i);
        }
        m_at += count;
        return value;
    }
    const QByteArray& m_bytes;
    std::uint64_t m_at = 0;
};

// A part name as a package may hold it: segments of printable characters between single
// slashes, none of them "." or "..", no backslash, no slash in front; a folder entry ends in one.
bool isPartName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view segment = name.substr(start, end - start);
        // An empty segment comes from a doubled slash, as in "a//b". The slash at the end of "xl/"
        // makes none, since start then equals the size and the loop ends.
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        for (const char c : segment) {
            // Bytes from 0x80 up pass, so names in UTF-8 are possible.
            if (std::uint8_t(c) < 0x20 || c == 0x7F || c == '\\') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

bool hasZip64Field(std::string_view extra) {
    std::size_t at = 0;
    // Each extra field is a two-byte id, a two-byte size and that many bytes of data. A size that
    // points past the end just ends the loop, as do fewer than 4 bytes left over.
    while (at + 4 <= extra.size()) {
        const auto id = std::uint16_t(std::uint8_t(extra[at]) | std::uint8_t(extra[at + 1]) << 8);
        const auto size =
            std::size_t(std::uint8_t(extra[at + 2]) | std::uint8_t(extra[at + 3]) << 8);
        if (id == kZip64Extra) {
            return true;
        }
        at += 4 + size;
    }
    return false;
}

std::uint64_t findEnd(const QByteArray& bytes) {
    const auto size = std::uint64_t(bytes.size());
    if (size < kEndBytes) {
        refuse(QStringLiteral("it is no zip file, as a workbook is."));
    }
    // The end record is followed only by its own comment, of at most 65,535 bytes.
    const std::uint64_t lowest = size > kEndBytes + 0xFFFF ? size - kEndBytes - 0xFFFF : 0;
    // Runs backwards from the last place where a record fits. The test sees the value before it is
    // lowered, so lowest itself is tried and the unsigned counter is not used after passing 0.
    for (std::uint64_t at = size - kEndBytes + 1; at-- > lowest;) {
        Reader end(bytes, at, kEndBytes);
        if (end.u32() != kEndSignature) {
            continue;
        }
        // With the signature's 4 bytes this reaches offset 20, the length of the comment.
        end.skip(16);
        // The signature may also turn up inside a comment, so the record counts only if its
        // comment ends exactly with the file. In a file of 1000 bytes without a comment it lies at
        // 978: 978 + 22 + 0 = 1000.
        if (at + kEndBytes + end.u16() == size) {
            return at;
        }
    }
    refuse(QStringLiteral("it is no zip file, as a workbook is."));
}

}  // namespace

// The key under which names are compared without regard to case. Only A to Z are lowered, so the
// bytes of other UTF-8 characters stay whole.
std::string partNameKey(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return key;
}

QString partNameKey(const QString& name) {
    QString key = name;
    // The same mapping as for std::string, so that keys made from either type agree.
    for (QChar& c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            c = QChar(c.unicode() - 'A' + 'a');
        }
    }
    return key;
}

ZipArchive::ZipArchive(QByteArray bytes) : m_bytes(std::move(bytes)) {
    static constexpr char kCompoundFile[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Looked for first, so that such a file gets this message and not the one for a file that is
    // no zip. The length is given because the literal also has a closing zero byte.
    if (m_bytes.startsWith(QByteArray::fromRawData(kCompoundFile, 8))) {
        refuse(
            QStringLiteral("it is encrypted (or an old .xls workbook): an OLE compound file, "
                           "not the zip file of an .xlsx workbook."));
    }
    if (std::uint64_t(m_bytes.size()) > kMaxArchiveBytes) {
        refuse(QStringLiteral("it is larger than the %1 MiB a workbook to add to may be.")
                   .arg(kMaxArchiveBytes >> 20));
    }
    // Fills m_members, which checkMembers() then goes through.
    readDirectory();
    checkMembers();
}

void ZipArchive::readDirectory() {
    const std::uint64_t endAt = findEnd(m_bytes);
    // The ZIP64 locator is 20 bytes long and stands directly before the end record. The first test
    // keeps the subtraction from going below 0.
    if (endAt >= 20 && Reader(m_bytes, endAt - 20, 4).u32() == kZip64LocatorSignature) {
        refuseZip64();
    }
    Reader end(m_bytes, endAt + 4, kEndBytes - 4);
    const std::uint16_t disk = end.u16();
    const std::uint16_t directoryDisk = end.u16();
    const std::uint16_t onDisk = end.u16();
    const std::uint16_t count = end.u16();
    const std::uint32_t directorySize = end.u32();
    const std::uint32_t directoryOffset = end.u32();
    // These highest values are how a zip file says that the real number is in a ZIP64 record.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        refuseZip64();
    }
    if (disk != 0 || directoryDisk != 0 || onDisk != count) {
        refuse(QStringLiteral("it is one part of a zip archive split over several files."));
    }
    if (count > kMaxMembers) {
        refuse(QStringLiteral("it has more than %1 parts.").arg(kMaxMembers));
    }
    // Added in 64 bits, so two large 32-bit numbers cannot wrap to a small sum.
    if (std::uint64_t(directoryOffset) + directorySize > endAt) {
        damaged("the central directory does not end before its end record");
    }
    Reader directory(m_bytes, directoryOffset, directorySize);
    // The bytes of the directory not yet given to an entry. The Reader checked only the directory
    // as a whole, so this is what keeps each entry inside it.
    std::uint64_t left = directorySize;
    std::unordered_set<std::string> names;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (left < kCentralBytes) {
            damaged("the central directory is shorter than its entries");
        }
        if (directory.u32() != kCentralSignature) {
            damaged("an entry of the central directory has no signature");
        }
        ZipMember member;
        directory.skip(2);  // made by
        const std::uint16_t needed = directory.u16();
        member.fields.flags = directory.u16();
        member.fields.method = directory.u16();
        member.fields.dosTime = directory.u16();
        member.fields.dosDate = directory.u16();
        member.fields.crc = directory.u32();
        member.compressedSize = directory.u32();
        member.fields.rawSize = directory.u32();
        const std::uint16_t nameSize = directory.u16();
        const std::uint16_t extraSize = directory.u16();
        const std::uint16_t commentSize = directory.u16();
        const std::uint16_t memberDisk = directory.u16();
        directory.skip(6);  // attributes
        const std::uint32_t localOffset = directory.u32();
        // For a 15-byte name without extra field or comment this is 46 + 15 = 61. It has to be
        // compared with what is left before the name is taken, since text() and skip() do not
        // check.
        const std::uint64_t entryBytes = kCentralBytes + nameSize + extraSize + commentSize;
        if (entryBytes > left) {
            damaged("an entry of the central directory runs past its end");
        }
        left -= entryBytes;
        member.name = std::string(directory.text(nameSize));
        const std::string_view extra = directory.text(extraSize);
        directory.skip(commentSize);
        if ((member.fields.flags & kEncryptedFlags) != 0) {
            refuse(QStringLiteral("its part \"%1\" is encrypted.")
                       .arg(QString::fromUtf8(member.name)));
        }
        if (hasZip64Field(extra) || member.compressedSize == 0xFFFFFFFFu ||
            member.fields.rawSize == 0xFFFFFFFFu || localOffset == 0xFFFFFFFFu) {
            refuseZip64();
        }
        // 4.5 is ZIP64's version, which some writers name without using its records.
        if (needed > kHighestVersion) {
            refuse(QStringLiteral("its zip container needs the features of zip version %1.%2, "
                                  "which are not supported.")
                       .arg(needed / 10)
                       .arg(needed % 10));
        }
        // 0 is a stored part and 8 a deflated one, the two kinds inflated() can read.
        if (member.fields.method != 0 && member.fields.method != 8) {
            refuse(QStringLiteral("its part \"%1\" is compressed with method %2; only deflate "
                                  "and stored parts are supported.")
                       .arg(QString::fromUtf8(member.name))
                       .arg(member.fields.method));
        }
        if (memberDisk != 0) {
            refuse(QStringLiteral("it is one part of a zip archive split over several files."));
        }
        if (!isPartName(member.name)) {
            damaged("a part has a name no package part may have");
        }
        // Names that differ only in the case of A to Z count as the same, because find() compares
        // by this key and could reach only the first of them.
        if (!names.insert(partNameKey(member.name)).second) {
            damaged("two parts have the same name");
        }
        if (member.fields.method == 0 && member.compressedSize != member.fields.rawSize) {
            damaged("a stored part's two sizes differ");
        }
        // From here the local header is held against the directory's entry, so that both describe
        // the same part.
        Reader local(m_bytes, localOffset, kLocalBytes);
        if (local.u32() != kLocalSignature) {
            damaged("a part's local header is missing");
        }
        if (local.u16() > kHighestVersion) {
            refuse(
                QStringLiteral("its zip container needs features of a later zip version, "
                               "which are not supported."));
        }
        if ((local.u16() & kEncryptedFlags) != 0) {
            refuse(QStringLiteral("its part \"%1\" is encrypted.")
                       .arg(QString::fromUtf8(member.name)));
        }
        // Signature, version and flags took 8 bytes; 18 more lead to offset 26, where the two
        // lengths stand.
        local.skip(18);
        const std::uint16_t localNameSize = local.u16();
        const std::uint16_t localExtraSize = local.u16();
        // A second Reader is needed because the lengths of the name and extra field were not
        // known, and so not checked, until now.
        Reader localName(m_bytes, localOffset + kLocalBytes, localNameSize + localExtraSize);
        if (localName.text(localNameSize) != member.name) {
            damaged("a part's local header names another part");
        }
        if (hasZip64Field(localName.text(localExtraSize))) {
            refuseZip64();
        }
        // Uses the lengths from the local header, whose extra field may differ in size from the
        // directory's. With the header at 0, a 15-byte name and no extra field, the data starts at
        // 45.
        member.dataOffset =
            std::uint64_t(localOffset) + kLocalBytes + localNameSize + localExtraSize;
        // Also keeps the data inside the file, as the directory lies before the end record;
        // compressed() relies on this.
        if (member.dataOffset + member.compressedSize > directoryOffset) {
            damaged("a part runs into the central directory");
        }
        m_members.push_back(std::move(member));
    }
}

void ZipArchive::checkMembers() const {
    std::vector<const ZipMember*> byOffset;
    std::uint64_t claimed = 0;
    for (const ZipMember& member : m_members) {
        byOffset.push_back(&member);
        claimed += member.fields.rawSize;
    }
    // Checked on the stated sizes, before any member is inflated.
    if (claimed > kMaxRawBytes) {
        refuse(QStringLiteral("its parts hold more than %1 GiB.").arg(kMaxRawBytes >> 30));
    }
    std::sort(byOffset.begin(), byOffset.end(),
              [](const ZipMember* a, const ZipMember* b) { return a->dataOffset < b->dataOffset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        // The next member's local header takes at least 30 bytes before its data, so data reaching
        // past that point runs into it. A dataOffset is never below 30, so the subtraction cannot
        // wrap.
        if (byOffset[i - 1]->dataOffset + byOffset[i - 1]->compressedSize >
            byOffset[i]->dataOffset - kLocalBytes) {
            damaged("two parts overlap");
        }
    }
    for (const ZipMember& member : m_members) {
        inflated(member, 0);  // checks the CRC without keeping the bytes
    }
}

// Goes through the members one by one and gives nullptr when none matches. The pointer leads into
// m_members, so it must not outlive the archive.
const ZipMember* ZipArchive::find(std::string_view name) const {
    const std::string key = partNameKey(name);
    for (const ZipMember& member : m_members) {
        if (partNameKey(member.name) == key) {
            return &member;
        }
    }
    return nullptr;
}

std::string_view ZipArchive::compressed(const ZipMember& member) const {
    // No bytes are copied; the view lasts as long as the archive's own bytes.
    return {m_bytes.constData() + member.dataOffset, std::size_t(member.compressedSize)};
}

// limit 0: the bytes are checked and dropped.
QByteArray ZipArchive::inflated(const ZipMember& member, std::uint64_t limit) const {
    // Tested before reserve() below, so a large stated size cannot claim more memory than the
    // limit allows.
    if (limit != 0 && member.fields.rawSize > limit) {
        refuse(QStringLiteral("its part \"%1\" is larger than the %2 MiB such a part may be.")
                   .arg(QString::fromUtf8(member.name))
                   .arg(limit >> 20));
    }
    const std::string_view input = compressed(member);
    QByteArray out;
    if (limit != 0) {
        out.reserve(qsizetype(member.fields.rawSize));
    }
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    // Both stored and inflated bytes pass through here, which keeps the size check, the CRC and
    // the collecting the same for both.
    const auto take = [&](const char* data, std::size_t size) {
        produced += size;
        // Tested for each piece before it is kept, so a part that inflates to more than it states
        // is stopped within one buffer of its limit.
        if (produced > member.fields.rawSize) {
            damaged("a part holds more than its size says");
        }
        crc = std::uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(data), size));
        if (limit != 0) {
            out.append(data, qsizetype(size));
        }
    };
    if (member.fields.method == 0) {
        take(input.data(), input.size());
    } else {
        z_stream stream{};
        // The negative window size asks zlib for raw deflate data, as zip members have no zlib
        // header or checksum of their own.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            throw Error(QStringLiteral("Could not start zlib's inflate."));
        }
        // next_in may be declared without const, but inflate only reads from it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = uInt(input.size());
        char buffer[1 << 16];
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) {
                inflateEnd(&stream);
                damaged("a part does not inflate");
            }
            // take() throws for a part that is too long, and zlib's state must be released before
            // the error goes on.
            try {
                take(buffer, sizeof buffer - stream.avail_out);
            } catch (...) {
                inflateEnd(&stream);
                throw;
            }
            // All input is used and the buffer still had room, so nothing more can come although
            // the stream has not ended. With a full buffer, output may still be waiting and the
            // loop goes on.
            if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
                inflateEnd(&stream);
                damaged("a part's compressed data ends early");
            }
        } while (result != Z_STREAM_END);
        inflateEnd(&stream);
    }
    // take() catches only parts that are too long; this also finds those that are too short or
    // whose bytes differ.
    if (produced != member.fields.rawSize || crc != member.fields.crc) {
        damaged("a part's size or CRC does not match its bytes");
    }
    return out;
}

}  // namespace vantrope

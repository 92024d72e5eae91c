#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/zip/ZipWriter.h"

namespace vantrope {

// One member of a zip archive as its central directory gives it, checked against its local
// header. Its compressed bytes lie at dataOffset in the archive.
struct ZipMember {
    std::string name;  // as the archive holds it: UTF-8 when flag bit 11 is set
    ZipMemberFields fields;
    std::uint64_t compressedSize = 0;
    std::uint64_t dataOffset = 0;
};

// A zip archive held in memory, read as a file anyone could have made: every size and offset is
// checked against the bytes there are, members may not overlap, and each member's bytes must
// inflate to its size and CRC. Only what a workbook needs is taken: one disk, stored or deflated
// members, no encryption, no ZIP64. The names are only ever compared with other names.
class ZipArchive {
public:
    inline static constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t(512) << 20;
    inline static constexpr std::size_t kMaxMembers = 10000;

    // Throws Error saying why the bytes are not an archive this reads.
    explicit ZipArchive(QByteArray bytes);

    const std::vector<ZipMember>& members() const { return m_members; }
    // The member of that name, as part names compare (ASCII letters without regard to case);
    // null for none.
    const ZipMember* find(std::string_view name) const;
    // The member's compressed bytes, as they are in the archive.
    std::string_view compressed(const ZipMember& member) const;
    // The member's bytes, inflated. Throws Error when there are more than limit of them.
    QByteArray inflated(const ZipMember& member, std::uint64_t limit) const;

private:
    void readDirectory();
    void checkMembers() const;

    QByteArray m_bytes;
    std::vector<ZipMember> m_members;
};

// Part names compare as OPC compares them: ASCII letters without regard to case.
std::string partNameKey(std::string_view name);
QString partNameKey(const QString& name);

}  // namespace vantrope

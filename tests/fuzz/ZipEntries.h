#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace vantrope::fuzz {

// The entries of a small zip archive, name to inflated content, read through its central
// directory; every CRC is checked. problem says why when the archive cannot be read that way;
// archives that need ZIP64 records count as unreadable here.
struct ZipEntries {
    QMap<QString, QByteArray> entries;
    QString problem;
};
ZipEntries readZipEntries(const QByteArray& archive);

}  // namespace vantrope::fuzz

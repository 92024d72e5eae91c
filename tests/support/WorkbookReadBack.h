#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include "WorkbookReader.h"

namespace vantrope::test {

// One member of the zip container, as stored (python3's zipfile does the unpacking).
QByteArray zipMember(const QString& path, const QString& member);

// Every member of the zip container by name, read by python3's zipfile, which checks each
// member's CRC and sizes; empty when it cannot read the file.
QMap<QString, QByteArray> zipMembers(const QString& path);

// The members' names in the order the central directory lists them (python3's zipfile).
QStringList zipMemberNames(const QString& path);

// A cell text as a spreadsheet program shows it: every "_xHHHH_" is the character HHHH.
// openpyxl hands these escapes on undecoded.
QString decodeEscapes(const QString& text);

}  // namespace vantrope::test

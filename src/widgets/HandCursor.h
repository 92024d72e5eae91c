#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

namespace vantrope {

inline constexpr char kHandCursorFile[] = "HAND-M.CUR";

struct CursorImage {
    QImage image;
    QPoint hotSpot;
};

// Reads a Windows cursor file (.CUR): the image closest to 32 pixels, with its hot spot.
// Images may be bitmaps of 1, 4, 8, 24 or 32 bits per pixel, or PNG. Throws Error with a
// description when the data is not such a cursor.
CursorImage readCursorFile(const QByteArray& data);

// The file as a pointer; throws Error when it cannot be read or is no cursor.
QCursor loadCursorFile(const QString& path);

}  // namespace vantrope

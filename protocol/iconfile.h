#pragma once

// What a file chosen for the title icon is, told from its first bytes and never from its name:
// the one-bit 128 x 16 icon layout that the upload has always read, a picture that is converted
// first, or anything else (an icon cut short included), which is refused.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;

namespace lanvor {

enum class IconFileKind {
    Unreadable,    // missing, a folder, or not ours to read
    TitleIconFile, // one whole image of 128 x 16 at 1 bit, its colour bitmap at offset 70
    Picture,       // PNG, GIF, JPEG, BMP, SVG, or an icon of another size or depth
    Other,
};

// How much of a file is enough to tell; an SVG may open with a long prologue.
inline constexpr qsizetype IconFileHeadBytes = 8192;

// The picture format of a file that begins with head, as Qt's image readers name it ("png",
// "gif", "jpeg", "bmp", "ico", "svg"); empty when it is no picture.
QByteArray pictureFormat(QByteArrayView head);

// True when head has the exact layout of the one-bit 128 x 16 icon file and the file (of
// fileSize bytes; -1: head is all of it) holds every byte its headers promise.
bool isTitleIconFile(QByteArrayView head, qint64 fileSize = -1);

// Opens a regular file for reading; a folder, FIFO or device is refused, never waited on.
bool openRegularFile(const QString &path, QFile &file);

IconFileKind iconFileKind(QByteArrayView head, qint64 fileSize = -1);
IconFileKind iconFileKindOf(const QString &path);

} // namespace lanvor

// Bitmap and icon files through Qt's own readers, with the checks those readers leave out: the
// program's size limits from the header before any pixel is allocated, rows that must be present
// in the file, and pixels the file does not describe that come out black instead of showing what
// the heap held. The format is always named, never guessed from the content.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

namespace platform {

// The picture as RGB32, or a null image; fullSize receives its size on success.
QImage DecodeBitmap(QIODevice& source, QSize* fullSize);
QImage DecodeIcon(QIODevice& source, QSize* fullSize);

}  // namespace platform

// Between the decoders' own types and Qt's: a PixelBuffer handed on as a QImage and back without a
// copy of its pixels, a QIODevice read as a ByteSource and a ByteSource read as a QIODevice.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/pixel_buffer.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

namespace platform {

inline QSize ToQSize(PictureSize size) { return QSize(size.width, size.height); }
inline PictureSize FromQSize(QSize size) { return {size.width(), size.height()}; }

// A QImage (Format_RGB32) over the buffer's pixels, which it keeps alive; null for an empty buffer.
QImage ImageOfPixels(PixelBuffer pixels);
// A PixelBuffer over the image's pixels, converted to `format` first when it has another (RGB32, or
// ARGB32 not premultiplied where asked); empty for a null image.
PixelBuffer PixelsOfImage(QImage image, QImage::Format format = QImage::Format_RGB32);

// A device read as a source, from and at its own positions.
class DeviceSource final : public ByteSource {
public:
    explicit DeviceSource(QIODevice& device) : device_(device) {}
    std::int64_t Read(std::uint8_t* into, std::int64_t count) override;
    std::int64_t Position() const override { return device_.pos(); }
    bool Seek(std::int64_t position) override { return device_.seek(position); }
    std::int64_t Size() const override { return device_.size(); }

private:
    QIODevice& device_;
};

// A source read as a device (for Qt's readers), unbuffered: the source buffers what it needs, and
// every read of a reader goes through to it, a stop check included.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(ByteSource& source);
    bool isSequential() const override { return false; }
    qint64 size() const override { return source_.Size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ByteSource& source_;
};

}  // namespace platform

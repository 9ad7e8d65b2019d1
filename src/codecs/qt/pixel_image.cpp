/*
 * Passes pictures between PixelBuffer and QImage by sharing ownership of the pixels, and adapts
 * QIODevice and ByteSource to each other.
 */
#include "codecs/qt/pixel_image.h"

#include <memory>

namespace platform {
namespace {

void ReleaseOwner(void* owner) { delete static_cast<std::shared_ptr<void>*>(owner); }

}  // namespace

QImage ImageOfPixels(PixelBuffer pixels)
{
    if (pixels.IsEmpty())
        return {};
    // The heap copy of the owner keeps the pixels alive until the last QImage sharing them goes
    // and Qt calls ReleaseOwner.
    auto* owner = new std::shared_ptr<void>(std::move(pixels.owner));
    return QImage(reinterpret_cast<uchar*>(pixels.pixels), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.stride * 4), QImage::Format_RGB32, ReleaseOwner, owner);
}

PixelBuffer PixelsOfImage(QImage image, QImage::Format format)
{
    PixelBuffer buffer;
    if (image.isNull())
        return buffer;
    if (image.format() != format)
        image = image.convertToFormat(format);
    if (image.isNull())
        return buffer;
    auto holder = std::make_shared<QImage>(std::move(image));
    buffer.width = holder->width();
    buffer.height = holder->height();
    // PixelBuffer counts its stride in 32-bit pixels, so format must be one with four bytes a
    // pixel.
    buffer.stride = holder->bytesPerLine() / 4;
    buffer.pixels = reinterpret_cast<std::uint32_t*>(holder->bits());
    // Comes last, because the move leaves holder null.
    buffer.owner = std::move(holder);
    return buffer;
}

std::int64_t DeviceSource::Read(std::uint8_t* into, std::int64_t count)
{
    return device_.read(reinterpret_cast<char*>(into), count);
}

SourceDevice::SourceDevice(ByteSource& source) : source_(source)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Makes pos() start at the source's own position, so the first read needs no seek.
    seek(source.Position());
}

qint64 SourceDevice::readData(char* data, qint64 maxSize)
{
    // Brings the source back if something else has moved it since the last read.
    if (source_.Position() != pos() && !source_.Seek(pos()))
        return -1;
    return source_.Read(reinterpret_cast<std::uint8_t*>(data), maxSize);
}

}  // namespace platform

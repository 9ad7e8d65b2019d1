// Drives the JPEG decoder on exactly the input's bytes, once at full size, once asked for at least a
// quarter of each side, and once at 1/8 scale read in chunks from a device within a preview's memory
// bound (where a progressive file's DC scans go through the program's own decoder), and that once more
// through libjpeg alone, which must agree; so that libjpeg's reduced scales and
// every exit through its error handler are reached. Besides the sanitizers' findings it checks the
// result's shape: a decoded picture is RGB32, at full size exactly the header's size, and scaled
// never larger than that.
#include "codecs/qt/jpeg_decoder.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return -1;

    const platform::JpegDecodeResult full = platform::DecodeJpeg(bytes);
    if (!full.image.isNull()) {
        Require(full.image.format() == QImage::Format_RGB32);
        Require(full.image.size() == full.fullSize);
    }

    const platform::JpegDecodeResult scaled =
        platform::DecodeJpeg(bytes, [](QSize picture) { return QSize(picture.width() / 4, picture.height() / 4); });
    if (!scaled.image.isNull()) {
        Require(scaled.image.format() == QImage::Format_RGB32);
        Require(scaled.image.width() <= scaled.fullSize.width() && scaled.image.height() <= scaled.fullSize.height());
        Require(scaled.image.width() >= scaled.fullSize.width() / 4 &&
                scaled.image.height() >= scaled.fullSize.height() / 4);
    }

    QByteArray copy(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    platform::JpegDecodeOptions preview;
    preview.minimumOutput = [](QSize) { return QSize(1, 1); };
    preview.memoryLimit = platform::kMaxReducedDecodeBytes;
    const platform::JpegDecodeResult eighth = platform::DecodeJpeg(device, preview);
    if (!eighth.image.isNull()) {
        Require(eighth.image.format() == QImage::Format_RGB32);
        Require(eighth.image.width() == (eighth.fullSize.width() + 7) / 8);
        Require(eighth.image.height() == (eighth.fullSize.height() + 7) / 8);
    }

    // A progressive file's DC scans go through the program's own decoder there. What libjpeg alone
    // shows, it shows the same; a picture of its own is libjpeg's picture of the file cut where the
    // last DC scan's data ends (libjpeg reads on and may fail on what follows); any other file is
    // libjpeg's.
    platform::JpegDecodeOptions libjpegPreview = preview;
    libjpegPreview.ownDcDecoder = false;
    const platform::JpegDecodeResult libjpeg = platform::DecodeJpeg(bytes, libjpegPreview);
    Require(libjpeg.image.isNull() || libjpeg.image == eighth.image);
    if (eighth.fromDcDecoder) {
        Require(eighth.dcDataEnd > 0 && eighth.dcDataEnd <= static_cast<std::int64_t>(size));
        const platform::JpegDecodeResult read =
            platform::DecodeJpeg(bytes.first(static_cast<std::size_t>(eighth.dcDataEnd)), libjpegPreview);
        Require(read.image == eighth.image);
    } else {
        Require(libjpeg.image.isNull() == eighth.image.isNull());
    }
    return 0;
}

// The JPEG decoder for the program's Qt side: codecs/jpeg_decoder.h (which see for what it decodes,
// its limits and its options), its picture handed on as a QImage without a copy, sizes as QSize and
// a file read from a QIODevice. Thread-safe: it keeps no state between calls.
#pragma once

#include "codecs/jpeg_decoder.h"
#include "codecs/jpeg_limits.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <span>

namespace platform {

// What JpegPixelsResult says, the picture as a QImage.
struct JpegDecodeResult {
    QImage image;    // null on failure; Format_RGB32 otherwise, over the decoder's own pixels
    QSize fullSize;  // the picture's own size from its header (also set when decoding failed later)
    int warningCount = 0;
    bool fromDcDecoder = false;
    std::int64_t dcDataEnd = 0;
    bool cmyk = false;
    bool cmykInverted = false;
    bool grey = false;
};

// MinimumPixelSize in QSize.
using MinimumOutputSize = std::function<QSize(QSize fullSize)>;

// The options of JpegPixelsOptions, with the minimum size as QSize.
struct JpegDecodeOptions {
    MinimumOutputSize minimumOutput;
    std::int64_t memoryLimit = kMaxBitmapBytes;
    bool ownDcDecoder = true;
    bool firstPassesEnough = false;
    bool keepCmyk = false;
};

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const MinimumOutputSize& minimumOutput = {});
JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const JpegDecodeOptions& options);
// Reads the picture from the source's current position on, in chunks.
JpegDecodeResult DecodeJpeg(QIODevice& source, const JpegDecodeOptions& options = {});

}  // namespace platform

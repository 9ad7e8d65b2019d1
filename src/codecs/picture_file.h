// A picture file decoded for showing, as the preview shows it: the first bytes pick the decoder (FF D8
// JPEG, "BM" a bitmap), and with a size rule the picture comes out at the size the rule gives for its
// full size. A JPEG is then decoded at the smallest of libjpeg's reduced scales that keeps at least
// twice that size both ways (a progressive one from only the scans that scale is made from), within
// kMaxReducedDecodeBytes, and shrunk by area-averaging; an uncompressed bitmap is shrunk the same way
// while its rows stream in. The file is read as it is decoded, never whole first. No Qt: this links
// libjpeg alone, so that a tool that shows one picture starts without the widget toolkit; the image
// toolkit hands the result on as a QImage and reads what is left to Qt (icons, run-length bitmaps).
// Thread-safe.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/picture_format.h"
#include "codecs/pixel_buffer.h"

#include <functional>
#include <stop_token>
#include <string>

namespace platform {

// Given a picture's full size, the exact size it is to be shown at (the same size keeps it).
using SizeRule = std::function<PictureSize(PictureSize fullSize)>;

// The size a picture of the given size takes inside a box, its aspect kept, rounded to the nearest
// pixel and at least one; a picture that fits keeps its size.
PictureSize FitInside(PictureSize full, PictureSize box);

enum class PictureReading {
    Decoded,
    Failed,     // not a picture this decodes, damaged, beyond the limits, or a rule that leaves nothing
    OtherKind,  // a bitmap of another kind than uncompressed, or an icon: for Qt's readers; the source
                // is back at its start
};

struct PictureDecode {
    // With Decoded: at the size the rule gives; larger either way than the decode, it is left as
    // decoded for the caller to resample (a rule that enlarges). Empty otherwise.
    PixelBuffer pixels;
    // The picture's own size once decoded (also when the rule then left nothing); 0 x 0 otherwise.
    PictureSize fullSize;
    PictureFormat format = PictureFormat::Unknown;
    PictureReading reading = PictureReading::Failed;
};

// Decodes from the source's current position, which is where the file starts.
PictureDecode DecodePicture(ByteSource& source, const SizeRule& rule = {});
// Opens the file as FileSource::Open does (a regular file of at most kMaxPictureFileBytes) and decodes
// it. A stop request ends the decode at its next read of the file, with nothing decoded.
PictureDecode DecodePictureFile(const std::string& path, const SizeRule& rule = {}, std::stop_token stop = {});

}  // namespace platform

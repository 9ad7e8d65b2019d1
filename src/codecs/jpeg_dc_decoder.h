// The picture of a progressive JPEG at 1/8 scale, made from its DC coefficients alone: one pixel for
// each block of the component with the finest sampling. For Huffman-coded files of 8-bit samples with
// one component (grey) or three (YCbCr or RGB), each sampled once or twice as finely as the coarsest.
//
// The header reader has already read the markers up to the first scan's header (see DcPicture). From
// there this decoder reads the rest of the file in the pieces it is handed: it decodes the DC scans
// (first scans, interleaved or not, and their refinements) into one coefficient a block, steps over
// the data of every AC scan without decoding it, and stops once every component's DC coefficients are
// complete: what follows is never read, so damage there no longer matters (libjpeg's buffered-image
// decode reads on to the next scan header or the end of the image, and fails on a broken marker
// segment on the way). Every pixel is then computed as libjpeg computes it at scale 1/8 (the block's dequantised
// DC over 8 plus 128, rounded; chroma brought up to the luma grid by repeating it; libjpeg's YCbCr
// conversion), so the result is the picture libjpeg makes from the same coefficients.
//
// It takes only clean data. Anything that libjpeg would warn about in a way that changes what it
// decodes, or fail on (a bad Huffman code, data that ends or reaches a marker before a scan is
// complete, a restart marker out of order, a malformed or unexpected marker segment, a bad
// progression, scans beyond the limits), ends the decode with NotHandled: the caller then decodes the
// file the general way, which decides that file's outcome. The memory taken is two bytes a block
// (about 1/64 of a full coefficient buffer) plus one chunk.
#pragma once

#include "codecs/jpeg_dc_picture.h"

#include <cstddef>
#include <cstdint>

namespace platform {

enum class DcResult {
    Decoded,     // the picture is in the output
    NotHandled,  // not for this decoder, or data it does not take: decode the file the general way
    ReadFailed,  // the source failed
};

// Whether the picture is of the kind this decoder takes: components, sampling and colours.
bool DcDecoderTakes(const DcPicture& picture);

// The output is ceil(width / 8) x ceil(height / 8) pixels of 0xffRRGGBB words, rows `stride` bytes
// apart. warnings counts the damage the decoder stepped over (stray bytes between markers). When
// decoded, dataUsed is the bytes of the source up to the end of the last DC scan's data: the
// picture depends on nothing behind them.
DcResult DecodeJpegDc(const DcPicture& picture, const DcByteSource& source, std::uint8_t* output, std::size_t stride,
                      int& warnings, std::size_t& dataUsed);

}  // namespace platform

// The route of a progressive picture at 1/8 scale through the program's own DC decoder, from the
// header libjpeg has read. Inside the JPEG decoder only.
#pragma once

#include "codecs/jpeg_dc_decoder.h"
#include "codecs/pixel_buffer.h"
#include "codecs/qt/jpeg_session.h"

namespace platform::jpeg {

// Whether the program's own decoder takes the picture whose header libjpeg has read, up to the first
// scan's header; if so, what it needs of that header. It takes only what libjpeg would decode within
// the memory limit, so that a file libjpeg fails for its size fails the same way.
bool DescribeForDcDecoder(const Decompressor& decompressor, DcPicture& picture);

// Decodes the DC scans from where libjpeg stopped reading; an empty buffer when the decoder failed the
// file or left it to libjpeg (leftToGeneral).
PixelBuffer DecodeDcScans(Decompressor& decompressor, const DcPicture& picture);

}  // namespace platform::jpeg

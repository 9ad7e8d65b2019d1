// The picture formats the program tells from a file's first bytes, and the largest picture file it
// reads. Thread-safe.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// FF D8 a JPEG, "BM" a bitmap, 89 "PNG" CR LF 1A LF a PNG, 00 00 01 00 an icon; anything else is
// Unknown. Which of them a reader decodes is its own matter (the gallery takes no icon, the preview no
// PNG).
enum class PictureFormat { Unknown, Jpeg, Bitmap, Png, Icon };

PictureFormat FormatOfPicture(std::span<const std::uint8_t> bytes);

// Picture files larger than this are not read at all: the preview refuses them and the gallery leaves
// them out unread. 1 GiB is the decoders' own bound on a picture's bitmap (kMaxBitmapBytes), and the
// gallery holds a source file whole in memory while it decodes it.
inline constexpr std::int64_t kMaxPictureFileBytes = std::int64_t{1} << 30;

}  // namespace platform

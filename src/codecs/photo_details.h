// What a JPEG file says of its photo, for a picture page that shows it on the user's request: the
// date it was taken (EXIF DateTimeOriginal, tag 0x9003 of the Exif IFD, "YYYY:MM:DD HH:MM:SS") and
// its description (EXIF ImageDescription, tag 0x010E of the first IFD; where that is missing or
// blank, the text of the first comment segment). Texts are the bytes the file holds (ASCII, UTF-8 or
// Windows-1252 in practice), cut at their first NUL, with other control bytes but line breaks
// dropped, blanks trimmed and at most kMaxDescriptionBytes kept. The placeholders that cameras and
// libraries write where nobody described anything ("OLYMPUS DIGITAL CAMERA", a gd-jpeg comment)
// count as no description. Empty fields for what the file has not; reads only within the bytes
// given, up to the first scan. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

inline constexpr std::size_t kMaxDescriptionBytes = 2000;

struct PhotoDetails {
    std::string taken;
    std::string description;
};

PhotoDetails ReadPhotoDetails(std::span<const std::uint8_t> jpeg);

}  // namespace platform

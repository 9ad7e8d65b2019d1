// The files of one picture of a gallery, made from the bytes of its source: the picture at its
// size, the thumbnail, and their versions for screens of twice the density. The engine writes them;
// the live preview serves them from memory. Both make them here, so that a preview shows the very
// bytes a run writes. No file is read or written here.
#pragma once

#include "gallery/description.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace gallery {

struct PictureFiles {
    std::vector<std::uint8_t> picture;  // JPEG; empty when the job ended early
    std::vector<std::uint8_t> picture2x;
    std::vector<std::uint8_t> thumbnail;
    std::vector<std::uint8_t> thumbnail2x;
    BoxSize pictureSize;  // as seen, upright
    BoxSize thumbnailSize;
    std::optional<LeftOutReason> leftOut;  // why the picture is not in the gallery
    bool tooLargeForCopy = false;          // beyond what the lossless copy takes at all, whatever the memory
    bool stopped = false;                  // the stop token asked to stop
};

// Only the description's sizes, qualities, original size and background are read.
PictureFiles MakePictureFiles(std::span<const std::uint8_t> bytes, const GalleryDescription& description,
                              const std::stop_token& stop);

// The original picture as "Orginalgröße" writes it (a lossless copy of a JPEG without its
// metadata, else encoded anew at its own size); empty when it cannot be made, with the reason in
// leftOut unless it was stopped.
std::vector<std::uint8_t> MakeOriginalFile(std::span<const std::uint8_t> bytes, const std::stop_token& stop,
                                           std::optional<LeftOutReason>& leftOut);

// A picture's file name: its page's name and a short digest of its content, NAME-0123abcd.jpg.
std::string DigestNamed(const std::string& name, const std::string& digest);
inline constexpr std::size_t kNameDigestLength = 8;

// The names of the pictures' pages, in list order: each file's name made safe and unique.
std::vector<std::string> PageNamesOf(const std::vector<std::string>& paths);

}  // namespace gallery

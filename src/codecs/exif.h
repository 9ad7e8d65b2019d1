// The one reader of a JPEG file's header segments and of the EXIF block among them, for the
// orientation, the photo's details and the date taken. It reads only what it is handed: the segments
// through a function that gives the bytes at an offset (from memory or from a file), the EXIF block's
// TIFF structure (its directories, the IFDs, and their entries) within the block's own bytes, every
// offset checked against them. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace platform {

inline constexpr std::uint8_t kJpegExifSegment = 0xe1;  // APP1
inline constexpr std::uint8_t kJpegCommentSegment = 0xfe;

// Walks the marker segments of a JPEG's headers, from after its start-of-image marker to its first
// scan (or its end), at most maxSegments of them. read(offset, length) gives that many bytes of the
// file at the offset, or fewer (an empty span) where the file has not that many. Each segment that
// has a length goes to visit(marker, payloadOffset, payloadLength), which reads the payload through
// read if it wants it and returns false to stop. Fill bytes are skipped; a byte where a marker should
// be, or a length below 2, ends the walk.
template <typename Read, typename Visit>
void WalkJpegSegments(Read&& read, Visit&& visit, int maxSegments = std::numeric_limits<int>::max())
{
    const std::span<const std::uint8_t> start = read(std::size_t{0}, std::size_t{2});
    if (start.size() != 2 || start[0] != 0xff || start[1] != 0xd8)
        return;
    std::size_t at = 2;
    for (int segment = 0; segment < maxSegments; ++segment) {
        const std::span<const std::uint8_t> head = read(at, std::size_t{4});
        if (head.size() != 4 || head[0] != 0xff)
            return;
        const std::uint8_t marker = head[1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)  // start of scan, end of picture: no more headers
            return;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t{head[2]} << 8 | head[3];
        if (length < 2 || !visit(marker, at + 4, length - 2))
            return;
        at += 2 + length;
    }
}

// The bytes [offset, offset + length) of the data, or an empty span where the data has not that many:
// the read of WalkJpegSegments for a file in memory.
std::span<const std::uint8_t> BytesWithin(std::span<const std::uint8_t> data, std::size_t offset, std::size_t length);

// The TIFF structure of an APP1 segment's payload that is an EXIF block ("Exif", two NULs, then the
// TIFF bytes); none for any other payload.
std::optional<std::span<const std::uint8_t>> ExifTiffOf(std::span<const std::uint8_t> payload);

// An EXIF block's TIFF structure: byte order, directories and entries, read within its bytes only.
class ExifReader {
public:
    static constexpr std::uint16_t kAsciiType = 2;
    static constexpr std::uint16_t kShortType = 3;
    static constexpr std::uint16_t kLongType = 4;
    static constexpr std::uint16_t kUndefinedType = 7;
    static constexpr std::uint16_t kExifIfdTag = 0x8769;  // the pointer to the Exif IFD in the first IFD

    explicit ExifReader(std::span<const std::uint8_t> tiff);

    // "II" or "MM", 42, and the offset of the first IFD were there.
    bool Valid() const { return valid_; }
    std::uint32_t FirstIfd() const { return firstIfd_; }

    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::size_t valueField = 0;  // where the entry's four bytes of value or offset are
    };
    // The tag's entry in the IFD at the offset; none where the IFD lacks it or ends (or leaves the
    // bytes) before it.
    std::optional<Entry> Find(std::uint32_t ifd, std::uint16_t tag) const;
    // The IFD that a LONG entry of count 1 of the IFD points to (the Exif IFD from the first one).
    std::optional<std::uint32_t> PointerIn(std::uint32_t ifd, std::uint16_t tag) const;
    // The bytes of an ASCII or UNDEFINED entry: inside its value field for up to four, else at the
    // offset it holds; empty for another type or where they leave the block.
    std::span<const std::uint8_t> TextOf(const Entry& entry) const;

    bool Read16(std::size_t offset, std::uint16_t& value) const;
    bool Read32(std::size_t offset, std::uint32_t& value) const;
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const
    {
        return BytesWithin(tiff_, offset, length);
    }

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_ = false;
    bool valid_ = false;
    std::uint32_t firstIfd_ = 0;
};

}  // namespace platform

/*
 * Reads values out of the TIFF bytes of an EXIF block. The constructor settles the byte order and
 * the first directory's offset; Find then scans a directory for a tag and returns its entry with
 * the value still unread, and PointerIn and TextOf read that value. Every access ends in
 * BytesWithin, so an offset that leaves the block becomes a failed read.
 */
#include "codecs/exif.h"

#include <cstring>

namespace platform {

std::span<const std::uint8_t> BytesWithin(std::span<const std::uint8_t> data, std::size_t offset, std::size_t length)
{
    // Subtracting only once offset is known not to exceed the size keeps the test from wrapping,
    // as offset + length could. With 12 bytes, offset 10 and length 4, the remaining 2 is less
    // than 4 and the span is empty.
    if (offset > data.size() || data.size() - offset < length)
        return {};
    return data.subspan(offset, length);
}

std::optional<std::span<const std::uint8_t>> ExifTiffOf(std::span<const std::uint8_t> payload)
{
    static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload.size() < sizeof kExifHeader || std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0)
        return std::nullopt;
    return payload.subspan(sizeof kExifHeader);
}

ExifReader::ExifReader(std::span<const std::uint8_t> tiff) : tiff_(tiff)
{
    if (tiff_.size() < 8)
        return;
    if (tiff_[0] == 'M' && tiff_[1] == 'M')
        bigEndian_ = true;
    else if (!(tiff_[0] == 'I' && tiff_[1] == 'I'))
        return;
    std::uint16_t magic = 0;
    // The 42 is read in the byte order just chosen. The directory offset is not checked here but
    // by Find's first read.
    valid_ = Read16(2, magic) && magic == 42 && Read32(4, firstIfd_);
}

bool ExifReader::Read16(std::size_t offset, std::uint16_t& value) const
{
    const std::span<const std::uint8_t> bytes = Bytes(offset, 2);
    if (bytes.empty())
        return false;
    value = bigEndian_ ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                       : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
    return true;
}

bool ExifReader::Read32(std::size_t offset, std::uint32_t& value) const
{
    std::uint16_t first = 0, second = 0;
    if (!Read16(offset, first) || !Read16(offset + 2, second))
        return false;
    value = bigEndian_ ? (std::uint32_t{first} << 16 | second) : (std::uint32_t{second} << 16 | first);
    return true;
}

std::optional<ExifReader::Entry> ExifReader::Find(std::uint32_t ifd, std::uint16_t tag) const
{
    std::uint16_t entries = 0;
    if (!valid_ || !Read16(ifd, entries))
        return std::nullopt;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        // Entries of 12 bytes follow a 2-byte count: tag, type, count, value field. In an IFD at
        // 8, entry 1 starts at 22 and its value field is at 30.
        const std::size_t at = std::size_t{ifd} + 2 + std::size_t{entry} * 12;
        std::uint16_t found = 0;
        Entry result;
        if (!Read16(at, found) || !Read16(at + 2, result.type) || !Read32(at + 4, result.count))
            return std::nullopt;
        if (found == tag) {
            result.valueField = at + 8;
            return result;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ExifReader::PointerIn(std::uint32_t ifd, std::uint16_t tag) const
{
    const std::optional<Entry> entry = Find(ifd, tag);
    std::uint32_t pointer = 0;
    if (!entry || entry->type != kLongType || entry->count != 1 || !Read32(entry->valueField, pointer))
        return std::nullopt;
    return pointer;
}

std::span<const std::uint8_t> ExifReader::TextOf(const Entry& entry) const
{
    if (entry.type != kAsciiType && entry.type != kUndefinedType)
        return {};
    std::size_t offset = entry.valueField;  // up to four bytes lie in the entry itself
    if (entry.count > 4) {
        std::uint32_t pointer = 0;
        if (!Read32(entry.valueField, pointer))
            return {};
        offset = pointer;
    }
    // Both types take one byte per element, so count is the length in bytes.
    return Bytes(offset, entry.count);
}

}  // namespace platform

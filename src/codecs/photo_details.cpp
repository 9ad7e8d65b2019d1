#include "codecs/photo_details.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr std::uint16_t kImageDescriptionTag = 0x010e;
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kUndefinedType = 7;
constexpr std::uint16_t kLongType = 4;

// What cameras and libraries write where nobody described the photo, compared without letter case.
constexpr std::array<std::string_view, 8> kPlaceholders = {
    "OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "KONICA MINOLTA DIGITAL CAMERA", "SAMSUNG DIGITAL CAMERA",
    "MINOLTA DIGITAL CAMERA", "DCIM",     "DEFAULT"};
constexpr std::array<std::string_view, 4> kPlaceholderStarts = {"CREATOR: gd-jpeg", "Created with GIMP",
                                                                "LEAD Technologies", "AppleMark"};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The bytes as a text: cut at the first NUL, control bytes but line breaks dropped, blanks trimmed.
std::string CleanText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0)
            break;
        if (byte >= 0x20 || byte == '\n' || byte == '\t')
            text += static_cast<char>(byte);
        else if (byte == '\r')
            text += '\n';
    }
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    if (text.size() > kMaxDescriptionBytes) {
        std::size_t cut = kMaxDescriptionBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
            --cut;  // not inside a UTF-8 sequence
        text.resize(cut);
    }
    return text;
}

bool IsPlaceholder(const std::string& text)
{
    return std::ranges::any_of(kPlaceholders, [&](std::string_view known) { return SameIgnoringCase(text, known); }) ||
           std::ranges::any_of(kPlaceholderStarts, [&](std::string_view known) { return text.starts_with(known); });
}

class TiffReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

    bool Valid() const
    {
        std::uint16_t magic = 0;
        return tiff_.size() >= 8 && (bigEndian_ || (tiff_[0] == 'I' && tiff_[1] == 'I')) && Read16(2, magic) &&
               magic == 42;
    }

    bool Read16(std::size_t offset, std::uint16_t& value) const
    {
        if (offset > tiff_.size() || tiff_.size() - offset < 2)
            return false;
        const std::uint8_t* bytes = tiff_.data() + offset;
        value = bigEndian_ ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                           : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
        return true;
    }

    bool Read32(std::size_t offset, std::uint32_t& value) const
    {
        std::uint16_t first = 0, second = 0;
        if (!Read16(offset, first) || !Read16(offset + 2, second))
            return false;
        value = bigEndian_ ? (std::uint32_t{first} << 16 | second) : (std::uint32_t{second} << 16 | first);
        return true;
    }

    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::size_t at = 0;  // of the entry itself
    };

    // The entry of the tag in the IFD at the offset, if it is there.
    bool Find(std::uint32_t ifd, std::uint16_t wanted, Entry& found) const
    {
        std::uint16_t entries = 0;
        if (!Read16(ifd, entries))
            return false;
        for (std::uint32_t entry = 0; entry < entries; ++entry) {
            const std::size_t at = std::size_t{ifd} + 2 + std::size_t{entry} * 12;
            std::uint16_t tag = 0;
            if (!Read16(at, tag) || !Read16(at + 2, found.type) || !Read32(at + 4, found.count))
                return false;
            if (tag == wanted) {
                found.at = at;
                return true;
            }
        }
        return false;
    }

    // The bytes of a text entry (ASCII, or undefined bytes as some cameras write it).
    std::span<const std::uint8_t> TextOf(const Entry& entry) const
    {
        if (entry.type != kAsciiType && entry.type != kUndefinedType)
            return {};
        std::size_t offset = entry.at + 8;  // up to four bytes lie in the entry itself
        if (entry.count > 4) {
            std::uint32_t pointer = 0;
            if (!Read32(entry.at + 8, pointer))
                return {};
            offset = pointer;
        }
        if (offset > tiff_.size() || tiff_.size() - offset < entry.count)
            return {};
        return tiff_.subspan(offset, entry.count);
    }

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_ = tiff_.size() >= 2 && tiff_[0] == 'M' && tiff_[1] == 'M';
};

void ReadExif(std::span<const std::uint8_t> tiff, PhotoDetails& details)
{
    const TiffReader reader(tiff);
    std::uint32_t first = 0;
    if (!reader.Valid() || !reader.Read32(4, first))
        return;
    TiffReader::Entry entry;
    if (reader.Find(first, kImageDescriptionTag, entry))
        details.description = CleanText(reader.TextOf(entry));
    std::uint32_t exif = 0;
    if (reader.Find(first, kExifIfdTag, entry) && entry.type == kLongType && entry.count == 1 &&
        reader.Read32(entry.at + 8, exif) && reader.Find(exif, kDateTimeOriginalTag, entry))
        details.taken = CleanText(reader.TextOf(entry));
}

}  // namespace

PhotoDetails ReadPhotoDetails(std::span<const std::uint8_t> jpeg)
{
    PhotoDetails details;
    std::string comment;
    bool exifRead = false;
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8)
        return details;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xff)
            break;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)  // start of scan, end of picture: no more headers
            break;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (length < 2 || jpeg.size() - (at + 2) < length)
            break;
        const std::span<const std::uint8_t> payload = jpeg.subspan(at + 4, length - 2);
        static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xe1 && !exifRead && payload.size() >= sizeof kExifHeader &&
            std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0) {
            ReadExif(payload.subspan(sizeof kExifHeader), details);
            exifRead = true;
        } else if (marker == 0xfe && comment.empty()) {
            comment = CleanText(payload);
        }
        at += 2 + length;
    }
    if (IsPlaceholder(details.description))
        details.description.clear();
    if (details.description.empty() && !IsPlaceholder(comment))
        details.description = comment;
    return details;
}

}  // namespace platform

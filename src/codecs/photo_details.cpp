/*
 * Walks the segments of a JPEG held in memory and gathers the date taken and two candidates for
 * the description: the EXIF one and the first comment segment with any text. These texts pass
 * through CleanText as they are read. The choice between the candidates waits until the walk has
 * ended, so the order of the segments does not decide it, and a placeholder counts as blank in
 * either.
 */
#include "codecs/photo_details.h"

#include "codecs/exif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr std::uint16_t kImageDescriptionTag = 0x010e;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;

// What cameras and libraries write where nobody described the photo, compared without letter case.
constexpr std::array<std::string_view, 8> kPlaceholders = {
    "OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "KONICA MINOLTA DIGITAL CAMERA", "SAMSUNG DIGITAL CAMERA",
    "MINOLTA DIGITAL CAMERA", "DCIM",     "DEFAULT"};
// Matched at the start of the text and with letter case, unlike the list above, which must match
// the whole text.
constexpr std::array<std::string_view, 4> kPlaceholderStarts = {"CREATOR: gd-jpeg", "Created with GIMP",
                                                                "LEAD Technologies", "AppleMark"};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past a shorter b.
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
    // The text is longer than the limit here, so text[cut] exists. A two-byte character at 1999
    // and 2000 has its second byte at the cut, which moves back to 1999 and drops the character
    // whole.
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

void ReadExif(std::span<const std::uint8_t> tiff, PhotoDetails& details)
{
    const ExifReader reader(tiff);
    if (!reader.Valid())
        return;
    if (const auto entry = reader.Find(reader.FirstIfd(), kImageDescriptionTag))
        details.description = CleanText(reader.TextOf(*entry));
    // The date sits one level down, in the IFD that the first one points to. Its form is not
    // checked, so a date of zeros is passed on as written.
    if (const auto exif = reader.PointerIn(reader.FirstIfd(), ExifReader::kExifIfdTag)) {
        if (const auto entry = reader.Find(*exif, kDateTimeOriginalTag))
            details.taken = CleanText(reader.TextOf(*entry));
    }
}

}  // namespace

PhotoDetails ReadPhotoDetails(std::span<const std::uint8_t> jpeg)
{
    PhotoDetails details;
    std::string comment;
    bool exifRead = false;
    const auto read = [jpeg](std::size_t offset, std::size_t length) { return BytesWithin(jpeg, offset, length); };
    WalkJpegSegments(read, [&](std::uint8_t marker, std::size_t offset, std::size_t length) {
        if (marker != kJpegExifSegment && marker != kJpegCommentSegment)
            return true;
        const std::span<const std::uint8_t> payload = read(offset, length);
        if (payload.size() != length)
            return false;  // the segment runs past the data
        // A payload without a TIFF block leaves exifRead false, so a later segment is still tried.
        // Once a block is found, later ones are ignored, even if it gave no text.
        if (marker == kJpegExifSegment && !exifRead) {
            if (const auto tiff = ExifTiffOf(payload)) {
                ReadExif(*tiff, details);
                exifRead = true;
            }
        } else if (marker == kJpegCommentSegment && comment.empty()) {
            comment = CleanText(payload);
        }
        return true;
    });
    // This must precede the fallback below: "SONY DSC" left in place would hide a real comment.
    if (IsPlaceholder(details.description))
        details.description.clear();
    if (details.description.empty() && !IsPlaceholder(comment))
        details.description = comment;
    return details;
}

}  // namespace platform

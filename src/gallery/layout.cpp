/*
 * Works out picture sizes, page counts, file names, links and colours as plain values; nothing is
 * kept between calls. Names take the longest path: SafeName cleans a single name, and because two
 * different names can come out alike ("a:b" and "a?b" both give "a_b"), UniqueNames has to run
 * over the whole list afterwards. Utf8SequenceLength is the base for both the name cleaning and
 * TextAsUtf8. Text should pass through TextAsUtf8 before EscapeHtml, which copies bytes without
 * checking their encoding.
 */
#include "gallery/layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace gallery {
namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text)
{
    // Text must not be empty, as the lead byte is read unchecked; callers pass a rest that starts
    // before the end.
    const auto byte = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // Leads 0xc0 and 0xc1 could start only overlong forms and are refused here, as are those above
    // 0xf4, which lie past 0x10ffff.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: e2 82 ac gives 0x02, then 0x82, then 0x20ac.
        codePoint = codePoint << 6 | (byte(index) & 0x3f);
    }
    // The lead byte alone does not rule out every bad form: e0 80 80 has the right shape but
    // encodes 0, and ed a0 80 is the surrogate 0xd800.
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    if (overlong || surrogate || codePoint > 0x10ffff)
        return 0;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Writes three bytes at most, so code points must stay below 0x10000. TextAsUtf8 keeps to that: it
// passes table entries, 0xfffd or a single byte's value.
void AppendUtf8(std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xc0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

// Windows-1252's 0x80..0x9f; 0 where it has no character.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// Changes A to Z alone, whatever the locale, and leaves the bytes of multi-byte characters as they
// are. Names that differ only in the case of an umlaut therefore count as different in
// UniqueNames.
std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsWindowsDeviceName(std::string_view name)
{
    // The device names count with any extension ("nul.txt" is the device too).
    const std::string lower = AsciiLower(name.substr(0, name.find('.')));
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
    if (std::find(std::begin(kDevices), std::end(kDevices), lower) != std::end(kDevices))
        return true;
    // Matches com1 to com9 and lpt1 to lpt9; "com10" fails on its length, which also guards the
    // access to lower[3].
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

}  // namespace

BoxSize FitInside(BoxSize picture, BoxSize box)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {1, 1};
    if (picture.width <= box.width && picture.height <= box.height)
        return picture;
    // The tighter side sets the scale: 4000 x 3000 in a 160 x 160 box gives min(0.04, 0.053), so
    // 160 x 120.
    const double scale =
        std::min(static_cast<double>(box.width) / picture.width, static_cast<double>(box.height) / picture.height);
    // A very flat picture would round to nothing: 10000 x 10 in 100 x 100 has a height of 0.1,
    // raised to 1. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const int width = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, std::max(box.width, 1));
    const int height = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, std::max(box.height, 1));
    return {width, height};
}

int IndexPageCount(int pictureCount, int perPage)
{
    if (pictureCount <= 0 || perPage <= 0)
        return 1;
    // Rounds up so that a part-filled last page counts: 25 pictures at 12 a page give 36 / 12 = 3.
    return (pictureCount + perPage - 1) / perPage;
}

std::string IndexPageName(int page)
{
    return page == 0 ? std::string("index.html") : "index-" + std::to_string(page + 1) + ".html";
}

std::string SafeName(std::string_view fileName)
{
    std::string name;
    for (std::size_t at = 0; at < fileName.size();) {
        // At least 1, so that the loop moves on past a byte that starts no valid character; each
        // such byte becomes its own "_".
        const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(fileName.substr(at)), 1);
        const unsigned char c = static_cast<unsigned char>(fileName[at]);
        // A byte that starts no valid character, a control byte or one that some system forbids.
        const bool replaced =
            Utf8SequenceLength(fileName.substr(at)) == 0 ||
            (length == 1 && (c < 0x20 || c == 0x7f ||
                             std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos));
        const std::string_view piece = replaced ? std::string_view("_") : fileName.substr(at, length);
        // Tested before appending, so a character that would cross the limit is dropped whole
        // together with all that follows it.
        if (name.size() + piece.size() > kMaxNameBytes)
            break;
        name.append(piece);
        at += length;
    }
    const auto trimEnd = [&name] {
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.pop_back();
    };
    // Must come before the device check, since "con " is recognised only once its trailing space
    // is gone. A name of nothing but dots and spaces ends up empty here and becomes "picture"
    // below.
    trimEnd();
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    if (IsWindowsDeviceName(name)) {
        // The added byte can push a full-length name over the limit, for instance "con." followed
        // by 116 letters, which grows from 120 to 121 bytes.
        name.insert(0, "_");
        while (name.size() > kMaxNameBytes) {  // back to the limit, a whole character at a time
            std::size_t cut = name.size() - 1;
            // Steps back over continuation bytes (10xxxxxx) to the lead byte, so that the erase
            // takes a whole character.
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
                --cut;
            name.erase(cut);
        }
        // The cut may have exposed a dot or space at the end again.
        trimEnd();
    }
    if (name.empty())
        name = "picture";
    return name;
}

std::vector<std::string> UniqueNames(const std::vector<std::string>& wanted, const std::vector<std::string>& fixed)
{
    std::vector<std::string> names(wanted.size());
    std::unordered_set<std::string> taken;
    // Fixed names are reserved first, so that no earlier entry of wanted can take one. Of two
    // equal fixed names the first wins; the other is chosen from wanted below. The list fixed may
    // be shorter than wanted.
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        if (index < fixed.size() && !fixed[index].empty() && taken.insert(AsciiLower(fixed[index])).second)
            names[index] = fixed[index];
    }
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        if (!names[index].empty())
            continue;
        std::string candidate = wanted[index];
        // The condition itself reserves the name once insert succeeds. Wanted "a", "A", "a" become
        // "a", "A-2", "a-3": the last finds both "a" and "a-2" taken.
        for (int number = 2; !taken.insert(AsciiLower(candidate)).second; ++number)
            candidate = wanted[index] + "-" + std::to_string(number);
        names[index] = std::move(candidate);
    }
    return names;
}

std::string_view FileNameOf(std::string_view path)
{
    // The result is a view into path and must not outlive it; a path ending in "/" gives an empty
    // name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view StemOf(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // A leading dot starts no extension, so ".hidden" stays whole, while "a.tar.gz" loses just
    // ".gz".
    if (dot == std::string_view::npos || dot == 0)
        return fileName;
    return fileName.substr(0, dot);
}

std::string TextAsUtf8(std::string_view text)
{
    // The decision covers the whole text: one invalid byte makes every byte be read as
    // Windows-1252, even those that form valid sequences.
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else if (byte < 0xa0)
            AppendUtf8(out, kWindows1252High[byte - 0x80] != 0 ? kWindows1252High[byte - 0x80] : 0xfffd);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A single pass, so the "&" of an inserted reference is not escaped again. Going byte by byte
    // is enough because multi-byte UTF-8 contains no ASCII bytes.
    for (const char c : text) {
        // clang-format off
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
        // clang-format on
    }
    return out;
}

std::string EncodeLink(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not in the list, so a path must be encoded just once. The result holds no
        // character that is special in HTML and can go into an attribute as it is.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                                c == '/';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

std::string CssColour(Rgb colour)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "#";
    for (const int component : {colour.red, colour.green, colour.blue}) {
        // The clamp also keeps both kHex lookups in range: 300 becomes 255 and gives "ff", 10
        // gives "0a".
        const int value = std::clamp(component, 0, 255);
        out += kHex[value >> 4];
        out += kHex[value & 0xf];
    }
    return out;
}

}  // namespace gallery

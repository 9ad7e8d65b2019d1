/*
 * Turns a gallery's record into tab-separated text and reads such text back. FormatRecord escapes
 * the free-text fields, so a tab or line break in the output is always a separator; ParseRecord
 * can therefore split first and unescape afterwards. Fields are known only by their position, so a
 * change to the order or count in one function needs the same change in the other. A wrong header
 * refuses the whole text, while a line that does not fit is passed over and the rest still used.
 */
#include "gallery/record.h"

#include "platform/digest.h"

#include <charconv>

namespace gallery {
namespace {

// ParseRecord compares this byte for byte, so changing it makes records already on disk
// unreadable.
constexpr std::string_view kHeader = "bildkranz-gallery 1";

// The backslash itself is doubled so that the result can be undone: a name holding a backslash
// followed by the letter t would otherwise come back with a tab in it.
std::string EscapeField(std::string_view field)
{
    std::string out;
    for (const char c : field) {
        // clang-format off
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
        // clang-format on
    }
    return out;
}

// Nothing when a backslash ends the field or is followed by a character that EscapeField does not
// write.
std::optional<std::string> UnescapeField(std::string_view field)
{
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '\\') {
            out += field[at];
            continue;
        }
        // Steps onto the character after the backslash; the loop's own increment then passes over
        // it.
        if (++at == field.size())
            return std::nullopt;
        // clang-format off
        switch (field[at]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
        // clang-format on
    }
    return out;
}

// Gives at least one field, even for an empty line, so ParseRecord may read fields[0] unchecked.
// Neighbouring tabs give an empty field between them. The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// The whole field must be the number: "12x", an empty field and a value too large for the type all
// fail.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

// Only the first slash splits, and the rest must hold no other: "thumbs/a.jpg" passes,
// "thumbs/../a.jpg" fails because "../a.jpg" still has a slash.
bool IsGalleryFileName(std::string_view relative)
{
    const std::size_t slash = relative.find('/');
    if (slash == std::string_view::npos)
        return IsPlainName(relative);
    const std::string_view folder = relative.substr(0, slash);
    return (folder == "thumbs" || folder == "pictures") && IsPlainName(relative.substr(slash + 1));
}

std::string SourceKey(std::string_view path) { return "sha256:" + platform::Sha256Hex(path); }

std::string FormatRecord(const GalleryRecord& record)
{
    std::string out(kHeader);
    out += "\nstate\t";
    out += record.complete ? "complete" : "pending";
    out += '\n';
    for (const std::string& file : record.files)
        out += "file\t" + EscapeField(file) + "\n";
    // Twelve fields with the leading word, the count ParseRecord insists on.
    for (const RecordedPicture& picture : record.pictures) {
        out += "picture\t" + EscapeField(picture.name) + "\t" + std::to_string(picture.sourceSize) + "\t" +
               std::to_string(picture.sourceModified) + "\t" + EscapeField(picture.settings) + "\t" +
               std::to_string(picture.picture.width) + "\t" + std::to_string(picture.picture.height) + "\t" +
               std::to_string(picture.thumbnail.width) + "\t" + std::to_string(picture.thumbnail.height) + "\t" +
               std::to_string(picture.pictureBytes) + "\t" + std::to_string(picture.thumbnailBytes) + "\t" +
               EscapeField(picture.sourceKey) + "\n";
    }
    return out;
}

std::optional<GalleryRecord> ParseRecord(std::string_view text)
{
    // The header must fill its line: text starting "bildkranz-gallery 12" is refused although it
    // begins with the header.
    if (!text.starts_with(kHeader) || (text.size() > kHeader.size() && text[kHeader.size()] != '\n'))
        return std::nullopt;
    GalleryRecord record;
    // The struct starts out complete; a record without a readable state line must count as pending
    // instead.
    record.complete = false;
    // Skips the line break too. For a bare header this lies one past the end, and the loop does
    // not run.
    std::size_t start = kHeader.size() + 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A last line without a line break is still read, and then ends the loop.
        start = end == std::string_view::npos ? text.size() : end + 1;
        const std::vector<std::string_view> fields = SplitFields(line);
        if (fields[0] == "state" && fields.size() == 2) {
            record.complete = fields[1] == "complete";
        } else if (fields[0] == "file" && fields.size() == 2) {
            std::optional<std::string> file = UnescapeField(fields[1]);
            if (file && IsGalleryFileName(*file))
                record.files.push_back(std::move(*file));
        } else if (fields[0] == "picture" && fields.size() == 12) {
            RecordedPicture picture;
            std::optional<std::string> name = UnescapeField(fields[1]);
            std::optional<std::string> settings = UnescapeField(fields[4]);
            std::optional<std::string> sourceKey = UnescapeField(fields[11]);
            const bool numbers =
                ParseNumber(fields[2], picture.sourceSize) && ParseNumber(fields[3], picture.sourceModified) &&
                ParseNumber(fields[5], picture.picture.width) && ParseNumber(fields[6], picture.picture.height) &&
                ParseNumber(fields[7], picture.thumbnail.width) && ParseNumber(fields[8], picture.thumbnail.height) &&
                ParseNumber(fields[9], picture.pictureBytes) && ParseNumber(fields[10], picture.thumbnailBytes);
            if (!name || !settings || !sourceKey || !numbers || !IsPlainName(*name))
                continue;  // an entry that cannot be trusted is simply not reused
            picture.name = std::move(*name);
            picture.settings = std::move(*settings);
            picture.sourceKey = std::move(*sourceKey);
            record.pictures.push_back(std::move(picture));
        }
    }
    return record;
}

}  // namespace gallery

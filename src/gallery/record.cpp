/*
 * Writes a gallery record as tab-separated text, reads such text back, and makes the digests
 * stored in it. FormatRecord escapes the free text and puts state, key, file and picture lines
 * under a fixed header. ParseRecord checks that header, cuts each line at its raw tabs and
 * unescapes the fields afterwards, picking them by position, so both functions must agree on the
 * order and number of fields. A line that cannot be used is skipped without failing the rest, and
 * file names have to pass the shape checks here before they enter the result.
 */
#include "gallery/record.h"

#include "system/digest.h"

#include <charconv>

namespace gallery {
namespace {

constexpr std::string_view kHeader = "bildkranz-gallery 1";

// Leaves no raw tab or line break in the result, which is what lets ParseRecord split first and
// unescape later. The backslash must be doubled too: otherwise a name holding a backslash and then
// a t would come back with a tab in it.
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

// Reverses EscapeField and gives nothing for an unknown escape or a lone backslash at the end. An
// empty field is valid and gives an empty string, so callers must tell that apart from nothing.
std::optional<std::string> UnescapeField(std::string_view field)
{
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '\\') {
            out += field[at];
            continue;
        }
        // Moves on to the character after the backslash, and the loop's own increment then passes
        // the pair. The end test has to come before field[at] is read below.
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

// The most fields an entry has (a picture's with the copy of its original).
constexpr std::size_t kMostFields = 13;

// The line's fields; a line of more fields than any entry has gives kMostFields + 1 of them (and is
// no entry), so that a line of millions of tabs costs no more than one of eleven.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // A line without tabs, even an empty one, still gives one field, so ParseRecord may read
        // fields[0] without a check.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos || fields.size() > kMostFields)
            return fields;
        start = tab + 1;
    }
}

// Succeeds only when the whole text is a number in the type's range: "12px" fails because parsing
// stops at the p, and so do empty text and a leading space. The value may have been set to 12 by
// then, so callers must not use it after a failure.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Accepts a single path component. A NUL is refused because a C-string file call would end the
// name there and reach a different file.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsGalleryFileName(std::string_view relative)
{
    // Splits at the first slash alone; a second one lands in the remainder, where IsPlainName
    // refuses it. So "thumbs/a.jpg" passes, while "thumbs/a/b.jpg", "../a.jpg" and "/a.jpg" do
    // not.
    const std::size_t slash = relative.find('/');
    if (slash == std::string_view::npos)
        return IsPlainName(relative);
    const std::string_view folder = relative.substr(0, slash);
    return (folder == "thumbs" || folder == "pictures") && IsPlainName(relative.substr(slash + 1));
}

// ParseRecord keeps a file's digest only if it starts with this same prefix, so the two must
// change together.
std::string ContentDigest(std::span<const std::uint8_t> bytes) { return "sha256:" + platform::Sha256Hex(bytes); }

std::string SourceKey(std::string_view galleryKey, std::span<const std::uint8_t> content)
{
    return "hmac-sha256:" + platform::KeyedDigestHex(galleryKey, content);
}

std::string FormatRecord(const GalleryRecord& record)
{
    std::string out(kHeader);
    out += "\nstate\t";
    out += record.complete ? "complete" : "pending";
    out += '\n';
    // An empty key gets no line, and ParseRecord then leaves the key empty as well.
    if (!record.key.empty())
        out += "key\t" + EscapeField(record.key) + "\n";
    for (const RecordedFile& file : record.files) {
        out += "file\t" + EscapeField(file.name);
        // Without a digest the size is dropped too and reads back as 0, giving a line of two
        // fields instead of four.
        if (!file.digest.empty())
            out += "\t" + std::to_string(file.size) + "\t" + EscapeField(file.digest);
        out += '\n';
    }
    for (const RecordedPicture& picture : record.pictures) {
        out += "picture\t" + EscapeField(picture.name) + "\t" + EscapeField(picture.sourceKey) + "\t" +
               EscapeField(picture.settings) + "\t" + std::to_string(picture.picture.width) + "\t" +
               std::to_string(picture.picture.height) + "\t" + std::to_string(picture.thumbnail.width) + "\t" +
               std::to_string(picture.thumbnail.height) + "\t" + EscapeField(picture.pictureFile) + "\t" +
               EscapeField(picture.thumbnailFile);
        // The optional fields go only as far as the last one that is not empty, so that a picture
        // without them reads as it did in records written before they were there.
        if (!picture.picture2xFile.empty() || !picture.thumbnail2xFile.empty() || !picture.originalFile.empty())
            out += "\t" + EscapeField(picture.picture2xFile) + "\t" + EscapeField(picture.thumbnail2xFile);
        // Whenever this is written, the condition above has already put out both 2x fields, empty
        // or not, so the original's name lands at index 12, where ParseRecord looks for it.
        if (!picture.originalFile.empty())
            out += "\t" + EscapeField(picture.originalFile);
        out += "\n";
    }
    return out;
}

std::optional<GalleryRecord> ParseRecord(std::string_view text)
{
    // The header must fill the whole first line: with "bildkranz-gallery 12" the next character is
    // a 2 and not a line break, so the text is refused. The header alone is accepted.
    if (!text.starts_with(kHeader) || (text.size() > kHeader.size() && text[kHeader.size()] != '\n'))
        return std::nullopt;
    GalleryRecord record;
    // The struct starts out as complete, so this is reset: a text cut off before its state line
    // then counts as pending.
    record.complete = false;
    // For a text that is just the header this is one past the end, and the loop does not run.
    std::size_t start = kHeader.size() + 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moved on before the line is looked at, so that each continue below goes to the next
        // line.
        start = end == std::string_view::npos ? text.size() : end + 1;
        const std::vector<std::string_view> fields = SplitFields(line);
        // Lines with another tag or an unexpected number of fields match no branch and are
        // ignored. A repeated state line overrides the earlier one, while repeated file entries
        // are all kept, as a pending record needs.
        if (fields[0] == "state" && fields.size() == 2) {
            record.complete = fields[1] == "complete";
        } else if (fields[0] == "key" && fields.size() == 2) {
            if (std::optional<std::string> key = UnescapeField(fields[1]))
                record.key = std::move(*key);
        } else if (fields[0] == "file" && (fields.size() == 2 || fields.size() == 4)) {
            RecordedFile file;
            std::optional<std::string> name = UnescapeField(fields[1]);
            if (!name || !IsGalleryFileName(*name))
                continue;
            file.name = std::move(*name);
            if (fields.size() == 4) {
                // An entry whose proof cannot be read is kept without one: its file is then the user's.
                std::optional<std::string> digest = UnescapeField(fields[3]);
                // The size can already be set when a later test fails, for instance -5 or the 12
                // of "12px", hence the reset to 0 in the other branch.
                if (digest && digest->starts_with("sha256:") && ParseNumber(fields[2], file.size) && file.size >= 0)
                    file.digest = std::move(*digest);
                else
                    file.size = 0;
            }
            record.files.push_back(std::move(file));
        } else if (fields[0] == "picture" && (fields.size() == 10 || fields.size() == 12 || fields.size() == 13)) {
            RecordedPicture picture;
            std::optional<std::string> name = UnescapeField(fields[1]);
            std::optional<std::string> sourceKey = UnescapeField(fields[2]);
            std::optional<std::string> settings = UnescapeField(fields[3]);
            std::optional<std::string> pictureFile = UnescapeField(fields[8]);
            std::optional<std::string> thumbnailFile = UnescapeField(fields[9]);
            const bool numbers =
                ParseNumber(fields[4], picture.picture.width) && ParseNumber(fields[5], picture.picture.height) &&
                ParseNumber(fields[6], picture.thumbnail.width) && ParseNumber(fields[7], picture.thumbnail.height);
            if (!name || !settings || !sourceKey || !pictureFile || !thumbnailFile || !numbers || !IsPlainName(*name) ||
                !IsPlainName(*pictureFile) || !IsPlainName(*thumbnailFile))
                continue;  // an entry that cannot be trusted is simply not reused
            // An optional file may be empty, meaning there is none, but a field that cannot be
            // unescaped or is no plain name drops the whole picture.
            const auto fits = [](const std::optional<std::string>& file) {
                return file && (file->empty() || IsPlainName(*file));
            };
            // Thirteen fields include these two as well; with an original but no 2x versions both
            // are empty.
            if (fields.size() >= 12) {
                std::optional<std::string> picture2xFile = UnescapeField(fields[10]);
                std::optional<std::string> thumbnail2xFile = UnescapeField(fields[11]);
                if (!fits(picture2xFile) || !fits(thumbnail2xFile))
                    continue;
                picture.picture2xFile = std::move(*picture2xFile);
                picture.thumbnail2xFile = std::move(*thumbnail2xFile);
            }
            if (fields.size() == 13) {
                std::optional<std::string> originalFile = UnescapeField(fields[12]);
                if (!fits(originalFile))
                    continue;
                picture.originalFile = std::move(*originalFile);
            }
            picture.name = std::move(*name);
            picture.sourceKey = std::move(*sourceKey);
            picture.settings = std::move(*settings);
            picture.pictureFile = std::move(*pictureFile);
            picture.thumbnailFile = std::move(*thumbnailFile);
            record.pictures.push_back(std::move(picture));
        }
    }
    return record;
}

}  // namespace gallery

/*
 * Writes an upload record as lines of text and reads it back, strictly: a single line that does
 * not fit makes the whole record invalid, so a caller never gets half a list. FormatUploadRecord
 * and ParseUploadRecord mirror each other through Escape and Unescape, which keep tabs and line
 * breaks in names from being taken for separators. A change to the form of a line must be made on
 * both sides.
 */
#include "upload/upload_record.h"

#include <charconv>

namespace upload {

namespace {

// Compared as a whole on reading, so changing it makes every record written before unreadable.
constexpr std::string_view kHeader = "bildkranz-upload 1";

// The backslash is escaped too; otherwise a name with a real backslash before a "t" would come
// back with a tab. Going byte by byte leaves UTF-8 intact, since its multi-byte characters contain
// no ASCII bytes.
std::string Escape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++at == text.size())
            return std::nullopt;
        switch (text[at]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Gives at least one field, even for an empty line, so fields[0] can be read unchecked. Empty
// fields count: "a\t\tb" gives three. The views point into the caller's text.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

bool ParseNumber(std::string_view text, std::int64_t* value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // Refuses empty text, trailing characters ("12x"), overflow and negative numbers.
    return error == std::errc() && end == text.data() + text.size() && *value >= 0;
}

bool IsDigest(std::string_view text)
{
    // Capital hexadecimal digits are refused.
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string FormatUploadRecord(const UploadRecord& record)
{
    // Nothing is checked here: an empty name or a malformed digest gives a text that
    // ParseUploadRecord refuses.
    std::string text(kHeader);
    text += record.complete ? "\ncomplete\n" : "\npending\n";
    for (const UploadedFile& file : record.files) {
        text += "file\t" + Escape(file.name) + "\t" + std::to_string(file.size) + "\t" + file.digest;
        // Left out when 0, which reads back as the same 0 from the field's default. This is why a
        // file line has four or five fields.
        if (file.modified != 0)
            text += "\t" + std::to_string(file.modified);
        text += "\n";
    }
    for (const std::string& name : record.temporaries)
        text += "temp\t" + Escape(name) + "\n";
    return text + "end\n";
}

std::optional<UploadRecord> ParseUploadRecord(std::string_view text)
{
    UploadRecord record;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // every line ends with a line break, the last one too
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // Header, state and "end" are the least a record can have; the size is tested first, so that
    // lines[0] and lines.back() exist.
    if (lines.size() < 3 || lines[0] != kHeader || lines.back() != "end")
        return std::nullopt;
    if (lines[1] == "complete")
        record.complete = true;
    else if (lines[1] == "pending")
        record.complete = false;
    else
        return std::nullopt;
    // Starts after the state and stops before "end"; with three lines it does not run, and the
    // record is valid but empty. An "end" further up is refused as an unknown entry.
    for (std::size_t at = 2; at + 1 < lines.size(); ++at) {
        const std::vector<std::string_view> fields = Fields(lines[at]);
        if (fields[0] == "file" && (fields.size() == 4 || fields.size() == 5)) {
            UploadedFile file;
            std::optional<std::string> name = Unescape(fields[1]);
            if (!name || name->empty() || !ParseNumber(fields[2], &file.size) || !IsDigest(fields[3]))
                return std::nullopt;
            if (fields.size() == 5 && !ParseNumber(fields[4], &file.modified))
                return std::nullopt;
            file.name = std::move(*name);
            file.digest = std::string(fields[3]);
            // Names are not compared, so a name listed twice stays twice, in the order of the
            // text.
            record.files.push_back(std::move(file));
        } else if (fields[0] == "temp" && fields.size() == 2) {
            std::optional<std::string> name = Unescape(fields[1]);
            if (!name || name->empty())
                return std::nullopt;
            record.temporaries.push_back(std::move(*name));
        } else {
            return std::nullopt;
        }
    }
    return record;
}

}  // namespace upload

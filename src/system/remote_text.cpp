/*
 * Turns plain byte paths into the forms a server takes and picks names and sizes out of the
 * listings it sends back. EncodePath and QuotedPath work outwards, DecodePath and XmlUnescape
 * inwards; the latter two run one after the other in NamesInDavListing. The three listing readers
 * walk their text once by position and skip entries that do not fit instead of failing;
 * SizesInLongListing alone reports such a skip, through whole.
 */
#include "system/remote_text.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace platform {

std::string EncodePath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Unsigned, because a byte such as 0xE4 can be negative as a char and would index kHex out
        // of range; here 0xE4 >> 4 is 14 and 0xE4 & 15 is 4, which gives "%E4".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::strchr("-._~/", c) != nullptr) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string DecodePath(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        // The length is tested before the digits are read, so a "%4" that ends the text is copied
        // as it stands. "%41" gives 4 * 16 + 1 = 65, the letter 'A'.
        if (text[at] == '%' && at + 2 < text.size() && hex(text[at + 1]) >= 0 && hex(text[at + 2]) >= 0) {
            out += static_cast<char>(hex(text[at + 1]) * 16 + hex(text[at + 2]));
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string XmlUnescape(const std::string& text)
{
    static constexpr std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            // What an entity yields is not read again: "&amp;lt;" becomes "&lt;" and not "<".
            if (text.compare(at, std::strlen(entity), entity) == 0) {
                out += c;
                at += std::strlen(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at];
    }
    return out;
}

std::string QuotedPath(const std::string& path)
{
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::vector<std::string> NamesInDavListing(const std::string& text, std::string own)
{
    std::vector<std::string> names;
    // Each response names one member by its href; one of them is the folder itself.
    while (own.ends_with('/'))
        own.pop_back();
    // The search matches under any namespace prefix, and it matches closing tags too; the white
    // space after one of those fails the prefix test below.
    for (std::size_t at = 0; (at = text.find("href>", at)) != std::string::npos;) {
        at += 5;
        const std::size_t end = text.find('<', at);
        if (end == std::string::npos)
            break;
        // XML is the outer layer and comes off first: "%26lt;" has to end as "&lt;", which the
        // other order would turn into "<".
        std::string href = DecodePath(XmlUnescape(text.substr(at, end - at)));
        at = end;
        if (const std::size_t scheme = href.find("://"); scheme != std::string::npos) {
            const std::size_t path = href.find('/', scheme + 3);
            href = path == std::string::npos ? "/" : href.substr(path);
        }
        while (href.ends_with('/'))
            href.pop_back();
        // The added "/" keeps siblings out: with own "/dav/pics", the path "/dav/pics2/a.jpg" does
        // not match.
        if (href == own || !href.starts_with(own + "/"))
            continue;
        const std::string name = href.substr(own.size() + 1);
        if (!name.empty() && name.find('/') == std::string::npos)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> NamesInNameList(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(at, end - at);
        // After a last line without LF this is one past the size, which ends the loop.
        at = end + 1;
        if (name.ends_with('\r'))
            name.pop_back();
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        if (!name.empty() && name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

std::map<std::string, std::int64_t> SizesInLongListing(const std::string& text, bool* whole)
{
    std::map<std::string, std::int64_t> sizes;
    *whole = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with("total ") || line.starts_with('d'))
            continue;
        // Eight fields apart by spaces, then the name: all that follows the spaces after the eighth.
        std::string_view rest = line;
        std::string_view fields[8];
        bool shaped = true;
        for (std::string_view& field : fields) {
            const std::size_t start = rest.find_first_not_of(' ');
            const std::size_t stop = start == std::string_view::npos ? start : rest.find(' ', start);
            // A line that ends within its eighth field, or before it, has no name and counts as
            // misshapen.
            if (stop == std::string_view::npos) {
                shaped = false;
                break;
            }
            field = rest.substr(start, stop - start);
            rest.remove_prefix(stop);
        }
        const std::size_t nameStart = shaped ? rest.find_first_not_of(' ') : std::string_view::npos;
        std::int64_t size = -1;
        // The fifth field is the size. from_chars stops at the first character that is no digit,
        // so the end pointer is compared too: "12K" is refused although 12 was parsed.
        const auto parsed = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), size);
        if (!line.starts_with('-') || nameStart == std::string_view::npos || parsed.ec != std::errc() ||
            parsed.ptr != fields[4].data() + fields[4].size() || size < 0) {
            *whole = false;
            continue;
        }
        sizes[std::string(rest.substr(nameStart))] = size;
    }
    return sizes;
}

}  // namespace platform

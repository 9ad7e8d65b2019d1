#include "system/remote_text.h"

#include <cstring>
#include <utility>

namespace platform {

std::string EncodePath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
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
    for (std::size_t at = 0; (at = text.find("href>", at)) != std::string::npos;) {
        at += 5;
        const std::size_t end = text.find('<', at);
        if (end == std::string::npos)
            break;
        std::string href = DecodePath(XmlUnescape(text.substr(at, end - at)));
        at = end;
        if (const std::size_t scheme = href.find("://"); scheme != std::string::npos) {
            const std::size_t path = href.find('/', scheme + 3);
            href = path == std::string::npos ? "/" : href.substr(path);
        }
        while (href.ends_with('/'))
            href.pop_back();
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

}  // namespace platform

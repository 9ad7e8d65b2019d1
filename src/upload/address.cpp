/*
 * Turns address text typed by a user into checked values, or into nothing as soon as one part
 * breaks a rule. ParseAddress cuts the text from left to right (scheme, user, host, port, folder)
 * and fills a RemoteEndpoint, decoding percent escapes after the cuts, so that an encoded
 * character cannot move the border between the parts. ParsePublicAddress checks a web address but
 * hands it back as text. Neither opens a connection or keeps state.
 */
#include "upload/address.h"

#include <charconv>
#include <string>

namespace upload {

namespace {

// Nothing when an escape is cut short, as in "%4", or is no number to its end: in "%4g" from_chars
// stops after the 4, so end falls short. "%41" gives "A".
std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        int value = 0;
        if (at + 3 > text.size())
            return std::nullopt;
        const auto [end, error] = std::from_chars(text.data() + at + 1, text.data() + at + 3, value, 16);
        if (error != std::errc() || end != text.data() + at + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        // Two here and one from the loop step past the whole escape.
        at += 2;
    }
    return out;
}

}  // namespace

std::optional<platform::RemoteEndpoint> ParseAddress(std::string_view address)
{
    using platform::RemoteScheme;
    static constexpr std::pair<std::string_view, RemoteScheme> kSchemes[] = {
        {"sftp://", RemoteScheme::Sftp}, {"ftps://", RemoteScheme::Ftps}, {"davs://", RemoteScheme::Davs}};
    platform::RemoteEndpoint endpoint;
    bool known = false;
    for (const auto& [prefix, scheme] : kSchemes) {
        if (address.starts_with(prefix)) {
            address.remove_prefix(prefix.size());
            endpoint.scheme = scheme;
            known = true;
            break;
        }
    }
    if (!known)
        return std::nullopt;
    // Tested on the raw text: a typed space is refused, while "%20" passes and becomes a space in
    // the folder.
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return std::nullopt;
    const std::size_t slash = address.find('/');
    std::string_view authority = address.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
    // The last '@' ends the user, so "ann@corp@host" gives user "ann@corp" and host "host".
    // Without an '@' endpoint.user keeps its default.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            return std::nullopt;  // a password
        std::optional<std::string> decoded = PercentDecoded(user);
        if (!decoded || decoded->empty())
            return std::nullopt;
        endpoint.user = std::move(*decoded);
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:2222" gives host
    // "::1" and port "2222". The bracketed part is removed from authority, so that the search for
    // a colon below finds only the port's.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        endpoint.host = std::string(authority.substr(1, close - 1));
        authority.remove_prefix(close + 1);
        if (!authority.empty() && !authority.starts_with(':'))
            return std::nullopt;
        port = authority.empty() ? authority : authority.substr(1);
    } else {
        const std::size_t colon = authority.find(':');
        endpoint.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }
    if (endpoint.host.empty() || endpoint.host.find_first_of("/?#@[]") != std::string::npos)
        return std::nullopt;
    // The second test catches a colon with nothing after it ("host:"), which is refused; with no
    // colon at all endpoint.port keeps its default. An IPv6 address without brackets fails here or
    // as an empty host.
    if (!port.empty() || authority.find(':') != std::string_view::npos) {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || endpoint.port < 1 ||
            endpoint.port > 65535)
            return std::nullopt;
    }
    if (path.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> folder = PercentDecoded(path);
    if (!folder)
        return std::nullopt;
    // "/www/" becomes "/www", and "/" becomes "", the same as no path.
    while (folder->ends_with('/'))
        folder->pop_back();
    // No step up or out of the folder the address names, and no empty or "." parts.
    for (std::size_t at = 0; at < folder->size();) {
        // at stands on the slash before a part: "/a/b" gives "a" (at 0, next 2), then "b" (at 2,
        // no next). The folder is already decoded, so "%2e%2e" is caught as "..".
        const std::size_t next = folder->find('/', at + 1);
        const std::string part = folder->substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return std::nullopt;
        if (next == std::string::npos)
            break;
        at = next;
    }
    endpoint.folder = std::move(*folder);
    return endpoint;
}

std::optional<std::string> ParsePublicAddress(std::string_view address)
{
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t'))
        address.remove_prefix(1);
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t'))
        address.remove_suffix(1);
    // rest serves the checks alone; the result is address with its scheme.
    std::string_view rest = address;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else
        return std::nullopt;
    // Browsers read a backslash in a web address as a slash, so the host checked here could
    // otherwise differ from the one opened.
    for (const char c : rest)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f' || c == '\\')
            return std::nullopt;
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos || authority.starts_with(':'))
        return std::nullopt;
    return std::string(address);
}

}  // namespace upload

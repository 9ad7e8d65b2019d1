// The texts a remote folder exchanges with its server: paths percent-encoded into addresses and
// decoded from them, XML's entities, paths quoted for SFTP's commands, and the names a folder
// listing holds (WebDAV's multistatus answer, FTP's and SFTP's name lists, FTP's long listing). Pure text; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Every byte but the unreserved ones and "/" percent-encoded, so that names with spaces, "#", "?" or
// "%" reach the server as they are.
std::string EncodePath(const std::string& path);
// "%XX" back to its byte; a "%" without two hexadecimal digits stays.
std::string DecodePath(const std::string& text);
std::string XmlUnescape(const std::string& text);
// A path in an SFTP quote command: in double quotes, with '"' and '\' escaped.
std::string QuotedPath(const std::string& path);

// The members named by the hrefs of a WebDAV PROPFIND answer of depth 1 on the folder at the path own:
// each one's last component, the folder itself and anything deeper left out.
std::vector<std::string> NamesInDavListing(const std::string& text, std::string own);
// The names of an FTP or SFTP name list, one a line (LF or CR LF), each without a leading path;
// "." and ".." left out.
std::vector<std::string> NamesInNameList(const std::string& text);
// The sizes of the regular files in an FTP listing whose lines are as "ls -l" writes them
// ("-rw-r--r--  1 owner group  1336 Jan 03 14:49 name"); folders ("d...") and a "total" line are
// passed over. *whole is false when a line of another kind or shape (a link, a listing of another
// format) was left out, which then may have been a file.
std::map<std::string, std::int64_t> SizesInLongListing(const std::string& text, bool* whole);

}  // namespace platform

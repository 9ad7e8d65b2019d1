// The server address of an upload as the user writes it: sftp://user@host[:port]/path,
// ftps://user@host[:port]/path (FTP with explicit TLS) or davs://user@host[:port]/path (WebDAV over
// HTTPS). path is the folder that holds the gallery's index.html: absolute for SFTP and WebDAV,
// relative to the login folder for FTPS (as FTP addresses are). No other scheme is taken, and no
// password in the address (it would end up in settings and on screen).
#pragma once

#include "system/remote_folder.h"

#include <optional>
#include <string>
#include <string_view>

namespace upload {

std::optional<platform::RemoteEndpoint> ParseAddress(std::string_view address);

// The public address of the uploaded gallery, to be opened in the browser: http:// or https://
// with a host, no spaces or control characters and no user or password in it; what the user
// typed, spaces around it left out. Anything else (another scheme the desktop would hand to some
// other program, a file, a script) is no public address.
std::optional<std::string> ParsePublicAddress(std::string_view address);

}  // namespace upload

// The server address of an upload as the user writes it: sftp://user@host[:port]/path,
// ftps://user@host[:port]/path (FTP with explicit TLS) or davs://user@host[:port]/path (WebDAV over
// HTTPS). path is the folder that holds the gallery's index.html: absolute for SFTP and WebDAV,
// relative to the login folder for FTPS (as FTP addresses are). No other scheme is taken, and no
// password in the address (it would end up in settings and on screen).
#pragma once

#include "system/remote_folder.h"

#include <optional>
#include <string_view>

namespace upload {

std::optional<platform::RemoteEndpoint> ParseAddress(std::string_view address);

}  // namespace upload

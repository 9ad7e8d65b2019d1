// A one-way digest of a text: SHA-256, written as 64 lower-case hexadecimal digits. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Sha256Hex(std::string_view text);

}  // namespace platform

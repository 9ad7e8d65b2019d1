// What a web view of the program asks for a page or picture: the content function, called with the
// page's path (see web_preview.h), and what it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct WebContent {
    std::string type;  // its MIME type
    std::vector<std::uint8_t> bytes;
};

using WebContentSource = std::function<std::optional<WebContent>(const std::string& path)>;

}  // namespace platform

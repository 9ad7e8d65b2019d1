// Feeds the settings-file reader whole files of exactly the input's bytes and looks up the keys the
// program uses, the keys the input's own lines name, and a few odd ones. Besides the sanitizers'
// findings it checks what must hold for any content: a text value never holds a line feed or a NUL,
// an empty key and a closed reader give the default, and content without "=" yields no entry.
#include "memory_file.h"

#include "app/preference_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array kProgramKeys = {
    "rot", "gruen", "blau", "schrot", "schgruen", "schblau", "lang1", "lang10", "Bildtext1", "Bildtext20",
};
constexpr std::array kOddKeys = {"ROT", "a b", "x=y", ";", "[", "\t", "rot "};
constexpr std::size_t kLinesNamingKeys = 8;

// The text in front of the first "=" of each of the first lines, spaces around it removed.
std::vector<std::string> KeysNamedBy(std::string_view content)
{
    std::vector<std::string> keys;
    std::size_t lineStart = 0;
    while (lineStart < content.size() && keys.size() < kLinesNamingKeys) {
        std::size_t lineEnd = content.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = content.size();
        const std::string_view line = content.substr(lineStart, lineEnd - lineStart);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            std::string_view key = line.substr(0, equals);
            while (!key.empty() && key.front() == ' ')
                key.remove_prefix(1);
            while (!key.empty() && key.back() == ' ')
                key.remove_suffix(1);
            keys.emplace_back(key);
        }
        lineStart = lineEnd + 1;
    }
    return keys;
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr float kDefaultNumber = -12345.5f;
const std::string kDefaultText = "\001default\001";

void LookUp(const app::PreferenceFile& file, const std::string& key, bool entriesPossible)
{
    const float number = file.ReadNumber(key, kDefaultNumber);
    const std::string text = file.ReadText(key, kDefaultText);
    Require(text.find('\n') == std::string::npos);
    Require(text.find('\0') == std::string::npos);
    if (key.empty() || !entriesPossible) {
        Require(number == kDefaultNumber);
        Require(text == kDefaultText);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::MemoryFile input(data, size);
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::string_view readable = content.substr(0, content.find('\0'));
    const bool entriesPossible = readable.find('=') != std::string_view::npos;

    app::PreferenceFile file;
    Require(file.Open(input.Path()));
    Require(file.IsOpen());
    LookUp(file, "", entriesPossible);
    for (const char* key : kProgramKeys)
        LookUp(file, key, entriesPossible);
    for (const char* key : kOddKeys)
        LookUp(file, key, entriesPossible);
    for (const std::string& key : KeysNamedBy(readable))
        LookUp(file, key, entriesPossible);

    // A second Open replaces the first; Close leaves only defaults.
    Require(file.Open(input.Path()));
    file.Close();
    Require(!file.IsOpen());
    Require(file.ReadNumber("rot", kDefaultNumber) == kDefaultNumber);
    Require(file.ReadText("rot", kDefaultText) == kDefaultText);
    return 0;
}

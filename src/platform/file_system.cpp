#include "platform/file_system.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

char AsciiLower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The length of the character that starts at `at`: a whole UTF-8 sequence when one is there, else
// one byte, so that "?" stands for one letter of a UTF-8 name and still for one byte of any other.
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// "*" takes any run (empty included), "?" one character, anything else itself with ASCII letters
// folded. On a mismatch the last "*" takes one more character and matching resumes after it.
bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name, n);
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            resumeName += CharacterLength(name, resumeName);
            n = resumeName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A link counts as what it points to; a link that points nowhere, or an entry that vanished before
// it could be looked at, counts as a file.
EntryKind KindOf(DIR* directory, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return EntryKind::Folder;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return EntryKind::File;
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return EntryKind::File;
}

}  // namespace

bool ListsBefore(std::string_view a, std::string_view b)
{
    const auto folded = [](char byte) { return static_cast<unsigned char>(AsciiLower(byte)); };
    const auto bytewise = [](char byte) { return static_cast<unsigned char>(byte); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                     [&](char x, char y) { return folded(x) < folded(y); }))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                     [&](char x, char y) { return folded(x) < folded(y); }))
        return false;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return bytewise(x) < bytewise(y); });
}

WholeFile ReadWholeFile(const std::string& path)
{
    constexpr std::size_t maxBytes = std::size_t{64} << 20;
    // Non-blocking so that a FIFO or a device named by mistake cannot hang the open; it is refused
    // right after, and on a regular file the flag changes nothing.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen())
        return {};
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    if (status.st_size < 0)
        return {};
    if (static_cast<std::size_t>(status.st_size) > maxBytes)
        return {FileRead::TooLarge, {}};

    // The size is only a first guess: the file may change while it is read, so the loop reads
    // until the end of the file and grows the buffer as needed. The spare byte lets the end show up
    // without growing the buffer when the size was right.
    std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > maxBytes)
                return {FileRead::TooLarge, {}};
            content.resize(std::min(content.size() * 2, maxBytes + 1));
        }
        const ssize_t got = ::read(file.Get(), content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return {FileRead::Read, std::move(content)};
}

std::int32_t FileSize(const std::string& path)
{
    if (path.empty())
        return -1;
    std::string target = path;
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0)
        return -1;
    if (S_ISDIR(status.st_mode))
        return -2;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(status.st_size));
}

struct DirectorySearch::State {
    struct Match {
        std::string name;
        EntryKind kind;
    };
    std::vector<Match> matches;
    std::size_t next = 0;
    std::string entryName;
    // The folder as the first Start on it read it, for the Starts after it.
    std::optional<std::string> readFolder;
    std::vector<Match> entries;

    void ReadFolder(const std::string& folder)
    {
        readFolder = folder;
        entries.clear();
        const DirectoryHandle directory(::opendir(folder.c_str()));
        if (!directory)
            return;
        // The end of the listing and a read error both end it; what was read until then counts.
        while (const dirent* entry = ::readdir(directory.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            entries.push_back({std::string(name), KindOf(directory.get(), *entry)});
        }
    }

    // The matches are handed out sorted, and the folder is closed before the first of them is used.
    void ListMatches(const std::string& folder, const std::string& pattern)
    {
        matches.clear();
        next = 0;
        if (readFolder != folder)
            ReadFolder(folder);
        for (const Match& entry : entries) {
            if (MatchesPattern(entry.name, pattern))
                matches.push_back(entry);
        }
        std::sort(matches.begin(), matches.end(),
                  [](const Match& a, const Match& b) { return ListsBefore(a.name, b.name); });
    }
};

DirectorySearch::DirectorySearch() : state_(std::make_unique<State>()) {}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Start(const std::string& folder, const std::string& pattern)
{
    State& state = *state_;
    state.entryName.clear();

    // The search text is the folder and the pattern joined; its last component is the pattern and
    // everything before it the folder that is listed.
    std::string search = folder;
    if (search.empty() || search.back() != '/')
        search += '/';
    search += pattern;
    const std::size_t lastSeparator = search.rfind('/');
    const std::string listed = lastSeparator == 0 ? "/" : search.substr(0, lastSeparator);
    state.ListMatches(listed, search.substr(lastSeparator + 1));
    return !state.matches.empty();
}

EntryKind DirectorySearch::Next()
{
    State& state = *state_;
    if (state.next == state.matches.size()) {
        state.matches.clear();
        state.next = 0;
        state.entryName.clear();
        return EntryKind::None;
    }
    State::Match& match = state.matches[state.next++];
    state.entryName = std::move(match.name);
    return match.kind;
}

const std::string& DirectorySearch::EntryName() const
{
    return state_->entryName;
}

}  // namespace platform

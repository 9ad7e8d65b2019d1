#include "system/file_system.h"

#include "system/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Hands each entry of the open folder but "." and ".." to take(name, type). The end of the listing
// and a read error both end it; what was read until then counts.
template <typename Take>
void ForEachEntry(DIR* directory, Take take)
{
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            take(name, entry->d_type);
    }
}

char AsciiLower(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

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

// For a pattern of a "*" and plain characters ("*.jpg"), those characters folded: a name matches it
// exactly when its folded form ends with them. The first of them must be ASCII, which no UTF-8
// character holds inside it, so that where "*" stops never matters.
std::optional<std::string> PlainSuffix(std::string_view pattern)
{
    if (pattern.size() < 2 || pattern[0] != '*' || static_cast<unsigned char>(pattern[1]) >= 0x80 ||
        pattern.find_first_of("*?", 1) != std::string_view::npos)
        return std::nullopt;
    std::string suffix(pattern.substr(1));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), AsciiLower);
    return suffix;
}

// The size as FileSize tells it: the low 32 bits of the real size, -1 for nothing, -2 for a folder.
std::int32_t SizeOf(int status, const struct stat& metadata)
{
    if (status != 0)
        return -1;
    if (S_ISDIR(metadata.st_mode))
        return -2;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(metadata.st_size));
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

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::int32_t FileSize(const std::string& path)
{
    if (path.empty())
        return -1;
    std::string target = path;
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();
    struct stat status {};
    return SizeOf(::stat(target.c_str(), &status), status);
}

struct DirectorySearch::State {
    // An entry of the folder read: its name as bytes [at, at + length) of `names`, the same bytes
    // with letters folded at the same place of `folded` (the sort key, made once per entry), and
    // the entry type the listing gave, resolved to a kind when the entry first matches.
    struct Entry {
        std::uint32_t at;
        std::uint32_t length;
        unsigned char type;
        EntryKind kind;
    };
    std::string names;
    std::string folded;
    std::vector<Entry> entries;
    // The folder as the first Start on it read it, for the Starts after it; kept open so that the
    // kinds and sizes of the matches are looked up by name inside it rather than by a whole path.
    std::optional<std::string> readFolder;
    DirectoryHandle directory;

    std::vector<Entry> matches;  // sorted; their names are in matchNames, not names
    std::string matchNames;
    std::size_t next = 0;
    std::string entryName;
    const Entry* current = nullptr;

    std::string_view Name(const Entry& entry) const { return {names.data() + entry.at, entry.length}; }
    std::string_view Folded(const Entry& entry) const { return {folded.data() + entry.at, entry.length}; }

    void ReadFolder(const std::string& folder)
    {
        readFolder = folder;
        entries.clear();
        names.clear();
        folded.clear();
        directory.reset(::opendir(folder.c_str()));
        if (!directory)
            return;
        ForEachEntry(directory.get(), [this](std::string_view name, unsigned char type) {
            entries.push_back({static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), type,
                               EntryKind::None});
            names += name;
        });
        folded.resize(names.size());
        std::transform(names.begin(), names.end(), folded.begin(), AsciiLower);
    }

    // A link counts as what it points to; a link that points nowhere, or an entry that vanished
    // before it could be looked at, counts as a file.
    EntryKind KindOf(const Entry& entry) const
    {
        if (entry.type == DT_DIR)
            return EntryKind::Folder;
        if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
            return EntryKind::File;
        struct stat status {};
        const std::string name(Name(entry));
        if (::fstatat(::dirfd(directory.get()), name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode))
            return EntryKind::Folder;
        return EntryKind::File;
    }

    // The order of ListsBefore: the folded names byte by byte, then the names. The first 16 folded
    // bytes, padded with zeros (no name holds one), are compared as two numbers, which decides
    // almost every comparison without touching the names.
    struct SortKey {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t index;
    };

    SortKey KeyOf(std::uint32_t index) const
    {
        const Entry& entry = entries[index];
        std::array<unsigned char, 16> head{};
        std::memcpy(head.data(), folded.data() + entry.at, std::min<std::size_t>(entry.length, head.size()));
        SortKey key{0, 0, index};
        for (std::size_t i = 0; i < 8; ++i) {
            key.high = key.high << 8 | head[i];
            key.low = key.low << 8 | head[i + 8];
        }
        return key;
    }

    bool SortsBefore(const SortKey& a, const SortKey& b) const
    {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const Entry& first = entries[a.index];
        const Entry& second = entries[b.index];
        if (const int order = Folded(first).compare(Folded(second)); order != 0)
            return order < 0;
        return Name(first) < Name(second);
    }

    // The matches, sorted, with their names laid out one after the other in that order, so that
    // handing them out reads memory in order.
    void ListMatches(const std::string& folder, const std::string& pattern)
    {
        matches.clear();
        matchNames.clear();
        next = 0;
        current = nullptr;
        if (readFolder != folder)
            ReadFolder(folder);
        const std::optional<std::string> suffix = PlainSuffix(pattern);
        std::vector<SortKey> keys;
        keys.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& entry = entries[i];
            const bool matching = suffix ? Folded(entry).ends_with(*suffix) : MatchesPattern(Name(entry), pattern);
            if (!matching)
                continue;
            if (entry.kind == EntryKind::None)
                entry.kind = KindOf(entry);
            keys.push_back(KeyOf(static_cast<std::uint32_t>(i)));
        }
        std::sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) { return SortsBefore(a, b); });
        matches.reserve(keys.size());
        std::size_t nameBytes = 0;
        for (const SortKey& key : keys)
            nameBytes += entries[key.index].length;
        matchNames.reserve(nameBytes);
        for (const SortKey& key : keys) {
            const Entry& entry = entries[key.index];
            matches.push_back({static_cast<std::uint32_t>(matchNames.size()), entry.length, entry.type, entry.kind});
            matchNames += Name(entry);
        }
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
    const std::string search = JoinPath(folder.empty() ? "/" : folder, pattern);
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
        state.matchNames.clear();
        state.next = 0;
        state.entryName.clear();
        state.current = nullptr;
        return EntryKind::None;
    }
    state.current = &state.matches[state.next++];
    state.entryName.assign(state.matchNames, state.current->at, state.current->length);
    return state.current->kind;
}

const std::string& DirectorySearch::EntryName() const { return state_->entryName; }

std::size_t DirectorySearch::MatchCount() const { return state_->matches.size(); }

std::int32_t DirectorySearch::EntrySize() const
{
    const State& state = *state_;
    if (!state.current)
        return -1;
    struct stat status {};
    return SizeOf(::fstatat(::dirfd(state.directory.get()), state.entryName.c_str(), &status, 0), status);
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) { return MatchesPattern(name, pattern); }

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    const DirectoryHandle folder(::opendir(path.c_str()));
    if (folder)
        ForEachEntry(folder.get(), [&names](std::string_view name, unsigned char) { names.emplace_back(name); });
    return names;
}

}  // namespace platform

// The reader of the program's key = value files (skin.ini, deutsch.dat, english.dat).
//
// Open reads the whole file once; later changes to the file are not seen. Every lookup then scans
// the content from its start and returns the value of the first entry for the key, or the caller's
// default when no file is open, when the key is empty, or when no entry for it stands above the
// first line that begins with "[" in its first column. A NUL byte ends the readable content.
// Lines end at LF; blanks are spaces only (a tab is an ordinary character); a line whose first
// non-blank character is ";" is a comment. Keys are compared in full length, letters A to Z
// without regard to case, all other bytes exactly. Values are passed on byte for byte.
//
// A number is the longest beginning of the value that is a decimal floating-point number, read
// with "." as the decimal point whatever the locale, rounded to the nearest 32-bit float; a value
// too large for a float gives +/-infinity, one too small gives zero. An empty or non-numeric value
// reads as 0, not as the default. A text is the rest of the entry's line; one CR ending the line
// is not part of it, a CR anywhere else is.
//
// One reader serves one thread; nothing here is shared.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class PreferenceFile {
public:
    // Closes any open file first. False when the file is missing or unreadable; then no file is
    // open. An empty file opens; so does a file too large to hold (over 64 MiB, or more than memory
    // allows), with every read giving its default.
    bool Open(const std::string& path);
    float ReadNumber(const std::string& key, float defaultValue) const;
    std::string ReadText(const std::string& key, const std::string& defaultValue) const;
    // Releases the content; does nothing when no file is open.
    void Close();
    bool IsOpen() const;

private:
    // Number lookups step over one CR that directly follows a line's LF; text lookups do not.
    enum class LineStep { ToNextLine, ToNextLineSkippingCarriageReturn };

    // The rest of the line that holds the value of the first entry for `key`, starting behind the
    // "=" and the spaces after it and ending before the LF (or at the end of the content).
    std::optional<std::string_view> FindValueLine(std::string_view key, LineStep step) const;

    bool open_ = false;
    // std::string keeps a NUL behind its last byte; lookups never go beyond readableSize_, the
    // length up to the first NUL of the file.
    std::string content_;
    std::size_t readableSize_ = 0;
};

}  // namespace app

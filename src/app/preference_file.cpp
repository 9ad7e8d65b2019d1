#include "app/preference_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "system/file_system.h"

namespace app {
namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kStopMark = '[';
constexpr char kCommentMark = ';';
constexpr char kEquals = '=';

// Decimal exponents are only needed to tell an overflow from an underflow, so they saturate here
// instead of wrapping on a file that writes thousands of exponent digits.
constexpr std::int64_t kExponentLimit = 1'000'000'000;

std::size_t SkipBlanks(std::string_view text, std::size_t position)
{
    while (position < text.size() && text[position] == kBlank) {
        ++position;
    }
    return position;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z fold: the files are 8-bit text in an unknown character set, and a locale-dependent
// fold could make two different bytes above 127 equal.
bool KeysEqual(std::string_view lineKey, std::string_view wantedKey)
{
    return lineKey.size() == wantedKey.size() &&
           std::equal(lineKey.begin(), lineKey.end(), wantedKey.begin(),
                      [](char a, char b) { return LowerAsciiLetter(a) == LowerAsciiLetter(b); });
}

std::size_t CountDigits(std::string_view text, std::size_t position)
{
    std::size_t count = 0;
    while (position + count < text.size() && IsDigit(text[position + count])) {
        ++count;
    }
    return count;
}

std::size_t CountZeros(std::string_view digits)
{
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    return firstNonZero == std::string_view::npos ? digits.size() : firstNonZero;
}

std::int64_t SaturatedCount(std::size_t count)
{
    return static_cast<std::int64_t>(std::min<std::size_t>(count, kExponentLimit));
}

// The value of the longest beginning of `line` that is a decimal number: optional sign, digits
// with an optional ".", optional exponent. Spaces and tabs in front are skipped. The number is
// parsed by std::from_chars, which ignores the C locale, so "." is the decimal point everywhere.
float ParseNumber(std::string_view line)
{
    std::size_t position = 0;
    while (position < line.size() && (line[position] == kBlank || line[position] == kTab)) {
        ++position;
    }
    bool negative = false;
    if (position < line.size() && (line[position] == '+' || line[position] == '-')) {
        negative = line[position] == '-';
        ++position;
    }

    const std::size_t numberStart = position;
    const std::size_t integerDigits = CountDigits(line, position);
    position += integerDigits;
    std::size_t fractionDigits = 0;
    if (position < line.size() && line[position] == '.') {
        fractionDigits = CountDigits(line, position + 1);
        if (integerDigits > 0 || fractionDigits > 0) {
            position += 1 + fractionDigits;
        }
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return 0.0f;
    }

    // An "e" belongs to the number only when digits follow it (after an optional sign).
    std::int64_t exponent = 0;
    if (position < line.size() && (line[position] == 'e' || line[position] == 'E')) {
        std::size_t exponentDigitsAt = position + 1;
        bool negativeExponent = false;
        if (exponentDigitsAt < line.size() && (line[exponentDigitsAt] == '+' || line[exponentDigitsAt] == '-')) {
            negativeExponent = line[exponentDigitsAt] == '-';
            ++exponentDigitsAt;
        }
        const std::size_t exponentDigits = CountDigits(line, exponentDigitsAt);
        if (exponentDigits > 0) {
            for (std::size_t i = 0; i < exponentDigits; ++i) {
                exponent = std::min(exponent * 10 + (line[exponentDigitsAt + i] - '0'), kExponentLimit);
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
            position = exponentDigitsAt + exponentDigits;
        }
    }

    const char* first = line.data() + numberStart;
    const char* last = line.data() + position;
    float magnitude = 0.0f;
    const std::from_chars_result parsed = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Out of range means beyond the largest float or below half the smallest one. The position
        // of the leading non-zero digit decides which: at or above 10^0 it can only be an overflow.
        const std::string_view integerPart = line.substr(numberStart, integerDigits);
        const std::size_t integerZeros = CountZeros(integerPart);
        std::int64_t leadingDigitPlace = 0;
        if (integerZeros < integerPart.size()) {
            leadingDigitPlace = SaturatedCount(integerPart.size() - integerZeros) + exponent;
        } else {
            const std::string_view fractionPart =
                fractionDigits > 0 ? line.substr(numberStart + integerDigits + 1, fractionDigits) : std::string_view();
            leadingDigitPlace = exponent - SaturatedCount(CountZeros(fractionPart));
        }
        magnitude = leadingDigitPlace > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (parsed.ec != std::errc{}) {
        magnitude = 0.0f;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

bool PreferenceFile::Open(const std::string& path)
{
    Close();
    // Far beyond any skin or language file; a file past it is not read.
    constexpr std::int64_t kMaxBytes = std::int64_t{64} << 20;
    platform::FileError error = platform::FileError::None;
    std::optional<platform::FileContent> file;
    try {
        file = platform::ReadFileWhole(path, kMaxBytes, &error);
    } catch (const std::bad_alloc&) {
        error = platform::FileError::TooLarge;
    }
    if (!file) {
        if (error != platform::FileError::TooLarge)
            return false;
        // The file is there but too large to hold (past the reader's cap, or more than memory
        // allows): it counts as open and every read gives its default.
        open_ = true;
        return true;
    }
    content_.assign(reinterpret_cast<const char*>(file->data.get()), file->size);
    readableSize_ = std::min(content_.find('\0'), content_.size());
    open_ = true;
    return true;
}

void PreferenceFile::Close()
{
    std::string().swap(content_);
    readableSize_ = 0;
    open_ = false;
}

bool PreferenceFile::IsOpen() const { return open_; }

float PreferenceFile::ReadNumber(const std::string& key, float defaultValue) const
{
    const std::optional<std::string_view> valueLine = FindValueLine(key, LineStep::ToNextLineSkippingCarriageReturn);
    return valueLine ? ParseNumber(*valueLine) : defaultValue;
}

std::string PreferenceFile::ReadText(const std::string& key, const std::string& defaultValue) const
{
    std::optional<std::string_view> valueLine = FindValueLine(key, LineStep::ToNextLine);
    if (!valueLine) {
        return defaultValue;
    }
    // The CR of a CR LF line end, or of a last line that ends in CR, is not part of the text.
    if (!valueLine->empty() && valueLine->back() == kCarriageReturn) {
        valueLine->remove_suffix(1);
    }
    return std::string(*valueLine);
}

std::optional<std::string_view> PreferenceFile::FindValueLine(std::string_view key, LineStep step) const
{
    if (!open_ || key.empty()) {
        return std::nullopt;
    }
    const std::string_view text(content_.data(), readableSize_);
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] == kStopMark) {
            return std::nullopt;
        }
        position = SkipBlanks(text, position);
        if (position < text.size() && text[position] != kCommentMark) {
            const std::size_t keyStart = position;
            position = std::min(text.find_first_of("=\n", keyStart), text.size());
            std::size_t keyEnd = position;
            while (keyEnd > keyStart && text[keyEnd - 1] == kBlank) {
                --keyEnd;
            }
            if (position < text.size() && text[position] == kEquals &&
                KeysEqual(text.substr(keyStart, keyEnd - keyStart), key)) {
                const std::size_t valueStart = SkipBlanks(text, position + 1);
                const std::size_t lineEnd = std::min(text.find(kLineFeed, valueStart), text.size());
                return text.substr(valueStart, lineEnd - valueStart);
            }
        }
        const std::size_t lineFeed = text.find(kLineFeed, position);
        if (lineFeed == std::string_view::npos) {
            return std::nullopt;
        }
        position = lineFeed + 1;
        if (step == LineStep::ToNextLineSkippingCarriageReturn && position < text.size() &&
            text[position] == kCarriageReturn) {
            ++position;
        }
    }
    return std::nullopt;
}

}  // namespace app

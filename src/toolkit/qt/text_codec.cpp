#include "toolkit/qt/text_codec.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes map to
// themselves, as the system's own conversion does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString FromWindows1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text.append(QChar(code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : char16_t{code}));
    }
    return text;
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where a text may be cut at or before `at` (< its size) without splitting a UTF-8 sequence: before
// the lead byte of the sequence that `at` falls into. A longer run of continuation bytes is invalid
// anyway and is cut at `at`.
std::size_t SequenceStartAtOrBefore(std::string_view bytes, std::size_t at)
{
    std::size_t start = at;
    while (start > 0 && at - start < 3 && IsContinuationByte(bytes[start]))
        --start;
    return IsContinuationByte(bytes[start]) ? at : start;
}

QString DecodeUtf8(std::string_view bytes, bool* valid)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    *valid = !utf8.hasError();
    return text;
}

}  // namespace

// Valid UTF-8 joined to valid UTF-8 stays valid, and a cut before a byte that is no continuation
// byte splits no sequence, so the text is checked in pieces cut there, without a copy of it all.
bool ReadsAsUtf8(std::string_view bytes)
{
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    while (!bytes.empty()) {
        std::size_t length = bytes.size();
        if (length > kPiece)
            length = std::max<std::size_t>(SequenceStartAtOrBefore(bytes, kPiece), 1);
        bool valid = false;
        DecodeUtf8(bytes.substr(0, length), &valid);
        if (!valid)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

QString ToDisplayText(const std::string& bytes)
{
    bool valid = false;
    QString text = DecodeUtf8(bytes, &valid);
    if (valid)
        return text;
    return FromWindows1252(bytes);
}

QString ToDisplayTextPrefix(std::string_view bytes, std::size_t maxBytes, bool utf8)
{
    if (!utf8)
        return FromWindows1252(bytes.substr(0, maxBytes));
    bool valid = false;
    return DecodeUtf8(bytes.substr(0, maxBytes < bytes.size() ? SequenceStartAtOrBefore(bytes, maxBytes) : maxBytes),
                      &valid);
}

std::string FromDisplayText(const QString& text) { return text.toStdString(); }

}  // namespace platform

#include "toolkit/qt/text_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using platform::FromDisplayText;
using platform::ToDisplayText;

struct UpperHalfCode {
    unsigned char byte;
    char16_t shown;
    const char* name;
};

// Windows-1252 at 0x80..0x9F, where it differs from Latin-1; the five codes it leaves unassigned
// show as the control characters of the same number.
constexpr std::array<UpperHalfCode, 32> kUpperHalf = {{
    {0x80, 0x20AC, "euro sign"},
    {0x81, 0x0081, "unassigned"},
    {0x82, 0x201A, "single low-9 quotation mark"},
    {0x83, 0x0192, "f with hook"},
    {0x84, 0x201E, "double low-9 quotation mark"},
    {0x85, 0x2026, "horizontal ellipsis"},
    {0x86, 0x2020, "dagger"},
    {0x87, 0x2021, "double dagger"},
    {0x88, 0x02C6, "modifier circumflex"},
    {0x89, 0x2030, "per mille sign"},
    {0x8A, 0x0160, "S with caron"},
    {0x8B, 0x2039, "single left-pointing angle quotation mark"},
    {0x8C, 0x0152, "ligature OE"},
    {0x8D, 0x008D, "unassigned"},
    {0x8E, 0x017D, "Z with caron"},
    {0x8F, 0x008F, "unassigned"},
    {0x90, 0x0090, "unassigned"},
    {0x91, 0x2018, "left single quotation mark"},
    {0x92, 0x2019, "right single quotation mark"},
    {0x93, 0x201C, "left double quotation mark"},
    {0x94, 0x201D, "right double quotation mark"},
    {0x95, 0x2022, "bullet"},
    {0x96, 0x2013, "en dash"},
    {0x97, 0x2014, "em dash"},
    {0x98, 0x02DC, "small tilde"},
    {0x99, 0x2122, "trade mark sign"},
    {0x9A, 0x0161, "s with caron"},
    {0x9B, 0x203A, "single right-pointing angle quotation mark"},
    {0x9C, 0x0153, "ligature oe"},
    {0x9D, 0x009D, "unassigned"},
    {0x9E, 0x017E, "z with caron"},
    {0x9F, 0x0178, "Y with diaeresis"},
}};

TEST(TextCodec, UpperHalfOfWindows1252ShowsItsOwnCharacters)
{
    for (const UpperHalfCode& code : kUpperHalf) {
        SCOPED_TRACE(code.name);
        // Alone and between plain letters: the text is no UTF-8 either way.
        const char byte = static_cast<char>(code.byte);
        const QString alone = ToDisplayText(std::string(1, byte));
        ASSERT_EQ(alone.size(), 1);
        EXPECT_EQ(alone.at(0).unicode(), code.shown);
        const QString within = ToDisplayText(std::string{'a', byte, 'z'});
        EXPECT_EQ(within, QStringLiteral("a") + QChar(code.shown) + QStringLiteral("z"));
    }
}

TEST(TextCodec, TextIsWindows1252OnlyWhenItIsNoUtf8)
{
    // "€ 5 – Höhe": as Windows-1252 bytes, and as the same text in UTF-8.
    const std::string windows1252 = "\x80 5 \x96 H\xF6he";
    const std::string utf8 = "\xE2\x82\xAC 5 \xE2\x80\x93 H\xC3\xB6he";
    EXPECT_EQ(FromDisplayText(ToDisplayText(windows1252)), utf8);
    EXPECT_EQ(FromDisplayText(ToDisplayText(utf8)), utf8);
    // One Windows-1252 byte in otherwise valid UTF-8 makes the whole text Windows-1252.
    EXPECT_EQ(FromDisplayText(ToDisplayText("\xC3\xB6\x80")), "\xC3\x83\xC2\xB6\xE2\x82\xAC");
}

}  // namespace

/*
 * Checks how app::PreferenceFile turns the bytes of a key=value file into numbers and texts, and
 * what it gives when there is nothing to read. Most rules stand in tables: a test writes the
 * content of a row to a temporary folder, opens it with a fresh object, looks up one key and
 * compares the number or the text. The other tests follow the object's state, since Open takes in
 * the content once and the reads work on it until Close or the next Open.
 */
#include "app/preference_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// No tested content holds -777, so a default that comes back cannot be mistaken for a value that
// was read; 0 would not do, because an entry with an unreadable value gives 0.
constexpr float kNumberDefault = -777.0f;
constexpr std::string_view kTextDefault = "<default>";
constexpr float kInfinity = std::numeric_limits<float>::infinity();

enum class Lookup { Number, Text };

// Only the field that fits lookup is compared; the other is filler. content is a view with a
// length, so a case with a NUL inside needs the sv suffix, without which the view would end at the
// NUL.
struct LookupCase {
    const char* name;
    std::string_view content;
    const char* key;
    Lookup lookup;
    float number;           // expected by a number lookup
    std::string_view text;  // expected by a text lookup
};

// The number rows rest on one distinction: a key that is found gives a number, 0 if no digits can
// be read, while a key that is not found gives the default. Reading stops at the first character
// that does not fit: 12abc gives 12, 7e+x gives 7 and 0x1A gives 0. Literals are split after \xDF
// because the e that follows would otherwise be taken as a further hex digit.
constexpr LookupCase kLookupCases[] = {
    // Numbers.
    {"PlainEntry", "rot=112\n", "rot", Lookup::Number, 112.0f, {}},
    {"BlanksAroundKeyAndEqualsCapitalKey", "  ROT   =   112  \n", "rot", Lookup::Number, 112.0f, {}},
    {"ExponentNotation", "rot=1.5e2\n", "rot", Lookup::Number, 150.0f, {}},
    {"TrailingLettersIgnored", "rot=12abc\n", "rot", Lookup::Number, 12.0f, {}},
    {"EmptyValueReadsAsZeroNotDefault", "rot=\n", "rot", Lookup::Number, 0.0f, {}},
    {"EmptyValueIgnoresDigitsOnNextLine", "rot=\n42\n", "rot", Lookup::Number, 0.0f, {}},
    {"EmptyLastLineIsZero", "rot=", "rot", Lookup::Number, 0.0f, {}},
    {"LettersReadAsZero", "rot=abc\n", "rot", Lookup::Number, 0.0f, {}},
    {"InfinityWordIsNoNumber", "rot=inf\n", "rot", Lookup::Number, 0.0f, {}},
    {"HexPrefixIsNoNumber", "rot=0x1A\n", "rot", Lookup::Number, 0.0f, {}},
    {"LonePointIsNoNumber", "rot=.\n", "rot", Lookup::Number, 0.0f, {}},
    {"TabBeforeNumberSkipped", "rot= \t-2.5\n", "rot", Lookup::Number, -2.5f, {}},
    {"PlusSignFractionAndSignedExponent", "rot=+.5e+1\n", "rot", Lookup::Number, 5.0f, {}},
    {"ExponentWithoutDigitsIgnored", "rot=7e+x\n", "rot", Lookup::Number, 7.0f, {}},
    {"TrailingPointBelongsToNumber", "rot=8.e1\n", "rot", Lookup::Number, 80.0f, {}},
    {"CommaEndsNumber", "rot=1,5\n", "rot", Lookup::Number, 1.0f, {}},
    {"RoundedToFloatPrecision", "rot=16777217\n", "rot", Lookup::Number, 16777216.0f, {}},
    {"DecimalFractionRoundedToNearestFloat", "rot=0.1\n", "rot", Lookup::Number, 0.1f, {}},
    {"OverflowGivesInfinity", "rot=1e39\n", "rot", Lookup::Number, kInfinity, {}},
    {"NegativeOverflowGivesMinusInfinity", "rot=-3.5e38\n", "rot", Lookup::Number, -kInfinity, {}},
    {"UnderflowGivesZero", "rot=1e-50\n", "rot", Lookup::Number, 0.0f, {}},
    {"CrLfDoesNotDisturbNumber", "gruen=1\r\nrot=2.5\r\n", "rot", Lookup::Number, 2.5f, {}},
    {"LastLineNeedsNoLineFeed", "gruen=1\nrot=3", "rot", Lookup::Number, 3.0f, {}},

    // Lines and keys.
    {"TabBeforeKeyNotFound", "\trot=5\n", "rot", Lookup::Number, kNumberDefault, {}},
    {"TabBetweenKeyAndEqualsNotFound", "rot\t=5\n", "rot", Lookup::Number, kNumberDefault, {}},
    {"CommentLineHasNoKey", "  ;rot=5\n", ";rot", Lookup::Number, kNumberDefault, {}},
    {"StopLineInFirstColumnEndsSearch", "[farben]\nrot=5\n", "rot", Lookup::Number, kNumberDefault, {}},
    {"BracketAfterBlankIsNoStopLine", " [farben]\nrot=5\n", "rot", Lookup::Number, 5.0f, {}},
    {"EntriesBelowStopLineUnseen", "rot=1\n[x]\ngruen=6\n", "gruen", Lookup::Number, kNumberDefault, {}},
    {"UpperDuplicateWins", "rot=3\nrot=5\n", "rot", Lookup::Number, 3.0f, {}},
    {"EmptyUpperDuplicateWins", "rot=\nrot=5\n", "rot", Lookup::Number, 0.0f, {}},
    {"NulEndsContent", "rot=1\n\0gruen=2\n"sv, "gruen", Lookup::Number, kNumberDefault, {}},
    {"KeyMatchesInFullLength", "lang10=1\nlang1x=2\nlang1=3\n", "lang1", Lookup::Number, 3.0f, {}},
    {"ShorterLineKeyDoesNotMatch", "lang1=1\n", "lang10", Lookup::Number, kNumberDefault, {}},
    {"InnerBlankBelongsToKey", "bild text = 4\n", "bild text", Lookup::Number, 4.0f, {}},
    {"OnlyLettersAToZFoldCase", "\xC4pfel=1\n", "\xE4pfel", Lookup::Number, kNumberDefault, {}},
    {"EmptyKeyGivesDefault", "=5\n", "", Lookup::Number, kNumberDefault, {}},
    // LF CR line ends: the number lookup steps over the CR behind each LF, the text lookup sees
    // it as the first character of the key.
    {"LfCrLineEndsNumberLookupSkipsCr", "gruen=1\n\rrot=5\n\r", "rot", Lookup::Number, 5.0f, {}},
    {"LfCrLineEndsTextLookupKeepsCr", "gruen=1\n\rrot=5\n\r", "rot", Lookup::Text, 0.0f, kTextDefault},

    // Texts.
    {"TextDropsLeadingBlanksKeepsTrailing", "rot=   abc  \n", "rot", Lookup::Text, 0.0f, "abc  "},
    {"TextKeepsEqualsAndSemicolon", "rot = a=b;c\n", "rot", Lookup::Text, 0.0f, "a=b;c"},
    {"EmptyTextIsEmptyNotDefault", "rot=\nrot=x\n", "rot", Lookup::Text, 0.0f, ""},
    {"TextEndsBeforeCrOfCrLf", "rot=abc\r\n", "rot", Lookup::Text, 0.0f, "abc"},
    {"TextEndsBeforeCrAtEndOfContent", "rot=abc\r", "rot", Lookup::Text, 0.0f, "abc"},
    {"LoneCrInsideLineStaysInText", "rot=a\rb\n", "rot", Lookup::Text, 0.0f, "a\rb"},
    {"CrOnlyFileIsOneLine", "a=1\rrot=2\r", "a", Lookup::Text, 0.0f, "1\rrot=2"},
    {"CrOnlyFileHidesLaterKeys", "a=1\rrot=2\r", "rot", Lookup::Number, kNumberDefault, {}},
    {"TabsStayInText", "rot=\tx\t\n", "rot", Lookup::Text, 0.0f, "\tx\t"},
    {"BytesPassedUnchanged",
     "rot=Gr\xF6\xDF"
     "e\n",
     "rot", Lookup::Text, 0.0f,
     "Gr\xF6\xDF"
     "e"},
    {"NulEndsText", "rot=ab\0cd\n"sv, "rot", Lookup::Text, 0.0f, "ab"},
};

class PreferenceFileTest : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier content, which the table loops and the test
    // of the single read rely on. EXPECT is used because ASSERT needs a function that returns
    // void.
    std::string Write(const std::string& name, std::string_view content) const
    {
        EXPECT_TRUE(folder_.Write(name, content)) << "could not write " << folder_ / name;
        return folder_ / name;
    }

    std::string MissingPath() const { return folder_ / "missing.ini"; }

    static void ExpectLookup(const app::PreferenceFile& file, const std::string& key, Lookup lookup, float number,
                             std::string_view text)
    {
        if (lookup == Lookup::Number) {
            // Compared exactly, as the float nearest to the written decimal is expected. EXPECT_EQ
            // treats 0 and -0 as equal, so an underflow may come back with either sign.
            EXPECT_EQ(file.ReadNumber(key, kNumberDefault), number);
        } else {
            EXPECT_EQ(file.ReadText(key, std::string(kTextDefault)), text);
        }
    }

    TempFolder folder_;
};

TEST_F(PreferenceFileTest, LookupRules)
{
    for (const LookupCase& row : kLookupCases) {
        SCOPED_TRACE(row.name);
        app::PreferenceFile file;
        ASSERT_TRUE(file.Open(Write("case.ini", row.content)));
        ExpectLookup(file, row.key, row.lookup, row.number, row.text);
    }
}

TEST_F(PreferenceFileTest, MissingFileFailsAndEveryReadGivesDefault)
{
    app::PreferenceFile file;
    EXPECT_FALSE(file.Open(MissingPath()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadNumber("rot", 112.0f), 112.0f);
    EXPECT_EQ(file.ReadText("lang1", "fallback"), "fallback");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(PreferenceFileTest, FileOver64MiBOpensAndEveryReadGivesDefault)
{
    const std::string path = Write("huge.ini", "rot=5\n");
    // The size is 67108865 bytes, one more than 64 MiB. The first line is still rot=5, so a
    // default from ReadNumber shows that the content is not searched, although Open reports
    // success. A caller cannot tell this case from an empty file by IsOpen.
    std::filesystem::resize_file(path, (std::uintmax_t{64} << 20) + 1);
    app::PreferenceFile file;
    EXPECT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.ReadNumber("rot", 112.0f), 112.0f);
    EXPECT_EQ(file.ReadText("rot", "fallback"), "fallback");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(PreferenceFileTest, ReadsBeforeOpenGiveDefaults)
{
    const app::PreferenceFile file;
    EXPECT_EQ(file.ReadNumber("rot", 1.25f), 1.25f);
    EXPECT_EQ(file.ReadText("rot", "x"), "x");
}

TEST_F(PreferenceFileTest, EmptyFileOpensAndGivesDefaults)
{
    app::PreferenceFile file;
    ASSERT_TRUE(file.Open(Write("empty.ini", "")));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.ReadNumber("rot", 112.0f), 112.0f);
    EXPECT_EQ(file.ReadText("lang1", "fallback"), "fallback");
}

TEST_F(PreferenceFileTest, SecondOpenReplacesFirst)
{
    app::PreferenceFile file;
    ASSERT_TRUE(file.Open(Write("first.ini", "rot=1\n")));
    ASSERT_TRUE(file.Open(Write("second.ini", "gruen=2\n")));
    EXPECT_EQ(file.ReadNumber("rot", kNumberDefault), kNumberDefault);
    EXPECT_EQ(file.ReadNumber("gruen", kNumberDefault), 2.0f);

    // A failed open still closes what was open before.
    EXPECT_FALSE(file.Open(MissingPath()));
    EXPECT_FALSE(file.IsOpen());
    // The content of second.ini must be gone as well, or a caller that ignores the result of Open
    // would go on reading the previous file.
    EXPECT_EQ(file.ReadNumber("gruen", kNumberDefault), kNumberDefault);
}

TEST_F(PreferenceFileTest, ContentIsReadOnceAtOpenAndReleasedByClose)
{
    app::PreferenceFile file;
    const std::string path = Write("skin.ini", "rot=1\n");
    ASSERT_TRUE(file.Open(path));
    // Changes the file on disk while it is open. The read below still gives 1, so a new value is
    // seen only after another Open.
    Write("skin.ini", "rot=2\n");
    EXPECT_EQ(file.ReadNumber("rot", kNumberDefault), 1.0f);

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadNumber("rot", kNumberDefault), kNumberDefault);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(PreferenceFileTest, CrLfFileGivesSameValuesAsLfFile)
{
    const std::string lfContent =
        "; Farben\n"
        "rot = 100.5\n"
        "  GRUEN=  7e1  \n"
        "blau=\n"
        "lang1 =   Bilder  \n"
        "Bildtext3=Gr\xF6\xDF"
        "e; in = Pixel\n"
        "\n"
        "[ende]\n"
        "schrot=9\n";
    std::string crLfContent;
    for (const char c : lfContent) {
        if (c == '\n')
            crLfContent += '\r';
        crLfContent += c;
    }
    app::PreferenceFile lfFile;
    app::PreferenceFile crLfFile;
    ASSERT_TRUE(lfFile.Open(Write("lf.ini", lfContent)));
    ASSERT_TRUE(crLfFile.Open(Write("crlf.ini", crLfContent)));

    // These fixed values come first because the loop compares the two files with each other, and
    // two wrong defaults would agree there. The key bildtext3 also matches Bildtext3 in the file,
    // and its text keeps the semicolon and the equals sign.
    EXPECT_EQ(lfFile.ReadNumber("rot", kNumberDefault), 100.5f);
    EXPECT_EQ(lfFile.ReadText("bildtext3", ""),
              "Gr\xF6\xDF"
              "e; in = Pixel");
    // schrot stands below the stop line [ende], so both files must give the default for it; blau
    // has no value and gives 0 as a number.
    for (const std::string key : {"rot", "gruen", "blau", "lang1", "Bildtext3", "schrot"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(crLfFile.ReadNumber(key, kNumberDefault), lfFile.ReadNumber(key, kNumberDefault));
        EXPECT_EQ(crLfFile.ReadText(key, std::string(kTextDefault)), lfFile.ReadText(key, std::string(kTextDefault)));
    }
}

// Long lines, long numbers and files of nothing but control bytes: each lookup must end in a value
// or the default within the content.
TEST_F(PreferenceFileTest, OversizedAndOddContentGivesValuesOrDefaults)
{
    // Holds its texts as std::string, because they are built at run time and a string_view to the
    // temporaries would dangle.
    struct OddCase {
        const char* name;
        std::string content;
        const char* key;
        Lookup lookup;
        float number;
        std::string text;
    };
    constexpr std::size_t kTwoMegabytes = 2 << 20;
    std::string manyShortLines;
    for (int i = 0; i < 500'000; ++i)
        manyShortLines += "k=1\n";
    manyShortLines += "rot=7";
    std::string lfCrLines;
    // Leaves a CR directly before rot=2. The number lookup steps over it and finds 2; the text
    // lookup takes it as part of the key and gives the default.
    for (int i = 0; i < 500'000; ++i)
        lfCrLines += "\n\r";
    lfCrLines += "rot=2";

    // The long numbers test the limits: 0. followed by 100,000 zeros and a 1 is 10 to the power
    // -100001, which e100001 brings back to 1, so neither part may overflow or underflow by
    // itself. An exponent of 10,000 digits fits no integer type and must still end in infinity or
    // 0. CrOnlyMegabytes is one single line whose key starts with CRs, so rot is not found.
    const std::vector<OddCase> cases = {
        {"KeyAfterMegabyteLine", std::string(kTwoMegabytes, 'x') + "\nrot=5", "rot", Lookup::Number, 5.0f, ""},
        {"MegabytesOfBlanksBeforeEquals", "rot" + std::string(kTwoMegabytes, ' ') + "=6", "rot", Lookup::Number, 6.0f,
         ""},
        {"MegabyteTextValue", "rot=" + std::string(kTwoMegabytes, 'a'), "rot", Lookup::Text, 0.0f,
         std::string(kTwoMegabytes, 'a')},
        {"ManyShortLines", manyShortLines, "rot", Lookup::Number, 7.0f, ""},
        {"ManyLfCrLinesNumber", lfCrLines, "rot", Lookup::Number, 2.0f, ""},
        {"ManyLfCrLinesText", lfCrLines, "rot", Lookup::Text, 0.0f, std::string(kTextDefault)},
        {"CrOnlyMegabytes", std::string(kTwoMegabytes, '\r') + "rot=1", "rot", Lookup::Number, kNumberDefault, ""},
        {"OnlyNulBytes", std::string(4096, '\0'), "rot", Lookup::Text, 0.0f, std::string(kTextDefault)},
        {"ThousandsOfDigitsOverflow", "rot=" + std::string(5000, '9'), "rot", Lookup::Number, kInfinity, ""},
        {"ThousandsOfLeadingZeros", "rot=" + std::string(100'000, '0') + "12", "rot", Lookup::Number, 12.0f, ""},
        {"LongFractionBalancedByExponent", "rot=0." + std::string(100'000, '0') + "1e100001", "rot", Lookup::Number,
         1.0f, ""},
        {"LongFractionUnderflow", "rot=0." + std::string(100'000, '0') + "1", "rot", Lookup::Number, 0.0f, ""},
        {"ExponentOfThousandsOfDigits", "rot=1e" + std::string(10'000, '9'), "rot", Lookup::Number, kInfinity, ""},
        {"NegativeExponentOfThousandsOfDigits", "rot=-1e-" + std::string(10'000, '9'), "rot", Lookup::Number, 0.0f, ""},
    };
    for (const OddCase& row : cases) {
        SCOPED_TRACE(row.name);
        app::PreferenceFile file;
        ASSERT_TRUE(file.Open(Write("odd.ini", row.content)));
        ExpectLookup(file, row.key, row.lookup, row.number, row.text);
    }
}

// Restores the numeric locale of the process when a test leaves.
class NumericLocaleGuard {
public:
    // A null argument asks for the current locale without changing it. The name is copied because
    // the next setlocale call may overwrite it.
    NumericLocaleGuard() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {}
    ~NumericLocaleGuard() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
    std::string saved_;
};

TEST_F(PreferenceFileTest, NumbersUseDecimalPointWhateverTheLocale)
{
    // Stands before the first change of locale, so the skip and a failed ASSERT, which both return
    // early, still restore it.
    const NumericLocaleGuard guard;
    bool german = false;
    // The name of the German locale differs between systems; the first one that setlocale accepts
    // stays in force for the test.
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "de_DE.ISO-8859-1", "German_Germany.1252"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            german = true;
            break;
        }
    }
    if (!german) {
        GTEST_SKIP() << "no German locale is installed, so a decimal comma cannot be set";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    app::PreferenceFile file;
    ASSERT_TRUE(file.Open(Write("skin.ini", "rot=1.5\ngruen=2,5\n")));
    EXPECT_EQ(file.ReadNumber("rot", kNumberDefault), 1.5f);
    // The comma ends the number even where the locale uses it as the decimal point, so 2,5 reads
    // as 2 and not 2.5.
    EXPECT_EQ(file.ReadNumber("gruen", kNumberDefault), 2.0f);
}

}  // namespace

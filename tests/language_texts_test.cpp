// The language texts: the caption tables read at start-up and the interface texts read at a
// switch, with the one message of the program when a language file cannot be opened.
#include "program_fixture.h"

#include "app/language_texts.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace {

class LanguageTextsTest : public ProgramFixture {};

// A caption file that is missing and one that is empty give the same result, empty entries, and
// neither file affects the table of the other language.
TEST_F(LanguageTextsTest, CaptionTablesFollowTheirOwnFiles)
{
    struct Case {
        const char* name;
        // No value means the file does not exist, while an empty string means it exists without
        // content; the loop writes a file only in the second case.
        std::optional<const char*> german;  // absent: no deutsch.dat
        std::optional<const char*> english;
        std::array<const char*, 3> germanEntries;  // entries 1, 2 and 20
        std::array<const char*, 3> englishEntries;
    };
    const auto kCases = std::to_array<Case>({
        {"both files missing", std::nullopt, std::nullopt, {"", "", ""}, {"", "", ""}},
        {"english missing",
         "Bildtext1=Sprache\nBildtext20=Fertig\n",
         std::nullopt,
         {"Sprache", "", "Fertig"},
         {"", "", ""}},
        {"both empty", "", "", {"", "", ""}, {"", "", ""}},
        {"keys in any case, no leading zeros",
         "Bildtext01=eins\nBILDTEXT1=Found\nbildtext2=zwei\nBildtext21=no such entry\nBildtext20=last\n",
         "bildtext1=Language\nBildtext2 = Gallery title  \n",
         {"Found", "zwei", "last"},
         {"Language", "Gallery title  ", ""}},
    });
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        // The files of the previous case must go first, or a case meant to have none would read
        // old ones. Removing a file that does not exist is no error.
        for (const char* name : {"deutsch.dat", "english.dat"})
            std::filesystem::remove(folder.Path() / name);
        if (each.german)
            folder.Write("deutsch.dat", *each.german);
        if (each.english)
            folder.Write("english.dat", *each.english);
        // No case names entry 5, so the text placed here can only vanish if loading resets the
        // entries that the file lacks.
        program.state.captionsGerman[5] = "left over";
        program.state.captionsEnglish[5] = "left over";

        app::LoadCaptionTexts(program);
        // Entry numbers start at 1 in the tables, while the expected arrays below start at 0:
        // index 2 there stands for entry 20.
        const auto entries = [](const app::CaptionTexts& texts) {
            return std::array<std::string, 3>{texts[1], texts[2], texts[20]};
        };
        const auto expected = [](const std::array<const char*, 3>& texts) {
            return std::array<std::string, 3>{texts[0], texts[1], texts[2]};
        };
        EXPECT_EQ(entries(program.state.captionsGerman), expected(each.germanEntries));
        EXPECT_EQ(entries(program.state.captionsEnglish), expected(each.englishEntries));
        EXPECT_EQ(program.state.captionsGerman[5], "");
        EXPECT_EQ(program.state.captionsEnglish[5], "");
    }
    // Unlike LoadUiTexts, loading the captions accepts missing files without a message.
    EXPECT_TRUE(dialogs.messages.empty());
}

// Bytes beyond ASCII are not converted, the carriage return of the line end is dropped, and only
// the first equals sign separates key and value, so "a = b ; c" survives whole. The literals are
// split before the "e" because a hex escape would otherwise take it in as another digit.
TEST_F(LanguageTextsTest, CaptionBytesArePassedOnUnchanged)
{
    folder.Write("deutsch.dat",
                 "Bildtext10=Bildgr\xF6\xDF"
                 "e\r\nBildtext11=a = b ; c\n");
    app::LoadCaptionTexts(program);
    EXPECT_EQ(program.state.captionsGerman[10],
              "Bildgr\xF6\xDF"
              "e");
    EXPECT_EQ(program.state.captionsGerman[11], "a = b ; c");
}

TEST_F(LanguageTextsTest, SettingsCaptionsComeFromTheFileElseFromTheBuiltInWords)
{
    // Entry 2 has a text, entry 3 is there but empty, and entry 1 is absent: the last two both
    // fall back to the built-in words, where a caption entry would become empty.
    folder.Write("deutsch.dat", "Einstellung2=Liste behalten\r\nEinstellung3=\r\n");
    app::LoadCaptionTexts(program);
    EXPECT_EQ(program.state.settingsCaptionsGerman[1], "Einstellungen merken");
    EXPECT_EQ(program.state.settingsCaptionsGerman[2], "Liste behalten");
    EXPECT_EQ(program.state.settingsCaptionsGerman[3], "Arbeitsthreads");
    EXPECT_EQ(program.state.settingsCaptionsGerman[5], "JPEG-Qualit\u00e4t der Vorschaubilder");
    // No english.dat at all.
    EXPECT_EQ(program.state.settingsCaptionsEnglish[1], "Remember settings");
    EXPECT_EQ(program.state.settingsCaptionsEnglish[4], "JPEG quality of pictures");
}

TEST_F(LanguageTextsTest, UiTextsReadAllElevenEntries)
{
    std::string file;
    // Written from 11 down to 1, so the order in the file differs from the order of the numbers,
    // and "lang11" and "lang10" stand before "lang1", where a search by the beginning of a key
    // would stop too early.
    for (int number = 11; number >= 1; --number)
        file += "lang" + std::to_string(number) + "=Text " + std::to_string(number) + "\n";
    folder.Write("english.dat", file);
    app::LoadUiTexts(program, "english.dat");
    for (int number = 1; number <= 11; ++number)
        EXPECT_EQ(program.state.uiTexts[number], "Text " + std::to_string(number)) << "entry " << number;
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LanguageTextsTest, UiTextsKeyLang01IsNotEntryOne)
{
    // Keys match in any letter case but only as a whole: neither "lang01" nor "lang1x" supplies
    // entry 1, which therefore loses its old text.
    folder.Write("deutsch.dat", "lang01=falsch\nLANG2=Design\nlang1x=falsch\nlang11=Programm\n");
    program.state.uiTexts[1] = "left over";
    app::LoadUiTexts(program, "deutsch.dat");
    EXPECT_EQ(program.state.uiTexts[1], "");
    EXPECT_EQ(program.state.uiTexts[2], "Design");
    EXPECT_EQ(program.state.uiTexts[11], "Programm");
}

// Both open: every read gives its default, and no message ends the program.
TEST_F(LanguageTextsTest, EmptyOrTooLargeLanguageFileGivesEmptyTextsWithoutMessage)
{
    struct Case {
        const char* name;
        std::uintmax_t size;  // bytes of zeros, taking no room on disk
    };
    const Case kCases[] = {
        {"empty", 0},
        {"over 64 MiB", (std::uintmax_t{64} << 20) + 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        folder.Write("deutsch.dat", "");
        // The file is created empty first because resize_file needs an existing one; growing it
        // fills the new part with zeros.
        std::filesystem::resize_file(folder.Path() / "deutsch.dat", c.size);
        // Filled anew for each case, since the case before has already emptied all eleven entries.
        for (int number = 1; number <= 11; ++number)
            program.state.uiTexts[number] = "left over";
        app::LoadUiTexts(program, "deutsch.dat");
        for (int number = 1; number <= 11; ++number)
            EXPECT_EQ(program.state.uiTexts[number], "") << "entry " << number;
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// A file that cannot be opened ends the program before any text is replaced, so entry 1 keeps its
// value; an empty file, by contrast, clears the entries without a message.
TEST_F(LanguageTextsTest, MissingLanguageFileShowsTheMessageAndEndsTheProgram)
{
    program.state.uiTexts[1] = "Grundeinstellungen";
    EXPECT_THROW(app::LoadUiTexts(program, "english.dat"), app::ProgramEnded);
    // This assertion stops the test if there is no message, since the lines below read the first
    // one.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].first, "Fehler");
    EXPECT_EQ(dialogs.messages[0].second, "Die language.dat Dateien /n sind unvollständig");
    EXPECT_EQ(program.state.uiTexts[1], "Grundeinstellungen");
}

}  // namespace

// The data files that ship beside the program: every key present, and every caption fits its label.
#include "app/preference_file.h"
#include "toolkit/image_toolkit.h"
#include "window/label_images.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The macro must be a string literal set by the build; the tests append "/" and the file name
// themselves.
const std::string kDataFolder = BILDKRANZ_DATA_DIR;

TEST(DataFilesTest, LanguageFilesHoldEveryKey)
{
    for (const char* name : {"deutsch.dat", "english.dat"}) {
        SCOPED_TRACE(name);
        app::PreferenceFile file;
        ASSERT_TRUE(file.Open(kDataFolder + "/" + name));
        // The fallback doubles as the failure marker: a key the file lacks comes back as
        // "<missing>". The checks are EXPECT, so one run names every absent key instead of
        // stopping at the first.
        for (int n = 1; n <= 11; ++n)
            EXPECT_NE(file.ReadText("lang" + std::to_string(n), "<missing>"), "<missing>") << "lang" << n;
        for (int n = 1; n <= 20; ++n)
            EXPECT_NE(file.ReadText("Bildtext" + std::to_string(n), "<missing>"), "<missing>") << "Bildtext" << n;
        for (const char* key : {"Galerie1", "Galerie2", "Galerie3"})
            EXPECT_NE(file.ReadText(key, "<missing>"), "<missing>") << key;
        for (int n = 1; n <= 8; ++n)
            EXPECT_NE(file.ReadText("Liste" + std::to_string(n), "<missing>"), "<missing>") << "Liste" << n;
        for (int n = 1; n <= 5; ++n)
            EXPECT_NE(file.ReadText("Einstellung" + std::to_string(n), "<missing>"), "<missing>") << "Einstellung" << n;
    }
}

TEST(DataFilesTest, EveryCaptionFitsTheWidthOfItsLabelImage)
{
    platform::ImageToolkit images;
    // The font is chosen before anything is measured, since a width holds only for the font it was
    // measured in.
    images.DrawingFont(images.LoadFont(82, "arial", 8, platform::kBoldFont));
    app::PreferenceFile german;
    app::PreferenceFile english;
    ASSERT_TRUE(german.Open(kDataFolder + "/deutsch.dat"));
    ASSERT_TRUE(english.Open(kDataFolder + "/english.dat"));
    for (const window::LabelImage& label : window::kLabelImages) {
        const app::PreferenceFile& file = label.language == window::Language::German ? german : english;
        // The empty fallback would fit any label, so the check for emptiness below is what catches
        // a missing caption.
        const std::string caption = file.ReadText("Bildtext" + std::to_string(label.caption), "");
        SCOPED_TRACE(caption);
        EXPECT_FALSE(caption.empty());
        EXPECT_LE(images.TextWidth(caption), label.width) << "image " << label.image;
    }
    // These five captions share one width in both languages. That they exist is checked in
    // LanguageFilesHoldEveryKey, as an empty text would pass here.
    for (int n = 1; n <= 5; ++n) {
        for (const app::PreferenceFile* file : {&german, &english}) {
            const std::string caption = file->ReadText("Einstellung" + std::to_string(n), "");
            SCOPED_TRACE(caption);
            EXPECT_LE(images.TextWidth(caption), window::kSettingsLabelWidth);
        }
    }
}

TEST(DataFilesTest, SkinFileHoldsTheDefaultColours)
{
    app::PreferenceFile skin;
    ASSERT_TRUE(skin.Open(kDataFolder + "/skin.ini"));
    // The fallback -1 is no expected value, so an absent key cannot pass, which matters most for
    // the three keys below that must read 0.
    EXPECT_EQ(skin.ReadNumber("rot", -1), 112);
    EXPECT_EQ(skin.ReadNumber("gruen", -1), 166);
    EXPECT_EQ(skin.ReadNumber("blau", -1), 248);
    for (const char* key : {"schrot", "schgruen", "schblau"})
        EXPECT_EQ(skin.ReadNumber(key, -1), 0) << key;
}

}  // namespace

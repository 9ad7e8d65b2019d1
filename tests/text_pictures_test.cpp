// The pictures of text drawn aside at start-up: the same pixels as drawn in place, in their slots
// before the window's gadgets are built, and a program that ends while they are drawn ends cleanly.
#include "program_fixture.h"

#include "app/language_texts.h"
#include "app/numbers.h"
#include "app/skin.h"
#include "toolkit/qt/native_image.h"
#include "window/credits.h"
#include "window/label_images.h"
#include "window/text_pictures.h"

#include <QImage>

#include <vector>

namespace {

class TextPicturesTest : public ProgramFixture {
protected:
    std::vector<platform::ImageId> Slots() const
    {
        std::vector<platform::ImageId> numbers{app::image::kCredits};
        for (const window::LabelImage& label : window::kLabelImages)
            numbers.push_back(label.image);
        return numbers;
    }

    // Deep copies, so that drawing again into the slots cannot change them.
    std::vector<QImage> Pictures()
    {
        std::vector<QImage> pictures;
        for (const platform::ImageId slot : Slots()) {
            const platform::ImageHandle handle = images.Handle(slot);
            pictures.push_back(handle ? handle->image.copy() : QImage());
        }
        return pictures;
    }
};

TEST_F(TextPicturesTest, PicturesDrawnAsideAreThoseDrawnInPlacePixelForPixel)
{
    folder.CopyShippedDataFiles();
    folder.Write("skin.ini", "rot=10\ngruen=120\nblau=30\nschrot=250\nschgruen=240\nschblau=5\n");
    Start();
    // Drawn while the window opened, and in their slots once its gadgets exist.
    EXPECT_FALSE(program.state.textPicturesThread.joinable());
    EXPECT_EQ(program.state.textPictures, nullptr);
    const std::vector<QImage> aside = Pictures();

    window::DrawCreditsImage(program);
    window::DrawLabelImages(program);
    const std::vector<QImage> inPlace = Pictures();
    ASSERT_EQ(aside.size(), inPlace.size());
    for (std::size_t i = 0; i < aside.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(Slots()[i]));
        ASSERT_FALSE(aside[i].isNull());
        EXPECT_EQ(aside[i].size(), inPlace[i].size());
        EXPECT_TRUE(aside[i] == inPlace[i]);
    }
}

TEST_F(TextPicturesTest, TakingThemLeavesTheLastLabelCurrentAsDrawingInPlaceDoes)
{
    folder.CopyShippedDataFiles();
    app::LoadSkinColours(program);
    app::LoadCaptionTexts(program);
    window::StartDrawingTextPictures(program);
    window::TakeTextPictures(program);
    const window::LabelImage& last = window::kLabelImages.back();
    EXPECT_EQ(images.Width(), last.width);
    EXPECT_EQ(images.Height(), last.height);
    window::TakeTextPictures(program);  // nothing left to take
    EXPECT_EQ(images.Width(), last.width);
}

TEST_F(TextPicturesTest, ProgramEndedWhileTheyAreDrawnEndsCleanly)
{
    folder.CopyShippedDataFiles();
    app::LoadSkinColours(program);
    app::LoadCaptionTexts(program);
    window::StartDrawingTextPictures(program);
    EXPECT_THROW(app::EndProgram(program), app::ProgramEnded);
    EXPECT_FALSE(program.state.textPicturesThread.joinable());
}

TEST_F(TextPicturesTest, ProgramGoneWhileTheyAreDrawnWaitsForTheDrawing)
{
    folder.CopyShippedDataFiles();
    app::LoadSkinColours(program);
    app::LoadCaptionTexts(program);
    {
        // A second program whose state goes while its drawing may still run: the thread is
        // joined before the toolkit it draws into is destroyed.
        app::Program second(gadgets, images, colouring);
        second.state.skin = program.state.skin;
        second.state.captionsGerman = program.state.captionsGerman;
        second.state.captionsEnglish = program.state.captionsEnglish;
        window::StartDrawingTextPictures(second);
        EXPECT_TRUE(second.state.textPicturesThread.joinable());
    }
    EXPECT_EQ(images.Handle(app::image::kCredits), nullptr);
}

}  // namespace

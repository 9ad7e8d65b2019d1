#include "interaction/gallery_button.h"

#include "app/language_texts.h"
#include "app/numbers.h"
#include "gallery/engine.h"
#include "gallery/status_text.h"
#include "interaction/picture_list.h"

#include <algorithm>
#include <array>
#include <utility>

namespace interaction {
namespace {

namespace gadget = app::gadget;

// The entries of lists 94 and 95, in order; the fifth picture size is "Orginalgröße".
constexpr std::array<gallery::BoxSize, 4> kPictureSizes = {{{400, 300}, {640, 480}, {800, 600}, {1024, 768}}};
constexpr std::array<gallery::BoxSize, 4> kThumbnailSizes = {{{160, 120}, {120, 90}, {100, 75}, {80, 60}}};

gallery::Language LanguageOf(const app::AppState& state)
{
    return state.language == "english" ? gallery::Language::English : gallery::Language::German;
}

gallery::Rgb RgbOf(platform::ColourValue colour)
{
    return {platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)};
}

void ShowProgress(app::Program& program, int run, gallery::GalleryProgress progress)
{
    if (run != program.state.galleryRunNumber || !program.state.galleryRunning)
        return;
    // Workers report in the order they finish; the bar only moves forward.
    const int shown = std::max(program.gadgets.GetState(gadget::kGalleryProgress), progress.picturesDone);
    program.gadgets.SetState(gadget::kGalleryProgress, shown);
    progress.picturesDone = shown;
    program.gadgets.SetText(gadget::kGalleryStatus, gallery::ProgressText(progress, LanguageOf(program.state)));
}

void FinishRun(app::Program& program, int run, const gallery::GalleryResult& result)
{
    app::AppState& state = program.state;
    if (run != state.galleryRunNumber)
        return;
    if (state.galleryThread.joinable())
        state.galleryThread.join();  // its last act was to post this
    state.galleryRunning = false;
    const gallery::Language language = LanguageOf(state);
    program.gadgets.SetText(gadget::kGalleryStatus, gallery::ResultText(result, language));
    program.gadgets.SetTooltip(gadget::kGalleryStatus, gallery::LeftOutDetails(result, language));
    if (result.stop != gallery::StopReason::None)
        program.gadgets.SetState(gadget::kGalleryProgress, 0);
    program.gadgets.SetText(gadget::kGalleryButton, app::GalleryButtonCaption(state));
}

void StartRun(app::Program& program)
{
    app::AppState& state = program.state;
    gallery::GalleryDescription description = DescribeGallery(program);
    const int count = static_cast<int>(description.pictures.size());
    const int run = ++state.galleryRunNumber;
    state.galleryRunning = true;
    platform::GadgetToolkit& gadgets = program.gadgets;
    gadgets.SetProgressMaximum(gadget::kGalleryProgress, std::max(count, 1));
    gadgets.SetState(gadget::kGalleryProgress, 0);
    gadgets.SetTooltip(gadget::kGalleryStatus, "");
    gadgets.SetText(gadget::kGalleryStatus, gallery::ProgressText({0, count}, description.language));
    gadgets.SetText(gadget::kGalleryButton, app::GalleryButtonCaption(state));

    // The thread reaches the program only through work posted to the GUI thread.
    app::Program* target = &program;
    state.galleryThread = std::jthread([target, run, description = std::move(description)](std::stop_token stop) {
        platform::GadgetToolkit& toolkit = target->gadgets;
        const auto progress = [target, run, &toolkit](const gallery::GalleryProgress& step) {
            toolkit.PostToGuiThread([target, run, step] { ShowProgress(*target, run, step); });
        };
        gallery::GalleryResult result = gallery::MakeGallery(description, progress, stop);
        toolkit.PostToGuiThread([target, run, result = std::move(result)] { FinishRun(*target, run, result); });
    });
}

}  // namespace

gallery::GalleryDescription DescribeGallery(const app::Program& program)
{
    const platform::GadgetToolkit& gadgets = program.gadgets;
    const app::AppState& state = program.state;
    gallery::GalleryDescription description;
    const int rows = gadgets.CountRows(gadget::kPictureList);
    for (int row = 0; row < rows; ++row) {
        std::string path = PathOfRow(program, row);
        if (!path.empty())
            description.pictures.push_back(std::move(path));
    }
    const int pictureEntry = gadgets.GetState(gadget::kPictureSizeList);
    if (pictureEntry >= static_cast<int>(kPictureSizes.size()))
        description.originalSize = true;
    else
        description.pictureSize = kPictureSizes[static_cast<std::size_t>(std::max(pictureEntry, 0))];
    const int thumbnailEntry =
        std::clamp(gadgets.GetState(gadget::kThumbnailSizeList), 0, static_cast<int>(kThumbnailSizes.size()) - 1);
    description.thumbnailSize = kThumbnailSizes[static_cast<std::size_t>(thumbnailEntry)];
    description.columns = gadgets.GetState(gadget::kFirstSpin);
    description.rows = gadgets.GetState(gadget::kSecondSpin);
    description.captions = state.upperOptionSelected == 1;
    description.navigationOnTop = gadgets.GetState(gadget::kPlacementList) != 1;
    description.background = RgbOf(state.backgroundColour);
    description.text = RgbOf(state.textColour);
    description.title = gadgets.GetText(gadget::kTitleField);
    description.description = gadgets.GetText(gadget::kDescriptionField);
    description.target = gadgets.GetText(gadget::kTargetFolderField);
    description.language = LanguageOf(state);
    description.photoDate = state.photoDateShown == 1;
    description.photoDescription = state.photoDescriptionShown == 1;
    description.originalLink = state.originalLinked == 1;
    return description;
}

void PressGalleryButton(app::Program& program)
{
    if (program.state.galleryRunning) {
        // The run stops within half a second; its result then resets the button.
        program.state.galleryThread.request_stop();
        return;
    }
    StartRun(program);
}

}  // namespace interaction

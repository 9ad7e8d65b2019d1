#include "interaction/gallery_button.h"

#include "app/gallery_texts.h"
#include "app/language_texts.h"
#include "app/numbers.h"
#include "gallery/engine.h"
#include "interaction/picture_list.h"
#include "system/desktop_services.h"
#include "toolkit/gadget_toolkit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <utility>

namespace interaction {
namespace {

namespace gadget = app::gadget;
using Clock = std::chrono::steady_clock;
using app::GalleryStatusKind;

// The entries of kPictureSizeList and kThumbnailSizeList, in order; the fifth picture size is "Orginalgröße".
constexpr std::array<gallery::BoxSize, 4> kPictureSizes = {{{400, 300}, {640, 480}, {800, 600}, {1024, 768}}};
// Indexed by the list's entry number, so entry 1 is 120 x 90; reordering the list means reordering
// this too.
constexpr std::array<gallery::BoxSize, 4> kThumbnailSizes = {{{160, 120}, {120, 90}, {100, 75}, {80, 60}}};

// Any language other than "english" counts as German.
gallery::Language LanguageOf(const app::AppState& state)
{
    return state.language == "english" ? gallery::Language::English : gallery::Language::German;
}

gallery::Rgb RgbOf(platform::ColourValue colour)
{
    return {platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)};
}

// What the target field names: the text with "~" and "~/..." standing for the home folder. A path
// that is still not absolute would be taken from the program's working folder, which the user does
// not see, so it is refused: `refusal` says why.
struct Target {
    std::string folder;
    GalleryStatusKind refusal = GalleryStatusKind::Empty;
};

Target ExpandTarget(const std::string& typed)
{
    if (typed.empty() || typed.starts_with('/'))
        return {typed};
    if (typed == "~" || typed.starts_with("~/")) {
        const std::string home = platform::HomeFolder();
        if (home.empty())
            return {{}, GalleryStatusKind::NoHomeFolder};
        return {home + typed.substr(1)};
    }
    return {{}, GalleryStatusKind::RelativeTarget};
}

// Where the gallery writes: the target and its folders of pictures and of thumbnails.
constexpr std::array<const char*, 3> kGalleryFolders = {"", "/pictures", "/thumbs"};

std::string GalleryFolderHolding(const std::string& pictureFolder, const std::string& target)
{
    const std::string base = target.size() > 1 && target.ends_with('/') ? target.substr(0, target.size() - 1) : target;
    for (const char* inside : kGalleryFolders) {
        const std::string written = *inside ? base + inside : target;
        if (platform::IsSameFolder(pictureFolder, written))
            return written;
    }
    return {};
}

// The folder of listed pictures that a gallery into `target` would write into, or "" when there is
// none. A list filled from a folder has that one folder; the rows of a file choice come one folder
// after another, so each folder is looked at once per run of its rows.
std::string PictureFolderIn(const app::Program& program, const std::string& target)
{
    const app::AppState& state = program.state;
    if (program.gadgets.CountRows(gadget::kPictureList) == 0)
        return {};
    if (state.pickMode == 0)
        return GalleryFolderHolding(state.pickedFolder, target);
    if (!state.PickedFiles)
        return {};
    std::string_view checked;
    for (const std::string& path : *state.PickedFiles) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || std::string_view(path).substr(0, slash + 1) == checked)
            continue;
        checked = std::string_view(path).substr(0, slash + 1);
        if (std::string written = GalleryFolderHolding(std::string(checked), target); !written.empty())
            return written;
    }
    return {};
}

void ShowProgress(app::Program& program, int run, gallery::GalleryProgress progress)
{
    app::AppState& state = program.state;
    if (!state.galleryRun.IsNewest(run) || !state.galleryRun.Running())
        return;
    // Workers report in the order they finish; the bar only moves forward.
    const int shown = std::max(program.gadgets.GetState(gadget::kGalleryProgress), progress.picturesDone);
    program.gadgets.SetState(gadget::kGalleryProgress, shown);
    progress.picturesDone = shown;
    // Whatever else the line said meanwhile (the open button's answer), the run's progress follows.
    app::GalleryStatus& status = state.galleryStatus;
    status = {GalleryStatusKind::Progress, progress, -1, {}, state.galleryRunFolder, {}};
    if (shown > 0 && shown < progress.pictureCount) {
        const double spent = std::chrono::duration<double>(Clock::now() - state.galleryStartedAt).count();
        status.secondsLeft = spent / shown * (progress.pictureCount - shown);
    }
    app::ShowGalleryStatus(program);
}

void FinishRun(app::Program& program, int run, const gallery::GalleryResult& result)
{
    app::AppState& state = program.state;
    if (!state.galleryRun.IsNewest(run))
        return;
    state.galleryRun.Finished();  // the thread's last act was to post this
    state.galleryStatus = {GalleryStatusKind::Result, {}, -1, result, state.galleryRunFolder, {}};
    if (result.stop == gallery::StopReason::None)
        state.galleryMadeIn = state.galleryRunFolder;
    else
        program.gadgets.SetState(gadget::kGalleryProgress, 0);
    app::ShowGalleryStatus(program);
    program.gadgets.SetText(gadget::kGalleryButton, app::GalleryButtonCaption(state));
}

void StartRun(app::Program& program, const std::string& folder)
{
    app::AppState& state = program.state;
    gallery::GalleryDescription description = DescribeGallery(program);
    description.target = folder;
    const int count = static_cast<int>(description.pictures.size());
    const int run = state.galleryRun.Begin();
    state.galleryStartedAt = Clock::now();
    state.galleryRunFolder = folder;
    state.galleryStatus = {GalleryStatusKind::Progress, {0, count}, -1, {}, folder, {}};
    platform::GadgetToolkit& gadgets = program.gadgets;
    gadgets.SetProgressMaximum(gadget::kGalleryProgress, std::max(count, 1));
    gadgets.SetState(gadget::kGalleryProgress, 0);
    app::ShowGalleryStatus(program);
    gadgets.SetText(gadget::kGalleryButton, app::GalleryButtonCaption(state));

    // The thread reaches the program only through work posted to the GUI thread.
    app::Program* target = &program;
    state.galleryRun.Attach(std::jthread([target, run, description = std::move(description)](std::stop_token stop) {
        platform::GadgetToolkit& toolkit = target->gadgets;
        const auto progress = [target, run, &toolkit](const gallery::GalleryProgress& step) {
            toolkit.PostToGuiThread([target, run, step] { ShowProgress(*target, run, step); });
        };
        gallery::GalleryResult result = gallery::MakeGallery(description, progress, stop);
        toolkit.PostToGuiThread([target, run, result = std::move(result)] { FinishRun(*target, run, result); });
    }));
}

// Presses closer together than a double-click are one press: a double-click on "Galerie erstellen"
// starts a run and leaves it going, and a double-click on "Abbrechen" does not start a new one.
bool IsSecondClick(const app::AppState& state)
{
    return state.galleryPressTakenAt &&
           Clock::now() - *state.galleryPressTakenAt < std::chrono::milliseconds(platform::DoubleClickInterval());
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
    description.photoDate = state.photoDateShown;
    description.photoDescription = state.photoDescriptionShown;
    description.originalLink = state.originalLinked;
    description.workers = state.galleryWorkers;
    description.pictureQuality = state.pictureQuality;
    description.thumbnailQuality = state.thumbnailQuality;
    return description;
}

void PressGalleryButton(app::Program& program)
{
    app::AppState& state = program.state;
    if (IsSecondClick(state))
        return;
    if (state.galleryRun.Running()) {
        // The run stops within half a second; its result then resets the button.
        state.galleryRun.RequestStop();
    } else {
        const std::string typed = program.gadgets.GetText(gadget::kTargetFolderField);
        const Target target = ExpandTarget(typed);
        if (target.refusal != GalleryStatusKind::Empty) {
            state.galleryStatus = {target.refusal, {}, -1, {}, {}, typed};
            app::ShowGalleryStatus(program);
            return;
        }
        StartRun(program, target.folder);
    }
    // Taken after the work of the press, so that a second click that waited for it still counts as
    // part of the double-click.
    state.galleryPressTakenAt = Clock::now();
}

std::string TargetFolderOf(const std::string& typed) { return ExpandTarget(typed).folder; }

void NoteGalleryTarget(app::Program& program)
{
    app::AppState& state = program.state;
    if (state.galleryRun.Running())
        return;
    const Target target = ExpandTarget(program.gadgets.GetText(gadget::kTargetFolderField));
    const std::string folder = target.folder.empty() ? std::string() : PictureFolderIn(program, target.folder);
    app::GalleryStatus& status = state.galleryStatus;
    if (!folder.empty()) {
        status = {GalleryStatusKind::PictureFolder, {}, -1, {}, folder, {}};
        app::ShowGalleryStatus(program);
    } else if (status.kind == GalleryStatusKind::PictureFolder) {
        status = {};
        app::ShowGalleryStatus(program);
    }
}

void OpenGallery(app::Program& program)
{
    app::AppState& state = program.state;
    if (state.galleryMadeIn.empty())
        return;
    const std::string index =
        state.galleryMadeIn.ends_with('/') ? state.galleryMadeIn + "index.html" : state.galleryMadeIn + "/index.html";
    if (platform::OpenInBrowser(index))
        return;
    state.galleryStatus = {GalleryStatusKind::BrowserFailed, {}, -1, {}, state.galleryMadeIn, {}};
    app::ShowGalleryStatus(program);
}

}  // namespace interaction

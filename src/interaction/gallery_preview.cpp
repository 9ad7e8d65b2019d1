/*
 * Holds a gallery made in memory and the web view that draws it, both in the program's state and
 * both absent until the preview tab is first shown. A tab event opens them if need be, then
 * compares a fresh gallery description with the last one shown, and only a difference makes a page
 * load again. Other gadget events go through the same comparison but do not open anything. The
 * look switches change flags in the state, which hold even while there is no view, and pass them
 * on.
 */
#include "interaction/gallery_preview.h"

#include "app/numbers.h"
#include "interaction/gallery_button.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/image_toolkit.h"

namespace interaction {
using platform::GadgetId;

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

constexpr int kPreviewTab = 2;

bool PreviewTabShown(const app::Program& program)
{
    return program.gadgets.CurrentTab(gadget::kTabPanel) == kPreviewTab;
}

void ShowMark(app::Program& program, GadgetId mark, bool chosen)
{
    program.gadgets.SetImage(mark, program.images.Handle(chosen ? image::kMarkChosen : image::kMarkEmpty));
    program.gadgets.ExposeAsOption(mark, chosen);
}

void ApplyLook(app::Program& program)
{
    app::AppState& state = program.state;
    ShowMark(program, gadget::kDesktopLookMark, !state.previewOnPhone);
    ShowMark(program, gadget::kPhoneLookMark, state.previewOnPhone);
    ShowMark(program, gadget::kDoubleDensityMark, state.previewDoubleDensity);
    // Without a view only the marks change. OpenPreview calls this again once the view exists, so
    // a look chosen before then still takes effect.
    if (state.webPreview)
        state.webPreview->SetLook(state.previewOnPhone ? platform::WebLook::Phone : platform::WebLook::Desktop,
                                  state.previewDoubleDensity);
}

// The web view and the gallery it shows; false, with the reason on line 197, when the web engine
// cannot be loaded.
bool OpenPreview(app::Program& program)
{
    app::AppState& state = program.state;
    if (state.webPreview)
        return true;
    auto gallery = std::make_unique<gallery::LivePreview>();
    auto view = std::make_unique<platform::WebPreview>(program.gadgets);
    // The lambda keeps a plain pointer to the gallery. It stays valid when the unique_ptr is moved
    // into the state below, since the object itself does not move, but the gallery must outlive
    // every fetch of the view.
    const auto source = [made = gallery.get()](const std::string& path) -> std::optional<platform::WebContent> {
        std::optional<gallery::PreviewFile> file = made->Fetch(path);
        if (!file)
            return std::nullopt;
        return platform::WebContent{std::move(file->type), std::move(file->bytes)};
    };
    if (!view->Open(gadget::kGalleryPreviewPage, source)) {
        const bool english = state.language == "english";
        program.gadgets.SetText(
            gadget::kGalleryPreviewStatus,
            (english ? "No preview without Qt WebEngine: " : "Keine Vorschau ohne Qt WebEngine: ") + view->Error());
        return false;
    }
    program.gadgets.SetText(gadget::kGalleryPreviewStatus, "");
    state.livePreview = std::move(gallery);
    state.webPreview = std::move(view);
    // With no description on record, BringUpToDate takes its next call as the first and loads the
    // index page.
    state.previewDescription.reset();
    ApplyLook(program);
    return true;
}

void BringUpToDate(app::Program& program)
{
    app::AppState& state = program.state;
    if (!state.webPreview)
        return;
    gallery::GalleryDescription description = DescribeGallery(program);
    description.target.clear();  // not part of what the pages show
    if (state.previewDescription == description)
        return;
    const bool first = !state.previewDescription;
    // The gallery learns the new description before HasPage is asked, so the answer is about the
    // changed gallery.
    state.livePreview->SetDescription(description);
    state.previewDescription = std::move(description);
    // A page that the changed gallery no longer has (its picture left the list, fewer index pages)
    // gives way to the first index page.
    if (first || !state.livePreview->HasPage(state.webPreview->ShownPath()))
        state.webPreview->ShowPage("index.html");
    else
        state.webPreview->Reload();
}

}  // namespace

void ShowGalleryPreviewTab(app::Program& program)
{
    if (PreviewTabShown(program) && OpenPreview(program))
        BringUpToDate(program);
}

void FollowGallerySettings(app::Program& program)
{
    // Testing webPreview here keeps an ordinary gadget event from starting the web engine; that is
    // left to ShowGalleryPreviewTab.
    if (program.state.webPreview && PreviewTabShown(program))
        BringUpToDate(program);
}

void SelectDesktopLook(app::Program& program)
{
    program.state.previewOnPhone = false;
    ApplyLook(program);
}

void SelectPhoneLook(app::Program& program)
{
    program.state.previewOnPhone = true;
    ApplyLook(program);
}

void ToggleDoubleDensity(app::Program& program)
{
    program.state.previewDoubleDensity = !program.state.previewDoubleDensity;
    ApplyLook(program);
}

}  // namespace interaction

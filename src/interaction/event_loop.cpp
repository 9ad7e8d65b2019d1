#include "interaction/event_loop.h"

#include "app/language_switch.h"
#include "app/numbers.h"
#include "interaction/design_controls.h"
#include "interaction/gallery_button.h"
#include "interaction/gallery_preview.h"
#include "interaction/picture_list.h"
#include "interaction/preview.h"
#include "interaction/program_settings.h"
#include "interaction/upload_button.h"
#include "toolkit/gadget_toolkit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace interaction {
using platform::GadgetId;
using platform::ImageId;

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

// One button in one language. The flag is a pointer to member, so the constant table can name a
// field of a state that exists only at run time.
struct HoverFace {
    std::string_view language;
    GadgetId gadget;
    int app::AppState::*plainFlag;
    ImageId plainFace;
    ImageId hoverFace;
    // In English the hover face is set again on every pass while the cursor is over the button.
    bool setAgainWhileOver;
};

// The German and English rows of a button share its flag; HoverStep therefore lets only the row of
// the current language touch it.
constexpr std::array<HoverFace, 4> kHoverFaces = {{
    {"german", gadget::kPicturesButton, &app::AppState::picturesButtonPlain, image::kPicturesGerman,
     image::kPicturesGermanHover, false},
    {"german", gadget::kFolderButton, &app::AppState::folderButtonPlain, image::kFolderGerman,
     image::kFolderGermanHover, false},
    {"english", gadget::kPicturesButton, &app::AppState::picturesButtonPlain, image::kPicturesEnglish,
     image::kPicturesEnglishHover, true},
    {"english", gadget::kFolderButton, &app::AppState::folderButtonPlain, image::kFolderEnglish,
     image::kFolderEnglishHover, true},
}};

// A plain function pointer keeps the table constant. The spins use lambdas without captures
// because RefreshSpinText also needs the gadget's number.
struct Handler {
    GadgetId gadget;
    void (*run)(app::Program&);
};

// After these the gallery's status line says whether the gallery would go in among the listed
// pictures.
template <void (*Run)(app::Program&)>
void ThenNoteTarget(app::Program& program)
{
    Run(program);
    NoteGalleryTarget(program);
}

// An event of the picture list is a change the user asked for, or else a selection to preview.
void ChangeOrPreviewPictureList(app::Program& program)
{
    if (EditPictureList(program) == ListEdit::Changed)
        NoteGalleryTarget(program);
    ShowPreview(program);
}

// Compared in this order; the first match runs.
constexpr std::array<Handler, 28> kDispatchTable = {{
    {gadget::kGermanFlag, app::SwitchToGerman},
    {gadget::kPicturesButton, ThenNoteTarget<PickFiles>},
    {gadget::kEnglishFlag, app::SwitchToEnglish},
    {gadget::kUpperOption, SelectUpperOption},
    {gadget::kLowerOption, SelectLowerOption},
    {gadget::kFolderButton, ThenNoteTarget<PickFolder>},
    {gadget::kPictureList, ChangeOrPreviewPictureList},
    {gadget::kTargetFolderButton, ThenNoteTarget<PickTargetFolder>},
    {gadget::kFirstSpin, [](app::Program& program) { RefreshSpinText(program, gadget::kFirstSpin); }},
    {gadget::kSecondSpin, [](app::Program& program) { RefreshSpinText(program, gadget::kSecondSpin); }},
    {gadget::kFirstSwatch, PickFirstColour},
    {gadget::kSecondSwatch, PickSecondColour},
    {gadget::kGalleryButton, PressGalleryButton},
    {gadget::kGalleryOpenButton, OpenGallery},
    {gadget::kTargetFolderField, NoteGalleryTarget},
    {gadget::kUploadButton, PressUploadButton},
    {gadget::kUploadOpenButton, OpenPublishedGallery},
    {gadget::kPhotoDateMark, TogglePhotoDate},
    {gadget::kPhotoDescriptionMark, TogglePhotoDescription},
    {gadget::kOriginalLinkMark, ToggleOriginalLink},
    {gadget::kRememberSettingsMark, ToggleRememberSettings},
    {gadget::kRememberListMark, ToggleRememberList},
    {gadget::kWorkersSpin, TakeWorkers},
    {gadget::kPictureQualitySpin, TakePictureQuality},
    {gadget::kThumbnailQualitySpin, TakeThumbnailQuality},
    {gadget::kDesktopLookMark, SelectDesktopLook},
    {gadget::kPhoneLookMark, SelectPhoneLook},
    {gadget::kDoubleDensityMark, ToggleDoubleDensity},
}};
// The table holds no handler of the tab panel (see Dispatch).
static_assert(std::ranges::none_of(kDispatchTable,
                                   [](const Handler& handler) { return handler.gadget == gadget::kTabPanel; }));
}  // namespace

// The existence test comes first, so a missing gadget is never asked for its rectangle.
int IsMouseOverGadget(const app::Program& program, GadgetId id)
{
    if (!program.gadgets.Exists(id))
        return 0;
    return platform::Contains(program.gadgets.ScreenRectOf(id), program.gadgets.CursorPosition()) ? 1 : 0;
}

// In German, entering sets the hover face and turns the flag from 1 to 0, staying changes nothing,
// and leaving sets the plain face and the flag back to 1. In English, staying sets the hover face
// again each time.
void HoverStep(app::Program& program)
{
    for (const HoverFace& face : kHoverFaces) {
        int& plain = program.state.*face.plainFlag;
        const bool inLanguage = program.state.language == face.language;
        if (IsMouseOverGadget(program, face.gadget) && inLanguage) {
            if (plain == 1 || face.setAgainWhileOver) {
                program.gadgets.SetImage(face.gadget, program.images.Handle(face.hoverFace));
                plain = 0;
            }
        } else if (plain == 0 && inLanguage) {
            program.gadgets.SetImage(face.gadget, program.images.Handle(face.plainFace));
            plain = 1;
        }
    }
}

void Dispatch(app::Program& program, GadgetId id)
{
    // The tab panel has no handler of the table; the user's change of its page (a click, or the
    // keyboard) only brings the gallery preview up when the preview's tab is the one shown now.
    if (id == gadget::kTabPanel) {
        ShowGalleryPreviewTab(program);
        return;
    }
    for (const Handler& handler : kDispatchTable) {
        if (handler.gadget == id) {
            handler.run(program);
            return;
        }
    }
}

bool HandleEvent(app::Program& program, int code)
{
    // The worker's note is no message of the window: it ends no pass and takes no hover step.
    if (code == app::kPreviewReadyEvent) {
        ShowDecodedPreview(program);
        return true;
    }
    HoverStep(program);
    if (code == platform::kGadgetEvent) {
        Dispatch(program, program.gadgets.LastGadget());
        NoteSettingsChange(program);
        FollowGallerySettings(program);
    }
    return code != platform::kCloseRequest;
}

void RunEventLoop(app::Program& program)
{
    // The body is empty because waiting and handling both happen in the condition.
    while (HandleEvent(program, program.gadgets.WaitForEvent())) {
    }
}

}  // namespace interaction

/*
 * Builds the main window from a table. The small constexpr functions each make one BuildStep,
 * kBuildSteps lists them in creation order, and Run carries them out one by one, handing the
 * Create steps on to Create. Order matters throughout: a container or tab page becomes the parent
 * of what follows until its End, and a step that names a gadget comes after the step that creates
 * it. OpenMainWindow frames this work: it has the pictures of text drawn aside while the window
 * opens, takes them over before the first step runs, and finishes with tab order, accessible names
 * and list editing.
 */
#include "window/window_builder.h"

#include "app/accessible_names.h"
#include "app/language_texts.h"
#include "app/numbers.h"
#include "system/threads.h"
#include "toolkit/gadget_toolkit.h"
#include "window/text_pictures.h"

#include <array>

namespace window {
using platform::GadgetId;
using platform::ImageId;

namespace {

using namespace app::gadget;
namespace image = app::image;
namespace label = app::label;
using platform::GadgetKind;

// clang-format off
enum class Op {
    // Run has one case for each of these; a new kind of step needs an enumerator here, a case
    // there and usually a small function below that fills in its fields.
    Create,        // a gadget of `kind` at x, y with width and height; `text` or `image` as content
    AddTab,        // a tab titled `text` on panel `id`; its page becomes the current parent
    EndContainer,  // back to the enclosing parent (after the last page: ends the panel)
    Tooltip,       // `text` on gadget `id`
    Column,        // column `x` titled `text`, `width` wide, on report list `id`
    FlatLook,
    Value,         // spin `id` gets the value `x`
    Text,
    Entry,         // drop-down list `id` gets the entry `text` at its end
    Select,        // drop-down list `id` selects entry `x`
    Disable,       // gadget `id` is greyed and takes no input
    SecretEcho,    // text field `id` shows what is typed as dots
};
// clang-format on

struct BuildStep {
    // Decides which of the other fields Run reads; the rest keep their defaults and are ignored.
    // The functions below fill the fields by position, so a field added or moved here shifts their
    // values.
    Op op;
    GadgetId id = 0;
    GadgetKind kind = GadgetKind::Container;
    int x = 0, y = 0, width = 0, height = 0;
    const char* text = "";
    // A slot number, not a handle, since the table is constant and handles exist only at run time.
    // 0 stands for no image, so slot 0 cannot be used in the table.
    ImageId image = 0;
    int maximum = 8;  // of a spin, from 1; kUpToCores: the number of cores
};

// Can serve as a marker because a spin starts at 1 and 0 is therefore no usable maximum. Create
// replaces it with the processor count, which a constant table cannot hold.
constexpr int kUpToCores = 0;

// Leaves `maximum` at its default, so a spin made this way, such as kFirstSpin, runs from 1 to 8.
// Use MakeSpin for another upper end.
constexpr BuildStep Make(GadgetKind kind, GadgetId id, int x, int y, int width, int height, const char* text = "")
{
    return {Op::Create, id, kind, x, y, width, height, text, 0};
}
// For Image and ImageButton steps, the two kinds for which Create uses the picture.
constexpr BuildStep MakeImage(GadgetKind kind, GadgetId id, int x, int y, int width, int height, ImageId picture)
{
    return {Op::Create, id, kind, x, y, width, height, "", picture};
}
// The minimum is not a parameter: Create gives every spin 1 as its lower end. A maximum of 100, as
// for the two quality spins, gives 1 to 100.
constexpr BuildStep MakeSpin(GadgetId id, int x, int y, int width, int height, int maximum)
{
    return {Op::Create, id, GadgetKind::Spin, x, y, width, height, "", 0, maximum};
}
// A label gadget, created showing its caption in German.
constexpr BuildStep MakeLabel(app::LabelGadget label, int x, int y, int width, int height)
{
    // The LabelGadget pairs the gadget with its caption number, so one argument settles both the
    // id and the picture.
    return MakeImage(GadgetKind::Image, label.gadget, x, y, width, height, image::GermanLabel(label.caption));
}
// An upload tab label, created showing its caption in German.
constexpr BuildStep MakeUploadLabel(app::LabelGadget label, int x, int y)
{
    // The 120 here is only the size at creation; the picture is kUploadLabelWidth, 125 pixels,
    // wide and the gadget takes that size.
    return MakeImage(GadgetKind::Image, label.gadget, x, y, 120, 15, image::GermanUploadLabel(label.caption));
}
constexpr BuildStep Secret(GadgetId id) { return {Op::SecretEcho, id}; }
// The empty kind is never read, as Run looks at `kind` only for Create steps. Pages need no End of
// their own: the next Tab step starts the next page of the same panel.
constexpr BuildStep Tab(const char* title) { return {Op::AddTab, kTabPanel, {}, 0, 0, 0, 0, title, 0}; }
// Each container in the table needs exactly one of these, even an empty one such as kPreviewPane;
// frames take none. One too few would put the following gadgets inside the wrong parent, and one
// too many would close the parent early.
constexpr BuildStep End() { return {Op::EndContainer}; }
constexpr BuildStep Tooltip(GadgetId id, const char* text) { return {Op::Tooltip, id, {}, 0, 0, 0, 0, text, 0}; }
constexpr BuildStep Column(GadgetId id, int index, const char* title, int width)
{
    // The index travels in `x`. It starts at 1 in the table because column 0 comes with the list
    // itself. The columns take 170 + 60 + 50 + 50 = 330 of the list's 345 pixels.
    return {Op::Column, id, {}, index, 0, width, 0, title, 0};
}
// Works by id and not by the current parent, which is why the table can flatten kPictureList while
// it is already filling another container.
constexpr BuildStep Flat(GadgetId id) { return {Op::FlatLook, id}; }
// The value travels in `x`. The table follows it with a Text step showing the same number, so the
// two have to be changed together.
constexpr BuildStep Value(GadgetId id, int value) { return {Op::Value, id, {}, value}; }
constexpr BuildStep Text(GadgetId id, const char* text) { return {Op::Text, id, {}, 0, 0, 0, 0, text, 0}; }
// Entries are appended, so the order of these steps is the order in the list and fixes the index
// that Select uses.
constexpr BuildStep Entry(GadgetId id, const char* text) { return {Op::Entry, id, {}, 0, 0, 0, 0, text, 0}; }
// The index counts from 0 and travels in `x`. The step comes after the list's Entry steps, so that
// the entry it picks exists: 0 on kPictureSizeList is "400pixel*300pixel".
constexpr BuildStep Select(GadgetId id, int index) { return {Op::Select, id, {}, index}; }
constexpr BuildStep Disable(GadgetId id) { return {Op::Disable, id}; }

// The picture list is created together with its first column.
constexpr int kFileNameColumnWidth = 170;

// Short names for the gadget kinds, which keep each row of the table on one line.
constexpr GadgetKind kTabs = GadgetKind::TabPanel;
constexpr GadgetKind kBox = GadgetKind::Container;
constexpr GadgetKind kFrame = GadgetKind::Frame;
constexpr GadgetKind kImage = GadgetKind::Image;
constexpr GadgetKind kImageButton = GadgetKind::ImageButton;
constexpr GadgetKind kList = GadgetKind::ReportList;
constexpr GadgetKind kField = GadgetKind::TextField;
constexpr GadgetKind kLines = GadgetKind::MultiLineTextField;
constexpr GadgetKind kButton = GadgetKind::PushButton;
constexpr GadgetKind kDropDown = GadgetKind::DropDownList;
constexpr GadgetKind kSpin = GadgetKind::Spin;
constexpr GadgetKind kProgress = GadgetKind::ProgressBar;
constexpr GadgetKind kTextLine = GadgetKind::TextLine;

// The whole window in creation order. Image gadgets are created with the sizes below and then take
// the size of their image.
// clang-format off
constexpr auto kBuildSteps = std::to_array<BuildStep>({
    Make(kTabs, kTabPanel, 0, 0, 780, 648),
    Tab("Grundeinstellungen"),
    Make(kBox, kListContainer, 10, 10, 370, 315),
        MakeLabel(label::kLanguage, 10, 20, 56, 15),
        MakeImage(kImageButton, kGermanFlag, 80, 20, 22, 16, image::kGermanFlag),
        Tooltip(kGermanFlag, "German"),
        MakeImage(kImageButton, kEnglishFlag, 105, 20, 22, 16, image::kEnglishFlag),
        Tooltip(kEnglishFlag, "English"),
        Make(kList, kPictureList, 10, 50, 345, 210, "Dateiname"),
        Column(kPictureList, 1, "KB", 60),
        Column(kPictureList, 2, "Breite", 50),
        Column(kPictureList, 3, "Höhe", 50),
        MakeImage(kImageButton, kPicturesButton, 140, 275, 82, 34, image::kPicturesGerman),
        MakeImage(kImageButton, kFolderButton, 235, 275, 122, 34, image::kFolderGerman),
    End(),
    Make(kFrame, kRightFrame, 390, -10, 450, 650),
    Make(kFrame, kLowerFrame, -10, 325, 790, 650),
    Make(kBox, kOptionsContainer, 10, 340, 370, 275),
        MakeLabel(label::kGalleryTitle, 40, 13, 100, 20),
        MakeLabel(label::kDescription, 40, 43, 100, 20),
        MakeLabel(label::kThumbnailCaptions, 140, 125, 172, 20),
        MakeLabel(label::kWithNames, 160, 150, 172, 20),
        MakeLabel(label::kWithoutCaptions, 160, 170, 172, 20),
        MakeImage(kImageButton, kUpperOption, 140, 150, 14, 14, image::kMarkEmpty),
        MakeImage(kImageButton, kLowerOption, 140, 170, 14, 14, image::kMarkChosen),
        Flat(kUpperOption),
        Flat(kLowerOption),
        Flat(kPictureList),
        MakeLabel(label::kPerPage, 160, 190, 170, 14),
        MakeLabel(label::kColumns, 140, 215, 170, 14),
        MakeLabel(label::kRows, 240, 215, 170, 14),
        Make(kSpin, kFirstSpin, 178, 215, 40, 17),
        Make(kSpin, kSecondSpin, 285, 215, 40, 17),
        Value(kFirstSpin, 4),
        Text(kFirstSpin, "4"),
        Value(kSecondSpin, 4),
        Text(kSecondSpin, "4"),
        Make(kField, kTitleField, 140, 13, 150, 20),
        Make(kLines, kDescriptionField, 140, 43, 150, 70),
    End(),
    Make(kBox, kPreviewContainer, 400, 10, 370, 315),
        Make(kBox, kPreviewPane, 60, 20, 250, 200),
        End(),
        Make(kButton, kEditButton, 150, 225, 80, 20, "Bearbeiten"),
    End(),
    Make(kBox, kSizesContainer, 400, 340, 370, 275),
        Make(kDropDown, kPictureSizeList, 200, 80, 150, 100),
        Entry(kPictureSizeList, "400pixel*300pixel"),
        Entry(kPictureSizeList, "640pixel*480pixel"),
        Entry(kPictureSizeList, "800pixel*600pixel"),
        Entry(kPictureSizeList, "1024pixel*768pixel"),
        Entry(kPictureSizeList, "Orginalgröße"),
        Select(kPictureSizeList, 0),
        Make(kDropDown, kThumbnailSizeList, 200, 105, 150, 100),
        Entry(kThumbnailSizeList, "160pixel*120pixel"),
        Entry(kThumbnailSizeList, "120pixel*90pixel"),
        Entry(kThumbnailSizeList, "100pixel*75pixel"),
        Entry(kThumbnailSizeList, "80pixel*60pixel"),
        Select(kThumbnailSizeList, 0),
        Make(kDropDown, kPlacementList, 200, 130, 150, 100),
        Entry(kPlacementList, "Oben"),
        Entry(kPlacementList, "Unten"),
        Select(kPlacementList, 0),
        MakeLabel(label::kPictureSize, 27, 80, 0, 0),
        MakeLabel(label::kThumbnailSize, 27, 105, 0, 0),
        MakeLabel(label::kPlacement, 27, 130, 0, 0),
        MakeLabel(label::kBackgroundColour, 220, 160, 172, 20),
        MakeLabel(label::kTextColour, 220, 180, 172, 20),
        Make(kButton, kFirstSwatch, 200, 160, 14, 14),
        Make(kButton, kSecondSwatch, 200, 180, 14, 14),
    End(),
    Tab("Design"),
    Make(kBox, kDesignUpperContainer, 10, 10, 755, 300),
        MakeImage(kImage, kPageOptionsHeading, 20, 20, 0, 0, image::GermanDesignLabel(1)),
        MakeImage(kImageButton, kPhotoDateMark, 20, 50, 14, 14, image::kMarkEmpty),
        MakeImage(kImageButton, kPhotoDescriptionMark, 20, 75, 14, 14, image::kMarkEmpty),
        MakeImage(kImageButton, kOriginalLinkMark, 20, 100, 14, 14, image::kMarkEmpty),
        Flat(kPhotoDateMark),
        Flat(kPhotoDescriptionMark),
        Flat(kOriginalLinkMark),
        MakeImage(kImage, kPhotoDateLabel, 40, 50, 0, 0, image::GermanDesignLabel(2)),
        MakeImage(kImage, kPhotoDescriptionLabel, 40, 75, 0, 0, image::GermanDesignLabel(3)),
        MakeImage(kImage, kOriginalLinkLabel, 40, 100, 0, 0, image::GermanDesignLabel(4)),
    End(),
    Make(kBox, kDesignLowerContainer, 10, 320, 755, 295),
    End(),
    Tab("Vorschau"),
    Make(kBox, kGalleryPreviewContainer, 10, 10, 760, 605),
        MakeImage(kImageButton, kDesktopLookMark, 10, 9, 14, 14, image::kMarkChosen),
        MakeImage(kImageButton, kPhoneLookMark, 150, 9, 14, 14, image::kMarkEmpty),
        MakeImage(kImageButton, kDoubleDensityMark, 310, 9, 14, 14, image::kMarkEmpty),
        Flat(kDesktopLookMark),
        Flat(kPhoneLookMark),
        Flat(kDoubleDensityMark),
        MakeImage(kImage, kDesktopLookLabel, 30, 9, 0, 0, image::GermanPreviewLabel(1)),
        MakeImage(kImage, kPhoneLookLabel, 170, 9, 0, 0, image::GermanPreviewLabel(2)),
        MakeImage(kImage, kDoubleDensityLabel, 330, 9, 0, 0, image::GermanPreviewLabel(3)),
        Make(kTextLine, kGalleryPreviewStatus, 480, 6, 270, 20),
        Make(kBox, kGalleryPreviewPage, 4, 30, 750, 569),
        End(),
    End(),
    Tab("Gallery-Upload"),
    Make(kBox, kUploadContainer, 10, 10, 760, 605),
        MakeUploadLabel(app::upload_label::kAddress, 40, 40),
        Make(kField, kUploadAddressField, 170, 40, 420, 20),
        MakeUploadLabel(app::upload_label::kPublicAddress, 40, 70),
        Make(kField, kUploadPublicField, 170, 70, 420, 20),
        MakeUploadLabel(app::upload_label::kKey, 40, 100),
        Make(kField, kUploadKeyField, 170, 100, 420, 20),
        MakeUploadLabel(app::upload_label::kPassword, 40, 130),
        Make(kField, kUploadPasswordField, 170, 130, 200, 20),
        Secret(kUploadPasswordField),
        Make(kButton, kUploadButton, 170, 170, 150, 24, "Hochladen"),
        Make(kButton, kUploadOpenButton, 330, 170, 150, 24, "Online öffnen"),
        Disable(kUploadOpenButton),  // until a gallery has been uploaded with its public address
        Make(kProgress, kUploadProgress, 170, 204, 450, 16),
        Make(kTextLine, kUploadStatus, 170, 226, 580, 20),
    End(),
    Tab("Gallery-Erstellen"),
    Make(kBox, kTargetContainer, 10, 10, 760, 605),
        MakeLabel(label::kTargetFolder, 40, 126, 100, 20),
        Make(kField, kTargetFolderField, 140, 126, 150, 20),
        Make(kButton, kTargetFolderButton, 300, 126, 25, 20, "..."),
        Make(kButton, kGalleryButton, 140, 166, 150, 24, "Galerie erstellen"),
        Make(kButton, kGalleryOpenButton, 300, 166, 150, 24, "Galerie öffnen"),
        Disable(kGalleryOpenButton),  // until a gallery has been made
        Make(kProgress, kGalleryProgress, 140, 200, 450, 16),
        Make(kTextLine, kGalleryStatus, 140, 222, 600, 20),
    End(),
    Tab("Programm-Einstellungen"),
    Make(kBox, kProgramSettingsContainer, 10, 10, 760, 605),
        MakeImage(kImageButton, kRememberSettingsMark, 40, 30, 14, 14, image::kMarkEmpty),
        Flat(kRememberSettingsMark),
        MakeImage(kImage, kRememberSettingsLabel, 60, 29, 0, 0, image::GermanSettingsLabel(1)),
        MakeImage(kImageButton, kRememberListMark, 40, 55, 14, 14, image::kMarkEmpty),
        Flat(kRememberListMark),
        MakeImage(kImage, kRememberListLabel, 60, 54, 0, 0, image::GermanSettingsLabel(2)),
        MakeImage(kImage, kWorkersLabel, 40, 95, 0, 0, image::GermanSettingsLabel(3)),
        MakeSpin(kWorkersSpin, 280, 94, 40, 17, kUpToCores),
        MakeImage(kImage, kPictureQualityLabel, 40, 120, 0, 0, image::GermanSettingsLabel(4)),
        MakeSpin(kPictureQualitySpin, 280, 119, 40, 17, 100),
        MakeImage(kImage, kThumbnailQualityLabel, 40, 145, 0, 0, image::GermanSettingsLabel(5)),
        MakeSpin(kThumbnailQualitySpin, 280, 144, 40, 17, 100),
        Make(kTextLine, kProgramSettingsStatus, 40, 180, 700, 20),
    End(),
    Tab("Info!"),
    Make(kBox, kCreditsContainer, 10, 10, 755, 605),
        MakeImage(kImage, kCredits, 277, -360, 200, 390, image::kCredits),
    End(),
    End(),
});
// clang-format on

void Create(app::Program& program, const BuildStep& step)
{
    // Creates the gadget of one Create step inside whatever parent is current at that moment.
    platform::GadgetToolkit& gadgets = program.gadgets;
    const platform::GadgetRect rect{step.x, step.y, step.width, step.height};
    // The handle is looked up only now, so the slot has to be filled before the step runs. For the
    // pictures of text that means after TakeTextPictures. Steps without an image get a null
    // handle, which the kinds other than Image and ImageButton do not use.
    const platform::ImageHandle picture = step.image ? program.images.Handle(step.image) : nullptr;
    switch (step.kind) {
    case GadgetKind::TabPanel:
        gadgets.CreateTabPanel(step.id, rect);
        break;
    case GadgetKind::Container:
        // Becomes the current parent, so the steps that follow build inside it until the matching
        // EndContainer.
        gadgets.CreateContainer(step.id, rect);
        break;
    case GadgetKind::Frame:
        gadgets.CreateFrame(step.id, rect, step.text);
        break;
    case GadgetKind::Image:
        gadgets.CreateImage(step.id, rect, picture);
        break;
    case GadgetKind::ImageButton:
        gadgets.CreateImageButton(step.id, rect, picture);
        break;
    case GadgetKind::ReportList:
        // The text is the title of the first column here, not a content of the list; its width
        // comes from the constant because the step's own width is that of the whole list.
        gadgets.CreateReportList(step.id, rect, step.text, kFileNameColumnWidth);
        break;
    case GadgetKind::TextField:
        gadgets.CreateTextField(step.id, rect, step.text);
        break;
    case GadgetKind::MultiLineTextField:
        gadgets.CreateMultiLineTextField(step.id, rect, step.text);
        break;
    case GadgetKind::PushButton:
        gadgets.CreatePushButton(step.id, rect, step.text);
        break;
    case GadgetKind::DropDownList:
        gadgets.CreateDropDownList(step.id, rect);
        break;
    case GadgetKind::Spin:
        // The marker is resolved here: on a machine where ProcessorCount gives 12, kWorkersSpin
        // runs from 1 to 12. Any other maximum is passed on as it stands.
        gadgets.CreateSpin(step.id, rect, 1, step.maximum == kUpToCores ? platform::ProcessorCount() : step.maximum);
        break;
    case GadgetKind::ProgressBar:
        gadgets.CreateProgressBar(step.id, rect, 0);
        break;
    case GadgetKind::TextLine:
        gadgets.CreateTextLine(step.id, rect, step.text);
        break;
    }
}

// Carries out one step. Apart from Create, AddTab and EndContainer, the steps change a gadget that
// exists already and leave the current parent alone.
void Run(app::Program& program, const BuildStep& step)
{
    platform::GadgetToolkit& gadgets = program.gadgets;
    // There is no default case, so an Op without a case would be passed over in silence at run
    // time.
    switch (step.op) {
    case Op::Create:
        Create(program, step);
        break;
    case Op::AddTab:
        gadgets.AddTab(step.id, step.text);
        break;
    case Op::EndContainer:
        gadgets.EndContainer();
        break;
    case Op::Tooltip:
        gadgets.SetTooltip(step.id, step.text);
        break;
    case Op::Column:
        gadgets.AddColumn(step.id, step.x, step.text, step.width);
        break;
    case Op::FlatLook:
        gadgets.SetFlatLook(step.id);
        break;
    case Op::Value:
    case Op::Select:
        // One call serves both: for a spin the state is its value, for a drop-down list the index
        // of the chosen entry.
        gadgets.SetState(step.id, step.x);
        break;
    case Op::Text:
        gadgets.SetText(step.id, step.text);
        break;
    case Op::Entry:
        gadgets.AddItem(step.id, step.text);
        break;
    case Op::Disable:
        // The table can only disable. The two buttons greyed this way have to be enabled from
        // elsewhere once there is something to open.
        gadgets.SetEnabled(step.id, false);
        break;
    case Op::SecretEcho:
        gadgets.SetSecretEcho(step.id);
        break;
    }
}

}  // namespace

// Expects the program's other pictures, such as the window icon, flags and marks, to be in their
// slots already, as only the pictures of text are made from here.
void OpenMainWindow(app::Program& program)
{
    platform::WindowProperties properties;
    properties.clientWidth = kClientWidth;
    properties.clientHeight = kClientHeight;
    properties.title = kWindowTitle;
    properties.icon = program.images.Handle(app::image::kWindowIcon);
    // The pictures of text are drawn aside while the window is made and shown, and the gadgets that
    // show them are built while the window manager frames the window. The window is first painted
    // from the event loop, once it is built and coloured: the first frame drawn is the finished one.
    StartDrawingTextPictures(program);
    // UseWindowAsParent is tried only if the window opened. The result is kept rather than tested
    // at once, because the drawing thread has to be joined in either case.
    const bool opened = program.gadgets.OpenWindow(properties) && program.gadgets.UseWindowAsParent();
    // Waits for the drawing thread and moves its pictures into the program's slots. It comes
    // before the steps because Create looks up the label handles there, and before the return
    // below so that no drawing is left running when the window fails to open.
    TakeTextPictures(program);
    // Without a window to act as parent no gadget is built, and the tab order, names and list
    // editing are left out as well.
    if (!opened)
        return;
    // Runs strictly from first to last, since each step relies on the parent and the gadgets that
    // earlier ones left behind.
    for (const BuildStep& step : kBuildSteps)
        Run(program, step);
    // Tab follows the creation order, in which the two fields come last in their panel: they are
    // taken first, after the buttons of the panel above them, so that the description is followed
    // by the marks and spins below it.
    program.gadgets.SetTabOrder({kFolderButton, kTitleField, kDescriptionField});
    // Comes after the steps, when the gadgets to be named exist.
    app::NameGadgetsForAssistiveTechnology(program);
    // The menu is made from the state at the time of each call, not from the state now. The
    // function holds `program` by reference, so `program` has to live as long as the toolkit may
    // call it.
    program.gadgets.SetListEditing(kPictureList, [&program] { return app::PictureListMenu(program.state); });
}

}  // namespace window

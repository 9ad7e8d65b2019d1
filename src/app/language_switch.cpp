/*
 * Changes the window from one language to the other by running one sequence, SwitchTo, over a
 * record of what differs between the two. It first sets the language in the state and reloads the
 * interface texts, then hands titles, label pictures, button faces and captions to the gadgets.
 * The tables pair each gadget or index with the text or picture it takes. The order matters: the
 * later steps read the language and the texts that the first ones have put into the shared state.
 */
#include "app/language_switch.h"

#include "app/accessible_names.h"
#include "app/gallery_texts.h"
#include "app/language_texts.h"
#include "app/numbers.h"
#include "app/settings_texts.h"
#include "app/upload_texts.h"
#include "toolkit/application.h"
#include "toolkit/gadget_toolkit.h"

#include <array>

namespace app {
namespace {

struct Retitle {
    int target;  // tab or column index
    int entry;   // entry of the interface texts
};

// Up to tab 4 the entry is the index plus one; then tab 5 takes entry 11 and tab 6 takes entry 6,
// so the entry cannot be calculated from the index. Entries count from 1 to 11, and a number
// outside that range makes the lookup throw.
constexpr std::array<Retitle, 7> kTabTitles = {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 11}, {6, 6}}};
// Column 1 is left out, so its title stays as it is on a switch.
constexpr std::array<Retitle, 3> kColumnTitles = {{{0, 8}, {2, 9}, {3, 10}}};

// Swapped in two groups: the first before the column titles, the second after them.
constexpr std::array<LabelGadget, 12> kFirstLabels = {{
    label::kLanguage,
    label::kGalleryTitle,
    label::kDescription,
    label::kTargetFolder,
    label::kThumbnailCaptions,
    label::kWithNames,
    label::kWithoutCaptions,
    label::kBackgroundColour,
    label::kTextColour,
    label::kPerPage,
    label::kColumns,
    label::kRows,
}};
constexpr std::array<LabelGadget, 3> kSecondLabels = {{label::kPictureSize, label::kThumbnailSize, label::kPlacement}};
// The captions of this table and the next two are numbered for picture functions of their own, not
// for faces.labelImage, so these labels cannot simply join the lists above.
constexpr std::array<LabelGadget, 4> kDesignLabels = {{design_label::kPageOptions, design_label::kPhotoDate,
                                                       design_label::kPhotoDescription, design_label::kOriginalLink}};
constexpr std::array<LabelGadget, 3> kPreviewLabels = {
    {preview_label::kDesktop, preview_label::kPhone, preview_label::kDoubleDensity}};
constexpr std::array<LabelGadget, 5> kSettingsLabels = {
    {settings_label::kRememberSettings, settings_label::kRememberList, settings_label::kWorkers,
     settings_label::kPictureQuality, settings_label::kThumbnailQuality}};

// What differs between the languages. `language` goes into the state, where other code compares it
// with "english", so its spelling must not change on its own.
struct LanguageFaces {
    const char* language;
    const char* fileName;
    ImageId picturesFace;
    ImageId folderFace;
    ImageId (*labelImage)(int caption);
    const char* top;
    const char* bottom;
    const char* editCaption;
};

// SwitchTo tells the languages apart by the addresses of these two records, so it must be given
// the records themselves. A copy of kGerman would get the English settings labels, yet the German
// design labels.
constexpr LanguageFaces kGerman = {
    "german", "deutsch.dat", image::kPicturesGerman, image::kFolderGerman, image::GermanLabel, "Oben",
    "Unten",  "Bearbeiten"};
constexpr LanguageFaces kEnglish = {
    "english", "english.dat", image::kPicturesEnglish, image::kFolderEnglish, image::EnglishLabel, "Top",
    "Bottom",  "Edit"};

template <std::size_t Count>
void ShowLabels(Program& program, const LanguageFaces& faces, const std::array<LabelGadget, Count>& labels)
{
    for (const LabelGadget& label : labels)
        program.gadgets.SetImage(label.gadget, program.images.Handle(faces.labelImage(label.caption)));
}

// Runs in full even when the language is already shown, so it also serves to reload the texts.
void SwitchTo(Program& program, const LanguageFaces& faces)
{
    platform::GadgetToolkit& gadgets = program.gadgets;
    // A reference, not a copy: LoadUiTexts refills this same object, and the loops below then read
    // the new texts.
    const UiTexts& texts = program.state.uiTexts;
    // Has to come before the toolkit's texts, the gallery button and the status line, which all
    // choose their words by this field.
    program.state.language = faces.language;
    LoadUiTexts(program, faces.fileName);
    UseToolkitTextsOfTheLanguage(program);
    for (const Retitle& tab : kTabTitles)
        gadgets.SetTabTitle(gadget::kTabPanel, tab.target, texts[tab.entry]);
    gadgets.SetImage(gadget::kPicturesButton, program.images.Handle(faces.picturesFace));
    gadgets.SetImage(gadget::kFolderButton, program.images.Handle(faces.folderFace));
    ShowLabels(program, faces, kFirstLabels);
    for (const Retitle& column : kColumnTitles)
        gadgets.SetColumnTitle(gadget::kPictureList, column.target, texts[column.entry]);
    ShowLabels(program, faces, kSecondLabels);
    const auto settingsLabel = &faces == &kGerman ? image::GermanSettingsLabel : image::EnglishSettingsLabel;
    for (const LabelGadget& label : kSettingsLabels)
        gadgets.SetImage(label.gadget, program.images.Handle(settingsLabel(label.caption)));
    gadgets.SetItemText(gadget::kPlacementList, 0, faces.top);
    gadgets.SetItemText(gadget::kPlacementList, 1, faces.bottom);
    gadgets.SetText(gadget::kEditButton, faces.editCaption);
    // Asks whether a run is going, so a switch in the middle of one keeps the caption for
    // cancelling, in the new language.
    gadgets.SetText(gadget::kGalleryButton, GalleryButtonCaption(program.state));
    ShowGalleryStatus(program);
    gadgets.SetState(gadget::kPlacementList, 0);
    const bool english = &faces == &kEnglish;
    for (const LabelGadget& label : kDesignLabels)
        gadgets.SetImage(label.gadget, program.images.Handle(english ? image::EnglishDesignLabel(label.caption)
                                                                     : image::GermanDesignLabel(label.caption)));
    for (const LabelGadget& label : kPreviewLabels)
        gadgets.SetImage(label.gadget, program.images.Handle(english ? image::EnglishPreviewLabel(label.caption)
                                                                     : image::GermanPreviewLabel(label.caption)));
    ShowUploadTexts(program);
    ShowSettingsStatus(program);
    // Comes last because the names are taken from captions and labels, which must already be in
    // the new language.
    NameGadgetsForAssistiveTechnology(program);
}

}  // namespace

void SwitchToGerman(Program& program) { SwitchTo(program, kGerman); }

void UseToolkitTextsOfTheLanguage(const Program& program)
{
    // Compares the text, not the pointer. Every value other than "german" selects "en", so the
    // language has to be set before this call.
    platform::Application::UseLanguage(program.state.language == kGerman.language ? "de" : "en");
}

void SwitchToEnglish(Program& program) { SwitchTo(program, kEnglish); }

}  // namespace app

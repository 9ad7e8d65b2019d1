/*
 * Gives the window's gadgets what assistive technology needs: a name, the label that belongs to
 * them and, for marks and options, whether they are on. Constant tables pair gadgets with a
 * caption number, with fixed words or with a label gadget, and the one public function walks them
 * in turn, picking the text of the language held in the program state. Captions come from three
 * separate sets in that state, the general, the settings and the preview ones, so a caption number
 * has meaning only together with the loop that reads it. Nothing is kept here between calls; names
 * and on/off states are those of the program state at the time of the call.
 */
#include "app/accessible_names.h"

#include "app/numbers.h"
#include "toolkit/gadget_toolkit.h"

#include <array>

namespace app {
namespace {

// A gadget's name: the caption text of its label (caption 1 to 20, in the language shown), or, for
// a gadget that shows a picture or has no label, the words in both languages.
struct AccessibleName {
    // The gadget that receives the name; for a label's own entry this is the label gadget itself.
    GadgetId gadget;
    int caption;  // 0: the words below
    const char* german;
    const char* english;
};

// The empty words are not read as long as the caption is not 0. A caption of 0 passed here would
// select them and give the gadget an empty name.
constexpr AccessibleName Caption(GadgetId gadget, int caption) { return {gadget, caption, "", ""}; }
// Names the label gadget itself with its own caption. The columns label, for example, is entered
// this way while the first spin takes the same caption number through the other overload, so both
// get the same text.
constexpr AccessibleName Caption(LabelGadget label) { return {label.gadget, label.caption, "", ""}; }
// Both languages are stored because the table is built at compile time and the language is chosen
// only when the names are set.
constexpr AccessibleName Words(GadgetId gadget, const char* german, const char* english)
{
    return {gadget, 0, german, english};
}

// Push buttons with a caption, the status line and the tabs are named by their own text. A
// drop-down list is named by its entry on some systems, and by its label (below) on all.
constexpr auto kNames = std::to_array<AccessibleName>({
    Words(gadget::kPictureList, "Bilderliste", "Picture list"),
    Words(gadget::kPicturesButton, "Bilder", "Pics"),
    Words(gadget::kFolderButton, "Verzeichnis", "Directory"),
    Words(gadget::kGermanFlag, "Deutsch", "German"),
    Words(gadget::kEnglishFlag, "Englisch", "English"),
    Caption(gadget::kTitleField, label::kGalleryTitle.caption),
    Caption(gadget::kDescriptionField, label::kDescription.caption),
    Caption(gadget::kTargetFolderField, label::kTargetFolder.caption),
    Caption(gadget::kUpperOption, label::kWithNames.caption),
    Caption(gadget::kLowerOption, label::kWithoutCaptions.caption),
    // "...": the caption that asks for the target folder.
    Caption(gadget::kTargetFolderButton, 19),
    Caption(gadget::kFirstSwatch, label::kBackgroundColour.caption),
    Caption(gadget::kSecondSwatch, label::kTextColour.caption),
    Words(gadget::kPreviewPane, "Vorschau", "Preview"),
    Caption(gadget::kPictureSizeList, label::kPictureSize.caption),
    Caption(gadget::kThumbnailSizeList, label::kThumbnailSize.caption),
    Caption(gadget::kPlacementList, label::kPlacement.caption),
    Words(gadget::kCredits, "Mitwirkende", "Credits"),
    Caption(gadget::kFirstSpin, label::kColumns.caption),
    Caption(gadget::kSecondSpin, label::kRows.caption),
    Words(gadget::kGalleryProgress, "Fortschritt", "Progress"),
    Words(gadget::kPhotoDateMark, "Aufnahmedatum zeigen", "Show the date taken"),
    Words(gadget::kPhotoDescriptionMark, "Bildbeschreibung zeigen", "Show the description"),
    Words(gadget::kOriginalLinkMark, "Original zum Herunterladen", "Original for download"),
    Caption(label::kLanguage),
    Caption(label::kGalleryTitle),
    Caption(label::kDescription),
    Caption(label::kTargetFolder),
    Caption(label::kThumbnailCaptions),
    Caption(label::kWithNames),
    Caption(label::kWithoutCaptions),
    Caption(label::kBackgroundColour),
    Caption(label::kTextColour),
    Caption(label::kPerPage),
    Caption(label::kColumns),
    Caption(label::kRows),
    Caption(label::kPictureSize),
    Caption(label::kThumbnailSize),
    Caption(label::kPlacement),
});

// The gadgets that stand beside a label gadget: assistive technology reads the label as theirs.
struct Labelled {
    GadgetId gadget;
    // For this table only the label's gadget is used; its caption number is not read, so a row
    // here links two gadgets but names neither.
    LabelGadget label;
};

// The upload fields appear here without an entry among the names above, so this code gives them a
// label but no name of their own.
constexpr auto kLabelled = std::to_array<Labelled>({
    {gadget::kTitleField, label::kGalleryTitle},
    {gadget::kDescriptionField, label::kDescription},
    {gadget::kTargetFolderField, label::kTargetFolder},
    {gadget::kUpperOption, label::kWithNames},
    {gadget::kLowerOption, label::kWithoutCaptions},
    {gadget::kFirstSwatch, label::kBackgroundColour},
    {gadget::kSecondSwatch, label::kTextColour},
    {gadget::kFirstSpin, label::kColumns},
    {gadget::kSecondSpin, label::kRows},
    {gadget::kPictureSizeList, label::kPictureSize},
    {gadget::kThumbnailSizeList, label::kThumbnailSize},
    {gadget::kPlacementList, label::kPlacement},
    {gadget::kPhotoDateMark, design_label::kPhotoDate},
    {gadget::kPhotoDescriptionMark, design_label::kPhotoDescription},
    {gadget::kOriginalLinkMark, design_label::kOriginalLink},
    {gadget::kUploadAddressField, upload_label::kAddress},
    {gadget::kUploadPublicField, upload_label::kPublicAddress},
    {gadget::kUploadKeyField, upload_label::kKey},
    {gadget::kUploadPasswordField, upload_label::kPassword},
});

// The tab "Programm-Einstellungen": each mark and spin is named by its label's settings caption.
struct SettingsLabelled {
    GadgetId gadget;
    // Both parts of the label count here: its gadget is linked and named, and its caption number
    // picks the text from the settings or the preview captions.
    LabelGadget label;
};

constexpr auto kSettingsLabelled = std::to_array<SettingsLabelled>({
    {gadget::kRememberSettingsMark, settings_label::kRememberSettings},
    {gadget::kRememberListMark, settings_label::kRememberList},
    {gadget::kWorkersSpin, settings_label::kWorkers},
    {gadget::kPictureQualitySpin, settings_label::kPictureQuality},
    {gadget::kThumbnailQualitySpin, settings_label::kThumbnailQuality},
});

// The tab "Vorschau": each mark is named by its label's caption.
constexpr auto kPreviewLabelled = std::to_array<SettingsLabelled>({
    {gadget::kDesktopLookMark, preview_label::kDesktop},
    {gadget::kPhoneLookMark, preview_label::kPhone},
    {gadget::kDoubleDensityMark, preview_label::kDoubleDensity},
});

}  // namespace

// Reads the language and the states once per call and follows no later change, so a switch of
// language or of an option reaches the gadgets from here only through another call.
void NameGadgetsForAssistiveTechnology(Program& program)
{
    // Any value other than "english", an empty one included, gives German.
    const bool german = program.state.language != "english";
    const CaptionTexts& captions = german ? program.state.captionsGerman : program.state.captionsEnglish;
    for (const AccessibleName& name : kNames) {
        // The target folder button has caption 19 and gets captions[19] of the chosen language;
        // the preview pane has caption 0 and gets "Vorschau" or "Preview".
        const std::string text = name.caption != 0 ? captions[name.caption] : (german ? name.german : name.english);
        program.gadgets.SetAccessibleName(name.gadget, text);
    }
    // The link joins two gadgets and holds no text, so it does not depend on the language.
    for (const Labelled& labelled : kLabelled)
        program.gadgets.SetLabelOf(labelled.gadget, labelled.label.gadget);
    // The selection is a number in the state, and only the value 1 is reported as selected.
    program.gadgets.ExposeAsOption(gadget::kUpperOption, program.state.upperOptionSelected == 1);
    program.gadgets.ExposeAsOption(gadget::kLowerOption, program.state.lowerOptionSelected == 1);
    const SettingsCaptions& settings =
        german ? program.state.settingsCaptionsGerman : program.state.settingsCaptionsEnglish;
    for (const SettingsLabelled& labelled : kSettingsLabelled) {
        program.gadgets.SetAccessibleName(labelled.gadget, settings[labelled.label.caption]);
        // The label gets the same text as its gadget here, because the settings labels have no
        // entry in the general table of names.
        program.gadgets.SetAccessibleName(labelled.label.gadget, settings[labelled.label.caption]);
        program.gadgets.SetLabelOf(labelled.gadget, labelled.label.gadget);
    }
    program.gadgets.ExposeAsOption(gadget::kRememberSettingsMark, program.state.rememberSettings);
    program.gadgets.ExposeAsOption(gadget::kRememberListMark, program.state.rememberList);
    const PreviewTexts& preview = german ? program.state.previewCaptionsGerman : program.state.previewCaptionsEnglish;
    // The row type is shared with the settings table, but the caption numbers index the preview
    // texts; a row moved to the other table would pick up a different text.
    for (const SettingsLabelled& labelled : kPreviewLabelled) {
        program.gadgets.SetAccessibleName(labelled.gadget, preview[labelled.label.caption]);
        program.gadgets.SetAccessibleName(labelled.label.gadget, preview[labelled.label.caption]);
        program.gadgets.SetLabelOf(labelled.gadget, labelled.label.gadget);
    }
    // Desktop and phone are reported from one flag, so exactly one of the two is on; double
    // density is independent of them.
    program.gadgets.ExposeAsOption(gadget::kDesktopLookMark, !program.state.previewOnPhone);
    program.gadgets.ExposeAsOption(gadget::kPhoneLookMark, program.state.previewOnPhone);
    program.gadgets.ExposeAsOption(gadget::kDoubleDensityMark, program.state.previewDoubleDensity);
}

}  // namespace app

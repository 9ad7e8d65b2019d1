/*
 * Reads the program's words from the two language files and supplies built-in ones where a key is
 * missing. LoadCaptionTexts reads the captions of both languages, while LoadUiTexts reads the
 * texts of one language over those of the other. Captions of the design, settings and preview tabs
 * get their built-in words while loading; the list texts and button captions stay empty in the
 * state, and ListText and GalleryButtonCaption choose the substitute on each call. All readers
 * share the one preferences object, so each closes its file before the next opens one.
 */
#include "app/language_texts.h"

#include "app/numbers.h"
#include "app/upload_texts.h"

#include <array>

namespace app {
namespace {

// Takes the number of keys from the type: with the stem "lang" and UiTexts it asks for lang1 to
// lang11. A missing key gives an empty text, which is the mark for "use the built-in one" further
// on. The file must already be open.
template <typename Texts>
void ReadNumberedTexts(PreferenceFile& file, const std::string& stem, Texts& texts)
{
    for (int number = 1; number <= Texts::kCount; ++number)
        texts[number] = file.ReadText(stem + std::to_string(number), "");
}

struct BuiltInDesignTexts {
    const char* german;
    const char* english;
};

// Windows-1252, as the language files are.
constexpr BuiltInDesignTexts kBuiltInDesignTexts[DesignTexts::kCount] = {
    {"Bildseiten", "Picture pages"},
    {"Aufnahmedatum zeigen", "Show the date taken"},
    {"Bildbeschreibung zeigen", "Show the description"},
    {"Original zum Herunterladen", "Original for download"},
};

// Reads the picture captions and the design labels in one opening of the file. A file that cannot
// be opened is no error here: the design labels then all come from the built-in table, while the
// picture captions stay empty, as they have no substitute.
void ReadCaptions(Program& program, const std::string& fileName, CaptionTexts& captions, DesignTexts& design,
                  bool english)
{
    // Emptied first, so that nothing from an earlier load survives when the file does not open.
    captions = CaptionTexts{};
    design = DesignTexts{};
    if (program.preferences.Open(fileName)) {
        ReadNumberedTexts(program.preferences, "Bildtext", captions);
        ReadNumberedTexts(program.preferences, "Design", design);
        program.preferences.Close();
    }
    for (int number = 1; number <= DesignTexts::kCount; ++number) {
        if (design[number].empty()) {
            // Keys count from 1 and the table from 0: an empty Design2 takes entry 1,
            // "Aufnahmedatum zeigen" or "Show the date taken".
            const BuiltInDesignTexts& builtIn = kBuiltInDesignTexts[number - 1];
            design[number] = english ? builtIn.english : builtIn.german;
        }
    }
}

// The labels of the tab "Programm-Einstellungen", where the language file has no text of its own.
constexpr std::array<const char*, SettingsCaptions::kCount> kGermanSettingsWords = {
    "Einstellungen merken", "Bildliste merken", "Arbeitsthreads", "JPEG-Qualit\u00e4t der Bilder",
    "JPEG-Qualit\u00e4t der Vorschaubilder"};
// In the order of the keys Einstellung1 to Einstellung5, like the German list. A list with too few
// words still compiles and ends in null pointers, which must not be assigned to a string, so a
// higher count needs a new word in both lists.
constexpr std::array<const char*, SettingsCaptions::kCount> kEnglishSettingsWords = {
    "Remember settings", "Remember picture list", "Worker threads", "JPEG quality of pictures",
    "JPEG quality of thumbnails"};

constexpr std::array<const char*, PreviewTexts::kCount> kGermanPreviewWords = {"Desktop", "Telefon (390 px)",
                                                                               "Doppelte Dichte (2x)"};
constexpr std::array<const char*, PreviewTexts::kCount> kEnglishPreviewWords = {"Desktop", "Phone (390 px)",
                                                                                "Double density (2x)"};

// Reads one tab's captions under the given stem and fills the gaps from `words`. The array's size
// is bound to Texts::kCount, so a list made for another number of captions is refused at compile
// time. Without the file, all captions come from `words`.
template <typename Texts>
void ReadTabCaptions(Program& program, const std::string& fileName, const std::string& stem, Texts& captions,
                     const std::array<const char*, Texts::kCount>& words)
{
    captions = Texts{};
    if (program.preferences.Open(fileName)) {
        ReadNumberedTexts(program.preferences, stem, captions);
        program.preferences.Close();
    }
    for (int number = 1; number <= Texts::kCount; ++number) {
        if (captions[number].empty())
            captions[number] = words[static_cast<std::size_t>(number - 1)];
    }
}

// Works as ReadTabCaptions does, with the stem fixed to "Einstellung"; a change to how gaps are
// filled belongs in both.
void ReadSettingsCaptions(Program& program, const std::string& fileName, SettingsCaptions& captions,
                          const std::array<const char*, SettingsCaptions::kCount>& words)
{
    captions = SettingsCaptions{};
    if (program.preferences.Open(fileName)) {
        ReadNumberedTexts(program.preferences, "Einstellung", captions);
        program.preferences.Close();
    }
    for (int number = 1; number <= SettingsCaptions::kCount; ++number) {
        if (captions[number].empty())
            captions[number] = words[static_cast<std::size_t>(number - 1)];
    }
}

}  // namespace

// Loads both languages at once, whichever is shown, so that a later switch has both sets of
// captions at hand. Each reader opens and closes the file itself, so the order of these calls is
// free, but none may be made while the preferences object has another file open.
void LoadCaptionTexts(Program& program)
{
    ReadCaptions(program, "deutsch.dat", program.state.captionsGerman, program.state.designCaptionsGerman, false);
    ReadCaptions(program, "english.dat", program.state.captionsEnglish, program.state.designCaptionsEnglish, true);
    LoadUploadCaptions(program);
    ReadSettingsCaptions(program, "deutsch.dat", program.state.settingsCaptionsGerman, kGermanSettingsWords);
    ReadSettingsCaptions(program, "english.dat", program.state.settingsCaptionsEnglish, kEnglishSettingsWords);
    ReadTabCaptions(program, "deutsch.dat", "Vorschau", program.state.previewCaptionsGerman, kGermanPreviewWords);
    ReadTabCaptions(program, "english.dat", "Vorschau", program.state.previewCaptionsEnglish, kEnglishPreviewWords);
}

// Replaces the interface, gallery button and list texts with those of one file. It does not set
// state.language; the caller has to keep the two in step, because the built-in substitutes are
// chosen by that field.
void LoadUiTexts(Program& program, const std::string& fileName)
{
    if (!program.preferences.Open(fileName)) {
        program.gadgets.ShowMessage("Fehler", "Die language.dat Dateien /n sind unvollständig", 0);
        // The reads below need an open file, so this branch relies on the program ending here.
        EndProgram(program);
    }
    ReadNumberedTexts(program.preferences, "lang", program.state.uiTexts);
    // Assigned even when the key is missing: the empty text clears the caption of the language
    // shown before, which would otherwise stay.
    program.state.galleryMakeCaption = program.preferences.ReadText("Galerie1", "");
    program.state.galleryCancelCaption = program.preferences.ReadText("Galerie2", "");
    program.state.galleryOpenCaption = program.preferences.ReadText("Galerie3", "");
    ReadNumberedTexts(program.preferences, "Liste", program.state.listTexts);
    program.preferences.Close();
}

// The same button starts and cancels a run, so its caption follows whether one is going: key
// Galerie2 during a run, Galerie1 otherwise. The text is only returned, so it has to be fetched
// and set again whenever a run begins or ends.
std::string GalleryButtonCaption(const AppState& state)
{
    const bool english = state.language == "english";
    if (state.galleryRun.Running()) {
        if (!state.galleryCancelCaption.empty())
            return state.galleryCancelCaption;
        return english ? "Cancel" : "Abbrechen";
    }
    if (!state.galleryMakeCaption.empty())
        return state.galleryMakeCaption;
    return english ? "Create gallery" : "Galerie erstellen";
}

namespace {

// A pair of words by language, used for the list texts and for the key names beside them.
struct BuiltInListText {
    const char* german;
    const char* english;
};

// In the order of the keys Liste1 to Liste8. The first six are the menu's entries, in the order
// PictureListMenu builds them. The last one carries a %1, which ListText returns unreplaced.
constexpr std::array<BuiltInListText, ListTexts::kCount> kBuiltInListTexts = {{
    {"Entfernen", "Remove"},
    {"Nach oben", "Move up"},
    {"Nach unten", "Move down"},
    {"Nach Namen sortieren", "Sort by name"},
    {"Nach Aufnahmedatum sortieren", "Sort by date taken"},
    {"R\u00fcckg\u00e4ngig", "Undo"},
    {"Bilderliste", "Picture list"},
    {"Nicht aufgenommen (weder JPEG noch BMP noch PNG): %1", "Not taken (neither JPEG nor BMP nor PNG): %1"},
}};

// The keys beside the menu's entries, as the keyboard of each language names them.
constexpr std::array<BuiltInListText, 6> kMenuKeys = {{
    {"Entf", "Del"},
    {"Alt+Auf", "Alt+Up"},
    {"Alt+Ab", "Alt+Down"},
    {"", ""},
    {"", ""},
    {"Strg+Z", "Ctrl+Z"},
}};

}  // namespace

std::string ListText(const AppState& state, int number)
{
    // Checked before the lookup, which throws for a number outside 1 to 8; here such a number
    // gives an empty text.
    if (number < 1 || number > ListTexts::kCount)
        return {};
    if (!state.listTexts[number].empty())
        return state.listTexts[number];
    const BuiltInListText& text = kBuiltInListTexts[static_cast<std::size_t>(number - 1)];
    return state.language == "english" ? text.english : text.german;
}

// Builds the menu afresh from the state, so Undo reflects the list as it is at the time of the
// call; a menu kept from earlier would not.
std::vector<platform::ListMenuEntry> PictureListMenu(const AppState& state)
{
    const bool english = state.language == "english";
    // Runs parallel to kMenuKeys and the first six list texts: position 5 joins kUndo, text 6 and
    // "Strg+Z" or "Ctrl+Z". A new or moved entry has to change in all three, and in the numbering
    // of the Liste keys.
    constexpr std::array<int, 6> kCodes = {list_entry::kRemove,     list_entry::kMoveUp,     list_entry::kMoveDown,
                                           list_entry::kSortByName, list_entry::kSortByDate, list_entry::kUndo};
    std::vector<platform::ListMenuEntry> menu;
    for (std::size_t entry = 0; entry < kCodes.size(); ++entry) {
        const BuiltInListText& keys = kMenuKeys[entry];
        const int code = kCodes[entry];
        // The values are matched to the entry's fields by position. The first flag is true for
        // removing and the two moves; the second is false only for Undo while no earlier list is
        // kept.
        menu.push_back({code, ListText(state, static_cast<int>(entry) + 1), english ? keys.english : keys.german,
                        code == list_entry::kRemove || code == list_entry::kMoveUp || code == list_entry::kMoveDown,
                        code != list_entry::kUndo || state.listBeforeChange.has_value()});
    }
    return menu;
}

}  // namespace app

#include "app/language_texts.h"

#include <array>

namespace app {
namespace {

template <typename Texts>
void ReadNumberedTexts(PreferenceFile& file, const std::string& stem, Texts& texts)
{
    for (int number = 1; number <= Texts::kCount; ++number)
        texts[number] = file.ReadText(stem + std::to_string(number), "");
}

void ReadCaptions(Program& program, const std::string& fileName, CaptionTexts& captions)
{
    captions = CaptionTexts{};
    if (!program.preferences.Open(fileName))
        return;
    ReadNumberedTexts(program.preferences, "Bildtext", captions);
    program.preferences.Close();
}

// The labels of the tab "Programm-Einstellungen", where the language file has no text of its own.
constexpr std::array<const char*, SettingsCaptions::kCount> kGermanSettingsWords = {
    "Einstellungen merken", "Bildliste merken", "Arbeitsthreads", "JPEG-Qualit\u00e4t der Bilder",
    "JPEG-Qualit\u00e4t der Vorschaubilder"};
constexpr std::array<const char*, SettingsCaptions::kCount> kEnglishSettingsWords = {
    "Remember settings", "Remember picture list", "Worker threads", "JPEG quality of pictures",
    "JPEG quality of thumbnails"};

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

void LoadCaptionTexts(Program& program)
{
    ReadCaptions(program, "deutsch.dat", program.state.captionsGerman);
    ReadCaptions(program, "english.dat", program.state.captionsEnglish);
    ReadSettingsCaptions(program, "deutsch.dat", program.state.settingsCaptionsGerman, kGermanSettingsWords);
    ReadSettingsCaptions(program, "english.dat", program.state.settingsCaptionsEnglish, kEnglishSettingsWords);
}

void LoadUiTexts(Program& program, const std::string& fileName)
{
    if (!program.preferences.Open(fileName)) {
        program.gadgets.ShowMessage("Fehler", "Die language.dat Dateien /n sind unvollständig", 0);
        EndProgram(program);
    }
    ReadNumberedTexts(program.preferences, "lang", program.state.uiTexts);
    program.state.galleryMakeCaption = program.preferences.ReadText("Galerie1", "");
    program.state.galleryCancelCaption = program.preferences.ReadText("Galerie2", "");
    program.state.galleryOpenCaption = program.preferences.ReadText("Galerie3", "");
    program.preferences.Close();
}

std::string GalleryButtonCaption(const AppState& state)
{
    const bool english = state.language == "english";
    if (state.galleryRunning) {
        if (!state.galleryCancelCaption.empty())
            return state.galleryCancelCaption;
        return english ? "Cancel" : "Abbrechen";
    }
    if (!state.galleryMakeCaption.empty())
        return state.galleryMakeCaption;
    return english ? "Create gallery" : "Galerie erstellen";
}

}  // namespace app

#include "app/language_texts.h"

namespace app {
namespace {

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

void ReadCaptions(Program& program, const std::string& fileName, CaptionTexts& captions, DesignTexts& design,
                  bool english)
{
    captions = CaptionTexts{};
    design = DesignTexts{};
    if (program.preferences.Open(fileName)) {
        ReadNumberedTexts(program.preferences, "Bildtext", captions);
        ReadNumberedTexts(program.preferences, "Design", design);
        program.preferences.Close();
    }
    for (int number = 1; number <= DesignTexts::kCount; ++number) {
        if (design[number].empty()) {
            const BuiltInDesignTexts& builtIn = kBuiltInDesignTexts[number - 1];
            design[number] = english ? builtIn.english : builtIn.german;
        }
    }
}

}  // namespace

void LoadCaptionTexts(Program& program)
{
    ReadCaptions(program, "deutsch.dat", program.state.captionsGerman, program.state.designCaptionsGerman, false);
    ReadCaptions(program, "english.dat", program.state.captionsEnglish, program.state.designCaptionsEnglish, true);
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

#include "app/language_texts.h"

#include "app/upload_texts.h"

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

}  // namespace

void LoadCaptionTexts(Program& program)
{
    ReadCaptions(program, "deutsch.dat", program.state.captionsGerman);
    ReadCaptions(program, "english.dat", program.state.captionsEnglish);
    LoadUploadCaptions(program);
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

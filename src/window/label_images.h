// The pictures of text: the three fonts, the 30 label images (each caption in German and English,
// in the skin's colours) and DrawTextBlock, which draws a text of several lines.
#pragma once

#include "app/program.h"

#include <array>
#include <string>

namespace window {

enum class Language { German, English };

struct LabelImage {
    platform::ImageId image;
    int width;
    int height;
    int caption;  // entry of the caption table
    Language language;
    int boxWidth;  // 0: no box; else a box in the skin background is filled first at the top left
    int boxHeight;
};

extern const std::array<LabelImage, 30> kLabelImages;
// The upload tab's label images (app::image::GermanUploadLabel, EnglishUploadLabel) are all this size.
inline constexpr int kUploadLabelWidth = 125;
inline constexpr int kUploadLabelHeight = 15;

// The labels of the tab "Design": caption n of the design texts in German and in English, each as
// wide as its text and as high as the other labels, in the same font and colours.
struct DesignLabelImage {
    platform::ImageId image;
    int caption;  // entry of the design texts
    Language language;
};
inline constexpr int kDesignLabelHeight = 14;
extern const std::array<DesignLabelImage, 8> kDesignLabelImages;

inline constexpr int kSettingsLabelWidth = 230;
inline constexpr int kSettingsLabelHeight = 15;

// What the labels are drawn from: the skin's colours and the captions of both languages.
struct LabelTexts {
    app::SkinColours skin;
    app::CaptionTexts german;
    app::CaptionTexts english;
    std::array<std::string, 4> uploadGerman;
    std::array<std::string, 4> uploadEnglish;
    app::DesignTexts designGerman;
    app::DesignTexts designEnglish;
    app::SettingsCaptions settingsGerman;
    app::SettingsCaptions settingsEnglish;
    app::PreviewTexts previewGerman;
    app::PreviewTexts previewEnglish;
};
LabelTexts LabelTextsOf(const app::AppState& state);

// Fonts 82 to 84 into the program's image toolkit, or into another one.
void LoadFonts(app::Program& program);
void LoadFonts(platform::ImageToolkit& images);
// The labels of the tab "Design" (and, drawn alike, those of the tab "Vorschau"), the upload tab's,
// those of the tab "Programm-Einstellungen", then
// the 30 label images in table order (so that the last of those is the current slot afterwards),
// drawn with the fonts of the toolkit they are drawn into.
void DrawLabelImages(app::Program& program);
void DrawLabelImages(platform::ImageToolkit& images, const LabelTexts& texts);

// Draws `text` into the image being drawn on, one line per line-break character, each line
// `step` = 2 x (width of the whole text as one line) / (its number of characters) below the last.
// Returns 0 and draws nothing for font 0 or an empty text, else 1.
int DrawTextBlock(app::Program& program, platform::FontId font, int x, int y, const std::string& text);
int DrawTextBlock(platform::ImageToolkit& images, platform::FontId font, int x, int y, const std::string& text);

// The line step of DrawTextBlock for a text of `characters` characters measuring `width` pixels.
constexpr int TextBlockLineStep(int width, int characters) { return characters > 0 ? (2 * width) / characters : 0; }

}  // namespace window

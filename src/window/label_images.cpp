/*
 * Turns captions into pictures, so that a gadget shows a label by showing an image slot. LoadFonts
 * has to run on a toolkit first; DrawLabelImages then goes through the caption sets of a
 * LabelTexts and fills one slot per caption and language. Labels in kLabelImages take their size
 * from that table, upload and settings labels from constants, design and preview labels from the
 * measured width of their text. DrawTextBlock stands apart from this path: it neither creates an
 * image nor starts a drawing, but writes into the one its caller has already begun.
 */
#include "window/label_images.h"

#include "app/language_texts.h"
#include "app/numbers.h"
#include "app/skin.h"

#include <algorithm>
#include <string_view>

namespace window {
using platform::FontId;
using platform::ImageId;

namespace image = app::image;
constexpr Language kDe = Language::German;
constexpr Language kEn = Language::English;

// Captions count from 1, the German row before the English one. The sizes are fixed here and
// nothing checks them against the text, so a longer caption or a larger font needs a new width in
// its row. Captions 1 to 12 have a box width of 0, which makes DrawLabel skip the fill.
const std::array<LabelImage, 30> kLabelImages = {{
    {image::GermanLabel(1), 47, 14, 1, kDe, 0, 0},       {image::EnglishLabel(1), 57, 14, 1, kEn, 0, 0},
    {image::GermanLabel(2), 63, 14, 2, kDe, 0, 0},       {image::EnglishLabel(2), 68, 14, 2, kEn, 0, 0},
    {image::GermanLabel(3), 80, 14, 3, kDe, 0, 0},       {image::EnglishLabel(3), 66, 14, 3, kEn, 0, 0},
    {image::GermanLabel(4), 68, 14, 4, kDe, 0, 0},       {image::EnglishLabel(4), 46, 14, 4, kEn, 0, 0},
    {image::GermanLabel(5), 171, 15, 5, kDe, 0, 0},      {image::EnglishLabel(5), 135, 15, 5, kEn, 0, 0},
    {image::GermanLabel(6), 89, 14, 6, kDe, 0, 0},       {image::EnglishLabel(6), 67, 14, 6, kEn, 0, 0},
    {image::GermanLabel(7), 156, 14, 7, kDe, 0, 0},      {image::EnglishLabel(7), 146, 14, 7, kEn, 0, 0},
    {image::GermanLabel(8), 98, 14, 8, kDe, 0, 0},       {image::EnglishLabel(8), 103, 14, 8, kEn, 0, 0},
    {image::GermanLabel(9), 68, 14, 9, kDe, 0, 0},       {image::EnglishLabel(9), 61, 14, 9, kEn, 0, 0},
    {image::GermanLabel(10), 56, 14, 10, kDe, 0, 0},     {image::EnglishLabel(10), 69, 14, 10, kEn, 0, 0},
    {image::GermanLabel(11), 75, 14, 11, kDe, 0, 0},     {image::EnglishLabel(11), 69, 14, 11, kEn, 0, 0},
    {image::GermanLabel(12), 150, 14, 12, kDe, 0, 0},    {image::EnglishLabel(12), 128, 14, 12, kEn, 0, 0},
    {image::GermanLabel(13), 110, 15, 13, kDe, 150, 14}, {image::EnglishLabel(13), 80, 15, 13, kEn, 110, 14},
    {image::GermanLabel(14), 36, 15, 14, kDe, 86, 15},   {image::EnglishLabel(14), 36, 14, 14, kEn, 110, 14},
    {image::GermanLabel(15), 43, 15, 15, kDe, 86, 15},   {image::EnglishLabel(15), 40, 14, 15, kEn, 110, 14},
}};

// Four captions in two languages. The rows hold no size, because DrawLabelAsWideAsItsText measures
// the text when it draws.
const std::array<DesignLabelImage, 8> kDesignLabelImages = {{
    {image::GermanDesignLabel(1), 1, kDe},
    {image::EnglishDesignLabel(1), 1, kEn},
    {image::GermanDesignLabel(2), 2, kDe},
    {image::EnglishDesignLabel(2), 2, kEn},
    {image::GermanDesignLabel(3), 3, kDe},
    {image::EnglishDesignLabel(3), 3, kEn},
    {image::GermanDesignLabel(4), 4, kDe},
    {image::EnglishDesignLabel(4), 4, kEn},
}};

namespace {

struct FontEntry {
    FontId id;
    int points;
};

// Every label here is drawn with the 8 point entry. Changing its size widens the design and
// preview labels by themselves, but not the fixed widths of kLabelImages, nor any of the label
// heights.
constexpr std::array<FontEntry, 3> kFonts = {{
    {app::font::kLabels, 8},
    {app::font::kCredits, 10},
    {app::font::kContact, 11},
}};

constexpr const char* kFontFace = "arial";

// Draws one row of kLabelImages into its slot, at the size the row gives.
void DrawLabel(platform::ImageToolkit& images, const LabelTexts& texts, const LabelImage& label)
{
    const app::CaptionTexts& captions = label.language == Language::German ? texts.german : texts.english;
    images.Create(label.image, label.width, label.height);
    // The return comes before StopDrawing, which pairs only with a drawing that has started. The
    // slot then keeps the image as Create made it, without text.
    if (!images.StartDrawing())
        return;
    images.FrontColour(app::SkinText(texts.skin));
    images.DrawingFont(images.Font(app::font::kLabels));
    images.DrawingMode(0);
    images.BackColour(app::SkinBackground(texts.skin));
    // The fill has to come before the text, which it would otherwise cover.
    if (label.boxWidth > 0)
        images.Box(0, 0, label.boxWidth, label.boxHeight, app::SkinBackground(texts.skin));
    images.TextPosition(0, 0);
    images.DrawText(captions[label.caption]);
    images.StopDrawing();
}

// A label of the tabs beyond the table's: its text in the labels' font and the skin's colours, on a
// box of the skin's background that fills the image.
void DrawBoxedLabel(platform::ImageToolkit& images, const app::SkinColours& skin, ImageId image, int width, int height,
                    const std::string& text)
{
    images.Create(image, width, height);
    if (!images.StartDrawing())
        return;
    images.FrontColour(app::SkinText(skin));
    images.DrawingFont(images.Font(app::font::kLabels));
    images.DrawingMode(0);
    images.BackColour(app::SkinBackground(skin));
    // Filling the whole image first gives the part to the right of a short text the skin's
    // background too, which matters where one width serves captions of different lengths.
    images.Box(0, 0, width, height, app::SkinBackground(skin));
    images.TextPosition(0, 0);
    images.DrawText(text);
    images.StopDrawing();
}

// The upload tab's labels, all of one size.
void DrawUploadLabel(platform::ImageToolkit& images, const app::SkinColours& skin, ImageId image,
                     const std::string& text)
{
    DrawBoxedLabel(images, skin, image, kUploadLabelWidth, kUploadLabelHeight, text);
}

// A label of the tab "Programm-Einstellungen", wide enough for the longest of them in either language.
void DrawSettingsLabel(platform::ImageToolkit& images, const app::SkinColours& skin, ImageId slot,
                       const std::string& text)
{
    DrawBoxedLabel(images, skin, slot, kSettingsLabelWidth, kSettingsLabelHeight, text);
}

// A label of the tab "Design" or "Vorschau", in an image as wide as its text.
void DrawLabelAsWideAsItsText(platform::ImageToolkit& images, const app::SkinColours& skin, ImageId image,
                              const std::string& text)
{
    // Text can be measured only while a drawing is open, so a one pixel wide image serves as the
    // target for that. DrawBoxedLabel then creates the slot again at the real width.
    images.Create(image, 1, kDesignLabelHeight);
    if (!images.StartDrawing())
        return;
    images.DrawingFont(images.Font(app::font::kLabels));
    // An empty text would measure 0; the lower bound keeps the image at least one pixel wide.
    const int width = std::max(1, images.TextWidth(text));
    // The measuring has to end here, since DrawBoxedLabel creates the same slot anew and starts a
    // drawing of its own.
    images.StopDrawing();
    DrawBoxedLabel(images, skin, image, width, kDesignLabelHeight, text);
}

void DrawDesignLabel(platform::ImageToolkit& images, const LabelTexts& texts, const DesignLabelImage& label)
{
    DrawLabelAsWideAsItsText(
        images, texts.skin, label.image,
        (label.language == Language::German ? texts.designGerman : texts.designEnglish)[label.caption]);
}

}  // namespace

// Fonts belong to the toolkit they are loaded into, so one that draws aside needs its own call
// before any label is drawn with it.
void LoadFonts(platform::ImageToolkit& images)
{
    for (const FontEntry& font : kFonts)
        images.LoadFont(font.id, kFontFace, font.points, platform::kBoldFont);
}

void LoadFonts(app::Program& program) { LoadFonts(program.images); }

LabelTexts LabelTextsOf(const app::AppState& state)
{
    // The values follow the member order of LabelTexts. Neighbours such as the German and English
    // captions share a type, so swapping two of them would still compile and would exchange the
    // languages.
    return {state.skin,
            state.captionsGerman,
            state.captionsEnglish,
            state.uploadCaptionsGerman,
            state.uploadCaptionsEnglish,
            state.designCaptionsGerman,
            state.designCaptionsEnglish,
            state.settingsCaptionsGerman,
            state.settingsCaptionsEnglish,
            state.previewCaptionsGerman,
            state.previewCaptionsEnglish};
}

// Both languages are always drawn, whichever is shown, so each caption has a ready picture in
// either one.
void DrawLabelImages(platform::ImageToolkit& images, const LabelTexts& texts)
{
    for (const DesignLabelImage& label : kDesignLabelImages)
        DrawDesignLabel(images, texts, label);
    for (int caption = 1; caption <= app::PreviewTexts::kCount; ++caption) {
        DrawLabelAsWideAsItsText(images, texts.skin, image::GermanPreviewLabel(caption), texts.previewGerman[caption]);
        DrawLabelAsWideAsItsText(images, texts.skin, image::EnglishPreviewLabel(caption),
                                 texts.previewEnglish[caption]);
    }
    // Upload captions count from 0, unlike the other sets, which run from 1 up to and including
    // kCount. With four texts the loop takes 0 to 3.
    for (int caption = 0; caption < static_cast<int>(texts.uploadGerman.size()); ++caption) {
        DrawUploadLabel(images, texts.skin, image::GermanUploadLabel(caption),
                        texts.uploadGerman[static_cast<std::size_t>(caption)]);
        DrawUploadLabel(images, texts.skin, image::EnglishUploadLabel(caption),
                        texts.uploadEnglish[static_cast<std::size_t>(caption)]);
    }
    for (int caption = 1; caption <= app::SettingsCaptions::kCount; ++caption) {
        DrawSettingsLabel(images, texts.skin, image::GermanSettingsLabel(caption), texts.settingsGerman[caption]);
        DrawSettingsLabel(images, texts.skin, image::EnglishSettingsLabel(caption), texts.settingsEnglish[caption]);
    }
    // This loop stays last because its final row, English caption 15, has to be the slot left
    // current.
    for (const LabelImage& label : kLabelImages)
        DrawLabel(images, texts, label);
}

void DrawLabelImages(app::Program& program) { DrawLabelImages(program.images, LabelTextsOf(program.state)); }

int DrawTextBlock(app::Program& program, FontId font, int x, int y, const std::string& text)
{
    return DrawTextBlock(program.images, font, x, y, text);
}

int DrawTextBlock(platform::ImageToolkit& images, FontId font, int x, int y, const std::string& text)
{
    const platform::FontHandle handle = images.Font(font);
    if (font == 0 || text.empty())
        return 0;
    images.DrawingFont(handle);
    // The font is selected first because the width is measured in it. A text measuring 120 pixels
    // with 20 characters gives a step of 2 * 120 / 20 = 12, so its lines start at y, y + 12, y +
    // 24. The character count includes the line breaks.
    const int step = TextBlockLineStep(images.TextWidth(text), static_cast<int>(text.size()));
    std::string_view rest = text;
    for (int line = 0;; ++line) {
        const std::size_t end = rest.find('\n');
        const std::string_view current = rest.substr(0, end);
        images.TextPosition(x, y + line * step);
        // An empty line draws nothing but still counts: in "a\n\nb" the b lands at y + 2 * step.
        if (!current.empty())
            images.DrawText(std::string(current));
        // No further line break means this was the last line. Leaving here also keeps npos out of
        // the end + 1 below.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return 1;
}

}  // namespace window

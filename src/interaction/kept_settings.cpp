/*
 * Turns the settings of the window into text and back, through a table that pairs each key with a
 * read and a show function. Reading takes the value from a gadget or from the program's state,
 * whichever the program itself goes by. Showing checks the text first and changes nothing when it
 * is refused, so a damaged entry costs only that one setting. The quality and worker spins share
 * one path, TakeSpin, for events on the window and for values from the file, which keeps spin,
 * text and state in step.
 */
#include "interaction/kept_settings.h"

#include "app/language_switch.h"
#include "app/numbers.h"
#include "gallery/layout.h"
#include "interaction/design_controls.h"
#include "interaction/gallery_button.h"
#include "system/threads.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

namespace interaction {
using platform::GadgetId;

// Leans on std::from_chars, which takes no leading blanks and no plus sign and reports overflow as
// an error. The stop check refuses trailing characters: "12a" stops after two characters, short of
// the end. When most is below least, as for the last entry of an empty list, nothing is accepted.
std::optional<int> NumberIn(const std::string& text, int least, int most)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < least || value > most)
        return std::nullopt;
    return value;
}

namespace {

namespace gadget = app::gadget;

constexpr platform::ColourValue kSystemButtonText = -1;

// A spin of the tab after an event: a step of its arrows is taken; otherwise a number typed into it
// is taken when it is within the spin's range (a quality is far from its default by arrow steps),
// and anything else is set back to the spin's value. `taken` is the value the program uses, which
// shows as `shown` in the spin.
void TakeSpin(app::Program& program, GadgetId spin, int most, int& taken, int shown)
{
    platform::GadgetToolkit& gadgets = program.gadgets;
    const int value = gadgets.GetState(spin);
    // An arrow step shows in the spin's value, while typing changes only its text. So the text is
    // read only when the value is still the shown one; otherwise a step would compete with the old
    // text.
    if (value == shown) {
        if (const std::optional<int> typed = NumberIn(gadgets.GetText(spin), 1, most); typed && *typed != value) {
            // With 80 shown and "95" typed, the spin and the program both move to 95. The text
            // already says so and needs no refresh.
            gadgets.SetState(spin, *typed);
            taken = *typed;
            return;
        }
    }
    if (value != shown)
        taken = value;
    // Reached after an arrow step and also after a text that was refused or equals the value. In
    // each case the text is written again from the spin's value.
    RefreshSpinText(program, spin);
}

std::string ColourText(platform::ColourValue colour)
{
    // Eight characters hold the "#", six hex digits and the closing null, given colour parts from
    // 0 to 255.
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02x%02x%02x", platform::RedOf(colour), platform::GreenOf(colour),
                  platform::BlueOf(colour));
    return text.data();
}

std::optional<platform::ColourValue> ColourOf(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<int, 3> parts{};
    for (std::size_t part = 0; part < parts.size(); ++part) {
        // The pairs start at 1, 3 and 5, after the "#". For example "#ff8000" gives 255, 128 and
        // 0.
        const char* first = text.data() + 1 + 2 * part;
        const auto [stop, error] = std::from_chars(first, first + 2, parts[part], 16);
        if (error != std::errc() || stop != first + 2)
            return std::nullopt;
    }
    return platform::MakeColour(parts[0], parts[1], parts[2]);
}

std::string ReadLanguage(const app::Program& program) { return program.state.language; }
bool ShowLanguage(app::Program& program, const std::string& value)
{
    // The window starts in German, so there is nothing to switch.
    if (value == "german")
        return true;
    if (value != "english")
        return false;
    // A switch to a language whose file is missing would end the program; the window stays German.
    if (!program.preferences.Open("english.dat"))
        return false;
    // The file was opened only to learn that it is there; it is closed again before the switch
    // begins.
    program.preferences.Close();
    app::SwitchToEnglish(program);
    return true;
}

template <GadgetId Field>
std::string ReadText(const app::Program& program)
{
    return program.gadgets.GetText(Field);
}
template <GadgetId Field>
bool ShowText(app::Program& program, const std::string& value)
{
    program.gadgets.SetText(Field, value);
    return true;
}

// The upload's server address without a password: one typed into the address (user:secret@host)
// is no setting, and the file never holds it.
std::string ReadUploadAddress(const app::Program& program)
{
    std::string address = program.gadgets.GetText(gadget::kUploadAddressField);
    const std::size_t scheme = address.find("://");
    // Searching from behind the "://" keeps the scheme's own colon from being taken for the one
    // before a password. An address without a scheme is searched from its first character.
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = address.find('@', start);
    if (at != std::string::npos) {
        const std::size_t colon = address.find(':', start);
        if (colon != std::string::npos && colon < at)
            address.erase(colon, at - colon);
    }
    return address;
}

// A picture-page option of the tab "Design", "on" or "off"; shown by pressing its mark where the
// window differs.
template <bool app::AppState::*Option>
std::string ReadOption(const app::Program& program)
{
    return program.state.*Option ? "on" : "off";
}
template <bool app::AppState::*Option, void (*Toggle)(app::Program&)>
bool ShowOption(app::Program& program, const std::string& value)
{
    if (value != "on" && value != "off")
        return false;
    // Toggle can only flip the option, so it is called just when the state differs; calling it for
    // an "on" that is already on would turn the option off.
    if (program.state.*Option != (value == "on"))
        Toggle(program);
    return true;
}

template <GadgetId List>
std::string ReadEntry(const app::Program& program)
{
    return std::to_string(program.gadgets.GetState(List));
}
template <GadgetId List>
bool ShowEntry(app::Program& program, const std::string& value)
{
    // The range comes from the list as it is now filled: with 5 items the entries 0 to 4 are
    // accepted, and an empty list refuses everything. The lists must therefore have their items
    // before the settings are shown.
    const std::optional<int> entry = NumberIn(value, 0, program.gadgets.CountItems(List) - 1);
    if (entry)
        program.gadgets.SetState(List, *entry);
    return entry.has_value();
}

std::string ReadNavigation(const app::Program& program)
{
    // Entry 1 of the placement list is the bottom; any other state, also no selection, is kept as
    // "top". ShowNavigation uses the same two numbers.
    return program.gadgets.GetState(gadget::kPlacementList) == 1 ? "bottom" : "top";
}
bool ShowNavigation(app::Program& program, const std::string& value)
{
    if (value != "top" && value != "bottom")
        return false;
    program.gadgets.SetState(gadget::kPlacementList, value == "top" ? 0 : 1);
    return true;
}

std::string ReadCaptions(const app::Program& program)
{
    return program.state.upperOptionSelected == 1 ? "names" : "none";
}
bool ShowCaptions(app::Program& program, const std::string& value)
{
    // Goes through the functions that select the options instead of writing upperOptionSelected
    // here, so this code needs no knowledge of what else belongs to a choice.
    if (value == "names")
        SelectUpperOption(program);
    else if (value == "none")
        SelectLowerOption(program);
    else
        return false;
    return true;
}

template <GadgetId Spin>
std::string ReadSpin(const app::Program& program)
{
    return std::to_string(program.gadgets.GetState(Spin));
}
template <GadgetId Spin, int Most>
bool ShowSpin(app::Program& program, const std::string& value)
{
    const std::optional<int> number = NumberIn(value, 1, Most);
    if (!number)
        return false;
    program.gadgets.SetState(Spin, *number);
    // The spin's text is separate from its value, so it is written anew after SetState.
    RefreshSpinText(program, Spin);
    return true;
}

std::string ReadBackground(const app::Program& program) { return ColourText(program.state.backgroundColour); }
bool ShowBackground(app::Program& program, const std::string& value)
{
    const std::optional<platform::ColourValue> colour = ColourOf(value);
    if (!colour)
        return false;
    // The state is what ReadBackground keeps, the swatch is what the user sees. Both are set here
    // so that they agree.
    program.state.backgroundColour = *colour;
    program.colouring.ColourButton(gadget::kFirstSwatch, kSystemButtonText, *colour);
    return true;
}

std::string ReadTextColour(const app::Program& program) { return ColourText(program.state.textColour); }
bool ShowTextColour(app::Program& program, const std::string& value)
{
    const std::optional<platform::ColourValue> colour = ColourOf(value);
    if (!colour)
        return false;
    // Same pairing as for the background: state for the program, second swatch for the window.
    program.state.textColour = *colour;
    program.colouring.ColourButton(gadget::kSecondSwatch, kSystemButtonText, *colour);
    return true;
}

bool ShowWorkers(app::Program& program, const std::string& value)
{
    // The limit is that of the machine now running. A file that says 16 is refused where
    // ProcessorCount gives 8, and the window keeps its own value.
    const std::optional<int> workers = NumberIn(value, 1, platform::ProcessorCount());
    if (!workers)
        return false;
    program.gadgets.SetState(gadget::kWorkersSpin, *workers);
    TakeWorkers(program);
    return true;
}
bool ShowPictureQuality(app::Program& program, const std::string& value)
{
    const std::optional<int> quality = NumberIn(value, 1, 100);
    if (!quality)
        return false;
    // Setting the spin first makes its value differ from the one in the state, and
    // TakePictureQuality then handles it like an arrow step: with 80 in the state and 92 from the
    // file, 92 becomes the quality and the text follows.
    program.gadgets.SetState(gadget::kPictureQualitySpin, *quality);
    TakePictureQuality(program);
    return true;
}
bool ShowThumbnailQuality(app::Program& program, const std::string& value)
{
    const std::optional<int> quality = NumberIn(value, 1, 100);
    if (!quality)
        return false;
    program.gadgets.SetState(gadget::kThumbnailQualitySpin, *quality);
    TakeThumbnailQuality(program);
    return true;
}

// In the order they are shown at start-up: the language first, since a switch selects the first
// entry of the placement list again.
constexpr auto kKeptSettings = std::to_array<KeptSetting>({
    {"language", ReadLanguage, ShowLanguage},
    {"gallery/title", ReadText<gadget::kTitleField>, ShowText<gadget::kTitleField>},
    {"gallery/description", ReadText<gadget::kDescriptionField>, ShowText<gadget::kDescriptionField>},
    {"gallery/pictureSize", ReadEntry<gadget::kPictureSizeList>, ShowEntry<gadget::kPictureSizeList>},
    {"gallery/thumbnailSize", ReadEntry<gadget::kThumbnailSizeList>, ShowEntry<gadget::kThumbnailSizeList>},
    {"gallery/navigation", ReadNavigation, ShowNavigation},
    {"gallery/captions", ReadCaptions, ShowCaptions},
    {"gallery/columns", ReadSpin<gadget::kFirstSpin>, ShowSpin<gadget::kFirstSpin, 8>},
    {"gallery/rows", ReadSpin<gadget::kSecondSpin>, ShowSpin<gadget::kSecondSpin, 8>},
    {"gallery/background", ReadBackground, ShowBackground},
    {"gallery/textColour", ReadTextColour, ShowTextColour},
    {"gallery/target", ReadText<gadget::kTargetFolderField>, ShowText<gadget::kTargetFolderField>},
    {"gallery/workers", ReadSpin<gadget::kWorkersSpin>, ShowWorkers},
    {"gallery/pictureQuality", ReadSpin<gadget::kPictureQualitySpin>, ShowPictureQuality},
    {"gallery/thumbnailQuality", ReadSpin<gadget::kThumbnailQualitySpin>, ShowThumbnailQuality},
    {"gallery/photoDate", ReadOption<&app::AppState::photoDateShown>,
     ShowOption<&app::AppState::photoDateShown, TogglePhotoDate>},
    {"gallery/photoDescription", ReadOption<&app::AppState::photoDescriptionShown>,
     ShowOption<&app::AppState::photoDescriptionShown, TogglePhotoDescription>},
    {"gallery/originalLink", ReadOption<&app::AppState::originalLinked>,
     ShowOption<&app::AppState::originalLinked, ToggleOriginalLink>},
    // The upload's password is never a setting.
    {"upload/address", ReadUploadAddress, ShowText<gadget::kUploadAddressField>},
    {"upload/publicAddress", ReadText<gadget::kUploadPublicField>, ShowText<gadget::kUploadPublicField>},
    {"upload/keyFile", ReadText<gadget::kUploadKeyField>, ShowText<gadget::kUploadKeyField>},
});

}  // namespace

// The span points into a constant table with static storage, so it stays valid for the whole run.
std::span<const KeptSetting> KeptSettings() { return kKeptSettings; }

void TakeWorkers(app::Program& program)
{
    int& workers = program.state.galleryWorkers;
    // A count of 0 or less in the state stands for no choice yet, and the spin then shows the
    // processor count. As long as the spin stays at that number the state is left alone; with 8
    // processors, a step down to 7 stores 7.
    TakeSpin(program, gadget::kWorkersSpin, platform::ProcessorCount(), workers,
             workers > 0 ? workers : platform::ProcessorCount());
}

void TakePictureQuality(app::Program& program)
{
    int& quality = program.state.pictureQuality;
    TakeSpin(program, gadget::kPictureQualitySpin, 100, quality, quality);
}

void TakeThumbnailQuality(app::Program& program)
{
    int& quality = program.state.thumbnailQuality;
    TakeSpin(program, gadget::kThumbnailQualitySpin, 100, quality, quality);
}

}  // namespace interaction

/*
 * Fills the six colour components in the program's state from a preferences file and combines them
 * into colour values for the gadgets. Two constant tables drive the work: one ties each key to its
 * field and default, the other says which gadget gets which colours by which operation.
 * LoadSkinColours has to run before ApplySkinColours, which reads the fields as they stand.
 */
#include "app/skin.h"

#include "app/numbers.h"
#include "toolkit/colouring_kit.h"

#include <array>
#include <cmath>
#include <limits>

namespace app {
namespace {

// The pointer to member lets one loop fill six separate fields; a further component needs a field,
// a row and a larger array size.
struct SkinKey {
    const char* key;
    std::int32_t SkinColours::*component;
    float defaultValue;
};

constexpr std::array<SkinKey, 6> kSkinKeys = {{
    {"rot", &SkinColours::rot, 112.0f},
    {"gruen", &SkinColours::gruen, 166.0f},
    {"blau", &SkinColours::blau, 248.0f},
    {"schrot", &SkinColours::schrot, 0.0f},
    {"schgruen", &SkinColours::schgruen, 0.0f},
    {"schblau", &SkinColours::schblau, 0.0f},
}};

// SkinBackground stands for a colour known only at run time, so the table of calls can be
// constexpr; ValueOf puts in the real value.
enum class Colour { Black, White, SkinBackground };
enum class Operation { ColourGadget, ColourButton };

struct ColouringCall {
    GadgetId gadget;
    Operation operation;
    Colour front;
    Colour back;
};

// The panels and the buttons that carry the skin, in the order they are coloured.
constexpr std::array<ColouringCall, 16> kColouringCalls = {{
    {gadget::kPreviewPane, Operation::ColourGadget, Colour::Black, Colour::White},
    {gadget::kListContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kCreditsContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kDesignUpperContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kDesignLowerContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kOptionsContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kPreviewContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kSizesContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kTargetContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kProgramSettingsContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kUpperOption, Operation::ColourButton, Colour::SkinBackground, Colour::SkinBackground},
    {gadget::kTargetFolderButton, Operation::ColourButton, Colour::Black, Colour::SkinBackground},
    {gadget::kFirstSwatch, Operation::ColourButton, Colour::White, Colour::White},
    {gadget::kSecondSwatch, Operation::ColourButton, Colour::Black, Colour::Black},
    {gadget::kUploadContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
    {gadget::kGalleryPreviewContainer, Operation::ColourGadget, Colour::Black, Colour::SkinBackground},
}};

platform::ColourValue ValueOf(Colour colour, const SkinColours& skin)
{
    switch (colour) {
    case Colour::Black:
        return platform::MakeColour(0, 0, 0);
    case Colour::White:
        return platform::MakeColour(255, 255, 255);
    case Colour::SkinBackground:
        return SkinBackground(skin);
    }
    return 0;
}

}  // namespace

std::int32_t RoundToNearestEven(float value)
{
    // Numbers outside the 32-bit range saturate rather than overflow the conversion.
    if (std::isnan(value))
        return 0;
    // A double holds every float and both 32-bit limits exactly; as a float the upper limit would
    // become 2147483648. nearbyint follows the current rounding mode, by default to nearest with
    // ties to even.
    const double rounded = std::nearbyint(static_cast<double>(value));
    // The two comparisons catch infinities and values such as 3e9 before the cast, which is
    // undefined for them. NaN would pass both, hence its check above.
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

void LoadSkinColours(Program& program)
{
    SkinColours& skin = program.state.skin;
    // The defaults are whole numbers, so this cast loses nothing.
    for (const SkinKey& each : kSkinKeys)
        skin.*each.component = static_cast<std::int32_t>(each.defaultValue);
    // The upload captions are read through the same preferences object, so the file is closed
    // after the last key. A rot of 112.5 is stored as 112.
    program.preferences.Open("skin.ini");
    for (const SkinKey& each : kSkinKeys)
        skin.*each.component = RoundToNearestEven(program.preferences.ReadNumber(each.key, each.defaultValue));
    program.preferences.Close();
}

// Colours are worked out at each run, so a later change to the skin reaches the gadgets only when
// this runs again.
void ApplySkinColours(Program& program)
{
    const SkinColours& skin = program.state.skin;
    for (const ColouringCall& call : kColouringCalls) {
        const platform::ColourValue front = ValueOf(call.front, skin);
        const platform::ColourValue back = ValueOf(call.back, skin);
        if (call.operation == Operation::ColourGadget)
            program.colouring.ColourGadget(call.gadget, front, back);
        else
            program.colouring.ColourButton(call.gadget, front, back);
    }
}

platform::ColourValue SkinBackground(const SkinColours& skin)
{
    return platform::MakeColour(skin.rot, skin.gruen, skin.blau);
}

// No row of kColouringCalls uses this colour: the fronts there are black, white or the skin's
// background.
platform::ColourValue SkinText(const SkinColours& skin)
{
    return platform::MakeColour(skin.schrot, skin.schgruen, skin.schblau);
}

}  // namespace app

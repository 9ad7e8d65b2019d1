// The skin colours: read once from skin.ini at start-up, given to the panels and some buttons once
// the window exists. The background colour is the value of rot, gruen, blau; the text colour that of
// schrot, schgruen, schblau.
#pragma once

#include "app/program.h"

namespace app {

void LoadSkinColours(Program& program);
void ApplySkinColours(Program& program);

// Ties go to the even neighbour (100.5 gives 100, 101.5 gives 102); values beyond the 32-bit range
// saturate, NaN gives 0.
std::int32_t RoundToNearestEven(float value);

platform::ColourValue SkinBackground(const SkinColours& skin);
platform::ColourValue SkinText(const SkinColours& skin);

}  // namespace app

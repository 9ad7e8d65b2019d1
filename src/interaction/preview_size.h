// The size the preview shows a picture at: its own size up to 250 pixels high, else shrunk to 150
// pixels high with its aspect kept. Apart from the rest of the preview, so that a tool that decodes
// pictures as the preview does needs nothing of the window.
#pragma once

#include "codecs/picture_file.h"

#include <cmath>

namespace interaction {

inline constexpr int kPreviewHeightThreshold = 250;
inline constexpr int kPreviewScaledHeight = 150;

// The size a picture of the given full size is shown at.
inline platform::PictureSize PreviewSize(platform::PictureSize full)
{
    if (full.height <= kPreviewHeightThreshold)
        return full;
    const float ratio = static_cast<float>(static_cast<double>(full.width) / full.height);
    const double width = std::nearbyint(static_cast<double>(ratio) * kPreviewScaledHeight);
    return {static_cast<int>(width), kPreviewScaledHeight};
}

}  // namespace interaction

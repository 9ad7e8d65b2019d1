#include "codecs/area_shrinker.h"

#include <new>

namespace platform {

PixelBuffer ShrinkByAreas(const PixelBuffer& picture, PictureSize size)
{
    if (picture.IsEmpty() || !FitsShrink(picture.Size(), size))
        return {};
    try {
        AreaShrinker shrinker(picture.Size(), size);
        if (!shrinker.Ready())
            return {};
        for (int y = 0; y < picture.height; ++y)
            shrinker.AddRow(y, picture.Row(y));
        return shrinker.Finish();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace platform

// What an image or font handle points at, for the platform layer's own use.
#pragma once

#include "toolkit/types.h"

#include <QFont>
#include <QImage>

namespace platform {

class NativeImage {
public:
    QImage image;  // Format_RGB32, or Format_ARGB32_Premultiplied once cut out (CutOutDisc)
};

class NativeFont {
public:
    QFont font;
};

}  // namespace platform

// The one-line texts the window shows about a gallery run, in German or English, as UTF-8.
#pragma once

#include "gallery/description.h"

#include <string>

namespace gallery {

// While pictures are being made: "Bild 12 von 120" / "Picture 12 of 120".
std::string ProgressText(const GalleryProgress& progress, Language language);
// The outcome: "120 Bilder, 8 Seiten in 3,4 s" / "120 pictures, 8 pages in 3.4 s", plus the count of
// pictures left out; or why the run stopped.
std::string ResultText(const GalleryResult& result, Language language);
// The left-out pictures, one line each with the reason, for a details box or tooltip.
std::string LeftOutDetails(const GalleryResult& result, Language language);

}  // namespace gallery

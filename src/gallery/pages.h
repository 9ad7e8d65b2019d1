// The gallery's pages as text: the index pages, one page per picture, and the style sheet. Pages are
// HTML5 in UTF-8 that need no script and no server; every link is relative and percent-encoded,
// every text escaped. A few lines of script let the arrow keys and Escape follow the navigation's
// links; without script every link works the same. The grid keeps its columns x rows where the
// window has room for them and reflows into fewer columns where it has not; a picture page fits the
// window, navigation included. The Open Graph image is a relative link: the pages do not know the
// address they will be served from. A picture page holds its own number and the style sheet the
// gallery's count, so that adding a picture changes only the pages that show it or link to it.
#pragma once

#include "gallery/description.h"

#include <string>
#include <vector>

namespace gallery {

struct PagePicture {
    std::string name;     // of its page, without the extension, in pictures/
    std::string caption;  // UTF-8, not yet escaped
    // The JPEG files' names in pictures/ and thumbs/ (they carry a digest of their content, so a
    // changed picture gets a new name and a page never shows another picture than its own).
    std::string pictureFile;
    std::string thumbnailFile;
    BoxSize picture;
    BoxSize thumbnail;
    // Their versions for screens of twice the density, named alike; empty where there is none.
    std::string picture2xFile;
    std::string thumbnail2xFile;
    // What the page tells of the photo where the description asks for it; empty where the file
    // has nothing of it. `taken` is as EXIF writes it, "YYYY:MM:DD HH:MM:SS"; `about` is UTF-8 or
    // Windows-1252 text, not yet escaped.
    std::string taken;
    std::string about;
    // The original picture to download, relative to the picture pages' folder; empty for none.
    std::string originalLink;
};

std::string IndexPage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int page);
std::string PicturePage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int index);
// pictureCount: the pictures in the gallery, which the picture pages' position bar shows after
// their own number ("3" on the page, " / 12" from the style sheet).
std::string StyleSheet(const GalleryDescription& description, int pictureCount);

}  // namespace gallery

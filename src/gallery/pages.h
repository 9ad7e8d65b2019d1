// The gallery's pages as text: the index pages, one page per picture, and the style sheet. Pages are
// HTML5 in UTF-8 that need no script and no server; every link is relative and percent-encoded,
// every text escaped.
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
};

std::string IndexPage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int page);
std::string PicturePage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int index);
std::string StyleSheet(const GalleryDescription& description);

}  // namespace gallery

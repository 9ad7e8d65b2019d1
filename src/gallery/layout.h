// The gallery's arithmetic and names: fitting sizes, the index pages, file names that are safe on
// every file system and web server, and the escaping of texts and links.
#pragma once

#include "gallery/description.h"

#include <string>
#include <string_view>
#include <vector>

namespace gallery {

// The size of a width x height picture fitted inside the box with its ratio kept, never enlarged;
// at least 1 x 1.
BoxSize FitInside(BoxSize picture, BoxSize box);

// Index pages for the given number of pictures, perPage to a page; one page even for no pictures.
int IndexPageCount(int pictureCount, int perPage);
// The file name of index page 0, 1, ...: index.html, index-2.html, ...
std::string IndexPageName(int page);

// A file name (no folder) that every file system and web server takes: the picture's file name
// without its extension, with separators, control bytes, characters some systems forbid and bytes
// that are not UTF-8 replaced by "_", no leading dot, no trailing dot or space, no name a Windows
// device has, at most kMaxNameBytes bytes (cut between characters). Never empty.
inline constexpr std::size_t kMaxNameBytes = 120;
std::string SafeName(std::string_view fileName);

// Makes every name unique without regard to ASCII letter case, in order: a name already taken gets
// "-2", "-3", ... The names in fixed keep theirs where they are unique among themselves; an empty
// entry of fixed means "to be chosen".
std::vector<std::string> UniqueNames(const std::vector<std::string>& wanted, const std::vector<std::string>& fixed);

// The last component of a path, and that without its extension.
std::string_view FileNameOf(std::string_view path);
std::string_view StemOf(std::string_view fileName);

// Text as UTF-8: valid UTF-8 stays, anything else is read as Windows-1252.
std::string TextAsUtf8(std::string_view text);
// &, <, >, " and ' as character references.
std::string EscapeHtml(std::string_view text);
// A relative link's path: everything but unreserved characters and "/" percent-encoded.
std::string EncodeLink(std::string_view path);

// A colour as #rrggbb, each component clamped to 0..255.
std::string CssColour(Rgb colour);

}  // namespace gallery

/*
 * Builds the HTML of a picture gallery's index and picture pages, and the style sheet both kinds
 * share, as strings for the caller to store. IndexPage and PicturePage run alike: Head opens the
 * document, the navigation goes above or below the content as the settings say, and the key script
 * closes the body. Free text passes through EscapeHtml and file names through EncodeLink on their
 * way into the markup. The pages, the script and StyleSheet are tied together by class names, rel
 * values and relative paths, so a change to one of these has to be made in all three. The
 * functions keep no state between calls, so pages can be built in any order.
 */
#include "gallery/pages.h"

#include "gallery/layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace gallery {
namespace {

// The two tables below fill this by position, so a new member needs its word at the same place in
// both. Apart from untitled, which goes through EscapeHtml with the title, the words are put into
// the markup as they are and must already be valid there.
struct PageWords {
    const char* language;
    const char* previous;
    const char* next;
    const char* index;
    const char* untitled;
    const char* pages;     // the label of the index pages' navigation
    const char* picture;   // the label of a picture page's navigation
    const char* original;  // the link to the original file
};

constexpr PageWords kGermanWords{"de",      "Zurück", "Weiter", "Übersicht",
                                 "Galerie", "Seiten", "Bild",   "Original herunterladen"};
constexpr PageWords kEnglishWords{"en",      "Previous", "Next",    "Index",
                                  "Gallery", "Pages",    "Picture", "Download original"};

// German is the fallback for any value other than English. The reference points to a constant that
// lasts as long as the program, so callers may keep it.
const PageWords& WordsFor(Language language) { return language == Language::English ? kEnglishWords : kGermanWords; }

// Space between thumbnails, in CSS pixels; the grid's width follows from it.
constexpr int kGridGap = 16;
// On a narrow screen no thumbnail is shown narrower than this, in CSS pixels.
constexpr int kNarrowThumbnailWidth = 100;
// The first thumbnails of an index page load at once (at least the first two rows); those after
// them, below the first screen, load when they come near it.
constexpr int kEagerThumbnails = 8;

// The arrow keys and Escape follow the links of the navigation; nothing else of the page needs it.
constexpr const char* kKeyScript =
    "<script>\n"
    "document.addEventListener(\"keydown\", function (event) {\n"
    "  var selector = {ArrowLeft: \"a[rel=prev]\", ArrowRight: \"a[rel=next]\", Escape: \"a.up\"}[event.key];\n"
    "  if (!selector || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;\n"
    "  var link = document.querySelector(selector);\n"
    "  if (link) location.href = link.href;\n"
    "});\n"
    "</script>\n";

// Gives plain text, not markup: whoever puts it on a page escapes it. A title of nothing but
// blanks counts as missing and gives way to the language's own word, while blanks around a real
// title are kept.
std::string TitleOf(const GalleryDescription& description)
{
    const std::string title = TextAsUtf8(description.title);
    return title.find_first_not_of(" \t\r\n") == std::string::npos ? WordsFor(description.language).untitled : title;
}

// Uses the same set of blanks as TitleOf, so a description of spaces and line breaks leaves no
// empty element on the page.
bool HasText(const std::string& text) { return text.find_first_not_of(" \t\r\n") != std::string::npos; }

// Line breaks of any platform become <br>.
std::string MultilineHtml(const std::string& text)
{
    std::string out;
    // Escaping has to come before the breaks are put in; the other way round the <br> tags would
    // themselves be escaped and show as text.
    const std::string escaped = EscapeHtml(TextAsUtf8(text));
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        const char c = escaped[at];
        if (c == '\r' || c == '\n') {
            // A CR directly followed by LF is one line break: "a\r\nb" gives one <br>, "a\n\nb"
            // gives two. The bound check keeps a CR at the very end of the text from reading past
            // it.
            if (c == '\r' && at + 1 < escaped.size() && escaped[at + 1] == '\n')
                ++at;
            out += "<br>\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The links are written into attributes as they stand, so they must come in already encoded and
// relative to the page that holds them. An empty member leaves its tag out, except styleSheet,
// which is written in any case.
struct HeadLinks {
    std::string styleSheet;
    std::string image;     // og:image, relative
    std::string prefetch;  // fetched ahead: the next page and its picture
    std::string prefetchPicture;
    std::string prefetchPicture2x;  // the next picture for screens of more than one pixel a CSS pixel
};

// Takes the title unescaped and escapes it for both places it appears in; a caller that escaped it
// first would show the entities to the reader.
std::string Head(const GalleryDescription& description, const std::string& title, const HeadLinks& links)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"";
    out += WordsFor(description.language).language;
    out +=
        "\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += EscapeHtml(title);
    out += "</title>\n<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:title\" content=\"" +
           EscapeHtml(title) + "\">\n";
    if (!links.image.empty())
        out += "<meta property=\"og:image\" content=\"" + links.image + "\">\n";
    out += "<link rel=\"stylesheet\" href=\"" + links.styleSheet + "\">\n";
    if (!links.prefetch.empty())
        out += "<link rel=\"prefetch\" href=\"" + links.prefetch + "\">\n";
    // Without a 2x file a plain prefetch link is enough, and with no next picture nothing is
    // written. When the 2x link is set the 1x link must be set too, since it serves as the first
    // srcset candidate, as src and as the noscript link; PicturePage sets them together.
    if (links.prefetchPicture2x.empty()) {
        if (!links.prefetchPicture.empty())
            out += "<link rel=\"prefetch\" href=\"" + links.prefetchPicture + "\">\n";
    } else {
        // The next picture as this screen will show it: a prefetch link knows no srcset, so once this
        // page is loaded an image that is never shown chooses from the srcset as the next page will.
        // Without scripts, the 1x file.
        out +=
            "<script>\nwindow.addEventListener(\"load\", function () {\n  var next = new Image();\n"
            "  next.srcset = \"" +
            links.prefetchPicture + " 1x, " + links.prefetchPicture2x + " 2x\";\n  next.src = \"" +
            links.prefetchPicture + "\";\n});\n</script>\n<noscript><link rel=\"prefetch\" href=\"" +
            links.prefetchPicture + "\"></noscript>\n";
    }
    return out + "</head>\n";
}

// A navigation link, or its words alone where there is nowhere to go.
std::string NavigationItem(const std::string& link, const std::string& words, const char* relation,
                           const char* className = nullptr)
{
    // The relation becomes a class here, because a span has no rel: the style sheet's .prev and
    // .next rules then give the dead item the same arrow as the link. The key script looks for
    // anchors, so a key pressed at either end of the gallery does nothing.
    if (link.empty())
        return "<span class=\"off" + (relation ? std::string(" ") + relation : std::string()) + "\">" + words +
               "</span>";
    std::string out = "<a href=\"" + link + "\"";
    // The rel value is what the key script and the arrow rules of the style sheet select on. The
    // index link passes none and carries the class "up" instead, which is what Escape looks for.
    if (relation)
        out += std::string(" rel=\"") + relation + "\"";
    if (className)
        out += std::string(" class=\"") + className + "\"";
    return out + ">" + words + "</a>";
}

std::string IndexNavigation(const GalleryDescription& description, int page, int pageCount)
{
    const PageWords& words = WordsFor(description.language);
    std::string out = "<nav class=\"pages\" aria-label=\"";
    out += words.pages;
    out += "\">\n";
    // Pages count from 0 in the code and from 1 on screen. With three pages and page 0 this gives
    // a dead "previous", a strong 1, links 2 and 3 and a live "next".
    out += NavigationItem(page > 0 ? EncodeLink(IndexPageName(page - 1)) : "", words.previous, "prev");
    for (int other = 0; other < pageCount; ++other) {
        const std::string number = std::to_string(other + 1);
        out += other == page ? "\n<strong>" + number + "</strong>"
                             : "\n<a href=\"" + EncodeLink(IndexPageName(other)) + "\">" + number + "</a>";
    }
    out += "\n" + NavigationItem(page + 1 < pageCount ? EncodeLink(IndexPageName(page + 1)) : "", words.next, "next");
    return out + "\n</nav>\n";
}

// source2x: the version for screens of twice the density, or empty.
std::string ImageTag(const std::string& source, const std::string& source2x, BoxSize size,
                     const std::string& alternative, bool lazy = false)
{
    // The 1x file is named in the srcset as well as in src, so that browsers choosing by density
    // have both candidates.
    const std::string srcset = source2x.empty() ? "" : " srcset=\"" + source + " 1x, " + source2x + " 2x\"";
    // Width and height are the size in CSS pixels whichever file is chosen; they let the browser
    // keep the place free before the picture arrives, so the page does not jump.
    return "<img src=\"" + source + "\"" + srcset + " width=\"" + std::to_string(size.width) + "\" height=\"" +
           std::to_string(size.height) + "\" alt=\"" + EscapeHtml(alternative) + "\"" +
           (lazy ? " loading=\"lazy\"" : "") + ">";
}

// "YYYY:MM:DD HH:MM:SS" (EXIF's form) as the reader of the page's language writes it, in a <time>
// with the machine-readable form; empty for any other text (EXIF's blank "    :  :     :  :  " too).
std::string DateHtml(const std::string& taken, Language language)
{
    static constexpr std::string_view kPattern = "dddd:dd:dd dd:dd:dd";
    // Longer text is accepted and what follows the first 19 characters is ignored. The check also
    // keeps the loop below within the string.
    if (taken.size() < kPattern.size())
        return {};
    for (std::size_t at = 0; at < kPattern.size(); ++at) {
        const bool digit = taken[at] >= '0' && taken[at] <= '9';
        // A 'd' in the pattern stands for any digit; every other character must match exactly.
        if (kPattern[at] == 'd' ? !digit : taken[at] != kPattern[at])
            return {};
    }
    // The loop has shown these places to be digits, and four at most are read, so stoi can neither
    // throw nor overflow.
    const auto number = [&](std::size_t at, std::size_t length) { return std::stoi(taken.substr(at, length)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // A second of 60 is let through as a leap second. Year, month or day of zero, as in
    // "0000:00:00 00:00:00", gives no date.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return {};
    // "2024:05:07 18:30:09" gets the datetime 2024-05-07T18:30:09. English readers see
    // "2024-05-07, 18:30", others "7.5.2024, 18:30": the seconds stay in the attribute, and the
    // German form drops the leading zeros of day and month.
    const std::string date = taken.substr(0, 4) + "-" + taken.substr(5, 2) + "-" + taken.substr(8, 2);
    const std::string clock = taken.substr(11, 5);
    const std::string shown = language == Language::English
                                  ? date
                                  : std::to_string(day) + "." + std::to_string(month) + "." + taken.substr(0, 4);
    return "<time datetime=\"" + date + "T" + taken.substr(11, 8) + "\">" + shown + ", " + clock + "</time>";
}

// The width of a grid of that many columns of thumbnails at their own width, with the gaps between.
std::string GridWidth(int columns, int thumbnailWidth)
{
    columns = std::max(1, columns);
    // Three columns of 200 pixels have two gaps between them: 3 * 200 + 2 * 16 gives "632px".
    return std::to_string(columns * std::max(1, thumbnailWidth) + (columns - 1) * kGridGap) + "px";
}

// A colour a part of the way from one colour to another, for the quieter tones of the pages.
std::string Mixed(Rgb from, Rgb to, double part)
{
    // Both ends are clamped first, so with part between 0 and 1 the result stays within 0 to 255.
    // From 255 to 0 with part 0.25: 255 - 63.75 = 191.25, rounded to 191.
    const auto mix = [part](int a, int b) {
        return static_cast<int>(
            std::lround(std::clamp(a, 0, 255) + (std::clamp(b, 0, 255) - std::clamp(a, 0, 255)) * part));
    };
    return CssColour({mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)});
}

}  // namespace

// The page number counts from 0. The links assume that the page lies beside style.css and above
// the folders pictures and thumbs.
std::string IndexPage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int page)
{
    // PicturePage repeats this formula for its link back; if the two differed, that link would
    // lead to an index page without the picture. The lower bound of 1 keeps the divisions by it
    // valid when columns or rows are zero.
    const int perPage = std::max(1, description.columns * description.rows);
    const int pageCount = IndexPageCount(static_cast<int>(pictures.size()), perPage);
    const std::string title = TitleOf(description);
    const int first = page * perPage;
    // With 25 pictures at 12 a page, page 2 runs from 24 up to but not including 25. An empty
    // gallery gives first == last, and the page then has neither an og:image nor a grid.
    const int last = std::min(static_cast<int>(pictures.size()), first + perPage);
    HeadLinks links{"style.css", {}, {}, {}, {}};
    if (first < last)
        links.image = EncodeLink("pictures/" + pictures[static_cast<std::size_t>(first)].pictureFile);
    std::string out = Head(description, title, links);
    out += "<body class=\"index\">\n<header>\n<h1>" + EscapeHtml(title) + "</h1>\n";
    if (HasText(description.description))
        out += "<p class=\"description\">" + MultilineHtml(description.description) + "</p>\n";
    out += "</header>\n";
    const std::string navigation = IndexNavigation(description, page, pageCount);
    if (description.navigationOnTop)
        out += navigation;
    if (first < last) {
        // Five columns give max(8, 10) = 10 thumbnails loaded at once, which is two full rows;
        // three columns give 8.
        const int eager = std::max(kEagerThumbnails, 2 * description.columns);
        // A page of fewer thumbnails than a row holds is narrowed to them, so that they stand centred.
        const int shown = last - first;
        // The inline max-width overrides the one in the style sheet for this page alone. Two
        // thumbnails of 200 pixels in a grid of four columns get 416 pixels, and the grid's
        // automatic side margins centre them.
        if (shown < description.columns)
            out +=
                "<ul class=\"grid\" style=\"max-width: " + GridWidth(shown, description.thumbnailSize.width) + "\">\n";
        else
            out += "<ul class=\"grid\">\n";
        for (int index = first; index < last; ++index) {
            const PagePicture& picture = pictures[static_cast<std::size_t>(index)];
            // The eager count is taken from the start of this page, not of the gallery, so later
            // index pages also load their first rows at once.
            out += "<li><a href=\"" + EncodeLink("pictures/" + picture.name + ".html") + "\">" +
                   ImageTag(EncodeLink("thumbs/" + picture.thumbnailFile),
                            picture.thumbnail2xFile.empty() ? "" : EncodeLink("thumbs/" + picture.thumbnail2xFile),
                            picture.thumbnail, picture.caption, index - first >= eager);
            if (description.captions)
                out += "<span class=\"caption\">" + EscapeHtml(picture.caption) + "</span>";
            out += "</a></li>\n";
        }
        out += "</ul>\n";
    }
    // The complement of the test above the grid: the same navigation string appears once on the
    // page, on one side or the other.
    if (!description.navigationOnTop)
        out += navigation;
    return out + kKeyScript + "</body>\n</html>\n";
}

// The index counts from 0 and is used unchecked, so it must lie within pictures. The page belongs
// in the folder of the pictures: its links to pictures and neighbouring pages are bare names, and
// those to the index and the style sheet start with "../".
std::string PicturePage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int index)
{
    const PageWords& words = WordsFor(description.language);
    const PagePicture& picture = pictures[static_cast<std::size_t>(index)];
    const int perPage = std::max(1, description.columns * description.rows);
    const int count = static_cast<int>(pictures.size());
    const auto pageOf = [](const PagePicture& other) { return EncodeLink(other.name + ".html"); };
    HeadLinks links{"../style.css", EncodeLink(picture.pictureFile), {}, {}, {}};
    // The last picture has nothing to fetch ahead, so its prefetch links stay empty and Head
    // leaves them out.
    if (index + 1 < count) {
        const PagePicture& next = pictures[static_cast<std::size_t>(index + 1)];
        links.prefetch = pageOf(next);
        links.prefetchPicture = EncodeLink(next.pictureFile);
        if (!next.picture2xFile.empty())
            links.prefetchPicture2x = EncodeLink(next.picture2xFile);
    }
    std::string out = Head(description, picture.caption + " - " + TitleOf(description), links);
    out += "<body class=\"picture\">\n";
    std::string navigation = "<nav class=\"bar\" aria-label=\"";
    navigation += words.picture;
    navigation += "\">\n";
    navigation +=
        NavigationItem(index > 0 ? pageOf(pictures[static_cast<std::size_t>(index - 1)]) : "", words.previous, "prev");
    // Leads to the index page that shows this picture: at 12 a page, index 24 belongs to page 24 /
    // 12 = 2. The number beside it counts from 1.
    navigation += "\n<span class=\"middle\">" +
                  NavigationItem("../" + EncodeLink(IndexPageName(index / perPage)), words.index, nullptr, "up") +
                  "\n<span class=\"position\">" + std::to_string(index + 1) + "</span></span>\n";
    navigation += NavigationItem(index + 1 < count ? pageOf(pictures[static_cast<std::size_t>(index + 1)]) : "",
                                 words.next, "next");
    navigation += "\n</nav>\n";
    if (description.navigationOnTop)
        out += navigation;
    out += "<figure>\n" +
           ImageTag(EncodeLink(picture.pictureFile),
                    picture.picture2xFile.empty() ? "" : EncodeLink(picture.picture2xFile), picture.picture,
                    picture.caption) +
           "\n<figcaption><span class=\"name\">" + EscapeHtml(picture.caption) + "</span>";
    // Empty when the setting is off as well as when the text is no valid date, so the code below
    // has a single case to test.
    const std::string date = description.photoDate ? DateHtml(picture.taken, description.language) : std::string();
    const bool about = description.photoDescription && HasText(picture.about);
    // The separating dot is for a date and a description together; with one of them it is left
    // out, and with neither the whole span is.
    if (!date.empty() || about) {
        out += "\n<span class=\"about\">" + date;
        if (!date.empty() && about)
            out += " · ";
        if (about)
            out += MultilineHtml(picture.about);
        out += "</span>";
    }
    // Needs both the gallery's setting and a link for this picture, so one picture can go without
    // while others offer their original.
    if (description.originalLink && !picture.originalLink.empty())
        out += "\n<a class=\"original\" href=\"" + EncodeLink(picture.originalLink) + "\" download>" + words.original +
               "</a>";
    out += "</figcaption>\n</figure>\n";
    if (!description.navigationOnTop)
        out += navigation;
    return out + kKeyScript + "</body>\n</html>\n";
}

// One sheet serves both kinds of page, with body.index and body.picture telling them apart where
// they differ. It depends on the settings and the number of pictures, so it must be built again
// when either changes.
std::string StyleSheet(const GalleryDescription& description, int pictureCount)
{
    const Rgb back = description.background;
    const Rgb ink = description.text;
    const int columns = std::max(1, description.columns);
    const int cell = std::max(1, description.thumbnailSize.width);
    // Thumbnails of 60 pixels are given 100 on a narrow screen, while those of 200 keep their 200:
    // the narrow rule can raise the cell's minimum width but not lower it.
    const int narrowCell = std::max(cell, kNarrowThumbnailWidth);
    const std::string gridWidth = GridWidth(columns, cell);
    // Both sides are at least 1, since a zero in aspect-ratio would make the browser ignore the
    // ratio.
    const std::string ratio =
        std::to_string(cell) + " / " + std::to_string(std::max(1, description.thumbnailSize.height));
    std::string out;
    // The rules below take their tones from these variables, so two colours set the whole look.
    // Quiet text goes 30 percent of the way from the ink to the background; lines and surfaces go
    // 25 and 7 percent the other way.
    out += ":root { --back: " + CssColour(back) + "; --ink: " + CssColour(ink) + "; --quiet: " + Mixed(ink, back, 0.3) +
           "; --line: " + Mixed(back, ink, 0.25) + "; --surface: " + Mixed(back, ink, 0.07) + "; }\n";
    out += "* { box-sizing: border-box; }\n";
    out += "html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }\n";
    out +=
        "body { margin: 0; background: var(--back); color: var(--ink); "
        "font: 16px/1.5 system-ui, -apple-system, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, sans-serif; }\n";
    out += "a { color: inherit; }\n";
    out += "a:focus-visible { outline: 2px solid var(--ink); outline-offset: 2px; }\n";
    // The index pages: heading, description, navigation and the grid, centred on one column as wide
    // as the grid at its full columns.
    out += "body.index { padding: 2.5rem 1rem 3rem; }\n";
    out += "header { max-width: 40rem; margin: 0 auto 1.5rem; text-align: center; }\n";
    out +=
        "h1 { font-size: clamp(1.75rem, 1.2rem + 2vw, 2.5rem); line-height: 1.15; font-weight: 650; "
        "letter-spacing: -0.01em; margin: 0 0 0.5rem; overflow-wrap: anywhere; }\n";
    out += ".description { font-size: 1.0625rem; color: var(--quiet); margin: 0; overflow-wrap: anywhere; }\n";
    out += "nav { font-size: 0.9375rem; }\n";
    out +=
        "nav.pages { display: flex; flex-wrap: wrap; justify-content: center; gap: 0.375rem; margin: 1.5rem auto; }\n";
    // Links, the current page and dead items share one shape, so the bar keeps its layout when an
    // item changes from one to another.
    out +=
        "nav a, nav strong, nav .off { display: inline-block; min-width: 2.5em; padding: 0.3em 0.85em; "
        "border: 1px solid var(--line); border-radius: 999px; text-align: center; text-decoration: none; }\n";
    out += "nav a:hover { background: var(--surface); border-color: var(--ink); }\n";
    out += "nav strong { background: var(--ink); color: var(--back); border-color: var(--ink); font-weight: 600; }\n";
    out += "nav .off { opacity: 0.4; }\n";
    // The arrows are added by the style sheet, so the words in the pages stay free of them. Each
    // rule names both forms NavigationItem can write: rel on a link, a class on a dead item.
    out += "nav [rel=prev]::before, nav .prev::before { content: \"\\2039\\00a0\"; }\n";
    out += "nav [rel=next]::after, nav .next::after { content: \"\\00a0\\203a\"; }\n";
    // The maximum width is what limits the columns: four of 200 pixels with their gaps need 848,
    // and a fifth would need 1064. Narrower windows get fewer columns by auto-fill, and min(100%,
    // ...) keeps a cell from overflowing a window narrower than itself.
    out += ".grid { list-style: none; margin: 0 auto; padding: 0; max-width: " + gridWidth +
           "; display: grid; gap: " + std::to_string(kGridGap) +
           "px; grid-template-columns: repeat(auto-fill, minmax(min(100%, " + std::to_string(cell) + "px), 1fr)); }\n";
    out += ".grid a { display: block; text-decoration: none; text-align: center; }\n";
    // The cells have one shape; object-fit shows a thumbnail of another shape whole and
    // undistorted inside it.
    out += ".grid img { display: block; width: 100%; height: auto; aspect-ratio: " + ratio +
           "; object-fit: contain; transition: transform 0.15s ease-out; }\n";
    out +=
        ".grid a:hover img, .grid a:focus-visible img { transform: translateY(-3px); "
        "outline: 3px solid var(--ink); outline-offset: 3px; }\n";
    // The focus ring is drawn on the image by the rule above; without this the general rule for
    // focused links would add a second ring around image and caption.
    out += ".grid a:focus-visible { outline: none; }\n";
    out +=
        ".caption { display: block; margin-top: 0.4rem; font-size: 0.8125rem; line-height: 1.3; color: var(--quiet); "
        "overflow-wrap: anywhere; }\n";
    // Must stay after the body.index and .grid rules: it has the same specificity, so it wins by
    // coming later.
    out +=
        "@media (max-width: 40rem) { body.index { padding: 1.5rem 0.75rem 2rem; } .grid { "
        "grid-template-columns: repeat(auto-fill, minmax(min(100%, " +
        std::to_string(narrowCell) + "px), 1fr)); } }\n";
    // A picture page fills the window and no more: the bar keeps its height, the picture takes the
    // rest, shrunk with its ratio kept.
    out += "body.picture { height: 100vh; height: 100dvh; display: flex; flex-direction: column; }\n";
    out +=
        ".bar { flex: none; display: flex; align-items: center; justify-content: space-between; gap: 0.5rem; "
        "padding: 0.5rem 1rem; background: var(--surface); }\n";
    out += ".bar:first-child { border-bottom: 1px solid var(--line); }\n";
    out += ".bar:last-child { border-top: 1px solid var(--line); }\n";
    out += ".bar .middle { display: flex; align-items: center; gap: 0.75rem; }\n";
    // Digits of equal width keep the position from shifting as the reader moves from picture to
    // picture.
    out += ".position { color: var(--quiet); font-variant-numeric: tabular-nums; white-space: nowrap; }\n";
    // The page says its own number and the style sheet the gallery's count, so that a picture added
    // at the end changes no other picture's page but the one before it.
    out += ".position::after { content: \" / " + std::to_string(std::max(0, pictureCount)) + "\"; }\n";
    // A flex item does not by default shrink below its content, so without min-height: 0 here and
    // on the image a tall picture would push the page beyond the window.
    out +=
        "figure { flex: 1 1 auto; min-height: 0; margin: 0; padding: 0.75rem; display: flex; "
        "flex-direction: column; align-items: center; justify-content: center; gap: 0.5rem; }\n";
    out +=
        "figure img { flex: 0 1 auto; min-height: 0; max-width: 100%; width: auto; height: auto; "
        "object-fit: contain; }\n";
    // A long description scrolls within 30 percent of the window's height and so leaves the rest
    // to the picture.
    out += "figcaption { flex: none; max-height: 30vh; overflow: auto; text-align: center; line-height: 1.4; }\n";
    out += "figcaption .name { font-weight: 600; }\n";
    out += ".about { display: block; color: var(--quiet); font-size: 0.9375rem; overflow-wrap: anywhere; }\n";
    out += ".original { display: inline-block; margin-top: 0.25rem; font-size: 0.875rem; }\n";
    return out;
}

}  // namespace gallery

#include "gallery/pages.h"

#include "gallery/layout.h"

#include <algorithm>

namespace gallery {
namespace {

struct PageWords {
    const char* language;
    const char* previous;
    const char* next;
    const char* index;
    const char* untitled;
    const char* pages;  // the label of the index pages' navigation
};

constexpr PageWords kGermanWords{"de", "Zurück", "Weiter", "Übersicht", "Galerie", "Seiten"};
constexpr PageWords kEnglishWords{"en", "Previous", "Next", "Index", "Gallery", "Pages"};

const PageWords& WordsFor(Language language) { return language == Language::English ? kEnglishWords : kGermanWords; }

std::string TitleOf(const GalleryDescription& description)
{
    const std::string title = TextAsUtf8(description.title);
    return title.find_first_not_of(" \t\r\n") == std::string::npos ? WordsFor(description.language).untitled : title;
}

// Line breaks of any platform become <br>.
std::string MultilineHtml(const std::string& text)
{
    std::string out;
    const std::string escaped = EscapeHtml(TextAsUtf8(text));
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        const char c = escaped[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < escaped.size() && escaped[at + 1] == '\n')
                ++at;
            out += "<br>\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Head(const GalleryDescription& description, const std::string& title, const std::string& styleLink)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"";
    out += WordsFor(description.language).language;
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
    out += EscapeHtml(title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"" + styleLink + "\">\n</head>\n<body>\n";
    return out;
}

// A navigation link, or its words alone where there is nowhere to go.
std::string NavigationItem(const std::string& link, const char* words, const char* relation)
{
    if (link.empty())
        return std::string("<span class=\"off\">") + words + "</span>";
    std::string out = "<a href=\"" + link + "\"";
    if (relation)
        out += std::string(" rel=\"") + relation + "\"";
    return out + ">" + words + "</a>";
}

std::string IndexNavigation(const GalleryDescription& description, int page, int pageCount)
{
    const PageWords& words = WordsFor(description.language);
    std::string out = "<nav aria-label=\"";
    out += words.pages;
    out += "\">\n";
    out += NavigationItem(page > 0 ? EncodeLink(IndexPageName(page - 1)) : "", words.previous, "prev");
    for (int other = 0; other < pageCount; ++other) {
        const std::string number = std::to_string(other + 1);
        out += other == page ? " <strong>" + number + "</strong>"
                             : " <a href=\"" + EncodeLink(IndexPageName(other)) + "\">" + number + "</a>";
    }
    out += " " + NavigationItem(page + 1 < pageCount ? EncodeLink(IndexPageName(page + 1)) : "", words.next, "next");
    return out + "\n</nav>\n";
}

// source2x: the version for screens of twice the density, or empty.
std::string ImageTag(const std::string& source, const std::string& source2x, BoxSize size,
                     const std::string& alternative)
{
    const std::string srcset = source2x.empty() ? "" : " srcset=\"" + source + " 1x, " + source2x + " 2x\"";
    return "<img src=\"" + source + "\"" + srcset + " width=\"" + std::to_string(size.width) + "\" height=\"" +
           std::to_string(size.height) + "\" alt=\"" + EscapeHtml(alternative) + "\">";
}

}  // namespace

std::string IndexPage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int page)
{
    const int perPage = std::max(1, description.columns * description.rows);
    const int pageCount = IndexPageCount(static_cast<int>(pictures.size()), perPage);
    const std::string title = TitleOf(description);
    std::string out = Head(description, title, "style.css");
    out += "<h1>" + EscapeHtml(title) + "</h1>\n";
    if (description.description.find_first_not_of(" \t\r\n") != std::string::npos)
        out += "<p class=\"description\">" + MultilineHtml(description.description) + "</p>\n";
    const std::string navigation = IndexNavigation(description, page, pageCount);
    if (description.navigationOnTop)
        out += navigation;
    const int first = page * perPage;
    const int last = std::min(static_cast<int>(pictures.size()), first + perPage);
    if (first < last) {
        out += "<table class=\"grid\">\n";
        for (int rowStart = first; rowStart < last; rowStart += description.columns) {
            out += "<tr>\n";
            for (int index = rowStart; index < std::min(last, rowStart + description.columns); ++index) {
                const PagePicture& picture = pictures[static_cast<std::size_t>(index)];
                out += "<td><a href=\"" + EncodeLink("pictures/" + picture.name + ".html") + "\">" +
                       ImageTag(EncodeLink("thumbs/" + picture.thumbnailFile),
                                picture.thumbnail2xFile.empty() ? "" : EncodeLink("thumbs/" + picture.thumbnail2xFile),
                                picture.thumbnail, picture.caption) +
                       "</a>";
                if (description.captions)
                    out += "<div class=\"caption\">" + EscapeHtml(picture.caption) + "</div>";
                out += "</td>\n";
            }
            out += "</tr>\n";
        }
        out += "</table>\n";
    }
    if (!description.navigationOnTop)
        out += navigation;
    return out + "</body>\n</html>\n";
}

std::string PicturePage(const GalleryDescription& description, const std::vector<PagePicture>& pictures, int index)
{
    const PageWords& words = WordsFor(description.language);
    const PagePicture& picture = pictures[static_cast<std::size_t>(index)];
    const int perPage = std::max(1, description.columns * description.rows);
    const int count = static_cast<int>(pictures.size());
    std::string out = Head(description, picture.caption + " - " + TitleOf(description), "../style.css");
    const auto pageOf = [](const PagePicture& other) { return EncodeLink(other.name + ".html"); };
    std::string navigation = "<nav>\n";
    navigation +=
        NavigationItem(index > 0 ? pageOf(pictures[static_cast<std::size_t>(index - 1)]) : "", words.previous, "prev");
    navigation += " " + NavigationItem("../" + EncodeLink(IndexPageName(index / perPage)), words.index, nullptr);
    navigation += " " + NavigationItem(index + 1 < count ? pageOf(pictures[static_cast<std::size_t>(index + 1)]) : "",
                                       words.next, "next");
    navigation += "\n</nav>\n";
    if (description.navigationOnTop)
        out += navigation;
    out += "<figure>\n" +
           ImageTag(EncodeLink(picture.pictureFile),
                    picture.picture2xFile.empty() ? "" : EncodeLink(picture.picture2xFile), picture.picture,
                    picture.caption) +
           "\n<figcaption>" + EscapeHtml(picture.caption) + "</figcaption>\n</figure>\n";
    if (!description.navigationOnTop)
        out += navigation;
    return out + "</body>\n</html>\n";
}

std::string StyleSheet(const GalleryDescription& description)
{
    const std::string background = CssColour(description.background);
    const std::string text = CssColour(description.text);
    std::string out;
    out += "body { background: " + background + "; color: " + text + "; font-family: sans-serif; margin: 1em 2em; }\n";
    out += "a { color: " + text + "; }\n";
    out += "h1 { font-size: 1.6em; }\n";
    out += "nav { margin: 1em 0; }\n";
    out += "nav .off { opacity: 0.5; }\n";
    out += "table.grid { border-collapse: separate; border-spacing: 1em; }\n";
    out += "table.grid td { text-align: center; vertical-align: top; width: " +
           std::to_string(description.thumbnailSize.width) + "px; }\n";
    out += "img { border: 0; max-width: 100%; height: auto; }\n";
    out += ".caption { font-size: 0.85em; overflow-wrap: anywhere; }\n";
    out += "figure { margin: 0; text-align: center; }\n";
    return out;
}

}  // namespace gallery

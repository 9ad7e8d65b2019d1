// Looks at a written gallery from the outside, as a browser and a web server would:
//
//   page_probe links FOLDER
//       follows every href and src of every .html page and every url() of every .css file under
//       FOLDER: each must be relative, stay inside FOLDER and lead to an existing file. Prints what
//       it checked and every broken link; exit status 1 when there is one.
//   page_probe sizes FOLDER
//       reads every <img> of every .html page under FOLDER: the file its src names must be there and
//       be a picture of exactly the width and height the tag gives. Prints each one that is not;
//       exit status 1 when there is one.
//   page_probe screenshot PNG THUMBNAIL_COLOUR
//       measures a browser's screenshot of an index page whose thumbnails are all of one colour
//       (RRGGBB): prints "key value" lines (background, corner colours, thumbnails, columns, rows,
//       captioned, grid_top, grid_bottom, ink_below) for the test script to judge.
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so Links still counts such a page but
// finds no links in it. Binary mode keeps the bytes as they are on disk.
std::string ReadAll(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Writes one code point as one to four bytes: the lead byte carries the length and the top bits,
// each byte after it six more bits. For example 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29).
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character references an attribute value may hold; false on one this probe does not know.
bool DecodeEntities(const std::string& text, std::string& out)
{
    // Cleared before the text is read, so `text` and `out` must be two different strings. After a
    // false return `out` holds only the part decoded so far.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string::npos)
            return false;
        const std::string name = text.substr(i + 1, end - i - 1);
        // The hexadecimal form is tested before the decimal one, because "#x26" would pass the
        // decimal test too and be read as 0. As hexadecimal it gives 38, an ampersand.
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 2 && (name[1] == 'x' || name[1] == 'X') && name[0] == '#')
            AppendUtf8(out, std::strtoul(name.c_str() + 2, nullptr, 16));
        else if (name.size() > 1 && name[0] == '#')
            AppendUtf8(out, std::strtoul(name.c_str() + 1, nullptr, 10));
        else
            return false;
        // Stops on the semicolon; the loop's own step then moves past it.
        i = end;
    }
    return true;
}

// Turns each %XX into its byte, so "a%20b" becomes "a b"; false on an escape that is cut short or
// not hexadecimal. As in DecodeEntities, `out` must not be the string that is read.
bool PercentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist and be hexadecimal before std::stoi sees them: it would accept a
        // sign or a blank in front of a digit, and throw where there is no number at all. In "a%2"
        // the sign is at 1 and the size is 3, so 1 + 2 >= 3 refuses it.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

// Characters a link may hold unescaped (RFC 3986 unreserved, sub-delims, ':', '@', '/').
bool PlainUrlCharacters(const std::string& link)
{
    // The percent sign is let through here because escapes are still in place; whether each one is
    // well formed is left to PercentDecode.
    static const std::string allowed = "-._~!$&'()*+,;=:@/%";
    return std::all_of(link.begin(), link.end(), [](char c) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may have.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || allowed.find(c) != std::string::npos;
    });
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Compares without regard to case, but lowers only the text, so `word` must be given in lower
// case. It matches a mere prefix: "srcset" matches "src", and the caller has to look at what
// follows.
bool SameLetters(std::string_view text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    }
    return true;
}

// The values of every href="..." and src='...' attribute (a name after a space, then "=").
std::vector<std::string> AttributeLinks(std::string_view text)
{
    std::vector<std::string> links;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // The blank before the name keeps "data-src" from being read as "src". Starting at 1 makes
        // the look back valid.
        if (!IsSpace(text[i - 1]))
            continue;
        std::size_t at = i;
        if (SameLetters(text, at, "href"))
            at += 4;
        else if (SameLetters(text, at, "src"))
            at += 3;
        else
            continue;
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        // Also drops longer names that merely begin alike: after "src" in "srcset" comes an "s",
        // not "=".
        if (at >= text.size() || text[at] != '=')
            continue;
        ++at;
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const std::size_t end = text.find(text[at], at + 1);
        if (end == std::string_view::npos)
            break;
        links.emplace_back(text.substr(at + 1, end - at - 1));
        // Goes on behind the value, so that nothing inside it is taken for another attribute.
        i = end;
    }
    return links;
}

// The targets of every url(...) of a style sheet, quoted or not.
std::vector<std::string> StyleLinks(std::string_view text)
{
    std::vector<std::string> links;
    for (std::size_t at = 0; (at = text.find("url(", at)) != std::string_view::npos;) {
        at += 4;
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at >= text.size())
            break;
        // An unquoted target runs to the closing parenthesis, which therefore serves as its end
        // mark.
        const char quote = text[at] == '"' || text[at] == '\'' ? text[at] : ')';
        if (quote != ')')
            ++at;
        const std::size_t end = text.find(quote, at);
        if (end == std::string_view::npos)
            break;
        std::string_view link = text.substr(at, end - at);
        // Only an unquoted target loses its trailing blanks, as in "url( a.png )"; inside quotes
        // they belong to the name.
        while (quote == ')' && !link.empty() && IsSpace(link.back()))
            link.remove_suffix(1);
        links.emplace_back(link);
        at = end;
    }
    return links;
}

// Counts every link, and each at most once as broken, since a check ends at its first failure. A
// folder without a single .html page fails too, so a gallery that was never written does not pass.
int Links(const fs::path& folder)
{
    // The root is resolved the same way as each target below, symbolic links included; otherwise
    // the comparison of their beginnings would refuse good links.
    const fs::path root = fs::weakly_canonical(folder);
    int pages = 0;
    int links = 0;
    int broken = 0;
    auto check = [&](const fs::path& file, const std::string& raw, bool entities) {
        ++links;
        auto fail = [&](const char* why) {
            ++broken;
            std::printf("broken: %s: \"%s\": %s\n", fs::relative(file, root).c_str(), raw.c_str(), why);
        };
        // The link is changed step by step from here on, while `raw` stays as written in the file
        // for the report.
        std::string link = raw;
        if (entities && !DecodeEntities(raw, link))
            return fail("unknown character reference");
        if (link.empty())
            return fail("empty");
        // A link starting with "//" is caught by the test for a leading slash. Other schemes, such
        // as "mailto:", pass here and are then looked up as file names.
        if (link.find("://") != std::string::npos || link[0] == '/' || link.rfind("file:", 0) == 0 ||
            link.rfind("data:", 0) == 0 || link.rfind("javascript:", 0) == 0)
            return fail("not a relative link");
        if (!PlainUrlCharacters(link.substr(0, link.find('#'))))
            return fail("characters that must be percent-encoded");
        link = link.substr(0, link.find('#'));
        link = link.substr(0, link.find('?'));
        if (link.empty())
            return;  // a link within the same page
        // Decoded only after the fragment is cut off: in "a%23b.png" the escape stands for a "#"
        // in the file's name and must not start a fragment.
        std::string decoded;
        if (!PercentDecode(link, decoded))
            return fail("bad percent-encoding");
        // Links count from the folder of the file that holds them. Resolving removes each ".." and
        // works for missing files too, so those reach the test for existence. A decoded absolute
        // path replaces the folder altogether and is caught by the comparison with the root.
        const fs::path target = fs::weakly_canonical(file.parent_path() / decoded);
        const std::string targetText = target.string();
        if (targetText.compare(0, root.string().size(), root.string()) != 0)
            return fail("leads out of the gallery");
        if (!fs::is_regular_file(target))
            return fail("no such file");
    };
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path& file = entry.path();
        if (file.extension() == ".html") {
            ++pages;
            const std::string text = ReadAll(file);
            for (const std::string& link : AttributeLinks(text))
                check(file, link, true);
            // Pages can hold url() in style elements and attributes; their text goes through the
            // character references like any other attribute value, unlike that of a .css file.
            for (const std::string& link : StyleLinks(text))
                check(file, link, true);
        } else if (file.extension() == ".css") {
            const std::string text = ReadAll(file);
            for (const std::string& link : StyleLinks(text))
                check(file, link, false);
        }
    }
    std::printf("pages %d\nlinks %d\nbroken %d\n", pages, links, broken);
    return broken == 0 && pages > 0 ? 0 : 1;
}

// The value of an attribute of a tag's text (from "<" to ">"), quoted with " or '; nothing when the
// tag has no such attribute.
std::optional<std::string> AttributeValue(std::string_view tag, std::string_view name)
{
    // The bound leaves room for at least one character after the name. As in AttributeLinks, a
    // blank must come before it, and `name` must be in lower case for SameLetters.
    for (std::size_t i = 1; i + name.size() < tag.size(); ++i) {
        if (!IsSpace(tag[i - 1]) || !SameLetters(tag, i, name))
            continue;
        std::size_t at = i + name.size();
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        if (at >= tag.size() || tag[at] != '=')
            continue;
        ++at;
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\''))
            continue;
        const std::size_t end = tag.find(tag[at], at + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(tag.substr(at + 1, end - at - 1));
    }
    return std::nullopt;
}

// Unlike Links, this succeeds when there is nothing to check: a folder without images gives 0.
int Sizes(const fs::path& folder)
{
    int images = 0;
    int wrong = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        const fs::path& page = entry.path();
        const std::string text = ReadAll(page);
        for (std::size_t at = 0; (at = text.find("<img", at)) != std::string::npos; at += 4) {
            ++images;
            const std::size_t end = text.find('>', at);
            // Without a closing ">" the tag runs to the end of the page. The view points into
            // `text`, which must outlive it.
            const std::string_view tag = std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
            const std::optional<std::string> source = AttributeValue(tag, "src");
            const std::optional<std::string> width = AttributeValue(tag, "width");
            const std::optional<std::string> height = AttributeValue(tag, "height");
            std::string decoded, path;
            auto fail = [&](const std::string& why) {
                ++wrong;
                std::printf("wrong: %s: %s: %s\n", fs::relative(page, folder).c_str(), std::string(tag).c_str(),
                            why.c_str());
            };
            // The order matters: the references belong to the HTML around the URL and are undone
            // first, the escapes second. "a&amp;b%20c.png" becomes "a&b%20c.png", then "a&b
            // c.png".
            if (!source || !width || !height || !DecodeEntities(*source, decoded) || !PercentDecode(decoded, path)) {
                fail("no src, width and height to read");
                continue;
            }
            const QSize size = QImageReader(QString::fromStdString((page.parent_path() / path).string())).size();
            if (!size.isValid()) {
                fail("no picture there");
                continue;
            }
            // Compared as text, so the attributes must be bare numbers: "300px" is wrong even for
            // a picture 300 wide.
            if (std::to_string(size.width()) != *width || std::to_string(size.height()) != *height)
                fail("the picture is " + std::to_string(size.width()) + " x " + std::to_string(size.height()));
        }
    }
    std::printf("images %d\nwrong %d\n", images, wrong);
    return wrong == 0 ? 0 : 1;
}

// The largest difference in any one channel, alpha ignored: (10, 20, 30) and (15, 60, 30) are 40
// apart.
int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct Box {
    int left, top, right, bottom;  // inclusive
};

// Groups of boxes whose ranges along one axis overlap: the grid's columns or rows.
int Bands(std::vector<std::pair<int, int>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    int bands = 0;
    int end = -1;
    for (const auto& [low, high] : ranges) {
        if (low > end)
            ++bands;
        // The maximum keeps a range lying inside an earlier one from pulling the end back. With
        // 0-99, 5-95 and 97-110 the end stays 99 and all three are one band; with 95 the last
        // would count as a second.
        end = std::max(end, high);
    }
    return bands;
}

// Only measures: the result is 0 for any screenshot that can be read, whatever it shows.
int Screenshot(const char* path, const char* thumbnailColour)
{
    const QImage image = QImage(QString::fromLocal8Bit(path)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const QRgb thumbnail = QColor(QString("#") + thumbnailColour).rgb();
    const int width = image.width();
    const int height = image.height();
    // The pixel near the top left corner stands for the page's background, and all ink is judged
    // against it, so nothing may be drawn there.
    const QRgb background = image.pixel(1, 1);
    auto isThumbnail = [&](int x, int y) { return Distance(image.pixel(x, y), thumbnail) <= 40; };
    auto isInk = [&](int x, int y) { return Distance(image.pixel(x, y), background) > 60; };

    // Thumbnails: connected areas of their colour, at least 20 x 20 pixels.
    std::vector<char> seen(static_cast<std::size_t>(width) * height, 0);
    std::vector<Box> boxes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (seen[y * width + x] || !isThumbnail(x, y))
                continue;
            // Fills the area from its first pixel with a stack of its own, since recursion would
            // go as deep as the area has pixels. Only the four direct neighbours count, so areas
            // touching at a corner stay apart.
            Box box{x, y, x, y};
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[y * width + x] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px),
                       std::max(box.bottom, py)};
                const int around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& step : around) {
                    const int nx = px + step[0];
                    const int ny = py + step[1];
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && !seen[ny * width + nx] &&
                        isThumbnail(nx, ny)) {
                        // Marked when pushed, not when popped, so that no pixel enters the stack
                        // twice.
                        seen[ny * width + nx] = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            // The edges are inclusive: a difference of 19 is a width of 20 pixels.
            if (box.right - box.left >= 19 && box.bottom - box.top >= 19)
                boxes.push_back(box);
        }
    }
    std::vector<std::pair<int, int>> xs;
    std::vector<std::pair<int, int>> ys;
    // With no thumbnail found these starting values remain: the whole picture then counts as above
    // the grid, and nothing as below it.
    int gridTop = height;
    int gridBottom = -1;
    for (const Box& box : boxes) {
        xs.emplace_back(box.left, box.right);
        ys.emplace_back(box.top, box.bottom);
        gridTop = std::min(gridTop, box.top);
        gridBottom = std::max(gridBottom, box.bottom);
    }

    // A caption: ink in the 40 rows under a thumbnail, at most 30 pixels to either side of it.
    int captioned = 0;
    for (const Box& box : boxes) {
        int ink = 0;
        for (int y = box.bottom + 1; y <= std::min(height - 1, box.bottom + 40); ++y) {
            for (int x = std::max(0, box.left - 30); x <= std::min(width - 1, box.right + 30); ++x) {
                // Thumbnails differ from the background too; without the second test a neighbour
                // or the next row's thumbnail within this area would pass for a caption.
                if (isInk(x, y) && !isThumbnail(x, y))
                    ++ink;
            }
        }
        if (ink >= 8)
            ++captioned;
    }
    // Whatever is drawn under the grid: the last row's captions, the navigation when it is there.
    int inkBelow = 0;
    for (int y = gridBottom + 1; gridBottom >= 0 && y < height; ++y) {
        for (int x = 0; x < width; ++x)
            inkBelow += isInk(x, y) ? 1 : 0;
    }
    int inkAbove = 0;
    for (int y = 0; y < std::min(gridTop, height); ++y) {
        for (int x = 0; x < width; ++x)
            inkAbove += isInk(x, y) ? 1 : 0;
    }
    auto hex = [](QRgb colour) { return QColor(colour).name().mid(1).toStdString(); };
    std::printf("background %s\n", hex(background).c_str());
    // Sampled one pixel in from the edges, like the background, so the four corners can be
    // compared with each other.
    std::printf("corner_top_right %s\ncorner_bottom_left %s\ncorner_bottom_right %s\n",
                hex(image.pixel(width - 2, 1)).c_str(), hex(image.pixel(1, height - 2)).c_str(),
                hex(image.pixel(width - 2, height - 2)).c_str());
    std::printf("thumbnails %zu\ncolumns %d\nrows %d\ncaptioned %d\n", boxes.size(), Bands(xs), Bands(ys), captioned);
    std::printf("grid_top %d\ngrid_bottom %d\nink_above %d\nink_below %d\n", gridTop, gridBottom, inkAbove, inkBelow);
    return 0;
}

}  // namespace

// Exit status 2 means a wrong call, apart from the 1 that reports broken links, wrong sizes or an
// unreadable screenshot.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "links" && argc == 3)
        return Links(argv[2]);
    if (command == "sizes" && argc == 3)
        return Sizes(argv[2]);
    if (command == "screenshot" && argc == 4)
        return Screenshot(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s links FOLDER | sizes FOLDER | screenshot PNG RRGGBB\n", argv[0]);
    return 2;
}

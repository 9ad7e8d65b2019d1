// make_gallery: runs the gallery engine from the command line, for benchmarks and tests that drive
// it outside the window. See --help; the options are kept stable.
#include "gallery/engine.h"
#include "gallery/status_text.h"
#include "system/file_system.h"
#include "system/memory_figures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Turns the command line into one gallery description, runs the engine on it once and prints the
// outcome as lines that scripts can parse. ReadCommandLine fills an Options value, passing options
// that take a value on to TakeOption, whose helpers parse sizes, colours and folders.
// MakeCancellable then runs the engine, with a timer thread beside it when a cancel time was
// given, and Report prints what came back. Usage errors end the program before the engine starts.
// Helpers report a fault as a message pointer, with nullptr for success, or as an empty optional.
constexpr const char* kHelp = R"(Usage: make_gallery [OPTION]... TARGET [PICTURE]...

Makes a web gallery of the PICTUREs (and of the pictures of every --folder) in the folder TARGET,
which must exist. Pictures are taken in the order given.

  --folder DIR         add every *.jpg, *.jpeg, *.bmp, *.png of DIR (any letter case), sorted by name
  --size WxH           fit pictures inside W x H (default 1024x768); "original" keeps their own size
  --thumb WxH          fit thumbnails inside W x H (default 160x120)
  --grid CxR           thumbnails per index page: C columns, R rows (default 4x4)
  --captions on|off    file names under the thumbnails (default on)
  --nav top|bottom     navigation above or below the grid (default top)
  --background RRGGBB  page background colour (default ffffff)
  --text RRGGBB        text colour (default 000000)
  --title TEXT         gallery title
  --description TEXT   paragraph under the title ("\n" in TEXT is a line break)
  --language de|en     language of the pages' own words (default de)
  --photo-date on|off  the photo's date (EXIF) under the picture on its page (default off)
  --photo-description on|off
                       the photo's description (EXIF, or the JPEG comment) there too (default off)
  --original-link on|off
                       a link to download the original picture (without its metadata) (default off)
  --workers N          worker threads (default: one per core)
  --cancel-after S     ask the run to stop S seconds after it started, as the window's cancel does,
                       and print "cancel seconds=S": how long the run took to end after the request
  --wait               when another run is writing into TARGET, wait for it to end (otherwise the
                       run stops at once with stop=busy and touches nothing)
  --quiet              print only the result line
  --help               this text

Output: a result line
  result stop=REASON pages=N written=N reused=N leftout=N seconds=S
where REASON is one of none cancelled no-target no-pictures busy folder-missing not-a-folder no-permission disk-full
clash write-failed bad-description nothing-made; then (unless --quiet) the status text in the chosen
language, one line "left-out PATH" per picture left out, "clash NAME" per foreign file, and
  memory budget=BYTES admitted=BYTES peak-address-space=BYTES peak-resident=BYTES
the memory the pictures' work was let use, the most its estimates took at once, and the process's
own peaks.
Exit status: 0 when the gallery was made, 1 when the run stopped, 2 on wrong usage.
)";

// These words are part of the output that callers parse and are also listed in kHelp, so a new or
// renamed reason has to be changed in both places.
const char* ReasonName(gallery::StopReason reason)
{
    using gallery::StopReason;
    // There is no default case, so a compiler that checks switches over enums can point out an
    // enumerator that has no word yet.
    switch (reason) {
    case StopReason::None:
        return "none";
    case StopReason::Cancelled:
        return "cancelled";
    case StopReason::NoTarget:
        return "no-target";
    case StopReason::NoPictures:
        return "no-pictures";
    case StopReason::Busy:
        return "busy";
    case StopReason::FolderMissing:
        return "folder-missing";
    case StopReason::NotAFolder:
        return "not-a-folder";
    case StopReason::NoPermission:
        return "no-permission";
    case StopReason::DiskFull:
        return "disk-full";
    case StopReason::Clash:
        return "clash";
    case StopReason::WriteFailed:
        return "write-failed";
    case StopReason::BadDescription:
        return "bad-description";
    case StopReason::NothingMade:
        return "nothing-made";
    }
    // Reached only by a value that none of the cases above names.
    return "unknown";
}

// Reads two whole numbers from 1 to 100000 around a lower-case x: "1024x768" gives width 1024 and
// height 768. "1024", "x768", "0x600" and "80x60x2" all give nullopt, the last because the second
// x is left over in the height. The --grid option uses it too, for columns and rows.
std::optional<gallery::BoxSize> ParseSize(std::string_view text)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    // strtol needs a terminated string, which a piece of a string_view is not, hence the copies.
    const std::string width(text.substr(0, x)), height(text.substr(x + 1));
    char* end = nullptr;
    const long w = std::strtol(width.c_str(), &end, 10);
    // An empty width has to be tested for by itself: strtol then stops at the terminator, so *end
    // is 0 just as after a good number.
    if (width.empty() || *end)
        return std::nullopt;
    const long h = std::strtol(height.c_str(), &end, 10);
    // strtol returns the largest or smallest long for a number too big for it, so the range test
    // refuses overflow as well. It also makes the narrowing to int below lossless.
    if (height.empty() || *end || w <= 0 || h <= 0 || w > 100000 || h > 100000)
        return std::nullopt;
    return gallery::BoxSize{static_cast<int>(w), static_cast<int>(h)};
}

// Takes exactly six hex digits, with or without a leading #. For example "#ff8000" becomes red
// 255, green 128, blue 0.
std::optional<gallery::Rgb> ParseColour(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    // The digits are checked beforehand because strtoul alone would accept a sign, leading blanks
    // or an 0x prefix, and would stop quietly at the first wrong character.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    const unsigned long value = std::strtoul(std::string(text).c_str(), nullptr, 16);
    // The shift binds tighter than the mask, so each part is moved down first and then cut to its
    // 8 bits.
    return gallery::Rgb{static_cast<int>(value >> 16 & 0xff), static_cast<int>(value >> 8 & 0xff),
                        static_cast<int>(value & 0xff)};
}

// Takes the name by value because it lower-cases its own copy; the caller's spelling stays as it
// is for opening the file.
bool IsPictureName(std::string name)
{
    // Only the letters A to Z are changed, which is enough for the endings below and does not
    // depend on the locale.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The name must be longer than the ending, so a file called just ".jpg" does not count as a
    // picture.
    for (const char* ending : {".jpg", ".jpeg", ".bmp", ".png"})
        if (name.size() > std::strlen(ending) && name.ends_with(ending))
            return true;
    return false;
}

// Returns the exit status for wrong usage, so that a caller can print the message and leave in one
// return statement.
int Usage(const char* message)
{
    std::fprintf(stderr, "make_gallery: %s (see --help)\n", message);
    return 2;
}

// Turns each backslash followed by n into a line break. Any other backslash stays, including one
// at the very end, and a doubled backslash is no escape: the first is kept and the second still
// joins with a following n.
std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            out += '\n';
            // Steps over the n; the loop's own increment has only passed the backslash.
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

// What the command line asked for. The description goes to the engine; the other fields steer this
// tool alone.
struct Options {
    gallery::GalleryDescription description;
    bool quiet = false;
    // Empty means no timer thread is started; 0 is a valid value and asks for the stop at once.
    std::optional<double> cancelAfter;
    // The arguments that are not options, in their order: the target folder first, then single
    // pictures.
    std::vector<std::string> positional;
};

// Every picture file of the folder, in the order of their names; what is wrong with the folder, or nullptr.
const char* AddFolder(std::string folder, gallery::GalleryDescription& description)
{
    // A misspelt folder is the user's mistake to hear about, not an empty list of pictures.
    if (platform::StampOfFile(folder).kind != platform::PathKind::Folder)
        return "--folder names no folder";
    std::vector<std::string> names = platform::ListFolder(folder);
    // Compares bytes, so upper-case letters come before lower-case ones: "B.jpg" precedes "a.jpg".
    std::sort(names.begin(), names.end());
    // The names are joined to the folder by plain concatenation, so the separator has to be there
    // exactly once.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The kind is checked as well as the name, so a subfolder called "old.jpg" is not taken for a
    // picture. Paths are appended, which lets several --folder options add up.
    for (const std::string& name : names)
        if (IsPictureName(name) && platform::StampOfFile(folder + name).kind == platform::PathKind::File)
            description.pictures.push_back(folder + name);
    return nullptr;
}

// Takes an option with its value; what is wrong with it, or nullptr.
const char* TakeOption(std::string_view option, std::string_view argument, Options& options)
{
    gallery::GalleryDescription& description = options.description;
    if (option == "--folder") {
        if (const char* wrong = AddFolder(std::string(argument), description))
            return wrong;
    } else if (option == "--size") {
        if (argument == "original")
            description.originalSize = true;
        else if (const auto size = ParseSize(argument))
            description.pictureSize = *size;
        else
            return "--size wants WxH or original";
    } else if (option == "--thumb") {
        const auto size = ParseSize(argument);
        if (!size)
            return "--thumb wants WxH";
        description.thumbnailSize = *size;
    } else if (option == "--grid") {
        // Borrows the size parser: "4x3" means 4 columns and 3 rows.
        const auto size = ParseSize(argument);
        if (!size)
            return "--grid wants CxR";
        description.columns = size->width;
        description.rows = size->height;
    } else if (option == "--captions") {
        if (argument != "on" && argument != "off")
            return "--captions wants on or off";
        description.captions = argument == "on";
    } else if (option == "--photo-date" || option == "--photo-description" || option == "--original-link") {
        if (argument != "on" && argument != "off")
            return "--photo-date, --photo-description and --original-link want on or off";
        // The enclosing test admits three names, so the last arm can only be --original-link. The
        // reference lets one assignment below set whichever field was chosen.
        bool& wanted = option == "--photo-date"          ? description.photoDate
                       : option == "--photo-description" ? description.photoDescription
                                                         : description.originalLink;
        wanted = argument == "on";
    } else if (option == "--nav") {
        if (argument != "top" && argument != "bottom")
            return "--nav wants top or bottom";
        description.navigationOnTop = argument == "top";
    } else if (option == "--background" || option == "--text") {
        const auto colour = ParseColour(argument);
        if (!colour)
            return "a colour wants RRGGBB";
        (option == "--text" ? description.text : description.background) = *colour;
    } else if (option == "--title") {
        description.title = std::string(argument);
    } else if (option == "--description") {
        description.description = Unescape(argument);
    } else if (option == "--language") {
        if (argument != "de" && argument != "en")
            return "--language wants de or en";
        description.language = argument == "en" ? gallery::Language::English : gallery::Language::German;
    } else if (option == "--cancel-after") {
        char* end = nullptr;
        const std::string text(argument);
        options.cancelAfter = std::strtod(text.c_str(), &end);
        // Refuses text without a number and text with something after it, such as "2s". The
        // comparison is negated so that NaN, which is not >= 0, is refused along with negative
        // numbers.
        if (end == text.c_str() || *end != '\0' || !(*options.cancelAfter >= 0))
            return "--cancel-after wants a number of seconds";
    } else if (option == "--workers") {
        description.workers = std::atoi(std::string(argument).c_str());
        // atoi gives 0 for text that does not start with a number, so this test catches that too.
        if (description.workers <= 0)
            return "--workers wants a positive number";
    } else {
        return "unknown option";
    }
    return nullptr;
}

// The command line into options; the exit code when the tool ends here (--help, or a usage error).
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string_view option = argv[index];
        if (option == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // Options without a value must be handled before the code further down, which takes the
        // next argument as the value of whatever option is left.
        if (option == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (option == "--wait") {
            options.description.waitIfBusy = true;
            continue;
        }
        if (!option.starts_with("--")) {
            options.positional.emplace_back(option);
            continue;
        }
        // Without this check the next read would reach argv[argc], a null pointer, from which no
        // string_view may be made.
        if (index + 1 >= argc)
            return Usage("an option lacks its value");
        // The increment consumes the value, whatever it looks like: in "--title --wait" the title
        // becomes "--wait" and no waiting is switched on.
        if (const char* wrong = TakeOption(option, argv[++index], options))
            return Usage(wrong);
    }
    if (options.positional.empty())
        return Usage("no target folder");
    options.description.target = options.positional.front();
    // Single pictures go behind those that --folder options have already put into the list,
    // wherever they stood on the command line.
    options.description.pictures.insert(options.description.pictures.end(), options.positional.begin() + 1,
                                        options.positional.end());
    // An empty result tells main to go on; any number, 0 for --help included, ends the program.
    return std::nullopt;
}

// Makes the gallery, asked to stop after the given seconds where they are given; prints how long the
// engine took from that request to its end.
gallery::GalleryResult MakeCancellable(const gallery::GalleryDescription& description,
                                       std::optional<double> cancelAfter)
{
    using Clock = std::chrono::steady_clock;
    std::stop_source cancel;
    // The clock reading at the moment of the request, with 0 standing for no request made. It is
    // atomic because the timer thread writes it.
    std::atomic<Clock::rep> cancelledAt{0};
    // Declared after the two objects its lambda refers to, so it is destroyed first. Should the
    // engine throw, the destructor stops and joins the thread while both still exist.
    std::jthread canceller;
    if (cancelAfter) {
        const Clock::time_point due =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*cancelAfter));
        // Two separate stop signals are in play: "finished" belongs to this thread and says the
        // engine is done, while "cancel" is the request sent to the engine. The due time is
        // captured by value because it goes out of scope at the end of this block.
        canceller = std::jthread([&, due](std::stop_token finished) {
            // Waits in steps of a millisecond instead of one long sleep, so a run that ends early
            // is not held up until the due time.
            while (!finished.stop_requested() && Clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The engine ended first: no request is sent, cancelledAt stays 0 and no cancel line
            // is printed.
            if (finished.stop_requested())
                return;
            // Noted before the request goes out, so the measured time covers the engine's whole
            // response.
            cancelledAt = Clock::now().time_since_epoch().count();
            cancel.request_stop();
        });
    }
    gallery::GalleryResult result = gallery::MakeGallery(description, {}, cancel.get_token());
    // Taken before the join below, so that waiting for the timer thread is not counted as engine
    // time.
    const Clock::time_point ended = Clock::now();
    // Not joinable when no cancel time was given, as no thread was started then. After the join
    // cancelledAt can no longer change.
    if (canceller.joinable()) {
        canceller.request_stop();
        canceller.join();
    }
    if (cancelledAt != 0)
        std::printf("cancel seconds=%.3f\n",
                    std::chrono::duration<double>(ended - Clock::time_point(Clock::duration(cancelledAt))).count());
    return result;
}

// The result line comes first and is printed in every case; --quiet only drops what follows it.
void Report(const gallery::GalleryResult& result, const Options& options)
{
    std::printf("result stop=%s pages=%d written=%d reused=%d leftout=%zu seconds=%.3f\n", ReasonName(result.stop),
                result.pages, result.picturesWritten, result.picturesReused, result.leftOut.size(),
                result.time.count());
    if (options.quiet)
        return;
    std::printf("%s\n", gallery::ResultText(result, options.description.language).c_str());
    for (const gallery::LeftOutPicture& picture : result.leftOut)
        std::printf("left-out %s\n", picture.path.c_str());
    for (const std::string& clash : result.clashes)
        std::printf("clash %s\n", clash.c_str());
    // Read after the engine has returned, so the peaks cover the whole run.
    const platform::ProcessPeaks peaks = platform::ReadProcessPeaks();
    // The casts give printf the exact type that %lld demands, whatever integer types the fields
    // have.
    std::printf("memory budget=%lld admitted=%lld peak-address-space=%lld peak-resident=%lld\n",
                static_cast<long long>(result.memoryBudget), static_cast<long long>(result.memoryAdmitted),
                static_cast<long long>(peaks.addressSpace), static_cast<long long>(peaks.resident));
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> ended = ReadCommandLine(argc, argv, options))
        return *ended;
    const gallery::GalleryResult result = MakeCancellable(options.description, options.cancelAfter);
    Report(result, options);
    // Pictures left out do not affect the exit status by themselves; only the stop reason decides
    // between 0 and 1.
    return result.stop == gallery::StopReason::None ? 0 : 1;
}

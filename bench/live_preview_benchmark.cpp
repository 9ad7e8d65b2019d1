// What the tab "Vorschau" waits for, on a folder of pictures (the gallery benchmark's 200 of 12 MP):
// the first view of the first index page (the page, its style sheet and every thumbnail it shows,
// with the pictures made from nothing), and the same page after a change of the settings once its
// pictures were made (a new title, a new background colour), each as the gallery in memory serves
// it. With --view, the same in the real web view: from the request to the end of the page's load
// (the page and every picture on it in the view), which needs a display.
//
// Usage: live_preview_benchmark FOLDER [--view] [--rounds N]
#include "gallery/live_preview.h"
#include "scripted_dialogs.h"
#include "toolkit/application.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/web_preview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// What a browser at the density of 1 fetches for the page: the page, the style sheet and the
// thumbnails its <img src> name.
bool FetchPage(gallery::LivePreview& preview, const std::string& page)
{
    const std::optional<gallery::PreviewFile> html = preview.Fetch(page);
    if (!html || !preview.Fetch("style.css"))
        return false;
    const std::string text(html->bytes.begin(), html->bytes.end());
    constexpr std::string_view kSource = "<img src=\"";
    for (std::size_t at = text.find(kSource); at != std::string::npos; at = text.find(kSource, at)) {
        at += kSource.size();
        if (!preview.Fetch(text.substr(at, text.find('"', at) - at)))
            return false;
    }
    return true;
}

gallery::GalleryDescription DescriptionOf(const fs::path& folder)
{
    gallery::GalleryDescription description;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".jpg")
            description.pictures.push_back(entry.path().string());
    std::ranges::sort(description.pictures);
    return description;
}

int MemoryRuns(const gallery::GalleryDescription& start, int rounds)
{
    std::vector<double> first, title, colour;
    std::int64_t kept = 0;
    for (int round = 0; round < rounds; ++round) {
        gallery::LivePreview preview;
        gallery::GalleryDescription description = start;
        preview.SetDescription(description);
        Clock::time_point at = Clock::now();
        if (!FetchPage(preview, "index.html"))
            return 1;
        first.push_back(MillisecondsSince(at));
        for (int change = 0; change < 10; ++change) {
            description.title = "Titel " + std::to_string(change);
            at = Clock::now();
            preview.SetDescription(description);
            FetchPage(preview, "index.html");
            title.push_back(MillisecondsSince(at));
            description.background = {change * 20, 40, 60};
            at = Clock::now();
            preview.SetDescription(description);
            FetchPage(preview, "index.html");
            colour.push_back(MillisecondsSince(at));
        }
        kept = preview.KeptBytes();
    }
    std::printf(
        "gallery in memory, %zu pictures: first view %.1f ms (median of %d; slowest %.1f); after a new title "
        "%.2f ms, after a new background %.2f ms (medians of %zu; slowest %.2f / %.2f); kept %.1f MB\n",
        start.pictures.size(), Median(first), rounds, *std::ranges::max_element(first), Median(title), Median(colour),
        title.size(), *std::ranges::max_element(title), *std::ranges::max_element(colour),
        static_cast<double>(kept) / (1 << 20));
    return 0;
}

// Runs the event loop until the view has finished one more load.
double UntilLoaded(platform::WebPreview& view, Clock::time_point start)
{
    const int before = view.LoadsFinished();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (view.LoadsFinished() > before)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return MillisecondsSince(start);
}

int ViewRuns(const gallery::GalleryDescription& start, int rounds)
{
    ScriptedDialogs dialogs;
    platform::GadgetToolkit gadgets(dialogs);
    platform::WindowProperties window{782, 650, "live preview benchmark", nullptr, {}};
    if (!gadgets.OpenWindow(window) || !gadgets.UseWindowAsParent())
        return 1;
    gadgets.CreateContainer(1, {4, 30, 750, 569});
    gadgets.EndContainer();
    gallery::LivePreview preview;
    gallery::GalleryDescription description = start;
    preview.SetDescription(description);
    platform::WebPreview view(gadgets);
    const Clock::time_point opening = Clock::now();
    const bool opened = view.Open(1, [&preview](const std::string& path) -> std::optional<platform::WebContent> {
        std::optional<gallery::PreviewFile> file = preview.Fetch(path);
        if (!file)
            return std::nullopt;
        return platform::WebContent{file->type, std::move(file->bytes)};
    });
    if (!opened) {
        std::fprintf(stderr, "no web view: %s\n", view.Error().c_str());
        return 1;
    }
    const double open = MillisecondsSince(opening);
    Clock::time_point at = Clock::now();
    view.ShowPage("index.html");
    const double first = UntilLoaded(view, at);
    std::vector<double> changes;
    for (int change = 0; change < rounds * 10; ++change) {
        description.background = {change % 200, 40, 60};
        at = Clock::now();
        preview.SetDescription(description);
        view.Reload();
        changes.push_back(UntilLoaded(view, at));
    }
    std::printf(
        "web view: module loaded and view made %.1f ms; first view %.1f ms (the engine's own processes "
        "started on the way); a new background colour shown %.1f ms (median of %zu; slowest %.1f)\n",
        open, first, Median(changes), changes.size(), *std::ranges::max_element(changes));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--view] [--rounds N]\n", argv[0]);
        return 2;
    }
    bool inView = false;
    int rounds = 3;
    for (int at = 2; at < argc; ++at) {
        if (std::strcmp(argv[at], "--view") == 0)
            inView = true;
        else if (std::strcmp(argv[at], "--rounds") == 0 && at + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++at]));
    }
    const gallery::GalleryDescription description = DescriptionOf(argv[1]);
    if (description.pictures.empty()) {
        std::fprintf(stderr, "no pictures in %s\n", argv[1]);
        return 1;
    }
    if (!inView)
        return MemoryRuns(description, rounds);
    platform::Application application(argv[0]);
    return ViewRuns(description, rounds);
}

// How long the GUI thread goes without turning while pictures are previewed: preview_ticks
// [FOLDER...]. A whole program runs offscreen, started as the real one up to its event loop; a
// precise timer on the GUI thread ticks every 2 ms. For each JPEG, BMP and PNG file of each folder
// (listed in folder mode through a scripted folder dialog) the row is selected and previewed the
// way the loop does it, and the longest gap between two ticks, from the selection until the pane
// shows the result, is the figure. With no folder it walks the benchmark's pictures, the test
// corpus, and hostile files it writes itself. Goal: no gap above 30 ms.
#include "app/numbers.h"
#include "interaction/event_loop.h"
#include "interaction/picture_list.h"
#include "interaction/preview.h"
#include "scripted_dialogs.h"
#include "startup.h"
#include "system/threads.h"
#include "toolkit/application.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/dialogs.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/picture_worker.h"

#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gadget = app::gadget;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMilliseconds = 30.0;

fs::path FreshFolder(const std::string& purpose)
{
    const fs::path path = fs::temp_directory_path() / ("bildkranz-ticks-" + purpose + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A bitmap header (file header and 40-byte info header) for the given size, depth and compression.
std::string BitmapHeader(std::int32_t width, std::int32_t height, int bits, int compression, int paletteEntries)
{
    const std::uint32_t pixelsAt = 54 + 4 * paletteEntries;
    std::string bytes(pixelsAt, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 10, pixelsAt);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<std::uint32_t>(width));
    Put32(bytes, 22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    Put32(bytes, 30, static_cast<std::uint32_t>(compression));
    Put32(bytes, 46, static_cast<std::uint32_t>(paletteEntries));
    for (int entry = 0; entry < paletteEntries; ++entry)
        bytes[54 + 4 * entry] = static_cast<char>(entry);
    return bytes;
}

// Small files that claim huge pictures: a run-length bitmap of 16000 x 16000 in about 1 kB, and a
// sparse 24-bit bitmap of 16000 x 16000 (768 MB, nearly all of it holes).
fs::path WriteHostileFiles()
{
    const fs::path folder = FreshFolder("hostile");
    std::string rle = BitmapHeader(16000, 16000, 8, 1, 256);
    for (int run = 0; run < 16; ++run)
        rle += std::string("\xFF\x07", 2);  // runs of 255 pixels of colour 7, then the data just ends
    std::ofstream(folder / "rle8-16000x16000.bmp", std::ios::binary) << rle;
    const std::string header = BitmapHeader(16000, 16000, 24, 0, 0);
    {
        std::ofstream(folder / "sparse-16000x16000.bmp", std::ios::binary) << header;
    }
    fs::resize_file(folder / "sparse-16000x16000.bmp", header.size() + std::uintmax_t{16000} * 16000 * 3);
    return folder;
}

struct Figure {
    std::string file;
    double previewMilliseconds = 0;
    double longestGapMilliseconds = 0;
    bool shown = false;
};

class TickProgram {
public:
    TickProgram() : previous_(fs::current_path()), folder_(FreshFolder("program"))
    {
        for (const char* name : {"skin.ini", "deutsch.dat", "english.dat"})
            fs::copy_file(fs::path(BILDKRANZ_DATA_DIR) / name, folder_ / name);
        fs::current_path(folder_);
        program.instanceName = "bildkranz-ticks-" + std::to_string(::getpid());
        app::RunStartupUntilLoop(program);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    ~TickProgram()
    {
        platform::StopThread(program.state.creditsThread);
        program.previewWorker->Stop();
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<Figure> PreviewEveryRow(const fs::path& pictures)
    {
        dialogs.folderReplies.push_back(pictures.string() + "/");
        interaction::PickFolder(program);
        std::vector<Figure> figures;
        const int rows = gadgets.CountRows(gadget::kPictureList);
        for (int row = 0; row < rows; ++row)
            figures.push_back(Preview(row, gadgets.GetCell(gadget::kPictureList, row, 0)));
        return figures;
    }

private:
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        longestGap_ = std::max(longestGap_, now - lastTick_);
        lastTick_ = now;
    }

    Figure Preview(int row, const std::string& name)
    {
        gadgets.SetState(gadget::kPictureList, row);
        gadgets.ProcessPendingWork();
        Figure figure{name};
        longestGap_ = {};
        const Clock::time_point start = Clock::now();
        lastTick_ = start;
        timer_.start();
        interaction::ShowPreview(program);
        const Clock::time_point deadline = start + std::chrono::seconds(60);
        while (!figure.shown && Clock::now() < deadline) {
            const int code = gadgets.WaitForEvent(50);
            if (code == app::kPreviewReadyEvent)
                figure.shown = interaction::ShowDecodedPreview(program);
            else if (code != platform::kNoEvent)
                interaction::HandleEvent(program, code);
        }
        // The paint of the new preview belongs to the figure.
        gadgets.ProcessPendingWork();
        Tick();
        timer_.stop();
        figure.previewMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        figure.longestGapMilliseconds = std::chrono::duration<double, std::milli>(longestGap_).count();
        return figure;
    }

    fs::path previous_;
    fs::path folder_;
    QTimer timer_;
    Clock::time_point lastTick_;
    Clock::duration longestGap_{};

public:
    ScriptedDialogs dialogs;
    platform::GadgetToolkit gadgets{dialogs};
    platform::ImageToolkit images;
    platform::ColouringKit colouring{gadgets};
    app::Program program{gadgets, images, colouring};
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const platform::Application application("preview_ticks");
    std::vector<std::pair<std::string, fs::path>> sets;
    for (int i = 1; i < argc; ++i)
        sets.emplace_back(argv[i], argv[i]);
    std::optional<fs::path> hostile;
    if (sets.empty()) {
        hostile = WriteHostileFiles();
        sets = {{"benchmark pictures", BILDKRANZ_BENCH_PICTURES},
                {"corpus", BILDKRANZ_CORPUS_FILES},
                {"hostile", *hostile}};
    }
    bool met = true;
    {
        TickProgram program;
        std::printf("| set | file | preview ms | longest GUI gap ms | shown |\n|---|---|---|---|---|\n");
        for (const auto& [name, folder] : sets) {
            if (!fs::is_directory(folder)) {
                std::printf("| %s | (no folder %s) | | | |\n", name.c_str(), folder.c_str());
                continue;
            }
            double worst = 0;
            std::string worstFile;
            for (const Figure& figure : program.PreviewEveryRow(folder)) {
                std::printf("| %s | %s | %.1f | %.1f | %s |\n", name.c_str(), figure.file.c_str(),
                            figure.previewMilliseconds, figure.longestGapMilliseconds, figure.shown ? "yes" : "NO");
                if (figure.longestGapMilliseconds > worst) {
                    worst = figure.longestGapMilliseconds;
                    worstFile = figure.file;
                }
                met = met && figure.shown;
            }
            std::fprintf(stderr, "%s: longest GUI-thread gap %.1f ms (%s); goal <= %.0f ms: %s\n", name.c_str(), worst,
                         worstFile.c_str(), kGoalMilliseconds, worst <= kGoalMilliseconds ? "met" : "NOT met");
            met = met && worst <= kGoalMilliseconds;
        }
    }
    if (hostile) {
        std::error_code ignored;
        fs::remove_all(*hostile, ignored);
    }
    return met ? 0 : 1;
}

// The picture list against its floor: listing_figures [ENTRIES]. Makes a folder of ENTRIES empty
// ".jpg" files (100,000 unless told), then times the floor (opendir, readdir and one fstatat per
// entry, as little as any listing with sizes can do) and the real program's folder listing
// (PickFolder through a scripted folder dialog, plus the event processing that shows the rows), in
// a whole program offscreen. Prints the median of five runs of each and the resident memory that the
// rows take, with the list full and after it is emptied. Goals: listing <= 1.3 x the floor, the rows
// <= 20 MB.
#include "app/numbers.h"
#include "interaction/picture_list.h"
#include "scripted_dialogs.h"
#include "startup.h"
#include "system/file_system.h"
#include "system/threads.h"
#include "toolkit/application.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/dialogs.h"
#include "toolkit/gadget_toolkit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
using Clock = std::chrono::steady_clock;

volatile std::int64_t benchmark_sink = 0;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Every entry's name and size, read the cheapest way.
Clock::duration Floor(const fs::path& folder, std::size_t* counted)
{
    const Clock::time_point start = Clock::now();
    DIR* directory = ::opendir(folder.c_str());
    std::size_t count = 0;
    off_t total = 0;
    while (const dirent* entry = ::readdir(directory)) {
        struct stat status {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(directory), entry->d_name, &status, 0) == 0) {
            total += status.st_size;
            ++count;
        }
    }
    ::closedir(directory);
    *counted = count + static_cast<std::size_t>(total);
    return Clock::now() - start;
}

// What the listing does without the list: the folder searched for each pattern, each entry's size
// read inside the folder the search holds open.
Clock::duration SearchAlone(const fs::path& folder)
{
    const Clock::time_point start = Clock::now();
    const std::string prefix = folder.string() + "/";
    std::int64_t total = 0;
    platform::DirectorySearch search;
    for (const char* pattern : {"*.jpg", "*.bmp", "*.png"}) {
        if (!search.Start(prefix, pattern))
            continue;
        while (search.Next() != platform::EntryKind::None)
            total += search.EntrySize();
    }
    benchmark_sink = total;
    return Clock::now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const fs::path root = fs::temp_directory_path() / ("bildkranz-listing-" + std::to_string(::getpid()));
    const fs::path pictures = root / "pictures";
    const fs::path programFolder = root / "program";
    fs::create_directories(pictures);
    fs::create_directories(programFolder);
    for (int i = 0; i < entries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%06d.jpg", i);
        ::close(::open((pictures / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    for (const char* name : {"skin.ini", "deutsch.dat", "english.dat"})
        fs::copy_file(fs::path(BILDKRANZ_DATA_DIR) / name, programFolder / name);
    const fs::path previous = fs::current_path();
    fs::current_path(programFolder);

    const platform::Application application("listing_figures");
    std::vector<double> floors, searches, listings;
    long idle = 0, full = 0, emptied = 0;
    int rows = 0;
    {
        ScriptedDialogs dialogs;
        platform::GadgetToolkit gadgets{dialogs};
        platform::ImageToolkit images;
        platform::ColouringKit colouring{gadgets};
        app::Program program{gadgets, images, colouring};
        program.instanceName = "bildkranz-listing-" + std::to_string(::getpid());
        app::RunStartupUntilLoop(program);
        platform::StopThread(program.state.creditsThread);
        gadgets.ProcessPendingWork();
        idle = ResidentKilobytes();
        for (int run = 0; run < 5; ++run) {
            std::size_t ignored = 0;
            floors.push_back(Milliseconds(Floor(pictures, &ignored)));
            searches.push_back(Milliseconds(SearchAlone(pictures)));
            gadgets.ClearRows(app::gadget::kPictureList);
            gadgets.ProcessPendingWork();
            if (run == 0)
                idle = ResidentKilobytes();
            dialogs.folderReplies.push_back(pictures.string() + "/");
            const Clock::time_point start = Clock::now();
            interaction::PickFolder(program);
            gadgets.ProcessPendingWork();
            listings.push_back(Milliseconds(Clock::now() - start));
            rows = gadgets.CountRows(app::gadget::kPictureList);
        }
        full = ResidentKilobytes();
        gadgets.ClearRows(app::gadget::kPictureList);
        gadgets.ProcessPendingWork();
        emptied = ResidentKilobytes();
    }
    fs::current_path(previous);
    fs::remove_all(root);
    const double floor = Median(floors), listing = Median(listings);
    std::printf("| figure | measured | goal |\n|---|---|---|\n");
    std::printf("| rows listed | %d of %d | all |\n", rows, entries);
    std::printf("| floor: readdir + fstatat, median of 5 | %.1f ms | |\n", floor);
    std::printf(
        "| the search alone: the folder read, its matches sorted per pattern, a stat per entry by its name | %.1f ms = "
        "%.2f x "
        "the floor | |\n",
        Median(searches), Median(searches) / floor);
    std::printf("| folder listed and shown, median of 5 | %.1f ms = %.2f x the floor | <= 1.3 x |\n", listing,
                listing / floor);
    std::printf("| resident memory for the rows, list full | %+.1f MB | <= 20 MB |\n", (full - idle) / 1024.0);
    std::printf("| resident memory after the list is emptied | %+.1f MB | |\n", (emptied - idle) / 1024.0);
    return 0;
}

// The preview benchmark: how long the user waits from selecting a row of the picture list to seeing
// the picture in gadget 105, next to libjpeg's own decode of the same file at the same scale, measured
// in the same run; how long a folder of 10,000 entries takes to list; and how much memory the preview
// of each picture needs above the idle program.
//
// A whole program runs offscreen, started as the real one up to its event loop, with a scripted
// folder dialog. The pictures come from make_pictures.sh (see README.md); --pictures=FOLDER names
// their folder when it is not the build's. Each preview case selects its row and times ShowPreview
// plus the event processing until gadget 105 has been painted; every iteration also times the bare
// decode (the file already in memory, a malloc'd buffer, the scale and settings the program's decoder
// uses; Qt's BMP reader for the bitmap) and, where one is defined, the floor: for the progressive
// file libjpeg's decode of its first (DC) scan alone at 1/8 scale, for the bitmap its file read in
// 128 KiB chunks with every row summed into the preview's columns as it streams. Hostile files
// (written into the pictures folder when missing) are previewed too, each to fail or show within the
// memory bound. The memory figure comes from a fresh copy of this program (--memory-probe=FILE,
// internal): its resident size when idle, then the peak of one preview.
// A summary with minimum and median of every figure and the goals follows Google Benchmark's output.
#include "app/numbers.h"
#include "interaction/event_loop.h"
#include "interaction/picture_list.h"
#include "interaction/preview.h"
#include "scripted_dialogs.h"
#include "startup.h"
#include "system/file_system.h"
#include "system/threads.h"
#include "toolkit/application.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/dialogs.h"
#include "toolkit/gadget_toolkit.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

extern char** environ;

namespace {

namespace gadget = app::gadget;
using Clock = std::chrono::steady_clock;

enum class PictureKind { Jpeg, Bitmap };

struct PictureCase {
    const char* name;
    const char* file;  // as make_pictures.sh names it
    PictureKind kind;
};

constexpr std::array<PictureCase, 6> kPictureCases = {{
    {"baseline_2mp", "baseline-2mp.jpg", PictureKind::Jpeg},
    {"baseline_12mp", "baseline-12mp.jpg", PictureKind::Jpeg},
    {"baseline_24mp", "baseline-24mp.jpg", PictureKind::Jpeg},
    {"baseline_48mp", "baseline-48mp.jpg", PictureKind::Jpeg},
    {"progressive_24mp", "progressive-24mp.jpg", PictureKind::Jpeg},
    {"bitmap_12mp", "bitmap-12mp.bmp", PictureKind::Bitmap},
}};

// Files that claim far more than they hold; the benchmark writes them (see WriteHostilePictures).
struct HostileCase {
    const char* name;
    const char* file;
    const char* what;
};
constexpr std::array<HostileCase, 3> kHostileCases = {{
    {"progressive_22000", "hostile-progressive-22000.jpg", "progressive, 22000 x 22000 claimed, 500 scans"},
    {"rle_16000", "hostile-rle-16000.bmp", "run-length bitmap of 1 kB claiming 16000 x 16000"},
    {"sparse_768mb", "hostile-sparse-768mb.bmp", "sparse 24-bit bitmap of 16000 x 16000, 768 MB"},
}};

constexpr const char* kMemoryGoalCase = "baseline-48mp.jpg";
constexpr double kPreviewGoalRatio = 1.15;      // baseline JPEG preview over the bare decode
constexpr double kProgressiveFloorRatio = 1.2;  // progressive preview over its DC-only floor
constexpr double kBitmapFloorRatio = 2.0;       // bitmap preview over its streamed floor
constexpr double kListingGoalSeconds = 0.3;
constexpr double kMemoryGoalMegabytes = 8.0;
constexpr double kHostileMemoryGoalMegabytes = 256.0;
constexpr int kListingEntries = 10'000;
constexpr int kMostEventRounds = 100;  // the preview is painted after one; more means it never shows

// The listing folder: JPEG, BMP and PNG entries in the proportions of a camera folder, all listed.
struct ListingShare {
    const char* prefix;
    const char* extension;
    int count;
};
constexpr std::array<ListingShare, 4> kListingShares = {{
    {"IMG_", ".jpg", 6000},
    {"DSC", ".JPG", 2000},
    {"scan", ".bmp", 1000},
    {"screen", ".png", 1000},
}};
static_assert(kListingShares[0].count + kListingShares[1].count + kListingShares[2].count + kListingShares[3].count ==
              kListingEntries);

// The decoder's output layout: 0xffRRGGBB words, as the program's own decoder asks libjpeg for them.
constexpr J_COLOR_SPACE kRgb32ColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr int kRowsPerRead = 8;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "preview_benchmark: %s\n", message.c_str());
    std::exit(1);
}

// ---- The program under test ------------------------------------------------------------------

// A folder of its own, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& purpose)
        : path_(std::filesystem::temp_directory_path() /
                ("bildkranz-bench-" + purpose + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The program's start-up reads its data files from the current folder.
class ProgramFolder {
public:
    ProgramFolder() : previous_(std::filesystem::current_path()), folder_("program")
    {
        for (const char* name : {"skin.ini", "deutsch.dat", "english.dat"})
            std::filesystem::copy_file(std::filesystem::path(BILDKRANZ_DATA_DIR) / name, folder_.Path() / name);
        std::filesystem::current_path(folder_.Path());
    }
    ~ProgramFolder() { std::filesystem::current_path(previous_); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    std::filesystem::path previous_;
    TemporaryFolder folder_;
};

// Notes the first paint of gadget 105 after Arm(): the moment the user sees the preview.
class PreviewPaintWatch final : public QObject {
public:
    PreviewPaintWatch() { QApplication::instance()->installEventFilter(this); }
    ~PreviewPaintWatch() override { QApplication::instance()->removeEventFilter(this); }

    void Arm() { painted_ = false; }
    bool Painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("gadget-105"))
            painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

// The whole program, started up to its event loop, as the user meets it.
class BenchProgram {
public:
    BenchProgram()
    {
        program.instanceName = "bildkranz-bench-" + std::to_string(::getpid());
        try {
            app::RunStartupUntilLoop(program);
        } catch (const app::ProgramEnded&) {
            Fail("the program ended during its start-up");
        }
        Settle();
    }
    ~BenchProgram() { platform::StopThread(program.state.creditsThread); }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    void Settle()
    {
        for (int round = 0; round < 3; ++round)
            gadgets.ProcessPendingWork();
    }

    // Lists a folder as button 17 does, the folder dialog answering with it.
    void ListFolder(const std::string& folder)
    {
        dialogs.folderReplies.push_back(folder.ends_with('/') ? folder : folder + "/");
        interaction::PickFolder(program);
    }

    int RowOf(const std::string& name) const
    {
        const int rows = gadgets.CountRows(gadget::kPictureList);
        for (int row = 0; row < rows; ++row) {
            if (gadgets.GetCell(gadget::kPictureList, row, 0) == name)
                return row;
        }
        return -1;
    }

    // Selecting the row is not timed: its repaint belongs to the list, not to the preview.
    void SelectRow(int row)
    {
        gadgets.SetState(gadget::kPictureList, row);
        gadgets.ProcessPendingWork();
    }

    // From the selected row to the first paint of gadget 105; 0 when it never shows.
    Clock::duration TimePreview()
    {
        watch_.Arm();
        const Clock::time_point start = Clock::now();
        interaction::ShowPreview(program);
        // The picture decodes on the preview's worker; the loop's pass for the worker's note shows it.
        const Clock::time_point deadline = start + std::chrono::seconds(30);
        while (!watch_.Painted() && Clock::now() < deadline) {
            const int code = gadgets.WaitForEvent(5);
            if (code != platform::kNoEvent)
                interaction::HandleEvent(program, code);
            for (int round = 0; round < kMostEventRounds && code == app::kPreviewReadyEvent && !watch_.Painted();
                 ++round)
                gadgets.ProcessPendingWork();
        }
        const Clock::time_point end = Clock::now();
        return watch_.Painted() ? end - start : Clock::duration::zero();
    }

    // A preview that may show nothing (a file that fails): ShowPreview and the events it leaves.
    Clock::duration ShowAndSettle()
    {
        const Clock::time_point start = Clock::now();
        interaction::ShowPreview(program);
        // The worker's note comes whether the picture decoded or not.
        const Clock::time_point deadline = start + std::chrono::seconds(30);
        for (int code = platform::kNoEvent; code != app::kPreviewReadyEvent && Clock::now() < deadline;) {
            code = gadgets.WaitForEvent(5);
            if (code != platform::kNoEvent)
                interaction::HandleEvent(program, code);
        }
        Settle();
        return Clock::now() - start;
    }

    // The size of the picture gadget 105 shows.
    static QSize ShownSize()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* label = top->findChild<QLabel*>(QStringLiteral("gadget-105")))
                return label->pixmap().size();
        }
        return {};
    }

private:
    ProgramFolder folder_;

public:
    ScriptedDialogs dialogs;
    platform::GadgetToolkit gadgets{dialogs};
    platform::ImageToolkit images;
    platform::ColouringKit colouring{gadgets};
    app::Program program{gadgets, images, colouring};

private:
    PreviewPaintWatch watch_;
};

// ---- The bare decode ---------------------------------------------------------------------------

struct BareDecompressor {
    BareDecompressor()
    {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr common) {
            std::longjmp(static_cast<BareDecompressor*>(common->client_data)->jumpBack, 1);
        };
        errors.output_message = [](j_common_ptr) {};
        info.client_data = this;
    }
    ~BareDecompressor() { jpeg_destroy_decompress(&info); }
    BareDecompressor(const BareDecompressor&) = delete;
    BareDecompressor& operator=(const BareDecompressor&) = delete;

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jumpBack;
    std::span<const std::uint8_t> data;
    int eighths = 8;
    std::uint8_t* output = nullptr;
};

using BareStep = void (*)(BareDecompressor&);

// The only function here that calls setjmp; the steps keep to trivial locals.
bool RunGuarded(BareDecompressor& decompressor, BareStep step)
{
    if (setjmp(decompressor.jumpBack) != 0)
        return false;
    step(decompressor);
    return true;
}

void ReadHeaderAtScale(BareDecompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, decompressor.data.data(), static_cast<unsigned long>(decompressor.data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = kRgb32ColourSpace;
    info.scale_num = static_cast<unsigned int>(decompressor.eighths);
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_calc_output_dimensions(&info);
}

// The output rows of the pass that has started, into the decompressor's output buffer.
void ReadScanlines(BareDecompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    const std::size_t stride = std::size_t{info.output_width} * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[kRowsPerRead];
        JDIMENSION wanted = 0;
        for (; wanted < kRowsPerRead && info.output_scanline + wanted < info.output_height; ++wanted)
            rows[wanted] = decompressor.output + (info.output_scanline + wanted) * stride;
        jpeg_read_scanlines(&info, rows, wanted);
    }
}

void DecompressAll(BareDecompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_start_decompress(&info);
    ReadScanlines(decompressor);
    jpeg_finish_decompress(&info);
}

struct FreeDeleter {
    void operator()(std::uint8_t* block) const { std::free(block); }
};

// libjpeg's decode at eighths/8 into a malloc'd buffer, by default of the whole file; the output
// size, or nothing when libjpeg fails.
std::optional<QSize> DecodeBare(std::span<const std::uint8_t> data, int eighths, BareStep decompress = DecompressAll)
{
    BareDecompressor decompressor;
    decompressor.data = data;
    decompressor.eighths = eighths;
    if (!RunGuarded(decompressor, ReadHeaderAtScale))
        return std::nullopt;
    const jpeg_decompress_struct& info = decompressor.info;
    const std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
        static_cast<std::uint8_t*>(std::malloc(std::size_t{info.output_width} * info.output_height * 4)));
    if (!buffer)
        return std::nullopt;
    decompressor.output = buffer.get();
    if (!RunGuarded(decompressor, decompress))
        return std::nullopt;
    benchmark::DoNotOptimize(buffer.get()[0]);
    return QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
}

// The first scan alone, in buffered-image mode, output at eighths/8: the floor of a progressive
// preview at 1/8 scale, where each block becomes one pixel of its DC coefficient.
void DecompressFirstScan(BareDecompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    info.buffered_image = TRUE;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    for (int status = 0; status != JPEG_SCAN_COMPLETED && status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED;)
        status = jpeg_consume_input(&info);
    jpeg_start_output(&info, info.input_scan_number);
    ReadScanlines(decompressor);
    jpeg_finish_output(&info);
}

std::optional<QSize> DecodeFirstScan(std::span<const std::uint8_t> data, int eighths)
{
    return DecodeBare(data, eighths, DecompressFirstScan);
}

std::uint32_t LittleEndian(const std::uint8_t* at, int length)
{
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// The floor of a 24-bit bitmap's preview: the file read from disk in 128 KiB chunks, each pixel's
// channels added to the sums of the output column it falls in, each finished band of rows divided
// out into its output row. false when the file is no bottom-up 24-bit bitmap.
bool StreamBitmapFloor(const std::string& path, QSize shown)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    std::vector<std::uint8_t> chunk(128 * 1024);
    bool good = ::read(file, chunk.data(), 54) == 54 && LittleEndian(&chunk[28], 2) == 24;
    const int width = static_cast<int>(LittleEndian(&chunk[18], 4));
    const int height = static_cast<int>(LittleEndian(&chunk[22], 4));
    const std::size_t rowBytes = (std::size_t(width) * 3 + 3) / 4 * 4;
    good = good && width > 0 && height > 0 && rowBytes <= chunk.size() &&
           ::lseek(file, LittleEndian(&chunk[10], 4), SEEK_SET) >= 0;
    std::vector<int> columnOf(static_cast<std::size_t>(std::max(width, 0)));
    for (int x = 0; x < width; ++x)
        columnOf[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * shown.width() / width);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(shown.width()) * 3);
    std::vector<std::uint32_t> output(static_cast<std::size_t>(shown.width()) *
                                      static_cast<std::size_t>(shown.height()));
    const std::size_t rowsPerChunk = chunk.size() / std::max<std::size_t>(rowBytes, 1);
    int outputRow = 0;
    for (int row = 0; good && row < height;) {
        const std::size_t count = std::min<std::size_t>(rowsPerChunk, static_cast<std::size_t>(height - row));
        if (::read(file, chunk.data(), count * rowBytes) != static_cast<ssize_t>(count * rowBytes)) {
            good = false;
            break;
        }
        for (std::size_t i = 0; i < count; ++i, ++row) {
            const std::uint8_t* pixel = chunk.data() + i * rowBytes;
            for (int x = 0; x < width; ++x, pixel += 3) {
                std::uint32_t* sum = &sums[static_cast<std::size_t>(columnOf[static_cast<std::size_t>(x)]) * 3];
                sum[0] += pixel[0];
                sum[1] += pixel[1];
                sum[2] += pixel[2];
            }
            const int band = static_cast<int>(std::int64_t{row + 1} * shown.height() / height);
            if (band > outputRow) {
                for (int x = 0; x < shown.width(); ++x) {
                    const std::uint32_t* sum = &sums[static_cast<std::size_t>(x) * 3];
                    output[static_cast<std::size_t>(outputRow) * static_cast<std::size_t>(shown.width()) +
                           static_cast<std::size_t>(x)] = sum[0] / 64 | (sum[1] / 64) << 8 | (sum[2] / 64) << 16;
                }
                std::fill(sums.begin(), sums.end(), 0);
                outputRow = band;
            }
        }
    }
    ::close(file);
    benchmark::DoNotOptimize(output.data());
    return good;
}

std::optional<QSize> JpegFullSize(std::span<const std::uint8_t> data)
{
    BareDecompressor decompressor;
    decompressor.data = data;
    if (!RunGuarded(decompressor, ReadHeaderAtScale))
        return std::nullopt;
    return QSize(static_cast<int>(decompressor.info.image_width), static_cast<int>(decompressor.info.image_height));
}

// The smallest scale M/8 whose output is still at least twice the preview's size both ways.
int PreviewEighths(QSize full)
{
    const platform::PictureSize shown = interaction::PreviewSize({full.width(), full.height()});
    for (int eighths = 1; eighths < 8; ++eighths) {
        const std::int64_t width = (std::int64_t{full.width()} * eighths + 7) / 8;
        const std::int64_t height = (std::int64_t{full.height()} * eighths + 7) / 8;
        if (width >= 2 * shown.width && height >= 2 * shown.height)
            return eighths;
    }
    return 8;
}

// ---- The cases ---------------------------------------------------------------------------------

struct LoadedPicture {
    PictureCase picture;
    std::string path;
    std::string bytes;  // the file in memory, for the bare decode
    QSize fullSize;
    QSize shownSize;
    int eighths = 8;
    QSize decodedSize;

    std::span<const std::uint8_t> Data() const
    {
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    }
};

struct Samples {
    std::vector<double> preview;
    std::vector<double> bare;
    std::vector<double> pairedRatio;  // each iteration's preview over its own bare decode
    std::vector<double> floor;        // where a floor is defined
    std::vector<double> floorPairedRatio;
};

enum class FloorKind { None, FirstScan, StreamedBitmap };

FloorKind FloorOf(const PictureCase& picture)
{
    if (std::string_view(picture.name).starts_with("progressive"))
        return FloorKind::FirstScan;
    if (picture.kind == PictureKind::Bitmap)
        return FloorKind::StreamedBitmap;
    return FloorKind::None;
}

struct HostileFigure {
    std::vector<double> milliseconds;
    QSize shown;
};

struct MemoryFigure {
    bool measured = false;
    bool peakReset = false;
    double idleMegabytes = 0;
    double peakMegabytes = 0;
    double afterMegabytes = 0;
};

struct Run {
    std::string picturesFolder;
    std::unique_ptr<BenchProgram> program;
    std::vector<LoadedPicture> pictures;
    std::map<std::string, Samples> samples;
    std::vector<double> listingSamples;
    std::vector<double> fullSizeDecodeSamples;
    std::unique_ptr<TemporaryFolder> listingFolder;
    std::map<std::string, HostileFigure> hostile;
};

// The bare decode of one case: libjpeg at the preview's scale, or Qt's BMP reader.
Clock::duration TimeBareDecode(const LoadedPicture& picture)
{
    const Clock::time_point start = Clock::now();
    if (picture.picture.kind == PictureKind::Jpeg) {
        if (!DecodeBare(picture.Data(), picture.eighths))
            Fail(picture.path + ": libjpeg failed");
    } else {
        const QImage image = QImage::fromData(
            QByteArray::fromRawData(picture.bytes.data(), static_cast<qsizetype>(picture.bytes.size())), "BMP");
        if (image.isNull())
            Fail(picture.path + ": Qt's BMP reader failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    return Clock::now() - start;
}

Clock::duration TimeFloor(const LoadedPicture& picture)
{
    const Clock::time_point start = Clock::now();
    switch (FloorOf(picture.picture)) {
    case FloorKind::FirstScan:
        if (!DecodeFirstScan(picture.Data(), picture.eighths))
            Fail(picture.path + ": libjpeg failed on the first scan");
        break;
    case FloorKind::StreamedBitmap:
        if (!StreamBitmapFloor(picture.path, picture.shownSize))
            Fail(picture.path + ": the streamed floor needs a bottom-up 24-bit bitmap");
        break;
    case FloorKind::None:
        break;
    }
    return Clock::now() - start;
}

void EnsurePicturesListed(BenchProgram& program, const std::string& folder)
{
    const std::string wanted = folder.ends_with('/') ? folder : folder + "/";
    if (program.program.state.pickMode == 0 && program.program.state.pickedFolder == wanted)
        return;
    program.ListFolder(wanted);
    program.Settle();
}

void PreviewCase(benchmark::State& state, Run& benchRun, const LoadedPicture* picture)
{
    BenchProgram& program = *benchRun.program;
    EnsurePicturesListed(program, benchRun.picturesFolder);
    const int row = program.RowOf(picture->picture.file);
    if (row < 0)
        Fail(std::string(picture->picture.file) + " is not in the list");
    Samples& samples = benchRun.samples[picture->picture.name];
    double previewTotal = 0;
    double bareTotal = 0;
    bool bareFirst = false;
    for (auto _ : state) {
        // The two alternate in order, so that neither always finds the caches and the heap as the
        // other left them.
        Clock::duration bare{};
        if (bareFirst)
            bare = TimeBareDecode(*picture);
        program.SelectRow(row);
        const Clock::duration preview = program.TimePreview();
        if (preview == Clock::duration::zero())
            Fail(std::string(picture->picture.file) + ": gadget 105 was never painted");
        const QSize shown = BenchProgram::ShownSize();
        if (shown != picture->shownSize)
            Fail(std::string(picture->picture.file) + ": gadget 105 shows " + std::to_string(shown.width()) + " x " +
                 std::to_string(shown.height()));
        if (!bareFirst)
            bare = TimeBareDecode(*picture);
        bareFirst = !bareFirst;
        if (FloorOf(picture->picture) != FloorKind::None) {
            const double floor = Milliseconds(TimeFloor(*picture));
            samples.floor.push_back(floor);
            samples.floorPairedRatio.push_back(Milliseconds(preview) / floor);
        }
        state.SetIterationTime(std::chrono::duration<double>(preview).count());
        samples.preview.push_back(Milliseconds(preview));
        samples.bare.push_back(Milliseconds(bare));
        samples.pairedRatio.push_back(Milliseconds(preview) / Milliseconds(bare));
        previewTotal += Milliseconds(preview);
        bareTotal += Milliseconds(bare);
    }
    state.counters["bare_decode_ms"] = benchmark::Counter(bareTotal, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bareTotal > 0 ? previewTotal / bareTotal : 0;
    state.counters["scale_eighths"] = picture->eighths;
}

void HostilePreviewCase(benchmark::State& state, Run& benchRun, const HostileCase* hostile)
{
    BenchProgram& program = *benchRun.program;
    EnsurePicturesListed(program, benchRun.picturesFolder);
    const int row = program.RowOf(hostile->file);
    if (row < 0)
        Fail(std::string(hostile->file) + " is not in the list");
    HostileFigure& figure = benchRun.hostile[hostile->name];
    for (auto _ : state) {
        program.SelectRow(row);
        const Clock::duration took = program.ShowAndSettle();
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        figure.milliseconds.push_back(Milliseconds(took));
        figure.shown = BenchProgram::ShownSize();
    }
}

// A bitmap file header and V3 info header: le32 fields at their offsets.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::string BitmapHeader(std::uint32_t width, std::uint32_t height, int bits, int compression, std::uint32_t colours)
{
    std::string bytes(54 + colours * 4, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 10, static_cast<std::uint32_t>(bytes.size()), 4);
    PutLittleEndian(bytes, 14, 40, 4);
    PutLittleEndian(bytes, 18, width, 4);
    PutLittleEndian(bytes, 22, height, 4);
    PutLittleEndian(bytes, 26, 1, 2);
    PutLittleEndian(bytes, 28, static_cast<std::uint32_t>(bits), 2);
    PutLittleEndian(bytes, 30, static_cast<std::uint32_t>(compression), 4);
    PutLittleEndian(bytes, 46, colours, 4);
    return bytes;
}

// One component of mid grey: a DC scan of one 0 bit per block, then AC scans of the whole band that
// are each one EOB run over every block: a small file whose every scan is a pass over the picture.
std::string HostileProgressive(int side, int scans)
{
    std::string bytes = "\xFF\xD8";
    auto append = [&](std::initializer_list<int> more) {
        for (const int byte : more)
            bytes.push_back(static_cast<char>(byte));
    };
    append({0xFF, 0xDB, 0x00, 0x43, 0x00});
    bytes.append(64, '\x01');
    append({0xFF, 0xC2, 0x00, 0x0B, 0x08, side >> 8, side & 0xFF, side >> 8, side & 0xFF, 0x01, 0x01, 0x11, 0x00});
    for (const int tableClass : {0x00, 0x10}) {
        append({0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        bytes.append(15, '\0');
        append({tableClass == 0x00 ? 0x00 : 0xC0});
    }
    append({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
    const std::size_t blocks = static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
    bytes.append((blocks + 7) / 8, '\0');
    for (int scan = 1; scan < scans; ++scan)
        append({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x00, 0x07});
    append({0xFF, 0xD9});
    return bytes;
}

void WriteHostilePictures(const std::string& folder)
{
    const std::filesystem::path base(folder);
    auto write = [&](const char* name, const std::string& bytes) {
        if (!std::filesystem::exists(base / name))
            std::ofstream(base / name, std::ios::binary) << bytes;
    };
    write("hostile-progressive-22000.jpg", HostileProgressive(22000, 500));
    std::string runLength = BitmapHeader(16000, 16000, 8, 1, 1);
    for (int row = 0; row < 400; ++row)
        runLength += std::string("\xFF\0\0\0", 4);  // a run of 255 pixels of colour 0, a line end
    runLength += std::string("\0\1", 2);
    PutLittleEndian(runLength, 2, static_cast<std::uint32_t>(runLength.size()), 4);
    write("hostile-rle-16000.bmp", runLength);
    const std::filesystem::path sparse = base / "hostile-sparse-768mb.bmp";
    if (!std::filesystem::exists(sparse)) {
        std::string header = BitmapHeader(16000, 16000, 24, 0, 0);
        const std::uintmax_t size = 54 + std::uintmax_t{16000} * 16000 * 3;
        PutLittleEndian(header, 2, static_cast<std::uint32_t>(size), 4);
        std::ofstream(sparse, std::ios::binary) << header;
        std::filesystem::resize_file(sparse, size);
    }
}

void FullSizeDecode(benchmark::State& state, Run& benchRun, const LoadedPicture* picture)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!DecodeBare(picture->Data(), 8))
            Fail(picture->path + ": libjpeg failed");
        const Clock::duration took = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        benchRun.fullSizeDecodeSamples.push_back(Milliseconds(took));
    }
}

void MakeListingFolder(Run& benchRun)
{
    benchRun.listingFolder = std::make_unique<TemporaryFolder>("listing");
    int number = 0;
    for (const ListingShare& share : kListingShares) {
        for (int i = 0; i < share.count; ++i, ++number) {
            std::array<char, 64> name{};
            std::snprintf(name.data(), name.size(), "%s%05d%s", share.prefix, number, share.extension);
            std::ofstream(benchRun.listingFolder->Path() / name.data(), std::ios::binary) << "x";
        }
    }
}

void ListingCase(benchmark::State& state, Run& benchRun)
{
    BenchProgram& program = *benchRun.program;
    const std::string folder = benchRun.listingFolder->Path().string() + "/";
    for (auto _ : state) {
        // An empty list to start from: emptying a list of 10,000 rows is the previous run's cost.
        program.gadgets.ClearRows(gadget::kPictureList);
        program.Settle();
        const Clock::time_point start = Clock::now();
        program.ListFolder(folder);
        program.gadgets.ProcessPendingWork();
        const Clock::duration took = Clock::now() - start;
        const int rows = program.gadgets.CountRows(gadget::kPictureList);
        if (rows != kListingEntries)
            Fail("the listing gave " + std::to_string(rows) + " rows");
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        benchRun.listingSamples.push_back(Milliseconds(took));
    }
}

LoadedPicture LoadPicture(const PictureCase& picture, const std::string& folder)
{
    LoadedPicture loaded{picture, folder + "/" + picture.file, {}, {}, {}, 8, {}};
    std::ifstream file(loaded.path, std::ios::binary);
    std::optional<std::string> bytes;
    if (file)
        bytes = std::string(std::istreambuf_iterator<char>(file), {});
    if (!bytes)
        Fail(loaded.path + " is missing: make the pictures with bench/make_pictures.sh <build folder>");
    loaded.bytes = std::move(*bytes);
    if (picture.kind == PictureKind::Jpeg) {
        const std::optional<QSize> full = JpegFullSize(loaded.Data());
        if (!full)
            Fail(loaded.path + " is not a JPEG file");
        loaded.fullSize = *full;
        loaded.eighths = PreviewEighths(loaded.fullSize);
        const std::optional<QSize> decoded = DecodeBare(loaded.Data(), loaded.eighths);
        if (!decoded)
            Fail(loaded.path + ": libjpeg failed");
        loaded.decodedSize = *decoded;
    } else {
        const QImage image = QImage::fromData(QByteArray::fromStdString(loaded.bytes), "BMP");
        if (image.isNull())
            Fail(loaded.path + " is not a BMP file");
        loaded.fullSize = image.size();
        loaded.decodedSize = image.size();
    }
    const platform::PictureSize shown = interaction::PreviewSize({loaded.fullSize.width(), loaded.fullSize.height()});
    loaded.shownSize = QSize(shown.width, shown.height);
    return loaded;
}

// ---- Memory ------------------------------------------------------------------------------------

// A figure of /proc/self/status ("VmRSS", "VmHWM") in kilobytes, -1 when it cannot be read.
long StatusKilobytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// Sets the peak resident size back to the current one; false where the system does not allow it.
bool ResetPeakResidentSize()
{
    const int file = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = ::write(file, "5", 1) == 1;
    ::close(file);
    return written;
}

// In a fresh copy of this program: the idle program with the pictures listed, then one preview.
int ProbeMemory(const std::string& picturesFolder, const std::string& file)
{
    BenchProgram program;
    program.ListFolder(picturesFolder);
    program.Settle();
    const int row = program.RowOf(file);
    if (row < 0)
        Fail(file + " is not in the list");
    program.SelectRow(row);
    program.Settle();
    const long idle = StatusKilobytes("VmRSS");
    const bool reset = ResetPeakResidentSize();
    program.ShowAndSettle();  // a hostile file shows nothing
    const long peak = StatusKilobytes("VmHWM");
    const long after = StatusKilobytes("VmRSS");
    std::printf("%ld %ld %ld %d\n", idle, peak, after, reset ? 1 : 0);
    return 0;
}

MemoryFigure MeasureMemory(const std::string& picturesFolder, const std::string& file)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::string picturesArgument = "--pictures=" + picturesFolder;
    std::string probeArgument = "--memory-probe=" + file;
    std::string name = "preview_benchmark";
    char* arguments[] = {name.data(), picturesArgument.data(), probeArgument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    std::array<char, 256> chunk{};
    for (ssize_t got; (got = ::read(pipeEnds[0], chunk.data(), chunk.size())) > 0;)
        output.append(chunk.data(), static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    ::waitpid(child, &status, 0);
    long idle = 0, peak = 0, after = 0;
    int reset = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%ld %ld %ld %d", &idle, &peak, &after, &reset) != 4)
        return {};
    return {true, reset == 1, idle / 1024.0, peak / 1024.0, after / 1024.0};
}

// ---- Report ------------------------------------------------------------------------------------

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintMemoryRow(const char* name, const MemoryFigure& figure, double goal)
{
    if (!figure.measured) {
        std::printf("| %s | not measured: the probe failed | | | | |\n", name);
        return;
    }
    const double above = figure.peakMegabytes - figure.idleMegabytes;
    char goalText[64] = "-";
    if (goal > 0)
        std::snprintf(goalText, sizeof goalText, "<= idle + %.0f: %s", goal, Verdict(above <= goal));
    std::printf("| %s | %.1f | %.1f%s | %.1f | %.1f | %s |\n", name, figure.idleMegabytes, figure.peakMegabytes,
                figure.peakReset ? "" : " (peak not reset: includes start-up)", above, figure.afterMegabytes, goalText);
}

void PrintSummary(const Run& benchRun, const std::map<std::string, MemoryFigure>& memory)
{
    std::printf("\nSummary (milliseconds; minimum and median over every timed iteration)\n\n");
    std::printf(
        "| case | file MB | decoded at | shown | preview min | preview median | bare decode min | "
        "bare decode median | ratio of medians | median paired ratio | floor median | preview / floor | "
        "goal |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const LoadedPicture& picture : benchRun.pictures) {
        const auto found = benchRun.samples.find(picture.picture.name);
        if (found == benchRun.samples.end() || found->second.preview.empty())
            continue;
        const Samples& samples = found->second;
        const double ratio = Median(samples.preview) / Median(samples.bare);
        const double pairedRatio = Median(samples.pairedRatio);
        char floorText[32] = "-", floorRatioText[32] = "-", goalText[64];
        const FloorKind floor = FloorOf(picture.picture);
        double floorRatio = 0;
        if (!samples.floor.empty()) {
            floorRatio = Median(samples.floorPairedRatio);
            std::snprintf(floorText, sizeof floorText, "%.1f", Median(samples.floor));
            std::snprintf(floorRatioText, sizeof floorRatioText, "%.2f", floorRatio);
        }
        if (floor == FloorKind::FirstScan)
            std::snprintf(goalText, sizeof goalText, "<= %.1f x DC-only: %s", kProgressiveFloorRatio,
                          Verdict(floorRatio <= kProgressiveFloorRatio));
        else if (floor == FloorKind::StreamedBitmap)
            std::snprintf(goalText, sizeof goalText, "<= %.1f x streamed: %s", kBitmapFloorRatio,
                          Verdict(floorRatio <= kBitmapFloorRatio));
        else
            std::snprintf(goalText, sizeof goalText, "<= %.2f x bare: %s", kPreviewGoalRatio,
                          Verdict(pairedRatio <= kPreviewGoalRatio));
        std::printf(
            "| %s (%d x %d) | %.1f | %d/8 = %d x %d | %d x %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %s | "
            "%s | %s |\n",
            picture.picture.name, picture.fullSize.width(), picture.fullSize.height(), picture.bytes.size() / 1048576.0,
            picture.eighths, picture.decodedSize.width(), picture.decodedSize.height(), picture.shownSize.width(),
            picture.shownSize.height(), Minimum(samples.preview), Median(samples.preview), Minimum(samples.bare),
            Median(samples.bare), ratio, pairedRatio, floorText, floorRatioText, goalText);
    }
    if (!benchRun.hostile.empty()) {
        std::printf(
            "\nHostile files (milliseconds of ShowPreview and its events)\n\n| case | what | min | median | "
            "shown |\n|---|---|---|---|---|\n");
        for (const HostileCase& hostile : kHostileCases) {
            const auto found = benchRun.hostile.find(hostile.name);
            if (found == benchRun.hostile.end() || found->second.milliseconds.empty())
                continue;
            std::printf("| %s | %s | %.1f | %.1f | %d x %d |\n", hostile.name, hostile.what,
                        Minimum(found->second.milliseconds), Median(found->second.milliseconds),
                        found->second.shown.width(), found->second.shown.height());
        }
    }
    if (!benchRun.fullSizeDecodeSamples.empty()) {
        std::printf("\nFull-size decode of baseline_24mp, for comparison: min %.1f, median %.1f\n",
                    Minimum(benchRun.fullSizeDecodeSamples), Median(benchRun.fullSizeDecodeSamples));
    }
    if (!benchRun.listingSamples.empty()) {
        const double median = Median(benchRun.listingSamples);
        std::printf("\nListing a folder of %d entries: min %.1f, median %.1f (goal <= %.0f: %s)\n", kListingEntries,
                    Minimum(benchRun.listingSamples), median, kListingGoalSeconds * 1000,
                    Verdict(median <= kListingGoalSeconds * 1000));
    }
    if (memory.empty())
        return;
    std::printf(
        "\nMemory of one preview in a fresh program (MB; resident when idle, peak during the preview, "
        "resident after it)\n\n");
    std::printf("| case | idle | peak | peak above idle | after | goal |\n|---|---|---|---|---|---|\n");
    for (const LoadedPicture& picture : benchRun.pictures) {
        const auto found = memory.find(picture.picture.file);
        if (found != memory.end())
            PrintMemoryRow(picture.picture.name, found->second,
                           std::string_view(picture.picture.file) == kMemoryGoalCase ? kMemoryGoalMegabytes : 0);
    }
    for (const HostileCase& hostile : kHostileCases) {
        const auto found = memory.find(hostile.file);
        if (found != memory.end())
            PrintMemoryRow(hostile.name, found->second, kHostileMemoryGoalMegabytes);
    }
}

struct Options {
    std::string picturesFolder = BILDKRANZ_BENCH_PICTURES;
    std::optional<std::string> memoryProbe;
    bool measureMemory = true;
};

// Takes this program's own options out of the command line; the rest is Google Benchmark's.
Options TakeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--pictures="))
            options.picturesFolder = std::string(argument.substr(std::strlen("--pictures=")));
        else if (argument.starts_with("--memory-probe="))
            options.memoryProbe = std::string(argument.substr(std::strlen("--memory-probe=")));
        else if (argument == "--no-memory")
            options.measureMemory = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const Options options = TakeOptions(argc, argv);
    const platform::Application application("preview_benchmark");
    if (options.memoryProbe)
        return ProbeMemory(options.picturesFolder, *options.memoryProbe);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Run benchRun;
    benchRun.picturesFolder = options.picturesFolder;
    for (const PictureCase& picture : kPictureCases)
        benchRun.pictures.push_back(LoadPicture(picture, options.picturesFolder));
    WriteHostilePictures(options.picturesFolder);
    MakeListingFolder(benchRun);
    benchRun.program = std::make_unique<BenchProgram>();

    for (LoadedPicture& picture : benchRun.pictures) {
        benchmark::RegisterBenchmark(("Preview/" + std::string(picture.picture.name)).c_str(), PreviewCase,
                                     std::ref(benchRun), &picture)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    for (const HostileCase& hostile : kHostileCases) {
        benchmark::RegisterBenchmark(("Hostile/" + std::string(hostile.name)).c_str(), HostilePreviewCase,
                                     std::ref(benchRun), &hostile)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    for (LoadedPicture& picture : benchRun.pictures) {
        if (std::string_view(picture.picture.name) == "baseline_24mp") {
            benchmark::RegisterBenchmark("FullSizeDecode/baseline_24mp", FullSizeDecode, std::ref(benchRun), &picture)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("Listing/10000_entries", ListingCase, std::ref(benchRun))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::map<std::string, MemoryFigure> memory;
    if (options.measureMemory) {
        for (const PictureCase& picture : kPictureCases)
            memory[picture.file] = MeasureMemory(options.picturesFolder, picture.file);
        for (const HostileCase& hostile : kHostileCases)
            memory[hostile.file] = MeasureMemory(options.picturesFolder, hostile.file);
    }
    PrintSummary(benchRun, memory);
    benchRun.program.reset();
    return 0;
}

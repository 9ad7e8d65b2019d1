// The least work a gallery of JPEGs can cost: gallery_floor [--threads=N] [--picture=WxH]
// [--thumbnail=WxH] [--runs=N] [--parallel-only] FILE...
//
// For every file, already in memory: libjpeg-turbo's decode at the smallest scale M/8 (M = 1..16)
// whose output, turned by the file's Exif orientation, is at least the picture's fitted size both
// ways; then the two encodes a gallery writes, the picture (fitted inside --picture, quality 85) and
// the thumbnail (fitted inside --thumbnail, quality 80), both baseline 4:2:0 with the standard
// tables. The shrinking between them is not counted: the encoders get a corner of the decoded
// picture of the size they write, so they compress real content and no time goes into copying.
//
// It prints the sum of the decodes and of the encodes over all files on one thread, that sum divided
// by --threads (the floor), and the wall time of the same work done by --threads threads at once,
// each taking the next file (the parallel floor; the minimum and the median of --runs runs).
// --parallel-only leaves out the one-thread pass.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int width = 0;
    int height = 0;
};

bool ParseSize(const char* text, Size& size)
{
    return std::sscanf(text, "%dx%d", &size.width, &size.height) == 2 && size.width > 0 && size.height > 0;
}

// The box fitted inside bounds, ratio kept, never enlarged; at least one pixel each way.
Size Fit(Size source, Size bounds)
{
    if (source.width <= bounds.width && source.height <= bounds.height)
        return source;
    const double scale =
        std::min(static_cast<double>(bounds.width) / source.width, static_cast<double>(bounds.height) / source.height);
    return {std::max(1, static_cast<int>(std::lround(source.width * scale))),
            std::max(1, static_cast<int>(std::lround(source.height * scale)))};
}

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

std::uint16_t Read16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t Read32(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// The Orientation entry of IFD0 in an APP1 "Exif" block; 1 when there is none.
int ExifOrientation(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        const std::uint8_t* data = marker->data;
        const std::size_t length = marker->data_length;
        if (marker->marker != JPEG_APP0 + 1 || length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
            continue;
        const std::uint8_t* tiff = data + 6;
        const std::size_t size = length - 6;
        const bool big = tiff[0] == 'M';
        const std::uint32_t ifd = Read32(tiff + 4, big);
        if (ifd + 2 > size)
            return 1;
        const unsigned count = Read16(tiff + ifd, big);
        for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= size; ++i) {
            const std::uint8_t* entry = tiff + ifd + 2 + 12 * i;
            if (Read16(entry, big) == 0x0112) {
                const int value = Read16(entry + 8, big);
                return value >= 1 && value <= 8 ? value : 1;
            }
        }
    }
    return 1;
}

struct Timing {
    double decodeSeconds = 0;
    double encodeSeconds = 0;
    int scale = 0;  // M of M/8
};

struct Pixels {
    Size size;
    std::vector<std::uint8_t> rgb;
};

// Encodes the size.width x size.height corner of pixels.
std::size_t Encode(const Pixels& pixels, Size size, int quality)
{
    jpeg_compress_struct info{};
    ErrorManager error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(output);
        throw std::runtime_error("encoding failed");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = static_cast<JDIMENSION>(size.width);
    info.image_height = static_cast<JDIMENSION>(size.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);  // 4:2:0, baseline, standard Huffman tables
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(pixels.size.width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels.rgb[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(output);
    return outputSize;
}

struct Options {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    Size picture{1024, 768};
    Size thumbnail{160, 120};
    int runs = 3;
};

Timing Process(const std::vector<std::uint8_t>& file, const Options& options)
{
    Timing timing;
    jpeg_decompress_struct info{};
    ErrorManager error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    Pixels decoded;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error("decoding failed");
    }
    const auto start = Clock::now();
    jpeg_create_decompress(&info);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    const bool turned = ExifOrientation(info) >= 5;
    const Size stored{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    const Size shown = turned ? Size{stored.height, stored.width} : stored;
    const Size picture = Fit(shown, options.picture);
    // The smallest M whose output covers the picture; libjpeg rounds scaled sizes up.
    int scale = 16;
    for (int m = 1; m <= 16; ++m) {
        const long long width = (static_cast<long long>(shown.width) * m + 7) / 8;
        const long long height = (static_cast<long long>(shown.height) * m + 7) / 8;
        if (width >= picture.width && height >= picture.height) {
            scale = m;
            break;
        }
    }
    timing.scale = scale;
    info.scale_num = static_cast<unsigned>(scale);
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    decoded.size = {static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
    decoded.rgb.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &decoded.rgb[info.output_scanline * stride];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    timing.decodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The encoders take corners of the decoded picture (in stored orientation, so the sizes as
    // stored): it covers the picture both ways.
    const Size thumbnail = Fit(picture, options.thumbnail);
    const auto encodeStart = Clock::now();
    Encode(decoded, turned ? Size{picture.height, picture.width} : picture, 85);
    Encode(decoded, turned ? Size{thumbnail.height, thumbnail.width} : thumbnail, 80);
    timing.encodeSeconds = std::chrono::duration<double>(Clock::now() - encodeStart).count();
    return timing;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<std::string> paths;
    bool parallelOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--threads=", 0) == 0) {
            options.threads = static_cast<unsigned>(std::max(1, std::atoi(argument.c_str() + 10)));
        } else if (argument == "--parallel-only") {
            parallelOnly = true;
        } else if (argument.rfind("--runs=", 0) == 0) {
            options.runs = std::max(1, std::atoi(argument.c_str() + 7));
        } else if (argument.rfind("--picture=", 0) == 0 && ParseSize(argument.c_str() + 10, options.picture)) {
        } else if (argument.rfind("--thumbnail=", 0) == 0 && ParseSize(argument.c_str() + 12, options.thumbnail)) {
        } else if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr,
                         "usage: %s [--threads=N] [--picture=WxH] [--thumbnail=WxH] [--runs=N] [--parallel-only] "
                         "FILE...\n",
                         argv[0]);
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "no files given\n");
        return 2;
    }
    try {
        std::vector<std::vector<std::uint8_t>> files;
        for (const std::string& path : paths)
            files.push_back(ReadFile(path));

        // One thread: the sum of the work, file by file.
        if (!parallelOnly) {
            double decode = 0;
            double encode = 0;
            std::map<int, int> scales;
            for (const auto& file : files) {
                const Timing timing = Process(file, options);
                decode += timing.decodeSeconds;
                encode += timing.encodeSeconds;
                ++scales[timing.scale];
            }
            std::printf("files: %zu; picture %dx%d, thumbnail %dx%d; decoded at", files.size(), options.picture.width,
                        options.picture.height, options.thumbnail.width, options.thumbnail.height);
            for (const auto& [scale, count] : scales)
                std::printf(" %d/8 (%d files)", scale, count);
            std::printf("\none thread: decode %.3f s + encodes %.3f s = %.3f s\n", decode, encode, decode + encode);
            std::printf("floor (sum / %u threads): %.3f s\n", options.threads, (decode + encode) / options.threads);
        }

        // All threads at once, each taking the next file.
        std::vector<double> walls;
        for (int run = 0; run < options.runs; ++run) {
            std::atomic<std::size_t> next{0};
            std::atomic<bool> failed{false};
            const auto start = Clock::now();
            {
                std::vector<std::jthread> workers;
                for (unsigned t = 0; t < options.threads; ++t) {
                    workers.emplace_back([&] {
                        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                            try {
                                Process(files[i], options);
                            } catch (const std::exception&) {
                                failed = true;
                            }
                        }
                    });
                }
            }
            walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (failed)
                throw std::runtime_error("a file failed on a worker");
        }
        std::sort(walls.begin(), walls.end());
        std::printf("parallel floor (%u threads, %d runs): min %.3f s, median %.3f s\n", options.threads, options.runs,
                    walls.front(), walls[walls.size() / 2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// preview_file: one picture file through the image layer, as the preview and the gallery decode it,
// for whole-process figures against other image tools (bench/preview_peers.sh).
//
//   preview_file [--box WxH] FILE [OUT.ppm]
//
// Without --box the size is the preview pane's (interaction::PreviewSize); with it the picture is
// fitted inside W x H, keeping its aspect. OUT.ppm, when given, receives the result as binary PPM.
// Exit status 0 when the picture decoded, 1 when it did not, 2 on wrong usage.
#include "interaction/preview_size.h"
#include "toolkit/image_toolkit.h"
#include "toolkit/qt/native_image.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

platform::PictureSize FitInside(platform::PictureSize full, int boxWidth, int boxHeight)
{
    if (full.width <= boxWidth && full.height <= boxHeight)
        return full;
    const double scale =
        std::min(static_cast<double>(boxWidth) / full.width, static_cast<double>(boxHeight) / full.height);
    return {std::max(1, static_cast<int>(std::lround(full.width * scale))),
            std::max(1, static_cast<int>(std::lround(full.height * scale)))};
}

}  // namespace

int main(int argc, char** argv)
{
    int boxWidth = 0, boxHeight = 0;
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--box") == 0) {
        if (std::sscanf(argv[at + 1], "%dx%d", &boxWidth, &boxHeight) != 2 || boxWidth <= 0 || boxHeight <= 0) {
            std::fprintf(stderr, "preview_file: --box wants WxH\n");
            return 2;
        }
        at += 2;
    }
    if (argc - at < 1 || argc - at > 2) {
        std::fprintf(stderr, "usage: preview_file [--box WxH] FILE [OUT.ppm]\n");
        return 2;
    }
    platform::SizeRule rule = interaction::PreviewSize;
    if (boxWidth > 0)
        rule = [boxWidth, boxHeight](platform::PictureSize full) { return FitInside(full, boxWidth, boxHeight); };
    platform::DetachedPicture picture = platform::ImageToolkit::DecodeFile(argv[at], rule);
    if (picture.IsEmpty())
        return 1;
    const platform::PictureSize size = picture.Size();
    std::printf("%d %d\n", size.width, size.height);
    if (argc - at == 2) {
        std::FILE* out = std::fopen(argv[at + 1], "wb");
        if (!out)
            return 1;
        platform::ImageToolkit images;
        const QImage& image = images.Adopt(0, std::move(picture))->image;
        std::fprintf(out, "P6\n%d %d\n255\n", size.width, size.height);
        std::string row(static_cast<std::size_t>(size.width) * 3, '\0');
        for (int y = 0; y < size.height; ++y) {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size.width; ++x) {
                row[3 * x] = static_cast<char>(qRed(pixels[x]));
                row[3 * x + 1] = static_cast<char>(qGreen(pixels[x]));
                row[3 * x + 2] = static_cast<char>(qBlue(pixels[x]));
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        if (std::fclose(out) != 0)
            return 1;
    }
    return 0;
}

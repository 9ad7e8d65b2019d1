// preview_file: one picture file through the image layer, as the preview and the gallery decode it,
// for whole-process figures against other image tools (bench/preview_peers.sh).
//
//   preview_file [--box WxH] FILE [OUT.ppm]
//
// Without --box the size is the preview pane's (interaction::PreviewSize); with it the picture is
// fitted inside W x H, keeping its aspect. OUT.ppm, when given, receives the result as binary PPM.
// Exit status 0 when the picture decoded, 1 when it did not, 2 on wrong usage. It links the picture
// library alone (libjpeg and the program's decoders), as a process that previews one picture needs.
#include "codecs/picture_file.h"
#include "interaction/preview_size.h"

#include <cstdio>
#include <cstring>
#include <string>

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
        rule = [boxWidth, boxHeight](platform::PictureSize full) {
            return platform::FitInside(full, {boxWidth, boxHeight});
        };
    const platform::PictureDecode picture = platform::DecodePictureFile(argv[at], rule);
    // What the image toolkit leaves to Qt's readers (icons, run-length bitmaps) is not this tool's.
    if (picture.reading != platform::PictureReading::Decoded)
        return 1;
    const platform::PixelBuffer& pixels = picture.pixels;
    std::printf("%d %d\n", pixels.width, pixels.height);
    if (argc - at == 2) {
        std::FILE* out = std::fopen(argv[at + 1], "wb");
        if (!out)
            return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", pixels.width, pixels.height);
        std::string row(static_cast<std::size_t>(pixels.width) * 3, '\0');
        for (int y = 0; y < pixels.height; ++y) {
            const std::uint32_t* line = pixels.Row(y);
            for (int x = 0; x < pixels.width; ++x) {
                row[3 * x] = static_cast<char>(platform::RedOfPixel(line[x]));
                row[3 * x + 1] = static_cast<char>(platform::GreenOfPixel(line[x]));
                row[3 * x + 2] = static_cast<char>(platform::BlueOfPixel(line[x]));
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        if (std::fclose(out) != 0)
            return 1;
    }
    return 0;
}

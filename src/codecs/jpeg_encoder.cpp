#include "codecs/jpeg_encoder.h"

#include "codecs/qt/jpeg_destination.h"

#include <bit>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers

#include <jpeglib.h>

namespace platform {
namespace {

// The pixels' 32-bit words as they lie in memory; the fourth byte is ignored.
constexpr J_COLOR_SPACE kRgb32ColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

struct Compressor {
    Compressor() = default;
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jumpBack;
    std::stop_token stop;
    JpegDestination destination;
};

[[noreturn]] void ExitWithError(j_common_ptr info)
{
    std::longjmp(static_cast<Compressor*>(info->client_data)->jumpBack, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// Called between two rows of blocks: a stop request ends the encoding there.
void StopWhenAsked(j_common_ptr info)
{
    if (static_cast<Compressor*>(info->client_data)->stop.stop_requested())
        ExitWithError(info);
}

// Plain on purpose: nothing with a destructor lives in this frame past the setjmp.
// The fine tables at 100 % scale (quality 50): steps that grow by a sixth of the first one per
// diagonal of frequency for brightness and by a tenth for colour, which keeps far more of the fine
// detail and sharp colour edges for the bytes than the standard tables' steep growth.
struct FineTables {
    unsigned int luminance[DCTSIZE2];
    unsigned int chrominance[DCTSIZE2];
};

constexpr FineTables MakeFineTables()
{
    FineTables tables{};
    for (int row = 0; row < DCTSIZE; ++row) {
        for (int column = 0; column < DCTSIZE; ++column) {
            const int diagonal = row + column;
            tables.luminance[row * DCTSIZE + column] = static_cast<unsigned int>((90 + 5 * diagonal + 1) / 3);
            tables.chrominance[row * DCTSIZE + column] = static_cast<unsigned int>((100 + 10 * diagonal + 1) / 3);
        }
    }
    return tables;
}

constexpr FineTables kFineTables = MakeFineTables();

void ChooseFidelity(jpeg_compress_struct& info, int quality, JpegFidelity fidelity)
{
    if (fidelity == JpegFidelity::Compact) {
        jpeg_set_quality(&info, quality, TRUE);
        info.comp_info[0].h_samp_factor = 2;  // 4:2:0 whatever the defaults say
        info.comp_info[0].v_samp_factor = 2;
    } else {
        const int scale = jpeg_quality_scaling(quality);
        jpeg_add_quant_table(&info, 0, kFineTables.luminance, scale, TRUE);
        jpeg_add_quant_table(&info, 1, kFineTables.chrominance, scale, TRUE);
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    }
    info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
    info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
}

bool RunCompression(Compressor& compressor, const PixelBuffer& picture, int quality, JpegFidelity fidelity)
{
    jpeg_compress_struct& info = compressor.info;
    info.err = jpeg_std_error(&compressor.errors);
    compressor.errors.error_exit = ExitWithError;
    compressor.errors.emit_message = IgnoreMessage;
    info.client_data = &compressor;
    if (setjmp(compressor.jumpBack))
        return false;
    jpeg_create_compress(&info);
    compressor.progress.progress_monitor = StopWhenAsked;
    info.progress = &compressor.progress;
    compressor.destination.Attach(&info);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 4;
    info.in_color_space = kRgb32ColourSpace;
    jpeg_set_defaults(&info);
    ChooseFidelity(info, quality, fidelity);
    jpeg_start_compress(&info, TRUE);
    JSAMPROW rows[16];
    while (info.next_scanline < info.image_height) {
        JDIMENSION count = 0;
        while (count < 16 && info.next_scanline + count < info.image_height) {
            rows[count] = reinterpret_cast<JSAMPROW>(
                const_cast<std::uint32_t*>(picture.Row(static_cast<int>(info.next_scanline + count))));
            ++count;
        }
        jpeg_write_scanlines(&info, rows, count);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeJpeg(const PixelBuffer& picture, int quality, std::stop_token stop,
                                                    JpegFidelity fidelity)
{
    if (picture.IsEmpty())
        return std::nullopt;
    Compressor compressor;
    compressor.stop = std::move(stop);
    if (!RunCompression(compressor, picture, quality, fidelity))
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = compressor.destination.Bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace platform

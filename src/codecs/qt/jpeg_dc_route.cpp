/*
 * Sends a progressive picture at 1/8 scale past libjpeg's coefficient decoding.
 * DescribeForDcDecoder copies what libjpeg parsed up to the first scan header into a DcPicture and
 * refuses what the route cannot take. DecodeDcScans then allocates the bitmap and runs
 * DecodeJpegDc, which pulls the file's bytes through NextPiece, beginning with those libjpeg holds
 * unread. The outcome goes back through the shared Decompressor, so nothing may read from its
 * source between the two calls.
 */
#include "codecs/qt/jpeg_dc_route.h"

#include <algorithm>
#include <iterator>

namespace platform::jpeg {
namespace {

// libjpeg's memory for the coefficients of a progressive picture: 64 of two bytes for every block,
// the blocks padded to whole MCUs of the component.
std::int64_t CoefficientBytes(const jpeg_decompress_struct& info)
{
    std::int64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        // Rounds up to a multiple of the sampling factor: 5 blocks at factor 2 give (5 + 1) / 2 *
        // 2 = 6.
        const std::int64_t across = (std::int64_t{component.width_in_blocks} + component.h_samp_factor - 1) /
                                    component.h_samp_factor * component.h_samp_factor;
        const std::int64_t down = (std::int64_t{component.height_in_blocks} + component.v_samp_factor - 1) /
                                  component.v_samp_factor * component.v_samp_factor;
        // 128 bytes a block, so 6 by 4 padded blocks add 3072.
        bytes += across * down * DCTSIZE2 * static_cast<std::int64_t>(sizeof(JCOEF));
    }
    return bytes;
}

// What libjpeg allocates at 1/8 scale besides the coefficients, generously.
constexpr std::int64_t kDcDecodeOverheadBytes = std::int64_t{8} << 20;

// The pieces of the file for the DC decoder: what libjpeg has read and not yet taken, then the rest
// of the device in chunks. The memory source handed libjpeg all of its data at the start.
bool NextPiece(Decompressor& decompressor, std::span<const std::uint8_t>& piece)
{
    jpeg_source_mgr& source = decompressor.source;
    // The end marker is recognised by its address, since its two bytes are the source's own and
    // not part of the file.
    if (source.bytes_in_buffer > 0 && source.next_input_byte != kEndOfImage) {
        piece = std::span(source.next_input_byte, source.bytes_in_buffer);
        // Marks the bytes as taken so that the next call moves on. With a device they lie in
        // chunk, which that call overwrites, so a piece is good until then.
        source.bytes_in_buffer = 0;
        return true;
    }
    source.bytes_in_buffer = 0;
    // Success with an empty piece means the end of the data; a device read of 0 bytes below gives
    // the same.
    if (!decompressor.device || decompressor.dataEnded) {
        piece = {};
        return true;
    }
    const std::int64_t read = decompressor.device->Read(decompressor.chunk.get(), kChunkBytes);
    if (read < 0)
        return false;  // a read error (or a stop) is no end of the data
    piece = std::span<const std::uint8_t>(decompressor.chunk.get(), static_cast<std::size_t>(read));
    return true;
}

}  // namespace

bool DescribeForDcDecoder(const Decompressor& decompressor, DcPicture& picture)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.progressive_mode || info.arith_code || info.data_precision != 8 || info.num_components > 3)
        return false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        picture.colours = DcColours::Grey;
        break;
    case JCS_YCbCr:
        picture.colours = DcColours::YCbCr;
        break;
    case JCS_RGB:
        picture.colours = DcColours::Rgb;
        break;
    default:
        return false;
    }
    // The output size must have been computed before this call. A picture 1001 wide has to come
    // out (1001 + 7) / 8 = 126 wide; any other scale is refused.
    if (std::int64_t{info.output_width} != ScaledLength(info.image_width, 1) ||
        std::int64_t{info.output_height} != ScaledLength(info.image_height, 1))
        return false;
    const std::int64_t outputBytes = BitmapBytes(info.output_width, info.output_height);
    // A limit below kMaxBitmapBytes has to cover the output bitmap too. If the bitmap alone
    // exceeds it, the budget turns negative and the test below refuses the picture.
    const std::int64_t budget =
        decompressor.memoryLimit < kMaxBitmapBytes ? decompressor.memoryLimit - outputBytes : decompressor.memoryLimit;
    if (outputBytes > kMaxBitmapBytes || CoefficientBytes(info) + kDcDecodeOverheadBytes > budget)
        return false;
    picture.width = static_cast<int>(info.image_width);
    picture.height = static_cast<int>(info.image_height);
    picture.componentCount = info.num_components;
    // Counts blocks without the MCU padding, the same measure LimitInput uses for libjpeg's scans.
    std::int64_t pictureBlocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        picture.components[static_cast<std::size_t>(i)] = {component.component_id, component.h_samp_factor,
                                                           component.v_samp_factor, component.quant_tbl_no};
        pictureBlocks += BlocksOf(component);
    }
    // Slots libjpeg has no table for are skipped and keep what the caller passed in, so picture
    // should arrive freshly constructed.
    for (std::size_t t = 0; t < NUM_HUFF_TBLS && t < picture.dcTables.size(); ++t) {
        const JHUFF_TBL* table = info.dc_huff_tbl_ptrs[t];
        if (!table)
            continue;
        DcHuffmanTable& ours = picture.dcTables[t];
        ours.defined = true;
        std::copy(std::begin(table->bits), std::end(table->bits), ours.bits.begin());
        std::copy(std::begin(table->huffval), std::end(table->huffval), ours.values.begin());
    }
    for (std::size_t t = 0; t < NUM_QUANT_TBLS && t < picture.quantDc.size(); ++t) {
        if (const JQUANT_TBL* table = info.quant_tbl_ptrs[t]) {
            picture.quantDefined[t] = true;
            // Entry 0 is the DC step, the one a decode without AC coefficients needs.
            picture.quantDc[t] = table->quantval[0];
        }
    }
    picture.restartInterval = static_cast<int>(info.restart_interval);
    // libjpeg has already consumed this header, so the bytes handed on start after it and the
    // decoder must get its fields from here.
    DcScanHeader& scan = picture.firstScan;
    scan.count = info.comps_in_scan;
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        // The index into picture.components, not the id the file gives the component.
        scan.component[static_cast<std::size_t>(i)] = info.cur_comp_info[i]->component_index;
        scan.dcTable[static_cast<std::size_t>(i)] = info.cur_comp_info[i]->dc_tbl_no;
    }
    scan.ss = info.Ss;
    scan.se = info.Se;
    scan.ah = info.Ah;
    scan.al = info.Al;
    picture.maxScans = kMaxProgressiveScans;
    picture.maxScannedBlocks = kMaxScanPasses * pictureBlocks + kFreeScannedBlocks;
    // By now picture is filled whatever the answer, so its contents mean nothing to the caller
    // after false.
    return DcDecoderTakes(picture);
}

PixelBuffer DecodeDcScans(Decompressor& decompressor, const DcPicture& picture)
{
    const jpeg_decompress_struct& info = decompressor.info;
    PixelBuffer image =
        PixelBuffer::Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    // leftToGeneral stays as it was, so a failed allocation does not ask for another decode
    // through libjpeg.
    if (image.IsEmpty())
        return {};
    // Where the first piece, what libjpeg holds unread, starts in the file.
    const jpeg_source_mgr& source = decompressor.source;
    // Must be taken before decoding starts, because NextPiece sets bytes_in_buffer to zero.
    const std::size_t held = source.next_input_byte == kEndOfImage ? 0 : source.bytes_in_buffer;
    // With 131072 bytes read from the device since deviceStart and 1000 of them held, the first
    // piece starts at 130072; if the decoder then uses 5000, dcDataEnd is 135072.
    const std::int64_t start = decompressor.device ? decompressor.device->Position() - decompressor.deviceStart -
                                                         static_cast<std::int64_t>(held)
                                                   : static_cast<std::int64_t>(decompressor.data.size() - held);
    std::size_t used = 0;
    const DcResult result = DecodeJpegDc(
        picture, [&decompressor](std::span<const std::uint8_t>& piece) { return NextPiece(decompressor, piece); },
        reinterpret_cast<std::uint8_t*>(image.pixels), static_cast<std::size_t>(image.stride) * 4,
        decompressor.warningCount, used);
    decompressor.dcDataEnd = start + static_cast<std::int64_t>(used);
    decompressor.fromDcDecoder = result == DcResult::Decoded;
    if (result == DcResult::Decoded)
        return image;
    // NotHandled alone asks for libjpeg; after any other failure the file counts as failed.
    decompressor.leftToGeneral = result == DcResult::NotHandled;
    return {};
}

}  // namespace platform::jpeg

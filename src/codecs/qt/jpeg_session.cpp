#include "codecs/qt/jpeg_session.h"

#include <algorithm>
#include <new>

#include <jerror.h>  // the message codes; needs jpeglib.h first

namespace platform::jpeg {
namespace {

[[noreturn]] void ExitWithError(j_common_ptr info) { JumpBack(OwnerOf(info)); }

// The program keeps no log, so libjpeg's messages are counted, not printed. Data that ends early makes
// libjpeg pad the rest of the picture with grey; such a file counts as undecodable, so decoding stops at
// once instead of producing the padding. The end of the data alone does not tell: libjpeg reads ahead
// for the last rows, so a file that lacks only its end marker meets the end of its data too. What
// tells is whether the Huffman decoder still needs bits there (below), and, once the picture is out,
// whether every component and coefficient arrived (AllDataArrived). An arithmetic decoder pads with
// zeros without a word, so for it the end of the data is the end of the picture.
void CountWarning(j_common_ptr info, int messageLevel)
{
    if (messageLevel >= 0)
        return;  // trace output
    Decompressor& decompressor = OwnerOf(info);
    ++decompressor.warningCount;
    ++info->err->num_warnings;
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        decompressor.dataEnded = true;
        if (decompressor.info.arith_code)
            JumpBack(decompressor);
    }
    // The data of a scan ends at the next marker. When the Huffman decoder still needs bits there, the
    // rest of the scan would be made up: past a restart marker that is the damaged rest of one
    // interval, which libjpeg resynchronises after; past any other marker the data simply ended.
    if (info->err->msg_code == JWRN_HIT_MARKER && !IsRestartMarker(decompressor.info.unread_marker))
        JumpBack(decompressor);
}

void DiscardMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

void HandOverEndOfImage(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    WARNMS(info, JWRN_JPEG_EOF);
}

}  // namespace

std::int64_t BlocksOf(const jpeg_component_info& component)
{
    return std::int64_t{component.width_in_blocks} * component.height_in_blocks;
}

void LimitInput(j_common_ptr common)
{
    Decompressor& decompressor = OwnerOf(common);
    const jpeg_decompress_struct& info = decompressor.info;
    if (info.input_scan_number > decompressor.countedScans) {
        decompressor.countedScans = info.input_scan_number;
        std::int64_t pictureBlocks = 0;
        for (int i = 0; i < info.num_components; ++i)
            pictureBlocks += BlocksOf(info.comp_info[i]);
        for (int i = 0; i < info.comps_in_scan; ++i) {
            decompressor.scannedBlocks += BlocksOf(*info.cur_comp_info[i]);
            decompressor.scannedComponents |= std::uint32_t{1} << (info.cur_comp_info[i]->component_index & 31);
        }
        if (!JpegScansWithinLimits(info.input_scan_number, decompressor.scannedBlocks, pictureBlocks))
            JumpBack(decompressor);
    }
}

Decompressor::Decompressor()
{
    info.err = jpeg_std_error(&errors);
    errors.error_exit = ExitWithError;
    errors.emit_message = CountWarning;
    errors.output_message = DiscardMessage;
    info.client_data = this;
    progress.progress_monitor = LimitInput;
}

bool RunGuarded(Decompressor& decompressor, Step step)
{
    if (setjmp(decompressor.jumpBack) != 0)
        return false;
    step(decompressor);
    return true;
}

bool NextRaw(Decompressor& decompressor, std::span<const JOCTET>& raw)
{
    if (!decompressor.unfiltered.empty()) {
        const std::size_t count = std::min(decompressor.unfiltered.size(), kChunkBytes);
        raw = decompressor.unfiltered.first(count);
        decompressor.unfiltered = decompressor.unfiltered.subspan(count);
        return true;
    }
    if (!decompressor.device)
        return false;  // the memory source hands over all of its data at the start
    const std::int64_t read = decompressor.device->Read(decompressor.chunk.get(), kChunkBytes);
    if (read < 0)
        JumpBack(decompressor);  // a read error is no end of the data
    raw = std::span<const JOCTET>(decompressor.chunk.get(), static_cast<std::size_t>(read));
    return read > 0;
}

boolean FillInput(j_decompress_ptr info)
{
    Decompressor& decompressor = OwnerOf(reinterpret_cast<j_common_ptr>(info));
    std::span<const JOCTET> raw;
    while (NextRaw(decompressor, raw)) {
        if (!decompressor.filtered) {
            info->src->next_input_byte = raw.data();
            info->src->bytes_in_buffer = raw.size();
            return TRUE;
        }
        const std::size_t count = decompressor.filter.Run(raw.data(), raw.size(), decompressor.filtered.get());
        if (count > 0) {
            info->src->next_input_byte = decompressor.filtered.get();
            info->src->bytes_in_buffer = count;
            return TRUE;
        }
    }
    HandOverEndOfImage(info);
    return TRUE;
}

// From here on, libjpeg is handed the data without its AC scans. What it has not taken yet of the
// piece it holds goes through the filter first.
bool StartFilteringAcScans(Decompressor& decompressor)
{
    decompressor.filtered.reset(new (std::nothrow) JOCTET[kChunkBytes + kFilterSlack]);
    if (!decompressor.filtered)
        return false;
    jpeg_source_mgr& source = decompressor.source;
    if (source.next_input_byte != kEndOfImage)
        decompressor.unfiltered = std::span<const JOCTET>(source.next_input_byte, source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    return true;
}

void SkipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& source = *info->src;
    while (count > 0) {
        if (source.bytes_in_buffer == 0)
            source.fill_input_buffer(info);
        const std::size_t skipped = std::min(source.bytes_in_buffer, static_cast<std::size_t>(count));
        source.next_input_byte += skipped;
        source.bytes_in_buffer -= skipped;
        count -= static_cast<long>(skipped);
    }
}

void ReadHeader(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_create_decompress(&info);  // keeps err and client_data, zeroes the rest
    info.progress = &decompressor.progress;
    // A progressive picture keeps all its coefficients in libjpeg's own memory; past this, it fails.
    info.mem->max_memory_to_use = static_cast<long>(decompressor.memoryLimit);
    jpeg_source_mgr& source = decompressor.source;
    source.init_source = InitSource;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.fill_input_buffer = FillInput;
    if (decompressor.device) {
        source.next_input_byte = nullptr;
        source.bytes_in_buffer = 0;
    } else {
        source.next_input_byte = decompressor.data.data();
        source.bytes_in_buffer = decompressor.data.size();
    }
    info.src = &source;
    jpeg_read_header(&info, TRUE);
}

}  // namespace platform::jpeg

// The scans of a JPEG file as its marker bytes show them, for tests that cut or damage a file at a
// scan's header or inside its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

struct JpegScan {
    std::size_t at = 0;         // of its FF DA
    std::size_t dataStart = 0;  // behind its header
    std::size_t dataEnd = 0;    // at the next marker that is no restart marker
    int spectralStart = 0;      // 0 for a DC scan
    int successiveHigh = 0;     // above 0 for a refinement
};

// Every scan of a file; inside a scan's data FF is always followed by 00 or a restart marker.
inline std::vector<JpegScan> ScansOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<JpegScan> scans;
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xDA)
            continue;
        JpegScan scan;
        scan.at = i;
        const std::size_t length = std::size_t{bytes[i + 2]} << 8 | bytes[i + 3];
        const std::size_t components = bytes[i + 4];
        if (i + 7 + 2 * components >= bytes.size())
            break;
        scan.spectralStart = bytes[i + 5 + 2 * components];
        scan.successiveHigh = bytes[i + 7 + 2 * components] >> 4;
        scan.dataStart = i + 2 + length;
        std::size_t end = scan.dataStart;
        while (end + 1 < bytes.size() &&
               !(bytes[end] == 0xFF && bytes[end + 1] != 0x00 && (bytes[end + 1] < 0xD0 || bytes[end + 1] > 0xD7)))
            ++end;
        scan.dataEnd = end;
        scans.push_back(scan);
        i = end - 1;
    }
    return scans;
}

}  // namespace test_support

// What the header reader hands the program's DC decoder (jpeg_dc_decoder.h): the picture's frame,
// tables and first scan as the markers up to that scan said them, and the source of the file's bytes
// from there on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace platform {

enum class DcColours { Grey, YCbCr, Rgb };

struct DcHuffmanTable {
    bool defined = false;
    std::array<std::uint8_t, 17> bits{};  // bits[l]: the number of codes of length l (bits[0] unused)
    std::array<std::uint8_t, 256> values{};
};

struct DcComponent {
    int id = 0;
    int h = 1;  // sampling factors
    int v = 1;
    int quantTable = 0;
};

struct DcScanHeader {
    int count = 0;                   // components in the scan
    std::array<int, 4> component{};  // their indexes into DcPicture::components
    std::array<int, 4> dcTable{};
    int ss = 0, se = 0, ah = 0, al = 0;  // spectral selection and successive approximation
};

// What the markers up to and including the first scan's header said.
struct DcPicture {
    int width = 0;
    int height = 0;
    int componentCount = 0;  // 1 or 3
    std::array<DcComponent, 3> components{};
    DcColours colours = DcColours::YCbCr;
    std::array<DcHuffmanTable, 4> dcTables{};
    std::array<bool, 4> quantDefined{};
    std::array<std::uint16_t, 4> quantDc{};  // each table's first (DC) value
    int restartInterval = 0;
    DcScanHeader firstScan;
    // The limits on the scans read (their number and the blocks they cover together).
    std::int64_t maxScans = 0;
    std::int64_t maxScannedBlocks = 0;
};

// Hands the next piece of the file (valid until the next call); an empty piece at the end of the
// data. Returns false when reading failed.
using DcByteSource = std::function<bool(std::span<const std::uint8_t>& piece)>;

}  // namespace platform

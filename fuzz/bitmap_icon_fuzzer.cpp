// Drives the image toolkit's bitmap and icon path: data that starts with "BM" is decoded from
// memory (exactly the input's bytes, so a read past them is a heap overflow) and streamed through
// the bitmap decoder's shrink to a third of each side within a preview's memory bound, which must
// give exactly that size or fail; data that starts
// with the icon signature is loaded from a file of exactly those bytes, at full size and with a
// size rule that shrinks it. Anything else is not this target's business and is not kept. Besides
// the sanitizers' findings it checks that the slot and the size queries agree with the result.
#include "memory_file.h"

#include "codecs/qt/bitmap_decoder.h"
#include "toolkit/application.h"
#include "toolkit/image_toolkit.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

constexpr platform::ImageId kSlot = 3;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void RequireConsistent(platform::ImageToolkit& images, platform::ImageHandle handle)
{
    Require(images.Handle(kSlot) == handle);
    if (handle)
        Require(images.Width() > 0 && images.Height() > 0);
    else
        Require(images.Width() == 0 && images.Height() == 0);
}

platform::ImageToolkit* toolkit = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static platform::Application application("bitmap_icon_fuzzer");
    static platform::ImageToolkit images;
    toolkit = &images;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::ImageToolkit& images = *toolkit;
    const std::span<const std::uint8_t> bytes(data, size);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        images.Create(kSlot, 2, 2);
        RequireConsistent(images, images.DecodeFromMemory(kSlot, bytes));
        QByteArray copy(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        QBuffer device(&copy);
        device.open(QIODevice::ReadOnly);
        platform::BitmapDecodeOptions preview;
        preview.outputSize = [](QSize full) {
            return QSize(std::max(1, full.width() / 3), std::max(1, full.height() / 3));
        };
        preview.memoryLimit = platform::kMaxReducedDecodeBytes;
        QSize full;
        const QImage shrunk = platform::DecodeBitmap(device, &full, preview);
        if (!shrunk.isNull()) {
            Require(shrunk.format() == QImage::Format_RGB32);
            Require(shrunk.size() == preview.outputSize(full));
        }
        return 0;
    }
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0) {
        const fuzz::MemoryFile input(data, size);
        images.Create(kSlot, 2, 2);
        RequireConsistent(images, images.LoadFromFile(kSlot, input.Path()));
        platform::PictureSize full;
        const auto half = [](platform::PictureSize picture) {
            return platform::PictureSize{std::max(1, picture.width / 2), std::max(1, picture.height / 2)};
        };
        const platform::ImageHandle shrunk = images.LoadFromFile(kSlot, input.Path(), half, &full);
        RequireConsistent(images, shrunk);
        if (shrunk)
            Require(images.Width() == half(full).width && images.Height() == half(full).height);
        return 0;
    }
    return -1;
}

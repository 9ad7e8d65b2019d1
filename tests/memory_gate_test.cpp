// The memory budget of the gallery's picture work: the gate that admits pictures by their estimated
// peak, the headers the estimates are read from, and the estimates against what a picture's work
// really takes.
#include "gallery/memory_gate.h"
#include "codecs/gallery_decoder.h"
#include "gallery/engine.h"
#include "gallery_test_support.h"
#include "peak_memory.h"

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <thread>

namespace {

using namespace gallery_test;
using gallery::MemoryGate;

// A stop asked for before the call turns Admit into a test: a ticket when the bytes fit at once,
// nothing when they would have to wait.
std::stop_token Stopped()
{
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

TEST(MemoryGateTest, PicturesGoTogetherWhileTheyFitAndOthersWaitForRoom)
{
    MemoryGate gate(100);
    std::optional<MemoryGate::Ticket> first = gate.Admit(60, false, Stopped());
    std::optional<MemoryGate::Ticket> second = gate.Admit(40, false, Stopped());
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(gate.Admit(1, false, Stopped()));
    EXPECT_FALSE(gate.TryGrow(*second, 41));
    first->Release();
    EXPECT_TRUE(gate.TryGrow(*second, 90));
    EXPECT_EQ(second->bytes(), 90);
    EXPECT_TRUE(gate.Admit(10, false, Stopped()));
    EXPECT_FALSE(gate.Admit(11, false, Stopped()));
    EXPECT_EQ(gate.PeakAdmitted(), 100);

    // A waiting picture goes on once a release makes room.
    std::atomic<bool> released = false;
    bool admittedAfterRelease = false;
    std::jthread waiter([&] {
        const std::optional<MemoryGate::Ticket> ticket = gate.Admit(50, false, {});
        admittedAfterRelease = ticket.has_value() && released;
    });
    released = true;
    second->Release();
    waiter.join();
    EXPECT_TRUE(admittedAfterRelease);
}

TEST(MemoryGateTest, PictureBeyondTheBudgetRunsAloneInsteadOfBeingRefused)
{
    MemoryGate gate(100);
    std::optional<MemoryGate::Ticket> small = gate.Admit(10, false, Stopped());
    ASSERT_TRUE(small);
    EXPECT_FALSE(gate.Admit(250, false, Stopped())) << "it must wait until nothing else runs";
    small->Release();
    std::optional<MemoryGate::Ticket> big = gate.Admit(250, false, Stopped());
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->alone());
    EXPECT_FALSE(gate.Admit(1, false, Stopped())) << "nothing runs beside it";
    big->Release();
    // Alone on request, for a picture tried once more.
    std::optional<MemoryGate::Ticket> retry = gate.Admit(20, true, Stopped());
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->alone());
    EXPECT_FALSE(gate.Admit(1, false, Stopped()));
    retry->Release();
    EXPECT_TRUE(gate.Admit(100, false, Stopped()));
}

std::vector<std::uint8_t> QtEncoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

TEST(MemoryGateTest, HeadersGiveSizeScanModeAndCoefficients)
{
    const fs::path corpus = fs::path(BILDKRANZ_FIXTURE_DIR).parent_path() / "corpus/files";
    QImage opaque(300, 200, QImage::Format_RGB32);
    opaque.fill(Qt::red);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
        bool progressive;
        std::int64_t coefficientBytes;
    };
    // 4000 x 3000 at 4:2:0: 500 x 375 luma blocks rounded up to whole units of 2 x 2, then 250 x 188
    // of each chroma component; 64 coefficients of 2 bytes each.
    constexpr std::int64_t k4000x3000 = (500 * 376 + 2 * 250 * 188) * 128;
    const Row rows[] = {
        {"baseline", ReadBytes(corpus / "jpeg-4000x3000.jpg"), 4000, 3000, false, k4000x3000},
        {"progressive", ReadBytes(corpus / "jpeg-4000x3000-progressive.jpg"), 4000, 3000, true, k4000x3000},
        {"bitmap", QtEncoded(opaque, "BMP"), 300, 200, false, 0},
        {"png", QtEncoded(opaque, "PNG"), 300, 200, false, 0},
        {"jpeg cut inside its frame header", {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x0b}, 0, 0, false, 0},
        {"bitmap without its header", {'B', 'M', 0, 0}, 0, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::PictureHeader header = platform::ReadPictureHeader(row.bytes);
        EXPECT_EQ(header.width, row.width);
        EXPECT_EQ(header.height, row.height);
        EXPECT_EQ(header.progressive, row.progressive);
        EXPECT_EQ(header.coefficientBytes, row.coefficientBytes);
    }
}

// The estimate a picture is admitted by is at least what its work takes at its peak (so that the
// budget holds), and not so far above it that big pictures wait for each other for nothing.
TEST(MemoryGateTest, EstimateCoversTheMeasuredPeakOfAPicture)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer its shadow memory and its quarantine of freed blocks count in the peak";
#endif
    const fs::path corpus = fs::path(BILDKRANZ_FIXTURE_DIR).parent_path() / "corpus/files";
    ScratchFolder scratch;
    QImage photo(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256));
    WriteBytes(scratch.Path() / "photo.bmp", QtEncoded(photo, "BMP"));
    // Opaque: laying a transparent one on white goes through Qt's painting threads, which a forked
    // copy of the test does not have.
    WriteBytes(scratch.Path() / "photo.png", QtEncoded(photo, "PNG"));
    struct Row {
        std::string path;
        bool originalSize;
    };
    const Row rows[] = {
        {(corpus / "jpeg-4000x3000.jpg").string(), true},
        {(corpus / "jpeg-4000x3000.jpg").string(), false},
        {(corpus / "jpeg-4000x3000-progressive.jpg").string(), true},
        {(corpus / "jpeg-4000x3000-progressive.jpg").string(), false},
        {(scratch.Path() / "photo.bmp").string(), false},
        {(scratch.Path() / "photo.bmp").string(), true},
        {(scratch.Path() / "photo.png").string(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + (row.originalSize ? " at original size" : " fitted"));
        gallery::GalleryDescription description;
        description.pictures = {row.path};
        description.originalSize = row.originalSize;
        description.workers = 1;
        description.target = scratch.Make("estimate").string();
        const gallery::GalleryResult estimated = gallery::MakeGallery(description);
        ASSERT_EQ(estimated.stop, gallery::StopReason::None);
        description.target = scratch.Make("measured").string();
        const std::optional<test_support::PeakOfCall> measured = test_support::MeasurePeak(
            [&] { return gallery::MakeGallery(description).stop == gallery::StopReason::None; });
        ASSERT_TRUE(measured && measured->succeeded);
        EXPECT_GE(estimated.memoryAdmitted, measured->peakBytes);
        EXPECT_LE(estimated.memoryAdmitted, 3 * measured->peakBytes + (std::int64_t{32} << 20));
        fs::remove_all(description.target);
        fs::remove_all(scratch.Path() / "estimate");
    }
}

}  // namespace

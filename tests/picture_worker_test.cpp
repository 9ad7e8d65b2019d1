// Decoding into no slot on another thread, adopting into a slot, and the worker that hands out the
// picture of the newest request only.
#include "toolkit/picture_worker.h"

#include "system/test_gate.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The picture is encoded in memory and then written out, with the encoder chosen by `format`
// alone; the extension in `name` plays no part. The temporary stream closes at the end of its
// statement, so the file is complete when the path is returned.
std::string WritePicture(const std::string& name, int width, int height, const char* format,
                         QRgb colour = qRgb(30, 60, 90))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(image.save(&buffer, format));
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

// Integer division, so an odd side is rounded down; the 64 by 48 picture below becomes 32 by 24.
PictureSize Half(PictureSize full) { return {full.width / 2, full.height / 2}; }

TEST(DetachedPictureTest, DecodedOnAnotherThreadAndAdoptedItEqualsALoadFromFile)
{
    const std::string path = WritePicture("detached.bmp", 64, 48, "BMP", qRgb(200, 100, 50));
    DetachedPicture picture;
    // The join comes before `picture` is read, so the thread's write is finished and visible here
    // without a lock.
    std::thread([&] { picture = ImageToolkit::DecodeFile(path, Half); }).join();
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.Size().width, 32);
    EXPECT_EQ(picture.Size().height, 24);
    EXPECT_EQ(picture.FullSize().width, 64);
    EXPECT_EQ(picture.FullSize().height, 48);

    ImageToolkit images;
    ASSERT_NE(images.Adopt(104, std::move(picture)), nullptr);
    EXPECT_EQ(images.Width(), 32);
    EXPECT_EQ(images.Height(), 24);
    // Kept in a local because PixelAt names no slot: the same call is made again after slot 12 is
    // loaded, and the two colours are then compared.
    const ColourValue adopted = images.PixelAt(10, 10);
    ASSERT_NE(images.LoadFromFile(12, path, Half), nullptr);
    EXPECT_EQ(images.PixelAt(10, 10), adopted);
    EXPECT_EQ(adopted, MakeColour(200, 100, 50));

    // An empty picture empties the slot it is adopted into.
    EXPECT_EQ(images.Adopt(104, ImageToolkit::DecodeFile(::testing::TempDir() + "no-such-file.bmp")), nullptr);
    EXPECT_EQ(images.Handle(104), nullptr);
}

TEST(DetachedPictureTest, AStopAskedForEndsTheDecodeWithNothing)
{
    for (const char* format : {"BMP", "JPEG"}) {
        SCOPED_TRACE(format);
        const std::string path = WritePicture(std::string("stopped.") + format, 640, 480, format);
        // The token belongs to a source that is never stopped, so this decode has to succeed. It
        // shows that the file is good and that the empty picture below comes from the stop alone.
        ASSERT_FALSE(ImageToolkit::DecodeFile(path, {}, std::stop_source().get_token()).IsEmpty());
        std::stop_source stop;
        stop.request_stop();
        EXPECT_TRUE(ImageToolkit::DecodeFile(path, {}, stop.get_token()).IsEmpty());
    }
}

// Counts the worker's notes and lets the test wait for them.
class Notes {
public:
    void Note()
    {
        const std::lock_guard lock(mutex_);
        ++count_;
        arrived_.notify_all();
    }
    bool WaitFor(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        // The count is checked before sleeping, so a note that came early is not missed. Notes add
        // up over a test: the second one is awaited with a count of 2, not 1.
        return arrived_.wait_for(lock, timeout, [&] { return count_ >= count; });
    }
    int Count()
    {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
};

TEST(PictureWorkerTest, OfThreeRequestsInARowOnlyTheLastIsHandedOut)
{
    // The worker is held at its decode of the first when the others come.
    const std::string first = WritePicture("first.bmp", 4000, 3000, "BMP");
    const std::string second = WritePicture("second.bmp", 300, 200, "BMP");
    const std::string third = WritePicture("third.jpg", 200, 100, "JPEG");
    // Declared before the worker and so destroyed after it, since the worker's callback refers to
    // it.
    Notes notes;
    PictureWorker worker([&notes] { notes.Note(); });
    std::optional<platform::TestGateHold> hold(std::in_place, platform::TestGate::PreviewDecode);
    worker.Request(first, {});
    // Without this wait the later requests could replace the first before its decode began, and
    // overtaking a running decode would go untested.
    ASSERT_TRUE(hold->WaitForArrivals(1));
    worker.Request(second, {});
    worker.Request(third, {});
    hold.reset();
    ASSERT_TRUE(notes.WaitFor(1, 10s));
    std::optional<DetachedPicture> result = worker.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Size().width, 200);
    EXPECT_EQ(result->Size().height, 100);
    // Nothing more comes, and the result is handed out once.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notes.Count(), 1);
    EXPECT_FALSE(worker.TakeResult());
}

TEST(PictureWorkerTest, AResultNotYetTakenIsDroppedByTheNextRequest)
{
    const std::string good = WritePicture("taken-late.bmp", 64, 48, "BMP");
    const std::string png = WritePicture("newest.png", 64, 48, "PNG");
    Notes notes;
    PictureWorker worker([&notes] { notes.Note(); });
    worker.Request(good, {});
    ASSERT_TRUE(notes.WaitFor(1, 10s));
    worker.Request(png, {});
    ASSERT_TRUE(notes.WaitFor(2, 10s));
    // The newest request failed: its result is an empty picture, not the older good one.
    std::optional<DetachedPicture> result = worker.TakeResult();
    // A failed decode still gives a result: the optional holds a value whose picture is empty,
    // unlike the empty optional when there is nothing to take.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsEmpty());
}

TEST(PictureWorkerTest, StopDuringADecodeEndsWithoutAResult)
{
    // Large, so that the decode is unlikely to be over before Stop is called.
    const std::string large = WritePicture("large-stopped.bmp", 4000, 3000, "BMP");
    Notes notes;
    PictureWorker worker([&notes] { notes.Note(); });
    worker.Request(large, {});
    worker.Stop();
    EXPECT_FALSE(worker.TakeResult());
    EXPECT_EQ(notes.Count(), 0);
    // A request after the stop starts the worker again.
    worker.Request(WritePicture("after-stop.bmp", 8, 6, "BMP"), {});
    ASSERT_TRUE(notes.WaitFor(1, 10s));
    std::optional<DetachedPicture> result = worker.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Size().width, 8);
}

}  // namespace

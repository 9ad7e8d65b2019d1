// The gallery's decoder of every picture format under a stop request.
#include "codecs/gallery_decoder.h"
#include "codecs/picture_format.h"
#include "gallery_test_support.h"

#include <cstdlib>

namespace {

using namespace gallery_test;

// Once a stop is asked for, a decode of any format fails as stopped, not as a damaged picture.
TEST(GalleryEngineTest, DecodeUnderAStopRequestEndsAsStopped)
{
    ScratchFolder scratch;
    ASSERT_EQ(system(("convert -size 30x20 xc:'#00ff00' " + (scratch / "g.png")).c_str()), 0);
    const std::vector<std::uint8_t> bitmap = {'B', 'M', 70, 0,   0,   0,   0, 0, 0, 0, 54,  0, 0, 0,   40, 0, 0,  0,
                                              2,   0,   0,  0,   2,   0,   0, 0, 1, 0, 24,  0, 0, 0,   0,  0, 16, 0,
                                              0,   0,   0,  0,   0,   0,   0, 0, 0, 0, 0,   0, 0, 0,   0,  0, 0,  0,
                                              255, 0,   0,  255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0,  0};
    const std::vector<std::vector<std::uint8_t>> pictures = {GradientJpeg(40, 30), bitmap,
                                                             ReadBytes(scratch / "g.png")};
    for (const auto& bytes : pictures) {
        SCOPED_TRACE(static_cast<int>(platform::FormatOfPicture(bytes)));
        std::stop_source stop;
        const auto running = platform::DecodePictureForGallery(bytes, {}, stop.get_token());
        EXPECT_FALSE(running.pixels.IsEmpty());
        EXPECT_FALSE(running.stopped);
        stop.request_stop();
        const auto stopped = platform::DecodePictureForGallery(bytes, {}, stop.get_token());
        EXPECT_TRUE(stopped.pixels.IsEmpty());
        EXPECT_TRUE(stopped.stopped);
    }
}

}  // namespace

// The lossless copy of a JPEG and the encoder of the gallery under a stop request.
#include "codecs/jpeg_lossless_copy.h"
#include "codecs/jpeg_encoder.h"
#include "gallery_test_support.h"

#include <stop_token>

namespace {

using namespace gallery_test;

TEST(GalleryEngineTest, StopRequestEndsTheLosslessCopyAndTheEncoding)
{
    // At the original size a large picture's copy or encoding is the longest step of a run; a cancel
    // must not wait for it.
    const std::vector<std::uint8_t> jpeg = NoiseJpeg(64, 48, 5);
    const platform::PixelBuffer pixels = platform::DecodePictureForGallery(jpeg).pixels;
    std::stop_source stopped;
    stopped.request_stop();
    for (const int orientation : {1, 3, 6}) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(platform::CopyJpegLossless(jpeg, orientation).status, platform::LosslessCopyStatus::Copied);
        EXPECT_EQ(platform::CopyJpegLossless(jpeg, orientation, stopped.get_token()).status,
                  platform::LosslessCopyStatus::Stopped);
    }
    EXPECT_TRUE(platform::EncodeJpeg(pixels, 85));
    EXPECT_FALSE(platform::EncodeJpeg(pixels, 85, stopped.get_token()));
}

}  // namespace

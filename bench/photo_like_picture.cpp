// Writes a photo-like picture as a binary PPM to standard output: photo_like_picture WIDTH HEIGHT [SEED].
//
// JPEG decoding time depends on how much detail the file holds, so the benchmark's pictures must
// compress like photographs rather than like flat test cards: broad gradients (sky, light falloff),
// textured areas at several scales (foliage, fabric), objects with hard edges, and sensor noise. All
// detail is sized in pixels, so every resolution takes about as many bits per pixel. The same
// arguments always give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Between(double low, double high) { return low + (high - low) * Unit(); }

private:
    std::uint64_t state_;
};

// A lattice of random values, interpolated smoothly: texture whose grain is the cell size.
class ValueNoise {
public:
    ValueNoise(int cellSize, double amplitude, std::uint64_t seed)
        : cellSize_(cellSize), amplitude_(amplitude), seed_(seed)
    {
    }

    double At(int x, int y) const
    {
        const double fx = static_cast<double>(x) / cellSize_;
        const double fy = static_cast<double>(y) / cellSize_;
        const auto cx = static_cast<std::int64_t>(std::floor(fx));
        const auto cy = static_cast<std::int64_t>(std::floor(fy));
        const double tx = Smooth(fx - static_cast<double>(cx));
        const double ty = Smooth(fy - static_cast<double>(cy));
        const double top = Lerp(Corner(cx, cy), Corner(cx + 1, cy), tx);
        const double bottom = Lerp(Corner(cx, cy + 1), Corner(cx + 1, cy + 1), tx);
        return amplitude_ * Lerp(top, bottom, ty);
    }

private:
    static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    static double Lerp(double a, double b, double t) { return a + (b - a) * t; }

    double Corner(std::int64_t cx, std::int64_t cy) const
    {
        Random hash(seed_ ^ (static_cast<std::uint64_t>(cx) * 0x100000001B3u) ^
                    (static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Fu));
        return hash.Unit() * 2.0 - 1.0;
    }

    int cellSize_;
    double amplitude_;
    std::uint64_t seed_;
};

struct Colour {
    double red, green, blue;
};

// An object in the scene: an ellipse or a rectangle of its own colour, with a hard edge and a soft
// shading across it.
struct Shape {
    bool ellipse;
    double centreX, centreY, halfWidth, halfHeight;
    Colour colour;
    double shading;

    bool Covers(double x, double y) const
    {
        const double dx = (x - centreX) / halfWidth;
        const double dy = (y - centreY) / halfHeight;
        return ellipse ? dx * dx + dy * dy <= 1.0 : std::abs(dx) <= 1.0 && std::abs(dy) <= 1.0;
    }
};

constexpr int kShapeCount = 120;
constexpr double kSensorNoise = 10.0;  // in levels of 255, before rounding

// A texture mask that switches detail on in some regions and off in others, as a photo has sharp
// and blurred or plain parts.
double TextureWeight(const ValueNoise& regions, int x, int y) { return std::clamp(0.7 + regions.At(x, y), 0.0, 1.0); }

std::uint8_t ToByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT [SEED]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (width <= 0 || height <= 0 || width > 65000 || height > 65000) {
        std::fprintf(stderr, "width and height must be 1 to 65000\n");
        return 2;
    }

    Random random(seed);
    const double w = width;
    const double h = height;

    // Sky to ground: a vertical gradient between two colours, a light falloff towards the corners.
    const Colour top{random.Between(90, 170), random.Between(120, 190), random.Between(170, 240)};
    const Colour bottom{random.Between(60, 140), random.Between(70, 130), random.Between(30, 90)};

    std::vector<Shape> shapes;
    for (int i = 0; i < kShapeCount; ++i) {
        const double size = random.Between(0.02, 0.15) * std::min(w, h);
        shapes.push_back({random.Unit() < 0.5,
                          random.Between(0, w),
                          random.Between(0, h),
                          size * random.Between(0.5, 2.0),
                          size * random.Between(0.5, 2.0),
                          {random.Between(20, 235), random.Between(20, 235), random.Between(20, 235)},
                          random.Between(-40, 40)});
    }

    // Texture at three grains, one set per colour channel that shares most of its luminance.
    const ValueNoise coarse(48, 28.0, random.Next());
    const ValueNoise medium(9, 28.0, random.Next());
    const ValueNoise fine(3, 40.0, random.Next());
    const ValueNoise tint(24, 10.0, random.Next());
    const ValueNoise regions(160, 1.2, random.Next());

    std::printf("P6\n%d %d\n255\n", width, height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    Random noise(random.Next());
    std::vector<const Shape*> shapesOnRow;
    for (int y = 0; y < height; ++y) {
        shapesOnRow.clear();
        for (const Shape& shape : shapes) {
            if (std::abs(y - shape.centreY) <= shape.halfHeight)
                shapesOnRow.push_back(&shape);
        }
        const double v = y / h;
        const Colour sky{top.red + (bottom.red - top.red) * v, top.green + (bottom.green - top.green) * v,
                         top.blue + (bottom.blue - top.blue) * v};
        for (int x = 0; x < width; ++x) {
            const double u = x / w;
            const double falloff = 1.0 - 0.35 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5));
            Colour colour = sky;
            double shade = 0;
            for (const Shape* shape : shapesOnRow) {
                if (shape->Covers(x, y)) {
                    colour = shape->colour;
                    shade = shape->shading * ((x - shape->centreX) / shape->halfWidth);
                }
            }
            const double detail = TextureWeight(regions, x, y);
            const double luminance = shade + coarse.At(x, y) + detail * (medium.At(x, y) + fine.At(x, y));
            const double chroma = tint.At(x, y);
            const double grain = kSensorNoise * (noise.Unit() + noise.Unit() + noise.Unit() - 1.5);
            std::uint8_t* pixel = &row[static_cast<std::size_t>(x) * 3];
            pixel[0] = ToByte((colour.red + luminance + chroma) * falloff + grain);
            pixel[1] = ToByte((colour.green + luminance) * falloff + grain);
            pixel[2] = ToByte((colour.blue + luminance - chroma) * falloff + grain);
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

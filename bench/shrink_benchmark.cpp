// The gallery's two shrinks on one core: the linear-light Lanczos filter its pictures are made with
// and the area average it used before, from the decodes the engine works from (a 12 MP photo at half
// size, and whole) to a 1024 x 768 picture, its 2048 x 1536 version and a 160 x 120 thumbnail.
#include "gallery/pixels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

platform::PixelBuffer Noise(int width, int height)
{
    platform::PixelBuffer buffer = platform::PixelBuffer::Allocate(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer.Row(y)[x] = 0xff000000u | (random() & 0xffffffu);
    return buffer;
}

template <platform::PixelBuffer (*Shrink)(const platform::PixelBuffer&, int, int)>
void Shrinks(benchmark::State& state)
{
    const platform::PixelBuffer source = Noise(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Shrink(source, static_cast<int>(state.range(2)), static_cast<int>(state.range(3))));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark
        ->Args({1500, 1125, 1024, 768})  // the decode the area average worked from before
        ->Args({2000, 1500, 1024, 768})
        ->Args({4000, 3000, 1024, 768})
        ->Args({2000, 1500, 1000, 750})
        ->Args({1024, 768, 160, 120})
        ->Args({1024, 768, 320, 240})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(Shrinks<gallery::ShrinkSharp>)->Name("sharp")->Apply(Sizes);
BENCHMARK(Shrinks<gallery::ShrinkByAreaAverage>)->Name("area_average")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

// The high-quality reductions of the icon render: 1024 -> 256 (whole ratio, box filter),
// 256 -> 48 (cairo), and the drop shadow on the 256 picture.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/vx/bitmap.h"
#include "platform/vx/effects.h"

namespace {

using namespace pictorra;

TvxBitmap Picture(int n) {
  TvxBitmap b(n, n);
  std::mt19937 rng(1);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // An opaque disc with random colours on a transparent ground.
      int dx = x - n / 2, dy = y - n / 2;
      b.Scanline(y)[x] = dx * dx + dy * dy < n * n / 9 ? 0xFF000000 | (rng() & 0xFFFFFF) : 0;
    }
  return b;
}

void Reduce(benchmark::State& state) {
  const int from = int(state.range(0)), to = int(state.range(1));
  TvxBitmap src = Picture(from), dst(to, to);
  for (auto _ : state) {
    dst.Clear(0);
    dst.Canvas().DrawBitmap(src, {0, 0, float(from), float(from)}, {0, 0, float(to), float(to)}, 1, false);
    benchmark::DoNotOptimize(dst.Bits());
  }
}
BENCHMARK(Reduce)->Args({1024, 256})->Args({256, 48})->Args({256, 128})->Unit(benchmark::kMillisecond);

void Shadow(benchmark::State& state) {
  TvxBitmap pic = Picture(256);
  TvxShadowEffect e;
  TvxBitmap b(268, 268);
  for (auto _ : state) {
    b.Clear(0);
    b.Canvas().DrawBitmap(pic, {0, 0, 256, 256}, {6, 6, 262, 262}, 1, false);
    e.ApplyEffect(b.Canvas(), b, 1);
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(Shadow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

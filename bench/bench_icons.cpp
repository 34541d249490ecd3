// Channel packing throughput and whole-file saves of the icon writers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "icons/icns.h"
#include "icons/icns_pack.h"
#include "icons/ico.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/color.h"

namespace {

using namespace pictorra;

// Times the packing of one channel in memory and whole saves of icon files. Inputs come from
// generators with fixed seeds, so repeated runs work on the same data. The packing input is either
// runs of 1 to 200 equal bytes or a fresh random byte at each place. The save benchmarks draw a
// 256 image, reduce it to the smaller sizes before the timed loop, then save under one temporary
// name each iteration and delete the file at the end.
std::vector<uint8_t> Channel(size_t size, bool runs) {
  std::mt19937 rng(5);
  std::vector<uint8_t> in(size);
  for (size_t i = 0; i < size;) {
    size_t len = runs ? 1 + rng() % 200 : 1;
    uint8_t v = uint8_t(rng());
    // The second test cuts the last run short where the buffer ends.
    for (size_t k = 0; k < len && i < size; ++k) in[i++] = v;
  }
  return in;
}

void PackChannel(benchmark::State& state) {
  const std::vector<uint8_t> in = Channel(size_t(state.range(0)), state.range(1) != 0);
  // The packer is given the input size but no output capacity, so this buffer needs room for data
  // that grows when packed.
  std::vector<uint8_t> out(in.size() * 2);
  for (auto _ : state) {
    int32_t length = 0;
    PackIcnsChannel(in.data(), out.data(), uint32_t(in.size()), length);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.SetLabel(state.range(1) ? "run-heavy" : "random");
}
BENCHMARK(PackChannel)->ArgsProduct({{64 << 10, 4 << 20}, {0, 1}});

// A rendered icon: a shaded opaque disc with a soft, half-transparent rim on a clear ground.
// Noise in the low bits of blue stands for textures; the smooth variant is a plain render.
TvxBitmap Source(bool noise) {
  const int n = 256;
  TvxBitmap b(n, n);
  std::mt19937 rng(9);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double d = std::hypot(x - n / 2 + 0.5, y - n / 2 + 0.5);
      // Opaque inside radius 100, then a linear fall to clear at 110: at d = 105 alpha is 255 * 5
      // / 10, cut to 127.
      uint32_t a = d < 100 ? 255 : d < 110 ? uint32_t(255 * (110 - d) / 10) : 0;
      // The farthest pixel centre is about 180 from the middle, so d fits the blue byte without
      // spilling into green.
      uint32_t blue = noise ? rng() & 0x3F : uint32_t(d);
      uint32_t straight = a << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | blue;
      b.Scanline(y)[x] = ToPremultipliedAlpha(straight);
    }
  return b;
}

// The process id keeps benchmarks running at the same time from writing to one file.
std::string TempName(const char* ext) { return "/tmp/bench_icons_" + std::to_string(::getpid()) + ext; }

TvxBitmap Scaled(const TvxBitmap& src, int n) {
  TvxBitmap out(n, n);
  // The source rectangle is fixed, so src has to be a 256 x 256 image.
  out.Canvas().DrawBitmap(src, {0, 0, 256, 256}, {0, 0, float(n), float(n)}, 1, false);
  return out;
}

// The save command's inputs: previews already at their sizes, reduced from the 256 image.
void SaveIcnsFile(benchmark::State& state) {
  const TvxBitmap s256 = Source(state.range(0) != 0), s128 = Scaled(s256, 128), s48 = Scaled(s256, 48), s32 = Scaled(s256, 32),
                  s16 = Scaled(s256, 16);
  const std::string name = TempName(".icns");
  for (auto _ : state) SaveIcns(s16, s32, s48, s128, s256, name);
  state.SetLabel(state.range(0) ? "noisy" : "smooth");
  ::unlink(name.c_str());
}
BENCHMARK(SaveIcnsFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SaveIcoFile(benchmark::State& state) {
  const TvxBitmap s256 = Source(state.range(0) != 0), s128 = Scaled(s256, 128), s64 = Scaled(s256, 64), s48 = Scaled(s256, 48),
                  s32 = Scaled(s256, 32), s16 = Scaled(s256, 16);
  const std::string name = TempName(".ico");
  for (auto _ : state) SaveIco(&s16, &s32, &s48, &s64, &s128, &s256, name);
  state.SetLabel(state.range(0) ? "noisy" : "smooth");
  ::unlink(name.c_str());
}
BENCHMARK(SaveIcoFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

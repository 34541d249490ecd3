// Hostile textures through the pipeline driver, under the tests' address-space limit: each
// ends within the memory bound with icons that show the texture, or the untextured model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/app/app_fixtures.h"
#include "tests/app/bounded_run.h"
#include "tests/app/texture_cases.h"

namespace pictorra {
namespace {

using namespace app_fixtures;

// Each case writes its model and textures into a folder of its own, runs the driver there and
// judges the texture by the colours in icon.png. The run must succeed even when a texture is
// refused, and the model must still be drawn.
TEST(TexturePipeline, HostileTexturesStayWithinTheMemoryBound) {
  if (!std::filesystem::exists("bench/pipeline")) GTEST_SKIP() << "benchmarks not built";
  ScratchDir scratch;
  for (const texture_cases::TTextureCase& c : texture_cases::TextureCases()) {
    SCOPED_TRACE(c.Name);
    const std::string dir = scratch.Path(c.Name + ".d");
    std::filesystem::create_directories(dir);
    const std::string model = dir + "/" + c.Name;
    c.Make(model);
    const TBoundedRun run = RunBounded({"./bench/pipeline", model, dir});
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_FALSE(run.TimedOut);
    EXPECT_LE(run.PeakKiB, int64_t(1) << 20) << "KiB";
    int w = 0, h = 0;
    const auto pixels = testing_icons::LoadPng(dir + "/icon.png", w, h);
    EXPECT_EQ(w, 256) << "no icon written";
    const auto count = [&pixels](auto test) { return std::count_if(pixels.begin(), pixels.end(), test); };
    const int64_t drawn = count([](uint32_t p) { return p >> 24 == 255; });
    const int64_t red = count([](uint32_t p) {
      const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
      // Red must lead both other channels by more than 80: (200, 100, 100) counts, while an
      // untextured grey such as (200, 200, 200) doesn't.
      return p >> 24 == 255 && r > g + 80 && r > b + 80;
    });
    EXPECT_GT(drawn, 1000);
    switch (c.Textured) {
      // All asks for more than half of the opaque pixels, Some for at least one but less than
      // half.
      case texture_cases::TTextured::All: EXPECT_GT(red, drawn / 2); break;
      case texture_cases::TTextured::Some: EXPECT_GT(red, 0); EXPECT_LT(red, drawn / 2); break;
      case texture_cases::TTextured::None: EXPECT_EQ(red, 0); break;
    }
    // Frees the disk space before the next case, as one case alone writes 65535 texture files.
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace pictorra

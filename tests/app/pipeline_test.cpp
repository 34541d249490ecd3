// The load and save steps that the window and the pipeline driver share, and the driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/icon_files.h"
#include "app/model_files.h"
#include "models/chunks/errors3ds.h"
#include "models/md3/file_md3.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/canvas.h"
#include "platform/dx/round_cube.h"
#include "platform/dx/scene.h"
#include "platform/gl/gl_canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "tests/app/app_fixtures.h"
#include "tests/app/bounded_run.h"
#include "tests/app/hostile_cases.h"

namespace pictorra {
namespace {

using namespace app_fixtures;
using testing_icons::HavePillow;
using testing_icons::Picture;
using testing_icons::RunPillow;

// Takes the direct children only, in child order, so a comparison with its result checks the count
// and order of the meshes as well as their names.
std::vector<std::string> DisplayNames(const TdxObject& group) {
  std::vector<std::string> names;
  for (const auto& child : group.Children()) names.push_back(child->DisplayName);
  return names;
}

// Counts the entries of /proc/self/fd. The iterator's own descriptor is open during the count and
// adds the same amount each time, so only the difference between two calls means anything.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Each test starts with a group under the scene root that holds one child named "Rounded Cube".
// That name is the marker for untouched content: if it is still there after an import, nothing was
// replaced. The group pointer is not freed here.
class ModelFilesTest : public testing::Test {
 protected:
  ModelFilesTest() {
    group = scene.Root().AddChild<TdxDummy>();
    group->AddChild<TdxRoundCube>()->DisplayName = "Rounded Cube";
  }
  ScratchDir dir;
  TdxScene scene;
  TdxDummy* group;
  TdxBitmapList bitmaps;
};

TEST_F(ModelFilesTest, ImportFollowsTheLowerCasedExtension) {
  const auto studio = Spheres3DS({{"ball"}});
  const auto md3 = BoxMD3("strip");
  // The format's extension, "" for none.
  auto extension = [](const TModelFormat* format) { return std::string(format ? format->Extension : ""); };
  const struct {
    std::string name;
    // A reference, so the rows share the two buffers above, which must outlive the table.
    const std::vector<uint8_t>& bytes;
    std::string format;
    std::vector<std::string> meshes;
  } cases[] = {
      {"MODEL.3DS", studio, ".3ds", {"ball"}},
      {"model.3ds", studio, ".3ds", {"ball"}},
      {"model.md3", md3, ".md3", {"strip"}},
      {"Model.MD3", md3, ".md3", {"strip"}},
      {"model.obj", studio, "", {"Rounded Cube"}},
      {"model", studio, "", {"Rounded Cube"}},
      {"model.3ds.bak", studio, "", {"Rounded Cube"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the cube back in each round. Without this, a model from the round before would still be
    // in the group, and the rows that expect no change would find its meshes instead.
    group->DeleteChildren();
    group->AddChild<TdxRoundCube>()->DisplayName = "Rounded Cube";
    EXPECT_EQ(extension(ModelFormatFor(c.name)), c.format);
    // The format returned by the import must match the lookup by name alone. For an unknown
    // extension it is null, which the helper turns into "", and the import neither throws nor
    // touches the group.
    EXPECT_EQ(extension(ImportModelFile(WriteFile(dir.Path(c.name), c.bytes), &bitmaps, *group)), c.format);
    EXPECT_EQ(DisplayNames(*group), c.meshes);
    EXPECT_TRUE(group->Visible);
    EXPECT_FALSE(scene.RenderLocked());
  }
}

TEST_F(ModelFilesTest, ASecondImportReplacesTheFirst) {
  // Starting with two meshes and going down to one shows that the second import clears the group:
  // were it to append, the list would be left, right, strip.
  ImportModelFile(WriteFile(dir.Path("two.3ds"), Spheres3DS({{"left", -2}, {"right", 2}})), &bitmaps, *group);
  EXPECT_EQ(DisplayNames(*group), (std::vector<std::string>{"left", "right"}));
  ImportModelFile(WriteFile(dir.Path("one.md3"), BoxMD3("strip")), &bitmaps, *group);
  EXPECT_EQ(DisplayNames(*group), (std::vector<std::string>{"strip"}));
}

// The model drawn now may be about to go: its GPU copies are freed before the new one is
// read, so that the two are not held at once; a file of another extension changes nothing.
TEST_F(ModelFilesTest, AnImportFreesTheGpuCopiesOfWhatIsDrawn) {
  TdxBitmap target(64, 64);
  // An ASSERT inside a lambda leaves only the lambda, not the test. If the scene cannot begin, the
  // mesh count checked after the call is what stops the test.
  auto draw = [&] {
    TdxCanvas& c = target.Canvas();
    ASSERT_TRUE(c.BeginScene());
    group->SetSubtreeCanvas(&c);
    group->RenderChildren();
    // The canvas belongs to the local bitmap, while the group lives in the fixture and outlasts
    // it. Clearing the pointer keeps the group from holding a canvas that is gone.
    group->SetSubtreeCanvas(nullptr);
    c.EndScene();
  };
  draw();
  ASSERT_GT(OffscreenRendererStats().Meshes, 0);
  ImportModelFile(WriteFile(dir.Path("notes.txt"), {'h', 'i'}), &bitmaps, *group);
  EXPECT_GT(OffscreenRendererStats().Meshes, 0);
  ImportModelFile(WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball"}})), &bitmaps, *group);
  // Zero also means that the import uploads nothing for the new model, which has not been drawn
  // yet.
  EXPECT_EQ(OffscreenRendererStats().Meshes, 0);
}

TEST_F(ModelFilesTest, FailuresNameTheFileAndTheReasonAndKeepTheirClass) {
  const std::string missing = dir.Path("gone.3ds");
  try {
    ImportModelFile(missing, &bitmaps, *group);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    // The message has three parts: the file name without its folder, the system's reason, and in
    // brackets the stream's own message with the full path.
    EXPECT_EQ(e.Message, "Cannot load \"gone.3ds\": No such file or directory (Unable to open file \"" + missing + "\")");
  }
  EXPECT_EQ(DisplayNames(*group), (std::vector<std::string>{"Rounded Cube"}));

  // Half a file keeps a valid start, so the reader accepts the format and fails further in. The
  // 3DS reader runs out of stream, while the MD3 reader finds a surface whose triangles pass the
  // end.
  auto cut = Spheres3DS({{"ball"}});
  cut.resize(cut.size() / 2);
  auto truncated = BoxMD3("strip");
  truncated.resize(truncated.size() / 2);
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"bad.3ds", Malformed3DS(),
       "Cannot load \"bad.3ds\": An invalid Chunk structure was encountered while reading\rthe database. Usually "
       "caused by a corrupt database or file."},
      {"cut.3ds", cut, "Cannot load \"cut.3ds\": the file ends too early (Stream read error)"},
      {"note.3ds", {'h', 'i', ' ', 't', 'h', 'e', 'r', 'e'}, "Cannot load \"note.3ds\": Not a 3D Studio file."},
      {"bad.md3", truncated, "Cannot load \"bad.md3\": Invalid MD3 file: surface 1 triangles run past the end of the file"},
  };
  const int before = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ImportModelFile(WriteFile(dir.Path(c.name), c.bytes), &bitmaps, *group);
      // Records the failure and carries on, where FAIL would return and skip the remaining rows.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    // A reader that throws halfway must still close its file; one leaked descriptor would make
    // this count higher than the one taken before the loop. The two checks below do the same for a
    // group left hidden or a render lock left held.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(group->Visible);
    EXPECT_FALSE(scene.RenderLocked());
  }
  // The class is the reader's or the stream's, as before.
  EXPECT_THROW(ImportModelFile(dir.Path("bad.3ds"), &bitmaps, *group), E3DSError);
  // Reads the files that the loop left in the scratch folder, so this must stay after it.
  EXPECT_THROW(ImportModelFile(dir.Path("cut.3ds"), &bitmaps, *group), EReadError);
  EXPECT_THROW(ImportModelFile(dir.Path("bad.md3"), &bitmaps, *group), EMD3Error);
}

TEST_F(ModelFilesTest, OnlyARegularFileOfAtMost128MiBIsOpenedAndNothingWaits) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. An
  // import that opened it in the plain way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.3ds").c_str(), 0644), 0);
  // The link has a model's extension but leads to a device that never ends, so the check has to
  // look at the target and not at the link.
  ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero.md3").c_str()), 0);
  std::filesystem::create_directory(dir.Path("folder.3ds"));
  // One byte over the bound; the file of exactly the bound further down must still be read.
  hostile::WriteSparse(dir.Path("huge.3ds"), kMaxModelFileBytes + 1, {0x4D, 0x4D});
  const struct {
    std::string name, reason;
  } cases[] = {
      {"fifo.3ds", "not a regular file"},
      {"zero.md3", "not a regular file"},
      {"folder.3ds", "not a regular file"},
      {"huge.3ds", "the file is larger than 128 MiB"},
  };
  const int before = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ImportModelFile(dir.Path(c.name), &bitmaps, *group);
      ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message, "Cannot load \"" + c.name + "\": " + c.reason + " (Unable to open file \"" +
                               dir.Path(c.name) + "\")");
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(DisplayNames(*group), (std::vector<std::string>{"Rounded Cube"}));
  }
  // Exactly the bound is read.
  hostile::WriteSparse(dir.Path("large.md3"), kMaxModelFileBytes, {'I', 'D', 'P', '3', 15});
  // Calls the read step alone: the content is only a few leading bytes, so parsing it as a model
  // is not part of this check.
  TMemoryStream memory;
  ReadModelFile(dir.Path("large.md3"), memory);
  EXPECT_EQ(memory.Size(), kMaxModelFileBytes);
}

// Six previews of distinct pictures, largest first, as the render leaves them.
struct Previews {
  std::array<TvxBitmap, 6> images{Picture(256), Picture(128), Picture(64), Picture(48), Picture(32), Picture(16)};
  // The pointers lead into the images array, so they are valid only while this object lives. Their
  // order is that of the array, 256 down to 16.
  TIconPreviews Pointers() {
    return {&images[0], &images[1], &images[2], &images[3], &images[4], &images[5]};
  }
  // Looks up by width. A size outside the six, such as 100, throws, which ends the test as a
  // failure rather than comparing with the wrong picture.
  const TvxBitmap& OfSize(int n) const {
    for (const auto& b : images)
      if (b.Width() == n) return b;
    throw std::logic_error("no preview of that size");
  }
};

TEST(IconFiles, EachFormatHoldsItsPreviewsReadBackByIndependentReaders) {
  if (!HaveIconReaders()) GTEST_SKIP() << "icon readers missing";
  ScratchDir dir;
  Previews previews;
  // The return type is spelled out because a plain lambda would deduce a value and hand back a
  // copy of the bitmap.
  auto of = [&](int n) -> const TvxBitmap& { return previews.OfSize(n); };
  // The first argument selects the format: 0 is icns, 1 is ico and 2 is a single image whose type
  // comes from the file's extension.
  SaveIconFile(0, previews.Pointers(), dir.Path("myicon.icns"));
  SaveIconFile(1, previews.Pointers(), dir.Path("myicon.ico"));
  SaveIconFile(2, previews.Pointers(), dir.Path("myicon.png"));
  ExpectIcnsHolds(dir.Path("myicon.icns"), dir.Dir(), of);
  ExpectIcoHolds(dir.Path("myicon.ico"), dir.Dir(), of);
  ExpectPngHolds(dir.Path("myicon.png"), dir.Dir(), of);
}

TEST(IconFiles, TheImageFormatFollowsTheExtensionAndOtherIndicesWriteNothing) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow missing";
  ScratchDir dir;
  Previews previews;
  SaveIconFile(2, previews.Pointers(), dir.Path("icon.jpg"));
  EXPECT_EQ(RunPillow("assert Image.open(sys.argv[1]).format == 'JPEG'\n", dir.Path("icon.jpg"), dir.Dir()), 0);
  SaveIconFile(3, previews.Pointers(), dir.Path("other.png"));
  SaveIconFile(-1, previews.Pointers(), dir.Path("other.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("other.png")));
}

// "PNG Image" saved under every extension the encoder knows, read back by Pillow: where the
// format keeps alpha the file holds the 256 preview's straight pixels, elsewhere the preview
// drawn over white (a soft edge must fade to white, not to black).
TEST(IconFiles, EveryImageExtensionHoldsThe256PreviewOverWhiteWhereItKeepsNoAlpha) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow missing";
  ScratchDir dir;
  Previews previews;
  const TvxBitmap& preview = previews.OfSize(256);
  const struct {
    const char* name;
    const char* format;  // as Pillow names it
    bool alpha;
    // Mean difference per channel allowed; lossless formats hold every pixel exactly. The
    // picture's noise costs JPEG about 14, where black showing through would cost over 100.
    double meanTolerance;
  } cases[] = {
      {"icon.png", "PNG", true, 0},   {"icon.tif", "TIFF", true, 0}, {"icon.TIFF", "TIFF", true, 0},
      {"icon.bmp", "BMP", false, 0},  {"icon.jpg", "JPEG", false, 20}, {"icon.jpeg", "JPEG", false, 20},
      {"icon.icon", "PNG", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveIconFile(2, previews.Pointers(), dir.Path(c.name));
    // Pillow checks type, size and the presence of alpha, then rewrites the picture as an RGBA
    // PNG. All formats can then be compared through the same loader; decoded.png is overwritten in
    // each round.
    ASSERT_EQ(RunPillow(std::string("im = Image.open(sys.argv[1])\n"
                                    "assert im.format == '") + c.format + "', im.format\n"
                                    "assert im.size == (256, 256)\n"
                                    "assert ('A' in im.mode) == " + (c.alpha ? "True" : "False") + ", im.mode\n"
                                    "im.convert('RGBA').save(sys.argv[2] + '/decoded.png')\n",
                        dir.Path(c.name), dir.Dir()),
              0);
    int w = 0, h = 0;
    const std::vector<uint32_t> decoded = testing_icons::LoadPng(dir.Path("decoded.png"), w, h);
    ASSERT_EQ(decoded.size(), size_t(256 * 256));
    if (c.alpha) {
      testing_icons::ExpectSamePixels(decoded, preview);
      continue;
    }
    double difference = 0;
    int worst = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        // Adding 255 minus alpha gives the colour over white because the preview's channels are
        // already multiplied by alpha. With alpha 128 and a stored red of 64, white adds 127 and
        // the file should hold 191; over black it would hold 64.
        const uint32_t p = preview.Scanline(y)[x], white = 255 - AlphaOf(p), got = decoded[size_t(y * 256 + x)];
        ASSERT_EQ(AlphaOf(got), 255u);
        for (auto channel : {RedOf, GreenOf, BlueOf}) {
          const int d = std::abs(int(channel(p) + white) - int(channel(got)));
          difference += d;
          worst = std::max(worst, d);
        }
      }
    // Averages over 196608 samples, 256 by 256 pixels with three channels each. Formats with a
    // tolerance of 0 are judged by the worst sample instead.
    difference /= 256.0 * 256 * 3;
    if (c.meanTolerance == 0)
      EXPECT_EQ(worst, 0);
    else
      EXPECT_LE(difference, c.meanTolerance);
  }
}

TEST(IconFiles, AFailedSaveRaisesAndKeepsTheOldFile) {
  ScratchDir dir;
  Previews previews;
  for (int format : {0, 1, 2}) {
    SCOPED_TRACE(format);
    EXPECT_THROW(SaveIconFile(format, previews.Pointers(), dir.Path("no/such/folder/icon")), Exception);
  }
  // A type the encoder cannot write: the old file stays as it was.
  const std::string old = WriteFile(dir.Path("icon.gif"), {'o', 'l', 'd'});
  EXPECT_THROW(SaveIconFile(2, previews.Pointers(), old), Exception);
  // The old content is 3 bytes long, so a save that emptied the file before finding out that it
  // cannot encode would show 0 here.
  EXPECT_EQ(std::filesystem::file_size(old), 3u);
}

// The driver is a program of its own; the tests run in the build folder.
struct TRun {
  int status = -1;
  std::string out;
};

TRun RunPipeline(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"./bench/pipeline"};
  argv.insert(argv.end(), args.begin(), args.end());
  const TBoundedRun run = RunBounded(argv);
  return {run.Status, run.Output};
}

TEST(Pipeline, WritesTheThreeFilesAndTimesEachStage) {
  if (!std::filesystem::exists("bench/pipeline")) GTEST_SKIP() << "benchmarks not built";
  ScratchDir dir;
  // The first element is written as a pair because it fixes the list's element type; the second is
  // a bare brace list converted to it.
  for (const auto& [name, bytes] : {std::pair{"ball.3ds", Spheres3DS({{"ball"}})}, {"strip.md3", BoxMD3("s")}}) {
    SCOPED_TRACE(name);
    const TRun run = RunPipeline({WriteFile(dir.Path(name), bytes), dir.Dir()});
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* stage : {"load", "render", "saveicns", "saveico", "savepng", "total"})
      EXPECT_NE(run.out.find(stage), std::string::npos) << stage;
    int w = 0, h = 0;
    const auto pixels = testing_icons::LoadPng(dir.Path("icon.png"), w, h);
    ASSERT_EQ(w, 256);
    // Counts fully opaque pixels, those with 255 in the top byte. More than 1000 of the 65536
    // means that a model was really drawn and not just an empty picture saved.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 255; }), 1000);
    EXPECT_GT(std::filesystem::file_size(dir.Path("icon.icns")), 1000u);
    EXPECT_GT(std::filesystem::file_size(dir.Path("icon.ico")), 1000u);
    // Both rounds write to the same folder. Without the removal, the second could pass on the
    // first model's picture.
    std::filesystem::remove(dir.Path("icon.png"));
  }
}

TEST(Pipeline, FailsWithTheErrorsMessage) {
  if (!std::filesystem::exists("bench/pipeline")) GTEST_SKIP() << "benchmarks not built";
  ScratchDir dir;
  const std::string bad = WriteFile(dir.Path("bad.3ds"), Malformed3DS());
  // The rows fail at different stages: opening the model, parsing it, writing the first icon into
  // a folder that does not exist, and checking the argument count. Messages are matched as
  // substrings, so the driver may print more around them.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{dir.Path("gone.3ds"), dir.Dir()}, "Unable to open file \"" + dir.Path("gone.3ds") + "\""},
      {{bad, dir.Dir()}, "An invalid Chunk structure"},
      {{WriteFile(dir.Path("s.md3"), BoxMD3("s")), dir.Path("none")},
       "Unable to create file \"" + dir.Path("none") + "/icon.icns\""},
      {{"only-one-argument"}, "usage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TRun run = RunPipeline(c.args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

// Each hostile case through the driver, under the 4 GiB address-space limit: it ends with
// its outcome and stays within 1 GiB of resident memory. How long it takes is the
// benchmark's business (bench_app_hostile).
class PipelineHostile : public testing::TestWithParam<size_t> {};

TEST_P(PipelineHostile, EndsWithinTheMemoryBound) {
  if (!std::filesystem::exists("bench/pipeline")) GTEST_SKIP() << "benchmarks not built";
  const hostile::THostileCase& c = hostile::HostileCases()[GetParam()];
  ScratchDir dir;
  const std::string model = dir.Path(c.Name);
  c.Make(model);
  const TBoundedRun run = RunBounded({"./bench/pipeline", model, dir.Dir()});
  EXPECT_FALSE(run.TimedOut);
  // The peak is in KiB, so 1 << 20 is 1048576 KiB, or 1 GiB.
  EXPECT_LE(run.PeakKiB, 1 << 20) << "peak resident memory in KiB";
  switch (c.Outcome) {
    case hostile::TOutcome::Drawn:
    case hostile::TOutcome::Empty: {
      ASSERT_EQ(run.Status, 0) << run.Output;
      int w = 0, h = 0;
      const auto pixels = testing_icons::LoadPng(dir.Path("icon.png"), w, h);
      ASSERT_EQ(w, 256);
      const auto opaque = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 255; });
      // An empty result is still a success with all three files written, but its picture must not
      // hold a single opaque pixel.
      if (c.Outcome == hostile::TOutcome::Drawn)
        EXPECT_GT(opaque, 1000);
      else
        EXPECT_EQ(opaque, 0);
      EXPECT_GT(std::filesystem::file_size(dir.Path("icon.icns")), 1000u);
      EXPECT_GT(std::filesystem::file_size(dir.Path("icon.ico")), 1000u);
      break;
    }
    case hostile::TOutcome::Fails:
      EXPECT_NE(run.Status, 0);
      // Status alone would also accept a crash or an unrelated error, so the output must name this
      // file and the expected reason.
      EXPECT_NE(run.Output.find("Cannot load \"" + c.Name + "\": " + c.Reason), std::string::npos) << run.Output;
      break;
  }
}

// The parameter is a position in HostileCases(), and both the test body and the name function
// below use it to index that list.
std::vector<size_t> HostileCaseIndices() {
  std::vector<size_t> indices(hostile::HostileCases().size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return indices;
}

INSTANTIATE_TEST_SUITE_P(Cases, PipelineHostile, testing::ValuesIn(HostileCaseIndices()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = hostile::HostileCases()[info.param].Name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique. "a-b.3ds" becomes "a_b_3ds", so two
                           // cases whose names differ only in punctuation would clash.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace pictorra

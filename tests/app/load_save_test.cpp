// The window's Load and Save commands, driven through the tool buttons with the dialogs
// answered by the seam.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "tests/app/app_fixtures.h"
#include "tests/app/hostile_cases.h"
#include "tests/app/texture_cases.h"
#include "tests/app/window_fixture.h"

namespace pictorra {
namespace {

using namespace app_fixtures;

constexpr const char* kOpenFilter =
    "All Files (*.3ds;*.md3)|*.3ds;*.md3|3DS files (*.3ds)|*.3ds|MD3 files (*.md3)|*.md3";

class LoadSave : public WindowTest {
 protected:
  // Answers the open dialog with Path and clicks Load.
  void Load(const std::string& path) {
    TDialogSeam::Push({true, path, 0});
    form->btnLoad.Click();
  }
  const TDialogRequest& LastRequest() const { return TDialogSeam::Requests().back(); }
  ScratchDir dir;
};

TEST_F(LoadSave, TheExtensionPicksTheImportAndEveryLoadResetsThePosition) {
  const std::string studio = WriteFile(dir.Path("MODEL.3DS"), Spheres3DS({{"left", -2}, {"right", 2}}));
  const std::string md3 = WriteFile(dir.Path("model.md3"), BoxMD3("box"));
  const std::string other = WriteFile(dir.Path("model.obj"), Spheres3DS({{"ignored"}}));

  Load(studio);
  EXPECT_EQ(LastRequest().Kind, "open");
  EXPECT_EQ(LastRequest().Filter, kOpenFilter);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
  ExpectRowsMatchTheModel();
  EXPECT_TRUE(form->UpdateTimer.Enabled());

  // The second load replaces the first completely.
  Load(md3);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"box"}));
  ExpectRowsMatchTheModel();

  // Another extension imports nothing, but the model comes back to the origin, the list is
  // rebuilt (no selection) and a render is scheduled.
  form->MeshOwner->Position = {0.3f, -0.2f, 0.1f};
  form->MeshList.SetItemIndex(0);
  form->UpdateTimer.SetEnabled(false);
  const int before = form->RenderCount();
  Load(other);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"box"}));
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);
  EXPECT_EQ(form->MeshOwner->Position.X, 0);
  EXPECT_EQ(form->MeshOwner->Position.Y, 0);
  EXPECT_EQ(form->MeshOwner->Position.Z, 0);
  EXPECT_TRUE(form->UpdateTimer.Enabled());
  EXPECT_TRUE(WaitForRender(before + 1));
}

TEST_F(LoadSave, ALoadBringsAMovedModelHomeAndKeepsItsRotation) {
  form->modelRotateZ.SetValue(40);
  form->MeshOwner->Position = {0.5f, 0, -0.25f};
  Load(WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball"}})));
  EXPECT_EQ(form->MeshOwner->Position.X, 0);
  EXPECT_EQ(form->MeshOwner->Position.Z, 0);
  EXPECT_EQ(form->MeshOwner->RotateAngle.Z, 40);
  EXPECT_EQ(form->modelRotateZ.Value(), 40);
}

TEST_F(LoadSave, AMissingFileOrACancelledDialogChangesNothing) {
  form->MeshOwner->Position = {0.5f, 0, 0};
  Load(dir.Path("gone.3ds"));
  TDialogSeam::Push({false, dir.Path("ball.3ds"), 0});
  WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball"}}));
  form->btnLoad.Click();
  EXPECT_EQ(TDialogSeam::Requests().size(), 2u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Rounded Cube"}));
  EXPECT_EQ(form->MeshOwner->Position.X, 0.5f);
  EXPECT_FALSE(form->UpdateTimer.Enabled());
}

TEST_F(LoadSave, AMalformedFileShowsTheReadersMessageAndKeepsTheModel) {
  Load(WriteFile(dir.Path("two.3ds"), Spheres3DS({{"left", -2}, {"right", 2}})));
  auto& right = static_cast<TdxShape&>(form->MeshOwner->Child(1));
  form->MeshList.SetItemIndex(1);
  form->MeshOwner->Position = {0.5f, 0, 0};
  form->UpdateTimer.SetEnabled(false);
  TDialogSeam::Push({true, dir.Path("bad.3ds"), 0});
  TDialogSeam::Push({true, "", 0});  // OK in the error dialog
  WriteFile(dir.Path("bad.3ds"), Malformed3DS());
  const int handled = Application.HandledExceptions();
  testing::internal::CaptureStderr();
  form->btnLoad.Click();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Application.HandledExceptions(), handled + 1);
  ASSERT_EQ(LastRequest().Kind, "error");
  EXPECT_NE(LastRequest().Text.find("An invalid Chunk structure was encountered"), std::string::npos)
      << LastRequest().Text;
  EXPECT_NE(err.find("An invalid Chunk structure"), std::string::npos);
  // The model, its rows, the selection and the place stay; nothing is rendered.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
  ExpectRowsMatchTheModel();
  EXPECT_EQ(&form->MeshOwner->Child(1), &right);
  EXPECT_EQ(form->MeshList.ItemIndex(), 1);
  EXPECT_EQ(right.Material.FillMode, dxWireframe);
  EXPECT_EQ(form->MeshOwner->Position.X, 0.5f);
  EXPECT_FALSE(form->UpdateTimer.Enabled());

  Load(dir.Path("two.3ds"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);
}

// A figure of /proc/self/status in KiB: "VmRSS:" resident memory now, "VmHWM:" its peak.
long StatusKiB(const std::string& key = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}
long ResidentKiB() { return StatusKiB(); }

TEST_F(LoadSave, LoadingManyFilesInARowLeavesMemoryFlat) {
  const std::string good = WriteFile(dir.Path("good.3ds"), Spheres3DS({{"a", -2, 16, 24}, {"b", 2, 16, 24}}));
  const std::string md3 = WriteFile(dir.Path("good.md3"), BoxMD3("box"));
  const std::string bad = WriteFile(dir.Path("bad.3ds"), Malformed3DS());
  auto loadSome = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const std::string& file = i % 3 == 0 ? good : i % 3 == 1 ? md3 : bad;
      try {
        form->LoadModel(file);
      } catch (const Exception&) {
        ASSERT_EQ(file, bad);
      }
      if (i % 10 == 0) Application.ProcessMessages();
    }
    Application.ProcessMessages();
  };
  loadSome(30);  // caches and pools settle
  const long before = ResidentKiB();
  loadSome(200);
  const long grown = ResidentKiB() - before;
  std::printf("resident memory after 200 more loads: %+ld KiB\n", grown);
  EXPECT_LT(grown, 4096);
  ExpectRowsMatchTheModel();
}

// The hostile model files of the pipeline tests, loaded through the window: each shows the
// model with its list and icons (textured or not, as the case says), or an empty model, or
// fails with a message that names the file and the reason and keeps the model; and the
// window's resident memory stays within 1 GiB. The window cannot run under the pipeline's
// address-space limit: the GL driver's threads reserve some 5 GB of it at start.
struct TWindowCase {
  std::string Name;
  std::function<void(const std::string& path)> Make;
  hostile::TOutcome Outcome;
  std::string Reason;
  std::optional<texture_cases::TTextured> Textured;  // texture cases: where the icons show the texture
};

const std::vector<TWindowCase>& WindowCases() {
  static const std::vector<TWindowCase> cases = [] {
    std::vector<TWindowCase> all;
    for (const hostile::THostileCase& c : hostile::HostileCases())
      all.push_back({c.Name, c.Make, c.Outcome, c.Reason, std::nullopt});
    for (const texture_cases::TTextureCase& c : texture_cases::TextureCases())
      all.push_back({c.Name, c.Make, hostile::TOutcome::Drawn, "", c.Textured});
    return all;
  }();
  return cases;
}

class HostileModelsInTheWindow : public LoadSave, public testing::WithParamInterface<size_t> {};

TEST_P(HostileModelsInTheWindow, ShowOrFailWithinTheMemoryBound) {
  const TWindowCase& c = WindowCases()[GetParam()];
  std::filesystem::create_directories(dir.Path("case"));
  const std::string model = dir.Path("case/" + c.Name);
  c.Make(model);
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(model));
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here
  const int renders = form->RenderCount();
  TDialogSeam::Push({true, model, 0});
  TDialogSeam::Push({true, "", 0});  // OK in the error dialog, if one comes
  testing::internal::CaptureStderr();
  form->btnLoad.Click();
  testing::internal::GetCapturedStderr();
  const bool failed = LastRequest().Kind == "error";
  if (!failed && !missing) {
    EXPECT_TRUE(WaitForRender(renders + 1, 120000));
    const int frames = form->SceneView().FramesPainted();
    EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > frames; }, 120000));
  }
  const long peak = StatusKiB("VmHWM:");
  std::printf("%s: peak resident memory %ld MiB\n", c.Name.c_str(), peak >> 10);
  EXPECT_LE(peak, 1 << 20) << "peak resident memory in KiB";

  const TvxBitmap& icon = form->image256.Bitmap();
  int64_t drawn = 0, red = 0;
  for (int y = 0; y < icon.Height(); ++y)
    for (int x = 0; x < icon.Width(); ++x) {
      const uint32_t p = icon.Scanline(y)[x];
      const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
      drawn += p >> 24 == 255;
      red += p >> 24 == 255 && r > g + 80 && r > b + 80;
    }
  if (missing) {
    // Nothing at the path: the window changes nothing.
    EXPECT_FALSE(failed);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Rounded Cube"}));
    return;
  }
  switch (c.Outcome) {
    case hostile::TOutcome::Drawn:
      ASSERT_FALSE(failed) << LastRequest().Text;
      EXPECT_GT(form->MeshList.Count(), 0);
      EXPECT_EQ(form->MeshList.Count(), form->MeshOwner->ChildCount());
      EXPECT_EQ(form->MeshList.ListItem(form->MeshList.Count() - 1)->DataObject,
                &form->MeshOwner->Child(form->MeshOwner->ChildCount() - 1));
      EXPECT_GT(drawn, 1000);
      if (c.Textured == texture_cases::TTextured::All) {
        EXPECT_GT(red, drawn / 2);
      } else if (c.Textured == texture_cases::TTextured::Some) {
        EXPECT_GT(red, 0);
        EXPECT_LT(red, drawn / 2);
      } else if (c.Textured == texture_cases::TTextured::None) {
        EXPECT_EQ(red, 0);
      }
      break;
    case hostile::TOutcome::Empty:
      ASSERT_FALSE(failed) << LastRequest().Text;
      EXPECT_EQ(form->MeshList.Count(), 0);
      EXPECT_EQ(drawn, 0);
      break;
    case hostile::TOutcome::Fails:
      ASSERT_TRUE(failed);
      EXPECT_NE(LastRequest().Text.find("Cannot load \"" + c.Name + "\": " + c.Reason), std::string::npos)
          << LastRequest().Text;
      EXPECT_EQ(Rows(), (std::vector<std::string>{"Rounded Cube"}));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileModelsInTheWindow, testing::Range(size_t(0), WindowCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = WindowCases()[info.param].Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A large model loaded while another is shown: the shown one stays until the new one is
// built (nothing is lost should the new one fail), and the two together stay within 1 GiB:
// the shown model's GPU copies, the new file's bytes and its arrays go as soon as they
// can. Geometry over geometry and textures, and textures over geometry.
TEST_F(LoadSave, ALargeModelLoadedOverAnotherStaysWithinTheMemoryBound) {
  const auto make = [&](const std::string& name) {
    std::filesystem::create_directories(dir.Path(name + ".d"));
    const std::string path = dir.Path(name + ".d/" + name);
    for (const TWindowCase& c : WindowCases())
      if (c.Name == name) c.Make(path);
    return path;
  };
  const struct {
    std::string shown, loaded;
    int meshes;
  } cases[] = {
      {"limits-61x65535.3ds", "textured-limits-16x2048.3ds", 61},
      {"textured-small-16x2048.3ds", "limits-61x65535.3ds", 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown + " then " + c.loaded);
    const std::string shown = make(c.shown), loaded = make(c.loaded);
    auto load = [&](const std::string& path) {
      const int renders = form->RenderCount();
      Load(path);
      ASSERT_EQ(LastRequest().Kind, "open");  // no error dialog
      ASSERT_TRUE(WaitForRender(renders + 1, 120000));
      ASSERT_TRUE(WaitForFreshFrame());
    };
    load(shown);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here
    load(loaded);
    const long peak = StatusKiB("VmHWM:");
    std::printf("%s then %s: peak resident memory %ld MiB\n", c.shown.c_str(), c.loaded.c_str(), peak >> 10);
    EXPECT_LE(peak, 1 << 20) << "peak resident memory in KiB";
    EXPECT_EQ(form->MeshList.Count(), c.meshes);
    ExpectRowsMatchTheModel();
    std::filesystem::remove_all(dir.Path(c.shown + ".d"));
    std::filesystem::remove_all(dir.Path(c.loaded + ".d"));
  }
}

TEST_F(LoadSave, EachFormatSavesThePreviewsReadBackByIndependentReaders) {
  if (!HaveIconReaders()) GTEST_SKIP() << "icon readers missing";
  Load(WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball", 0, 12, 16}})));
  form->RenderIcons();
  const int renders = form->RenderCount();
  auto of = [&](int n) -> const TvxBitmap& {
    for (TvxImage* image : {&form->image16, &form->image32, &form->image48, &form->image64, &form->image128,
                            &form->image256})
      if (image->Bitmap().Width() == n) return image->Bitmap();
    throw std::logic_error("no preview of that size");
  };
  const struct {
    int format;
    std::string proposed, chosen, filter;
  } cases[] = {
      {0, dir.Path("myicon.icns"), dir.Path("out.icns"), "Mac OS X Icon|*.icns"},
      {1, dir.Path("myicon.ico"), dir.Path("out.ico"), "Windows Vista Icon|*.ico"},
      {2, dir.Path("myicon.png"), dir.Path("out.png"), "Portable Network Graphics|*.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    form->popupFormat.SetItemIndex(c.format);
    TDialogSeam::Push({true, c.chosen, 0});
    form->btnSave.Click();
    ASSERT_EQ(LastRequest().Kind, "save");
    EXPECT_EQ(LastRequest().Text, c.proposed);
    EXPECT_EQ(LastRequest().Filter, c.filter);
  }
  ExpectIcnsHolds(dir.Path("out.icns"), dir.Dir(), of);
  ExpectIcoHolds(dir.Path("out.ico"), dir.Dir(), of);
  ExpectPngHolds(dir.Path("out.png"), dir.Dir(), of);
  EXPECT_EQ(form->RenderCount(), renders);  // saving does not render
}

TEST_F(LoadSave, EachFileDialogOpensWhereItWasLastUsed) {
  std::filesystem::create_directories(dir.Path("models"));
  std::filesystem::create_directories(dir.Path("icons"));
  std::filesystem::create_directories(dir.Path("other"));
  auto proposed = [&](int format) {
    form->popupFormat.SetItemIndex(format);
    form->btnSave.Click();  // the empty answer queue cancels
    return LastRequest().Text;
  };
  EXPECT_EQ(proposed(0), "myicon.icns");  // no model loaded: the toolkit's folder
  Load(WriteFile(dir.Path("models/ball.3ds"), Spheres3DS({{"ball"}})));
  EXPECT_EQ(proposed(1), dir.Path("models/myicon.ico"));
  TDialogSeam::Push({true, dir.Path("icons/mine"), 0});
  form->popupFormat.SetItemIndex(2);
  form->btnSave.Click();
  EXPECT_TRUE(std::filesystem::exists(dir.Path("icons/mine.png")));
  // The name starts afresh, the folder stays, also after another model is loaded.
  EXPECT_EQ(proposed(0), dir.Path("icons/myicon.icns"));
  Load(WriteFile(dir.Path("other/cube.md3"), BoxMD3("box")));
  EXPECT_EQ(proposed(1), dir.Path("icons/myicon.ico"));
  // The open dialog, for its part, opens on the file it last opened.
  form->btnLoad.Click();
  EXPECT_EQ(LastRequest().Kind, "open");
  EXPECT_EQ(LastRequest().Text, dir.Path("other/cube.md3"));
}

TEST_F(LoadSave, ACancelledSaveWritesNothingAndAJpgNameGivesAJpeg) {
  if (!testing_icons::HavePillow()) GTEST_SKIP() << "Pillow missing";
  form->popupFormat.SetItemIndex(2);
  TDialogSeam::Push({false, dir.Path("cancelled.png"), 0});
  form->btnSave.Click();
  EXPECT_FALSE(std::filesystem::exists(dir.Path("cancelled.png")));
  TDialogSeam::Push({true, dir.Path("icon.jpg"), 0});
  form->btnSave.Click();
  EXPECT_EQ(testing_icons::RunPillow("assert Image.open(sys.argv[1]).format == 'JPEG'\n", dir.Path("icon.jpg"),
                                     dir.Dir()),
            0);
}

TEST_F(LoadSave, AFailedSaveIsReportedInTheErrorDialog) {
  ASSERT_EQ(::mkfifo(dir.Path("pipe.png").c_str(), 0644), 0);
  const struct {
    std::string target, text;
  } cases[] = {
      {dir.Path("missing/folder/myicon.png"), "Unable to create file"},
      {dir.Path("pipe.png"), "Cannot save \"pipe.png\": not a regular file"},
  };
  for (const auto& c : cases)
    for (int format : {0, 1, 2}) {
      SCOPED_TRACE(c.target + ", format " + std::to_string(format));
      form->popupFormat.SetItemIndex(format);
      TDialogSeam::Push({true, c.target, 0});
      TDialogSeam::Push({true, "", 0});  // OK in the error dialog
      testing::internal::CaptureStderr();
      form->btnSave.Click();
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(LastRequest().Kind, "error");
      EXPECT_NE(LastRequest().Text.find(c.text), std::string::npos) << LastRequest().Text;
    }
}

// Real model files, when the shared folder is there: each loads, renders something and
// saves; the window with the last one is drawn into loaded_window.png in the build folder.
TEST_F(LoadSave, SharedModelsLoadRenderAndSave) {
  const std::string root = PICTORRA_SHARED_MODELS;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no shared models";
  const struct {
    const char* file;
    int meshes;  // -1: at least one
  } cases[] = {
      {"md3/null.md3", 0},         {"md3/quad_ring.md3", -1}, {"md3/tris.md3", -1},
      {"md3/rocketl/rocketl.md3", -1}, {"3ds/s3d-cube.3ds", -1},  {"3ds/carpet.3ds", -1},
      {"3ds/camera-roll-anim.3ds", -1}, {"3ds/test1/test1.3ds", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Load(root + "/" + c.file);
    ASSERT_EQ(LastRequest().Kind, "open");  // no error dialog
    if (c.meshes >= 0)
      EXPECT_EQ(form->MeshList.Count(), c.meshes);
    else
      EXPECT_GT(form->MeshList.Count(), 0);
    ExpectRowsMatchTheModel();
    form->RenderIcons();
    const TvxBitmap& icon = form->image256.Bitmap();
    int covered = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) covered += icon.Scanline(y)[x] >> 24 == 255;
    if (c.meshes != 0) {
      EXPECT_GT(covered, 100);
    }
    for (int format : {0, 1, 2}) {
      form->popupFormat.SetItemIndex(format);
      TDialogSeam::Push({true, dir.Path("out"), 0});  // the dialog appends its extension
      form->btnSave.Click();
      ASSERT_EQ(LastRequest().Kind, "save");
    }
    for (const char* out : {"out.icns", "out.ico", "out.png"}) EXPECT_TRUE(std::filesystem::exists(dir.Path(out)));
  }
  // The last model turned a little, then the window as it shows it.
  form->modelRotateZ.SetValue(30);
  form->RenderIcons();
  ASSERT_TRUE(WaitForFreshFrame());
  Gtk::Window& w = form->Window();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w.get_allocated_width(), w.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(w.gobj()), cr->cobj());
  surface->write_to_png("loaded_window.png");
}

}  // namespace
}  // namespace pictorra

// Loading through the window as a user does: a load that fails keeps everything the user
// made, on screen and in the icons.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

// What the user sees and made, as far as a failed load could change it.
struct TWindowState {
  std::vector<const TdxObject*> Meshes;
  std::vector<std::string> Looks;  // per mesh: visible, diffuse, fill mode; per row: eye, name, swatch
  int Selected = -1;
  std::vector<const TdxBitmapStream*> Textures;
  std::vector<float> Values;  // model group place, turn and size, sliders
  std::string ShadowColour;
  std::vector<std::vector<uint32_t>> Previews;
  bool operator==(const TWindowState&) const = default;
};

class LoadByHandTest : public RealWindowTest {
 protected:
  TdxShape& Mesh(int i) const { return static_cast<TdxShape&>(form->MeshOwner->Child(i)); }

  // A textured model, one mesh hidden, one recoloured and selected, the model and the
  // shadow set away from their defaults, and the icons rendered.
  void MakeSomething() {
    auto texture = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 8, 8);
    auto cr = Cairo::Context::create(texture);
    cr->set_source_rgb(0.2, 0.4, 1);
    cr->paint();
    texture->write_to_png(dir.Path("blue.png"));
    form->LoadModel(WriteFile(dir.Path("three.3ds"),
                              Spheres3DS({{"left", -3}, {"middle", 0}, {"right", 3}}, "blue.png")));
    ASSERT_EQ(form->MeshList.Count(), 3);
    ASSERT_GT(form->dxBitmapList1.Bitmaps.Count(), 0);
    form->OpenDialog.FileName = dir.Path("three.3ds");
    RowBox(2).SetIsChecked(false);
    Mesh(0).Material.SetDiffuse("#FF20C040");
    RowSwatch(0).SetFill("#FF20C040");
    form->MeshList.SetItemIndex(0);
    form->modelRotateX.SetValue(30);
    form->modelRotateZ.SetValue(-40);
    form->shadowDistTrack.SetValue(8);
    form->shadowSoftnessTrack.SetValue(60);
    form->shadowColorRect.SetFill("#FF3050A0");
    form->MeshOwner->Position = {0.25f, 0, 0};
    form->RenderIcons();
    form->UpdateTimer.SetEnabled(false);
  }

  TWindowState State() const {
    TWindowState s;
    for (int i = 0; i < form->MeshOwner->ChildCount(); ++i) {
      s.Meshes.push_back(&Mesh(i));
      s.Looks.push_back(std::to_string(Mesh(i).Visible) + Mesh(i).Material.Diffuse() +
                        std::to_string(Mesh(i).Material.FillMode));
    }
    for (int i = 0; i < form->MeshList.Count(); ++i)
      s.Looks.push_back(std::to_string(RowBox(i).IsChecked()) + RowName(i).Text() + RowSwatch(i).Fill());
    s.Selected = form->MeshList.ItemIndex();
    for (int i = 0; i < form->dxBitmapList1.Bitmaps.Count(); ++i) s.Textures.push_back(&form->dxBitmapList1.Bitmaps[i]);
    const TdxVisualObject& group = *form->MeshOwner;
    s.Values = {group.Position.X, group.Position.Y, group.Position.Z, group.RotateAngle.X, group.RotateAngle.Y,
                group.RotateAngle.Z, group.Width, group.Height, group.Depth};
    for (TvxTrackBar* t : {&form->modelRotateX, &form->modelRotateY, &form->modelRotateZ, &form->shadowDirTrack,
                           &form->shadowDistTrack, &form->shadowOpacityTrack, &form->shadowSoftnessTrack})
      s.Values.push_back(t->Value());
    s.Values.push_back(form->checkShadow.IsChecked());
    s.ShadowColour = form->shadowColorRect.Fill();
    for (TvxImage* image : {&form->image16, &form->image32, &form->image48, &form->image64, &form->image128,
                            &form->image256}) {
      const TvxBitmap& b = image->Bitmap();
      std::vector<uint32_t> pixels;
      for (int y = 0; y < b.Height(); ++y) pixels.insert(pixels.end(), b.Scanline(y), b.Scanline(y) + b.Width());
      s.Previews.push_back(std::move(pixels));
    }
    return s;
  }

  ScratchDir dir;
};

struct TBadFile {
  const char* name;
  // Makes the file in Dir; returns its path, or "" when this system cannot make it.
  std::string (*make)(const ScratchDir& dir);
};

void PrintTo(const TBadFile& file, std::ostream* out) { *out << file.name; }

const TBadFile kBadFiles[] = {
    {"Damaged", [](const ScratchDir& d) { return WriteFile(d.Path("damaged.3ds"), Malformed3DS()); }},
    {"CutShort",
     [](const ScratchDir& d) {
       std::vector<uint8_t> bytes = Spheres3DS({{"ball"}});
       bytes.resize(bytes.size() / 2);
       return WriteFile(d.Path("cut.3ds"), bytes);
     }},
    {"TextNamed3DS", [](const ScratchDir& d) { return WriteFile(d.Path("notes.3ds"), {'H', 'e', 'l', 'l', 'o', '\n'}); }},
    // No model can be read from it, whoever runs the program. (A folder under a model's
    // name cannot be chosen: the dialog opens it.)
    {"Fifo",
     [](const ScratchDir& d) {
       const std::string path = d.Path("pipe.3ds");
       return ::mkfifo(path.c_str(), 0644) == 0 ? path : std::string();
     }},
    // Unreadable even for root: a control file that no one may read, under a model's name.
    {"Unreadable",
     [](const ScratchDir& d) {
       const char* target = "/proc/sys/vm/drop_caches";
       if (::access(target, F_OK) != 0 || ::access(target, R_OK) == 0) return std::string();
       const std::string path = d.Path("locked.3ds");
       std::filesystem::create_symlink(target, path);
       return path;
     }},
};

class AFailedLoad : public LoadByHandTest, public testing::WithParamInterface<TBadFile> {};

TEST_P(AFailedLoad, KeepsTheModelItsRowsItsTexturesAndThePreviews) {
  MakeSomething();
  const std::string bad = GetParam().make(dir);
  if (bad.empty()) GTEST_SKIP() << "this system cannot make the file";
  const TWindowState before = State();
  const int handled = Application.HandledExceptions();
  const int renders = form->RenderCount();
  std::string message;
  testing::internal::CaptureStderr();
  RunAsUser([&](TUser& user) {
    // The screen as the user left it; the pointer away from every control.
    const auto regions = user.OnMain([&] {
      return std::vector<TRect>{ScreenRect(form->ScreenVGLayer3.Widget()), ScreenRect(form->ScreenVGLayer2.Widget()),
                                ScreenRect(form->SceneView().Widget())};
    });
    Settle(user);
    const TShot shown = user.Shot();

    LoadByHand(user, bad);
    const TDialog error = user.WaitForDialog(IsMessageDialog);
    ASSERT_TRUE(error.Window);
    message = user.OnMain([&] { return std::string(dynamic_cast<Gtk::MessageDialog&>(*error.Window).property_text().get_value()); });
    user.Key("Escape", error);
    ASSERT_TRUE(user.WaitForGone(error));

    Settle(user);
    const TShot after = user.Shot();
    for (const TRect& r : regions) {
      const int differ = after.Differences(shown, r);
      EXPECT_EQ(differ, 0) << "region at " << r.X << "," << r.Y;
      if (differ) {
        shown.SavePng(std::string(GetParam().name) + "_before.png");
        after.SavePng(std::string(GetParam().name) + "_after.png");
      }
    }
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Application.HandledExceptions(), handled + 1);
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(State() == before);
  ExpectRowsMatchTheModel();
  EXPECT_EQ(form->RenderCount(), renders);
  EXPECT_FALSE(form->UpdateTimer.Enabled());
}

INSTANTIATE_TEST_SUITE_P(Files, AFailedLoad, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<TBadFile>& info) { return info.param.name; });

TEST_F(LoadByHandTest, AModelFileWithoutMeshesLoadsAsEmpty) {
  MakeSomething();
  // An MD3 of tags only.
  const std::string tags = WriteFile(dir.Path("tags.md3"), md3_fixture::Build({}, 1, 2).bytes);
  const int handled = Application.HandledExceptions();
  RunAsUser([&](TUser& user) { LoadByHand(user, tags); });
  EXPECT_EQ(Application.HandledExceptions(), handled);
  EXPECT_EQ(form->MeshOwner->ChildCount(), 0);
  EXPECT_EQ(form->MeshList.Count(), 0);
  EXPECT_EQ(form->dxBitmapList1.Bitmaps.Count(), 0);
  EXPECT_EQ(form->MeshOwner->Position.X, 0);
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

}  // namespace
}  // namespace pictorra

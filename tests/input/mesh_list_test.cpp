// The mesh list as a user's hands drive it: real clicks on the rows' swatches and eyes, on
// rows built after a load.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>

#include "platform/vx/color.h"
#include "tests/app/app_fixtures.h"
#include "tests/app/hostile_cases.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

class MeshListByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    form->OpenDialog.FileName = dir.Path("three.3ds");
  }
  void LoadThree() {
    form->LoadModel(WriteFile(dir.Path("three.3ds"), Spheres3DS({{"left", -3}, {"middle", 0}, {"right", 3}})));
    ASSERT_EQ(form->MeshList.Count(), 3);
  }
  TdxShape& Mesh(int i) { return static_cast<TdxShape&>(form->MeshOwner->Child(i)); }
  // Clicks the centre, and a point near the left end, of each row's swatch: each opens the
  // colour dialog, closed again with Escape.
  void ClickEverySwatch(TUser& user) {
    for (int row = 0; row < form->MeshList.Count(); ++row) {
      SCOPED_TRACE(row);
      const TRect swatch = Place(user, [&]() -> Gtk::Widget& { return RowSwatch(row).Widget(); });
      for (TPoint at : {swatch.Centre(), TPoint{swatch.X + 6, swatch.Y + swatch.Height / 2}}) {
        user.Click(at);
        const TDialog colour = user.WaitForDialog(IsColourChooser, 10);
        ASSERT_TRUE(colour.Window);
        user.Key("Escape", colour);
        ASSERT_TRUE(user.WaitForGone(colour));
      }
    }
  }

  ScratchDir dir;
};

TEST_F(MeshListByHand, AClickAnywhereOnARowsSwatchOpensTheColourDialog) {
  // The row built at start, then the rows built after a load.
  RunAsUser([&](TUser& user) { ClickEverySwatch(user); });
  LoadThree();
  RunAsUser([&](TUser& user) { ClickEverySwatch(user); });
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);  // the clicks went to the buttons, not the rows
}

TEST_F(MeshListByHand, AColourChosenInTheDialogColoursTheSwatchAndTheMeshAndRenders) {
  LoadThree();
  const std::string before = Mesh(1).Material.Diffuse();
  const int renders = form->RenderCount();
  std::string chosen;
  RunAsUser([&](TUser& user) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowSwatch(1).Widget(); }).Centre());
    const TDialog colour = user.WaitForDialog(IsColourChooser);
    ASSERT_TRUE(colour.Window);
    auto dialogColour = [&] {
      Gdk::RGBA c = dynamic_cast<Gtk::ColorChooser&>(*colour.Window).get_rgba();
      auto byte = [](double v) { return uint32_t(v * 255 + 0.5); };
      return FormatColor(0xFF000000 | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 | byte(c.get_blue()));
    };
    // A colour of the palette: the fifth column's middle row.
    const TRect pick = user.OnMain([&] {
      auto palette = FindWidgets(*colour.Window, [](Gtk::Widget& w) { return TypeName(w) == "GtkColorSwatch"; });
      return ScreenRect(*palette.at(2 * 9 + 4));
    });
    user.Click(pick.Centre());
    ASSERT_TRUE(user.WaitUntil([&] { return dialogColour() != before; }));
    chosen = user.OnMain(dialogColour);
    user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*colour.Window, "Select")); }).Centre());
    EXPECT_TRUE(user.WaitForGone(colour));
  });
  EXPECT_NE(chosen, before);
  EXPECT_EQ(Mesh(1).Material.Diffuse(), chosen);
  EXPECT_EQ(RowSwatch(1).Fill(), chosen);
  EXPECT_NE(Mesh(0).Material.Diffuse(), chosen);
  EXPECT_TRUE(WaitForRender(renders + 1));
}

TEST_F(MeshListByHand, EscapeInTheColourDialogKeepsTheColourAndStillRenders) {
  LoadThree();
  const std::string before = Mesh(2).Material.Diffuse();
  const int renders = form->RenderCount();
  RunAsUser([&](TUser& user) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowSwatch(2).Widget(); }).Centre());
    const TDialog colour = user.WaitForDialog(IsColourChooser);
    ASSERT_TRUE(colour.Window);
    user.Key("Escape", colour);
    EXPECT_TRUE(user.WaitForGone(colour));
  });
  EXPECT_EQ(Mesh(2).Material.Diffuse(), before);
  EXPECT_EQ(RowSwatch(2).Fill(), before);
  EXPECT_TRUE(WaitForRender(renders + 1));
}

TEST_F(MeshListByHand, AfterARebuildEachEyeShowsItsMeshsVisibility) {
  LoadThree();
  // A file of another extension loads nothing, but the list is built anew.
  const std::string other = WriteFile(dir.Path("notes.txt"), {'n', 'o', '\n'});
  form->MeshOwner->Position.X = 0.5f;
  RunAsUser([&](TUser& user) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowBox(1).Widget(); }).Centre());
    ASSERT_TRUE(user.WaitUntil([&] { return !Mesh(1).Visible; }));

    LoadByHand(user, other);
    ASSERT_TRUE(user.WaitUntil([&] { return form->MeshOwner->Position.X == 0; }));  // rebuilt
    EXPECT_TRUE(user.OnMain([&] { return RowBox(0).IsChecked() && !RowBox(1).IsChecked() && RowBox(2).IsChecked(); }));
    // As the user sees it: the second eye is not drawn as the others are.
    user.MoveTo(Aside(user));
    std::vector<TRect> eyes;
    for (int row = 0; row < 3; ++row) eyes.push_back(Place(user, [&]() -> Gtk::Widget& { return RowBox(row).Widget(); }));
    const TShot shot = user.Shot();
    auto differ = [&](int a, int b) {
      int n = 0;
      for (int y = 0; y < eyes[0].Height; ++y)
        for (int x = 0; x < eyes[0].Width; ++x)
          n += shot.At(eyes[a].X + x, eyes[a].Y + y) != shot.At(eyes[b].X + x, eyes[b].Y + y);
      return n;
    };
    EXPECT_EQ(differ(0, 2), 0);
    EXPECT_GT(differ(0, 1), 10);

    // A click on it shows the mesh again.
    user.Click(eyes[1].Centre());
    EXPECT_TRUE(user.WaitUntil([&] { return Mesh(1).Visible && RowBox(1).IsChecked(); }));
  });
}

// The keyboard stays with the mesh it was on while the list gives its rows other meshes: a
// colour button that keeps the keyboard, scrolled by the wheel, recolours its own mesh on
// Space, and one scrolled out of view takes no more keys.
TEST_F(MeshListByHand, KeyboardFocusFollowsItsMeshOrLeavesTheListWhenTheListScrolls) {
  std::vector<TSphere> spheres;
  for (int i = 0; i < 40; ++i) spheres.push_back({Format("m%02d", i), float(i), 3, 4});
  form->LoadModel(WriteFile(dir.Path("forty.3ds"), Spheres3DS(spheres)));
  ASSERT_EQ(form->MeshList.Count(), 40);
  auto& scrolled = *dynamic_cast<Gtk::ScrolledWindow*>(form->MeshList.Widget().get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  auto scrolledBy = [&] { return scrolled.get_vadjustment()->get_value(); };
  auto diffuse = [&] {
    std::vector<std::string> colours;
    for (int i = 0; i < 40; ++i) colours.push_back(Mesh(i).Material.Diffuse());
    return colours;
  };
  // Clicks the row's colour button and closes its dialog: the button keeps the keyboard.
  auto focusButton = [&](TUser& user, int row) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowSwatch(row).Widget(); }).Centre());
    const TDialog colour = user.WaitForDialog(IsColourChooser);
    ASSERT_TRUE(colour.Window);
    user.Key("Escape", colour);
    ASSERT_TRUE(user.WaitForGone(colour));
    ASSERT_TRUE(user.WaitUntil([&] { return form->Window().get_focus() == &RowButton(row).Widget(); }));
  };
  RunAsUser([&](TUser& user) {
    const TRect list = user.OnMain([&] { return ScreenRect(scrolled); });
    const int rowHeight = user.OnMain([&] { return form->MeshList.RowOf(0).Widget().get_allocated_height(); });
    ASSERT_GT(rowHeight, 0);
    // The last row but one in view; a notch of the wheel moves it up, still in view.
    const int mesh = list.Height / rowHeight - 2;
    ASSERT_GE(mesh, 2);
    focusButton(user, mesh);
    user.MoveTo(list.Centre());
    user.Click(list.Centre(), 5);
    ASSERT_TRUE(user.WaitUntil([&] { return scrolledBy() >= rowHeight; }));
    const auto before = diffuse();
    user.Key("space");
    const TDialog colour = user.WaitForDialog(IsColourChooser);
    ASSERT_TRUE(colour.Window);
    const TRect pick = user.OnMain([&] {
      auto palette = FindWidgets(*colour.Window, [](Gtk::Widget& w) { return TypeName(w) == "GtkColorSwatch"; });
      return ScreenRect(*palette.at(2 * 9 + 4));
    });
    user.Click(pick.Centre());
    user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*colour.Window, "Select")); }).Centre());
    ASSERT_TRUE(user.WaitForGone(colour));
    auto after = diffuse();
    EXPECT_NE(after[size_t(mesh)], before[size_t(mesh)]);
    after[size_t(mesh)] = before[size_t(mesh)];
    EXPECT_EQ(after, before) << "another mesh was recoloured";

    // The first row's button, then the wheel until its mesh is out of view.
    user.OnMain([&] { scrolled.get_vadjustment()->set_value(0); });
    focusButton(user, 0);
    user.MoveTo(list.Centre());
    for (int notch = 0; notch < 10; ++notch) user.Click(list.Centre(), 5);
    ASSERT_TRUE(user.WaitUntil([&] { return scrolledBy() >= 3 * rowHeight; }));
    EXPECT_TRUE(user.OnMain([&] {
      Gtk::Widget* focus = form->Window().get_focus();
      return !focus || !focus->is_ancestor(scrolled);
    }));
  });
}

// A model of 65,535 tiny meshes, the most a model may have, loaded through the window: the
// model, its list and its icons show within the memory bound, and the list takes the user
// to the last mesh and recolours it. The time it takes is measured in bench_app_meshes.
TEST_F(MeshListByHand, AModelOfTheMostMeshesShowsWithItsListWithinTheMemoryBound) {
  const std::string many = hostile::WriteBytes(dir.Path("many.3ds"), hostile::Tetrahedra3DS(65535));
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here
  const int renders = form->RenderCount();
  RunAsUser([&](TUser& user) {
    LoadByHand(user, many);
    user.Step("loading 65,535 meshes", 120);
    ASSERT_TRUE(user.WaitUntil([&] { return form->MeshList.Count() == 65535 && form->RenderCount() > renders; }, 120));
    // Select the first row, then End: the list goes to the last mesh.
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowName(0).Widget(); }).Centre());
    ASSERT_TRUE(user.WaitUntil([&] { return form->MeshList.ItemIndex() == 0; }));
    user.Key("End");
    ASSERT_TRUE(user.WaitUntil([&] { return form->MeshList.ItemIndex() == 65534; }));
    EXPECT_EQ(user.OnMain([&] { return RowName(65534).Text(); }), "m65534");
    user.Click(Place(user, [&]() -> Gtk::Widget& { return RowSwatch(65534).Widget(); }).Centre());
    const TDialog colour = user.WaitForDialog(IsColourChooser);
    ASSERT_TRUE(colour.Window);
    user.Key("Escape", colour);
    EXPECT_TRUE(user.WaitForGone(colour));
  });
  std::ifstream status("/proc/self/status");
  long peak = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
  std::printf("peak resident memory: %ld MiB\n", peak >> 10);
  EXPECT_LE(peak, 1 << 20) << "KiB";
  EXPECT_EQ(form->MeshOwner->ChildCount(), 65535);
  EXPECT_LT(form->MeshList.RowCount(), 40);
  int drawn = 0;
  const TvxBitmap& icon = form->image256.Bitmap();
  for (int y = 0; y < icon.Height(); ++y)
    for (int x = 0; x < icon.Width(); ++x) drawn += icon.Scanline(y)[x] >> 24 == 255;
  EXPECT_GT(drawn, 1000);
}

}  // namespace
}  // namespace pictorra

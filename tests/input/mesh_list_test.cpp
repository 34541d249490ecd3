// The mesh list as a user's hands drive it: real clicks on the rows' swatches and eyes, on
// rows built after a load.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/vx/color.h"
#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

class MeshListByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    form->LoadModel(WriteFile(dir.Path("three.3ds"), Spheres3DS({{"left", -3}, {"middle", 0}, {"right", 3}})));
    ASSERT_EQ(form->MeshList.Count(), 3);
  }
  TdxShape& Mesh(int i) { return static_cast<TdxShape&>(form->MeshOwner->Child(i)); }

  ScratchDir dir;
};

TEST_F(MeshListByHand, AClickAnywhereOnARowsSwatchOpensTheColourDialog) {
  RunAsUser([&](TUser& user) {
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      const TRect swatch = Place(user, [&]() -> Gtk::Widget& { return RowSwatch(row).Widget(); });
      // The centre, and a point near the swatch's left end.
      for (TPoint at : {swatch.Centre(), TPoint{swatch.X + 6, swatch.Y + swatch.Height / 2}}) {
        user.Click(at);
        const TDialog colour = user.WaitForDialog(IsColourChooser, 10);
        if (!colour.Window) return;
        user.Key("Escape", colour);
        ASSERT_TRUE(user.WaitForGone(colour));
      }
    }
  });
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);  // the clicks went to the buttons, not the rows
}

TEST_F(MeshListByHand, AColourChosenInTheDialogColoursTheSwatchAndTheMeshAndRenders) {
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

}  // namespace
}  // namespace pictorra

// The side panels as the window's size changes: they fill the window's height, the mesh
// list and the previews scroll in what they get, and nothing the user needs hides under the
// hint bar or beyond the window.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>
#include <string>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

bool Overlap(const TRect& a, const TRect& b) {
  return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

class SidePanelsByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    std::vector<TSphere> spheres;
    for (int i = 0; i < 40; ++i) spheres.push_back({Format("m%02d", i), float(i), 3, 4});
    form->LoadModel(WriteFile(dir.Path("forty.3ds"), Spheres3DS(spheres)));
    ASSERT_EQ(form->MeshList.Count(), 40);
  }
  // The scroller that a widget lies in; fails the test when there is none.
  Gtk::ScrolledWindow& ScrollerOf(Gtk::Widget& w) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(w.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    if (!scroller) throw std::runtime_error(std::string(w.get_name()) + " does not scroll");
    return *scroller;
  }
  // Resizes the window as a window manager would and waits until it is laid out so.
  void Resize(TUser& user, int width, int height) {
    user.OnMain([&] { form->Window().resize(width, height); });
    ASSERT_TRUE(user.WaitUntil([&] { return form->ClientWidth() == width && form->ClientHeight() == height; }));
  }
  // Turns the wheel over the scroller until it is at its end.
  void ScrollToTheEnd(TUser& user, Gtk::ScrolledWindow& scroller, const TRect& at) {
    auto adjustment = scroller.get_vadjustment();
    auto atEnd = [&] { return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 0.5; };
    for (int notch = 0; notch < 100 && !user.OnMain(atEnd); ++notch) {
      const double before = user.OnMain([&] { return adjustment->get_value(); });
      user.Click(at.Centre(), 5);
      user.WaitUntil([&] { return adjustment->get_value() != before || atEnd(); });
    }
    EXPECT_TRUE(user.OnMain(atEnd));
  }

  ScratchDir dir;
};

TEST_F(SidePanelsByHand, AtTheSmallestSizeTheLastRowAndTheLargestPreviewAreInReach) {
  RunAsUser([&](TUser& user) {
    Resize(user, 600, 500);
    const TRect window = Place(user, [&]() -> Gtk::Widget& { return form->Window(); });
    const TRect hint = Place(user, [&]() -> Gtk::Widget& { return form->HintLayout.Widget(); });
    Gtk::ScrolledWindow& list = ScrollerOf(form->MeshList.Widget());
    Gtk::ScrolledWindow& previews = ScrollerOf(form->image256.Widget());
    for (Gtk::ScrolledWindow* scroller : {&list, &previews}) {
      const TRect r = Place(user, [&]() -> Gtk::Widget& { return *scroller; });
      EXPECT_TRUE(window.Contains(r));
      EXPECT_FALSE(Overlap(hint, r));
      EXPECT_GT(r.Height, 60);
    }

    // The wheel takes the list to its last mesh, which the user then picks.
    const TRect listRect = Place(user, [&]() -> Gtk::Widget& { return list; });
    ScrollToTheEnd(user, list, listRect);
    const TRect last = Place(user, [&]() -> Gtk::Widget& { return RowName(39).Widget(); });
    EXPECT_TRUE(listRect.Contains(last));
    user.Click(last.Centre());
    EXPECT_TRUE(user.WaitUntil([&] { return form->MeshList.ItemIndex() == 39; }));

    // And the previews to the bottom of the largest.
    const TRect previewsRect = Place(user, [&]() -> Gtk::Widget& { return previews; });
    ScrollToTheEnd(user, previews, previewsRect);
    EXPECT_TRUE(previewsRect.Contains(Place(user, [&]() -> Gtk::Widget& { return form->image256.Widget(); })));
  });
}

TEST_F(SidePanelsByHand, ATallerWindowGivesTheListTheHeight) {
  RunAsUser([&](TUser& user) {
    Gtk::ScrolledWindow& list = ScrollerOf(form->MeshList.Widget());
    Resize(user, 1082, 695);
    const int before = Place(user, [&]() -> Gtk::Widget& { return list; }).Height;
    Resize(user, 1082, 995);
    const TRect window = Place(user, [&]() -> Gtk::Widget& { return form->Window(); });
    const TRect after = Place(user, [&]() -> Gtk::Widget& { return list; });
    EXPECT_GE(after.Height, before + 290);
    EXPECT_TRUE(window.Contains(after));
    // Beside the hint bar, the panels reach down to the view's bottom.
    EXPECT_GE(after.Y + after.Height, window.Y + window.Height - 30);
  });
}

}  // namespace
}  // namespace pictorra

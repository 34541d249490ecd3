// The about panel as a user meets it: opened by its tool button, its maker's notice glows
// gold while the pointer is over it.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;

// Pixels of the glow's gold ("#FFFFD700" fading into the panel): warm, bright, not grey.
int GoldPixels(const TShot& shot) {
  int gold = 0;
  for (uint32_t p : shot.Pixels) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    gold += r >= 200 && g >= 150 && g <= 235 && r - b >= 80;
  }
  return gold;
}

class AboutPanelByHand : public RealWindowTest {};

TEST_F(AboutPanelByHand, TheMakersNoticeGlowsGoldWhileThePointerIsOverIt) {
  Gtk::Widget& notice = *form->FindWidget("Label5");
  auto hovered = [&] { return (notice.get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0; };
  RunAsUser([&](TUser& user) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return form->btnAbout.Widget(); }).Centre());
    ASSERT_TRUE(user.WaitUntil([&] { return form->layerAbout.Visible() && !form->layerAbout.Animating(); }));
    const TRect place = Place(user, [&]() -> Gtk::Widget& { return notice; });
    // The glow reaches a few pixels beyond the text.
    const TRect around{place.X - 6, place.Y - 6, place.Width + 12, place.Height + 12};

    Settle(user);
    EXPECT_EQ(GoldPixels(user.Shot(around)), 0);
    user.MoveTo(place.Centre());
    ASSERT_TRUE(user.WaitUntil(hovered));
    user.WaitDrawn(form->Window());
    EXPECT_GT(GoldPixels(user.Shot(around)), 50);
    user.MoveTo(Aside(user));
    ASSERT_TRUE(user.WaitUntil([&] { return !hovered(); }));
    user.WaitDrawn(form->Window());
    EXPECT_EQ(GoldPixels(user.Shot(around)), 0);
  });
}

}  // namespace
}  // namespace pictorra

// The 3D view behind a dialog: while any dialog is up the view keeps drawing the model as it
// was, also after a failed load, which frees the model's GPU copies before reading the file.
// A dialog opens centred on the window, over the model; the user drags it aside to look.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/ui/scene_view.h"
#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

class ViewBehindDialogs : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    form->LoadModel(WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball"}})));
    WriteFile(bad, Malformed3DS());
    // Save proposes "myicon.icns" in the model's folder; a pipe there cannot be saved over.
    ASSERT_EQ(::mkfifo(dir.Path("myicon.icns").c_str(), 0644), 0);
    form->popupFormat.SetItemIndex(0);
    form->OpenDialog.FileName = dir.Path("ball.3ds");
  }

  // The part of the view that only the scene draws: between the side panels, below the
  // tool bar and above the hint bar.
  TRect SceneArea(TUser& user) {
    return user.OnMain([&] {
      const TRect view = ScreenRect(form->SceneView().Widget());
      const TRect left = ScreenRect(form->ScreenVGLayer3.Widget());
      const TRect right = ScreenRect(form->ScreenVGLayer2.Widget());
      const TRect top = ScreenRect(form->layerToolbar.Widget());
      const TRect hint = ScreenRect(form->HintLayout.Widget());
      const int x = left.X + left.Width, y = std::max(view.Y, top.Y + top.Height);
      return TRect{x, y, right.X - x, hint.Y - y};
    });
  }

  // Each channel of P within Levels of Q's.
  static bool Near(uint32_t p, uint32_t q, int levels) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)) > levels) return false;
    return true;
  }
  // Pixels of Area far from the view's background (the panels' shadows stay near it), and
  // pixels that differ between two shots by more than a few levels.
  int ModelPixels(const TShot& shot, const TRect& area) const {
    const uint32_t fill = form->dxScene1.FillColor & 0xFFFFFF;
    int n = 0;
    for (int y = area.Y; y < area.Y + area.Height; ++y)
      for (int x = area.X; x < area.X + area.Width; ++x) n += !Near(shot.At(x, y), fill, 48);
    return n;
  }
  static int Unlike(const TShot& a, const TShot& b, const TRect& area) {
    int n = 0;
    for (int y = area.Y; y < area.Y + area.Height; ++y)
      for (int x = area.X; x < area.X + area.Width; ++x) n += !Near(a.At(x, y), b.At(x, y), 4);
    return n;
  }

  ScratchDir dir;
  const std::string bad = dir.Path("bad.3ds");
};

TEST_F(ViewBehindDialogs, TheViewKeepsDrawingTheModelWhileADialogIsUp) {
  const struct {
    const char* name;
    // Opens the dialog as a user does and returns it, shown.
    std::function<TDialog(TUser&)> open;
    const char* dismiss;  // the key that closes it
    int handled;          // exceptions reported on the way
  } cases[] = {
      {"the error dialog of a failed load",
       [this](TUser& user) {
         LoadByHand(user, bad);
         return user.WaitForDialog(IsMessageDialog);
       },
       "Return", 1},
      {"the error dialog of a failed save",
       [this](TUser& user) {
         const TDialog save = OpenFileDialog(user, form->btnSave);
         if (!save.Window) return TDialog{};
         user.Key("Return", save);
         const TDialog question = user.WaitForDialog(IsMessageDialog);
         if (!question.Window) return TDialog{};
         user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*question.Window, "Replace")); }).Centre());
         EXPECT_TRUE(user.WaitForGone(question));
         EXPECT_TRUE(user.WaitForGone(save));
         return user.WaitForDialog(IsMessageDialog);
       },
       "Return", 1},
      {"the open dialog", [this](TUser& user) { return OpenFileDialog(user, form->btnLoad); }, "Escape", 0},
      {"the save dialog", [this](TUser& user) { return OpenFileDialog(user, form->btnSave); }, "Escape", 0},
      {"the colour dialog",
       [this](TUser& user) {
         user.Click(Place(user, [&]() -> Gtk::Widget& { return RowSwatch(0).Widget(); }).Centre());
         return user.WaitForDialog(IsColourChooser);
       },
       "Escape", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int handled = Application.HandledExceptions();
    testing::internal::CaptureStderr();
    RunAsUser([&](TUser& user) {
      Settle(user);
      const TRect area = SceneArea(user);
      const TShot before = user.Shot();
      const int model = ModelPixels(before, area);
      ASSERT_GT(model, 5000) << "the model is not in the view to begin with";

      const TDialog dialog = c.open(user);
      ASSERT_TRUE(dialog.Window);
      const int frames = user.OnMain([&] { return form->SceneView().FramesPainted(); });
      // Beside the window, where it covers nothing of the view; then a frame drawn anew.
      const TRect main = user.OnMain([&] { return ScreenRect(form->Window()); });
      const TDialog aside = user.MoveWindow(dialog, {main.X + main.Width, main.Y});
      EXPECT_TRUE(user.WaitDrawn(form->Window()));
      EXPECT_GT(user.OnMain([&] { return form->SceneView().FramesPainted(); }), frames);
      const TShot during = user.Shot();
      EXPECT_TRUE(user.OnMain([&] { return dialog.Window->get_visible(); }));

      const int unlike = Unlike(before, during, area);
      EXPECT_LE(unlike, model / 100) << "of " << model << " pixels of the model";
      if (unlike > model / 100) {
        std::string stem = c.name;
        std::replace(stem.begin(), stem.end(), ' ', '_');
        before.SavePng(stem + "_before.png");
        during.SavePng(stem + "_during.png");
      }
      user.MoveWindow(aside, {dialog.Rect.X, dialog.Rect.Y});
      user.Key(c.dismiss, dialog);
      EXPECT_TRUE(user.WaitForGone(dialog));
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Application.HandledExceptions(), handled + c.handled);
    EXPECT_EQ(Rows(), std::vector<std::string>{"ball"});
  }
}

}  // namespace
}  // namespace pictorra

#pragma once
// The main window on an X server of the test's own, with real dialogs: no seam answers for
// it, a user does.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <string>

#include "tests/app/window_fixture.h"
#include "tests/input/real_input.h"

namespace pictorra {

class RealWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    real_input::UseOwnDisplay();
    WindowTest::SetUp();
    TDialogSeam::Disable();
    // Style changes (hover, focus, a window in the background) then show at once, not
    // through transitions that a screenshot could catch half-way on a busy machine.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  }

  // Where the widget that Find gives (a row's control, say) lies on screen, once the window
  // has been laid out and drawn with it: the same place after two drawings running.
  real_input::TRect Place(real_input::TUser& user, const std::function<Gtk::Widget&()>& find) {
    auto rect = [&] { return user.OnMain([&] { return real_input::ScreenRect(find()); }); };
    real_input::TRect before = rect();
    for (int round = 0; round < 20; ++round) {
      user.WaitDrawn(form->Window());
      const real_input::TRect now = rect();
      if (now.X == before.X && now.Y == before.Y && now.Width == before.Width && now.Height == before.Height &&
          now.Width > 0)
        return now;
      before = now;
    }
    ADD_FAILURE() << "the widget does not settle on screen";
    return before;
  }

  // The text of the widget that has the keyboard in Window (a dialog's entry). Main thread.
  static std::string FocusedText(Gtk::Window& window) {
    auto* entry = dynamic_cast<Gtk::Entry*>(window.get_focus());
    return entry ? std::string(entry->get_text()) : std::string();
  }

  // Clicks the tool button and waits for its file dialog.
  real_input::TDialog OpenFileDialog(real_input::TUser& user, TvxSpeedButton& button) {
    user.Click(Place(user, [&]() -> Gtk::Widget& { return button.Widget(); }).Centre());
    return user.WaitForDialog(real_input::IsFileChooser);
  }

  // Types Path into the file dialog's location, as a user pastes it there (typing would
  // race the dialog's completion), and confirms with Return.
  void EnterPath(real_input::TUser& user, const real_input::TDialog& dialog, const std::string& path) {
    user.SetClipboard(path);
    user.Key("ctrl+l", dialog);
    // The location entry takes the keyboard a moment after it is asked for.
    EXPECT_TRUE(user.WaitUntil([&] { return dynamic_cast<Gtk::Entry*>(dialog.Window->get_focus()) != nullptr; }));
    user.Key("ctrl+a");
    user.Key("ctrl+v");
    // The paste arrives through the clipboard, after the keys that follow it would.
    EXPECT_TRUE(user.WaitUntil([&] { return FocusedText(*dialog.Window) == path; })) << path;
    user.Key("Return");
  }

  // Load..., then Path in the open dialog; returns once the open dialog is gone. The dialog
  // has to open in a folder (OpenDialog.FileName): in the toolkit's Recent view it takes a
  // typed path only a while later.
  void LoadByHand(real_input::TUser& user, const std::string& path) {
    const real_input::TDialog open = OpenFileDialog(user, form->btnLoad);
    if (!open.Window) return;
    EnterPath(user, open, path);
    EXPECT_TRUE(user.WaitForGone(open));
  }

  // A point over the 3D view's background, where the pointer changes no control's look.
  real_input::TPoint Aside(real_input::TUser& user) {
    return user.OnMain([&] {
      const real_input::TRect left = real_input::ScreenRect(form->ScreenVGLayer3.Widget());
      return real_input::TPoint{left.X + left.Width + 20, left.Y + 20};
    });
  }

  // The pointer aside and the window as a user then sees it: active again (the keyboard
  // follows the pointer when no window manager runs) and drawn in that state.
  void Settle(real_input::TUser& user) {
    user.MoveTo(Aside(user));
    EXPECT_TRUE(user.WaitUntil([&] { return form->Window().is_active(); }));
    user.WaitDrawn(form->Window());
  }
};

}  // namespace pictorra

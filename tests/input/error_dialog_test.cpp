// The error dialog as a user answers it: Return (its OK), Escape and closing its window
// carry on; only Cancel ends the program. It opens over the main window, readable whatever
// the message holds.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

// Starts each test with a loaded model of two meshes, so a failed load has rows it could damage;
// the tests that carry on check them through Rows().
class ErrorDialogByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    form->LoadModel(WriteFile(dir.Path("two.3ds"), Spheres3DS({{"left", -2}, {"right", 2}})));
    WriteFile(bad, Malformed3DS());
    // LoadModel above bypasses the file dialog, so the dialog's file name is set by hand to match
    // the shown model.
    form->OpenDialog.FileName = dir.Path("two.3ds");
  }
  // A failed load through the window; returns its error dialog, still open.
  TDialog FailALoad(TUser& user) {
    LoadByHand(user, bad);
    // When no dialog comes in time the result has a null Window and a failure is already recorded.
    return user.WaitForDialog(IsMessageDialog);
  }

  // Must stay declared before bad, whose initialiser calls dir.Path: members are built in order of
  // declaration.
  ScratchDir dir;
  const std::string bad = dir.Path("bad.3ds");
};

TEST_F(ErrorDialogByHand, ReturnEscapeOrClosingTheWindowCarriesOn) {
  const struct {
    const char* how;
    void (*dismiss)(TUser&, const TDialog&);
  } cases[] = {
      {"Return", [](TUser& user, const TDialog& d) { user.Key("Return", d); }},
      {"Escape", [](TUser& user, const TDialog& d) { user.Key("Escape", d); }},
      {"closed by the window manager", [](TUser& user, const TDialog& d) { user.CloseWindow(d); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The count runs on across rounds, so each round compares with its own starting value.
    const int handled = Application.HandledExceptions();
    // Googletest allows one open stderr capture at a time, so each round closes its own below.
    testing::internal::CaptureStderr();
    RunAsUser([&](TUser& user) {
      const TDialog error = FailALoad(user);
      // A failed ASSERT leaves only this lambda; RunAsUser then closes any open dialog and the
      // checks after it still run.
      ASSERT_TRUE(error.Window);
      c.dismiss(user, error);
      EXPECT_TRUE(user.WaitForGone(error));
    });
    testing::internal::GetCapturedStderr();
    // Still here, with the model.
    EXPECT_EQ(Application.HandledExceptions(), handled + 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
    ExpectRowsMatchTheModel();
  }
}

// A file name of 240 characters, in a message without a space to wrap at.
TEST_F(ErrorDialogByHand, ALongNameGivesAReadableDialogCentredOnTheWindowWithItsButtonsOnScreen) {
  // 236 letters and the four characters of ".3ds" make 240, under the 255 bytes common Linux
  // filesystems allow in a name.
  const std::string name = std::string(236, 'n') + ".3ds";
  // Plain text under a model's extension, so the load fails and its message carries the name.
  WriteFile(dir.Path(name), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
  testing::internal::CaptureStderr();
  RunAsUser([&](TUser& user) {
    LoadByHand(user, dir.Path(name));
    const TDialog error = user.WaitForDialog(IsMessageDialog);
    ASSERT_TRUE(error.Window);
    const TRect screen = user.OnMain([&] {
      const Glib::RefPtr<Gdk::Screen> s = error.Window->get_screen();
      return TRect{0, 0, s->get_width(), s->get_height()};
    });
    const TRect main = user.OnMain([&] { return ScreenRect(form->Window()); });
    EXPECT_TRUE(user.OnMain([&] { return error.Window->get_transient_for() == &form->Window(); }));
    EXPECT_LE(error.Rect.Width, 700);
    // Whole pixels cannot always centre exactly: a 401-pixel dialog over an 800-pixel window is
    // half a pixel off, hence the slack.
    EXPECT_NEAR(error.Rect.Centre().X, main.Centre().X, 2);
    EXPECT_NEAR(error.Rect.Centre().Y, main.Centre().Y, 2);
    // An empty rectangle is refused, so a widget without a size cannot pass as contained.
    auto inside = [](const TRect& outer, const TRect& r) { return r.Width > 0 && outer.Contains(r); };
    EXPECT_TRUE(inside(screen, error.Rect));
    for (const char* caption : {"OK", "Cancel"}) {
      SCOPED_TRACE(caption);
      const TRect button = user.OnMain([&] { return ScreenRect(*FindButton(*error.Window, caption)); });
      EXPECT_TRUE(inside(error.Rect, button));
    }
    // The message holds the whole name, over several lines.
    const std::string text =
        user.OnMain([&] { return std::string(dynamic_cast<Gtk::MessageDialog&>(*error.Window).property_text().get_value()); });
    EXPECT_NE(text.find(name), std::string::npos) << text;
    user.Key("Return", error);
    EXPECT_TRUE(user.WaitForGone(error));
  });
  EXPECT_NE(testing::internal::GetCapturedStderr().find(name), std::string::npos);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
}

// A failed load leaves the shown model, and Save proposes its folder, not the failed file's.
TEST_F(ErrorDialogByHand, AfterAFailedLoadSaveOpensInTheShownModelsFolder) {
  std::filesystem::create_directories(dir.Path("elsewhere"));
  // The failing file lies one folder deeper than the shown model, so the two folders give
  // different answers below.
  const std::string failing = WriteFile(dir.Path("elsewhere/bad.3ds"), Malformed3DS());
  testing::internal::CaptureStderr();
  RunAsUser([&](TUser& user) {
    LoadByHand(user, failing);
    const TDialog error = user.WaitForDialog(IsMessageDialog);
    ASSERT_TRUE(error.Window);
    user.Key("Return", error);
    ASSERT_TRUE(user.WaitForGone(error));
    const TDialog save = OpenFileDialog(user, form->btnSave);
    ASSERT_TRUE(save.Window);
    EXPECT_EQ(user.OnMain([&] { return dynamic_cast<Gtk::FileChooser&>(*save.Window).get_current_folder(); }),
              dir.Dir());
    user.Key("Escape", save);
    EXPECT_TRUE(user.WaitForGone(save));
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"left", "right"}));
}

TEST_F(ErrorDialogByHand, CancelEndsTheProgram) {
  // The threadsafe style runs the test binary afresh for the child, which makes its own X
  // connection; a bare fork would share GTK's with the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Running past the script would exit with 0 and fail the expected code 1.
  EXPECT_EXIT(
      {
        RunAsUser([&](TUser& user) {
          const TDialog error = FailALoad(user);
          user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*error.Window, "Cancel")); }).Centre());
          user.WaitForGone(error);
        });
        std::exit(0);  // not reached
      },
      testing::ExitedWithCode(1), "An invalid Chunk structure");
}

}  // namespace
}  // namespace pictorra

// The error dialog as a user answers it: Escape and closing its window carry on, as OK
// does; only Cancel ends the program.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

class ErrorDialogByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    form->LoadModel(WriteFile(dir.Path("two.3ds"), Spheres3DS({{"left", -2}, {"right", 2}})));
    WriteFile(bad, Malformed3DS());
    form->OpenDialog.FileName = dir.Path("two.3ds");
  }
  // A failed load through the window; returns its error dialog, still open.
  TDialog FailALoad(TUser& user) {
    LoadByHand(user, bad);
    return user.WaitForDialog(IsMessageDialog);
  }

  ScratchDir dir;
  const std::string bad = dir.Path("bad.3ds");
};

TEST_F(ErrorDialogByHand, EscapeOrClosingTheWindowCarriesOn) {
  const struct {
    const char* how;
    void (*dismiss)(TUser&, const TDialog&);
  } cases[] = {
      {"Escape", [](TUser& user, const TDialog& d) { user.Key("Escape", d); }},
      {"closed by the window manager", [](TUser& user, const TDialog& d) { user.CloseWindow(d); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const int handled = Application.HandledExceptions();
    testing::internal::CaptureStderr();
    RunAsUser([&](TUser& user) {
      const TDialog error = FailALoad(user);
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

TEST_F(ErrorDialogByHand, CancelEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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

// The save dialog as a user answers it: the question about an existing file is asked inside
// the dialog, about the name with its extension, and declining it keeps the dialog.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;

class SaveDialogByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    std::filesystem::create_directories(dir.Path("models"));
    form->LoadModel(WriteFile(dir.Path("models/ball.3ds"), Spheres3DS({{"ball"}})));
    std::ofstream(dir.Path("models/myicon.icns")) << "old";
    form->popupFormat.SetItemIndex(0);
  }
  static std::string Folder(const TDialog& d) {
    return dynamic_cast<Gtk::FileChooser&>(*d.Window).get_current_folder();
  }
  static std::string Name(const TDialog& d) { return dynamic_cast<Gtk::FileChooser&>(*d.Window).get_current_name(); }
  // The toolkit's question, shown over the save dialog; empty when none came.
  static TDialog WaitForQuestion(TUser& user) { return user.WaitForDialog(IsMessageDialog); }
  static std::string Text(TUser& user, const TDialog& d) {
    return user.OnMain([&] { return std::string(dynamic_cast<Gtk::MessageDialog&>(*d.Window).property_text().get_value()); });
  }
  // Declines the question with its Cancel button; the save dialog stays.
  void Decline(TUser& user, const TDialog& question, const TDialog& save) {
    user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*question.Window, "Cancel")); }).Centre());
    ASSERT_TRUE(user.WaitForGone(question));
    EXPECT_EQ(user.ShownWindows(), 2);  // the main window and the save dialog
    EXPECT_EQ(user.OnMain([&] { return Folder(save); }), dir.Path("models"));
  }
  // Clicks into the name, selects it all and types Name over it.
  void EnterName(TUser& user, const TDialog& save, const std::string& name) {
    user.Click(user.OnMain([&] {
      return ScreenRect(*FindWidgets(*save.Window, [](Gtk::Widget& w) { return real_input::TypeName(w) == "GtkFileChooserEntry"; }).at(0));
    }).Centre());
    user.Key("ctrl+a");
    user.Type(name);
    EXPECT_TRUE(user.WaitUntil([&] { return Name(save) == name; })) << name;
  }

  ScratchDir dir;
};

TEST_F(SaveDialogByHand, DecliningTheOverwriteQuestionKeepsTheDialogWithTheNameAndFolder) {
  RunAsUser([&](TUser& user) {
    const TDialog save = OpenFileDialog(user, form->btnSave);
    ASSERT_TRUE(save.Window);
    // It opens in the model's folder, on the proposed name.
    EXPECT_EQ(user.OnMain([&] { return Folder(save); }), dir.Path("models"));
    EXPECT_EQ(user.OnMain([&] { return Name(save); }), "myicon.icns");

    user.Key("Return", save);
    TDialog question = WaitForQuestion(user);
    ASSERT_TRUE(question.Window);
    EXPECT_NE(Text(user, question).find("myicon.icns"), std::string::npos) << Text(user, question);
    Decline(user, question, save);
    EXPECT_EQ(user.OnMain([&] { return Name(save); }), "myicon.icns");

    // Typed without its extension, the name is asked about with it, confirmed by Return or
    // by the Save button.
    for (bool button : {false, true}) {
      SCOPED_TRACE(button ? "Save button" : "Return");
      EnterName(user, save, "myicon");
      if (button)
        user.Click(user.OnMain([&] { return ScreenRect(*FindButton(*save.Window, "Save")); }).Centre());
      else
        user.Key("Return");
      question = WaitForQuestion(user);
      ASSERT_TRUE(question.Window);
      EXPECT_NE(Text(user, question).find("myicon.icns"), std::string::npos) << Text(user, question);
      Decline(user, question, save);
      EXPECT_EQ(user.OnMain([&] { return Name(save); }), "myicon.icns");
    }

    // A new name saves at once.
    EnterName(user, save, "fresh");
    user.Key("Return");
    EXPECT_TRUE(user.WaitForGone(save));
  });
  EXPECT_TRUE(std::filesystem::exists(dir.Path("models/fresh.icns")));
  EXPECT_EQ(std::filesystem::file_size(dir.Path("models/myicon.icns")), 3u);  // still "old"

  // The next Save opens where the last one went, on the proposed name again.
  form->popupFormat.SetItemIndex(1);
  RunAsUser([&](TUser& user) {
    const TDialog save = OpenFileDialog(user, form->btnSave);
    ASSERT_TRUE(save.Window);
    EXPECT_EQ(user.OnMain([&] { return Folder(save); }), dir.Path("models"));
    EXPECT_EQ(user.OnMain([&] { return Name(save); }), "myicon.ico");
    user.Key("Escape", save);
    EXPECT_TRUE(user.WaitForGone(save));
  });
}

}  // namespace
}  // namespace pictorra

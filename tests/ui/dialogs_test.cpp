/*
 * Checks the file and colour dialogs without a user: each test queues answers with
 * TDialogSeam::Push, runs Execute, then compares the dialog's fields and the logged Requests.
 * Answers are consumed in the order pushed, so the queue must follow the order in which the dialog
 * asks. The text helpers for filters, patterns and long messages are tested directly.
 */
#include "platform/ui/dialogs.h"

#include <gtkmm.h>
#include <unistd.h>

#include <fstream>

#include "tests/ui/ui_fixture.h"

using namespace pictorra;

TEST(FileFilter, ParsesNamePatternPairs) {
  auto f = ParseFilter("All Files (*.3ds;*.md3)|*.3ds;*.md3|3DS files (*.3ds)|*.3ds|MD3 files (*.md3)|*.md3");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Name, "All Files (*.3ds;*.md3)");
  EXPECT_EQ(f[0].Patterns, (std::vector<std::string>{"*.3ds", "*.md3"}));
  EXPECT_EQ(f[2].Patterns, (std::vector<std::string>{"*.md3"}));
  EXPECT_TRUE(ParseFilter("").empty());
  // Text with no bar after the name has no patterns to pair with, so it yields no entry.
  EXPECT_TRUE(ParseFilter("Name without patterns").empty());
}

// The limit counts the ellipsis itself. When the remaining characters are odd in number, the start
// gets the extra one: a limit of 4 leaves 3, split as "ab" and "h".
TEST(MessageText, ALongTextKeepsItsStartAndEndAroundAnEllipsis) {
  const std::string e = "\u00e9";  // two bytes
  const struct {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"short", 5, "short"},
      {"", 3, ""},
      {"abcdefgh", 5, "ab\u2026gh"},
      {"abcdefgh", 4, "ab\u2026h"},
      {"abcdefgh", 1, "\u2026"},
      {e + e + e + e + e + e, 5, e + e + "\u2026" + e + e},  // characters, not bytes
      {e + e + e, 3, e + e + e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.max));
    EXPECT_EQ(ShortenInTheMiddle(c.text, c.max), c.shown);
  }
}

using FileDialogs = UiTest;

TEST_F(FileDialogs, PatternsMatchUpperCaseNames) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.3ds", "model.3ds", true}, {"*.3ds", "MODEL.3DS", true}, {"*.3ds", "Model.3Ds", true},
      {"*.md3", "head.MD3", true},  {"*.3ds", "model.md3", false}, {"*.icns", "x.ICNSX", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    auto filter = Gtk::FileFilter::create();
    // GTK matches a plain pattern case-sensitively here, so the pattern is rewritten before it is
    // added.
    filter->add_pattern(CaselessPattern(c.pattern));
    GtkFileFilterInfo info{};
    // Tells GTK which fields of the info are filled in; a pattern rule needs the display name.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(gtk_file_filter_filter(filter->gobj(), &info) != 0, c.match);
  }
}

TEST_F(FileDialogs, SaveAddsTheDefaultExtensionAndAsksBeforeOverwriting) {
  char tmpl[] = "/tmp/pictorra-ui-XXXXXX";
  std::string dir = std::string(::mkdtemp(tmpl)) + "/";
  std::ofstream(dir + "taken.icns") << "old";

  TSaveDialog save;
  save.Filter = "Mac OS X Icon|*.icns";
  save.SetDefaultExt("icns");
  EXPECT_EQ(save.DefaultExt(), ".icns");
  // The extension reads back with its dot, so this gives "myicon.icns".
  save.FileName = "myicon" + save.DefaultExt();

  TDialogSeam::Push({true, dir + "fresh", 0});
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir + "fresh.icns");
  EXPECT_EQ(TDialogSeam::Requests().back().Kind, "save");
  EXPECT_EQ(TDialogSeam::Requests().back().Filter, "Mac OS X Icon|*.icns");

  // "No" to replacing brings the chooser back; the second choice is new.
  TDialogSeam::Push({true, dir + "taken", 0});
  TDialogSeam::Push({false, "", 0});
  TDialogSeam::Push({true, dir + "other.icns", 0});
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir + "other.icns");
  auto& r = TDialogSeam::Requests();
  // Three choosers and one question make four requests, which also keeps the index size minus 2 in
  // range.
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[r.size() - 2].Kind, "overwrite");
  // The question names "taken.icns" although "taken" was chosen: the extension is added before the
  // check for an existing file.
  EXPECT_EQ(r[r.size() - 2].Text, dir + "taken.icns");

  // "Yes" keeps the existing name; cancelling the chooser keeps the old FileName.
  TDialogSeam::Push({true, dir + "taken.icns", 0});
  TDialogSeam::Push({true, "", 0});
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir + "taken.icns");
  EXPECT_FALSE(save.Execute());  // empty queue answers Cancel
  EXPECT_EQ(save.FileName, dir + "taken.icns");
  // rmdir removes only an empty directory, so the file must go first.
  std::remove((dir + "taken.icns").c_str());
  ::rmdir(dir.c_str());
}

TEST_F(FileDialogs, OpenNeverAsksAboutExistingFiles) {
  TOpenDialog open;
  TDialogSeam::Push({true, "/etc/hostname", 0});
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/etc/hostname");
  // A single request, the chooser itself, shows that no question followed.
  EXPECT_EQ(TDialogSeam::Requests().size(), 1u);
}

using ColorDialog = UiTest;

TEST_F(ColorDialog, OpensOnItsColourAndKeepsItWhenCancelled) {
  TColorDialog dialog;
  dialog.Color = 0x008C6FEE;
  // The refused answer carries a different colour, so taking it over by mistake would show.
  TDialogSeam::Push({false, "", 0x123456});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Color, 0x008C6FEEu);
  EXPECT_EQ(TDialogSeam::Requests()[0].Color, 0x008C6FEEu);
  TDialogSeam::Push({true, "", 0xFF00FF00});
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color, 0x0000FF00u);  // 24 bits
}

// The program keeps nothing between runs: a session of loading and saving through the
// dialogs writes the saved file and nothing else, and leaves the desktop's recent files as
// they were.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/app/app_fixtures.h"
#include "tests/input/real_window.h"

namespace pictorra {
namespace {

using namespace real_input;
using namespace app_fixtures;
namespace fs = std::filesystem;

// Every file below Folder with its size and time of change, but the GL driver's shader cache.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().string().find("mesa_shader_cache") != std::string::npos) continue;
    std::ostringstream stamp;
    stamp << entry.file_size() << " " << entry.last_write_time().time_since_epoch().count();
    files[entry.path().string()] = stamp.str();
  }
  return files;
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another program's entry in the desktop's recent files.
constexpr const char* kOthersRecentFiles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <bookmark href=\"file:///tmp/letter.txt\" added=\"2024-01-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\""
    " visited=\"2024-01-01T00:00:00Z\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
    "<bookmark:applications><bookmark:application name=\"writer\" exec=\"'writer %u'\""
    " modified=\"2024-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications></metadata></info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

// A user who chose nothing: no settings backend named, and a home of the test's own, with
// the toolkit's folders the test's own display gives it.
class StateByHand : public RealWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(real_input::UseOwnDisplay()) << "the toolkit started before the test could set its home";
    ::unsetenv("GSETTINGS_BACKEND");
    home = std::getenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
    RealWindowTest::SetUp();
  }
  std::string home;
};

TEST_F(StateByHand, ALoadAndASaveWriteTheSavedFileAndNothingElse) {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ASSERT_EQ(std::getenv(name), home);
  const std::string recent = home + "/recently-used.xbel";
  std::ofstream(recent) << kOthersRecentFiles;
  const auto before = FilesBelow(home);
  ScratchDir dir;
  const std::string model = WriteFile(dir.Path("ball.3ds"), Spheres3DS({{"ball"}}));
  const std::string saved = dir.Path("mine.icns");
  form->OpenDialog.FileName = model;  // the open dialog starts in its folder

  // Each file a dialog returns is told to the toolkit's list of recent files, whose "changed"
  // signal, a moment later, is where the list would be written back. One more file told
  // after the session gives an emission that follows every earlier one: once it has come,
  // any writing would have happened.
  auto armed = std::make_shared<bool>(false), written = std::make_shared<bool>(false);
  const Glib::RefPtr<Gtk::RecentManager> manager = Gtk::RecentManager::get_default();
  sigc::connection watch = manager->signal_changed().connect([armed, written] { *written = *armed; });

  testing::internal::CaptureStderr();
  RunAsUser([&](TUser& user) {
    LoadByHand(user, model);
    ASSERT_TRUE(user.WaitUntil([&] { return form->MeshList.Count() == 1 && RowName(0).Text() == "ball"; }));
    const TDialog save = OpenFileDialog(user, form->btnSave);
    ASSERT_TRUE(save.Window);
    EnterPath(user, save, saved);
    EXPECT_TRUE(user.WaitForGone(save));
    user.OnMain([&] {
      *armed = true;
      manager->add_item(Glib::filename_to_uri(saved));
    });
    EXPECT_TRUE(user.WaitUntil([&] { return *written; }));
  });
  const std::string log = testing::internal::GetCapturedStderr();
  watch.disconnect();

  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(FilesBelow(home), before);
  EXPECT_EQ(Contents(recent), kOthersRecentFiles);
  // Neither the toolkit nor its settings store had anything to say.
  for (const char* word : {"CRITICAL", "WARNING", "dconf"}) EXPECT_EQ(log.find(word), std::string::npos) << log;
}

}  // namespace
}  // namespace pictorra

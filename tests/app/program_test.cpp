// The program as it starts from a shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/bounded_run.h"

namespace pictorra {
namespace {

using namespace app_fixtures;

// Sets an environment variable (or unsets it, with no value) for the children started in
// its lifetime.
class TEnvironment {
 public:
  TEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~TEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A display number no X server serves.
std::string UnservedDisplay() {
  for (int n = 9000;; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

TEST(Program, WithoutADisplayItSaysSoAndEndsWithStatus1) {
  const std::string unserved = UnservedDisplay();
  const struct {
    std::optional<std::string> display;
    std::string message;
  } cases[] = {
      {unserved, "Pictorra needs a graphical display: cannot open display \"" + unserved + "\"\n"},
      {std::nullopt, "Pictorra needs a graphical display: cannot open display: DISPLAY is not set\n"},
  };
  TEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TEnvironment display("DISPLAY", c.display);
    const TBoundedRun run = RunBounded({"./pictorra"});
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Output, c.message);
  }
}

}  // namespace
}  // namespace pictorra

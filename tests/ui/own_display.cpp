#include "tests/ui/own_display.h"

#include <gdk/gdk.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pictorra {

namespace {

// A last guard for the server's start, far above the time it takes on a busy machine.
constexpr int kStartGuardMs = 60000;

// The toolkit's folder of the test process, for the children it runs the test in again.
constexpr const char* kFolderVariable = "PICTORRA_TEST_FOLDER";

}  // namespace

bool UseOwnDisplay() {
  static bool started = false;
  if (started) return true;
  if (gdk_display_get_default()) return false;
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("no pipe for the X server");
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start the X server");
  if (pid == 0) {
    // The server ends with the thread that started it (the test's main thread), however
    // that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::close(ready[0]);
    if (ready[1] != 3) {
      ::dup2(ready[1], 3);
      ::close(ready[1]);
    }
    // Not the test's output: the test runner waits for every writer of it to end.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  pollfd p{ready[0], POLLIN, 0};
  for (char c = 0; number.empty() || c != '\n';) {
    if (::poll(&p, 1, kStartGuardMs) <= 0 || ::read(ready[0], &c, 1) != 1) break;
    if (c >= '0' && c <= '9') number += c;
  }
  ::close(ready[0]);
  if (number.empty()) throw std::runtime_error("the X server did not start (is Xvfb installed?)");
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("NO_AT_BRIDGE", "1", 0);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  // A test run again as a child (a death test) ends without running exit handlers: it
  // shares the folder of the process that started it, which removes it.
  const char* folder = std::getenv(kFolderVariable);
  if (!folder || !std::filesystem::is_directory(folder)) {
    // A plain array: a std::string would be destroyed before the handler that removes the
    // folder runs, which then removes nothing.
    static char home[] = "/tmp/pictorra-test-XXXXXX";
    if (!::mkdtemp(home)) throw std::runtime_error("no folder for the toolkit's files");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(home, ignored);
    });
    ::setenv(kFolderVariable, home, 1);
    folder = home;
  }
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::setenv(name, folder, 1);
  started = true;
  return true;
}

}  // namespace pictorra

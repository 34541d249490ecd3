// Pictorra: turns a 3D model into application icons.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_form.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"

namespace {

// Why the toolkit could not start, as far as the environment tells.
std::string DisplayProblem() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "cannot open display: DISPLAY is not set";
  return std::string("cannot open display \"") + display + "\"";
}

}  // namespace

int main() {
  using namespace pictorra;
  try {
    Application.Initialize();
  } catch (const Exception&) {
    std::fprintf(stderr, "Pictorra needs a graphical display: %s\n", DisplayProblem().c_str());
    return 1;
  }
  TfrmMain form;
  frmMain = &form;
  form.Show();
  Application.Run();
  return 0;
}

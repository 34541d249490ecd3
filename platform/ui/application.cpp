#include "platform/ui/application.h"

#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/rtl/exceptions.h"
#include "platform/ui/dialog_seam.h"
#include "platform/ui/dialogs.h"

namespace pictorra {

TApplication Application;

struct TApplication::Loop {
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
};

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

namespace {

// The program keeps nothing between runs. The toolkit's own settings (the file and colour
// choosers') live in memory, unless the user chose where they go; must run before GTK starts.
void KeepSettingsInMemory() { ::setenv("GSETTINGS_BACKEND", "memory", 0); }

// The file chooser adds every file it returns to the desktop's recent files. Switching them
// off is not enough: an item added while they are off makes the toolkit empty the user's
// list, every other program's entries included. So the list is never written back (nor read
// again); with it off, no dialog opens on it or offers it.
void KeepRecentFilesUntouched() {
  auto* recent = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
  recent->changed = [](GtkRecentManager*) {};
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
}

}  // namespace

void TApplication::Initialize() {
  terminated_ = false;
  if (initialized_) return;
  KeepSettingsInMemory();
  if (!gtk_init_check(nullptr, nullptr)) throw Exception("Cannot open the display");
  Gtk::Main::init_gtkmm_internals();
  KeepRecentFilesUntouched();
  Glib::add_exception_handler(sigc::mem_fun(*this, &TApplication::HandleException));
  initialized_ = true;
}

void TApplication::Run() {
  if (terminated_) return;
  loop_ = std::make_unique<Loop>();
  loop_->loop->run();
  loop_.reset();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (loop_) loop_->loop->quit();
}

void TApplication::ProcessMessages() {
  auto context = Glib::MainContext::get_default();
  while (context->pending()) context->iteration(false);
}

bool TApplication::ProcessMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto context = Glib::MainContext::get_default();
  // A short wake-up keeps the loop from sleeping past the deadline.
  auto wake = Glib::signal_timeout().connect([] { return true; }, 5);
  // The condition is tested before the clock, so a timeout of 0 still returns true when it already
  // holds.
  bool held = done();
  while (!held && Clock::now() < end) {
    context->iteration(true);
    held = done();
  }
  wake.disconnect();
  return held;
}

namespace {

std::string Describe(std::string& backTrace) {
  try {
    // Rethrows the exception being handled to learn its type; with none active, this would end the
    // program.
    throw;
  } catch (const Exception& e) {
    backTrace = e.BackTrace;
    return e.Message;
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (const Glib::Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

// The modal error dialog; false only for Cancel. Escape and closing the dialog's window
// carry on, as OK does: a key pressed by habit must not end the program and lose the work.
bool AskToCarryOn(const std::string& message) {
  if (TDialogSeam::Enabled()) return TDialogSeam::Take(TDialogRequest{"error", message, "", 0}).Ok;
  Gtk::MessageDialog dialog(message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true);
  dialog.set_title("Error");
  dialog.set_secondary_text("Press OK to carry on, or Cancel to end the program.");
  dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog.add_button("_OK", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  return RunMessageDialog(dialog) != Gtk::RESPONSE_CANCEL;
}

}  // namespace

void TApplication::HandleException() {
  std::string backTrace;
  std::string message = Describe(backTrace);
  // Without a trace from the exception, this one shows the way to the handler, not the place of
  // the throw.
  if (backTrace.empty()) backTrace = CaptureBackTrace(2);
  ++handled_;
  std::fprintf(stderr, "Exception: %s\n%s", message.c_str(), backTrace.c_str());
  std::fflush(stderr);
  if (!AskToCarryOn(message)) {
    // _Exit runs no destructors or exit handlers, so open streams are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

void CallHandler(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    Application.HandleException();
  }
}

}  // namespace pictorra

/*
 * Plays a scripted user on a second thread against a real X server while the calling thread keeps
 * GTK's main loop turning. RunAsUser starts that thread and a watchdog; the script's TUser sends
 * pointer and key events over its own X connection and looks at widgets through calls handed to
 * GTK's main context. Steps record their name and deadline in one shared, locked record, and the
 * watchdog ends the process with a screenshot once the deadline passes. Input calls return when
 * the server has the events, not when the program has reacted, so scripts follow them with a wait.
 * UseOwnDisplay has to come before any other Xlib call.
 */
#include "tests/input/real_input.h"

// gtkmm before Xlib, whose macros clash with its names.
#include <gtkmm.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
// clang-format on
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/ui/own_display.h"

namespace pictorra::real_input {

namespace {

using Clock = std::chrono::steady_clock;

// What the user's thread is doing, and until when it may take.
struct TWatch {
  // Guards step and deadline, which the watchdog reads while other threads write them.
  std::mutex lock;
  std::string step = "starting";
  // The maximum means unarmed: the clock never reaches it.
  Clock::time_point deadline = Clock::time_point::max();
};
TWatch& Watch() {
  static TWatch watch;
  return watch;
}

// Past its wait a step gets this much longer before the watchdog ends the test.
constexpr double kWatchdogGraceSeconds = 5;

// Replaces the deadline instead of adding to it. A wait of 10 s is given 15 s from now, so it can
// time out and report by itself before the watchdog acts.
void Arm(const std::string& step, double allowSeconds) {
  TWatch& w = Watch();
  std::lock_guard<std::mutex> hold(w.lock);
  w.step = step;
  w.deadline = Clock::now() + std::chrono::milliseconds(int64_t((allowSeconds + kWatchdogGraceSeconds) * 1000));
}

void Disarm() {
  TWatch& w = Watch();
  std::lock_guard<std::mutex> hold(w.lock);
  w.deadline = Clock::time_point::max();
}

// Outside a running test googletest has no current test, and the plain word "test" stands in.
std::string TestName() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
}

// Copies the screen row by row, so in a shot 10 pixels wide the pixel at column 3, row 2 has index
// 2 * 10 + 3 = 23. An empty area means the whole screen; any other must lie within it, or the
// server refuses the XGetImage request.
TShot Grab(Display* display, TRect area) {
  // Settles this connection's own requests only; what GTK draws goes over another connection and
  // needs WaitDrawn first.
  XSync(display, False);
  const ::Window root = DefaultRootWindow(display);
  if (area.Width <= 0 || area.Height <= 0)
    area = {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  TShot shot;
  shot.Area = area;
  XImage* image = XGetImage(display, root, area.X, area.Y, unsigned(area.Width), unsigned(area.Height), AllPlanes,
                            ZPixmap);
  if (!image) throw std::runtime_error("the screen cannot be read");
  shot.Pixels.resize(size_t(area.Width) * size_t(area.Height));
  // The mask keeps the low 24 bits, so unused high bits cannot make equal colours differ.
  for (int y = 0; y < area.Height; ++y)
    for (int x = 0; x < area.Width; ++x)
      shot.Pixels[size_t(y) * size_t(area.Width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

// Ends the process when a step overruns: a test that shows modal dialogs could otherwise
// wait for a person for ever.
class TWatchdog {
 public:
  TWatchdog() : thread_([this] { Run(); }) {}
  // The thread sees the flag after its current sleep, so joining takes up to about 100 ms.
  ~TWatchdog() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string step;
      {
        TWatch& w = Watch();
        std::lock_guard<std::mutex> hold(w.lock);
        if (Clock::now() < w.deadline) continue;
        // Copied under the lock, so the slow report below runs without holding it.
        step = w.step;
      }
      const std::string shot = TestName() + "_watchdog.png";
      // A connection of its own, since the user's may be stuck in the middle of a call.
      if (Display* display = XOpenDisplay(nullptr)) {
        try {
          Grab(display, {}).SavePng(shot);
        } catch (const std::exception&) {
        }
        XCloseDisplay(display);
      }
      std::fprintf(stderr, "\nWatchdog: %s did not get past \"%s\"; the screen is in %s\n", TestName().c_str(),
                   step.c_str(), shot.c_str());
      // _Exit does not flush stdio, so the report is flushed first. It also skips destructors and
      // exit handlers, which could wait on the thread that hangs.
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  // Declared before thread_, so it is initialised before Run first reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Top-level windows a user sees: shown, mapped on the server, not pop-ups.
std::vector<Gtk::Window*> ShownToplevels() {
  std::vector<Gtk::Window*> shown;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (!w->get_visible() || !w->get_mapped() || w->get_window_type() != Gtk::WINDOW_TOPLEVEL) continue;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->gobj()));
    if (!gdk || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN)) continue;
    shown.push_back(w);
  }
  return shown;
}

// Compares addresses and never follows window, so it can be asked about a dialog that has been
// destroyed.
bool IsShown(Gtk::Window* window) {
  for (Gtk::Window* w : ShownToplevels())
    if (w == window) return true;
  return false;
}

}  // namespace

bool UseOwnDisplay() {
  // The user's thread and the watchdog have connections of their own; Xlib has to know
  // before its first call.
  if (!gdk_display_get_default()) XInitThreads();
  // The qualification picks the function of the outer namespace; without it this would call
  // itself.
  return pictorra::UseOwnDisplay();
}

// The toplevel must be realised, as its origin comes from its GDK window. With the origin at (100,
// 50) and the widget at (20, 30) inside it, the result starts at (120, 80); a toplevel itself has
// no offset to add.
TRect ScreenRect(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  int x = 0, y = 0, ox = 0, oy = 0;
  if (top != &widget) widget.translate_coordinates(*top, 0, 0, x, y);
  top->get_window()->get_origin(ox, oy);
  return {ox + x, oy + y, widget.get_allocated_width(), widget.get_allocated_height()};
}

// Counts differing pixels, not how far they differ. Both shots have to cover the region.
int TShot::Differences(const TShot& other, const TRect& region) const {
  int differ = 0;
  for (int y = region.Y; y < region.Y + region.Height; ++y)
    for (int x = region.X; x < region.X + region.Width; ++x) differ += At(x, y) != other.At(x, y);
  return differ;
}

void TShot::SavePng(const std::string& path) const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Area.Width, Area.Height);
  auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Cairo chooses the row stride, so rows are copied one at a time instead of as one block.
  for (int y = 0; y < Area.Height; ++y)
    std::memcpy(data + size_t(y) * size_t(stride), &Pixels[size_t(y) * size_t(Area.Width)], size_t(Area.Width) * 4);
  // Cairo has to be told that its pixels were written directly.
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// Walks the tree depth first, a parent before its children, so results come in tree order and
// callers may index them. The forall call also visits a container's internal children, which the
// public child list leaves out.
std::vector<Gtk::Widget*> FindWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& which) {
  std::vector<Gtk::Widget*> found;
  // A named std::function, so the C callback can recurse through its address; it outlives the walk
  // because forall returns only after visiting.
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* w) {
    if (which(*Glib::wrap(w))) found.push_back(Glib::wrap(w));
    if (GTK_IS_CONTAINER(w))
      gtk_container_forall(
          GTK_CONTAINER(w), [](GtkWidget* child, gpointer data) { (*static_cast<decltype(visit)*>(data))(child); },
          &visit);
  };
  visit(GTK_WIDGET(root.gobj()));
  return found;
}

// Matches the whole caption after dropping one leading mnemonic mark: "_OK" is found as "OK".
// Returns the first match in tree order, or null.
Gtk::Widget* FindButton(Gtk::Widget& root, const std::string& caption) {
  auto found = FindWidgets(root, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    if (!button) return false;
    std::string label = button->get_label();
    if (!label.empty() && label[0] == '_') label.erase(0, 1);
    return label == caption;
  });
  return found.empty() ? nullptr : found.front();
}

std::string TypeName(Gtk::Widget& widget) { return G_OBJECT_TYPE_NAME(widget.gobj()); }

bool IsFileChooser(Gtk::Window& window) { return GTK_IS_FILE_CHOOSER_DIALOG(window.gobj()); }
bool IsColourChooser(Gtk::Window& window) { return GTK_IS_COLOR_CHOOSER_DIALOG(window.gobj()); }
bool IsMessageDialog(Gtk::Window& window) { return GTK_IS_MESSAGE_DIALOG(window.gobj()); }

// --- TUser

TUser::TUser() : display_(XOpenDisplay(nullptr)) {
  if (!display_) throw std::runtime_error("the user cannot reach the X server");
  int event, error, major, minor;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
    throw std::runtime_error("the X server has no test extension");
}

TUser::~TUser() { XCloseDisplay(display_); }

void TUser::Post(std::function<void()> call) {
  // The call may run after Post has returned, so it lives on the heap until the destroy notify
  // deletes it.
  auto* held = new std::function<void()>(std::move(call));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One run only; otherwise the main loop would repeat the call.
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The allowance lasts until the next step, since each one replaces name and deadline.
void TUser::Step(const std::string& what, double allowSeconds) { Arm(what, allowSeconds); }

// Polls about every 10 ms and returns false on timeout without recording a failure, so the caller
// has to check. The condition is tried before the clock, so it runs at least once even with zero
// seconds.
bool TUser::WaitUntil(const std::function<bool()>& condition, double seconds) {
  Step("waiting for a condition", seconds);
  const auto end = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  for (;;) {
    if (OnMain(condition)) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Unlike WaitUntil, records a test failure on timeout and returns a TDialog with a null Window.
// Rect is the place when found and does not follow later moves.
TDialog TUser::WaitForDialog(const std::function<bool(Gtk::Window&)>& kind, double seconds) {
  Step("waiting for a dialog", seconds);
  const auto end = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  for (;;) {
    TDialog found = OnMain([&] {
      TDialog d;
      for (Gtk::Window* w : ShownToplevels())
        if (kind(*w)) {
          d.Window = w;
          d.Xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w->gobj())));
          d.Rect = ScreenRect(*w);
          break;
        }
      return d;
    });
    if (found.Window) {
      // Events sent now must reach it: the server has to have mapped it too.
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, ::Window(found.Xid), &attributes) && attributes.map_state == IsViewable) {
        WaitDrawn(*found.Window, seconds);
        return found;
      }
    }
    if (Clock::now() >= end) {
      ADD_FAILURE() << "no dialog of the kind appeared within " << seconds << " s";
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool TUser::WaitDrawn(Gtk::Widget& widget, double seconds) {
  // Shared with the draw handler, so the flag lives as long as either side needs it.
  auto drawn = std::make_shared<std::atomic<bool>>(false);
  sigc::connection watch = OnMain([&] {
    sigc::connection c = widget.signal_draw().connect(
        [drawn](const Cairo::RefPtr<Cairo::Context>&) {
          *drawn = true;
          // False lets the remaining draw handlers run.
          return false;
        },
        true);
    // Forces a draw even if nothing changed; without it the wait could run out on an idle widget.
    widget.queue_draw();
    return c;
  });
  const bool held = WaitUntil([drawn] { return drawn->load(); }, seconds);
  // The toolkit's drawing reaches the server before a screenshot's request does.
  OnMain([&] {
    watch.disconnect();
    gdk_display_sync(gdk_display_get_default());
  });
  return held;
}

// Hidden counts as gone, as does destroyed. A null Window is gone at once, so check it beforehand.
bool TUser::WaitForGone(const TDialog& dialog, double seconds) {
  Gtk::Window* window = dialog.Window;
  return WaitUntil([window] { return !IsShown(window); }, seconds);
}

int TUser::ShownWindows() {
  return OnMain([] { return int(ShownToplevels().size()); });
}

void TUser::MoveTo(TPoint p) {
  Step("moving the pointer");
  XTestFakeMotionEvent(display_, -1, p.X, p.Y, CurrentTime);
  XSync(display_, False);
}

void TUser::Press(int button) {
  Step("pressing a button");
  XTestFakeButtonEvent(display_, unsigned(button), True, CurrentTime);
  XSync(display_, False);
}

void TUser::Release(int button) {
  Step("releasing a button");
  XTestFakeButtonEvent(display_, unsigned(button), False, CurrentTime);
  XSync(display_, False);
}

// The button acts wherever the pointer is, so the move comes first. X reports the wheel as
// buttons, and button 5 is one notch down.
void TUser::Click(TPoint p, int button) {
  MoveTo(p);
  Press(button);
  Release(button);
}

// Keysyms map to physical keys: 'A' and 'a' share one, with 'A' on the second level, so Shift goes
// down before it and up after it. Callers sync after their last key.
void TUser::SendKey(unsigned long keysym, bool down) {
  KeyCode code = XKeysymToKeycode(display_, KeySym(keysym));
  if (!code) throw std::runtime_error("no key gives keysym " + std::to_string(keysym));
  // A symbol on the shifted level needs Shift held.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != KeySym(keysym) &&
                       XkbKeycodeToKeysym(display_, code, 0, 1) == KeySym(keysym);
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (down && shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  if (!down && shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
}

// Takes names joined by plus signs: "ctrl+shift+s" presses Control_L, Shift_L and s, then releases
// them in reverse. An unknown name throws before any key goes down. The plus key itself has to be
// written "plus".
void TUser::Key(const std::string& keys) {
  Step("pressing " + keys);
  std::vector<unsigned long> held;
  size_t start = 0;
  for (;;) {
    const size_t plus = keys.find('+', start);
    std::string name = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    if (name == "alt") name = "Alt_L";
    KeySym sym = XStringToKeysym(name.c_str());
    // Printable ASCII characters have keysyms equal to their codes, so "." works as well as its X
    // name "period".
    if (sym == NoSymbol && name.size() == 1) sym = KeySym(static_cast<unsigned char>(name[0]));
    if (sym == NoSymbol) throw std::runtime_error("no key named " + name);
    held.push_back(sym);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (unsigned long sym : held) SendKey(sym, true);
  for (auto it = held.rbegin(); it != held.rend(); ++it) SendKey(*it, false);
  XSync(display_, False);
}

void TUser::Key(const std::string& keys, const TDialog& into) {
  // When the X focus follows the pointer, keys go to the window beneath it. After a MoveWindow,
  // pass the dialog it returned, as the old Rect is stale.
  MoveTo(into.Rect.Centre());
  Key(keys);
}

void TUser::Type(const std::string& text) {
  Step("typing " + text);
  for (char c : text) {
    const KeySym sym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
    SendKey(sym, true);
    SendKey(sym, false);
  }
  XSync(display_, False);
}

void TUser::SetClipboard(const std::string& text) {
  Step("copying to the clipboard");
  OnMain([&] { Gtk::Clipboard::get()->set_text(text); });
}

// Sends the close request a window manager would send, so the program handles it as its own close
// event instead of losing the window.
void TUser::CloseWindow(const TDialog& dialog) {
  Step("closing a window");
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ::Window(dialog.Xid);
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, ::Window(dialog.Xid), False, NoEventMask, &e);
  XSync(display_, False);
}

// Returns a copy with the new Rect; the dialog passed in keeps the old one. The wait is needed
// because GTK learns the position from a later event.
TDialog TUser::MoveWindow(const TDialog& dialog, TPoint to) {
  Step("moving a window");
  XMoveWindow(display_, ::Window(dialog.Xid), to.X, to.Y);
  XSync(display_, False);
  TDialog moved = dialog;
  Gtk::Window* window = dialog.Window;
  if (!WaitUntil([&] {
        const TRect r = ScreenRect(*window);
        return r.X == to.X && r.Y == to.Y;
      }))
    ADD_FAILURE() << "the window did not move to " << to.X << "," << to.Y;
  moved.Rect = OnMain([&] { return ScreenRect(*window); });
  return moved;
}

TShot TUser::Shot(TRect area) {
  Step("taking a screenshot");
  return Grab(display_, area);
}

// --- RunAsUser

void RunAsUser(const std::function<void(TUser&)>& script) {
  std::atomic<bool> done{false};
  // Armed before the user's thread exists, so a hang before its first step is caught too.
  Arm("starting", kDeadlineSeconds);
  TWatchdog watchdog;
  std::thread user([&] {
    try {
      TUser u;
      // Caught here so that dialogs are still closed after a script throws; the outer catch takes
      // failures to connect. An exception leaving the thread would terminate the process.
      try {
        script(u);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the user's steps raised: " << e.what();
      }
      // A dialog left open would keep the main thread in its loop.
      for (int round = 0; round < 10; ++round) {
        // Closing one dialog can bring up another, hence up to ten rounds.
        const int closed = u.OnMain([] {
          int n = 0;
          for (Gtk::Window* w : ShownToplevels())
            if (GTK_IS_DIALOG(w->gobj())) {
              gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_DELETE_EVENT);
              ++n;
            }
          return n;
        });
        if (!closed) break;
        ADD_FAILURE() << "the steps left " << closed << " dialog(s) open";
        u.WaitUntil([] {
          for (Gtk::Window* w : ShownToplevels())
            if (GTK_IS_DIALOG(w->gobj())) return false;
          return true;
        });
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    done = true;
    // The main thread may be asleep inside a blocking iteration; the flag is set first, so it sees
    // it on waking.
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  user.join();
  Disarm();
}

}  // namespace pictorra::real_input

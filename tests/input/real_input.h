#pragma once
// Drives the window as a user does: real pointer and key events through the X server's test
// extension, sent from a thread that plays the user while the main thread runs GTK's main
// loop (and the modal dialogs' loops), and screenshots read back from the server.
//
//   RunAsUser([&](TUser& user) {
//     const TRect button = user.OnMain([&] { return ScreenRect(form->btnLoad.Widget()); });
//     user.Click(button.Centre());
//     const TDialog open = user.WaitForDialog(IsFileChooser);
//     user.Key("Escape", open);
//     user.WaitForGone(open);
//   });
//
// Pointer and keyboard belong to a whole display, so each test process gets an X server of
// its own (UseOwnDisplay); tests running side by side never move each other's pointer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <type_traits>
#include <vector>

typedef struct _XDisplay Display;
namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace pictorra::real_input {

// The X server of this process's own (pictorra::UseOwnDisplay), with Xlib made ready for
// the user's thread and the watchdog. Call before GTK opens a display: returns false, and
// changes nothing, when one is already open.
bool UseOwnDisplay();

// A last guard for every wait, far above any normal time; the watchdog fires a few seconds
// after the longest wait.
constexpr double kDeadlineSeconds = 30;

struct TPoint {
  int X = 0, Y = 0;
};
struct TRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  TPoint Centre() const { return {X + Width / 2, Y + Height / 2}; }
  bool Contains(TPoint p) const { return p.X >= X && p.Y >= Y && p.X < X + Width && p.Y < Y + Height; }
  bool Contains(const TRect& r) const {
    return r.X >= X && r.Y >= Y && r.X + r.Width <= X + Width && r.Y + r.Height <= Y + Height;
  }
};

// Where a widget is on the screen: its allocation moved by its toplevel's origin. Main thread.
TRect ScreenRect(Gtk::Widget& widget);

// Pixels of the screen as the X server holds them, 0xRRGGBB.
struct TShot {
  TRect Area;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[size_t(y - Area.Y) * size_t(Area.Width) + size_t(x - Area.X)]; }
  // Pixels of Region (screen coordinates, inside both shots) that differ.
  int Differences(const TShot& other, const TRect& region) const;
  void SavePng(const std::string& path) const;
};

// A top-level window shown on the screen.
struct TDialog {
  Gtk::Window* Window = nullptr;  // valid on the main thread while the window is open
  unsigned long Xid = 0;
  TRect Rect;
};

// Widgets below Root (internal children too) for which Which holds, in tree order. Main thread.
std::vector<Gtk::Widget*> FindWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& which);
// The button below Root whose caption, without its mnemonic mark, is Caption; or nullptr.
Gtk::Widget* FindButton(Gtk::Widget& root, const std::string& caption);
// The type name of a widget, e.g. "GtkColorSwatch".
std::string TypeName(Gtk::Widget& widget);

// Window kinds for WaitForDialog.
bool IsFileChooser(Gtk::Window& window);
bool IsColourChooser(Gtk::Window& window);
bool IsMessageDialog(Gtk::Window& window);

// Plays the user. Every call blocks the user's thread, never the main loop.
class TUser {
 public:
  TUser();
  ~TUser();
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;

  // Runs Call on the main thread, between events, and returns what it returns.
  template <class F>
  auto OnMain(F&& call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::packaged_task<R()> task(std::forward<F>(call));
    std::future<R> result = task.get_future();
    Post([&task] { task(); });
    Step("waiting for the main loop");
    return result.get();
  }

  // Waits until Condition (evaluated on the main thread) holds; false after Seconds.
  bool WaitUntil(const std::function<bool()>& condition, double seconds = kDeadlineSeconds);
  // Waits for a top-level window of the kind, mapped on the server and drawn; fails the
  // test and returns an empty TDialog after the deadline.
  TDialog WaitForDialog(const std::function<bool(Gtk::Window&)>& kind, double seconds = kDeadlineSeconds);
  // Draws the widget anew and waits until that drawing has reached the server, so that a
  // screenshot shows it as it is now.
  bool WaitDrawn(Gtk::Widget& widget, double seconds = kDeadlineSeconds);
  // Waits until the window is no longer shown.
  bool WaitForGone(const TDialog& dialog, double seconds = kDeadlineSeconds);
  // The top-level windows now shown (the main window among them).
  int ShownWindows();

  void MoveTo(TPoint p);
  void Press(int button = 1);
  void Release(int button = 1);
  // Moves there, presses and releases.
  void Click(TPoint p, int button = 1);
  // Presses and releases keys: "Escape", "Return", "ctrl+a", "shift+Tab" (X key names).
  // Without a window manager the keyboard goes to the window under the pointer: with a
  // window, the pointer first moves onto its centre.
  void Key(const std::string& keys);
  void Key(const std::string& keys, const TDialog& into);
  // Types printable ASCII characters one key at a time.
  void Type(const std::string& text);
  // Puts Text on the clipboard (owned by the program under test, as if copied there).
  void SetClipboard(const std::string& text);
  // Asks the window to close, as a window manager's close button does.
  void CloseWindow(const TDialog& dialog);
  // Puts the window's top-left corner at To, as a window manager does when the user drags
  // its title bar; returns the window at its new place once the toolkit sees it there.
  TDialog MoveWindow(const TDialog& dialog, TPoint to);
  // The screen's pixels in Area (the whole screen when empty), once the server has handled
  // every request sent before.
  TShot Shot(TRect area = {});

  // Names the step under way, for the watchdog's report, and resets its clock.
  void Step(const std::string& what, double allowSeconds = kDeadlineSeconds);

 private:
  void Post(std::function<void()> call);
  void SendKey(unsigned long keysym, bool down);
  Display* display_;
};

// Runs Script on a thread of its own as the user while this thread (the main thread) runs
// the main loop, and returns when the script has returned. Dialogs the script leaves open
// fail the test and are closed. A watchdog ends the process with a failure when a step
// takes longer than its wait allows plus a few seconds.
void RunAsUser(const std::function<void(TUser&)>& script);

}  // namespace pictorra::real_input

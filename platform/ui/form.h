#pragma once
// A window built from GtkBuilder design data. Every named widget gets its control wrapper;
// every handler named in the design data is wired, by name, to a handler the form registered.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace Gtk {
class Window;
class Builder;
}  // namespace Gtk
namespace Glib {
template <class T>
class RefPtr;
}

namespace pictorra {

using TNotifyEvent = std::function<void(TvxObject* Sender)>;

class TForm {
 public:
  // Where the design data comes from.
  struct FromResource {
    std::string path;
  };
  struct FromText {
    std::string xml;
  };

  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  Gtk::Window& Window() const { return *window_; }
  // The control wrapper of a named widget; throws Exception when there is none of that type.
  template <class T>
  T& Find(const std::string& name) const {
    if (auto* object = dynamic_cast<T*>(FindComponent(name))) return *object;
    ComponentNotFound(name);
  }
  TvxObject* FindComponent(const std::string& name) const;
  Gtk::Widget* FindWidget(const std::string& name) const;

  int ClientWidth() const;
  int ClientHeight() const;
  void Show();
  void Close();
  // The handler names the design data wires, in the order they were connected.
  const std::vector<std::string>& WiredHandlers() const { return wired_; }

 protected:
  // Builds the window and its controls from design data (a GtkBuilder file) held as a
  // resource or given as text. Throws Exception when it cannot be read or has no window.
  explicit TForm(const FromResource& design);
  explicit TForm(const FromText& design);
  void RegisterHandler(const std::string& name, TNotifyEvent handler);
  // Connects every handler the design data names; throws Exception for a name that was
  // not registered. Until then no handler runs.
  void WireHandlers();
  // Frees the controls and the window; handlers no longer run. Safe to call twice.
  void DestroyComponents();

 private:
  void Build(const std::string& source);
  [[noreturn]] void ComponentNotFound(const std::string& name) const;
  struct Wiring;
  friend struct Wiring;
  void Invoke(const std::string& handler, TvxObject* sender);

  std::unique_ptr<Glib::RefPtr<Gtk::Builder>> builder_;
  Gtk::Window* window_ = nullptr;
  std::map<std::string, TNotifyEvent> handlers_;
  std::map<std::string, std::unique_ptr<TvxObject>> components_;
  std::vector<std::string> wired_;
  std::string loadError_;
  bool alive_ = false;
};

}  // namespace pictorra

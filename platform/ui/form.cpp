/*
 * Turns GtkBuilder design data into a window, control wrappers for its named widgets, and signals
 * that find their handlers by name. The constructors run Build; WireHandlers follows once the
 * derived form has registered its handlers, and only then do events get through. A connected
 * signal holds a Wiring closure, which calls Invoke, and Invoke drops the call while alive_ is
 * false. Tear-down clears that flag before it frees anything.
 */
#include "platform/ui/form.h"

#include <gtkmm.h>

#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"

namespace pictorra {

namespace {

// The order of the tests matters. Any child of an overlay other than its main one becomes a layer,
// whatever its type. GTK's type checks also accept derived types, and a check button is a button,
// so it is tested first or it would become a speed button. A window, GL area or overlay that gets
// to the end has no wrapper and is reached through FindWidget.
std::unique_ptr<TvxObject> MakeControl(GtkWidget* w) {
  GtkWidget* parent = gtk_widget_get_parent(w);
  if (parent && GTK_IS_OVERLAY(parent) && gtk_bin_get_child(GTK_BIN(parent)) != w)
    return std::make_unique<TvxLayer>(Glib::wrap(w));
  if (GTK_IS_SCALE(w)) return std::make_unique<TvxTrackBar>(Glib::wrap(GTK_SCALE(w)));
  if (GTK_IS_CHECK_BUTTON(w)) return std::make_unique<TvxCheckBox>(Glib::wrap(GTK_CHECK_BUTTON(w)));
  if (GTK_IS_LIST_BOX(w)) return std::make_unique<TvxListBox>(Glib::wrap(GTK_LIST_BOX(w)));
  if (GTK_IS_BUTTON(w)) return std::make_unique<TvxSpeedButton>(Glib::wrap(GTK_BUTTON(w)));
  if (GTK_IS_COMBO_BOX_TEXT(w)) return std::make_unique<TvxPopupBox>(Glib::wrap(GTK_COMBO_BOX_TEXT(w)));
  if (GTK_IS_IMAGE(w)) return std::make_unique<TvxImage>(Glib::wrap(GTK_IMAGE(w)));
  if (GTK_IS_DRAWING_AREA(w)) return std::make_unique<TvxRectangle>(Glib::wrap(GTK_DRAWING_AREA(w)));
  if (GTK_IS_LABEL(w) || GTK_IS_FRAME(w) || GTK_IS_EVENT_BOX(w)) return std::make_unique<TvxLabel>(Glib::wrap(w));
  if (GTK_IS_WINDOW(w) || GTK_IS_GL_AREA(w) || GTK_IS_OVERLAY(w)) return nullptr;
  return std::make_unique<TvxControl>(Glib::wrap(w));
}

gboolean PlaceLayer(GtkOverlay*, GtkWidget* child, GdkRectangle* rect, gpointer) {
  auto* layer = dynamic_cast<TvxLayer*>(TvxObject::Of(G_OBJECT(child)));
  // FALSE leaves the placement to the overlay, which then uses the widget's own alignment and
  // margins.
  if (!layer || !layer->HasPosition()) return FALSE;
  GtkRequisition natural;
  gtk_widget_get_preferred_size(child, nullptr, &natural);
  TvxPosition p = layer->Position();
  // Position is the centre while GTK wants the top left corner: a layer of 80 by 40 at (200, 100)
  // is placed at (160, 80).
  rect->x = static_cast<int>(p.X - natural.width / 2.0f);
  rect->y = static_cast<int>(p.Y - natural.height / 2.0f);
  rect->width = natural.width;
  rect->height = natural.height;
  return TRUE;
}

}  // namespace

// A signal of the design data connected to a handler by name.
struct TForm::Wiring {
  // Must stay the first member: GLib allocates the whole Wiring as a closure, and the code casts
  // between the two pointers.
  GClosure closure;
  TForm* form;
  // A pointer, because GLib allocates this struct without running constructors, so a string member
  // would never be constructed. Finalize deletes it when the closure dies.
  std::string* handler;

  static void Marshal(GClosure* closure, GValue* result, guint n, const GValue* params, gpointer, gpointer) {
    auto* self = reinterpret_cast<Wiring*>(closure);
    GObject* sender = n > 0 && G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
    TForm* form = self->form;
    std::string name = *self->handler;
    CallHandler([&] { form->Invoke(name, TvxObject::Of(sender)); });
    // Event signals go on to the widget's own handling.
    if (result && G_VALUE_HOLDS_BOOLEAN(result)) g_value_set_boolean(result, FALSE);
  }
  static void Finalize(gpointer, GClosure* closure) { delete reinterpret_cast<Wiring*>(closure)->handler; }

  static void Connect(GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*,
                      GConnectFlags flags, gpointer data) {
    auto* form = static_cast<TForm*>(data);
    // Checked while connecting, because Invoke ignores an unknown name and a misspelt handler
    // would otherwise go unnoticed.
    if (!form->handlers_.count(handler)) {
      // No throwing through the toolkit's C frames: LoadFromResource reports it.
      if (form->loadError_.empty())
        form->loadError_ = std::string("The form has no handler \"") + handler + "\" for \"" + signal + "\"";
      return;
    }
    GClosure* closure = g_closure_new_simple(sizeof(Wiring), nullptr);
    auto* self = reinterpret_cast<Wiring*>(closure);
    self->form = form;
    self->handler = new std::string(handler);
    g_closure_set_marshal(closure, &Marshal);
    g_closure_add_finalize_notifier(closure, nullptr, &Finalize);
    g_signal_connect_closure(object, signal, closure, (flags & G_CONNECT_AFTER) != 0);
    form->wired_.push_back(handler);
  }
};

TForm::TForm(const FromResource& design) {
  Glib::RefPtr<Gtk::Builder> builder;
  try {
    builder = Gtk::Builder::create_from_resource(design.path);
  } catch (const Glib::Error& e) {
    throw Exception("Cannot load the form \"" + design.path + "\": " + e.what());
  }
  // Held through a pointer because the header merely declares RefPtr and Builder. The builder is
  // kept after loading, since WireHandlers and FindWidget still need it.
  builder_ = std::make_unique<Glib::RefPtr<Gtk::Builder>>(builder);
  Build(design.path);
}

TForm::TForm(const FromText& design) {
  Glib::RefPtr<Gtk::Builder> builder;
  try {
    builder = Gtk::Builder::create_from_string(design.xml);
  } catch (const Glib::Error& e) {
    throw Exception(std::string("Cannot load the form: ") + e.what());
  }
  builder_ = std::make_unique<Glib::RefPtr<Gtk::Builder>>(builder);
  Build("design text");
}

TForm::~TForm() { DestroyComponents(); }

void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) { handlers_[name] = std::move(handler); }

void TForm::Invoke(const std::string& handler, TvxObject* sender) {
  // Signals can also fire while the form is being wired or its widgets are being freed; they must
  // not reach handlers of a half-built or half-destroyed form.
  if (!alive_) return;
  auto it = handlers_.find(handler);
  if (it != handlers_.end() && it->second) it->second(sender);
}

void TForm::Build(const std::string& source) {
  Glib::RefPtr<Gtk::Builder> builder = *builder_;

  GSList* objects = gtk_builder_get_objects(builder->gobj());
  for (GSList* it = objects; it; it = it->next) {
    GObject* object = G_OBJECT(it->data);
    // A window that is transient for another counts as secondary; the first one without such a
    // parent becomes the form's window.
    if (GTK_IS_WINDOW(object) && !window_ && !gtk_window_get_transient_for(GTK_WINDOW(object)))
      window_ = Glib::wrap(GTK_WINDOW(object));
  }
  if (!window_) {
    g_slist_free(objects);
    builder_.reset();
    throw Exception("The form \"" + source + "\" has no window");
  }
  for (GSList* it = objects; it; it = it->next) {
    GObject* object = G_OBJECT(it->data);
    if (!GTK_IS_WIDGET(object)) continue;
    const char* id = gtk_buildable_get_name(GTK_BUILDABLE(object));
    // GtkBuilder makes up ids with this prefix for objects the design leaves unnamed. Skipping
    // them also skips the overlay hookup below, so an overlay needs an id of its own for its
    // layers to follow their Position.
    if (!id || g_str_has_prefix(id, "___")) continue;
    if (auto control = MakeControl(GTK_WIDGET(object))) components_[id] = std::move(control);
    // Layers with a position of their own are centred on it; the rest keep their alignment.
    if (GTK_IS_OVERLAY(object)) g_signal_connect(object, "get-child-position", G_CALLBACK(&PlaceLayer), nullptr);
  }
  g_slist_free(objects);
}

void TForm::WireHandlers() {
  gtk_builder_connect_signals_full((*builder_)->gobj(), &Wiring::Connect, this);
  // Thrown here, back in C++ code, after the builder has returned. alive_ is still false then, so
  // signals that were already connected run no handler.
  if (!loadError_.empty()) throw Exception(loadError_);
  alive_ = true;
}

void TForm::DestroyComponents() {
  alive_ = false;
  // The wrappers point at widgets of the window, so they go while those widgets still exist.
  // Clearing an empty map and deleting nullptr do nothing, which lets the destructor run this
  // after an earlier call.
  components_.clear();
  delete window_;  // a top-level window of design data is ours to free
  window_ = nullptr;
  builder_.reset();
}

TvxObject* TForm::FindComponent(const std::string& name) const {
  auto it = components_.find(name);
  return it == components_.end() ? nullptr : it->second.get();
}

// Also finds widgets that have no wrapper, such as the GL area. Returns nullptr once
// DestroyComponents has released the builder.
Gtk::Widget* TForm::FindWidget(const std::string& name) const {
  if (!builder_) return nullptr;
  GObject* object = gtk_builder_get_object((*builder_)->gobj(), name.c_str());
  return object && GTK_IS_WIDGET(object) ? Glib::wrap(GTK_WIDGET(object)) : nullptr;
}

void TForm::ComponentNotFound(const std::string& name) const {
  // Find has no return after this call, so it must throw. It is also reached when the component
  // exists but has another type.
  throw Exception("Component \"" + name + "\" not found");
}

int TForm::ClientWidth() const { return window_->get_allocated_width(); }

int TForm::ClientHeight() const { return window_->get_allocated_height(); }

void TForm::Show() { window_->show(); }

void TForm::Close() { window_->close(); }

}  // namespace pictorra

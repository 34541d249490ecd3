#include "platform/ui/controls.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/dx/animation.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"
#include "platform/vx/color.h"

namespace pictorra {

namespace {

const char* const kWrapperKey = "pictorra-vx-object";

// An unset event is skipped. An exception from a set one is dealt with inside CallHandler, so the
// signal code that called Fire carries on afterwards.
void Fire(const std::function<void(TvxObject*)>& event, TvxObject* sender) {
  if (event) CallHandler([&] { event(sender); });
}

}  // namespace

// --- TvxObject

TvxObject::TvxObject(Gtk::Widget* widget, bool owned) : widget_(widget), owned_(owned) {
  g_object_set_data(G_OBJECT(widget_->gobj()), kWrapperKey, this);
}

TvxObject::~TvxObject() {
  children_.clear();  // children first: their widgets live inside ours
  // A widget that is not owned can outlive this object. With the key cleared, Of answers null for
  // it instead of a dangling pointer, and this must happen before the widget is deleted.
  g_object_set_data(G_OBJECT(widget_->gobj()), kWrapperKey, nullptr);
  if (owned_) delete widget_;  // an unmanaged gtkmm widget destroys its GTK widget
}

std::string TvxObject::Name() const {
  const char* id = gtk_buildable_get_name(GTK_BUILDABLE(widget_->gobj()));
  return id ? id : "";
}

bool TvxObject::Visible() const { return widget_->get_visible(); }

void TvxObject::SetVisible(bool visible) { widget_->set_visible(visible); }

void TvxObject::SetWidth(int width) {
  int w, h;
  // GTK sets both sizes in one call, so the present height is read and passed back. A height of
  // -1, meaning no request, stays -1.
  widget_->get_size_request(w, h);
  widget_->set_size_request(width, h);
}

void TvxObject::SetHeight(int height) {
  int w, h;
  widget_->get_size_request(w, h);
  widget_->set_size_request(w, height);
}

void TvxObject::SetMargins(const TvxBounds& m) {
  widget_->set_margin_start(m.Left);
  widget_->set_margin_top(m.Top);
  widget_->set_margin_end(m.Right);
  widget_->set_margin_bottom(m.Bottom);
}

void TvxObject::SetStyleLookup(const std::string& style) { widget_->get_style_context()->add_class(style); }

void TvxObject::SetHitTest(bool hitTest) {
  if (hitTest) return;
  // Labels and drawing areas take no clicks unless asked, so a parent button or row gets them.
  widget_->set_events(widget_->get_events() & ~(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK));
  // A widget with a window of its own (a swatch) would still lie over the input window of
  // the button around it when it is realized after the button, as in a row added to a list
  // already on screen: pointer events go through it instead.
  if (!widget_->get_has_window()) return;
  auto passThrough = [w = widget_] { w->get_window()->set_pass_through(true); };
  if (widget_->get_realized()) passThrough();
  // Realizing creates the widget's window, so the setting has to be applied again each time that
  // happens.
  widget_->signal_realize().connect(passThrough);
}

Gtk::Container* TvxObject::ChildContainer() { return dynamic_cast<Gtk::Container*>(widget_); }

void TvxObject::Place(TvxObject& child) {
  Gtk::Container* container = ChildContainer();
  if (!container) return;
  Gtk::Widget& w = child.Widget();
  if (auto* box = dynamic_cast<Gtk::Box*>(container)) {
    // Align picks the end of the box, while the box's own orientation picks the axis, so vaRight
    // and vaBottom are handled alike. Of several children packed at the end, the first sits
    // outermost and later ones go further in.
    switch (child.Align) {
      case TvxAlign::vaRight:
      case TvxAlign::vaBottom:
        box->pack_end(w, Gtk::PACK_SHRINK);
        break;
      case TvxAlign::vaClient:
        box->pack_start(w, Gtk::PACK_EXPAND_WIDGET);
        break;
      default:
        box->pack_start(w, Gtk::PACK_SHRINK);
        break;
    }
  } else {
    container->add(w);
  }
  w.show();
}

// Gives null for a null object and also for a GTK object that has no wrapper, so callers must test
// the result.
TvxObject* TvxObject::Of(GObject* object) {
  return object ? static_cast<TvxObject*>(g_object_get_data(object, kWrapperKey)) : nullptr;
}

TvxObject* TvxObject::Of(Gtk::Widget& widget) { return Of(G_OBJECT(widget.gobj())); }

// --- TvxTrackBar

TvxTrackBar::TvxTrackBar(Gtk::Scale* scale) : TvxObject(scale, false), scale_(*scale) {
  scale_.signal_change_value().connect(
      [this](Gtk::ScrollType, double value) {
        // OnChange is not fired from here: setting the snapped value makes the scale emit
        // value-changed, and the handler below decides whether to tell it now or at release.
        SetValue(static_cast<float>(value));
        return true;  // the snapped value is set; the raw one is dropped
      },
      false);
  scale_.signal_value_changed().connect([this] {
    // With Tracking off, a drag through several values is merely noted here, and the release
    // handler fires OnChange once. Changes made by keyboard or code outside a drag are told at
    // once.
    if (dragging_ && !Tracking) {
      changedInDrag_ = true;
      return;
    }
    Fire(OnChange, this);
  });
  scale_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  scale_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        dragging_ = true;
        changedInDrag_ = false;
        // Returning false lets the scale handle the press itself; otherwise the slider could not
        // be dragged.
        return false;
      },
      false);
  scale_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        dragging_ = false;
        if (changedInDrag_ && !Tracking) Fire(OnChange, this);
        changedInDrag_ = false;
        return false;
      },
      false);
}

float TvxTrackBar::Min() const { return static_cast<float>(scale_.get_adjustment()->get_lower()); }
float TvxTrackBar::Max() const { return static_cast<float>(scale_.get_adjustment()->get_upper()); }
void TvxTrackBar::SetMin(float min) { scale_.get_adjustment()->set_lower(min); }
void TvxTrackBar::SetMax(float max) { scale_.get_adjustment()->set_upper(max); }
float TvxTrackBar::Value() const { return static_cast<float>(scale_.get_value()); }

float TvxTrackBar::Snap(float value) const {
  // Steps are counted from zero, not from Min, and the clamp comes last, so an end of the range
  // need not be a multiple. With frequency 5 and a range of 2 to 18, 17.6 rounds to 20 and ends as
  // 18. A frequency of 0 turns snapping off.
  if (frequency_ != 0) value = std::round(value / frequency_) * frequency_;
  return std::clamp(value, Min(), Max());
}

void TvxTrackBar::SetValue(float value) {
  // The adjustment reports a change only when the value really differs.
  scale_.set_value(Snap(value));
}

// --- TvxCheckBox

TvxCheckBox::TvxCheckBox() : TvxObject(new Gtk::CheckButton(), true), check_(static_cast<Gtk::CheckButton&>(Widget())) {
  Connect();
}

TvxCheckBox::TvxCheckBox(Gtk::CheckButton* check) : TvxObject(check, false), check_(*check) { Connect(); }

void TvxCheckBox::Connect() {
  check_.signal_toggled().connect([this] { Fire(OnChange, this); });
}

bool TvxCheckBox::IsChecked() const { return check_.get_active(); }

// A state that differs emits toggled, so OnChange fires for changes made in code as well as by the
// user; setting the same state is silent.
void TvxCheckBox::SetIsChecked(bool checked) { check_.set_active(checked); }

// --- TvxListBoxRow

TvxListBoxRow::TvxListBoxRow() : TvxObject(new Gtk::ListBoxRow(), true), box_(new Gtk::Box()) {
  auto& row = static_cast<Gtk::ListBoxRow&>(Widget());
  // Gtk::manage gives the box to the row widget, which deletes it; box_ is a plain pointer and
  // must not be deleted here.
  row.add(*Gtk::manage(box_));
  box_->show();
}

// A list box row can hold just one child, so controls placed on the row go into its inner box,
// where there is room for several.
Gtk::Container* TvxListBoxRow::ChildContainer() { return box_; }

// --- TvxListBox
//
// The toolkit's list box holds a spacer row as tall as the items above the view, the rows
// that show the items in view, and a spacer for the items below: the list is as tall as one
// row per item would make it, so it scrolls as such a list would, but it never holds more
// than a screenful of widgets, each of which costs tens of kilobytes and some time to style.

struct TvxListBox::Impl {
  std::unique_ptr<Gtk::ListBoxRow> above{new Gtk::ListBoxRow()}, below{new Gtk::ListBoxRow()};
  Glib::RefPtr<Gtk::Adjustment> adjustment;
  sigc::connection valueChanged, changed, layoutSoon;
  gulong selectedHandler = 0, cursorHandler = 0;
  int shown = 0;              // rows showing an item: the first Shown of the rows
  double wantedValue = -1;    // a scroll position the list is not tall enough for yet
  bool settingValue = false;  // the list moves the adjustment itself
  bool holdScroll = false;    // the list puts back a scroll it did not ask for
};

namespace {
void SetSpacer(Gtk::ListBoxRow& spacer, int height) {
  spacer.set_size_request(-1, height);
  spacer.set_visible(height > 0);
}
}  // namespace

TvxListBox::TvxListBox(Gtk::ListBox* list) : TvxObject(list, false), list_(*list), impl_(std::make_unique<Impl>()) {
  list_.set_selection_mode(Gtk::SELECTION_SINGLE);
  for (Gtk::ListBoxRow* spacer : {impl_->above.get(), impl_->below.get()}) {
    spacer->set_selectable(false);
    spacer->set_activatable(false);
    spacer->set_can_focus(false);
    // The upper spacer gets position 0 and the lower one 1. Layout later inserts the item rows
    // between them, from position 1 on, so this order must hold.
    list_.append(*spacer);
  }
  // Connected before the design data's handlers, so that a change the list makes itself
  // can stop there.
  impl_->selectedHandler = g_signal_connect(
      list_.gobj(), "row-selected", G_CALLBACK(+[](GtkListBox* box, GtkListBoxRow* row, gpointer self) {
        auto& list = *static_cast<TvxListBox*>(self);
        auto* shown = row ? dynamic_cast<TvxListBoxRow*>(TvxObject::Of(G_OBJECT(row))) : nullptr;
        // Stops the signal for every later handler too when the list itself is moving the
        // selection, or when the row shows no item, as with a spacer. A null row is let through
        // and means that nothing is selected.
        if (list.quiet_ > 0 || (row && (!shown || !shown->item_))) {
          g_signal_stop_emission_by_name(box, "row-selected");
          return;
        }
        list.selected_ = shown ? shown->item_->Index() : -1;
        Fire(list.OnChange, &list);
      }),
      this);
  impl_->cursorHandler = g_signal_connect(
      list_.gobj(), "move-cursor", G_CALLBACK(+[](GtkListBox* box, GtkMovementStep step, gint count, gpointer self) {
        // GTK's own handler would step through the row widgets, which exist for just a part of the
        // items. MoveCursor works on item indexes instead, so the keys reach entries that have no
        // row yet.
        g_signal_stop_emission_by_name(box, "move-cursor");
        static_cast<TvxListBox*>(self)->MoveCursor(int(step), count);
      }),
      this);
}

TvxListBox::~TvxListBox() {
  OnChange = nullptr;
  g_signal_handler_disconnect(list_.gobj(), impl_->selectedHandler);
  g_signal_handler_disconnect(list_.gobj(), impl_->cursorHandler);
  // The adjustment can outlive the list, and removing rows may change it, so its signals are cut
  // before the rows go. Otherwise Layout could run on a half-destroyed list.
  impl_->valueChanged.disconnect();
  impl_->changed.disconnect();
  impl_->layoutSoon.disconnect();
  ++quiet_;
  // Rows hold plain pointers to items and so go first.
  rows_.clear();
  items_.clear();
}

TvxListBoxItem* TvxListBox::ListItem(int index) const {
  return index < 0 || index >= Count() ? nullptr : items_[size_t(index)].get();
}

TvxListBoxItem* TvxListBox::AddItem(TDataLink dataObject) {
  items_.push_back(std::make_unique<TvxListBoxItem>(dataObject, Count()));
  // Rows are laid out once for a whole batch of items, before the list is drawn.
  if (!impl_->layoutSoon.connected())
    impl_->layoutSoon = Glib::signal_idle().connect(
        [this] {
          Layout();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  return items_.back().get();
}

void TvxListBox::Clear() {
  // Deselecting comes first, so that handlers told of the change can still read the items.
  SetItemIndex(-1);
  // The rows are kept for reuse, but their items are about to be destroyed, so the pointers are
  // cleared before that.
  for (auto& row : rows_) row->item_ = nullptr;
  items_.clear();
  impl_->wantedValue = 0;
  Layout();
}

void TvxListBox::SetItemIndex(int index) {
  // An index out of range means no selection. Asking for the present selection again returns below
  // without an event.
  if (index < 0 || index >= Count()) index = -1;
  if (index == selected_) return;
  // Set before scrolling, because the Layout inside ScrollTo selects the row that matches
  // selected_.
  selected_ = index;
  if (index >= 0)
    ScrollTo(index);
  else
    SelectRowSilently();
  // The change is told once, through the list's own signal, to every handler of it.
  GtkListBoxRow* row = index >= 0 ? static_cast<Gtk::ListBoxRow&>(rows_[size_t(index - first_)]->Widget()).gobj()
                                  : nullptr;
  // The row was selected with the signal held back, so it is emitted by hand here. The list's own
  // handler then fires OnChange, and handlers from the design data hear of it too.
  g_signal_emit_by_name(list_.gobj(), "row-selected", row);
}

TvxListBoxRow& TvxListBox::RowOf(int index) {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  // Scrolling makes sure that the item has a row: with first_ at 40, item 42 is rows_[2]. The row
  // is reused for other items, so the reference stands for this one just until the next scroll or
  // layout.
  ScrollTo(index);
  return *rows_[size_t(index - first_)];
}

// Fills the rows in view again through OnShowRow. Neither the row height nor the scroll position
// is worked out anew.
void TvxListBox::Refresh() { ShowRows(); }

void TvxListBox::ScrollTo(int index) {
  // Brings the row height, the adjustment and first_ up to date, as all the sums below depend on
  // them. The height stays 0 while there are no items.
  Layout();
  if (rowHeight_ <= 0) return;
  const double page = impl_->adjustment ? impl_->adjustment->get_page_size() : 0;
  // Moves the view no further than needed. With rows of 20, a page of 100 and the view at 40, item
  // 1 (top 20) moves it to 20, item 7 (bottom 160) moves it to 60, and item 3 leaves it alone.
  const double top = double(index) * rowHeight_;
  // A pending position counts as the present one, so a second call made before GTK has resized the
  // list builds on the first.
  const double value = impl_->wantedValue >= 0 ? impl_->wantedValue
                       : impl_->adjustment      ? impl_->adjustment->get_value()
                                                : 0;
  double wanted = value;
  if (page <= 0) {
    // Not laid out yet: the item at the top, unless it has a row already.
    if (index < first_ || index >= first_ + impl_->shown) wanted = top;
  } else if (top < value) {
    wanted = top;
  } else if (top + rowHeight_ > value + page) {
    wanted = top + rowHeight_ - page;
  }
  if (wanted == value) return;
  impl_->wantedValue = std::max(0.0, wanted);
  Layout();
}

void TvxListBox::Layout() {
  impl_->layoutSoon.disconnect();
  Impl& m = *impl_;
  if (!m.adjustment) {
    if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(list_.get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
      m.adjustment = scrolled->get_vadjustment();
      m.valueChanged = m.adjustment->signal_value_changed().connect([this] {
        if (impl_->holdScroll) return;
        if (!impl_->settingValue) impl_->wantedValue = -1;  // the user scrolled
        Layout();
      });
      m.changed = m.adjustment->signal_changed().connect([this] { Layout(); });
    }
  }
  const int count = Count();
  if (count > 0 && rows_.empty()) {
    auto row = std::make_unique<TvxListBoxRow>();
    if (OnBuildRow) OnBuildRow(*row);
    list_.insert(row->Widget(), 1);
    rows_.push_back(std::move(row));
  }
  if (count > 0 && rowHeight_ <= 0) {
    // Every row holds the same controls: the first, showing an item, gives the height.
    rows_[0]->item_ = items_[0].get();
    if (OnShowRow) OnShowRow(*rows_[0]);
    rows_[0]->Widget().show();
    int minimum = 0, natural = 0;
    rows_[0]->Widget().get_preferred_height(minimum, natural);
    rowHeight_ = std::max(1, natural);
  }
  const double page = m.adjustment ? m.adjustment->get_page_size() : 0;
  const int fit = rowHeight_ > 0 && page > 0 ? int(std::ceil(page / rowHeight_)) + 1 : 1;
  const int shown = std::min(count, fit);
  while (int(rows_.size()) < shown) {
    auto row = std::make_unique<TvxListBoxRow>();
    if (OnBuildRow) OnBuildRow(*row);
    list_.insert(row->Widget(), int(rows_.size()) + 1);
    rows_.push_back(std::move(row));
  }
  // A wanted position beyond the list's present size is taken as soon as the toolkit has
  // made the list tall enough.
  if (m.wantedValue >= 0 && m.adjustment) {
    m.settingValue = true;
    m.adjustment->set_value(m.wantedValue);
    m.settingValue = false;
    if (std::abs(m.adjustment->get_value() - m.wantedValue) < 0.5) m.wantedValue = -1;
  }
  const double value = m.wantedValue >= 0 ? m.wantedValue : m.adjustment ? m.adjustment->get_value() : 0;
  const int first = std::clamp(rowHeight_ > 0 ? int(value / rowHeight_) : 0, 0, std::max(0, count - shown));
  SetSpacer(*m.above, first * rowHeight_);
  SetSpacer(*m.below, (count - first - shown) * rowHeight_);
  const bool moved = first != first_ || shown != m.shown;
  first_ = first;
  m.shown = shown;
  if (moved) ShowRows();
  SelectRowSilently();
}

namespace {

// Where the keyboard is below Root, as the child positions that lead to the control that
// has it (or holds it, for a toolkit part inside a control); false when it is elsewhere.
bool FocusPath(TvxObject& root, Gtk::Widget& focus, std::vector<size_t>& path) {
  if (&focus != &root.Widget() && !focus.is_ancestor(root.Widget())) return false;
  for (size_t i = 0; i < root.ChildrenCount(); ++i)
    if (FocusPath(*root.Child(i), focus, path)) {
      path.insert(path.begin(), i);
      break;
    }
  return true;
}

}  // namespace

void TvxListBox::ShowRows() {
  // The keyboard stays with its item, not with the row: a row given another item must not
  // take a key meant for the one it showed (Space on a colour button recolours its mesh).
  auto* window = dynamic_cast<Gtk::Window*>(list_.get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  int focusItem = -1;
  std::vector<size_t> focusPath;
  for (auto& row : rows_)
    if (focus && row->item_ && FocusPath(*row, *focus, focusPath)) {
      focusItem = row->item_->Index();
      break;
    }
  for (size_t i = 0; i < rows_.size(); ++i) {
    TvxListBoxRow& row = *rows_[i];
    const int index = first_ + int(i);
    if (int(i) < impl_->shown && index < Count()) {
      row.item_ = items_[size_t(index)].get();
      if (OnShowRow) OnShowRow(row);
      row.Widget().show();
    } else {
      row.item_ = nullptr;
      row.Widget().hide();
    }
  }
  if (focusItem < 0) return;
  if (focusItem >= first_ && focusItem < first_ + impl_->shown) {
    TvxObject* control = rows_[size_t(focusItem - first_)].get();
    for (size_t i : focusPath) control = control->Child(i);
    FocusInView(control->Widget());
  } else {
    // Scrolled out of view: the keyboard leaves the list.
    window->unset_focus();
  }
}

void TvxListBox::SelectRowSilently() {
  Gtk::ListBoxRow* wanted = nullptr;
  // A row widget shows different items as the list scrolls, so GTK's selection has to follow the
  // item. With first_ at 10 and 5 shown, item 12 is rows_[2]; scrolled out of view, it leaves no
  // row selected while selected_ keeps 12.
  if (selected_ >= first_ && selected_ < first_ + impl_->shown)
    wanted = &static_cast<Gtk::ListBoxRow&>(rows_[size_t(selected_ - first_)]->Widget());
  if (wanted == list_.get_selected_row()) return;
  // While this count is above 0 the row-selected handler stops the signal, so handlers do not take
  // a scroll for a new choice.
  ++quiet_;
  if (wanted)
    list_.select_row(*wanted);
  else
    list_.unselect_all();
  --quiet_;
}

void TvxListBox::MoveCursor(int step, int count) {
  if (Count() == 0) return;
  int current = selected_;
  if (Gtk::Widget* child = list_.get_focus_child())
    if (auto* focus = dynamic_cast<TvxListBoxRow*>(TvxObject::Of(*child)))
      if (focus->item_) current = focus->item_->Index();
  const double page = impl_->adjustment ? impl_->adjustment->get_page_size() : 0;
  const int pageRows = rowHeight_ > 0 ? std::max(1, int(page / rowHeight_) - 1) : 1;
  int target = current;
  switch (GtkMovementStep(step)) {
    case GTK_MOVEMENT_BUFFER_ENDS:
      target = count < 0 ? 0 : Count() - 1;
      break;
    case GTK_MOVEMENT_PAGES:
      target = current + count * pageRows;
      break;
    default:
      target = current < 0 ? (count > 0 ? 0 : Count() - 1) : current + count;
      break;
  }
  target = std::clamp(target, 0, Count() - 1);
  SetItemIndex(target);
  FocusInView(RowOf(target).Widget());
}

void TvxListBox::FocusInView(Gtk::Widget& widget) {
  // The list has put the row in view. The toolkit would scroll to it again, by the place
  // the row had before the list gave it its item: that scroll is put back.
  Impl& m = *impl_;
  const double at = m.adjustment ? m.adjustment->get_value() : 0;
  m.holdScroll = true;
  widget.grab_focus();
  if (m.adjustment && m.adjustment->get_value() != at) m.adjustment->set_value(at);
  m.holdScroll = false;
}

// --- TvxSpeedButton

TvxSpeedButton::TvxSpeedButton() : TvxObject(new Gtk::Button(), true), button_(static_cast<Gtk::Button&>(Widget())) {
  Connect();
}

TvxSpeedButton::TvxSpeedButton(Gtk::Button* button) : TvxObject(button, false), button_(*button) { Connect(); }

void TvxSpeedButton::Connect() {
  button_.signal_clicked().connect([this] { Fire(OnClick, this); });
}

void TvxSpeedButton::Click() { button_.clicked(); }

// Merely asking for the container empties the button, so call this just to add a child. Of two
// children placed in turn, the second remains.
Gtk::Container* TvxSpeedButton::ChildContainer() {
  // A button holds one child: the new one replaces its caption.
  if (button_.get_child()) button_.remove();
  return &button_;
}

// --- TvxRectangle

TvxRectangle::TvxRectangle() : TvxObject(new Gtk::DrawingArea(), true), area_(static_cast<Gtk::DrawingArea&>(Widget())) {
  Connect();
}

TvxRectangle::TvxRectangle(Gtk::DrawingArea* area) : TvxObject(area, false), area_(*area) { Connect(); }

void TvxRectangle::Connect() {
  area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = area_.get_allocated_width(), h = area_.get_allocated_height();
    // Each radius is limited to half the side, so that opposite corners cannot overlap: at a width
    // of 10, an xRadius_ of 8 becomes 5.
    double rx = std::min<double>(xRadius_, w / 2), ry = std::min<double>(yRadius_, h / 2);
    cr->save();
    if (rx > 0 && ry > 0) {
      cr->translate(0, 0);
      cr->move_to(rx, 0);
      cr->line_to(w - rx, 0);
      // Each corner is a quarter of a unit circle, scaled to rx by ry to allow elliptical corners.
      // The restore after it undoes the scaling but keeps the path, so the outline is later drawn
      // with an even line width.
      cr->save();
      cr->translate(w - rx, ry);
      cr->scale(rx, ry);
      cr->arc(0, 0, 1, -M_PI / 2, 0);
      cr->restore();
      cr->line_to(w, h - ry);
      cr->save();
      cr->translate(w - rx, h - ry);
      cr->scale(rx, ry);
      cr->arc(0, 0, 1, 0, M_PI / 2);
      cr->restore();
      cr->line_to(rx, h);
      cr->save();
      cr->translate(rx, h - ry);
      cr->scale(rx, ry);
      cr->arc(0, 0, 1, M_PI / 2, M_PI);
      cr->restore();
      cr->line_to(0, ry);
      cr->save();
      cr->translate(rx, ry);
      cr->scale(rx, ry);
      cr->arc(0, 0, 1, M_PI, 3 * M_PI / 2);
      cr->restore();
      cr->close_path();
    } else {
      cr->rectangle(0, 0, w, h);
    }
    cr->set_source_rgba(RedOf(fill_) / 255.0, GreenOf(fill_) / 255.0, BlueOf(fill_) / 255.0, AlphaOf(fill_) / 255.0);
    // Keeps the path, which the stroke below uses again for the edge.
    cr->fill_preserve();
    // A faint edge keeps light colours visible on a light button.
    cr->set_source_rgba(0, 0, 0, 0.35);
    cr->set_line_width(1);
    cr->stroke();
    cr->restore();
    return true;
  });
}

std::string TvxRectangle::Fill() const { return FormatColor(fill_); }

void TvxRectangle::SetFill(const std::string& colorText) {
  fill_ = ParseColor(colorText);
  area_.queue_draw();
}

void TvxRectangle::SetCorners(float xRadius, float yRadius) {
  xRadius_ = xRadius;
  yRadius_ = yRadius;
  area_.queue_draw();
}

// --- TvxText

TvxText::TvxText() : TvxObject(new Gtk::Label(), true), label_(static_cast<Gtk::Label&>(Widget())) {
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
}

std::string TvxText::Text() const { return label_.get_text(); }

void TvxText::SetText(const std::string& text) { label_.set_text(text); }

void TvxText::SetAlignNear() { label_.set_xalign(0); }

void TvxText::SetColor(const std::string& colorText) {
  uint32_t c = ParseColor(colorText);
  Gdk::RGBA rgba;
  rgba.set_rgba(RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
  label_.override_color(rgba);
}

// --- TvxLabel

namespace {
Gtk::Label* FindLabel(Gtk::Widget* widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(widget)) return label;
  // A frame is a container too, so it is tested first: its caption is wanted, not a label
  // somewhere in its content. A frame without a caption label gives null, and its content is not
  // searched.
  if (auto* frame = dynamic_cast<Gtk::Frame*>(widget)) return dynamic_cast<Gtk::Label*>(frame->get_label_widget());
  if (auto* container = dynamic_cast<Gtk::Container*>(widget))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Label* label = FindLabel(child)) return label;
  return nullptr;
}
}  // namespace

TvxLabel::TvxLabel(Gtk::Widget* widget) : TvxObject(widget, false), label_(FindLabel(widget)) {}

std::string TvxLabel::Text() const { return label_ ? label_->get_text() : ""; }

void TvxLabel::SetText(const std::string& text) {
  // Without a label under the widget, setting the text does nothing and Text gives "".
  if (label_) label_->set_text(text);
}

// --- TvxImage

TvxImage::TvxImage(Gtk::Image* image) : TvxObject(image, false), image_(*image) {}

void TvxImage::Repaint() {
  if (bitmap_.IsEmpty()) {
    image_.clear();
    return;
  }
  // The pixels may have been written directly, past cairo, which has to be told before the surface
  // is drawn again.
  cairo_surface_mark_dirty(bitmap_.Surface());
  // The image keeps its own reference; a new surface (after SetSize) or new pixels both show.
  gtk_image_set_from_surface(image_.gobj(), bitmap_.Surface());
  image_.queue_draw();
}

// --- TvxPopupBox

TvxPopupBox::TvxPopupBox(Gtk::ComboBoxText* combo) : TvxObject(combo, false), combo_(*combo) {
  combo_.signal_changed().connect([this] { Fire(OnChange, this); });
}

int TvxPopupBox::ItemIndex() const { return combo_.get_active_row_number(); }

// An index of -1 clears the choice. A change made here fires OnChange just as one by the user
// does.
void TvxPopupBox::SetItemIndex(int index) { combo_.set_active(index); }

std::vector<std::string> TvxPopupBox::Items() const {
  std::vector<std::string> items;
  auto model = combo_.get_model();
  for (auto& row : model->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    items.push_back(text);
  }
  return items;
}

void TvxPopupBox::AddItem(const std::string& text) { combo_.append(text); }

// --- TvxLayer

namespace {
// The place in this array is the property number that Get and Set work with, so Opacity has to
// stay at 3 and the order must match theirs.
const char* const kLayerProperties[] = {"Position.X", "Position.Y", "Position.Z", "Opacity"};
}  // namespace

TvxLayer::TvxLayer(Gtk::Widget* widget) : TvxObject(widget, false) {}

// The clock's callback holds a plain pointer to this layer, so its animations are stopped before
// the layer goes.
TvxLayer::~TvxLayer() { TdxAnimationClock::Stop(this); }

float TvxLayer::Get(int property) const {
  switch (property) {
    case 0:
      return position_.X;
    case 1:
      return position_.Y;
    case 2:
      return position_.Z;
    default:
      return Opacity();
  }
}

void TvxLayer::Set(int property, float value) {
  if (property == 3) return SetOpacity(value);
  TvxPosition p = position_;
  (property == 0 ? p.X : property == 1 ? p.Y : p.Z) = value;
  // Goes through SetPosition rather than writing the field, so that each animation step makes the
  // parent lay out again.
  SetPosition(p);
}

void TvxLayer::AnimateFloat(const std::string& property, float newValue, double duration) {
  const auto* end = std::end(kLayerProperties);
  const auto* found = std::find(std::begin(kLayerProperties), end, property);
  // An unknown name throws before anything is started; names are matched with their exact case.
  if (found == end) throw Exception("Cannot animate \"" + property + "\"");
  const int index = int(found - std::begin(kLayerProperties));
  // The start is the value the layer has now, so an animation begun partway through another takes
  // off from where the layer stands.
  TdxAnimationClock::Animate(this, property, Get(index), newValue, duration, [this, index](float value) {
    Set(index, value);
    return true;
  });
}

void TvxLayer::AnimateFloatWait(const std::string& property, float newValue, double duration) {
  AnimateFloat(property, newValue, duration);
  TdxAnimationClock::Wait(this, property);
}

bool TvxLayer::Animating() const { return TdxAnimationClock::Running(this); }

void TvxLayer::SetPosition(const TvxPosition& position) {
  // A resize handler may set the same place on every allocation: only a move relayouts.
  if (hasPosition_ && position.X == position_.X && position.Y == position_.Y && position.Z == position_.Z) return;
  position_ = position;
  // Lets the first position through even if it equals the initial one.
  hasPosition_ = true;
  // The parent does the placing, so it is the one asked to lay out. Without a parent the position
  // is just stored.
  if (Gtk::Widget* parent = Widget().get_parent()) parent->queue_resize();
}

int TvxLayer::Width() const {
  int w = Widget().get_allocated_width();
  // GTK reports a width of 1 before the first allocation, so anything up to 1 is taken as not laid
  // out yet and the natural width is used. Height does the same.
  if (w <= 1) {
    int minimum, natural;
    Widget().get_preferred_width(minimum, natural);
    w = natural;
  }
  return w;
}

int TvxLayer::Height() const {
  int h = Widget().get_allocated_height();
  if (h <= 1) {
    int minimum, natural;
    Widget().get_preferred_height(minimum, natural);
    h = natural;
  }
  return h;
}

float TvxLayer::Opacity() const { return static_cast<float>(Widget().get_opacity()); }

void TvxLayer::SetOpacity(float opacity) { Widget().set_opacity(opacity); }

}  // namespace pictorra

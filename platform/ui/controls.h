#pragma once
// The window's controls: thin wrappers over GTK widgets that add what the form code needs
// (names, data links, snapping sliders, list indices). A wrapper made by the form loader
// wraps a widget of the design data; one made in code owns its widget.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/data_link.h"
#include "platform/vx/bitmap.h"

typedef struct _GObject GObject;

namespace Gtk {
class Widget;
class Container;
class Scale;
class CheckButton;
class ListBox;
class ListBoxRow;
class Box;
class Button;
class Label;
class DrawingArea;
class Image;
class ComboBoxText;
}  // namespace Gtk

namespace pictorra {

enum class TvxAlign { vaNone, vaLeft, vaRight, vaTop, vaBottom, vaClient };

struct TvxBounds {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TvxObject {
 public:
  virtual ~TvxObject();
  TvxObject(const TvxObject&) = delete;
  TvxObject& operator=(const TvxObject&) = delete;

  Gtk::Widget& Widget() const { return *widget_; }
  std::string Name() const;
  // A link to another object, owned by neither side.
  TDataLink DataObject;

  bool Visible() const;
  void SetVisible(bool visible);
  void SetWidth(int width);
  void SetHeight(int height);
  // Where AddObject places this control in its parent.
  TvxAlign Align = TvxAlign::vaNone;
  // Space kept around the control inside its parent.
  void SetMargins(const TvxBounds& margins);
  // Adds a CSS class of the style sheet (the control's style).
  void SetStyleLookup(const std::string& style);
  // False lets clicks pass to the parent.
  void SetHitTest(bool hitTest);

  // Places a child into this control by the child's Align; this control owns it.
  template <class T>
  T* AddObject(std::unique_ptr<T> child) {
    T* raw = child.get();
    Place(*raw);
    children_.push_back(std::move(child));
    return raw;
  }
  size_t ChildrenCount() const { return children_.size(); }
  TvxObject* Child(size_t i) const { return children_[i].get(); }

  // The wrapper of a widget, or nullptr.
  static TvxObject* Of(GObject* object);
  static TvxObject* Of(Gtk::Widget& widget);

 protected:
  // owned: the widget was made for this wrapper and dies with it.
  TvxObject(Gtk::Widget* widget, bool owned);
  // The container that AddObject puts children in.
  virtual Gtk::Container* ChildContainer();

 private:
  void Place(TvxObject& child);
  Gtk::Widget* widget_;
  bool owned_;
  std::vector<std::unique_ptr<TvxObject>> children_;
};

// A control with no behaviour of its own (panels, boxes).
class TvxControl : public TvxObject {
 public:
  explicit TvxControl(Gtk::Widget* widget) : TvxObject(widget, false) {}
};

// A horizontal slider. A new value is snapped to the nearest multiple of Frequency (when it
// is not 0), then limited to Min..Max. OnChange follows every change of the value, made by
// the user or by the program; with Tracking off a drag reports only its end.
class TvxTrackBar : public TvxObject {
 public:
  explicit TvxTrackBar(Gtk::Scale* scale);
  float Min() const;
  float Max() const;
  void SetMin(float min);
  void SetMax(float max);
  float Frequency() const { return frequency_; }
  void SetFrequency(float frequency) { frequency_ = frequency; }
  float Value() const;
  void SetValue(float value);
  bool Tracking = true;
  std::function<void(TvxObject*)> OnChange;

 private:
  float Snap(float value) const;
  Gtk::Scale& scale_;
  float frequency_ = 0;
  bool dragging_ = false, changedInDrag_ = false;
};

class TvxCheckBox : public TvxObject {
 public:
  TvxCheckBox();
  explicit TvxCheckBox(Gtk::CheckButton* check);
  bool IsChecked() const;
  void SetIsChecked(bool checked);
  std::function<void(TvxObject*)> OnChange;

 private:
  void Connect();
  Gtk::CheckButton& check_;
};

// An item of a list box: the object it stands for and its place in the list.
class TvxListBoxItem {
 public:
  TvxListBoxItem(TDataLink dataObject, int index) : DataObject(dataObject), index_(index) {}
  TDataLink DataObject;  // a link, owned by neither side
  int Index() const { return index_; }

 private:
  int index_;
};

// A row on screen: its children sit side by side. It shows one item at a time; the list
// gives it another as it scrolls.
class TvxListBoxRow : public TvxObject {
 public:
  TvxListBoxRow();
  TvxListBoxItem* Item() const { return item_; }

 protected:
  Gtk::Container* ChildContainer() override;

 private:
  friend class TvxListBox;
  Gtk::Box* box_;
  TvxListBoxItem* item_ = nullptr;
};

// A list of items shown in rows of controls. Rows exist only for the items in view, however
// many items there are: OnBuildRow gives a new row its controls, once, and OnShowRow shows
// the row's Item in them, each time the row is given an item. The list scrolls, selects and
// moves the selection with the keys as one row per item would.
class TvxListBox : public TvxObject {
 public:
  // List: a GtkListBox inside a GtkScrolledWindow.
  explicit TvxListBox(Gtk::ListBox* list);
  ~TvxListBox() override;
  // -1 when no item is selected; setting it selects (or, with -1, unselects) and fires
  // OnChange when the selection changes.
  int ItemIndex() const { return selected_; }
  void SetItemIndex(int index);
  TvxListBoxItem* Selected() const { return ListItem(selected_); }
  int Count() const { return static_cast<int>(items_.size()); }
  // The item at Index, or nullptr.
  TvxListBoxItem* ListItem(int index) const;
  // Appends an item for DataObject; the list owns it.
  TvxListBoxItem* AddItem(TDataLink dataObject);
  // Frees every item.
  void Clear();
  std::function<void(TvxObject*)> OnChange;

  std::function<void(TvxListBoxRow& row)> OnBuildRow;
  std::function<void(TvxListBoxRow& row)> OnShowRow;
  // Scrolls the item into view and returns the row that shows it (laid out on screen once
  // the toolkit has allocated the list anew).
  TvxListBoxRow& RowOf(int index);
  // The rows made so far: about a screenful, however many items there are.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Shows every row's item anew, after a change to the items' objects.
  void Refresh();

 private:
  struct Impl;
  void Layout();
  void ShowRows();
  void SelectRowSilently();
  void ScrollTo(int index);
  void MoveCursor(int step, int count);
  // Gives a control in a row on screen the keyboard, without scrolling the list.
  void FocusInView(Gtk::Widget& widget);
  Gtk::ListBox& list_;
  std::vector<std::unique_ptr<TvxListBoxItem>> items_;
  std::vector<std::unique_ptr<TvxListBoxRow>> rows_;
  std::unique_ptr<Impl> impl_;
  int selected_ = -1;
  int first_ = 0;      // the item the first row shows
  int rowHeight_ = 0;  // of every row, measured on the first
  int quiet_ = 0;      // > 0 while the list itself changes the toolkit's selection
};

class TvxSpeedButton : public TvxObject {
 public:
  TvxSpeedButton();
  explicit TvxSpeedButton(Gtk::Button* button);
  std::function<void(TvxObject*)> OnClick;
  // Clicks the button as the user would.
  void Click();

 protected:
  Gtk::Container* ChildContainer() override;

 private:
  void Connect();
  Gtk::Button& button_;
};

// A filled rounded rectangle, e.g. a colour swatch.
class TvxRectangle : public TvxObject {
 public:
  TvxRectangle();
  explicit TvxRectangle(Gtk::DrawingArea* area);
  // Fill colour as colour text "#AARRGGBB".
  std::string Fill() const;
  void SetFill(const std::string& colorText);
  uint32_t FillColor() const { return fill_; }
  void SetCorners(float xRadius, float yRadius);

 private:
  void Connect();
  Gtk::DrawingArea& area_;
  uint32_t fill_ = 0xFFFFFFFF;
  float xRadius_ = 0, yRadius_ = 0;
};

// One line of text.
class TvxText : public TvxObject {
 public:
  TvxText();
  std::string Text() const;
  void SetText(const std::string& text);
  // Near alignment: text starts at the left edge.
  void SetAlignNear();
  void SetColor(const std::string& colorText);

 private:
  Gtk::Label& label_;
};

// A caption: a label, or a frame (or box) whose caption it is.
class TvxLabel : public TvxObject {
 public:
  explicit TvxLabel(Gtk::Widget* widget);
  std::string Text() const;
  void SetText(const std::string& text);

 private:
  Gtk::Label* label_;
};

// Shows its bitmap at natural size.
class TvxImage : public TvxObject {
 public:
  explicit TvxImage(Gtk::Image* image);
  TvxBitmap& Bitmap() { return bitmap_; }
  const TvxBitmap& Bitmap() const { return bitmap_; }
  // Shows the bitmap's current pixels.
  void Repaint();

 private:
  Gtk::Image& image_;
  TvxBitmap bitmap_;
};

// A drop-down chooser.
class TvxPopupBox : public TvxObject {
 public:
  explicit TvxPopupBox(Gtk::ComboBoxText* combo);
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::vector<std::string> Items() const;
  void AddItem(const std::string& text);
  std::function<void(TvxObject*)> OnChange;

 private:
  Gtk::ComboBoxText& combo_;
};

// A panel floating over the scene view. Aligned layers stay where the design data puts them;
// a layer with a Position is centred on it (view pixels, Y downwards).
struct TvxPosition {
  float X = 0, Y = 0, Z = 0;
};
class TvxLayer : public TvxObject {
 public:
  explicit TvxLayer(Gtk::Widget* widget);
  ~TvxLayer() override;
  bool HasPosition() const { return hasPosition_; }
  TvxPosition Position() const { return position_; }
  void SetPosition(const TvxPosition& position);
  int Width() const;
  int Height() const;
  float Opacity() const;
  void SetOpacity(float opacity);

  // Moves "Position.X", "Position.Y", "Position.Z" or "Opacity" from its value now to
  // NewValue over Duration seconds on the scene's animation clock (TdxAnimationClock, which
  // the scene view ticks every frame); a new animation of the same property replaces the
  // running one. Z has no look of its own: it is kept for the caller. Throws Exception for
  // another property name.
  void AnimateFloat(const std::string& property, float newValue, double duration = 0.2);
  // The same, and returns when it has ended; the clock's wait handler runs the events meanwhile.
  void AnimateFloatWait(const std::string& property, float newValue, double duration = 0.2);
  bool Animating() const;

 private:
  float Get(int property) const;
  void Set(int property, float value);
  TvxPosition position_;
  bool hasPosition_ = false;
};

}  // namespace pictorra

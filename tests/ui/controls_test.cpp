/*
 * Drives the control wrappers over real GTK widgets and checks that wrapper and widget agree.
 * Changes enter from either side: through the wrapper's setters, or as GTK signals and calls that
 * stand for the user. Handlers then count or record the events, since a change must be reported
 * once and a repeated value not at all. Slider and List bundle a widget with its wrapper for the
 * track bar and list box tests.
 */
#include "platform/ui/controls.h"

#include <gtkmm.h>

#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"

#include "tests/ui/ui_fixture.h"

using namespace pictorra;

namespace {

struct Slider {
  // Members are built in the order declared, each from the one before, so that order must stay.
  // The final 0 is the page size; a larger one would keep the value from reaching upper.
  Slider(double lower, double upper, double value)
      : adjustment(Gtk::Adjustment::create(value, lower, upper, 1, 5, 0)), scale(adjustment), bar(&scale) {}
  Glib::RefPtr<Gtk::Adjustment> adjustment;
  Gtk::Scale scale;
  TvxTrackBar bar;
};

}  // namespace

using TrackBar = UiTest;

TEST_F(TrackBar, SnapsToFrequencyThenLimits) {
  // Values snap to multiples of the frequency counted from zero, not from min, and are then
  // limited. In 1..100 by 2, 99.5 is 49.75 steps, rounds to 50 and gives 100; 0 stays 0 and is
  // raised to 1. A frequency of 0 turns snapping off.
  const struct {
    float min, max, frequency, in, out;
  } cases[] = {
      {-180, 180, 2, 2.9f, 2},      {-180, 180, 2, 3.1f, 4},   {-180, 180, 5, 47, 45},
      {-180, 180, 5, -181, -180},   {0, 20, 1, 25, 20},        {1, 100, 2, 0, 1},
      {1, 100, 2, 99.5f, 100},      {20, 100, 2, 27, 28},      {-20, -1, 0, -3.25f, -3.25f},
      {-20, -1, 0, 0.5f, -1},       {-20, -1, 0, -30, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.frequency << " <- " << c.in);
    // The middle of the range is not the expected result of any case, so a SetValue that did
    // nothing would show.
    Slider s(c.min, c.max, (c.min + c.max) / 2);
    s.bar.SetFrequency(c.frequency);
    s.bar.SetValue(c.in);
    EXPECT_FLOAT_EQ(s.bar.Value(), c.out);
  }
}

TEST_F(TrackBar, OnChangeFollowsEveryRealChangeIncludingProgrammaticAndUserMoves) {
  Slider s(-180, 180, 0);
  s.bar.SetFrequency(2);
  std::vector<float> seen;
  s.bar.OnChange = [&](TvxObject* sender) {
    EXPECT_EQ(sender, &s.bar);
    seen.push_back(s.bar.Value());
  };
  s.bar.SetValue(10);
  s.bar.SetValue(10.4f);  // snaps to 10: no change, no event
  s.bar.SetValue(-7);     // -3.5 steps: halves round away from zero, to -8
  // A move of the user arrives through the range's change-value signal.
  bool handled = false;
  // 33.3 is 16.65 steps of 2, so it becomes 17 steps, or 34. Reporting the signal as handled stops
  // GTK's default handler, which would set the value itself.
  g_signal_emit_by_name(s.scale.gobj(), "change-value", GTK_SCROLL_JUMP, 33.3, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(seen, (std::vector<float>{10, -8, 34}));
}

TEST_F(TrackBar, FindsItsWrapperFromTheWidget) {
  Slider s(0, 10, 5);
  // The lookup gives the wrapper itself; the list box tests use it to get from child widgets to
  // their rows.
  EXPECT_EQ(TvxObject::Of(s.scale), &s.bar);
}

using ListBox = UiTest;

namespace {
// A list of numbered items in a window 200 pixels high; each row shows "row N".
struct List {
  Gtk::Window window;
  Gtk::ScrolledWindow scrolled;
  Gtk::ListBox widget;
  // Declared after the widget it points to, so it is destroyed first.
  TvxListBox list{&widget};
  List() {
    scrolled.add(widget);
    window.add(scrolled);
    window.set_default_size(200, 200);
    // Building a row and filling it are separate steps: the text is added once, and OnShowRow sets
    // it from the row's current item. OnShowRow and Text both cast child 0 to TvxText, so the text
    // must be the first child.
    list.OnBuildRow = [](TvxListBoxRow& row) { row.AddObject(std::make_unique<TvxText>()); };
    list.OnShowRow = [](TvxListBoxRow& row) {
      static_cast<TvxText&>(*row.Child(0)).SetText("row " + std::to_string(row.Item()->Index()));
    };
  }
  void Add(int n) {
    for (int i = 0; i < n; ++i) list.AddItem(&window);
  }
  // Shown and laid out; the list then has rows for the items in view.
  void Show() {
    window.show_all();
    // Runs the event loop until the list has several rows and is taller than the 200-pixel window,
    // since sizes are known only after layout.
    Application.ProcessMessagesUntil([&] { return list.RowCount() > 1 && widget.get_allocated_height() > 200; }, 30000);
  }
  std::string Text(int index) { return static_cast<TvxText&>(*list.RowOf(index).Child(0)).Text(); }
};
}  // namespace

TEST_F(ListBox, ItemIndexSelectedAndOnChangeOnEverySelectionChange) {
  List l;
  l.Add(3);
  int changes = 0;
  l.list.OnChange = [&](TvxObject*) { ++changes; };
  EXPECT_EQ(l.list.Count(), 3);
  EXPECT_EQ(l.list.ItemIndex(), -1);
  EXPECT_EQ(l.list.Selected(), nullptr);

  l.list.SetItemIndex(1);
  EXPECT_EQ(l.list.ItemIndex(), 1);
  ASSERT_NE(l.list.Selected(), nullptr);
  EXPECT_EQ(l.list.Selected()->Index(), 1);
  EXPECT_EQ(l.list.ListItem(2)->Index(), 2);
  // The widget's own selection must be the very row that the wrapper gives for the item.
  EXPECT_EQ(l.widget.get_selected_row(), &l.list.RowOf(1).Widget());
  EXPECT_EQ(changes, 1);

  l.list.SetItemIndex(1);  // the same row again: no change
  EXPECT_EQ(changes, 1);
  l.list.SetItemIndex(-1);
  EXPECT_EQ(l.list.ItemIndex(), -1);
  EXPECT_EQ(l.widget.get_selected_row(), nullptr);
  EXPECT_EQ(changes, 2);
  l.list.SetItemIndex(-1);
  EXPECT_EQ(changes, 2);
  l.list.SetItemIndex(7);  // out of range selects nothing
  EXPECT_EQ(l.list.ItemIndex(), -1);

  // A click on a row selects through the toolkit.
  l.widget.select_row(static_cast<Gtk::ListBoxRow&>(l.list.RowOf(2).Widget()));
  // The third change is this selection. Asking for 7 went from nothing selected to nothing
  // selected, so it added none.
  EXPECT_EQ(l.list.ItemIndex(), 2);
  EXPECT_EQ(changes, 3);
}

TEST_F(ListBox, ClearFreesTheItemsAndNoRowShowsOne) {
  List l;
  l.Add(2);
  l.list.SetItemIndex(0);
  // Asking for a row works even though the window was never shown.
  EXPECT_EQ(l.Text(1), "row 1");
  l.list.Clear();
  EXPECT_EQ(l.list.Count(), 0);
  EXPECT_EQ(l.list.ItemIndex(), -1);
  // Row widgets may outlive their items, but then must be hidden and hold no item. The cast passes
  // over children that are not list rows.
  for (Gtk::Widget* child : l.widget.get_children())
    if (auto* row = dynamic_cast<TvxListBoxRow*>(TvxObject::Of(*child))) {
      EXPECT_EQ(row->Item(), nullptr);
      EXPECT_FALSE(child->get_visible());
    }
  EXPECT_THROW(l.list.RowOf(0), Exception);
  l.Add(1);  // the list is usable again
  EXPECT_EQ(l.list.Count(), 1);
  EXPECT_EQ(l.Text(0), "row 0");
}

TEST_F(ListBox, AHundredThousandItemsHaveRowsOnlyForTheView) {
  List l;
  l.Add(100000);
  l.Show();
  const int rows = l.list.RowCount();
  // The row count has to follow the height of the view, not the number of items.
  EXPECT_LT(rows, 20);
  // As tall as a row per item; the rows in view show the first items.
  const int rowHeight = l.list.RowOf(0).Widget().get_allocated_height();
  // The full height is kept although few rows exist, so the scroll bar covers the whole list.
  EXPECT_EQ(l.widget.get_allocated_height(), 100000 * rowHeight);
  EXPECT_EQ(l.Text(0), "row 0");

  int changes = 0;
  l.list.OnChange = [&](TvxObject*) { ++changes; };
  l.list.SetItemIndex(99990);  // scrolls it into view and selects it
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(l.Text(99990), "row 99990");
  EXPECT_EQ(l.widget.get_selected_row(), &l.list.RowOf(99990).Widget());
  // The scroll position settles in the event loop, so the test waits for it. Item 99990 starts at
  // 99990 row heights, and the bound of 99980 leaves room for the rows shown above it.
  EXPECT_TRUE(Application.ProcessMessagesUntil(
      [&] { return l.scrolled.get_vadjustment()->get_value() > 99980.0 * rowHeight; }, 30000));

  // Scrolled back to the top, the selection stays with its item, shown by no row.
  l.scrolled.get_vadjustment()->set_value(0);
  EXPECT_EQ(l.Text(3), "row 3");
  // The selection belongs to the item, not the row widget. Rows are reused while scrolling, so GTK
  // must not keep one marked that now shows another item, and losing the mark is no change to
  // report.
  EXPECT_EQ(l.widget.get_selected_row(), nullptr);
  EXPECT_EQ(l.list.ItemIndex(), 99990);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(l.list.RowCount(), rows);

  // The keys move the selection past the rows in view.
  l.list.SetItemIndex(0);
  // Thirty steps down from item 0 go beyond the fewer than 20 rows that exist, so rows must be
  // supplied on the way.
  for (int i = 0; i < 30; ++i) g_signal_emit_by_name(l.widget.gobj(), "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1);
  EXPECT_EQ(l.list.ItemIndex(), 30);
  EXPECT_EQ(l.widget.get_selected_row(), &l.list.RowOf(30).Widget());
  // A move to the buffer's end with a positive count goes to the last item, 99999.
  g_signal_emit_by_name(l.widget.gobj(), "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, 1);
  EXPECT_EQ(l.list.ItemIndex(), 99999);
  EXPECT_EQ(l.Text(99999), "row 99999");
}

using Controls = UiTest;

TEST_F(Controls, CheckBoxSpeedButtonRectangleAndImage) {
  TvxCheckBox box;
  int toggles = 0;
  box.OnChange = [&](TvxObject*) { ++toggles; };
  box.SetIsChecked(true);
  // Setting the same state again raises no event, so three calls give two toggles.
  box.SetIsChecked(true);
  box.SetIsChecked(false);
  EXPECT_FALSE(box.IsChecked());
  EXPECT_EQ(toggles, 2);

  TvxSpeedButton button;
  TvxObject* clicked = nullptr;
  button.OnClick = [&](TvxObject* sender) { clicked = sender; };
  // The button takes ownership; the returned pointer is only for use while the button lives.
  auto* swatch = button.AddObject(std::make_unique<TvxRectangle>());
  swatch->SetFill("#FFEE6F8C");
  EXPECT_EQ(swatch->Fill(), "#FFEE6F8C");
  EXPECT_EQ(swatch->FillColor(), 0xFFEE6F8Cu);
  EXPECT_EQ(button.Widget().get_parent(), nullptr);
  // The added object's widget must become the GTK button's own child, not merely be listed by the
  // wrapper.
  EXPECT_EQ(static_cast<Gtk::Button&>(button.Widget()).get_child(), &swatch->Widget());
  button.Click();
  EXPECT_EQ(clicked, &button);

  Gtk::Image widget;
  widget.show();
  TvxImage image(&widget);
  image.Bitmap().SetSize(48, 48);
  image.Bitmap().Clear(0xFF102030);
  // The drawing goes to the bitmap; after Repaint the widget must ask for the bitmap's size.
  image.Repaint();
  int w = 0, h = 0;
  widget.get_preferred_width(w, w);
  widget.get_preferred_height(h, h);
  EXPECT_EQ(w, 48);  // natural size
  EXPECT_EQ(h, 48);
}

TEST_F(Controls, AnExceptionFromAnEventReachesTheErrorDialogAndTheProgramCarriesOn) {
  // The answer is queued before the click, because the dialog is requested while Click is still
  // running.
  TDialogSeam::Push({true, "", 0});  // OK
  TvxSpeedButton button;
  int after = 0;
  button.OnClick = [&](TvxObject*) {
    ++after;
    // Only the first click throws, so the second shows that the handler is still connected and
    // runs normally.
    if (after == 1) throw std::runtime_error("boom");
  };
  // The count belongs to the shared Application object, so only its increase is checked.
  int before = Application.HandledExceptions();
  testing::internal::CaptureStderr();
  button.Click();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Application.HandledExceptions(), before + 1);
  EXPECT_NE(err.find("boom"), std::string::npos);
  ASSERT_EQ(TDialogSeam::Requests().size(), 1u);
  EXPECT_EQ(TDialogSeam::Requests()[0].Kind, "error");
  EXPECT_EQ(TDialogSeam::Requests()[0].Text, "boom");
  button.Click();  // still works
  EXPECT_EQ(after, 2);
}

TEST_F(Controls, CancelOnTheErrorDialogEndsTheProgramAtOnce) {
  // The block runs in a child process, which must exit with code 1 and print "fatal" to stderr. If
  // Click returned, the exit code would be 0 and the test would fail.
  EXPECT_EXIT(
      {
        TDialogSeam::Push({false, "", 0});  // Cancel
        TvxSpeedButton button;
        button.OnClick = [](TvxObject*) { throw std::runtime_error("fatal"); };
        button.Click();
        std::exit(0);  // not reached
      },
      testing::ExitedWithCode(1), "fatal");
}

TEST_F(TrackBar, WithoutTrackingADragReportsOnlyItsEnd) {
  Slider s(0, 100, 0);
  s.bar.Tracking = false;
  int changes = 0;
  s.bar.OnChange = [&](TvxObject*) { ++changes; };
  // A press of button 1 starts the drag. The SetValue calls then stand for its moves: they take
  // effect, but their events are held back until the release.
  GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
  e->button.button = 1;
  gboolean done = FALSE;
  g_signal_emit_by_name(s.scale.gobj(), "button-press-event", e, &done);
  s.bar.SetValue(10);
  s.bar.SetValue(20);
  EXPECT_EQ(changes, 0);
  // The same event is reused for the release, which reports the two moves as one change.
  e->type = GDK_BUTTON_RELEASE;
  g_signal_emit_by_name(s.scale.gobj(), "button-release-event", e, &done);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.bar.Value(), 20);
  s.bar.SetValue(30);  // outside a drag every change counts
  EXPECT_EQ(changes, 2);
  gdk_event_free(e);
}

// Mouse, wheel and slider handling of the view, the shadow panel, the about panel and the
// hint bar.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dx/animation.h"
#include "platform/dx/canvas.h"
#include "tests/app/window_fixture.h"
#include "tests/ui/test_clock.h"

namespace pictorra {
namespace {

using namespace std::chrono_literals;

// Adds to the window fixture a fixed press point on the background and a helper that projects the
// model into view pixels, so a test can compare the model's movement with the pointer's. SetUp
// builds a new form for each test, so angles, camera and selection carry nothing over.
class ViewControls : public WindowTest {
 protected:
  // A point of the view's background, clear of the model in the middle.
  static constexpr float kX = 40, kY = 320;
  TdxScene& Scene() { return form->dxScene1; }
  // Where the model group's origin appears in the view, in pixels.
  TdxPoint OnScreen() {
    // The camera is set before the matrices are read, so that both belong to where Camera1 stands
    // now.
    TdxCanvas& canvas = Scene().Canvas();
    canvas.SetCamera(*form->Camera1);
    TdxVector p = VectorTransform(form->MeshOwner->AbsolutePosition(),
                                  MatrixMultiply(canvas.ProjectionMatrix(), canvas.ViewMatrix()));
    // Dividing by w gives coordinates from -1 to 1, which are then scaled to pixels: x / w = 0 in
    // a view 800 wide gives 400. Y is flipped because pixel rows count downwards, so y / w = 1
    // gives row 0.
    return {(p.x / p.w + 1) / 2 * float(canvas.Width()), (1 - p.y / p.w) / 2 * float(canvas.Height()), 0};
  }
};

TEST_F(ViewControls, DraggingTheBackgroundOrbitsOneDegreePerPixelWithoutAJump) {
  const float z0 = form->CameraZ->RotateAngle.Z, x0 = form->CameraX->RotateAngle.X;
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> steps;  // pointer offsets from the press
  } cases[] = {
      {"one step", {{30, 10}}},
      {"many steps", {{1, 0}, {5, 2}, {12, 7}, {20, 4}, {30, 10}}},
  };
  // Both cases end at the offset (30, 10), so the result must depend on the distance and not on
  // the number of moves. In the second, the horizontal steps 1 + 4 + 7 + 8 + 10 make 30, and the
  // vertical ones include a move back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->CameraZ->RotateAngle.Z = z0;
    form->CameraX->RotateAngle.X = x0;
    Scene().MouseDown(mbLeft, ssLeft, kX, kY);
    EXPECT_EQ(form->CameraZ->RotateAngle.Z, z0);  // the press itself turns nothing
    for (auto [dx, dy] : c.steps) Scene().MouseMove(ssLeft, kX + dx, kY + dy);
    Scene().MouseUp(mbLeft, 0, kX + 30, kY + 10);
    EXPECT_FLOAT_EQ(form->CameraZ->RotateAngle.Z, z0 + 30);
    EXPECT_FLOAT_EQ(form->CameraX->RotateAngle.X, x0 + 10);
    // After the release, moving turns nothing.
    Scene().MouseMove(ssLeft, kX + 90, kY + 90);
    EXPECT_FLOAT_EQ(form->CameraZ->RotateAngle.Z, z0 + 30);
  }
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

// The same drag as the toolkit delivers it to the view.
TEST_F(ViewControls, APointerDragOnTheViewOrbits) {
  Gtk::Widget& view = form->SceneView().Widget();
  // Builds a GDK event by hand and gives it straight to the widget, so the view's own signal
  // handlers run without a real mouse.
  auto send = [&](GdkEventType type, double x, double y, guint state) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      // gdk_event_free releases the event's window, so the event needs a reference of its own;
      // without it the view's window would lose one it still counts on.
      e->motion.window = GDK_WINDOW(g_object_ref(view.get_window()->gobj()));
      e->motion.x = x, e->motion.y = y, e->motion.state = state;
    } else {
      e->button.window = GDK_WINDOW(g_object_ref(view.get_window()->gobj()));
      e->button.x = x, e->button.y = y, e->button.button = 1, e->button.state = state;
    }
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(view.gobj()), e);
    gdk_event_free(e);
  };
  const float z0 = form->CameraZ->RotateAngle.Z, x0 = form->CameraX->RotateAngle.X;
  // GDK's state tells which buttons were down just before the event, so the press carries 0 and
  // the release still carries the button 1 mask.
  send(GDK_BUTTON_PRESS, kX, kY, 0);
  send(GDK_MOTION_NOTIFY, kX + 12, kY + 3, GDK_BUTTON1_MASK);
  send(GDK_MOTION_NOTIFY, kX + 30, kY + 10, GDK_BUTTON1_MASK);
  send(GDK_BUTTON_RELEASE, kX + 30, kY + 10, GDK_BUTTON1_MASK);
  EXPECT_FLOAT_EQ(form->CameraZ->RotateAngle.Z, z0 + 30);
  EXPECT_FLOAT_EQ(form->CameraX->RotateAngle.X, x0 + 10);
  // The count is read after the drag, so only a render that comes while the event loop runs can
  // end the wait.
  const int before = form->RenderCount();
  EXPECT_TRUE(WaitForRender(before + 1));
}

TEST_F(ViewControls, ARightPressOnlyClearsTheSelection) {
  // A row is selected first, so that the -1 below has to come from the press.
  form->MeshList.SetItemIndex(0);
  const float z0 = form->CameraZ->RotateAngle.Z, x0 = form->CameraX->RotateAngle.X;
  Scene().MouseDown(mbRight, ssRight, kX, kY);
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxSolid);
  Scene().MouseMove(ssRight, kX + 50, kY + 20);
  // Shift is the key that moves the model in a left drag; with the right button it must leave the
  // position at 0.
  Scene().MouseMove(ssRight | ssShift, kX + 60, kY + 30);
  Scene().MouseUp(mbRight, 0, kX + 60, kY + 30);
  EXPECT_EQ(form->CameraZ->RotateAngle.Z, z0);
  EXPECT_EQ(form->CameraX->RotateAngle.X, x0);
  EXPECT_EQ(form->MeshOwner->Position.X, 0);
  EXPECT_FALSE(form->UpdateTimer.Enabled());
}

TEST_F(ViewControls, APressOnTheModelStartsNoDrag) {
  // The centre of the view lies on the model. The drag has the same offset that turns the camera
  // by 30 degrees from the background, so an unchanged angle comes from where the press landed.
  const float cx = float(Scene().Canvas().Width()) / 2, cy = float(Scene().Canvas().Height()) / 2;
  const float z0 = form->CameraZ->RotateAngle.Z;
  Scene().MouseDown(mbLeft, ssLeft, cx, cy);
  Scene().MouseMove(ssLeft, cx + 30, cy + 10);
  Scene().MouseUp(mbLeft, 0, cx + 30, cy + 10);
  EXPECT_EQ(form->CameraZ->RotateAngle.Z, z0);
}

TEST_F(ViewControls, ShiftDraggingMovesTheModelUnderThePointer) {
  // In the plane facing the camera, and however the model is turned.
  const struct {
    const char* name;
    float rotateZ;
    TShiftState keys;
  } cases[] = {
      {"facing the camera", 0, ssShift},
      {"facing the camera, model turned", 90, ssShift},
      {"horizontal", 0, ssShift | ssCtrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->modelRotateZ.SetValue(c.rotateZ);
    form->MeshOwner->Position = {0, 0, 0};
    // Measured after the turn and the reset of the position, so that the difference from the end
    // point is due to the drag alone.
    const TdxPoint start = OnScreen();
    const float z0 = form->CameraZ->RotateAngle.Z, x0 = form->CameraX->RotateAngle.X;
    Scene().MouseDown(mbLeft, ssLeft | c.keys, kX, kY);
    // Four moves of (10, -5) add up to (40, -20), and the release repeats the last point, so it
    // must add nothing.
    for (int step = 1; step <= 4; ++step) Scene().MouseMove(ssLeft | c.keys, kX + 10 * step, kY - 5 * step);
    Scene().MouseUp(mbLeft, c.keys, kX + 40, kY - 20);
    const TdxPoint end = OnScreen();
    if (c.keys & ssCtrl) {
      // Across the floor: right and away, shortened by the perspective.
      EXPECT_GT(end.X - start.X, 10);
      EXPECT_LT(end.Y - start.Y, -10);
    } else {
      EXPECT_NEAR(end.X - start.X, 40, 0.5);
      EXPECT_NEAR(end.Y - start.Y, -20, 0.5);
    }
    EXPECT_EQ(form->CameraZ->RotateAngle.Z, z0);
    EXPECT_EQ(form->CameraX->RotateAngle.X, x0);
    EXPECT_EQ(form->MeshOwner->RotateAngle.Z, c.rotateZ);
    // The model was put at 0 before the drag, so its position is also its displacement. A floor
    // move must keep z at 0; a move facing the camera must have no part along the view direction,
    // which keeps the depth unchanged.
    const TdxVector moved = form->MeshOwner->AbsolutePosition();
    if (c.keys & ssCtrl)
      EXPECT_NEAR(moved.z, 0, 1e-5);
    else
      EXPECT_NEAR(VectorDotProduct(moved, form->Camera1->AbsoluteDirection()), 0, 1e-4);
  }
}

TEST_F(ViewControls, TheWheelAndTheZoomSliderKeepTheCameraInRange) {
  const struct {
    float slider;
    int delta;
    // One notch is a delta of 120 and moves the camera by 0.3, so -10 becomes -9.7 and two notches
    // away give -10.6. From -2.1 a notch would reach -1.8 and is held at -2.
    float camera;
  } cases[] = {
      {-10, 120, -9.7f},   // a notch towards the model
      {-10, -240, -10.6f},  // two away
      {-1, 120, -2},      // no closer than 2 units
      {-2.1f, 120, -2},
      {-20, -120, -20},   // no farther than the slider's end
      {-19.9f, -120, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slider << " " << c.delta);
    form->TrackBar1.SetValue(c.slider);
    EXPECT_FLOAT_EQ(form->Camera1->Position.Y, c.slider);
    Scene().MouseWheel(0, c.delta, kX, kY);
    EXPECT_NEAR(form->Camera1->Position.Y, c.camera, 1e-5);
    // The wheel must move the slider along with the camera, or the next slider change would start
    // from a stale value.
    EXPECT_NEAR(form->TrackBar1.Value(), c.camera, 1e-5);
  }
  form->TrackBar1.SetValue(-1);
  EXPECT_FLOAT_EQ(form->Camera1->Position.Y, -1);  // the slider alone comes closer
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

TEST_F(ViewControls, ShadowLabelsAndRenders) {
  const struct {
    TvxTrackBar& slider;
    TvxLabel& label;
    float value;
    // Softness is shown as a rounded tenth, so 26 gives 3 and 24 gives 2; opacity gets a percent
    // sign, direction and distance the plain number.
    const char* text;
  } cases[] = {
      {form->shadowOpacityTrack, form->shadowOpacityLabel, 60, "60%"},
      {form->shadowOpacityTrack, form->shadowOpacityLabel, 100, "100%"},
      {form->shadowSoftnessTrack, form->shadowSoftnessLabel, 30, "3"},
      {form->shadowSoftnessTrack, form->shadowSoftnessLabel, 26, "3"},
      {form->shadowSoftnessTrack, form->shadowSoftnessLabel, 24, "2"},
      {form->shadowSoftnessTrack, form->shadowSoftnessLabel, 100, "10"},
      {form->shadowDirTrack, form->shadowDirLabel, -135, "-135"},
      {form->shadowDistTrack, form->shadowDistLabel, 20, "20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // If the slider already stands at the value, it is first moved 2 away, so that the next line
    // is a real change.
    c.slider.SetValue(c.value == c.slider.Value() ? c.value + 2 : c.value);
    c.slider.SetValue(c.value);
    form->UpdateTimer.SetEnabled(false);
    // One step of the slider's own frequency must start the timer stopped above. At the maximum
    // the step goes down, since a step up would leave the range.
    c.slider.SetValue(c.value + (c.value < c.slider.Max() ? c.slider.Frequency() : -c.slider.Frequency()));
    EXPECT_TRUE(form->UpdateTimer.Enabled());
    c.slider.SetValue(c.value);
    EXPECT_EQ(c.label.Text(), c.text);
  }
  // The shadow moves the 256 image's picture off its place.
  form->UpdateTimer.SetEnabled(false);
  form->checkShadow.SetIsChecked(false);
  EXPECT_TRUE(form->UpdateTimer.Enabled());
  form->RenderIcons();
  // Keeps the picture without a shadow for the comparison after the second render.
  const TvxBitmap plain = form->image256.Bitmap();
  form->checkShadow.SetIsChecked(true);
  form->RenderIcons();
  EXPECT_NE(std::memcmp(plain.Bits(), form->image256.Bitmap().Bits(), 256 * 256 * 4), 0);
}

TEST_F(ViewControls, TheShadowColourComesFromTheDialog) {
  TDialogSeam::Push({true, "", 0x000000FF});  // red, in the dialog's byte order
  form->shadowColor.Click();
  ASSERT_EQ(TDialogSeam::Requests().size(), 1u);
  EXPECT_EQ(TDialogSeam::Requests()[0].Kind, "color");
  EXPECT_EQ(TDialogSeam::Requests()[0].Color, 0u);  // opened on black, top byte clear
  // The dialog keeps red in the lowest byte, while the fill text runs alpha, red, green, blue;
  // 0x000000FF therefore becomes FF for alpha followed by FF0000.
  EXPECT_EQ(form->shadowColorRect.Fill(), "#FFFF0000");
  form->UpdateTimer.SetEnabled(false);
  // The cancelled answer carries green, so a handler that took it anyway would show in the fill.
  // The dialog must also open on the red chosen before.
  TDialogSeam::Push({false, "", 0x0000FF00});
  form->shadowColor.Click();
  EXPECT_EQ(TDialogSeam::Requests()[1].Color, 0x000000FFu);
  EXPECT_EQ(form->shadowColorRect.Fill(), "#FFFF0000");
  EXPECT_TRUE(form->UpdateTimer.Enabled());  // a cancelled dialog still renders
}

TEST_F(ViewControls, TheHintBarSitsAtTheBottomCentre) {
  // The client width is part of the condition, so a position left from the previous size cannot
  // satisfy the wait.
  auto placed = [&](int width, int x, int bottom) {
    return form->ClientWidth() == width && form->HintLayout.Position().X == x &&
           form->HintLayout.Position().Y == bottom - form->HintLayout.Height();
  };
  form->Window().resize(1000, 600);
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return form->ClientHeight() == 600 && placed(1000, 500, 600); },
                                               kGuardMs))
      << form->HintLayout.Position().X << ", " << form->HintLayout.Position().Y;
  EXPECT_EQ(form->HintLayout.Height(), 45);
  EXPECT_EQ(form->HintLayout.Position().Y, 555);
  // An odd width shows the rounding: half of 1081 is 540.5, and the bar is expected at 540.
  form->Window().resize(1081, 701);
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return placed(1081, 540, form->ClientHeight()); }, kGuardMs))
      << form->HintLayout.Position().X << ", " << form->HintLayout.Position().Y;
}

// The slide runs on the test's clock, so the panel is where that time puts it however
// slowly the machine draws its frames.
TEST_F(ViewControls, TheAboutPanelSlidesInUnderTheToolBarAndOutAgain) {
  TTestClock clock;
  TvxLayer& about = form->layerAbout;
  form->btnAbout.Click();
  EXPECT_TRUE(about.Visible());
  const float h = float(about.Height()), t = float(form->layerToolbar.Height());
  EXPECT_EQ(h, 191);
  EXPECT_GT(t, 0);
  // With h = 191 and a tool bar 40 high, the slide runs from -95.5 - 40 = -135.5 to 95 + 40 = 135.
  // Only the end is truncated, and the wait below compares with it exactly.
  const float from = -(h / 2) - t, to = std::trunc(h / 2) + t;
  EXPECT_FLOAT_EQ(about.Position().Y, from);  // above the window, behind
  EXPECT_FLOAT_EQ(about.Position().Z, 5);
  clock.Advance(250ms);
  // The clock stands still at 250 ms while events run, so whichever frame moves the panel first
  // must put it half way.
  ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return about.Position().Y != from; }, kGuardMs))
      << "never seen under way";
  EXPECT_NEAR(about.Position().Y, (from + to) / 2, 0.01);  // half way at half time
  EXPECT_NEAR(about.Position().Z, 2.5, 0.01);
  clock.Advance(250ms);
  ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return about.Position().Y == to; }, kGuardMs));
  EXPECT_FLOAT_EQ(about.Position().Z, 0);

  // Closing returns only once the panel is out and hidden; events run meanwhile. Each round
  // of the loop is a frame of 20 ms on the clock.
  std::vector<float> seen;
  const double closing = clock.Now();
  // The close button's click runs the event loop, which calls this idle handler. It both drives
  // the clock and samples the panel; 0.5 s in steps of 20 ms takes at least 25 rounds.
  auto frames = Glib::signal_idle().connect([&] {
    clock.Advance(20ms);
    seen.push_back(about.Position().Y);
    if (seen.size() < 1000) return true;
    ADD_FAILURE() << "still sliding after 20 s on the clock";
    // Stopping the slide lets the click return, so a panel that never arrives fails the test
    // instead of hanging it.
    TdxAnimationClock::Stop(&about);
    return false;
  });
  form->btnAboutClose.Click();
  // The handler holds references to locals and would go on advancing the clock in any later event
  // loop.
  frames.disconnect();
  EXPECT_GE(clock.Now() - closing, 0.5);  // the slide's whole duration
  EXPECT_GE(seen.size(), 25u);
  // Read from the back, the samples must ascend, so Y never grows over time; equal neighbours are
  // allowed.
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "the panel went back on its way out";
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](float y) { return y > from + 1 && y < to - 1; }));
  EXPECT_FALSE(about.Visible());
  EXPECT_FLOAT_EQ(about.Position().Y, from);
  EXPECT_FLOAT_EQ(about.Position().Z, 5);
}

}  // namespace
}  // namespace pictorra

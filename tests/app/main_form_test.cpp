/*
 * Drives the main window through its own widgets and reads the effect back from the form: list
 * rows, mesh state, preview bitmaps and the count of icon renders. Changes to the model restart
 * UpdateTimer, and the icons follow after a 500 ms pause, so tests of that pause move a TTestClock
 * by hand. Repaints of the 3D view are instead awaited by running the message loop under a time
 * guard. Dialog answers are queued in TDialogSeam before the click that opens the dialog, and the
 * request it recorded is checked afterwards. Pointer input goes in as GDK events made by hand.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdio>

#include "platform/dx/mesh.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"
#include "platform/ui/scene_view.h"
#include "tests/app/window_fixture.h"
#include "tests/ui/test_clock.h"

using namespace pictorra;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

class MainForm : public WindowTest {
 protected:
  // The time is taken before the fixture's own set-up, so the figure OpensAsDesigned prints covers
  // that work too and not just the drawing of the frame.
  void SetUp() override {
    started = Clock::now();
    WindowTest::SetUp();
  }
  // The alpha of the 256 preview's centre pixel.
  int CentreAlpha() { return form->image256.Bitmap().Scanline(128)[128] >> 24; }

  Clock::time_point started;
};

}  // namespace

// In 0x12345678 the bytes 34 and 78 trade places while 12 and 56 stay, which gives 0x12785634.
// Swapping twice must give the input back, so one function serves both directions of the
// conversion.
TEST(SwapRB, ExchangesTheFirstAndThirdBytes) {
  const struct {
    uint32_t in, out;
  } cases[] = {
      {0xFFEE6F8C, 0xFF8C6FEE}, {0x00000000, 0x00000000}, {0x12345678, 0x12785634}, {0x000000FF, 0x00FF0000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwapRB(c.in), c.out);
    EXPECT_EQ(SwapRB(SwapRB(c.in)), c.in);
  }
}

TEST_F(MainForm, OpensAsDesigned) {
  // The time is printed and recorded but has no limit, so a slow machine does not fail here.
  auto elapsed = std::chrono::duration<double, std::milli>(form->SceneView().FirstFrameTime() - started).count();
  std::printf("start to first painted frame: %.0f ms\n", elapsed);
  RecordProperty("first_frame_ms", static_cast<int>(elapsed));

  Gtk::Window& w = form->Window();
  EXPECT_EQ(w.get_title(), "Pictorra");
  int width = 0, height = 0;
  w.get_size(width, height);
  EXPECT_EQ(width, 1082);
  EXPECT_EQ(height, 695);
  EXPECT_TRUE(form->SceneView().Error().empty()) << form->SceneView().Error();

  EXPECT_EQ(form->MeshList.Count(), 1);
  EXPECT_EQ(RowName(0).Text(), "Rounded Cube");
  EXPECT_EQ(RowSwatch(0).Fill(), "#FFEE6F8C");
  EXPECT_TRUE(RowBox(0).IsChecked());
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxSolid);
  EXPECT_TRUE(form->RoundCube1->HitTest);

  // Sliders, labels and the model agree: unrotated.
  for (auto* s : {&form->modelRotateX, &form->modelRotateY, &form->modelRotateZ}) EXPECT_EQ(s->Value(), 0);
  for (auto* l : {&form->modelRotateXlabel, &form->modelRotateYlabel, &form->modelRotateZlabel})
    EXPECT_EQ(l->Text(), "0");
  EXPECT_EQ(form->MeshOwner->RotateAngle.X, 0);
  EXPECT_EQ(form->MeshOwner->RotateAngle.Y, 0);
  EXPECT_EQ(form->MeshOwner->RotateAngle.Z, 0);

  EXPECT_EQ(form->labelVersion.Text(), "Version 1.15");
  EXPECT_TRUE(static_cast<Gtk::Container&>(form->MainMenu1.Widget()).get_children().empty());
  EXPECT_FALSE(form->layerAbout.Visible());
  EXPECT_EQ(form->layerToolbar.Height(), 62);
  EXPECT_EQ(form->HintLayout.Width(), 345);
  EXPECT_EQ(form->HintLayout.Height(), 45);
  EXPECT_EQ(form->popupFormat.ItemIndex(), 0);
  EXPECT_EQ(form->popupFormat.Items(), (std::vector<std::string>{"Mac OS X Icon", "Windows Icon", "PNG Image"}));
  EXPECT_EQ(form->shadowColorRect.Fill(), "#FF000000");
  const struct {
    const TSaveDialog& dialog;
    const char *filter, *ext;
  } dialogs[] = {
      {form->icnsSave, "Mac OS X Icon|*.icns", ".icns"},
      {form->icoSave, "Windows Vista Icon|*.ico", ".ico"},
      {form->pngSave, "Portable Network Graphics|*.png", ".png"},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.ext);
    EXPECT_EQ(d.dialog.Filter, d.filter);
    EXPECT_EQ(d.dialog.DefaultExt(), d.ext);
    EXPECT_TRUE(d.dialog.OverwritePrompt);
  }
  // No render is pending after opening. The pause tests below count on the 500 ms interval:
  // changing it means changing the amounts they advance the clock by.
  EXPECT_FALSE(form->UpdateTimer.Enabled());
  EXPECT_EQ(form->UpdateTimer.Interval(), 500);

  // The first render ran directly.
  EXPECT_EQ(form->RenderCount(), 1);
  for (TvxImage* image : {&form->image16, &form->image32, &form->image48, &form->image64, &form->image128,
                          &form->image256}) {
    SCOPED_TRACE(image->Name());
    EXPECT_EQ(image->Bitmap().Width(), image->Bitmap().Height());
    // The expected edge comes from the widget's name: "image48" without its first five letters
    // gives 48. A name without a number there makes stoi throw.
    int n = std::stoi(image->Name().substr(5));
    EXPECT_EQ(image->Bitmap().Width(), n);
    EXPECT_EQ(image->Bitmap().Scanline(n / 2)[n / 2] >> 24, 255u);  // the cube covers the middle
    EXPECT_EQ(image->Bitmap().Scanline(0)[0], 0u);                 // on a transparent ground
  }
}

TEST_F(MainForm, CannotBeMadeSmallerThan600x500) {
  int width = 0, height = 0;
  form->Window().get_size(width, height);
  // The opening size is kept so that the wait below can tell when the resize has taken effect.
  // Without the wait, the untouched 1082 x 695 would pass both minimum checks.
  const int openWidth = width, openHeight = height;
  form->Window().resize(300, 200);
  // The size changes once the server has configured the window.
  ASSERT_TRUE(Application.ProcessMessagesUntil(
      [&] {
        form->Window().get_size(width, height);
        return width != openWidth || height != openHeight;
      },
      kGuardMs));
  EXPECT_GE(width, 600);
  EXPECT_GE(height, 500);
}

TEST_F(MainForm, ABurstOfSliderChangesRendersOnceAfterTheLast) {
  TTestClock clock;
  int before = form->RenderCount();
  // Each change must restart the pause. The first change is 300 ms old when the loop ends and 769
  // ms old after the next advance, so a timer that ran on from the first change would have
  // rendered by then.
  for (int i = 1; i <= 10; ++i) {
    form->modelRotateY.SetValue(static_cast<float>(4 * i));
    clock.Advance(30ms);
  }
  EXPECT_EQ(form->modelRotateYlabel.Text(), "40");
  EXPECT_EQ(form->MeshOwner->RotateAngle.Y, 40);
  EXPECT_EQ(form->RenderCount(), before);
  // The loop's last step already used 30 ms after the tenth change: 30 + 469 = 499, one short of
  // the interval.
  clock.Advance(469ms);  // 499 ms after the last change
  EXPECT_EQ(form->RenderCount(), before);
  clock.Advance(1ms);
  EXPECT_EQ(form->RenderCount(), before + 1);
  // Four more intervals pass without another render, so the timer has to stop itself after firing.
  clock.Advance(2000ms);
  EXPECT_EQ(form->RenderCount(), before + 1);
  EXPECT_FALSE(form->UpdateTimer.Enabled());
}

TEST_F(MainForm, UntickingARowHidesTheMeshAtOnceAndInTheIconsAfterThePause) {
  TTestClock clock;
  ASSERT_GT(CentreAlpha(), 0);
  int before = form->RenderCount();
  int frames = form->SceneView().FramesPainted();
  RowBox(0).SetIsChecked(false);
  EXPECT_FALSE(form->RoundCube1->Visible);
  // The loop runs here without the test clock being advanced, so the view can repaint while the
  // icons' pause does not move on.
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > frames; }, kGuardMs));
  EXPECT_GT(CentreAlpha(), 0);  // the icons wait for the pause
  clock.Advance(500ms);
  ASSERT_EQ(form->RenderCount(), before + 1);
  // The cube is the only mesh, so hiding it must leave each pixel wholly zero, colour as well as
  // alpha.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(form->image256.Bitmap().Scanline(y)[x], 0u) << x << "," << y;
  RowBox(0).SetIsChecked(true);
  EXPECT_TRUE(form->RoundCube1->Visible);
  clock.Advance(500ms);
  ASSERT_EQ(form->RenderCount(), before + 2);
  EXPECT_GT(CentreAlpha(), 0);
}

TEST_F(MainForm, TheColourDialogOpensOnTheSwatchAndColoursSwatchAndMesh) {
  TDialogSeam::Push({true, "", 0x00123456});  // red 0x56, green 0x34, blue 0x12
  RowButton(0).Click();
  ASSERT_EQ(TDialogSeam::Requests().size(), 1u);
  EXPECT_EQ(TDialogSeam::Requests()[0].Kind, "color");
  // The swatch's #FFEE6F8C reaches the dialog with red in the low byte and no alpha: 0x008C6FEE.
  // The answer makes the opposite trip, so 0x00123456 becomes #FF563412, with full alpha put back.
  EXPECT_EQ(TDialogSeam::Requests()[0].Color, 0x008C6FEEu);
  EXPECT_EQ(RowSwatch(0).Fill(), "#FF563412");
  EXPECT_EQ(form->RoundCube1->Material.Diffuse(), "#FF563412");
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

TEST_F(MainForm, CancellingTheColourDialogChangesNothingButStillSchedules) {
  // The cancelled answer still carries a colour, so a handler that ignored the cancel would show
  // up as #FF563412 in the swatch and the mesh.
  TDialogSeam::Push({false, "", 0x00123456});
  EXPECT_FALSE(form->UpdateTimer.Enabled());
  RowButton(0).Click();
  EXPECT_EQ(RowSwatch(0).Fill(), "#FFEE6F8C");
  EXPECT_EQ(form->RoundCube1->Material.Diffuse(), "#FFEE6F8C");
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

TEST_F(MainForm, SelectionDrawsTheMeshAsWireframeOnScreenOnlyAndSchedulesNothing) {
  form->MeshList.SetItemIndex(0);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxWireframe);
  EXPECT_FALSE(form->UpdateTimer.Enabled());
  // Called directly because selecting starts no timer. The render must draw the mesh solid and
  // then put the wireframe mode back, as the two checks after it show.
  form->RenderIcons();  // the icons are solid: their centre stays covered
  EXPECT_EQ(CentreAlpha(), 255);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxWireframe);
  form->MeshList.SetItemIndex(-1);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxSolid);
}

namespace {
// Sends a pointer event to the 3D view the way the display server would.
void SendPointer(Gtk::Widget& view, GdkEventType type, double x, double y, guint button, guint state) {
  // The view must be realized by now, since the event needs its GdkWindow. Coordinates are
  // relative to the view, and button counts only for presses and releases.
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* window = view.get_window()->gobj();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  // A new event has no device, so the seat's pointer is filled in as it would be for real input.
  gdk_event_set_device(e, pointer);
  if (type == GDK_MOTION_NOTIFY) {
    // The event owns a reference to its window, which gdk_event_free drops. Without the extra
    // reference, that would take away one belonging to the view.
    e->motion.window = GDK_WINDOW(g_object_ref(window));
    e->motion.x = x, e->motion.y = y, e->motion.state = state;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.x = x, e->button.y = y, e->button.button = button, e->button.state = state;
  }
  // Delivery is synchronous and skips the event queue, so the handlers have run when this returns
  // and tests can check at once.
  gtk_widget_event(GTK_WIDGET(view.gobj()), e);
  gdk_event_free(e);
}
}  // namespace

TEST_F(MainForm, ClickingAMeshInTheViewSelectsItsRow) {
  Gtk::Widget& view = form->SceneView().Widget();
  double x = view.get_allocated_width() / 2.0, y = view.get_allocated_height() / 2.0;
  int rootDowns = 0;
  form->Root2.OnMouseDown = [&](TdxVisualObject&, TMouseButton, TShiftState, float, float, const TdxVector&,
                                const TdxVector&) { ++rootDowns; };
  SendPointer(view, GDK_BUTTON_PRESS, x, y, 1, 0);
  // GDK's state describes the moment just before the event: no button for the press, button 1
  // still held for the release.
  SendPointer(view, GDK_BUTTON_RELEASE, x, y, 1, GDK_BUTTON1_MASK);
  EXPECT_EQ(rootDowns, 0);  // the mesh took the press
  EXPECT_EQ(form->MeshList.ItemIndex(), 0);
  EXPECT_EQ(form->RoundCube1->Material.FillMode, dxWireframe);
}

TEST_F(MainForm, ADragFromTheBackgroundStaysWithRootEvenOverTheMesh) {
  Gtk::Widget& view = form->SceneView().Widget();
  double cx = view.get_allocated_width() / 2.0, cy = view.get_allocated_height() / 2.0;
  std::vector<std::string> root;
  form->Root2.OnMouseDown = [&](TdxVisualObject&, TMouseButton b, TShiftState s, float x, float, const TdxVector&,
                                const TdxVector&) {
    root.push_back("down " + std::to_string(b) + " " + std::to_string(s & ssLeft) + " " + std::to_string(int(x)));
    // Capture is requested inside the press handler, so the move and the release that follow go to
    // Root2 although they happen over the cube.
    form->Root2.AutoCapture = true;
  };
  form->Root2.OnMouseMove = [&](TdxVisualObject&, TShiftState s, float x, float, const TdxVector&,
                                const TdxVector&) {
    root.push_back("move " + std::to_string(s & (ssLeft | ssShift)) + " " + std::to_string(int(x)));
  };
  form->Root2.OnMouseUp = [&](TdxVisualObject&, TMouseButton, TShiftState, float, float, const TdxVector&,
                              const TdxVector&) { root.push_back("up"); };
  // The corner is clear of the cube, so the press falls through to Root2. GDK's button 1 arrives
  // as button 0, hence "down 0" in the expected list.
  SendPointer(view, GDK_BUTTON_PRESS, 10, 10, 1, 0);
  SendPointer(view, GDK_MOTION_NOTIFY, cx, cy, 0, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  SendPointer(view, GDK_BUTTON_RELEASE, cx, cy, 1, GDK_BUTTON1_MASK);
  const std::string left = std::to_string(ssLeft), leftShift = std::to_string(ssLeft | ssShift);
  EXPECT_EQ(root, (std::vector<std::string>{"down 0 " + left + " 10", "move " + leftShift + " " +
                                                                          std::to_string(int(cx)),
                                            "up"}));
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);  // the mesh never got the release
}

TEST_F(MainForm, RebuildingTheListGivesARowPerMeshInChildOrderShowingItsState) {
  // The new meshes join the cube, which is child 0, to make five. They start with HitTest off, and
  // the second is hidden, so the rebuild has to turn hit testing on while leaving visibility as it
  // finds it.
  for (int i = 1; i <= 4; ++i) {
    auto* mesh = form->MeshOwner->AddChild<TdxMesh>();
    mesh->DisplayName = "mesh " + std::to_string(i);
    mesh->HitTest = false;
    mesh->Visible = i != 2;
  }
  form->MeshList.SetItemIndex(0);
  form->FillMeshList();
  ASSERT_EQ(form->MeshList.Count(), 5);
  EXPECT_EQ(form->MeshList.ItemIndex(), -1);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto& mesh = static_cast<TdxShape&>(form->MeshOwner->Child(i));
    EXPECT_EQ(RowName(i).Text(), mesh.DisplayName);
    EXPECT_EQ(RowBox(i).IsChecked(), mesh.Visible);  // the eye tells the truth
    EXPECT_EQ(RowSwatch(i).Fill(), mesh.Material.Diffuse());
    // Row and mesh point at each other: a click on the mesh can find its row, and a row's controls
    // can find their mesh.
    EXPECT_EQ(form->MeshList.ListItem(i)->DataObject, &mesh);
    EXPECT_EQ(mesh.DataObject, form->MeshList.ListItem(i));
    EXPECT_TRUE(mesh.HitTest);
    EXPECT_TRUE(mesh.OnMouseUp);
  }
  EXPECT_FALSE(form->UpdateTimer.Enabled());  // building the rows fired no handler
}

TEST_F(MainForm, AnExceptionFromAHandlerReachesTheErrorDialogAndTheWindowCarriesOn) {
  TDialogSeam::Push({true, "", 0});
  form->btnAbout.OnClick = [](TvxObject*) { throw std::runtime_error("handler failed"); };
  testing::internal::CaptureStderr();
  form->btnAbout.Click();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("handler failed"), std::string::npos);
  ASSERT_EQ(TDialogSeam::Requests().size(), 1u);
  EXPECT_EQ(TDialogSeam::Requests()[0].Kind, "error");
  // Another control is used after the failure to show that its handler still runs and schedules a
  // render.
  form->modelRotateX.SetValue(10);
  EXPECT_EQ(form->modelRotateXlabel.Text(), "10");
  EXPECT_TRUE(form->UpdateTimer.Enabled());
}

TEST_F(MainForm, TheViewDrivesTheSceneAnimations) {
  // AnimateFloat returns at once, so the loop has to run until the camera arrives.
  // AnimateFloatWait returns only on arrival. Both comparisons are exact, so an animation must end
  // on its target value and not merely near it.
  form->Camera1->AnimateFloat("Position.Y", -6, 0.2);
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return form->Camera1->Position.Y == -6; }, kGuardMs));
  int frames = form->SceneView().FramesPainted();
  form->Camera1->AnimateFloatWait("Position.Y", -10, 0.2);
  EXPECT_EQ(form->Camera1->Position.Y, -10);
  // The view repainted as it moved.
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > frames; }, kGuardMs));
}

TEST_F(MainForm, ClosingTheWindowEndsTheMainLoop) {
  // Run blocks, so the close is queued to happen from inside the loop.
  Glib::signal_idle().connect_once([&] { form->Window().close(); });
  auto watchdog = Glib::signal_timeout().connect([] {
    ADD_FAILURE() << "the main loop did not end";
    Application.Terminate();
    return false;
  }, kGuardMs);
  Application.Run();
  // If the loop ended in time the watchdog is still pending. Left connected, it could fire in a
  // later test's loop and report a failure there.
  watchdog.disconnect();
  EXPECT_TRUE(Application.Terminated());
}

TEST_F(MainForm, Screenshot) {
  ASSERT_TRUE(WaitForFreshFrame());
  // Drawn from the widgets, not read back from the screen.
  Gtk::Window& w = form->Window();
  int width = w.get_allocated_width(), height = w.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(w.gobj()), cr->cobj());
  // Cairo may hold back drawing, so it is flushed before the pixel bytes are read directly.
  surface->flush();
  std::string path = "main_window.png";
  surface->write_to_png(path);
  std::printf("screenshot: %s (%d x %d)\n", path.c_str(), width, height);
  // The view's grey background around the cube, and the cube's pink in the middle.
  auto pixel = [&](int x, int y) {
    // Rows are a stride apart and pixels four bytes wide. The mask drops alpha, leaving 0xRRGGBB.
    return *reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride() + 4 * x) & 0xFFFFFF;
  };
  Gtk::Widget& view = form->SceneView().Widget();
  int cx = 0, cy = 0, ex = 0, ey = 0;
  // The surface covers the whole window, so points in the view are translated to window
  // coordinates: one at the view's centre, on the cube, and one a fifth of the way down, above it.
  view.translate_coordinates(w, view.get_allocated_width() / 2, view.get_allocated_height() / 2, cx, cy);
  view.translate_coordinates(w, view.get_allocated_width() / 2, view.get_allocated_height() / 5, ex, ey);
  uint32_t centre = pixel(cx, cy);
  // Lighting changes the cube's shade, so only red's lead over blue is checked. Unlit #EE6F8C
  // leads by 238 - 140 = 98, while the grey background leads by 0 and would fail.
  EXPECT_GT(centre >> 16 & 0xFF, (centre & 0xFF) + 20) << std::hex << centre;
  EXPECT_EQ(pixel(ex, ey), 0xDFDFDFu) << std::hex << pixel(ex, ey);
}

/*
 * Connects a GtkGLArea to a TdxScene: the area's signals lead into Impl, which paints the scene or
 * hands it the pointer events. The scene draws on a canvas that lives only while the area is
 * realized, because its resources belong to the area's GL context. In the other direction an
 * invalidated scene queues a render, and a tick callback steps the animations. The callbacks hold
 * a raw pointer to Impl, so the destructor takes them back before Impl is freed.
 */
#include "platform/ui/scene_view.h"

#include <epoxy/gl.h>
#include <gtkmm.h>

#include <vector>

#include "platform/dx/animation.h"
#include "platform/dx/scene.h"
#include "platform/gl/gl_canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"

namespace pictorra {

namespace {

TShiftState ShiftOf(guint state) {
  TShiftState shift = 0;
  if (state & GDK_SHIFT_MASK) shift |= ssShift;
  if (state & GDK_CONTROL_MASK) shift |= ssCtrl;
  if (state & GDK_MOD1_MASK) shift |= ssAlt;
  if (state & GDK_BUTTON1_MASK) shift |= ssLeft;
  if (state & GDK_BUTTON3_MASK) shift |= ssRight;
  if (state & GDK_BUTTON2_MASK) shift |= ssMiddle;
  return shift;
}

// Buttons past the third give false and leave both outputs unset; Press and Release then return
// before reading them and let GTK pass the event on.
bool ButtonOf(guint button, TMouseButton* out, TShiftState* flag) {
  switch (button) {
    case 1:
      *out = mbLeft, *flag = ssLeft;
      return true;
    case 2:
      *out = mbMiddle, *flag = ssMiddle;
      return true;
    case 3:
      *out = mbRight, *flag = ssRight;
      return true;
    default:
      return false;
  }
}

// The placement of every node, to tell whether an animation step moved anything of the
// scene (animations of other objects, e.g. a sliding panel, need no new 3D frame).
void Snapshot(const TdxObject& object, std::vector<float>& out) {
  if (auto* v = dynamic_cast<const TdxVisualObject*>(&object)) {
    out.insert(out.end(), {v->Position.X, v->Position.Y, v->Position.Z, v->RotateAngle.X, v->RotateAngle.Y,
                           v->RotateAngle.Z, v->Scale.X, v->Scale.Y, v->Scale.Z, v->Width, v->Height, v->Depth,
                           v->Visible ? 1.0f : 0.0f});
  }
  for (const auto& child : object.Children()) Snapshot(*child, out);
}

}  // namespace

struct TdxSceneView::Impl {
  Gtk::GLArea& area;
  TdxScene& scene;
  int frames = 0;
  std::chrono::steady_clock::time_point firstFrame;
  std::string error;
  guint tick = 0;
  std::unique_ptr<TdxContextCanvas> canvas;
  std::vector<sigc::connection> connections;

  Impl(Gtk::GLArea& a, TdxScene& s) : area(a), scene(s) {}

  void Realize() {
    area.make_current();
    if (area.has_error()) {
      error = "The 3D view has no OpenGL context";
      return;
    }
    // Another context may have become current in the meantime, so the canvas gets a callback that
    // brings the area's back and reports whether that worked.
    canvas = std::make_unique<TdxContextCanvas>([this] {
      area.make_current();
      return !area.has_error();
    });
    canvas->SetSize(area.get_allocated_width(), area.get_allocated_height());
    scene.SetCanvas(canvas.get());
  }

  void Unrealize() {
    // A second call, from the destructor after the signal, ends here.
    if (!canvas) return;
    // The order matters: GL objects can be freed only with their context current, and the scene
    // must drop its pointer before the canvas is destroyed.
    area.make_current();
    if (!area.has_error()) canvas->ReleaseResources();
    scene.SetCanvas(nullptr);
    canvas.reset();
  }

  bool Render(const Glib::RefPtr<Gdk::GLContext>&) {
    if (!canvas) {
      glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    } else {
      CallHandler([&] { scene.Paint(); });
    }
    // Taken after painting, so the first frame's time includes the work of drawing it; grey frames
    // without a canvas count as well.
    if (frames++ == 0) firstFrame = std::chrono::steady_clock::now();
    return true;
  }

  bool Press(GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS) return false;  // the extra events of double clicks
    TMouseButton button;
    TShiftState flag;
    if (!ButtonOf(e->button, &button, &flag)) return false;
    area.grab_focus();
    // GDK reports the state from just before the event: a pressed button is still missing from it
    // and is added here, while Release finds its button still set and removes it.
    CallHandler([&] { scene.MouseDown(button, ShiftOf(e->state) | flag, float(e->x), float(e->y)); });
    return true;
  }

  bool Release(GdkEventButton* e) {
    TMouseButton button;
    TShiftState flag;
    if (!ButtonOf(e->button, &button, &flag)) return false;
    CallHandler([&] { scene.MouseUp(button, ShiftOf(e->state) & ~flag, float(e->x), float(e->y)); });
    return true;
  }

  bool Motion(GdkEventMotion* e) {
    CallHandler([&] { scene.MouseMove(ShiftOf(e->state), float(e->x), float(e->y)); });
    return true;
  }

  bool Scroll(GdkEventScroll* e) {
    int delta = 0;
    switch (e->direction) {
      case GDK_SCROLL_UP:
        delta = 120;
        break;
      case GDK_SCROLL_DOWN:
        delta = -120;
        break;
      case GDK_SCROLL_SMOOTH:
        // GDK counts delta_y positive downwards, so the sign flips: 0.5 gives -60. The cast drops
        // fractions, so 0.004 gives 0 and the scene is not called.
        delta = static_cast<int>(-e->delta_y * 120);
        break;
      default:
        return false;
    }
    if (delta != 0) CallHandler([&] { scene.MouseWheel(ShiftOf(e->state), delta, float(e->x), float(e->y)); });
    return true;
  }

  // Advances the animations to now and repaints when the scene moved.
  void Advance() {
    std::vector<float> before, after;
    Snapshot(scene.Root(), before);
    CallHandler([&] { TdxAnimationClock::Tick(TdxAnimationClock::Time()); });
    Snapshot(scene.Root(), after);
    // Vectors of different length are unequal too, so a visual node added or removed by the step
    // also brings a repaint.
    if (before != after) scene.Invalidate();
  }

  static gboolean Tick(GtkWidget*, GdkFrameClock*, gpointer data) {
    if (TdxAnimationClock::Running()) static_cast<Impl*>(data)->Advance();
    return G_SOURCE_CONTINUE;
  }
};

TdxSceneView::TdxSceneView(Gtk::Widget& area, TdxScene& scene) {
  auto* gl = dynamic_cast<Gtk::GLArea*>(&area);
  if (!gl) throw EArgumentError("TdxSceneView needs a GtkGLArea");
  impl_ = std::make_unique<Impl>(*gl, scene);
  Impl* p = impl_.get();
  gl->set_required_version(3, 3);
  gl->set_has_depth_buffer(true);
  gl->set_auto_render(true);
  gl->set_can_focus(true);
  gl->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
                 Gdk::SMOOTH_SCROLL_MASK);
  auto& c = p->connections;
  c.push_back(gl->signal_realize().connect([p] { p->Realize(); }));
  // Passing false runs the handler before GTK's own, which destroys the context that Unrealize
  // still needs.
  c.push_back(gl->signal_unrealize().connect([p] { p->Unrealize(); }, false));
  c.push_back(
      gl->signal_render().connect([p](const Glib::RefPtr<Gdk::GLContext>& ctx) { return p->Render(ctx); }, false));
  c.push_back(gl->signal_resize().connect([p](int w, int h) { p->scene.SetViewSize(w, h); }));
  c.push_back(gl->signal_button_press_event().connect([p](GdkEventButton* e) { return p->Press(e); }, false));
  c.push_back(gl->signal_button_release_event().connect([p](GdkEventButton* e) { return p->Release(e); }, false));
  c.push_back(gl->signal_motion_notify_event().connect([p](GdkEventMotion* e) { return p->Motion(e); }, false));
  c.push_back(gl->signal_scroll_event().connect([p](GdkEventScroll* e) { return p->Scroll(e); }, false));
  // GTK must not believe its own context is still current once an off-screen one is.
  SetOffscreenContextHook([] { gdk_gl_context_clear_current(); });
  scene.OnInvalidate = [gl] { gl->queue_render(); };
  p->tick = gtk_widget_add_tick_callback(GTK_WIDGET(gl->gobj()), &Impl::Tick, p, nullptr);
  // Waiting for an animation keeps the window alive and the clock moving.
  TdxAnimationClock::SetWaitHandler([p] {
    // One pass handles pending events without blocking, and the 4 ms sleep keeps an idle wait from
    // spinning. Handlers of unrelated events can therefore run inside the wait.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(4000);
    p->Advance();
  });
  // An area realized earlier sends no signal for it now, so the canvas is made here.
  if (gl->get_realized()) p->Realize();
}

TdxSceneView::~TdxSceneView() {
  TdxAnimationClock::SetWaitHandler(nullptr);
  impl_->scene.OnInvalidate = nullptr;
  gtk_widget_remove_tick_callback(GTK_WIDGET(impl_->area.gobj()), impl_->tick);
  // The area and the scene must still exist at this point, as Impl holds only references to them.
  // The explicit call covers an area that stays realized after the view is gone.
  impl_->Unrealize();
  for (auto& c : impl_->connections) c.disconnect();
}

Gtk::Widget& TdxSceneView::Widget() const { return impl_->area; }

int TdxSceneView::FramesPainted() const { return impl_->frames; }

// Holds the clock's epoch until FramesPainted is above 0.
std::chrono::steady_clock::time_point TdxSceneView::FirstFrameTime() const { return impl_->firstFrame; }

std::string TdxSceneView::Error() const { return impl_->error; }

}  // namespace pictorra

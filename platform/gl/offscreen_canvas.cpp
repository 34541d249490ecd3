// The off-screen canvas of TdxBitmap: drawn in a view's context while there is one, else in
// one EGL context for every bitmap (so one set of GPU copies either way), into a framebuffer
// of the bitmap's size that the context's renderer keeps, and read back into the bitmap.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/dx/bitmap.h"
#include "platform/gl/gl_canvas.h"
#include "platform/gl/gl_renderer.h"

namespace pictorra {

namespace {

// Built on first use, so a hook set during static initialisation works too. MakeCurrent skips it
// while it is empty.
std::function<void()>& ContextHook() {
  static std::function<void()> hook;
  return hook;
}

bool& ContextsDisabled() {
  static bool disabled = false;
  return disabled;
}

class TEglContext {
 public:
  // The context, made on first use; nullptr when this machine offers none.
  static TEglContext* Get() {
    if (ContextsDisabled()) return nullptr;
    // Never destroyed: the GL driver may already be unloaded when statics go at exit.
    static TEglContext* context = [] {
      auto* c = new TEglContext;
      if (c->Open()) return Made() = c;
      delete c;
      return static_cast<TEglContext*>(nullptr);
    }();
    return context;
  }
  // The context if Get has made one, without making it.
  static TEglContext*& Made() {
    static TEglContext* made = nullptr;
    return made;
  }

  // The hook runs before every switch, including the first one inside Try. No surface is bound, so
  // drawing needs a framebuffer object.
  bool MakeCurrent() {
    if (ContextHook()) ContextHook()();
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  // Leaves the thread with no current context. A context can be current in only one thread at a
  // time, so holding on to it would keep other threads from binding it.
  void Release() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  TGLRenderer& Renderer() { return *renderer_; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::unique_ptr<TGLRenderer> renderer_;

  bool Open() {
    // Device first (no window system at all), then Mesa's surfaceless platform, then the
    // default display. eglGetPlatformDisplay is avoided: epoxy aborts on it while no
    // display is current.
    const bool platformBase = epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base");
    // epoxy aborts on a missing entry point, so every extension is asked for first.
    if (platformBase && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") &&
        (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
         epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_base"))) {
      // At most 16 devices are tried in the order EGL lists them, and the first that passes Try
      // wins. If none does, the platforms below still get their turn.
      EGLDeviceEXT devices[16];
      EGLint count = 0;
      if (eglQueryDevicesEXT(16, devices, &count))
        for (EGLint i = 0; i < count; ++i)
          if (Try(eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr))) return true;
    }
    if (platformBase && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
        Try(eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)))
      return true;
    return Try(eglGetDisplay(EGL_DEFAULT_DISPLAY));
  }

  // Takes a display through to a ready renderer. The EGL failures after eglInitialize terminate
  // the display again before the next candidate is tried.
  bool Try(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    // MakeCurrent passes no surfaces, which needs the surfaceless extension. eglBindAPI has to
    // come before eglCreateContext, because EGL otherwise creates an OpenGL ES context.
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
      eglTerminate(display);
      return false;
    }
    EGLConfig config = nullptr;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint configs = 0;
    // Without a matching config the context can still be made if the display allows contexts that
    // have none.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
      if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
        eglTerminate(display);
        return false;
      }
      config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
      eglTerminate(display);
      return false;
    }
    // MakeCurrent reads these fields, so they are set before the call and reset if it fails.
    display_ = display;
    context_ = context;
    if (!MakeCurrent()) {
      eglDestroyContext(display, context);
      eglTerminate(display);
      display_ = EGL_NO_DISPLAY;
      context_ = EGL_NO_CONTEXT;
      return false;
    }
    // The renderer creates GL objects, so it is built while the context is current. Release then
    // leaves the thread as it was for the first real user.
    renderer_ = std::make_unique<TGLRenderer>();
    const bool ready = renderer_->Ready();
    Release();
    return ready;
  }
};

class TOffscreenCanvas : public TdxCanvas {
 public:
  TOffscreenCanvas(TdxBitmap& bitmap) : TdxCanvas(bitmap.Width(), bitmap.Height()), bitmap_(bitmap) {}

  bool BeginScene() override {
    drawing_ = false;
    if (Width() <= 0 || Height() <= 0 || ContextsDisabled()) return false;
    renderer_ = nullptr;
    egl_ = nullptr;
    GLuint fbo = 0;
    // In a view's context when there is one: the meshes it draws are there already. Its
    // framebuffer and viewport are put back at the end.
    if (TdxContextCanvas* view = TdxContextCanvas::Lender()) {
      if (TGLRenderer* lent = view->LendRenderer()) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &viewDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &viewRead_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        if ((fbo = lent->Target(Width(), Height()))) renderer_ = lent;
      }
    }
    if (!renderer_) {
      egl_ = TEglContext::Get();
      if (!egl_ || !egl_->MakeCurrent()) return false;
      if (!(fbo = egl_->Renderer().Target(Width(), Height()))) {
        egl_->Release();
        return false;
      }
      renderer_ = &egl_->Renderer();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, Width(), Height());
    renderer_->Begin();
    drawing_ = true;
    return true;
  }

  void EndScene() override {
    if (!drawing_) return;
    drawing_ = false;
    renderer_->End();
    uint32_t* into = ReadBackTarget();
    ReadBackInto(nullptr);
    if (!into) bitmap_.SetSize(Width(), Height());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, Width(), Height(), GL_BGRA, GL_UNSIGNED_BYTE, into ? into : bitmap_.Bits());
    if (!into) bitmap_.Changed();
    if (egl_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      egl_->Release();
    } else {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(viewDraw_));
      glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(viewRead_));
      glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    }
  }

  void Clear(uint32_t color) override {
    if (drawing_) renderer_->Clear(color);
  }

  void DrawMesh(const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size) override {
    if (drawing_) renderer_->Draw(*this, data, material, size);
  }

 private:
  TdxBitmap& bitmap_;
  TGLRenderer* renderer_ = nullptr;
  TEglContext* egl_ = nullptr;  // null when drawing in a view's context
  GLint viewDraw_ = 0, viewRead_ = 0, viewport_[4] = {};
  bool drawing_ = false;
};

}  // namespace

// Replaces the earlier hook; an empty function removes it.
void SetOffscreenContextHook(std::function<void()> beforeMakeCurrent) { ContextHook() = std::move(beforeMakeCurrent); }

void SetOffscreenContextsDisabled(bool disabled) { ContextsDisabled() = disabled; }

void ReleaseGpuCopies() {
  for (TdxContextCanvas* canvas : TdxContextCanvas::Living()) canvas->ReleaseCopies();
  if (TEglContext* egl = TEglContext::Made(); egl && egl->MakeCurrent()) {
    egl->Renderer().ReleaseCopies();
    egl->Release();
  }
}

// May itself open the context, being a call to Get like any other. The figures are all zero when
// there is none.
TGLRenderer::TStats OffscreenRendererStats() {
  TEglContext* egl = TEglContext::Get();
  return egl ? egl->Renderer().Stats() : TGLRenderer::TStats{};
}

namespace {

std::unique_ptr<TdxCanvas> MakeOffscreenCanvas(TdxBitmap& bitmap) { return std::make_unique<TOffscreenCanvas>(bitmap); }

// Bitmaps get their canvases from here from start-up on.
[[maybe_unused]] const bool kOffscreenCanvasRegistered = (SetBitmapCanvasFactory(&MakeOffscreenCanvas), true);

}  // namespace

// Every program that links pictorra_gl asks the linker for this symbol, so this file, and
// with it the registration above, is never left out of a static link.
extern "C" void pictorra_gl_offscreen_canvas() {}

}  // namespace pictorra

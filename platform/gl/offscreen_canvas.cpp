// The off-screen canvas of TdxBitmap: one EGL context for every bitmap (so one set of GPU
// copies), a framebuffer object per bitmap, and a read-back into the bitmap's pixels.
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
      if (c->Open()) return c;
      delete c;
      return static_cast<TEglContext*>(nullptr);
    }();
    return context;
  }

  bool MakeCurrent() {
    if (ContextHook()) ContextHook()();
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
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

  bool Try(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
      eglTerminate(display);
      return false;
    }
    EGLConfig config = nullptr;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint configs = 0;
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
    display_ = display;
    context_ = context;
    if (!MakeCurrent()) {
      eglDestroyContext(display, context);
      eglTerminate(display);
      display_ = EGL_NO_DISPLAY;
      context_ = EGL_NO_CONTEXT;
      return false;
    }
    renderer_ = std::make_unique<TGLRenderer>();
    const bool ready = renderer_->Ready();
    Release();
    return ready;
  }
};

class TOffscreenCanvas : public TdxCanvas {
 public:
  TOffscreenCanvas(TdxBitmap& bitmap) : TdxCanvas(bitmap.Width(), bitmap.Height()), bitmap_(bitmap) {}

  ~TOffscreenCanvas() override {
    if (!fbo_) return;
    if (TEglContext* egl = TEglContext::Get(); egl && egl->MakeCurrent()) {
      FreeTarget();
      egl->Release();
    }
  }

  bool BeginScene() override {
    drawing_ = false;
    if (Width() <= 0 || Height() <= 0) return false;
    egl_ = TEglContext::Get();
    if (!egl_ || !egl_->MakeCurrent()) return false;
    if ((fboWidth_ != Width() || fboHeight_ != Height()) && !MakeTarget()) {
      egl_->Release();
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, Width(), Height());
    egl_->Renderer().Begin();
    drawing_ = true;
    return true;
  }

  void EndScene() override {
    if (!drawing_) return;
    drawing_ = false;
    egl_->Renderer().End();
    uint32_t* into = ReadBackTarget();
    ReadBackInto(nullptr);
    if (!into) bitmap_.SetSize(Width(), Height());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, Width(), Height(), GL_BGRA, GL_UNSIGNED_BYTE, into ? into : bitmap_.Bits());
    if (!into) bitmap_.Changed();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    egl_->Release();
  }

  void Clear(uint32_t color) override {
    if (drawing_) egl_->Renderer().Clear(color);
  }

  void DrawMesh(const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size) override {
    if (drawing_) egl_->Renderer().Draw(*this, data, material, size);
  }

 private:
  TdxBitmap& bitmap_;
  TEglContext* egl_ = nullptr;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  int fboWidth_ = 0, fboHeight_ = 0;
  bool drawing_ = false;

  bool MakeTarget() {
    FreeTarget();
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width(), Height());
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width(), Height());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      FreeTarget();
      return false;
    }
    fboWidth_ = Width();
    fboHeight_ = Height();
    return true;
  }

  void FreeTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    fboWidth_ = fboHeight_ = 0;
  }
};

}  // namespace

void SetOffscreenContextHook(std::function<void()> beforeMakeCurrent) { ContextHook() = std::move(beforeMakeCurrent); }

void SetOffscreenContextsDisabled(bool disabled) { ContextsDisabled() = disabled; }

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

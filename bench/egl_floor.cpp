// egl_floor: the least an off-screen render can cost. A bare EGL context, made as the
// off-screen canvas makes its own (device, then surfaceless, then the default display; GL 3.3
// core), draws one triangle into a 1024 x 1024 RGBA8 + depth framebuffer object and reads it
// back. The whole-job benchmark measures its peak memory beside the pipeline's. Exit 0 when
// the triangle is in the picture, 1 when there is no context or no triangle.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 1024;

// On success the new context is left current on the calling thread, so the caller needs no handle
// back and can draw at once.
bool Usable(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return false;
  // The context is later bound without any surface, which needs this extension. eglBindAPI must
  // come before eglCreateContext, because EGL otherwise creates OpenGL ES contexts.
  if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display);
    return false;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // The list leaves EGL_SURFACE_TYPE at its default, window, so a display without window configs
  // can succeed with a count of 0. Going on without a config is enough here, since all drawing
  // goes to a framebuffer object.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) config = EGL_NO_CONFIG_KHR;
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

bool MakeContext() {
  // Asking with EGL_NO_DISPLAY gives the client extensions, which can be read before a display
  // exists. They guard the EXT calls below, as epoxy aborts on an entry point it cannot resolve.
  const bool platformBase = epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base");
  if (platformBase && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") &&
      (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
       epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_base"))) {
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    // At most 16 devices are tried, in the order EGL lists them, and the first usable one ends the
    // search.
    if (eglQueryDevicesEXT(16, devices, &count))
      for (EGLint i = 0; i < count; ++i)
        if (Usable(eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr))) return true;
  }
  if (platformBase && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
      Usable(eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)))
    return true;
  return Usable(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

// The compile status is not read here: a shader that fails shows up only in the centre pixel test
// in main.
GLuint Shader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

int main() {
  if (!MakeContext()) {
    std::fprintf(stderr, "egl_floor: no off-screen GL context\n");
    return 1;
  }
  GLuint fbo = 0, color = 0, depth = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &color);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  // A context first bound without a surface starts with an empty viewport, so without this call
  // nothing would be drawn.
  glViewport(0, 0, kSize, kSize);

  GLuint program = glCreateProgram();
  // The text starts right after the parenthesis because #version has to be the first thing in the
  // source.
  glAttachShader(program, Shader(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec2 aPosition;
void main() { gl_Position = vec4(aPosition, 0.5, 1.0); }
)"));
  glAttachShader(program, Shader(GL_FRAGMENT_SHADER, R"(#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.5, 0.25, 1.0); }
)"));
  glLinkProgram(program);
  glUseProgram(program);

  // At y = 0 the triangle spans x from -0.25 to 0.25, so it covers the centre pixel tested below.
  const float triangle[] = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, -0.5f};
  GLuint vao = 0, buffer = 0;
  glGenVertexArrays(1, &vao);
  // The core profile has no default vertex array, so one must be bound before the attribute is set
  // up.
  glBindVertexArray(vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

  glClearColor(0, 0, 0, 0);
  // The triangle's z of 0.5 becomes depth 0.75, which passes the default less-than test against
  // 1.0.
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  std::vector<uint32_t> pixels(size_t(kSize) * kSize);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
  // On a little-endian machine BGRA bytes read as 0xAARRGGBB: 1.0 gives FF, 0.5 gives 127.5,
  // rounded up to 80, and 0.25 gives 63.75, rounded to 40. The cleared background would read 0.
  if (centre != 0xFFFF8040u) {
    std::fprintf(stderr, "egl_floor: no triangle (centre pixel %08x)\n", unsigned(centre));
    return 1;
  }
  return 0;
}

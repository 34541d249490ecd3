#include "platform/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/dx/bitmap.h"
#include "platform/dx/material.h"
#include "platform/dx/mesh.h"

namespace pictorra {

namespace {

constexpr int kMaxLights = 8;
// GPU copies not drawn for this many frames are freed (their meshes may be gone).
constexpr uint64_t kKeepFrames = 64;

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uSize;
uniform vec3 uEye;
uniform bool uLighting;
uniform int uLightCount;
uniform int uLightType[8];       // 0 directional, 1 spot, 2 point
uniform vec3 uLightPosition[8];
uniform vec3 uLightDirection[8]; // the way the light shines
uniform vec3 uLightDiffuse[8];
uniform vec3 uLightSpecular[8];
uniform vec2 uLightSpot[8];      // cos(cut-off), exponent
uniform vec4 uDiffuse;
uniform vec3 uAmbient;           // scene ambient x material ambient
uniform vec3 uSpecular;
uniform float uShininess;

out vec3 vLit;
out vec3 vSpecular;
out vec2 vTexCoord;

void main() {
  vec4 world = uModel * vec4(aPosition * uSize, 1.0);
  gl_Position = uViewProjection * world;
  vTexCoord = aTexCoord;
  if (!uLighting) {
    vLit = uDiffuse.rgb;
    vSpecular = vec3(0.0);
    return;
  }
  vec3 n = normalize(uNormalMatrix * aNormal);
  vec3 v = normalize(uEye - world.xyz);
  vec3 lit = uAmbient;
  vec3 spec = vec3(0.0);
  for (int i = 0; i < uLightCount; ++i) {
    vec3 l;
    float k = 1.0;
    if (uLightType[i] == 0) {
      l = -uLightDirection[i];
    } else {
      l = normalize(uLightPosition[i] - world.xyz);
      if (uLightType[i] == 1) {
        float c = dot(-l, uLightDirection[i]);
        k = c < uLightSpot[i].x ? 0.0 : pow(max(c, 0.0), uLightSpot[i].y);
      }
    }
    float nl = max(dot(n, l), 0.0);
    lit += k * nl * uLightDiffuse[i] * uDiffuse.rgb;
    if (nl > 0.0) {
      vec3 h = normalize(l + v);
      spec += k * pow(max(dot(n, h), 0.0), uShininess) * uLightSpecular[i] * uSpecular;
    }
  }
  vLit = min(lit, vec3(1.0));
  vSpecular = spec;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec3 vLit;
in vec3 vSpecular;
in vec2 vTexCoord;
uniform float uAlpha;
uniform bool uTextured;
uniform bool uReplace;
uniform sampler2D uTexture;
out vec4 fragColor;

// The output is premultiplied, as the read-back bitmaps hold it.
void main() {
  if (uTextured) {
    vec4 t = texture(uTexture, vTexCoord);  // premultiplied
    vec3 rgb = uReplace ? t.rgb : min(vLit * t.rgb + vSpecular * t.a, vec3(t.a));
    fragColor = vec4(rgb, t.a) * uAlpha;
  } else {
    fragColor = vec4(min(vLit + vSpecular, vec3(1.0)), 1.0) * uAlpha;
  }
}
)";

unsigned Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "GL shader: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

void Rgb(uint32_t c, float* out) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
}

float Alpha(uint32_t c) { return float(c >> 24) / 255.0f; }

}  // namespace

struct TGLRenderer::TUniforms {
  GLint model, viewProjection, normalMatrix, size, eye, lighting, lightCount, lightType, lightPosition,
      lightDirection, lightDiffuse, lightSpecular, lightSpot, diffuse, ambient, specular, shininess, alpha,
      textured, replace, texture;
};

struct TGLRenderer::TMeshBuffers {
  GLuint vao = 0, vbo = 0, ebo = 0;
  uint64_t version = ~uint64_t(0);
  const void* vertexData = nullptr;
  const void* indexData = nullptr;
  size_t vertexCount = 0, indexCount = 0;
  GLsizei drawCount = 0;  // indices of whole, valid triangles
  uint64_t lastFrame = 0;
  ~TMeshBuffers() {
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
};

struct TGLRenderer::TTexture {
  GLuint id = 0;
  uint64_t version = ~uint64_t(0);
  uint64_t lastFrame = 0;
  ~TTexture() {
    if (id) glDeleteTextures(1, &id);
  }
};

TGLRenderer::TGLRenderer() : u_(std::make_unique<TUniforms>()) {
  if (epoxy_gl_version() < 33) return;
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (vs && fs) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) {
      program_ = p;
    } else {
      glDeleteProgram(p);
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!program_) return;
  auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
  *u_ = {at("uModel"),          at("uViewProjection"), at("uNormalMatrix"),   at("uSize"),
         at("uEye"),            at("uLighting"),       at("uLightCount"),     at("uLightType"),
         at("uLightPosition"),  at("uLightDirection"), at("uLightDiffuse"),   at("uLightSpecular"),
         at("uLightSpot"),      at("uDiffuse"),        at("uAmbient"),        at("uSpecular"),
         at("uShininess"),      at("uAlpha"),          at("uTextured"),       at("uReplace"),
         at("uTexture")};
}

TGLRenderer::~TGLRenderer() {
  meshes_.clear();
  textures_.clear();
  if (program_) glDeleteProgram(program_);
}

void TGLRenderer::Begin() {
  ++frame_;
  glUseProgram(program_);
  glUniform1i(u_->texture, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colour
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void TGLRenderer::Clear(uint32_t color) {
  // The colour word is straight; the framebuffer holds premultiplied colour.
  float rgb[3];
  Rgb(color, rgb);
  const float a = Alpha(color);
  glClearColor(rgb[0] * a, rgb[1] * a, rgb[2] * a, a);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TGLRenderer::TMeshBuffers& TGLRenderer::Buffers(const TdxMeshData& data) {
  auto& slot = meshes_[data.Id()];
  if (!slot) slot = std::make_unique<TMeshBuffers>();
  TMeshBuffers& b = *slot;
  b.lastFrame = frame_;
  if (b.version == data.Version() && b.vertexData == data.Vertices.data() && b.vertexCount == data.Vertices.size() &&
      b.indexData == data.Indices.data() && b.indexCount == data.Indices.size())
    return b;
  if (!b.vao) {
    glGenVertexArrays(1, &b.vao);
    glGenBuffers(1, &b.vbo);
    glGenBuffers(1, &b.ebo);
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ebo);
    const GLsizei stride = sizeof(TdxTexVertexNormal);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  } else {
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  }
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.Vertices.size() * sizeof(TdxTexVertexNormal)),
               data.Vertices.data(), GL_STATIC_DRAW);
  // A GPU must never read a vertex that is not there: triangles with an index out of range
  // are left out.
  const size_t n = data.Vertices.size(), whole = data.Indices.size() / 3 * 3;
  const bool valid = std::all_of(data.Indices.begin(), data.Indices.begin() + whole, [n](uint32_t i) { return i < n; });
  std::vector<uint32_t> kept;
  const uint32_t* indices = data.Indices.data();
  size_t count = whole;
  if (!valid) {
    for (size_t i = 0; i < whole; i += 3)
      if (data.Indices[i] < n && data.Indices[i + 1] < n && data.Indices[i + 2] < n)
        kept.insert(kept.end(), data.Indices.begin() + i, data.Indices.begin() + i + 3);
    indices = kept.data();
    count = kept.size();
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(uint32_t)), indices, GL_STATIC_DRAW);
  b.drawCount = GLsizei(count);
  b.version = data.Version();
  b.vertexData = data.Vertices.data();
  b.vertexCount = data.Vertices.size();
  b.indexData = data.Indices.data();
  b.indexCount = data.Indices.size();
  return b;
}

unsigned TGLRenderer::Texture(const std::string& name) {
  // Read only: writable access would give the bitmap a buffer of its own.
  const TdxBitmap* bitmap = FindNamedBitmap(name);
  if (!bitmap || bitmap->IsEmpty()) return 0;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (bitmap->Width() > maxSize || bitmap->Height() > maxSize) return 0;
  // Keyed on the pixel buffer, so the meshes whose bitmaps share one share its upload.
  auto& slot = textures_[bitmap->PixelsId()];
  if (!slot) slot = std::make_unique<TTexture>();
  TTexture& t = *slot;
  t.lastFrame = frame_;
  if (!t.id) glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  if (t.version != bitmap->PixelsVersion()) {
    // Row 0 of the bitmap is the image's top and lands at v = 0.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap->Width(), bitmap->Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 bitmap->Bits());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    t.version = bitmap->PixelsVersion();
  }
  return t.id;
}

void TGLRenderer::Draw(const TdxCanvas& canvas, const TdxMeshData& data, const TdxMaterial& material,
                       const TdxVector& size) {
  if (!program_ || data.Vertices.empty() || data.Indices.size() < 3) return;
  TMeshBuffers& b = Buffers(data);
  if (b.drawCount == 0) return;

  const TdxMatrix& model = canvas.Matrix();
  TdxMatrix viewProjection = canvas.ProjectionOn() ? MatrixMultiply(canvas.ProjectionMatrix(), canvas.ViewMatrix())
                                                   : IdentityMatrix();
  glUniformMatrix4fv(u_->model, 1, GL_TRUE, &model.m[0][0]);
  glUniformMatrix4fv(u_->viewProjection, 1, GL_TRUE, &viewProjection.m[0][0]);
  // Normals follow the node's rotation and scale, not the W/H/D size: the inverse
  // transpose of the matrix without the size.
  const TdxMatrix inv = MatrixInvert(model);
  float normal[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) normal[r * 3 + c] = inv.m[c][r];
  glUniformMatrix3fv(u_->normalMatrix, 1, GL_TRUE, normal);
  glUniform3f(u_->size, size.x, size.y, size.z);

  const TdxMatrix camera = MatrixInvert(canvas.ViewMatrix());
  glUniform3f(u_->eye, camera.m[0][3], camera.m[1][3], camera.m[2][3]);

  const bool lighting = canvas.Lighting && canvas.LightOn();
  glUniform1i(u_->lighting, lighting);
  const auto& lights = canvas.Lights();
  const int count = std::min<int>(int(lights.size()), kMaxLights);
  glUniform1i(u_->lightCount, lighting ? count : 0);
  int types[kMaxLights] = {};
  float positions[kMaxLights][3] = {}, directions[kMaxLights][3] = {}, diffuses[kMaxLights][3] = {},
        speculars[kMaxLights][3] = {}, spots[kMaxLights][2] = {};
  for (int i = 0; i < count; ++i) {
    const TdxLightInfo& l = lights[size_t(i)];
    types[i] = l.LightType == dxLightDirectional ? 0 : l.LightType == dxLightSpot ? 1 : 2;
    positions[i][0] = l.Position.x, positions[i][1] = l.Position.y, positions[i][2] = l.Position.z;
    directions[i][0] = l.Direction.x, directions[i][1] = l.Direction.y, directions[i][2] = l.Direction.z;
    Rgb(l.Diffuse, diffuses[i]);
    Rgb(l.Specular, speculars[i]);
    spots[i][0] = l.SpotCutOff >= 180 ? -2.0f : float(std::cos(double(l.SpotCutOff) * std::numbers::pi / 180.0));
    spots[i][1] = l.SpotExponent;
  }
  if (count > 0) {
    glUniform1iv(u_->lightType, count, types);
    glUniform3fv(u_->lightPosition, count, &positions[0][0]);
    glUniform3fv(u_->lightDirection, count, &directions[0][0]);
    glUniform3fv(u_->lightDiffuse, count, &diffuses[0][0]);
    glUniform3fv(u_->lightSpecular, count, &speculars[0][0]);
    glUniform2fv(u_->lightSpot, count, &spots[0][0]);
  }

  float diffuse[3], ambient[3], sceneAmbient[3], specular[3];
  Rgb(material.DiffuseColor(), diffuse);
  Rgb(material.AmbientColor(), ambient);
  Rgb(canvas.AmbientColor, sceneAmbient);
  Rgb(material.Specular, specular);
  glUniform4f(u_->diffuse, diffuse[0], diffuse[1], diffuse[2], 1);
  glUniform3f(u_->ambient, ambient[0] * sceneAmbient[0], ambient[1] * sceneAmbient[1], ambient[2] * sceneAmbient[2]);
  glUniform3fv(u_->specular, 1, specular);
  glUniform1f(u_->shininess, std::clamp(material.Shininess, 0.0f, 128.0f));
  glUniform1f(u_->alpha, Alpha(material.DiffuseColor()));

  const unsigned texture = material.Bitmap.empty() ? 0 : Texture(material.Bitmap);
  glUniform1i(u_->textured, texture != 0);
  glUniform1i(u_->replace, material.BitmapMode == dxTexReplace);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);

  if (canvas.ZWrite()) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, material.FillMode == dxWireframe ? GL_LINE : GL_FILL);
  glBindVertexArray(b.vao);
  glDrawElements(GL_TRIANGLES, b.drawCount, GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void TGLRenderer::End() {
  // Leave the context as a toolkit sharing it expects to find it.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  std::erase_if(meshes_, [this](const auto& e) { return frame_ - e.second->lastFrame > kKeepFrames; });
  std::erase_if(textures_, [this](const auto& e) { return frame_ - e.second->lastFrame > kKeepFrames; });
}

}  // namespace pictorra

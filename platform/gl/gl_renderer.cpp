#include "platform/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/dx/bitmap.h"
#include "platform/dx/material.h"
#include "platform/dx/mesh.h"

namespace pictorra {

namespace {

// GPU copies not drawn for this many frames are freed (their meshes may be gone); when the
// copies a frame did not draw take more than this, they are freed at once (a model just
// replaced by another should not stay twice in memory).
constexpr uint64_t kKeepFrames = 64;
constexpr int64_t kIdleBytes = int64_t(32) << 20;
// The draws of a frame are paced: after this many indices a fence is set, and the one set
// before is waited for, so that the driver holds the work of two such runs at most. A
// software renderer bins each triangle until it is drawn, and without a bound the bins of
// a large model take hundreds of megabytes; with two runs one is drawn while the next is
// set up.
constexpr size_t kPacedIndices = size_t(3) << 17;

void Rgb(uint32_t c, float* out) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
}

float Alpha(uint32_t c) { return float(c >> 24) / 255.0f; }

// The record of a mesh drawn with Model and Size in Material, under the scene's ambient light.
void FillRecord(TMeshRecord& r, const TdxMatrix& model, const TdxVector& size, const TdxMaterial& material,
                uint32_t sceneAmbient) {
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) r.model[c][k] = model.m[k][c];
  // Normals follow the node's rotation and scale, not the W/H/D size: the inverse
  // transpose of the matrix without the size.
  const TdxMatrix inv = MatrixInvert(model);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) r.normalMatrix[c][k] = inv.m[c][k];
    r.normalMatrix[c][3] = 0;
  }
  r.size[0] = size.x, r.size[1] = size.y, r.size[2] = size.z, r.unused0 = 0;
  float ambient[3], scene[3];
  Rgb(material.DiffuseColor(), r.diffuse);
  r.opacity = Alpha(material.DiffuseColor());
  Rgb(material.AmbientColor(), ambient);
  Rgb(sceneAmbient, scene);
  for (int k = 0; k < 3; ++k) r.ambient[k] = ambient[k] * scene[k];
  r.shininess = std::clamp(material.Shininess, 0.0f, 128.0f);
  Rgb(material.Specular, r.specular);
  r.unused1 = 0;
}

}  // namespace

// Every value here is 4 bytes, so that value-initialised states compare with memcmp.
struct TGLRenderer::TSceneState {
  float viewProjection[16];
  float eye[3];
  int32_t lighting, lightCount;
  int32_t types[kMaxLights];  // TLightKind
  float positions[kMaxLights][3], directions[kMaxLights][3], diffuses[kMaxLights][3], speculars[kMaxLights][3],
      spots[kMaxLights][2];
};

struct TGLRenderer::TTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  uint64_t lastFrame = 0;
  ~TTarget() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteRenderbuffers(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
  }
};

struct TGLRenderer::TTexture {
  GLuint id = 0;
  uint64_t version = ~uint64_t(0);
  uint64_t lastFrame = 0;
  int64_t bytes = 0;  // with its mipmaps
  ~TTexture() {
    if (id) glDeleteTextures(1, &id);
  }
};

TGLRenderer::TGLRenderer() {
  if (epoxy_gl_version() < 33) return;
  // The variant the icons and the view draw with: one directional light, no texture.
  const int32_t directional = kLightDirectional;
  ready_ = shaders_.Program({.lit = true, .lightCount = 1, .kinds = &directional, .textured = false}) != nullptr;
}

TGLRenderer::~TGLRenderer() {
  targets_.clear();
  batches_.clear();
  ranges_.clear();
  arenas_.Clear();
  textures_.clear();
}

void TGLRenderer::Begin() {
  ++frame_;
  drawCalls_ = 0;
  TMeshArenas::SetConstantAttributes();
  glActiveTexture(GL_TEXTURE0 + kTextureUnit);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colour
  // Triangles are clockwise seen from their front, as the imports and the rounded cube make
  // them; the back of a face is never drawn. Both canvases draw with the same projection
  // into window coordinates whose y goes up, so the winding is judged alike on screen and
  // off screen (the read-back's row order comes after).
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void TGLRenderer::Clear(uint32_t color) {
  Flush();
  // The colour word is straight; the framebuffer holds premultiplied colour.
  float rgb[3];
  Rgb(color, rgb);
  const float a = Alpha(color);
  glClearColor(rgb[0] * a, rgb[1] * a, rgb[2] * a, a);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TGLRenderer::ReleaseCopies() {
  Flush();
  arenas_.Clear();
  const bool textured = !textures_.empty();
  textures_.clear();
  // A driver may hold a deleted texture's images until the context next draws or clears (a
  // software renderer holds them when their levels were generated): a clear of a pixel of
  // its own lets them go now, not after the next model is built. Only when textures went:
  // a clear costs the software renderer some memory it keeps.
  if (!textured) return;
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  GLuint fbo = 0, pixel = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &pixel);
  glBindRenderbuffer(GL_RENDERBUFFER, pixel);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pixel);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &pixel);
}

unsigned TGLRenderer::Target(int width, int height) {
  // Asked for before the frame that draws into it begins.
  const uint64_t frame = frame_ + 1;
  for (const auto& t : targets_)
    if (t->width == width && t->height == height) {
      t->lastFrame = frame;
      return t->fbo;
    }
  auto t = std::make_unique<TTarget>();
  glGenFramebuffers(1, &t->fbo);
  glGenRenderbuffers(1, &t->color);
  glGenRenderbuffers(1, &t->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t->color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLint drawn = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  if (!complete) return 0;
  t->width = width;
  t->height = height;
  t->lastFrame = frame;
  targets_.push_back(std::move(t));
  return targets_.back()->fbo;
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
  if (t.id && t.version == bitmap->PixelsVersion()) return t.id;
  if (t.id) Flush();  // what waits may use the old pixels
  if (!t.id) glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  // The filters before the pixels: told that the texture is mipmapped, a driver makes room
  // for every level at once, where it would otherwise move the image into new room when the
  // levels are generated (a software renderer then keeps the old room as well).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Row 0 of the bitmap is the image's top and lands at v = 0.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap->Width(), bitmap->Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               bitmap->Bits());
  glGenerateMipmap(GL_TEXTURE_2D);
  t.version = bitmap->PixelsVersion();
  t.bytes = int64_t(bitmap->Width()) * bitmap->Height() * 4 * 4 / 3;
  return t.id;
}

void TGLRenderer::Draw(const TdxCanvas& canvas, const TdxMeshData& data, const TdxMaterial& material,
                       const TdxVector& size) {
  if (!ready_ || data.Vertices.empty() || data.Indices.size() < 3) return;
  TMeshCopy& mesh = arenas_.Copy(data);
  mesh.lastFrame = frame_;
  if (!mesh.Current(data)) {
    // Only this mesh's own waiting draw could read what the upload writes: the others' ranges
    // stay as they are, even when an arena's buffers grow.
    if (mesh.drawing == drawing_) Flush();
    arenas_.Upload(data, mesh);
  }
  if (!mesh.arena) return;

  TSceneState s{};
  const TdxMatrix viewProjection = canvas.ProjectionOn()
                                       ? MatrixMultiply(canvas.ProjectionMatrix(), canvas.ViewMatrix())
                                       : IdentityMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) s.viewProjection[c * 4 + r] = viewProjection.m[r][c];
  const TdxMatrix camera = MatrixInvert(canvas.ViewMatrix());
  s.eye[0] = camera.m[0][3], s.eye[1] = camera.m[1][3], s.eye[2] = camera.m[2][3];
  s.lighting = canvas.Lighting && canvas.LightOn();
  const auto& lights = canvas.Lights();
  const int count = std::min<int>(int(lights.size()), kMaxLights);
  s.lightCount = s.lighting ? count : 0;
  for (int i = 0; i < count; ++i) {
    const TdxLightInfo& l = lights[size_t(i)];
    s.types[i] = l.LightType == dxLightDirectional ? kLightDirectional
                 : l.LightType == dxLightSpot      ? kLightSpot
                                                   : kLightPoint;
    s.positions[i][0] = l.Position.x, s.positions[i][1] = l.Position.y, s.positions[i][2] = l.Position.z;
    s.directions[i][0] = l.Direction.x, s.directions[i][1] = l.Direction.y, s.directions[i][2] = l.Direction.z;
    Rgb(l.Diffuse, s.diffuses[i]);
    Rgb(l.Specular, s.speculars[i]);
    s.spots[i][0] = l.SpotCutOff >= 180 ? -2.0f : float(std::cos(double(l.SpotCutOff) * std::numbers::pi / 180.0));
    s.spots[i][1] = l.SpotExponent;
  }
  const TLook look{material.Bitmap.empty() ? 0 : Texture(material.Bitmap), material.BitmapMode == dxTexReplace,
                   material.FillMode == dxWireframe, canvas.ZWrite()};
  // A mesh drawn twice in one drawing (shared data, as the rounded cubes have) would lose its
  // first record.
  if (mesh.drawing == drawing_) Flush();
  mesh.drawing = drawing_;
  if (scenes_.empty() || std::memcmp(&s, &scenes_.back(), sizeof s) != 0) scenes_.push_back(s);
  if (batches_.empty() || batches_.back().scene + 1 != scenes_.size() || !(batches_.back().look == look))
    batches_.push_back({scenes_.size() - 1, look, ranges_.size(), 0});

  FillRecord(arenas_.Record(mesh), canvas.Matrix(), size, material, canvas.AmbientColor);

  TBatch& batch = batches_.back();
  if (batch.rangeCount > 0 && ranges_.back().arena == mesh.arena &&
      ranges_.back().first + ranges_.back().count == mesh.firstIndex) {
    ranges_.back().count += mesh.drawCount;
  } else {
    ranges_.push_back({mesh.arena, mesh.firstIndex, mesh.drawCount});
    ++batch.rangeCount;
  }
}

void TGLRenderer::Flush() {
  if (batches_.empty()) return;
  arenas_.UploadRecords();
  std::vector<GLsizei> counts;
  std::vector<const void*> offsets;
  TGLProgram* bound = nullptr;
  for (const TBatch& b : batches_) {
    const TSceneState& s = scenes_[b.scene];
    const bool textured = b.look.texture != 0;
    TGLProgram* p = shaders_.Program({bool(s.lighting), s.lightCount, s.types, textured});
    if (!p) continue;
    if (p != bound) {
      glUseProgram(p->id);
      bound = p;
    }
    if (p->drawing != drawing_ || p->scene != b.scene) {
      p->drawing = drawing_;
      p->scene = b.scene;
      glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, s.viewProjection);
      glUniform3fv(p->eye, 1, s.eye);
      if (s.lightCount > 0) {
        glUniform3fv(p->lightPosition, s.lightCount, &s.positions[0][0]);
        glUniform3fv(p->lightDirection, s.lightCount, &s.directions[0][0]);
        glUniform3fv(p->lightDiffuse, s.lightCount, &s.diffuses[0][0]);
        glUniform3fv(p->lightSpecular, s.lightCount, &s.speculars[0][0]);
        glUniform2fv(p->lightSpot, s.lightCount, &s.spots[0][0]);
      }
    }
    if (textured) glUniform1i(p->replace, b.look.replace);
    glBindTexture(GL_TEXTURE_2D, b.look.texture);
    if (b.look.zWrite) {
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
    } else {
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, b.look.wireframe ? GL_LINE : GL_FILL);
    // One call for each run of ranges in one arena, in the order they came, cut where the
    // work since the last pacing fence reaches its bound.
    const size_t end = b.firstRange + b.rangeCount;
    for (size_t i = b.firstRange; i < end;) {
      const TMeshArena* arena = ranges_[i].arena;
      TMeshArenas::Bind(*arena);
      const size_t indexSize = TMeshArenas::IndexSize(*arena);
      const GLenum type = indexSize == sizeof(uint16_t) ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
      size_t at = ranges_[i].first, left = ranges_[i].count;  // what range I has still to draw
      bool more = true;
      while (more) {
        counts.clear();
        offsets.clear();
        for (size_t room = kPacedIndices - paced_; room > 0;) {
          const size_t take = std::min(left, room);
          counts.push_back(GLsizei(take));
          offsets.push_back(reinterpret_cast<const void*>(at * indexSize));
          at += take, left -= take, room -= take, paced_ += take;
          if (left > 0) continue;
          if (++i == end || ranges_[i].arena != arena) {
            more = false;
            break;
          }
          at = ranges_[i].first, left = ranges_[i].count;
        }
        if (counts.size() == 1)
          glDrawElements(GL_TRIANGLES, counts[0], type, offsets[0]);
        else
          glMultiDrawElements(GL_TRIANGLES, counts.data(), type, offsets.data(), GLsizei(counts.size()));
        ++drawCalls_;
        if (paced_ >= kPacedIndices) Pace();
      }
    }
  }
  glBindVertexArray(0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  scenes_.clear();
  batches_.clear();
  ranges_.clear();
  ++drawing_;
}

void TGLRenderer::Pace() {
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (auto* older = static_cast<GLsync>(paceFence_)) {
    GLenum result;
    do result = glClientWaitSync(older, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    while (result == GL_TIMEOUT_EXPIRED);
    glDeleteSync(older);
  }
  paceFence_ = fence;
  paced_ = 0;
}

void TGLRenderer::End() {
  Flush();
  if (paceFence_) glDeleteSync(static_cast<GLsync>(paceFence_));
  paceFence_ = nullptr;
  paced_ = 0;
  arenas_.FreeScratch();
  lastDrawCalls_ = drawCalls_;
  // Leave the context as a toolkit sharing it expects to find it.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0 + kRecordUnit);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0 + kTextureUnit);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  int64_t idle = arenas_.IdleBytes(frame_);
  for (const auto& [id, t] : textures_)
    if (t->lastFrame != frame_) idle += t->bytes;
  for (const auto& t : targets_)
    if (t->lastFrame != frame_) idle += int64_t(t->width) * t->height * 8;
  const uint64_t keep = idle > kIdleBytes ? 0 : kKeepFrames;
  std::erase_if(targets_, [this, keep](const auto& t) { return frame_ - t->lastFrame > keep; });
  std::erase_if(textures_, [this, keep](const auto& e) { return frame_ - e.second->lastFrame > keep; });
  arenas_.Collect(frame_, keep);
}

TGLRenderer::TStats TGLRenderer::Stats() const {
  TStats stats;
  stats.Meshes = arenas_.Copies();
  stats.Arenas = arenas_.Arenas();
  stats.Textures = int(textures_.size());
  stats.Bytes = arenas_.Bytes();
  stats.DrawCalls = lastDrawCalls_;
  return stats;
}

}  // namespace pictorra

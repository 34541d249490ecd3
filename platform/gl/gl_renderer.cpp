#include "platform/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "platform/dx/bitmap.h"
#include "platform/dx/material.h"
#include "platform/dx/mesh.h"

namespace pictorra {

namespace {

constexpr int kMaxLights = 8;
// GPU copies not drawn for this many frames are freed (their meshes may be gone); when the
// copies a frame did not draw take more than this, they are freed at once (a model just
// replaced by another should not stay twice in memory).
constexpr uint64_t kKeepFrames = 64;
constexpr int64_t kIdleBytes = int64_t(32) << 20;
// A mesh's record in the buffer texture, RGBA32F texels from its slot: the model matrix's
// four columns, the normal matrix's three, the size, the diffuse colour with the opacity,
// the ambient colour (scene x material) with the shininess, and the specular colour.
constexpr int kTexelsPerMesh = 11;
constexpr int kFloatsPerMesh = 4 * kTexelsPerMesh;
// An arena holds this many meshes at most, and grows up to this many vertices and indices;
// a larger mesh gets an arena of its own.
constexpr int kMaxSlots = 4096;
constexpr size_t kArenaVertices = size_t(256) << 10;
constexpr size_t kArenaIndices = size_t(1) << 20;
constexpr size_t kFirstVertices = size_t(16) << 10, kFirstIndices = size_t(48) << 10;
// The draws of a frame are paced: after this many indices a fence is set, and the one set
// before is waited for, so that the driver holds the work of two such runs at most. A
// software renderer bins each triangle until it is drawn, and without a bound the bins of
// a large model take hundreds of megabytes; with two runs one is drawn while the next is
// set up.
constexpr size_t kPacedIndices = size_t(3) << 17;
// An arena of 16-bit indices holds at most this many vertices.
constexpr size_t kNarrowArenaVertices = size_t(1) << 16;

// How an arena holds its meshes: positions and normals as floats; texture coordinates as
// floats, as half floats when every one of a mesh's is a half float exactly, or not at all
// when all are zero (the attribute's constant value stands in); 16-bit indices when the
// arena has at most 65,536 vertices. Each is exact: the vertex shader sees the same values.
enum : uint8_t { kNarrowIndices = 1, kHalfTexCoords = 2, kNoTexCoords = 4 };

size_t VertexStride(uint8_t format) {
  const size_t texCoords = format & kNoTexCoords     ? 0
                           : format & kHalfTexCoords ? 2 * sizeof(uint16_t)
                                                     : 2 * sizeof(float);
  return 6 * sizeof(float) + texCoords;
}
size_t IndexSize(uint8_t format) { return format & kNarrowIndices ? sizeof(uint16_t) : sizeof(uint32_t); }

// The half float equal to F, if there is one.
bool ExactHalf(float f, uint16_t& half) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const auto sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude == 0) {
    half = sign;
    return true;
  }
  const int exponent = int(magnitude >> 23) - 127;
  const uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
  if ((magnitude >> 23) == 0 || exponent > 15 || exponent < -24) return false;  // float subnormals, inf, NaN
  if (exponent >= -14) {
    if (mantissa & 0x1FFF) return false;
    half = uint16_t(sign | uint32_t(exponent + 15) << 10 | (mantissa & 0x7FFFFF) >> 13);
    return true;
  }
  const int shift = 13 + (-14 - exponent);  // a half subnormal
  if (mantissa & ((1u << shift) - 1)) return false;
  half = uint16_t(sign | mantissa >> shift);
  return true;
}

uint64_t VertexHash(const TdxTexVertexNormal& v) {
  uint64_t words[4];
  std::memcpy(words, &v, sizeof words);
  uint64_t h = 0;
  for (uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

// An upload welds the triangles of this many at a time: vertices equal in every byte within
// such a run are sent once, while a vertex that triangles of several runs use by the same
// index is always sent once. Every mesh the imports make from a 3D Studio file is one run;
// the work space of a larger mesh then stays a few megabytes, whatever its size.
constexpr size_t kWeldTriangles = size_t(1) << 16;
// Vertices and indices go to the GPU through staging blocks of this many.
constexpr size_t kStagedVertices = size_t(1) << 16, kStagedIndices = size_t(3) << 16;

bool Whole(const uint32_t* t, size_t n) { return t[0] < n && t[1] < n && t[2] < n; }

// V in Format's layout at Out.
void PackVertex(const TdxTexVertexNormal& v, uint8_t format, uint8_t* out) {
  std::memcpy(out, &v.x, 6 * sizeof(float));
  if (format & kHalfTexCoords) {
    uint16_t uv[2];
    ExactHalf(v.u, uv[0]);
    ExactHalf(v.v, uv[1]);
    std::memcpy(out + 6 * sizeof(float), uv, sizeof uv);
  } else if (!(format & kNoTexCoords)) {
    std::memcpy(out + 6 * sizeof(float), &v.u, 2 * sizeof(float));
  }
}

// The shaders are made for the lights of a draw: one program for each list of light types,
// lit or not, textured or not, so that no vertex runs code for lights it does not have (the
// software rasteriser runs both sides of every branch). Every variant computes each light
// exactly as the others do, so the picture does not depend on which one draws it.
const char* const kVertexHead = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in uint aSlot;

uniform samplerBuffer uMeshes;   // 11 texels a mesh, from its slot
uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform vec3 uLightPosition[8];
uniform vec3 uLightDirection[8]; // the way the light shines
uniform vec3 uLightDiffuse[8];
uniform vec3 uLightSpecular[8];
uniform vec2 uLightSpot[8];      // cos(cut-off), exponent

out vec3 vLit;
out vec3 vSpecular;
out vec2 vTexCoord;
flat out float vAlpha;

void main() {
  int at = int(aSlot) * 11;
  mat4 uModel = mat4(texelFetch(uMeshes, at), texelFetch(uMeshes, at + 1), texelFetch(uMeshes, at + 2),
                     texelFetch(uMeshes, at + 3));
  mat3 uNormalMatrix = mat3(texelFetch(uMeshes, at + 4).xyz, texelFetch(uMeshes, at + 5).xyz,
                            texelFetch(uMeshes, at + 6).xyz);
  vec3 uSize = texelFetch(uMeshes, at + 7).xyz;
  vec4 uDiffuse = texelFetch(uMeshes, at + 8);
  vec4 ambient = texelFetch(uMeshes, at + 9);
  vec3 uAmbient = ambient.rgb;     // scene ambient x material ambient
  float uShininess = ambient.a;
  vec3 uSpecular = texelFetch(uMeshes, at + 10).rgb;
  vAlpha = uDiffuse.a;

  vec4 world = uModel * vec4(aPosition * uSize, 1.0);
  gl_Position = uViewProjection * world;
  vTexCoord = aTexCoord;
)";

const char* const kVertexUnlit = R"(  vLit = uDiffuse.rgb;
  vSpecular = vec3(0.0);
}
)";

const char* const kVertexLitHead = R"(  vec3 n = normalize(uNormalMatrix * aNormal);
  vec3 v = normalize(uEye - world.xyz);
  vec3 lit = uAmbient;
  vec3 spec = vec3(0.0);
)";

// One light, @I@ its index: where it comes from and how strong it is there, by its type.
const char* const kVertexLight = R"(  {
    vec3 l = @L@;
@C@    float k = @K@;
    float nl = max(dot(n, l), 0.0);
    lit += k * nl * uLightDiffuse[@I@] * uDiffuse.rgb;
    if (nl > 0.0) {
      vec3 h = normalize(l + v);
      spec += k * pow(max(dot(n, h), 0.0), uShininess) * uLightSpecular[@I@] * uSpecular;
    }
  }
)";

const char* const kVertexLitTail = R"(  vLit = min(lit, vec3(1.0));
  vSpecular = spec;
}
)";

const char* const kFragmentHead = R"(#version 330 core
in vec3 vLit;
in vec3 vSpecular;
in vec2 vTexCoord;
flat in float vAlpha;
uniform bool uReplace;
uniform sampler2D uTexture;
out vec4 fragColor;

// The output is premultiplied, as the read-back bitmaps hold it.
void main() {
)";

const char* const kFragmentTextured = R"(  vec4 t = texture(uTexture, vTexCoord);  // premultiplied
  vec3 rgb = uReplace ? t.rgb : min(vLit * t.rgb + vSpecular * t.a, vec3(t.a));
  fragColor = vec4(rgb, t.a) * vAlpha;
}
)";

const char* const kFragmentPlain = R"(  fragColor = vec4(min(vLit + vSpecular, vec3(1.0)), 1.0) * vAlpha;
}
)";

void Substitute(std::string& text, const std::string& name, const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

// Types: 0 directional, 1 spot, 2 point.
std::string VertexShader(bool lit, int lightCount, const int32_t* types) {
  std::string source = kVertexHead;
  if (!lit) return source + kVertexUnlit;
  source += kVertexLitHead;
  for (int i = 0; i < lightCount; ++i) {
    std::string light = kVertexLight;
    const bool spot = types[i] == 1;
    Substitute(light, "@C@", spot ? "    float c = dot(-l, uLightDirection[@I@]);\n" : "");
    Substitute(light, "@L@", types[i] == 0 ? "-uLightDirection[@I@]" : "normalize(uLightPosition[@I@] - world.xyz)");
    Substitute(light, "@K@", spot ? "c < uLightSpot[@I@].x ? 0.0 : pow(max(c, 0.0), uLightSpot[@I@].y)" : "1.0");
    Substitute(light, "@I@", std::to_string(i));
    source += light;
  }
  return source + kVertexLitTail;
}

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

// One variant of the shaders and where its uniforms are.
struct TGLRenderer::TProgram {
  GLuint id = 0;
  GLint viewProjection = -1, eye = -1, lightPosition = -1, lightDirection = -1, lightDiffuse = -1,
        lightSpecular = -1, lightSpot = -1, replace = -1;
  size_t scene = SIZE_MAX;  // the scene state it was last given, in this flush
  ~TProgram() {
    if (id) glDeleteProgram(id);
  }
};

// Every value here is 4 bytes, so that value-initialised states compare with memcmp.
struct TGLRenderer::TSceneState {
  float viewProjection[16];
  float eye[3];
  int32_t lighting, lightCount;
  int32_t types[kMaxLights];
  float positions[kMaxLights][3], directions[kMaxLights][3], diffuses[kMaxLights][3], speculars[kMaxLights][3],
      spots[kMaxLights][2];
};

// Shared buffers for the vertices, slots and indices of many meshes, a record per mesh, and
// the vertex array that reads them. Space is handed out from the end and never reused; an
// arena goes when the last of its meshes has gone. A large mesh has an arena of its own,
// without a slot buffer: its vertices read slot 0 from the attribute's constant value.
struct TGLRenderer::TArena {
  GLuint vao = 0, vertices = 0, slots = 0, indices = 0, records = 0, recordTexture = 0;
  size_t vertexCapacity = 0, vertexCount = 0, indexCapacity = 0, indexCount = 0;
  bool solo;
  uint8_t format;
  size_t stride, indexSize;
  int slotCapacity, slotCount = 0;  // slots handed out
  int recordCapacity = 0;           // slots the record buffer holds
  int live = 0;                     // meshes whose copies are here
  size_t deadVertices = 0;
  std::vector<float> recordData;  // kFloatsPerMesh a slot, uploaded where dirty
  int dirtyFirst = INT_MAX, dirtyEnd = 0;

  TArena(size_t vertexRoom, size_t indexRoom, int slotRoom, bool soloMesh, uint8_t layout)
      : solo(soloMesh),
        format(layout),
        stride(VertexStride(layout)),
        indexSize(IndexSize(layout)),
        slotCapacity(soloMesh ? 1 : slotRoom) {
    glGenVertexArrays(1, &vao);
    glGenTextures(1, &recordTexture);
    Reserve(vertexRoom, indexRoom);
  }
  ~TArena() {
    for (GLuint b : {vertices, slots, indices, records})
      if (b) glDeleteBuffers(1, &b);
    if (recordTexture) glDeleteTextures(1, &recordTexture);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;

  int64_t Bytes() const {
    return int64_t(vertexCapacity) * int64_t(stride + (solo ? 0 : sizeof(uint16_t))) +
           int64_t(indexCapacity) * int64_t(indexSize) + int64_t(recordCapacity) * kFloatsPerMesh * 4;
  }

  // Grows the buffers to hold at least this many vertices and indices, keeping what they
  // hold, and points the vertex array at them.
  void Reserve(size_t vertexNeed, size_t indexNeed) {
    bool moved = false;
    auto grow = [&moved](GLuint& buffer, size_t& capacity, size_t used, size_t need, size_t item) {
      if (need <= capacity && buffer) return;
      const size_t fresh = std::max(need, capacity * 2);
      GLuint b = 0;
      glGenBuffers(1, &b);
      glBindBuffer(GL_COPY_WRITE_BUFFER, b);
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(fresh * item), nullptr, GL_STATIC_DRAW);
      if (buffer && used) {
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(used * item));
      }
      if (buffer) glDeleteBuffers(1, &buffer);
      buffer = b;
      capacity = fresh;
      moved = true;
    };
    size_t slotsHeld = vertexCapacity;  // the slot buffer has a slot for every vertex
    grow(vertices, vertexCapacity, vertexCount, vertexNeed, stride);
    if (!solo) grow(slots, slotsHeld, vertexCount, vertexCapacity, sizeof(uint16_t));
    grow(indices, indexCapacity, indexCount, indexNeed, indexSize);
    if (!moved) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    const auto size = GLsizei(stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(3 * sizeof(float)));
    if (!(format & kNoTexCoords)) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, format & kHalfTexCoords ? GL_HALF_FLOAT : GL_FLOAT, GL_FALSE, size,
                            reinterpret_cast<void*>(6 * sizeof(float)));
    }
    if (!solo) {
      glBindBuffer(GL_ARRAY_BUFFER, slots);
      glEnableVertexAttribArray(3);
      glVertexAttribIPointer(3, 1, GL_UNSIGNED_SHORT, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  void UploadRecords() {
    if (dirtyFirst >= dirtyEnd) return;
    if (slotCount > recordCapacity) {
      // A larger buffer, filled anew.
      if (records) glDeleteBuffers(1, &records);
      recordCapacity = std::min(slotCapacity, std::max({slotCount, 2 * recordCapacity, 16}));
      glGenBuffers(1, &records);
      glBindBuffer(GL_COPY_WRITE_BUFFER, records);
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size_t(recordCapacity) * kFloatsPerMesh * sizeof(float)), nullptr,
                   GL_DYNAMIC_DRAW);
      glBindTexture(GL_TEXTURE_BUFFER, recordTexture);
      glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, records);
      glBindTexture(GL_TEXTURE_BUFFER, 0);
      dirtyFirst = 0;
      dirtyEnd = slotCount;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, records);
    const size_t first = size_t(dirtyFirst) * kFloatsPerMesh, count = size_t(dirtyEnd - dirtyFirst) * kFloatsPerMesh;
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(first * sizeof(float)), GLsizeiptr(count * sizeof(float)),
                    recordData.data() + first);
    dirtyFirst = INT_MAX;
    dirtyEnd = 0;
  }
};

// A mesh's copy: its place in an arena (none when it has no whole, valid triangle), and what
// it was made from.
struct TGLRenderer::TMesh {
  TArena* arena = nullptr;
  int slot = 0;
  uint32_t firstIndex = 0, drawCount = 0;
  size_t vertexBase = 0, arenaVertices = 0;  // in the arena
  uint64_t version = ~uint64_t(0);
  const void* vertexData = nullptr;
  const void* indexData = nullptr;
  size_t vertexCount = 0, indexCount = 0;
  uint64_t lastFrame = 0;
  uint64_t drawing = 0;  // the drawing whose record it holds
  int64_t Bytes() const {
    return arena ? int64_t(arenaVertices) * int64_t(arena->stride + sizeof(uint16_t)) +
                       int64_t(drawCount) * int64_t(arena->indexSize) + kFloatsPerMesh * 4
                 : 0;
  }
};

// The work lists of uploads, kept until the frame ends so that the meshes uploaded in one
// frame do not each map fresh pages.
struct TGLRenderer::TScratch {
  std::vector<uint32_t> welded, table;
  std::vector<uint8_t> vertices, indices;  // staging blocks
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

TGLRenderer::TGLRenderer() : scratch_(std::make_unique<TScratch>()) {
  if (epoxy_gl_version() < 33) return;
  // The variant the icons and the view draw with: one directional light, no texture.
  const int32_t directional = 0;
  ready_ = Program(ProgramKey(true, 1, &directional, false), true, 1, &directional, false) != nullptr;
  GLint texels = 0;
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
  slotsPerArena_ = std::clamp(texels / kTexelsPerMesh, 1, kMaxSlots);
}

uint32_t TGLRenderer::ProgramKey(bool lit, int lightCount, const int32_t* types, bool textured) {
  uint32_t key = (textured ? 1u : 0u) | (lit ? 2u : 0u);
  if (!lit) return key;
  key |= uint32_t(lightCount) << 2;
  for (int i = 0; i < lightCount; ++i) key |= uint32_t(types[i] & 3) << (8 + 2 * i);
  return key;
}

TGLRenderer::TProgram* TGLRenderer::Program(uint32_t key, bool lit, int lightCount, const int32_t* types,
                                            bool textured) {
  auto& slot = programs_[key];
  if (slot) return slot->id ? slot.get() : nullptr;
  slot = std::make_unique<TProgram>();
  TProgram& p = *slot;
  const std::string vertex = VertexShader(lit, lightCount, types);
  const std::string fragment = std::string(kFragmentHead) + (textured ? kFragmentTextured : kFragmentPlain);
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex.c_str()), fs = Compile(GL_FRAGMENT_SHADER, fragment.c_str());
  if (vs && fs) {
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok) {
      p.id = id;
    } else {
      glDeleteProgram(id);
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) return nullptr;
  auto at = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
  p.viewProjection = at("uViewProjection");
  p.eye = at("uEye");
  p.lightPosition = at("uLightPosition");
  p.lightDirection = at("uLightDirection");
  p.lightDiffuse = at("uLightDiffuse");
  p.lightSpecular = at("uLightSpecular");
  p.lightSpot = at("uLightSpot");
  p.replace = at("uReplace");
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(p.id);
  glUniform1i(at("uTexture"), 0);
  glUniform1i(at("uMeshes"), 1);
  glUseProgram(GLuint(current));
  return &p;
}

TGLRenderer::~TGLRenderer() {
  targets_.clear();
  batches_.clear();
  ranges_.clear();
  meshes_.clear();
  arenas_.clear();
  textures_.clear();
  programs_.clear();
}

void TGLRenderer::Begin() {
  ++frame_;
  drawCalls_ = 0;
  glVertexAttribI4ui(3, 0, 0, 0, 0);  // the slot of a mesh alone in its arena
  glVertexAttrib4f(2, 0, 0, 0, 1);    // the texture coordinates of a mesh whose are all zero
  glActiveTexture(GL_TEXTURE0);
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

TGLRenderer::TMesh* TGLRenderer::Mesh(const TdxMeshData& data) {
  auto& slot = meshes_[data.Id()];
  if (!slot) slot = std::make_unique<TMesh>();
  return slot.get();
}

TGLRenderer::TArena* TGLRenderer::OpenArena(uint8_t format) const {
  for (auto a = arenas_.rbegin(); a != arenas_.rend(); ++a)
    if (!(*a)->solo && (*a)->format == format) return a->get();
  return nullptr;
}

TGLRenderer::TArena& TGLRenderer::ArenaFor(size_t vertices, size_t indices, uint8_t format) {
  const size_t most = format & kNarrowIndices ? kNarrowArenaVertices : kArenaVertices;
  if (TArena* open = OpenArena(format); open && open->slotCount < open->slotCapacity &&
                                        open->vertexCount + vertices <= most &&
                                        open->indexCount + indices <= kArenaIndices) {
    open->Reserve(open->vertexCount + vertices, open->indexCount + indices);
    return *open;
  }
  const bool solo = vertices > most / 2 || indices > kArenaIndices / 2;
  // A new shared arena has room for another mesh like its first, so that a model of like
  // meshes does not grow (and copy) each arena's buffers.
  arenas_.push_back(solo ? std::make_unique<TArena>(vertices, indices, 1, true, format)
                         : std::make_unique<TArena>(std::clamp(2 * vertices, kFirstVertices, most),
                                                    std::clamp(2 * indices, kFirstIndices, kArenaIndices),
                                                    slotsPerArena_, false, format));
  return *arenas_.back();
}

void TGLRenderer::Release(TMesh& mesh) {
  if (!mesh.arena) return;
  --mesh.arena->live;
  mesh.arena->deadVertices += mesh.arenaVertices;
  mesh.arena = nullptr;
}

void TGLRenderer::Upload(const TdxMeshData& data, TMesh& mesh) {
  // A GPU must never read a vertex that is not there: triangles with an index out of range
  // are left out.
  const size_t n = data.Vertices.size(), triangles = data.Indices.size() / 3;
  const TdxTexVertexNormal* const vertex = data.Vertices.data();
  const uint32_t* const index = data.Indices.data();
  mesh.version = data.Version();
  mesh.vertexData = vertex;
  mesh.vertexCount = n;
  mesh.indexData = index;
  mesh.indexCount = data.Indices.size();

  // Each vertex used gets the number of its first use in triangle order; one equal in every
  // byte to a vertex numbered in the same run of triangles gets that one's number. The
  // table holds, for each vertex numbered in the run, its index.
  TScratch& w = *scratch_;
  w.welded.assign(n, UINT32_MAX);
  uint32_t count = 0;
  size_t kept = 0;
  bool half = true, zero = true;
  for (size_t run = 0; run < triangles; run += kWeldTriangles) {
    const size_t end = std::min(triangles, run + kWeldTriangles);
    size_t size = 16;
    while (size < 2 * std::min(n, 3 * (end - run))) size <<= 1;
    w.table.assign(size, UINT32_MAX);
    for (size_t t = run; t < end; ++t) {
      const uint32_t* corner = index + 3 * t;
      if (!Whole(corner, n)) continue;
      ++kept;
      for (int k = 0; k < 3; ++k) {
        uint32_t& id = w.welded[corner[k]];
        if (id != UINT32_MAX) continue;
        const TdxTexVertexNormal& v = vertex[corner[k]];
        for (size_t at = size_t(VertexHash(v)) & (size - 1);; at = (at + 1) & (size - 1)) {
          if (w.table[at] == UINT32_MAX) {
            w.table[at] = corner[k];
            id = count++;
            uint16_t h;
            half = half && ExactHalf(v.u, h) && ExactHalf(v.v, h);
            uint64_t bits;
            std::memcpy(&bits, &v.u, sizeof bits);
            zero = zero && bits == 0;
            break;
          }
          if (std::memcmp(&vertex[w.table[at]], &v, sizeof v) == 0) {
            id = w.welded[w.table[at]];
            break;
          }
        }
      }
    }
  }
  const uint8_t format = uint8_t((!half ? 0 : zero ? kNoTexCoords : kHalfTexCoords) |
                                 (count <= kNarrowArenaVertices ? kNarrowIndices : 0));

  // With the same counts and layout the new data goes over the old copy.
  if (!mesh.arena || mesh.arenaVertices != count || mesh.drawCount != 3 * kept || mesh.arena->format != format) {
    Release(mesh);
    mesh.drawCount = uint32_t(3 * kept);
    if (kept == 0) return;
    TArena& arena = ArenaFor(count, 3 * kept, format);
    mesh.arena = &arena;
    mesh.slot = arena.slotCount++;
    mesh.vertexBase = arena.vertexCount;
    mesh.arenaVertices = count;
    mesh.firstIndex = uint32_t(arena.indexCount);
    ++arena.live;
    arena.vertexCount += count;
    arena.indexCount += 3 * kept;
    arena.recordData.resize(size_t(arena.slotCount) * kFloatsPerMesh);
    if (!arena.solo) {
      const std::vector<uint16_t> slots(count, uint16_t(mesh.slot));
      glBindBuffer(GL_COPY_WRITE_BUFFER, arena.slots);
      glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(mesh.vertexBase * sizeof(uint16_t)),
                      GLsizeiptr(count * sizeof(uint16_t)), slots.data());
    }
  }

  // The vertices in the order of their numbers, and the indices counting from the arena's
  // first vertex, a block at a time.
  const TArena& arena = *mesh.arena;
  w.vertices.resize(kStagedVertices * arena.stride);
  w.indices.resize(kStagedIndices * arena.indexSize);
  size_t vertexAt = mesh.vertexBase, indexAt = mesh.firstIndex, staged = 0, stagedIndices = 0;
  auto flushVertices = [&] {
    glBindBuffer(GL_COPY_WRITE_BUFFER, arena.vertices);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(vertexAt * arena.stride), GLsizeiptr(staged * arena.stride),
                    w.vertices.data());
    vertexAt += staged;
    staged = 0;
  };
  auto flushIndices = [&] {
    glBindBuffer(GL_COPY_WRITE_BUFFER, arena.indices);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(indexAt * arena.indexSize),
                    GLsizeiptr(stagedIndices * arena.indexSize), w.indices.data());
    indexAt += stagedIndices;
    stagedIndices = 0;
  };
  const auto base = uint32_t(mesh.vertexBase);
  uint32_t next = 0;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* corner = index + 3 * t;
    if (!Whole(corner, n)) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t id = w.welded[corner[k]];
      if (id == next) {
        PackVertex(vertex[corner[k]], format, w.vertices.data() + staged * arena.stride);
        ++next;
        if (++staged == kStagedVertices) flushVertices();
      }
      uint8_t* to = w.indices.data() + stagedIndices * arena.indexSize;
      if (arena.indexSize == sizeof(uint16_t)) {
        const auto narrow = uint16_t(id + base);
        std::memcpy(to, &narrow, sizeof narrow);
      } else {
        const uint32_t wide = id + base;
        std::memcpy(to, &wide, sizeof wide);
      }
      if (++stagedIndices == kStagedIndices) flushIndices();
    }
  }
  if (staged) flushVertices();
  if (stagedIndices) flushIndices();
}

void TGLRenderer::ReleaseCopies() {
  Flush();
  for (auto& [id, m] : meshes_) Release(*m);
  meshes_.clear();
  arenas_.clear();
  textures_.clear();
  *scratch_ = {};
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
  t.bytes = int64_t(bitmap->Width()) * bitmap->Height() * 4 * 4 / 3;
  return t.id;
}

void TGLRenderer::Draw(const TdxCanvas& canvas, const TdxMeshData& data, const TdxMaterial& material,
                       const TdxVector& size) {
  if (!ready_ || data.Vertices.empty() || data.Indices.size() < 3) return;
  TMesh& mesh = *Mesh(data);
  mesh.lastFrame = frame_;
  if (mesh.version != data.Version() || mesh.vertexData != data.Vertices.data() ||
      mesh.vertexCount != data.Vertices.size() || mesh.indexData != data.Indices.data() ||
      mesh.indexCount != data.Indices.size()) {
    // Only this mesh's own waiting draw could read what the upload writes: the others' ranges
    // stay as they are, even when an arena's buffers grow.
    if (mesh.drawing == drawing_) Flush();
    Upload(data, mesh);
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
    s.types[i] = l.LightType == dxLightDirectional ? 0 : l.LightType == dxLightSpot ? 1 : 2;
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

  // The mesh's record.
  TArena& arena = *mesh.arena;
  float* r = arena.recordData.data() + size_t(mesh.slot) * kFloatsPerMesh;
  const TdxMatrix& model = canvas.Matrix();
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) r[c * 4 + k] = model.m[k][c];
  // Normals follow the node's rotation and scale, not the W/H/D size: the inverse
  // transpose of the matrix without the size.
  const TdxMatrix inv = MatrixInvert(model);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) r[16 + c * 4 + k] = inv.m[c][k];
    r[16 + c * 4 + 3] = 0;
  }
  r[28] = size.x, r[29] = size.y, r[30] = size.z, r[31] = 0;
  float ambient[3], sceneAmbient[3];
  Rgb(material.DiffuseColor(), r + 32);
  r[35] = Alpha(material.DiffuseColor());
  Rgb(material.AmbientColor(), ambient);
  Rgb(canvas.AmbientColor, sceneAmbient);
  for (int k = 0; k < 3; ++k) r[36 + k] = ambient[k] * sceneAmbient[k];
  r[39] = std::clamp(material.Shininess, 0.0f, 128.0f);
  Rgb(material.Specular, r + 40);
  r[43] = 0;
  arena.dirtyFirst = std::min(arena.dirtyFirst, mesh.slot);
  arena.dirtyEnd = std::max(arena.dirtyEnd, mesh.slot + 1);

  TBatch& batch = batches_.back();
  if (batch.rangeCount > 0 && ranges_.back().arena == &arena &&
      ranges_.back().first + ranges_.back().count == mesh.firstIndex) {
    ranges_.back().count += mesh.drawCount;
  } else {
    ranges_.push_back({&arena, mesh.firstIndex, mesh.drawCount});
    ++batch.rangeCount;
  }
}

void TGLRenderer::Flush() {
  if (batches_.empty()) return;
  for (const auto& a : arenas_) a->UploadRecords();
  std::vector<GLsizei> counts;
  std::vector<const void*> offsets;
  for (const auto& [key, p] : programs_) p->scene = SIZE_MAX;
  TProgram* bound = nullptr;
  for (const TBatch& b : batches_) {
    const TSceneState& s = scenes_[b.scene];
    const bool textured = b.look.texture != 0;
    TProgram* p = Program(ProgramKey(s.lighting, s.lightCount, s.types, textured), s.lighting, s.lightCount, s.types,
                          textured);
    if (!p) continue;
    if (p != bound) {
      glUseProgram(p->id);
      bound = p;
    }
    if (p->scene != b.scene) {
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
      TArena& arena = *ranges_[i].arena;
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_BUFFER, arena.recordTexture);
      glActiveTexture(GL_TEXTURE0);
      glBindVertexArray(arena.vao);
      const GLenum type = arena.indexSize == sizeof(uint16_t) ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
      size_t at = ranges_[i].first, left = ranges_[i].count;  // what range I has still to draw
      bool more = true;
      while (more) {
        counts.clear();
        offsets.clear();
        for (size_t room = kPacedIndices - paced_; room > 0;) {
          const size_t take = std::min(left, room);
          counts.push_back(GLsizei(take));
          offsets.push_back(reinterpret_cast<const void*>(at * arena.indexSize));
          at += take, left -= take, room -= take, paced_ += take;
          if (left > 0) continue;
          if (++i == end || ranges_[i].arena != &arena) {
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
  *scratch_ = {};
  lastDrawCalls_ = drawCalls_;
  // Leave the context as a toolkit sharing it expects to find it.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  int64_t idle = 0;
  for (const auto& [id, t] : textures_)
    if (t->lastFrame != frame_) idle += t->bytes;
  for (const auto& [id, m] : meshes_)
    if (m->lastFrame != frame_) idle += m->Bytes();
  for (const auto& t : targets_)
    if (t->lastFrame != frame_) idle += int64_t(t->width) * t->height * 8;
  const uint64_t keep = idle > kIdleBytes ? 0 : kKeepFrames;
  std::erase_if(targets_, [this, keep](const auto& t) { return frame_ - t->lastFrame > keep; });
  std::erase_if(textures_, [this, keep](const auto& e) { return frame_ - e.second->lastFrame > keep; });
  std::erase_if(meshes_, [this, keep](auto& e) {
    if (frame_ - e.second->lastFrame <= keep) return false;
    Release(*e.second);
    return true;
  });
  // An arena mostly of copies that are gone gives its last meshes back, to be placed anew,
  // so that space is not held for ever by a few.
  for (const auto& a : arenas_)
    if (a.get() != OpenArena(a->format) && a->live > 0 && a->deadVertices * 2 > a->vertexCount)
      std::erase_if(meshes_, [&a, this](auto& e) {
        if (e.second->arena != a.get()) return false;
        Release(*e.second);
        return true;
      });
  std::erase_if(arenas_, [](const auto& a) { return a->live == 0; });
}

TGLRenderer::TStats TGLRenderer::Stats() const {
  TStats stats;
  stats.Meshes = int(meshes_.size());
  stats.Arenas = int(arenas_.size());
  stats.Textures = int(textures_.size());
  for (const auto& a : arenas_) stats.Bytes += a->Bytes();
  stats.DrawCalls = lastDrawCalls_;
  return stats;
}

}  // namespace pictorra

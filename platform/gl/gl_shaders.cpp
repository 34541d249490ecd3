/*
 * Builds the GLSL source of each shader variant from text pieces, compiles and links it, and
 * caches the program under a packed integer key. One table of record fields drives both the
 * compile-time layout check and the generated texel fetches, so a field is added or moved there
 * and in TMeshRecord together. Program is the entry point: on a miss it assembles both sources,
 * links them, looks up the uniform locations and sets the sampler units. It needs the GL context
 * current and leaves the previously bound program bound.
 */
#include "platform/gl/gl_shaders.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace pictorra {

namespace {

constexpr size_t kTexel = 4 * sizeof(float);

// The record's fields as the vertex shader names them.
struct TRecordField {
  std::string_view type, name;  // in GLSL
  size_t offset, size;          // in the record, in bytes
};
// The names become local variables in the shader's main, not uniforms, despite their prefix. The
// shader pieces below use them by these names, so a rename here must be made there too.
constexpr TRecordField kRecordFields[] = {
    {"mat4", "uModel", offsetof(TMeshRecord, model), sizeof(TMeshRecord::model)},
    {"mat3", "uNormalMatrix", offsetof(TMeshRecord, normalMatrix), sizeof(TMeshRecord::normalMatrix)},
    {"vec3", "uSize", offsetof(TMeshRecord, size), sizeof(TMeshRecord::size)},
    {"vec3", "uDiffuse", offsetof(TMeshRecord, diffuse), sizeof(TMeshRecord::diffuse)},
    {"float", "uOpacity", offsetof(TMeshRecord, opacity), sizeof(TMeshRecord::opacity)},
    {"vec3", "uAmbient", offsetof(TMeshRecord, ambient), sizeof(TMeshRecord::ambient)},
    {"float", "uShininess", offsetof(TMeshRecord, shininess), sizeof(TMeshRecord::shininess)},
    {"vec3", "uSpecular", offsetof(TMeshRecord, specular), sizeof(TMeshRecord::specular)},
};

// Columns is the number of texels fetched for a field, rows the number of components used from
// each.
struct TShape {
  size_t columns, rows;
};
// An unknown type gives zero columns, which FieldsFitTheirTexels turns into a build error.
constexpr TShape ShapeOf(std::string_view type) {
  return type == "mat4"    ? TShape{4, 4}
         : type == "mat3"  ? TShape{3, 3}
         : type == "vec4"  ? TShape{1, 4}
         : type == "vec3"  ? TShape{1, 3}
         : type == "vec2"  ? TShape{1, 2}
         : type == "float" ? TShape{1, 1}
                           : TShape{0, 0};
}

// A texel fetch reads whole texels: each column of a matrix starts one, a vector lies within
// one, and no two fields overlap.
constexpr bool FieldsFitTheirTexels() {
  for (const TRecordField& f : kRecordFields) {
    const TShape shape = ShapeOf(f.type);
    if (shape.columns == 0 || f.offset % sizeof(float) != 0 || f.offset + f.size > sizeof(TMeshRecord)) return false;
    // A matrix column fills a whole texel even when it uses three floats, so a mat3 must take 48
    // bytes, not 36. A vector may start inside a texel but not cross its end: a float at offset
    // 140 starts at byte 12 of its texel and just fits.
    if (shape.columns > 1 ? f.offset % kTexel != 0 || f.size != shape.columns * kTexel
                          : f.size != shape.rows * sizeof(float) || f.offset % kTexel + f.size > kTexel)
      return false;
    for (const TRecordField& g : kRecordFields)
      if (&g != &f && g.offset < f.offset + f.size && f.offset < g.offset + g.size) return false;
  }
  return true;
}
// The record must be a whole number of texels, because the shader finds a mesh at its slot times
// kRecordTexels.
static_assert(std::is_standard_layout_v<TMeshRecord> && sizeof(TMeshRecord) % kTexel == 0);
static_assert(FieldsFitTheirTexels(), "a field of TMeshRecord that the vertex shader cannot fetch");

// The vertex shader's reads of its mesh's record, from the texel at At.
std::string RecordReads() {
  std::string text;
  for (const TRecordField& f : kRecordFields) {
    const TShape shape = ShapeOf(f.type);
    // For example, uOpacity at byte 140 gives texel 8 and first 3, so its line reads float
    // uOpacity = texelFetch(uMeshes, at + 8).w. The mat3 at byte 64 becomes three fetches, from
    // texels 4 to 6, each with .xyz.
    const size_t texel = f.offset / kTexel, first = f.offset % kTexel / sizeof(float);
    const std::string swizzle = shape.rows == 4 ? "" : "." + std::string("xyzw").substr(first, shape.rows);
    std::string columns;
    for (size_t c = 0; c < shape.columns; ++c)
      columns += (c ? ", " : "") + ("texelFetch(uMeshes, at + " + std::to_string(texel + c) + ")") + swizzle;
    const std::string type(f.type), name(f.name);
    const std::string value = shape.columns > 1 ? type + "(" + columns + ")" : columns;
    text += "  " + type + " " + name + " = " + value + ";\n";
  }
  return text;
}

const char* const kVertexHead = R"(#version 330 core
layout(location = @POSITION@) in vec3 aPosition;
layout(location = @NORMAL@) in vec3 aNormal;
layout(location = @TEXCOORD@) in vec2 aTexCoord;
layout(location = @SLOT@) in uint aSlot;

uniform samplerBuffer uMeshes;   // @TEXELS@ texels a mesh, from its slot
uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform vec3 uLightPosition[@LIGHTS@];
uniform vec3 uLightDirection[@LIGHTS@]; // the way the light shines
uniform vec3 uLightDiffuse[@LIGHTS@];
uniform vec3 uLightSpecular[@LIGHTS@];
uniform vec2 uLightSpot[@LIGHTS@];      // cos(cut-off), exponent

out vec3 vLit;
out vec3 vSpecular;
out vec2 vTexCoord;
flat out float vAlpha;

void main() {
  int at = int(aSlot) * @TEXELS@;
@RECORD@  vAlpha = uOpacity;

  vec4 world = uModel * vec4(aPosition * uSize, 1.0);
  gl_Position = uViewProjection * world;
  vTexCoord = aTexCoord;
)";

const char* const kVertexUnlit = R"(  vLit = uDiffuse;
  vSpecular = vec3(0.0);
}
)";

// The light pieces that follow add to lit and spec, and read n, v and world.
const char* const kVertexLitHead = R"(  vec3 n = normalize(uNormalMatrix * aNormal);
  vec3 v = normalize(uEye - world.xyz);
  vec3 lit = uAmbient;
  vec3 spec = vec3(0.0);
)";

// One light, @I@ its index: where it comes from and how strong it is there, by its kind.
const char* const kVertexLight = R"(  {
    vec3 l = @L@;
@C@    float k = @K@;
    float nl = max(dot(n, l), 0.0);
    lit += k * nl * uLightDiffuse[@I@] * uDiffuse;
    if (nl > 0.0) {
      vec3 h = normalize(l + v);
      spec += k * pow(max(dot(n, h), 0.0), uShininess) * uLightSpecular[@I@] * uSpecular;
    }
  }
)";

// The lit colour is capped per vertex, before interpolation; the specular part is capped only in
// the fragment shader, after the two are combined.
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

// Specular is scaled by the texel's alpha and the sum capped at it, so a premultiplied colour
// never exceeds its alpha: at alpha 0.5 a full highlight gives 0.5, not 1. Replace skips the
// lighting, but the mesh's opacity still applies.
const char* const kFragmentTextured = R"(  vec4 t = texture(uTexture, vTexCoord);  // premultiplied
  vec3 rgb = uReplace ? t.rgb : min(vLit * t.rgb + vSpecular * t.a, vec3(t.a));
  fragColor = vec4(rgb, t.a) * vAlpha;
}
)";

const char* const kFragmentPlain = R"(  fragColor = vec4(min(vLit + vSpecular, vec3(1.0)), 1.0) * vAlpha;
}
)";

void Substitute(std::string& text, const std::string& name, const std::string& value) {
  // The search resumes after the inserted value, so a value that contains the name cannot loop
  // forever.
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

std::string VertexShader(const TShaderVariant& variant) {
  std::string source = kVertexHead;
  Substitute(source, "@POSITION@", std::to_string(kPositionAttribute));
  Substitute(source, "@NORMAL@", std::to_string(kNormalAttribute));
  Substitute(source, "@TEXCOORD@", std::to_string(kTexCoordAttribute));
  Substitute(source, "@SLOT@", std::to_string(kSlotAttribute));
  Substitute(source, "@TEXELS@", std::to_string(kRecordTexels));
  Substitute(source, "@LIGHTS@", std::to_string(kMaxLights));
  Substitute(source, "@RECORD@", RecordReads());
  // Unlit variants return before lightCount and kinds are read, so kinds may be null for them.
  if (!variant.lit) return source + kVertexUnlit;
  source += kVertexLitHead;
  for (int i = 0; i < variant.lightCount; ++i) {
    std::string light = kVertexLight;
    const int32_t kind = variant.kinds[i];
    const bool spot = kind == kLightSpot;
    // The inserted text carries its own line end and itself contains @I@, which is why the index
    // is substituted last.
    Substitute(light, "@C@", spot ? "    float c = dot(-l, uLightDirection[@I@]);\n" : "");
    Substitute(light, "@L@",
               kind == kLightDirectional ? "-uLightDirection[@I@]" : "normalize(uLightPosition[@I@] - world.xyz)");
    // Outside the cone the strength is 0. The max keeps pow from a negative base, which GLSL
    // leaves undefined, when the cut-off is wider than 90 degrees.
    Substitute(light, "@K@", spot ? "c < uLightSpot[@I@].x ? 0.0 : pow(max(c, 0.0), uLightSpot[@I@].y)" : "1.0");
    Substitute(light, "@I@", std::to_string(i));
    source += light;
  }
  return source + kVertexLitTail;
}

std::string FragmentShader(bool textured) {
  return std::string(kFragmentHead) + (textured ? kFragmentTextured : kFragmentPlain);
}

// A variant's key: textured, lit, the number of lights and two bits for each one's kind.
uint32_t KeyOf(const TShaderVariant& variant) {
  // Textured and lit with a directional then a point light gives 1 + 2 + (2 << 2) + (2 << 10) =
  // 2059; the same lights in the other order give 523, a separate program. Unlit keys are just 0
  // or 1, whatever the light fields hold.
  uint32_t key = (variant.textured ? 1u : 0u) | (variant.lit ? 2u : 0u);
  if (!variant.lit) return key;
  key |= uint32_t(variant.lightCount) << 2;
  for (int i = 0; i < variant.lightCount; ++i) key |= uint32_t(variant.kinds[i] & 3) << (8 + 2 * i);
  return key;
}
// The count must stay within bits 2 to 7, and twelve kinds of two bits from bit 8 fill the 32
// bits.
static_assert(kMaxLights <= 12 && (kMaxLights << 2) < (1 << 8), "the key holds the kinds of the lights");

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

}  // namespace

TGLProgram::~TGLProgram() {
  if (id) glDeleteProgram(id);
}

TGLProgram* TGLShaders::Program(const TShaderVariant& variant) {
  auto& slot = programs_[KeyOf(variant)];
  // A variant that failed stays in the map with id 0, so later calls return null at once instead
  // of compiling again.
  if (slot) return slot->id ? slot.get() : nullptr;
  slot = std::make_unique<TGLProgram>();
  TGLProgram& p = *slot;
  const std::string vertex = VertexShader(variant), fragment = FragmentShader(variant.textured);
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
  // A shader still attached to a program is only marked here, and goes when the program is
  // deleted.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) return nullptr;
  // An array's plain name gives the location of its first element. Uniforms a variant does not use
  // give -1, which glUniform calls ignore.
  auto at = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
  p.viewProjection = at("uViewProjection");
  p.eye = at("uEye");
  p.lightPosition = at("uLightPosition");
  p.lightDirection = at("uLightDirection");
  p.lightDiffuse = at("uLightDiffuse");
  p.lightSpecular = at("uLightSpecular");
  p.lightSpot = at("uLightSpot");
  p.replace = at("uReplace");
  // glUniform1i acts on the bound program, so this one is bound briefly and the caller's put back.
  // Both samplers start at unit 0, and GL rejects draws whose samplers of different types share a
  // unit.
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(p.id);
  glUniform1i(at("uTexture"), kTextureUnit);
  glUniform1i(at("uMeshes"), kRecordUnit);
  glUseProgram(GLuint(current));
  return &p;
}

}  // namespace pictorra

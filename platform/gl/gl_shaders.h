#pragma once
// The shaders of the GL renderer, and the record of a mesh that they read.
//
// A program is made for each variant of a draw: lit or not, the kinds of its lights in order,
// textured or not, so that no vertex runs code for lights it does not have (a software
// rasteriser runs both sides of every branch). Every variant computes a light as the others
// do, so the picture does not depend on which one draws it.
//
// A mesh's matrices and material reach the vertex shader as a TMeshRecord in a buffer texture
// of four-float texels, read from the mesh's slot. The shader's reads are written from the
// record's layout, so that the two cannot disagree.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pictorra {

// A mesh's record, as the renderer writes it and the vertex shader reads it: each row of four
// floats is a texel.
struct TMeshRecord {
  float model[4][4];         // the model matrix, by columns
  float normalMatrix[3][4];  // the inverse transpose of its rotation and scale, by columns
  float size[3], unused0;    // the W/H/D size, which scales positions only
  float diffuse[3], opacity;
  float ambient[3], shininess;  // ambient: the scene's times the material's
  float specular[3], unused1;
};
inline constexpr int kRecordTexels = int(sizeof(TMeshRecord) / (4 * sizeof(float)));

inline constexpr int kMaxLights = 8;
// How a light shines.
enum TLightKind : int32_t { kLightDirectional = 0, kLightSpot = 1, kLightPoint = 2 };

// Where the shaders take their inputs from.
enum TAttribute : unsigned { kPositionAttribute, kNormalAttribute, kTexCoordAttribute, kSlotAttribute };
inline constexpr int kTextureUnit = 0, kRecordUnit = 1;

// What a program is made for.
struct TShaderVariant {
  bool lit = false;
  int lightCount = 0;              // when lit, at most kMaxLights
  const int32_t* kinds = nullptr;  // LightCount TLightKind values
  bool textured = false;
};

// A linked program and where its uniforms are.
struct TGLProgram {
  unsigned id = 0;
  int viewProjection = -1, eye = -1, lightPosition = -1, lightDirection = -1, lightDiffuse = -1,
      lightSpecular = -1, lightSpot = -1, replace = -1;
  // The drawing, and its scene state, whose camera and lights the uniforms hold now.
  uint64_t drawing = 0;
  size_t scene = 0;

  TGLProgram() = default;
  ~TGLProgram();
  TGLProgram(const TGLProgram&) = delete;
  TGLProgram& operator=(const TGLProgram&) = delete;
};

// The programs of one GL context, each made on first use; used and freed with the context
// current.
class TGLShaders {
 public:
  // Null when the variant does not compile or link (the compiler's log goes to stderr once).
  TGLProgram* Program(const TShaderVariant& variant);

 private:
  std::unordered_map<uint32_t, std::unique_ptr<TGLProgram>> programs_;
};

}  // namespace pictorra

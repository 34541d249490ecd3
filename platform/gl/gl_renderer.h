#pragma once
// The shader renderer shared by every GL canvas. One instance per GL context: it owns that
// context's program, mesh buffers and textures, and must be used and destroyed with the
// context current.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/dx/canvas.h"

namespace pictorra {

class TdxMaterial;
class TdxMeshData;

class TGLRenderer {
 public:
  TGLRenderer();
  ~TGLRenderer();  // frees the GPU objects: the context must be current
  TGLRenderer(const TGLRenderer&) = delete;
  TGLRenderer& operator=(const TGLRenderer&) = delete;

  // False when the context cannot run the renderer (no GL 3.3, shader errors).
  bool Ready() const { return program_ != 0; }

  // Starts a frame: binds the program and sets the fixed state.
  void Begin();
  void Clear(uint32_t color);
  // Draws with Canvas's camera, lights, render states and matrix.
  void Draw(const TdxCanvas& canvas, const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size);
  // Ends a frame; GPU copies of meshes and bitmaps not drawn for a while are freed.
  void End();

 private:
  struct TMeshBuffers;
  struct TTexture;
  TMeshBuffers& Buffers(const TdxMeshData& data);
  unsigned Texture(const std::string& name);

  struct TUniforms;
  unsigned program_ = 0;
  std::unique_ptr<TUniforms> u_;
  std::unordered_map<uint64_t, std::unique_ptr<TMeshBuffers>> meshes_;
  std::unordered_map<uint64_t, std::unique_ptr<TTexture>> textures_;
  uint64_t frame_ = 0;
};

}  // namespace pictorra

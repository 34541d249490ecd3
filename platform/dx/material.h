#pragma once
// The look of a shape. Colours are colour words 0xAARRGGBB; Diffuse() and Ambient() give them
// as colour text "#AARRGGBB".
#include <cstdint>
#include <string>

namespace pictorra {

enum TdxFillMode : uint8_t { dxSolid, dxWireframe };
enum TdxBitmapMode : uint8_t { dxTexModulate, dxTexReplace };

class TdxMaterial {
 public:
  std::string Diffuse() const;
  void SetDiffuse(const std::string& colorText);  // raises EConvertError on bad text
  std::string Ambient() const;
  void SetAmbient(const std::string& colorText);

  uint32_t DiffuseColor() const { return diffuse_; }
  void SetDiffuseColor(uint32_t color) { diffuse_ = color; }
  uint32_t AmbientColor() const { return ambient_; }
  void SetAmbientColor(uint32_t color) { ambient_ = color; }

  uint32_t Specular = 0xFF404040;  // a modest white highlight
  float Shininess = 30;            // specular exponent
  TdxFillMode FillMode = dxSolid;
  TdxBitmapMode BitmapMode = dxTexModulate;
  // Name of the texture in a TdxBitmapList (see FindNamedBitmap); empty for none.
  std::string Bitmap;

 private:
  uint32_t diffuse_ = 0xFFCCCCCC;
  uint32_t ambient_ = 0xFF333333;
};

// An opaque colour from the generator that gives new meshes their colour.
uint32_t RandomOpaqueColor();
// Restarts that generator; tests seed it for repeatable colours.
void SeedRandomColors(uint32_t seed);

}  // namespace pictorra

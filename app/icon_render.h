#pragma once
// The six icon images: the model group rendered off-screen at the scene bitmap's size with
// a camera and one light, reduced to 256 x 256 with the box filter, given the optional drop
// shadow, and reduced again from that 256 image into each preview.
#include <array>

#include "platform/dx/bitmap.h"
#include "platform/dx/camera.h"
#include "platform/dx/light.h"
#include "platform/dx/mesh.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/effects.h"

namespace pictorra {

// The drop shadow: whether it is drawn, and the effect that draws it, whose defaults are
// the window's start settings (its distance is in pixels of the 256 image; the window
// divides its opacity and softness sliders by 100).
struct TIconShadow {
  bool Show = true;
  TvxShadowEffect Effect;
};

// Where the drop shadow goes in the 256 image. Area is the effect's area for the 256 square,
// moved right and down by Offset (whole pixels) when it would start left of or above it; the
// shadow bitmap is Size pixels square, the 256 picture grown by the blur margin on each side,
// and Area is exactly that wide, so the bitmap is drawn unscaled.
struct TShadowLayout {
  TvxRect Area;
  TvxPoint Offset;
  int Size = 0;
};
TShadowLayout ShadowLayout(const TIconShadow& shadow);

// The previews, largest first: 256, 128, 64, 48, 32 and 16 pixels square. Each is resized
// to its size, cleared and drawn anew.
using TIconPreviews = std::array<TvxBitmap*, 6>;
inline constexpr std::array<int, 6> kIconPreviewSizes = {256, 128, 64, 48, 32, 16};

// Renders ModelGroup (at scale 2, restored to 1 afterwards) through Camera with Light with
// SceneBitmap's off-screen canvas, reads the picture back into RenderBitmap (which must have
// SceneBitmap's size; SceneBitmap's own pixels are left as they were) and turns it upright,
// and draws the previews from it. SelectedMesh (may be null)
// is drawn solid and set back to wireframe afterwards. When the off-screen canvas cannot
// begin a scene, RenderBitmap keeps its previous picture and the previews are still made.
void RenderIconImages(TdxVisualObject& modelGroup, const TdxCamera& camera, const TdxLight& light,
                      TdxShape* selectedMesh, const TIconShadow& shadow, TdxBitmap& sceneBitmap,
                      TvxBitmap& renderBitmap, const TIconPreviews& previews);

}  // namespace pictorra

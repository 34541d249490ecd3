#include "platform/dx/scene.h"

#include <gtest/gtest.h>

#include "platform/dx/camera.h"
#include "platform/dx/round_cube.h"

namespace pictorra {
namespace {

// A camera 10 units in front of two cubes, a view of 200 x 100 pixels.
struct TSceneFixture : testing::Test {
  TdxScene scene;
  TdxCamera* camera = scene.Root().AddChild<TdxCamera>();
  TdxRoundCube* left = scene.Root().AddChild<TdxRoundCube>();
  TdxRoundCube* right = scene.Root().AddChild<TdxRoundCube>();
  std::vector<std::string> log;

  void SetUp() override {
    camera->Position = {0, -10, 0};
    scene.Camera = camera;
    scene.SetViewSize(200, 100);
    left->Position = {-1, 0, 0};
    right->Position = {1, 0, 0};
    left->Name = "left", right->Name = "right", scene.Root().Name = "root";
    for (TdxVisualObject* o : {static_cast<TdxVisualObject*>(left), static_cast<TdxVisualObject*>(right), &scene.Root()}) {
      o->OnMouseDown = [this](TdxVisualObject& s, TMouseButton, TShiftState, float, float, const TdxVector&,
                              const TdxVector&) { log.push_back("down " + s.Name); };
      o->OnMouseMove = [this](TdxVisualObject& s, TShiftState, float, float, const TdxVector&, const TdxVector&) {
        log.push_back("move " + s.Name);
      };
      o->OnMouseUp = [this](TdxVisualObject& s, TMouseButton, TShiftState, float, float, const TdxVector&,
                            const TdxVector&) { log.push_back("up " + s.Name); };
    }
  }
  // The view x of a world x on the plane y = 0.
  float ViewX(float worldX) {
    TdxCanvas& c = scene.Canvas();
    c.SetCamera(*camera);
    TdxVector clip = VectorTransform({worldX, 0, 0, 1}, MatrixMultiply(c.ProjectionMatrix(), c.ViewMatrix()));
    return (clip.x / clip.w + 1) / 2 * 200;
  }
};

TEST_F(TSceneFixture, PressesGoToTheShapeUnderThePointerElseTheRoot) {
  EXPECT_EQ(scene.ObjectAtPoint(ViewX(-1), 50), left);
  EXPECT_EQ(scene.ObjectAtPoint(ViewX(1), 50), right);
  EXPECT_EQ(scene.ObjectAtPoint(100, 50), nullptr);  // the gap between them
  right->HitTest = false;
  EXPECT_EQ(scene.ObjectAtPoint(ViewX(1), 50), nullptr);
  left->Visible = false;
  EXPECT_EQ(scene.ObjectAtPoint(ViewX(-1), 50), nullptr);
  left->Visible = true;

  scene.MouseDown(mbLeft, 0, ViewX(-1), 50);
  scene.MouseUp(mbLeft, 0, ViewX(-1), 50);
  scene.MouseDown(mbLeft, 0, 100, 50);
  scene.MouseMove(ssLeft, 120, 50);
  scene.MouseUp(mbLeft, 0, 120, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"down left", "up left", "down root", "move root", "up root"}));
}

TEST_F(TSceneFixture, AutoCaptureKeepsTheRootUntilRelease) {
  // Switched on by the press's own handler, as the window's does.
  auto down = scene.Root().OnMouseDown;
  scene.Root().OnMouseDown = [&](TdxVisualObject& s, TMouseButton b, TShiftState sh, float x, float y,
                                 const TdxVector& p, const TdxVector& d) {
    s.AutoCapture = true;
    down(s, b, sh, x, y, p, d);
  };
  scene.MouseDown(mbLeft, 0, 100, 50);
  scene.MouseMove(ssLeft, ViewX(-1), 50);
  scene.MouseUp(mbLeft, 0, ViewX(-1), 50);  // over the cube, still the root's
  scene.MouseUp(mbLeft, 0, ViewX(-1), 50);  // capture over: the cube's
  EXPECT_EQ(log, (std::vector<std::string>{"down root", "move root", "up root", "up left"}));
}

TEST_F(TSceneFixture, CapturedObjectDeletedDuringADragIsForgotten) {
  left->AutoCapture = true;
  scene.MouseDown(mbLeft, 0, ViewX(-1), 50);
  scene.Root().Child(1).SetParent(nullptr).reset();  // deletes the left cube
  scene.MouseMove(ssLeft, 10, 10);
  // A press whose handler deletes its own target.
  right->AutoCapture = true;
  right->OnMouseDown = [this](TdxVisualObject&, TMouseButton, TShiftState, float, float, const TdxVector&,
                              const TdxVector&) { scene.Root().Child(1).SetParent(nullptr).reset(); };
  scene.MouseDown(mbLeft, 0, ViewX(1), 50);
  scene.MouseMove(ssLeft, 10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"down left", "move root", "move root"}));
}

TEST_F(TSceneFixture, RenderLockCountsAndHoldsBackInvalidation) {
  int invalidations = 0;
  scene.OnInvalidate = [&] { ++invalidations; };
  {
    TdxRenderLock outer(&scene);
    TdxRenderLock inner(&scene);
    scene.Invalidate();
    EXPECT_FALSE(scene.Paint());
    EXPECT_TRUE(scene.RenderLocked());
  }
  EXPECT_FALSE(scene.RenderLocked());
  EXPECT_EQ(invalidations, 1);  // once, when the last lock went
  TdxRenderLock none(nullptr);
  // The scene's own canvas has no context: painting does nothing and says so.
  EXPECT_FALSE(scene.Paint());
}

}  // namespace
}  // namespace pictorra

namespace pictorra {
namespace {

TEST(Scene, ViewCanvasTakesTheViewSizeOnceKnown) {
  TdxScene scene;
  TdxCanvas view(50, 40);
  scene.SetCanvas(&view);  // no view size yet: the canvas keeps its own
  EXPECT_EQ(view.Width(), 50);
  EXPECT_EQ(&scene.Canvas(), &view);
  scene.SetViewSize(200, 100);
  EXPECT_EQ(view.Width(), 200);
  TdxCanvas next(10, 10);
  scene.SetCanvas(&next);
  EXPECT_EQ(next.Height(), 100);
  scene.SetCanvas(nullptr);
  EXPECT_EQ(scene.Canvas().Width(), 200);  // the scene's own
}

}  // namespace
}  // namespace pictorra

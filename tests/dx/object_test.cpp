/*
 * Exercises the node tree: ownership and order of children, lookup of scene and canvas, transforms
 * chained from parent to child, picking, drawing and text output. Nodes are made in place with
 * AddChild, which returns a plain pointer while the parent keeps ownership, so such a pointer is
 * good only as long as the node's owner lives. The picking test sends a point through the camera's
 * matrices by hand and expects PickRay to lead back to it. The drawing test replaces the canvas by
 * a recorder, and the text tests compare exact strings.
 */
#include "platform/dx/object.h"

#include <gtest/gtest.h>

#include "platform/dx/camera.h"
#include "platform/dx/canvas.h"
#include "platform/dx/light.h"
#include "platform/dx/mesh.h"
#include "platform/dx/scene.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace pictorra {
namespace {

// Writes "~" and its name to the log when destroyed, which makes the moment and order of deletion
// visible. The log has to outlive the nodes, so the tests declare it before the tree that holds
// them.
struct TTracked : TdxVisualObject {
  std::vector<std::string>* log;
  explicit TTracked(std::vector<std::string>* l) : log(l) {}
  ~TTracked() override { log->push_back("~" + Name); }
};

TEST(Object, ChildrenKeepOrderAndAreOwned) {
  std::vector<std::string> log;
  TdxDummy group;
  for (const char* name : {"a", "b", "c"}) group.AddChild<TTracked>(&log)->Name = name;
  ASSERT_EQ(group.ChildCount(), 3);
  EXPECT_EQ(group.Child(1).Name, "b");
  EXPECT_EQ(group.Child(2).Index(), 2);
  EXPECT_EQ(group.Child(0).Parent(), &group);
  EXPECT_THROW(group.Child(3), EListError);

  // Moving a child appends it to its new parent.
  TdxDummy other;
  // Given a new parent, the node passes straight to it and the returned pointer is null. The
  // remaining children move up, so b is now at index 0.
  EXPECT_EQ(group.Child(0).SetParent(&other), nullptr);
  EXPECT_EQ(other.Child(0).Name, "a");
  EXPECT_EQ(group.Child(0).Name, "b");
  // A node cannot go below itself.
  TdxObject& b = group.Child(0);
  b.AddChild<TdxDummy>()->Name = "b1";
  // A refused move returns null just as a successful one does, so the parent has to be checked to
  // tell them apart.
  EXPECT_EQ(b.SetParent(&b.Child(0)), nullptr);
  EXPECT_EQ(b.Parent(), &group);

  // Children go from last to first, hence c before b. The moved "a" belongs to the other group and
  // is still alive, and b1 is a plain dummy that logs nothing.
  group.DeleteChildren();
  EXPECT_EQ(group.ChildCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"~c", "~b"}));
}

TEST(Object, TakeChildrenReplacesTheChildrenByAnothersInTheirOrder) {
  std::vector<std::string> log;
  TdxDummy group, fresh;
  group.AddChild<TTracked>(&log)->Name = "old";
  for (const char* name : {"a", "b", "c"}) fresh.AddChild<TTracked>(&log)->Name = name;
  group.TakeChildren(fresh);
  // Only the old child was destroyed; the three taken ones were moved as they are, without being
  // deleted on the way.
  EXPECT_EQ(log, (std::vector<std::string>{"~old"}));
  ASSERT_EQ(group.ChildCount(), 3);
  EXPECT_EQ(fresh.ChildCount(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(group.Child(i).Name, std::string(1, char('a' + i)));
    EXPECT_EQ(group.Child(i).Parent(), &group);
  }
  // Not from an ancestor: the node would hold itself.
  TdxObject& a = group.Child(0);
  a.TakeChildren(group);
  EXPECT_EQ(group.ChildCount(), 3);
  EXPECT_EQ(a.ChildCount(), 0);
}

TEST(Object, SceneIsFoundFromAnyNodeAndLostWhenDetached) {
  TdxScene scene;
  TdxDummy* group = scene.Root().AddChild<TdxDummy>();
  TdxMesh* mesh = group->AddChild<TdxMesh>();
  EXPECT_EQ(mesh->Scene(), &scene);
  // Detaching to no parent hands ownership to the caller. The result must be kept, because
  // dropping it would delete the group and the mesh below it, which is still used here.
  std::unique_ptr<TdxObject> detached = group->SetParent(nullptr);
  ASSERT_EQ(detached.get(), group);
  EXPECT_EQ(mesh->Scene(), nullptr);
  TdxDummy loose;
  EXPECT_EQ(loose.Scene(), nullptr);
}

TEST(Object, FloatPropertiesByName) {
  TdxDummy d;
  // A null field marks a name that must not be found. Addresses are compared, not values, so the
  // property has to be the node's own field. A vector needs exactly one component after the dot:
  // neither "Position" nor "Position.XY" matches.
  const struct {
    const char* name;
    float* field;
  } cases[] = {
      {"Position.X", &d.Position.X}, {"Position.Y", &d.Position.Y}, {"Position.Z", &d.Position.Z},
      {"RotateAngle.Z", &d.RotateAngle.Z}, {"Scale.Y", &d.Scale.Y}, {"Width", &d.Width},
      {"Depth", &d.Depth}, {"Position", nullptr}, {"Position.W", nullptr}, {"Position.XY", nullptr},
      {"Positio.X", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.FloatProperty(c.name), c.field);
  }
}

TEST(Object, AbsoluteMatrixChainsParentsButNotTheirSize) {
  TdxDummy root;
  auto* parent = root.AddChild<TdxDummy>();
  parent->Position = {1, 0, 0};
  parent->RotateAngle = {0, 0, -90};  // +x turns to +y
  parent->Scale = {2, 2, 2};
  parent->Width = 7;                  // takes no part in placing children
  auto* child = parent->AddChild<TdxDummy>();
  child->Position = {1, 0, 0};
  // The child's (1, 0, 0) is scaled by 2 to (2, 0, 0), turned to (0, 2, 0) and shifted by the
  // parent's position to (1, 2, 0). Had the parent's Width counted, y would be 14.
  TdxVector p = child->AbsolutePosition();
  EXPECT_NEAR(p.x, 1, 1e-5f);
  EXPECT_NEAR(p.y, 2, 1e-5f);
  EXPECT_NEAR(p.z, 0, 1e-5f);
  TdxVector dir = child->AbsoluteDirection();  // +y of the child turned to -x
  EXPECT_NEAR(dir.x, -1, 1e-5f);
  // The direction comes out with unit length although the parent scales by 2.
  EXPECT_NEAR(VectorLength(dir), 1, 1e-5f);
  // LocalToAbsolute and AbsoluteToLocal are inverse.
  TdxVector local{0.5f, -3, 2, 1};
  TdxVector back = child->AbsoluteToLocal(child->LocalToAbsolute(local));
  EXPECT_NEAR(back.x, local.x, 1e-5f);
  EXPECT_NEAR(back.y, local.y, 1e-5f);
  EXPECT_NEAR(back.z, local.z, 1e-5f);
}

TEST(Object, PickRayThroughAProjectedPointFindsItOnItsPlane) {
  TdxScene scene;
  auto* rig = scene.Root().AddChild<TdxDummy>();
  rig->RotateAngle = {20, 0, -33};
  auto* camera = rig->AddChild<TdxCamera>();
  camera->Position = {0, -10, 0};
  auto* group = scene.Root().AddChild<TdxDummy>();
  group->Position = {0.3f, 0.2f, -0.1f};
  TdxCanvas canvas(640, 480);
  canvas.SetCamera(*camera);

  // Project a point of the model group's plane facing the camera, then cast a ray back.
  const TdxVector world = group->LocalToAbsolute({0.4f, -0.2f, 0.3f, 1});
  TdxMatrix vp = MatrixMultiply(canvas.ProjectionMatrix(), canvas.ViewMatrix());
  TdxVector clip = VectorTransform(world, vp);
  // Dividing by w gives -1 to 1 on both axes. An x of 0 lands on pixel 320; y is flipped because
  // view rows count downwards, so +1 lands on row 0.
  const float x = (clip.x / clip.w + 1) / 2 * 640, y = (1 - clip.y / clip.w) / 2 * 480;
  TdxVector pos, dir, hit;
  canvas.PickRay(x, y, &pos, &dir);
  EXPECT_NEAR(VectorLength(VectorSubtract(pos, camera->AbsolutePosition())), 0, 1e-5f);
  EXPECT_NEAR(VectorLength(dir), 1, 1e-5f);
  // The plane passes through the point and has the camera's direction as its normal, so the ray
  // must meet it exactly at that point.
  ASSERT_TRUE(RayCastPlane(pos, dir, world, camera->AbsoluteDirection(), &hit));
  EXPECT_NEAR(VectorLength(VectorSubtract(hit, world)), 0, 1e-3f);
  TdxVector local = group->AbsoluteToLocal(hit);
  EXPECT_NEAR(local.x, 0.4f, 1e-3f);
  EXPECT_NEAR(local.y, -0.2f, 1e-3f);
  EXPECT_NEAR(local.z, 0.3f, 1e-3f);

  // The view's centre looks along the camera's direction; a ray away from the plane misses.
  canvas.PickRay(320, 240, &pos, &dir);
  EXPECT_NEAR(VectorDotProduct(dir, camera->AbsoluteDirection()), 1, 1e-5f);
  EXPECT_FALSE(RayCastPlane(pos, VectorScale(dir, -1), world, camera->AbsoluteDirection(), &hit));
  // The top of the view is above the centre.
  TdxVector topDir;
  canvas.PickRay(320, 0, &pos, &topDir);
  EXPECT_GT(topDir.z, dir.z);
}

TEST(Object, RenderChildrenDrawsVisibleShapesWithTheirMatrixAndSize) {
  // Stands in for a real canvas, so no graphics context is needed. It stores the matrix current at
  // the time of each draw, along with the size passed in.
  struct TRecorder : TdxCanvas {
    std::vector<std::pair<TdxMatrix, TdxVector>> draws;
    void DrawMesh(const TdxMeshData&, const TdxMaterial&, const TdxVector& size) override {
      draws.push_back({Matrix(), size});
    }
  } canvas;
  TdxDummy group;
  auto* a = group.AddChild<TdxMesh>();
  a->Position = {1, 2, 3};
  a->Width = 0.5f;
  auto* hidden = group.AddChild<TdxMesh>();
  hidden->Visible = false;
  hidden->AddChild<TdxMesh>();  // below a hidden node: not drawn
  auto* inner = group.AddChild<TdxDummy>()->AddChild<TdxMesh>();
  inner->Depth = 4;
  // The group belongs to no scene that could supply a canvas, so one must be set before the
  // children are rendered.
  group.SetSubtreeCanvas(&canvas);
  group.RenderChildren();
  ASSERT_EQ(canvas.draws.size(), 2u);
  // Row 1, column 3 holds the y translation, here 2 from the position (1, 2, 3). Width and Depth
  // arrive in the size argument.
  EXPECT_EQ(canvas.draws[0].first.m[1][3], 2);
  EXPECT_EQ(canvas.draws[0].second.x, 0.5f);
  EXPECT_EQ(canvas.draws[1].second.z, 4);
  group.SetSubtreeCanvas(nullptr);
  EXPECT_EQ(inner->Canvas(), nullptr);  // no scene, no canvas
}

TEST(Object, SceneTextValues) {
  // Printable runs are quoted with inner quotes doubled, while control characters and 127 stand
  // outside the quotes as # and their decimal code. A lone tab therefore gives #9 with no empty
  // quotes around it.
  const struct {
    std::string value, text;
  } texts[] = {
      {"", "''"},          {"Box01", "'Box01'"},   {"it's", "'it''s'"},
      {"a\nb", "'a'#10'b'"}, {"\t", "#9"},          {"x\x7f", "'x'#127"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.value);
    std::string out;
    TdxTextValues(out, 1).Text("DisplayName", c.value);
    EXPECT_EQ(out, "  DisplayName = " + c.text + "\n");
  }
  // Numbers read back as the same float, in the same text whatever the locale.
  const struct {
    float value;
    const char* text;
  } numbers[] = {{0.25f, "0.25"}, {1.0f / 3, "0.33333334"}, {-0.0f, "-0"}, {1e-7f, "1e-07"}, {3e38f, "3e+38"}};
  for (const auto& c : numbers) {
    std::string out;
    TdxTextValues(out, 0).Number("X", c.value);
    EXPECT_EQ(out, std::string("X = ") + c.text + "\n");
  }
}

TEST(Object, SceneTextNestsChildrenTwoSpacesDeeperALevel) {
  TdxDummy rig;
  rig.Name = "Rig";
  auto* camera = rig.AddChild<TdxCamera>();
  camera->Name = "Camera1";
  camera->Visible = false;
  camera->AddChild<TdxDummy>()->DisplayName = "pivot";
  auto* mesh = rig.AddChild<TdxMesh>();
  mesh->Data.Vertices.resize(3);
  mesh->Data.Indices = {0, 2, 1};
  TMemoryStream s;
  rig.SaveToTextStream(s);
  const std::string visual = "Position.X = 0\nPosition.Y = 0\nPosition.Z = 0\nWidth = 1\nHeight = 1\nDepth = 1\n";
  // Puts two spaces per level before each line. The text must end in a newline: without one, find
  // returns npos and end + 1 wraps to 0, restarting the loop.
  auto indent = [](const std::string& lines, int level) {
    std::string out;
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      out += std::string(size_t(2 * level), ' ') + lines.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  };
  // A node's own properties come before its children, and each end lines up with its object line.
  // A node without a name is written with its class alone, without a colon.
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()),
            "object Rig: TdxDummy\n" + indent("DisplayName = ''\n" + visual + "Visible = True\n", 1) +
                "  object Camera1: TdxCamera\n" + indent("DisplayName = ''\n" + visual + "Visible = False\n", 2) +
                "    object TdxDummy\n" + indent("DisplayName = 'pivot'\n" + visual + "Visible = True\n", 3) +
                "    end\n"
                "  end\n"
                "  object TdxMesh\n" +
                indent("DisplayName = ''\n" + visual + "Visible = True\nVertexCount = 3\nIndexCount = 3\n", 2) +
                "  end\n"
                "end\n");
}

}  // namespace
}  // namespace pictorra

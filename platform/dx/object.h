#pragma once
// Scene nodes. A node owns its children (in order); a child knows its parent. The top
// node of a tree may belong to a TdxScene, and every node below it then reports that scene.
//
// Properties are plain fields: after changing one from outside a paint, ask the scene to
// repaint with TdxScene::Invalidate.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dx/vector.h"
#include "platform/rtl/data_link.h"

namespace pictorra {

class TdxCanvas;
class TdxScene;
class TdxVisualObject;
class TStream;

// The values of one node in its scene text, each on a line of its own as "Name = Value",
// indented to the node's level. Texts are quoted ('It''s', a control character as #10 outside
// the quotes), numbers are the shortest text that reads back as the same float, whatever the
// locale, and Booleans are True or False.
class TdxTextValues {
 public:
  TdxTextValues(std::string& out, int level) : out_(out), level_(level) {}
  void Text(std::string_view name, std::string_view value);
  void Number(std::string_view name, float value);
  void Integer(std::string_view name, int64_t value);
  void Boolean(std::string_view name, bool value);

 private:
  void Line(std::string_view name, std::string_view value);

  std::string& out_;
  int level_;
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// A set of TShiftStateFlag bits, e.g. (shift & ssShift) != 0.
using TShiftState = uint32_t;
enum TShiftStateFlag : uint32_t {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
};

// X, Y: pointer position in view pixels; RayPos, RayDir: the pick ray through it (world).
using TdxMouseEvent = std::function<void(TdxVisualObject& sender, TMouseButton button, TShiftState shift,
                                         float x, float y, const TdxVector& rayPos, const TdxVector& rayDir)>;
using TdxMouseMoveEvent = std::function<void(TdxVisualObject& sender, TShiftState shift, float x, float y,
                                             const TdxVector& rayPos, const TdxVector& rayDir)>;
// WheelDelta: 120 per notch, positive away from the user. MousePos: view pixels, Z = 0.
using TdxMouseWheelEvent =
    std::function<void(TdxVisualObject& sender, TShiftState shift, int wheelDelta, const TdxPoint& mousePos,
                       bool& handled)>;

class TdxObject {
 public:
  TdxObject();
  virtual ~TdxObject();  // frees the children, stops this node's animations
  TdxObject(const TdxObject&) = delete;
  TdxObject& operator=(const TdxObject&) = delete;

  std::string Name;         // component name, e.g. "Camera1"
  std::string DisplayName;  // the text lists show for the node
  TDataLink DataObject;  // a link the node does not own (e.g. the list item showing it)

  TdxObject* Parent() const { return parent_; }
  // The scene this node's tree belongs to, or nullptr.
  TdxScene* Scene() const;

  const std::vector<std::unique_ptr<TdxObject>>& Children() const { return children_; }
  int ChildCount() const { return int(children_.size()); }
  TdxObject& Child(int index) const;  // raises EListError when out of range
  int Index() const;                  // position in the parent's children, -1 without parent

  // Appends a new node of type T as the last child and returns it (never null).
  template <typename T, typename... Args>
  T* AddChild(Args&&... args) {
    static_assert(std::is_base_of_v<TdxObject, T>);
    return static_cast<T*>(AddChild(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  TdxObject* AddChild(std::unique_ptr<TdxObject> child);  // appends; returns it
  // Moves this child (with its subtree) to the end of NewParent's children; nullptr
  // detaches it and hands it to the caller. A node without a parent does not move.
  std::unique_ptr<TdxObject> SetParent(TdxObject* newParent);
  void DeleteChildren();  // frees every child
  // Frees this node's children and moves every child of From here, in their order, in one
  // step however many there are. From is left without children. Does nothing when From is
  // this node or one of its ancestors.
  void TakeChildren(TdxObject& from);
  // The first node of this subtree (this one included) with the given Name, or nullptr.
  TdxObject* FindObject(std::string_view name);

  // Animations of named float properties (see FloatProperty), driven by TdxAnimationClock.
  // A new animation of a property replaces a running one; the start value is the value now.
  void AnimateFloat(const std::string& property, float newValue, double duration = 0.2);
  // The same, then waits until it ends (letting the clock's wait handler run the event loop).
  void AnimateFloatWait(const std::string& property, float newValue, double duration = 0.2);
  void StopAnimations();

  // The float a name such as "Position.Y" refers to, or nullptr. Subclasses add theirs.
  virtual float* FloatProperty(std::string_view name);

  // The node's class name, e.g. "TdxMesh".
  std::string ClassName() const;
  // Writes the node and its subtree as text, two spaces deeper a level:
  //   object MeshOwner: TdxDummy      ("object TdxMesh" for a node without a name)
  //     DisplayName = ''
  //     ...its values, then its children in order...
  //   end
  void SaveToTextStream(TStream& stream) const;

 protected:
  virtual void ChildrenChanged() {}
  // Adds the node's values to its scene text, a base class's first.
  virtual void WriteValues(TdxTextValues& values) const;

 private:
  friend class TdxScene;
  void WriteText(int level, std::string& out, TStream& stream) const;

  TdxObject* parent_ = nullptr;
  TdxScene* scene_ = nullptr;  // set on the root of a scene only
  std::vector<std::unique_ptr<TdxObject>> children_;
};

// A placed node: position, rotation and scale build its local matrix (see vector.h);
// Width, Height and Depth size only what the node itself draws, not its children.
class TdxVisualObject : public TdxObject {
 public:
  TdxPosition Position;                // (0, 0, 0)
  TdxPoint RotateAngle;                // degrees, (0, 0, 0)
  TdxPoint Scale{1, 1, 1};
  float Width = 1, Height = 1, Depth = 1;
  bool Visible = true;
  bool HitTest = true;     // picked by mouse events (meshes: by their triangles)
  bool Locked = false;     // cannot be moved by design tools; no effect on drawing
  bool AutoCapture = false;  // after a press, gets every mouse event until the release

  TdxMouseEvent OnMouseDown, OnMouseUp;
  TdxMouseMoveEvent OnMouseMove;
  TdxMouseWheelEvent OnMouseWheel;

  TdxMatrix LocalMatrix() const;        // T * Rz * Ry * Rx * S
  TdxMatrix GetAbsoluteMatrix() const;  // parents' local matrices times this one
  TdxVector LocalToAbsolute(const TdxVector& point) const;  // w = 1 point, w = 0 direction
  TdxVector AbsoluteToLocal(const TdxVector& point) const;
  TdxVector AbsolutePosition() const;   // w = 1
  TdxVector AbsoluteDirection() const;  // the node's +Y axis in the world, unit length, w = 0
  // True when this node and every visual ancestor are visible.
  bool IsVisibleInTree() const;

  // The canvas the node draws on: its subtree canvas when set, else its scene's.
  TdxCanvas* Canvas() const;
  // Makes this node and every visual descendant draw on Canvas; nullptr returns them to
  // the scene's canvas.
  void SetSubtreeCanvas(TdxCanvas* canvas);

  // Drawing steps. BeforePaint prepares the node's own data; Render draws the node itself
  // with the canvas's current matrix (a group draws nothing); RenderChildren draws every
  // visible visual child, each with its absolute matrix, then its children.
  virtual void BeforePaint() {}
  virtual void Render() {}
  void RenderChildren();

  float* FloatProperty(std::string_view name) override;

 protected:
  void WriteValues(TdxTextValues& values) const override;

 private:
  TdxCanvas* subtreeCanvas_ = nullptr;
};

// A group or pivot: draws nothing itself.
class TdxDummy : public TdxVisualObject {};

}  // namespace pictorra

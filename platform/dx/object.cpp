/*
 * Keeps a tree of owned nodes, writes it as indented text, and places and draws its visual nodes.
 * Each parent owns its children, while a raw link leads back up; the scene is found by climbing to
 * the root, so scene bookkeeping has to happen before a link is cut. Absolute matrices are worked
 * out afresh by walking the same links. Drawing goes parent first: RenderChildren sets the
 * canvas's matrix, then calls BeforePaint, Render and itself for each visible child.
 */
#include "platform/dx/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/dx/canvas.h"
#include "platform/dx/scene.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace pictorra {

TdxObject::TdxObject() = default;

TdxObject::~TdxObject() {
  StopAnimations();
  // The children's destructors look for the scene through this node, so they must run while its
  // parent_ and scene_ still stand.
  DeleteChildren();
  if (TdxScene* scene = Scene()) scene->ForgetObject(this);
}

TdxScene* TdxObject::Scene() const {
  const TdxObject* node = this;
  while (node->parent_) node = node->parent_;
  return node->scene_;
}

TdxObject& TdxObject::Child(int index) const {
  if (index < 0 || index >= ChildCount()) RaiseListError(index);
  return *children_[size_t(index)];
}

int TdxObject::Index() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return int(i);
  return -1;
}

TdxObject* TdxObject::AddChild(std::unique_ptr<TdxObject> child) {
  TdxObject* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  ChildrenChanged();
  return raw;
}

// The node comes back to the caller when newParent is null, and is destroyed if that result is
// dropped. Otherwise the result is null both after a move and after a refusal. Moving to the
// present parent puts the node last among its siblings.
std::unique_ptr<TdxObject> TdxObject::SetParent(TdxObject* newParent) {
  // A node cannot move below itself.
  for (TdxObject* p = newParent; p; p = p->parent_)
    if (p == this) return nullptr;
  // A node without a parent is owned elsewhere (a scene, a unique_ptr): it cannot move.
  if (!parent_) return nullptr;
  // Scene() climbs through parent_, so the scene must be told before the link is cut.
  if (TdxScene* scene = Scene()) scene->ForgetObject(this);
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
  std::unique_ptr<TdxObject> self = std::move(*it);
  siblings.erase(it);
  TdxObject* old = parent_;
  parent_ = nullptr;
  old->ChildrenChanged();
  if (!newParent) return self;
  newParent->AddChild(std::move(self));
  return nullptr;
}

void TdxObject::DeleteChildren() {
  // Children go last first, each seeing its parent still whole.
  while (!children_.empty()) {
    std::unique_ptr<TdxObject> child = std::move(children_.back());
    child.reset();
    children_.pop_back();
  }
  ChildrenChanged();
}

void TdxObject::TakeChildren(TdxObject& from) {
  // Nothing moves when from is this node or one of its ancestors: an ancestor's children include
  // the branch that holds this node, which would end up below itself.
  for (TdxObject* p = this; p; p = p->parent_)
    if (p == &from) return;
  DeleteChildren();
  if (TdxScene* scene = from.Scene())
    for (const auto& c : from.children_) scene->ForgetObject(c.get());
  children_ = std::move(from.children_);
  from.children_.clear();
  for (const auto& c : children_) c->parent_ = this;
  from.ChildrenChanged();
  ChildrenChanged();
}

// Searches depth first, this node before its children, and returns the first exact match; an empty
// name finds the first node without one.
TdxObject* TdxObject::FindObject(std::string_view name) {
  if (Name == name) return this;
  for (auto& c : children_)
    if (TdxObject* found = c->FindObject(name)) return found;
  return nullptr;
}

float* TdxObject::FloatProperty(std::string_view) { return nullptr; }

void TdxTextValues::Line(std::string_view name, std::string_view value) {
  out_.append(size_t(2 * level_), ' ');
  out_.append(name);
  out_.append(" = ");
  out_.append(value);
  out_.push_back('\n');
}

void TdxTextValues::Text(std::string_view name, std::string_view value) {
  // Printable runs in quotes with quotes doubled, each control character as #code between
  // them, so that a name of any bytes stays on its line.
  std::string text;
  // For example, it's becomes 'it''s', and a, line feed, b becomes 'a'#10'b'. Bytes from 0x80 up
  // pass unchanged, which keeps UTF-8 text readable.
  bool quoted = false;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      if (quoted) text.push_back('\'');
      quoted = false;
      text += '#' + std::to_string(c);
      continue;
    }
    if (!quoted) text.push_back('\'');
    quoted = true;
    if (ch == '\'') text.push_back('\'');
    text.push_back(ch);
  }
  if (quoted) text.push_back('\'');
  Line(name, text.empty() ? "''" : text);
}

void TdxTextValues::Number(std::string_view name, float value) {
  char text[32];
  // Gives the shortest digits that read back as the same float, with a point whatever the locale.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  Line(name, std::string_view(text, size_t(end - text)));
}

void TdxTextValues::Integer(std::string_view name, int64_t value) { Line(name, std::to_string(value)); }

void TdxTextValues::Boolean(std::string_view name, bool value) { Line(name, value ? "True" : "False"); }

std::string TdxObject::ClassName() const {
  // typeid gives the dynamic type, so derived classes need no override: pictorra::TdxMesh comes
  // out as TdxMesh.
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free as the deleter; if it fails, the mangled name
  // serves.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // The class's own name, without its namespaces.
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void TdxObject::WriteValues(TdxTextValues& values) const { values.Text("DisplayName", DisplayName); }

// One buffer, out, is handed down the recursion. A node's closing end stays in it until the next
// node's flush or the last write in SaveToTextStream, so the order is kept.
void TdxObject::WriteText(int level, std::string& out, TStream& stream) const {
  out.append(size_t(2 * level), ' ');
  out += "object ";
  if (!Name.empty()) out += Name + ": ";
  out += ClassName();
  out.push_back('\n');
  TdxTextValues values(out, level + 1);
  WriteValues(values);
  // Written out a node at a time, so that the text of a model of many meshes is never held whole.
  stream.WriteBuffer(out.data(), int64_t(out.size()));
  out.clear();
  for (const auto& child : children_) child->WriteText(level + 1, out, stream);
  out.append(size_t(2 * level), ' ');
  out += "end\n";
}

void TdxObject::SaveToTextStream(TStream& stream) const {
  std::string out;
  WriteText(0, out, stream);
  stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TdxVisualObject::WriteValues(TdxTextValues& values) const {
  TdxObject::WriteValues(values);
  values.Number("Position.X", Position.X);
  values.Number("Position.Y", Position.Y);
  values.Number("Position.Z", Position.Z);
  values.Number("Width", Width);
  values.Number("Height", Height);
  values.Number("Depth", Depth);
  values.Boolean("Visible", Visible);
}

TdxMatrix TdxVisualObject::LocalMatrix() const { return ComposeMatrix(Position, RotateAngle, Scale); }

TdxMatrix TdxVisualObject::GetAbsoluteMatrix() const {
  TdxMatrix m = LocalMatrix();
  // Each ancestor multiplies from the left, so a point is transformed by the node first and the
  // root last. Ancestors that are not visual have no matrix and are passed over.
  for (const TdxObject* p = Parent(); p; p = p->Parent())
    if (auto* v = dynamic_cast<const TdxVisualObject*>(p)) m = MatrixMultiply(v->LocalMatrix(), m);
  return m;
}

TdxVector TdxVisualObject::LocalToAbsolute(const TdxVector& point) const {
  return VectorTransform(point, GetAbsoluteMatrix());
}

TdxVector TdxVisualObject::AbsoluteToLocal(const TdxVector& point) const {
  return VectorTransform(point, MatrixInvert(GetAbsoluteMatrix()));
}

TdxVector TdxVisualObject::AbsolutePosition() const {
  TdxMatrix m = GetAbsoluteMatrix();
  return {m.m[0][3], m.m[1][3], m.m[2][3], 1};
}

TdxVector TdxVisualObject::AbsoluteDirection() const {
  TdxMatrix m = GetAbsoluteMatrix();
  // Column 1 is where the local +Y axis lands; its length carries the scales, hence the
  // normalizing.
  TdxVector d = VectorNormalize({m.m[0][1], m.m[1][1], m.m[2][1], 0});
  d.w = 0;
  return d;
}

bool TdxVisualObject::IsVisibleInTree() const {
  for (const TdxObject* p = this; p; p = p->Parent())
    if (auto* v = dynamic_cast<const TdxVisualObject*>(p); v && !v->Visible) return false;
  return true;
}

TdxCanvas* TdxVisualObject::Canvas() const {
  if (subtreeCanvas_) return subtreeCanvas_;
  if (TdxScene* scene = Scene()) return &scene->Canvas();
  return nullptr;
}

// Reaches the visual nodes present now: a child added later is not told, and the descent stops at
// a child that is not visual. Null hands the nodes back to the scene's canvas.
void TdxVisualObject::SetSubtreeCanvas(TdxCanvas* canvas) {
  subtreeCanvas_ = canvas;
  for (const auto& c : Children())
    if (auto* v = dynamic_cast<TdxVisualObject*>(c.get())) v->SetSubtreeCanvas(canvas);
}

void TdxVisualObject::RenderChildren() {
  for (const auto& c : Children()) {
    auto* v = dynamic_cast<TdxVisualObject*>(c.get());
    // Skips the whole branch: a hidden node hides what lies below it, and visual nodes under a
    // non-visual child are not drawn.
    if (!v || !v->Visible) continue;
    // Set for each node, since nodes drawn before have left their own matrices on the canvas and
    // Render draws at the current one.
    if (TdxCanvas* canvas = v->Canvas()) canvas->SetMatrix(v->GetAbsoluteMatrix());
    v->BeforePaint();
    v->Render();
    v->RenderChildren();
  }
}

// The pointer leads straight into the node, so it is good only while the node lives.
float* TdxVisualObject::FloatProperty(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    float TdxVisualObject::*field;
  } kFields[] = {{"Width", &TdxVisualObject::Width}, {"Height", &TdxVisualObject::Height},
                 {"Depth", &TdxVisualObject::Depth}};
  for (const auto& f : kFields)
    if (f.name == name) return &(this->*f.field);
  static constexpr struct {
    std::string_view name;
    TdxPoint TdxVisualObject::*point;
  } kPoints[] = {{"Position", &TdxVisualObject::Position},
                 {"RotateAngle", &TdxVisualObject::RotateAngle},
                 {"Scale", &TdxVisualObject::Scale}};
  for (const auto& p : kPoints) {
    // Accepts the point's name, a dot and one more character: Position.X has 8 + 2. Scale.Q passes
    // this test too and ends in the default case with nullptr.
    if (name.size() != p.name.size() + 2 || name.substr(0, p.name.size()) != p.name || name[p.name.size()] != '.')
      continue;
    TdxPoint& point = this->*p.point;
    switch (name.back()) {
      case 'X': return &point.X;
      case 'Y': return &point.Y;
      case 'Z': return &point.Z;
      default: return nullptr;
    }
  }
  return TdxObject::FloatProperty(name);
}

}  // namespace pictorra

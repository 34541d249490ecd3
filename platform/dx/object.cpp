#include "platform/dx/object.h"

#include <algorithm>

#include "platform/dx/canvas.h"
#include "platform/dx/scene.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {

TdxObject::TdxObject() = default;

TdxObject::~TdxObject() {
  StopAnimations();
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

std::unique_ptr<TdxObject> TdxObject::SetParent(TdxObject* newParent) {
  // A node cannot move below itself.
  for (TdxObject* p = newParent; p; p = p->parent_)
    if (p == this) return nullptr;
  // A node without a parent is owned elsewhere (a scene, a unique_ptr): it cannot move.
  if (!parent_) return nullptr;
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

TdxObject* TdxObject::FindObject(std::string_view name) {
  if (Name == name) return this;
  for (auto& c : children_)
    if (TdxObject* found = c->FindObject(name)) return found;
  return nullptr;
}

float* TdxObject::FloatProperty(std::string_view) { return nullptr; }

TdxMatrix TdxVisualObject::LocalMatrix() const { return ComposeMatrix(Position, RotateAngle, Scale); }

TdxMatrix TdxVisualObject::GetAbsoluteMatrix() const {
  TdxMatrix m = LocalMatrix();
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

void TdxVisualObject::SetSubtreeCanvas(TdxCanvas* canvas) {
  subtreeCanvas_ = canvas;
  for (const auto& c : Children())
    if (auto* v = dynamic_cast<TdxVisualObject*>(c.get())) v->SetSubtreeCanvas(canvas);
}

void TdxVisualObject::RenderChildren() {
  for (const auto& c : Children()) {
    auto* v = dynamic_cast<TdxVisualObject*>(c.get());
    if (!v || !v->Visible) continue;
    if (TdxCanvas* canvas = v->Canvas()) canvas->SetMatrix(v->GetAbsoluteMatrix());
    v->BeforePaint();
    v->Render();
    v->RenderChildren();
  }
}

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

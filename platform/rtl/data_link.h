#pragma once
// A link from one object to another that neither side owns (a list item to the mesh it
// stands for), which remembers the type it was made with.
#include <cstddef>
#include <iosfwd>
#include <typeinfo>

namespace pictorra {

class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(std::nullptr_t) {}
  template <class T>
  TDataLink(T* object) : object_(object), type_(object ? &typeid(T) : nullptr) {}

  // The linked object, or nullptr when there is none. Asking for another type than the
  // link was made with raises EInvalidCast instead of handing out a wrong pointer.
  template <class T>
  T* As() const {
    if (!object_) return nullptr;
    if (*type_ != typeid(T)) RaiseWrongType(typeid(T));
    return static_cast<T*>(object_);
  }

  explicit operator bool() const { return object_ != nullptr; }
  const void* Address() const { return object_; }
  friend bool operator==(const TDataLink& link, const void* object) { return link.object_ == object; }

 private:
  [[noreturn]] void RaiseWrongType(const std::type_info& wanted) const;
  void* object_ = nullptr;
  const std::type_info* type_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const TDataLink& link);

}  // namespace pictorra

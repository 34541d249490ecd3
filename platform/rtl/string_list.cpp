/*
 * Keeps lines of text in a growing list. The searches and joins in TStrings use just Count and
 * Strings, so another list type gets them by overriding those; TStringList checks each index
 * before it touches its vector.
 */
#include "platform/rtl/string_list.h"

#include "platform/rtl/exceptions.h"

namespace pictorra {

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (Strings(i) == s) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Strings(i);
    out += '\n';
  }
  return out;
}

const std::string& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) RaiseListError(index);
  return items_[index];
}

void TStringList::Put(int index, const std::string& s) {
  if (index < 0 || index >= Count()) RaiseListError(index);
  items_[index] = s;
}

int TStringList::Add(const std::string& s) {
  items_.push_back(s);
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
  // The index may equal Count, which appends: with 3 lines, 3 is accepted and 4 raises.
  if (index < 0 || index > Count()) RaiseListError(index);
  items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListError(index);
  items_.erase(items_.begin() + index);
}

}  // namespace pictorra

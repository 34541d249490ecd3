#pragma once
// Lists of text lines: the abstract TStrings and the vector-backed TStringList.
#include <string>
#include <vector>

namespace pictorra {

class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  // The line at Index; EListError "List index (%d) out of bounds" outside 0..Count-1.
  virtual const std::string& Strings(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  // Appends a line and returns its index.
  virtual int Add(const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const std::string& operator[](int index) const { return Strings(index); }
  // Index of the first line equal to S (case-sensitive), or -1.
  int IndexOf(const std::string& s) const;
  // The lines, each followed by "\n".
  std::string Text() const;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  int Count() const override { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const override;
  void Put(int index, const std::string& s) override;
  int Add(const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }

 private:
  std::vector<std::string> items_;
};

}  // namespace pictorra

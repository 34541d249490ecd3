#pragma once
// 3D bitmaps: pixel buffers that textures are made from and that off-screen renders are read
// back into. Pixels are premultiplied 0xAARRGGBB words (bytes B, G, R, A in memory).
// A texture's row 0 is the top of its image; a read-back render's row 0 is its lowest row.
#include <cstdint>
#include <cstdlib>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct _GdkPixbuf;

namespace pictorra {

class TdxCanvas;

class TdxBitmap {
 public:
  TdxBitmap(int width = 0, int height = 0);  // transparent
  ~TdxBitmap();
  TdxBitmap(const TdxBitmap&) = delete;
  TdxBitmap& operator=(const TdxBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  // A new transparent buffer; nothing happens when the size is the same.
  void SetSize(int width, int height);
  void Clear(uint32_t color);
  // Writable access gives the bitmap a buffer of its own first when it shares one, so a
  // write never reaches the others; read through a const bitmap to keep sharing.
  uint32_t* Scanline(int y) { return Writable() + size_t(y) * size_t(width_); }
  const uint32_t* Scanline(int y) const { return pixels_->Words.data() + size_t(y) * size_t(width_); }
  uint32_t* Bits() { return Writable(); }
  const uint32_t* Bits() const { return pixels_->Words.data(); }

  // Takes Source's size and shares its pixel buffer; nothing is copied until one of them
  // is written.
  void Assign(const TdxBitmap& source);

  // Decodes an image file (any format gdk-pixbuf reads), turned clockwise by Rotation
  // degrees (0, 90, 180 or 270; other values count as 0). A file that cannot be read or
  // decoded leaves the bitmap empty and gives false; nothing is raised.
  bool LoadFromFile(const std::string& fileName, int rotation = 0);
  // Takes a decoded image's pixels (8-bit RGB or RGBA), premultiplied; false for any other
  // layout, which leaves the bitmap empty.
  bool LoadFromPixbuf(const ::_GdkPixbuf* pixbuf);

  // Bumped on every change of size or pixels made through this class; after writing
  // through Scanline/Bits call Changed(). Textures made from the bitmap follow it.
  uint64_t Version() const { return version_; }
  void Changed();
  uint64_t Id() const { return id_; }
  // The pixel buffer: bitmaps that share one have the same id, never used by another
  // buffer; its version follows every Changed() of a bitmap holding it. GPU copies are
  // keyed on them, so a buffer is uploaded once however many bitmaps share it.
  uint64_t PixelsId() const { return pixels_->Id; }
  uint64_t PixelsVersion() const { return pixels_->Version; }

  // The off-screen 3D canvas of this bitmap's size, made on first use by the registered
  // factory; EndScene reads the picture back into the pixels, lowest row first. Raises
  // Exception when no factory is registered (the program does not link pictorra_gl).
  TdxCanvas& Canvas();

 private:
  // Zeroed memory from calloc, whose large blocks are fresh pages that take no room until
  // written: a bitmap that is only drawn with (an off-screen target) costs nothing.
  template <class T>
  struct TZeroed {
    using value_type = T;
    TZeroed() = default;
    template <class U>
    TZeroed(const TZeroed<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    void construct(U*) {}  // already zero
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
    bool operator==(const TZeroed&) const = default;
  };
  struct TPixels {
    explicit TPixels(size_t count);
    std::vector<uint32_t, TZeroed<uint32_t>> Words;
    uint64_t Id;
    uint64_t Version = 0;
  };
  uint32_t* Writable();

  int width_ = 0, height_ = 0;
  std::shared_ptr<TPixels> pixels_;  // never null
  uint64_t id_;
  uint64_t version_ = 0;
  std::unique_ptr<TdxCanvas> canvas_;
};

// Makes the off-screen canvas of a bitmap. The GL layer registers its own at start-up in
// every program that links it; nullptr unregisters.
using TdxCanvasFactory = std::unique_ptr<TdxCanvas> (*)(TdxBitmap& bitmap);
void SetBitmapCanvasFactory(TdxCanvasFactory factory);

// The name of a list's bitmap. It reads as a string; every assignment is counted, so that the
// lists can keep an index of their names that follows every change.
class TdxBitmapName {
 public:
  TdxBitmapName& operator=(std::string name);
  operator const std::string&() const { return name_; }
  const std::string& Text() const { return name_; }
  friend bool operator==(const TdxBitmapName& a, const std::string& b) { return a.name_ == b; }
  friend bool operator==(const TdxBitmapName& a, const char* b) { return a.name_ == b; }
  // Assignments to any name so far.
  static uint64_t Changes();

 private:
  std::string name_;
};
std::ostream& operator<<(std::ostream& out, const TdxBitmapName& name);

// One named bitmap of a list.
class TdxBitmapStream {
 public:
  TdxBitmapName Name;
  TdxBitmap Bitmap;
};

// Named bitmaps that materials refer to by name. Every list is searched by FindNamedBitmap.
class TdxBitmapList {
 public:
  TdxBitmapList();
  ~TdxBitmapList();
  TdxBitmapList(const TdxBitmapList&) = delete;
  TdxBitmapList& operator=(const TdxBitmapList&) = delete;

  class TBitmaps {
   public:
    TdxBitmapStream& Add();  // a new empty item at the end
    void Clear();            // frees every item
    void Swap(TBitmaps& other) noexcept;  // exchanges the items
    int Count() const { return int(items_.size()); }
    TdxBitmapStream& operator[](int index) const { return *items_.at(size_t(index)); }
    // The first item with exactly this name, or nullptr; by an index, made anew after the
    // items or any name changed.
    TdxBitmapStream* First(const std::string& name) const;

   private:
    std::vector<std::unique_ptr<TdxBitmapStream>> items_;
    mutable std::unordered_map<std::string, TdxBitmapStream*> index_;
    mutable bool indexed_ = false;
    mutable uint64_t indexedNames_ = 0;  // TdxBitmapName::Changes() when it was made
  };
  TBitmaps Bitmaps;

  // The first item's bitmap with exactly this name, or nullptr.
  TdxBitmap* Find(const std::string& name) const;
};

// The first bitmap named Name in any live TdxBitmapList (in creation order), or nullptr;
// an empty name finds nothing.
TdxBitmap* FindNamedBitmap(const std::string& name);

}  // namespace pictorra

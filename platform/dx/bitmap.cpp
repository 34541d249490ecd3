/*
 * Holds premultiplied pixel buffers that bitmaps share until one is written, and finds bitmaps by
 * name across the live lists. Writes go through Writable, which detaches a shared buffer first;
 * Changed then advances the versions of both the bitmap and its buffer. Lists enter themselves in
 * a global registry that FindNamedBitmap walks, and a global count of name assignments tells each
 * list when its index is stale.
 */
#include "platform/dx/bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <ostream>

#include "platform/dx/canvas.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {

namespace {

// Bitmaps and pixel buffers draw ids from this one sequence, which starts at 1.
uint64_t NextBitmapId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

std::atomic<uint64_t>& NameChanges() {
  static std::atomic<uint64_t> changes{0};
  return changes;
}

// Built on first use inside a list's constructor, so the registry exists before a list with static
// storage and is destroyed after it.
std::vector<TdxBitmapList*>& Lists() {
  static std::vector<TdxBitmapList*> lists;
  return lists;
}

}  // namespace

template <class T>
T* TdxBitmap::TZeroed<T>::allocate(size_t n) {
  // calloc checks the product of count and word size itself, so an impossible size ends in
  // bad_alloc, not in a short block.
  if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
  throw std::bad_alloc();
}

TdxBitmap::TPixels::TPixels(size_t count) : Words(count), Id(NextBitmapId()) {}

// The empty buffer comes first because SetSize returns early for 0 by 0, and pixels_ must never be
// null.
TdxBitmap::TdxBitmap(int width, int height) : pixels_(std::make_shared<TPixels>(0)), id_(NextBitmapId()) {
  SetSize(width, height);
}

TdxBitmap::~TdxBitmap() = default;

namespace {
TdxCanvasFactory canvasFactory = nullptr;
}  // namespace

void SetBitmapCanvasFactory(TdxCanvasFactory factory) { canvasFactory = factory; }

TdxCanvas& TdxBitmap::Canvas() {
  if (!canvas_) {
    if (!canvasFactory) throw Exception("No off-screen 3D canvas: the GL layer is not linked");
    canvas_ = canvasFactory(*this);
  }
  return *canvas_;
}

// One side of zero or less empties both: 5 by 0 becomes 0 by 0. The buffer is replaced, not
// resized, since other bitmaps may hold the old one.
void TdxBitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_ = std::make_shared<TPixels>(size_t(width_) * size_t(height_));
  Changed();
  if (canvas_) canvas_->SetSize(width_, height_);
}

void TdxBitmap::Clear(uint32_t color) {
  uint32_t* words = Writable();
  std::fill(words, words + pixels_->Words.size(), color);
  Changed();
}

void TdxBitmap::Assign(const TdxBitmap& source) {
  if (&source == this) return;
  const bool resized = width_ != source.width_ || height_ != source.height_;
  width_ = source.width_;
  height_ = source.height_;
  pixels_ = source.pixels_;
  ++version_;  // the buffer's own version stays: its GPU copies are still right
  if (resized && canvas_) canvas_->SetSize(width_, height_);
}

// Call this after writing, not before: until Writable has detached a shared buffer, the version
// raised here is that of the buffer the others still use.
void TdxBitmap::Changed() {
  ++version_;
  ++pixels_->Version;
}

// A sole holder writes in place; otherwise the words are copied into a buffer with a new id. Fetch
// the pointer again after an Assign from this bitmap, since an older one still points into the
// buffer that is now shared.
uint32_t* TdxBitmap::Writable() {
  if (pixels_.use_count() > 1) {
    auto own = std::make_shared<TPixels>(0);
    own->Words = pixels_->Words;
    pixels_ = std::move(own);
  }
  return pixels_->Words.data();
}

bool TdxBitmap::LoadFromFile(const std::string& fileName, int rotation) {
  SetSize(0, 0);
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(fileName.c_str(), &error);
  if (error) g_error_free(error);
  if (!loaded) return false;
  // gdk-pixbuf turns counter-clockwise.
  GdkPixbufRotation turn = rotation == 90    ? GDK_PIXBUF_ROTATE_CLOCKWISE
                           : rotation == 180 ? GDK_PIXBUF_ROTATE_UPSIDEDOWN
                           : rotation == 270 ? GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE
                                             : GDK_PIXBUF_ROTATE_NONE;
  GdkPixbuf* pixbuf = turn == GDK_PIXBUF_ROTATE_NONE ? loaded : gdk_pixbuf_rotate_simple(loaded, turn);
  // A turn yields a second pixbuf, so the loaded one is released here; without a turn both names
  // mean the same object, released once below.
  if (pixbuf != loaded) g_object_unref(loaded);
  if (!pixbuf) return false;
  const bool ok = LoadFromPixbuf(pixbuf);
  g_object_unref(pixbuf);
  return ok;
}

bool TdxBitmap::LoadFromPixbuf(const GdkPixbuf* pixbuf) {
  SetSize(0, 0);
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels < (alpha ? 4 : 3) || w <= 0 || h <= 0)
    return false;
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows may be padded, so they are found by stride: 5 RGB pixels fill 15 bytes, but the next
    // row may start at 16.
    const guchar* p = src + size_t(y) * size_t(stride);
    uint32_t* row = Scanline(y);
    for (int x = 0; x < w; ++x, p += channels) {
      uint32_t a = alpha ? p[3] : 255;
      // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where plain
      // division gives 100. The result never exceeds alpha.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
  }
  Changed();
  return true;
}

TdxBitmapName& TdxBitmapName::operator=(std::string name) {
  name_ = std::move(name);
  ++NameChanges();
  return *this;
}

uint64_t TdxBitmapName::Changes() { return NameChanges(); }

std::ostream& operator<<(std::ostream& out, const TdxBitmapName& name) { return out << name.Text(); }

TdxBitmapStream& TdxBitmapList::TBitmaps::Add() {
  // Items live on the heap one by one, so references given out earlier and the index's pointers
  // survive the vector's growth.
  items_.push_back(std::make_unique<TdxBitmapStream>());
  indexed_ = false;
  return *items_.back();
}

void TdxBitmapList::TBitmaps::Clear() {
  items_.clear();
  indexed_ = false;
}

void TdxBitmapList::TBitmaps::Swap(TBitmaps& other) noexcept {
  items_.swap(other.items_);
  // Each index points at items the other list now owns, so both are dropped.
  indexed_ = other.indexed_ = false;
}

TdxBitmapStream* TdxBitmapList::TBitmaps::First(const std::string& name) const {
  // A renderer asks for every mesh's texture in every frame: with many meshes and textures
  // a walk through the items would cost the square of their number.
  if (!indexed_ || indexedNames_ != TdxBitmapName::Changes()) {
    index_.clear();
    // try_emplace keeps the entry already there, so of two items with the same name the earlier
    // one is found.
    for (const auto& item : items_) index_.try_emplace(item->Name.Text(), item.get());
    indexed_ = true;
    indexedNames_ = TdxBitmapName::Changes();
  }
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

TdxBitmapList::TdxBitmapList() { Lists().push_back(this); }

TdxBitmapList::~TdxBitmapList() { std::erase(Lists(), this); }

TdxBitmap* TdxBitmapList::Find(const std::string& name) const {
  TdxBitmapStream* item = Bitmaps.First(name);
  return item ? &item->Bitmap : nullptr;
}

TdxBitmap* FindNamedBitmap(const std::string& name) {
  if (name.empty()) return nullptr;
  for (TdxBitmapList* list : Lists())
    if (TdxBitmap* b = list->Find(name)) return b;
  return nullptr;
}

}  // namespace pictorra

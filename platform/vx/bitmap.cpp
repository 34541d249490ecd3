/*
 * Keeps a bitmap's pixels in a cairo image surface that the object owns. SetSize alone creates
 * surfaces, and copies go through it before the pixels are copied, while moves pass the surface
 * on. Either the surface exists and both sizes are positive, or it is null and both are 0.
 */
#include "platform/vx/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pictorra {

TvxBitmap::TvxBitmap(int width, int height) { SetSize(width, height); }

TvxBitmap::~TvxBitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

TvxBitmap::TvxBitmap(const TvxBitmap& other) : TvxBitmap(other.width_, other.height_) {
  if (surface_) std::memcpy(Bits(), other.Bits(), size_t(width_) * height_ * 4);
}

TvxBitmap& TvxBitmap::operator=(const TvxBitmap& other) {
  if (this != &other) {
    SetSize(other.width_, other.height_);
    if (surface_) std::memcpy(Bits(), other.Bits(), size_t(width_) * height_ * 4);
  }
  return *this;
}

// canvas_ is not taken over: its default initializer binds it to the new object.
TvxBitmap::TvxBitmap(TvxBitmap&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(other.surface_) {
  other.width_ = other.height_ = 0;
  other.surface_ = nullptr;
}

TvxBitmap& TvxBitmap::operator=(TvxBitmap&& other) noexcept {
  if (this != &other) {
    // The old picture goes to other, which frees it later.
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(surface_, other.surface_);
  }
  return *this;
}

void TvxBitmap::SetSize(int width, int height) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  if (width_ == 0 || height_ == 0) {
    width_ = height_ = 0;
    return;
  }
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  // Rows must follow each other without padding, because Scanline and the copies reckon with width
  // * 4 bytes a row.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_stride(surface_) != width_ * 4) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = height_ = 0;
    throw std::bad_alloc();
  }
  // A new image surface is all zero already: its pages cost nothing until written.
}

void TvxBitmap::Clear(uint32_t color) {
  if (!surface_) return;
  cairo_surface_flush(surface_);
  std::fill_n(Bits(), size_t(width_) * height_, color);
  cairo_surface_mark_dirty(surface_);
}

// The bitmap must not be empty, and y must lie between 0 and Height() - 1.
uint32_t* TvxBitmap::Scanline(int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_)) + size_t(y) * width_;
}

const uint32_t* TvxBitmap::Scanline(int y) const {
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_)) + size_t(y) * width_;
}

}  // namespace pictorra

/*
 * Converts material colours between words and text, and supplies random opaque colours from one
 * generator that starts from a random seed until it is reseeded.
 */
#include "platform/dx/material.h"

#include <random>

#include "platform/vx/color.h"

namespace pictorra {

namespace {

std::mt19937& ColorGenerator() {
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

}  // namespace

std::string TdxMaterial::Diffuse() const { return FormatColor(diffuse_); }
// Text that fails to parse raises before the assignment, so the old colour stays.
void TdxMaterial::SetDiffuse(const std::string& colorText) { diffuse_ = ParseColor(colorText); }
std::string TdxMaterial::Ambient() const { return FormatColor(ambient_); }
void TdxMaterial::SetAmbient(const std::string& colorText) { ambient_ = ParseColor(colorText); }

uint32_t RandomOpaqueColor() { return 0xFF000000u | (ColorGenerator()() & 0xFFFFFFu); }

void SeedRandomColors(uint32_t seed) { ColorGenerator().seed(seed); }

}  // namespace pictorra

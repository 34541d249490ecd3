/*
 * Does the vector, matrix and ray arithmetic for placing and picking nodes. Matrices act on column
 * vectors, with the translation in the fourth column, so in a product the right-hand factor
 * applies first. Functions return new values and share no state. The vector arithmetic works on x,
 * y and z and returns w = 1; VectorTransform is where w matters, and a direction needs w = 0 there
 * to escape translation.
 */
#include "platform/dx/vector.h"

#include <cmath>
#include <numbers>

namespace pictorra {

TdxVector VectorMake(float x, float y, float z, float w) { return {x, y, z, w}; }

TdxVector VectorAdd(const TdxVector& a, const TdxVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1}; }

TdxVector VectorSubtract(const TdxVector& a, const TdxVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1}; }

TdxVector VectorScale(const TdxVector& v, float s) { return {v.x * s, v.y * s, v.z * s, 1}; }

TdxVector VectorCrossProduct(const TdxVector& a, const TdxVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1};
}

float VectorDotProduct(const TdxVector& a, const TdxVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float VectorLength(const TdxVector& v) { return std::sqrt(VectorDotProduct(v, v)); }

// A vector no longer than kEpsilon, or one with a NaN length, comes back unscaled, so the result
// is not certain to have unit length. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
TdxVector VectorNormalize(const TdxVector& v) {
  float len = VectorLength(v);
  if (!(len > kEpsilon)) return {v.x, v.y, v.z, 1};
  return VectorScale(v, 1 / len);
}

float MaxSingle(float a, float b) { return a > b ? a : b; }

TdxMatrix IdentityMatrix() { return {}; }

TdxMatrix MatrixMultiply(const TdxMatrix& a, const TdxMatrix& b) {
  // A default TdxMatrix is the identity, which the builders below rely on by setting just the
  // cells that differ.
  TdxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

TdxMatrix TranslationMatrix(float x, float y, float z) {
  TdxMatrix r;
  r.m[0][3] = x, r.m[1][3] = y, r.m[2][3] = z;
  return r;
}

TdxMatrix ScaleMatrix(float x, float y, float z) {
  TdxMatrix r;
  r.m[0][0] = x, r.m[1][1] = y, r.m[2][2] = z;
  return r;
}

namespace {

void SinCos(float degrees, float* s, float* c) {
  double rad = double(degrees) * std::numbers::pi / 180.0;
  *s = float(std::sin(rad));
  *c = float(std::cos(rad));
}

}  // namespace

// Positive angles turn +Y towards -Z: at 90 degrees (0, 1, 0) becomes (0, 0, -1).
TdxMatrix RotationMatrixX(float degrees) {
  float s, c;
  SinCos(degrees, &s, &c);
  TdxMatrix r;
  r.m[1][1] = c, r.m[1][2] = s;
  r.m[2][1] = -s, r.m[2][2] = c;
  return r;
}

// At 90 degrees +X becomes +Z.
TdxMatrix RotationMatrixY(float degrees) {
  float s, c;
  SinCos(degrees, &s, &c);
  TdxMatrix r;
  r.m[0][0] = c, r.m[0][2] = -s;
  r.m[2][0] = s, r.m[2][2] = c;
  return r;
}

// At 90 degrees +X becomes -Y.
TdxMatrix RotationMatrixZ(float degrees) {
  float s, c;
  SinCos(degrees, &s, &c);
  TdxMatrix r;
  r.m[0][0] = c, r.m[0][1] = s;
  r.m[1][0] = -s, r.m[1][1] = c;
  return r;
}

// A point is scaled first, then turned about X, Y and Z, then moved. With scale 2, Z angle 90 and
// position (10, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, -2, 0) and finally (10, -2, 0).
// Zero angles skip a product with the identity.
TdxMatrix ComposeMatrix(const TdxPoint& position, const TdxPoint& rotateAngle, const TdxPoint& scale) {
  TdxMatrix r = TranslationMatrix(position.X, position.Y, position.Z);
  if (rotateAngle.Z != 0) r = MatrixMultiply(r, RotationMatrixZ(rotateAngle.Z));
  if (rotateAngle.Y != 0) r = MatrixMultiply(r, RotationMatrixY(rotateAngle.Y));
  if (rotateAngle.X != 0) r = MatrixMultiply(r, RotationMatrixX(rotateAngle.X));
  return MatrixMultiply(r, ScaleMatrix(scale.X, scale.Y, scale.Z));
}

TdxMatrix MatrixInvert(const TdxMatrix& a) {
  // Gauss-Jordan with partial pivoting, in double for the camera chains of a few levels.
  double w[4][8];
  // The left half starts as a and the right half as the identity; the row steps that turn the left
  // into the identity turn the right into the inverse.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      w[i][j] = a.m[i][j];
      w[i][j + 4] = i == j ? 1 : 0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(w[r][col]) > std::fabs(w[pivot][col])) pivot = r;
    // No usable pivot means a has no inverse, for instance with a scale of 0. The caller gets the
    // identity and no other sign of it.
    if (std::fabs(w[pivot][col]) < 1e-300) return IdentityMatrix();
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(w[pivot][j], w[col][j]);
    double inv = 1 / w[col][col];
    for (int j = 0; j < 8; ++j) w[col][j] *= inv;
    // Clears this column in the rows above as well as below, so no back substitution is needed.
    for (int r = 0; r < 4; ++r) {
      if (r == col || w[r][col] == 0) continue;
      double f = w[r][col];
      for (int j = 0; j < 8; ++j) w[r][j] -= f * w[col][j];
    }
  }
  TdxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = float(w[i][j + 4]);
  return r;
}

TdxMatrix MatrixTranspose(const TdxMatrix& a) {
  TdxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  return r;
}

TdxVector VectorTransform(const TdxVector& v, const TdxMatrix& m) {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float out[4];
  // There is no division by the resulting w; a caller with a projective matrix has to do that.
  for (int i = 0; i < 4; ++i) out[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2] + m.m[i][3] * in[3];
  return {out[0], out[1], out[2], out[3]};
}

bool RayCastPlane(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& planePoint,
                  const TdxVector& planeNormal, TdxVector* intersection) {
  float d = VectorDotProduct(planeNormal, rayDir);
  // A ray parallel to the plane misses, even when it lies in it.
  if (std::fabs(d) < 1e-30f) return false;
  float t = VectorDotProduct(planeNormal, VectorSubtract(planePoint, rayPos)) / d;
  // Written as a negation so that a NaN also counts as a miss, like a plane behind the ray's
  // start.
  if (!(t >= 0)) return false;
  if (intersection) *intersection = VectorAdd(rayPos, VectorScale(rayDir, t));
  return true;
}

// The result t counts in lengths of rayDir, which need not be a unit vector, and is written on a
// hit only. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and a ray from (0.25, 0.5, -2) along
// +Z, det is -1, u 0.25, v 0.5 and t 2.
bool RayCastTriangle(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& a, const TdxVector& b,
                     const TdxVector& c, float* t) {
  // Moller-Trumbore, two-sided.
  TdxVector e1 = VectorSubtract(b, a), e2 = VectorSubtract(c, a);
  TdxVector p = VectorCrossProduct(rayDir, e2);
  float det = VectorDotProduct(e1, p);
  // Near zero when the ray runs along the triangle's plane or the triangle has no area. Taking the
  // absolute value is what accepts both sides.
  if (std::fabs(det) < 1e-20f) return false;
  float inv = 1 / det;
  TdxVector s = VectorSubtract(rayPos, a);
  float u = VectorDotProduct(s, p) * inv;
  if (u < 0 || u > 1) return false;
  TdxVector q = VectorCrossProduct(s, e1);
  float v = VectorDotProduct(rayDir, q) * inv;
  // u and v are the weights of b and c, and a has the rest, so u + v above 1 lies beyond the edge
  // from b to c. Points on an edge count as hits.
  if (v < 0 || u + v > 1) return false;
  float dist = VectorDotProduct(e2, q) * inv;
  if (dist < 0) return false;
  *t = dist;
  return true;
}

}  // namespace pictorra

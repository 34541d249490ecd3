#pragma once
// Vector and matrix maths of the scene. Points are column vectors: p' = M * p. World axes:
// Z up, X right, Y into the view.
//
// A node's local matrix is M = T * Rz * Ry * Rx * S, where each rotation is the transpose
// of the usual counter-clockwise one, so a positive angle turns clockwise seen from the
// axis's positive end:
//   Rx(a) = [[1, 0, 0], [0, c, s], [0, -s, c]]
//   Ry(a) = [[c, 0, -s], [0, 1, 0], [s, 0, c]]
//   Rz(a) = [[c, s, 0], [-s, c, 0], [0, 0, 1]]
#include <cstdint>

namespace pictorra {

// Smallest magnitude the scene treats as non-zero (a subnormal float).
constexpr float kEpsilon = 1e-40f;

struct TdxVector {
  float x = 0, y = 0, z = 0, w = 0;
};

// Three coordinates; a position, an angle triple or a scale. Its vector form has w = 1.
struct TdxPoint {
  float X = 0, Y = 0, Z = 0;
  TdxVector Vector() const { return {X, Y, Z, 1}; }
  void SetVector(const TdxVector& v) { X = v.x, Y = v.y, Z = v.z; }
};
using TdxPosition = TdxPoint;

// Row-major: m[row][column].
struct TdxMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

TdxVector VectorMake(float x, float y, float z, float w = 1);
TdxVector VectorAdd(const TdxVector& a, const TdxVector& b);       // w := 1
TdxVector VectorSubtract(const TdxVector& a, const TdxVector& b);  // w := 1
// x, y and z multiplied by s; w := 1.
TdxVector VectorScale(const TdxVector& v, float s);
TdxVector VectorCrossProduct(const TdxVector& a, const TdxVector& b);  // w := 1
float VectorDotProduct(const TdxVector& a, const TdxVector& b);       // x, y, z only
float VectorLength(const TdxVector& v);                               // x, y, z only
// Unit length (x, y, z); a vector shorter than kEpsilon is returned unchanged. w := 1.
TdxVector VectorNormalize(const TdxVector& v);
float MaxSingle(float a, float b);

TdxMatrix IdentityMatrix();
TdxMatrix MatrixMultiply(const TdxMatrix& a, const TdxMatrix& b);  // a * b
TdxMatrix TranslationMatrix(float x, float y, float z);
TdxMatrix ScaleMatrix(float x, float y, float z);
TdxMatrix RotationMatrixX(float degrees);
TdxMatrix RotationMatrixY(float degrees);
TdxMatrix RotationMatrixZ(float degrees);
// T * Rz * Ry * Rx * S from a position, angles in degrees and a scale.
TdxMatrix ComposeMatrix(const TdxPoint& position, const TdxPoint& rotateAngle, const TdxPoint& scale);
// The general inverse; a singular matrix gives the identity.
TdxMatrix MatrixInvert(const TdxMatrix& a);
TdxMatrix MatrixTranspose(const TdxMatrix& a);
// M * (x, y, z, w); with w = 1 a point, with w = 0 a direction.
TdxVector VectorTransform(const TdxVector& v, const TdxMatrix& m);

// The intersection of the ray RayPos + t * RayDir, t >= 0, with the plane through
// PlanePoint with normal PlaneNormal. False when the ray is parallel to the plane (|N . D|
// below 1e-30) or points away from it; Intersection is then left unchanged.
bool RayCastPlane(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& planePoint,
                  const TdxVector& planeNormal, TdxVector* intersection);

// Ray against triangle (a, b, c), both sides: the distance t >= 0 along RayDir, or false.
bool RayCastTriangle(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& a, const TdxVector& b,
                     const TdxVector& c, float* t);

}  // namespace pictorra

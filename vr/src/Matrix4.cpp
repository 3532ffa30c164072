/*
 * Builds 4 x 4 transforms in place, multiplying each new one onto the right of the matrix. A point
 * acts as a row and translation sits in e[12] to e[14], so the transform called first reaches the
 * point first, and the projection has to be called last.
 */
#include "vr/Matrix4.h"

#include <cmath>
#include <cstring>

void Matrix_LoadIdentity(Matrix4* m) {
  std::memset(m->e, 0, sizeof m->e);
  m->e[0] = m->e[5] = m->e[10] = m->e[15] = 1;
}

void Matrix_SetElement(Matrix4* m, int index, double value) {
  if (index >= 0 && index < 16) m->e[index] = value;
}

double* Matrix_Data(Matrix4* m) { return m->e; }

void Matrix_Multiply(Matrix4* m, const Matrix4* p) {
  // The copy keeps the sums on the old values while m is overwritten; p is read in place, so it
  // must be another matrix.
  Matrix4 old = *m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += old.e[4 * i + k] * p->e[4 * k + j];
      m->e[4 * i + j] = sum;
    }
}

void Matrix_Apply(Matrix4* m, const Matrix4* p) { Matrix_Multiply(m, p); }

void Matrix_Scale(Matrix4* m, double sx, double sy, double sz) {
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[0] = sx;
  p.e[5] = sy;
  p.e[10] = sz;
  Matrix_Apply(m, &p);
}

void Matrix_Translate(Matrix4* m, double tx, double ty, double tz) {
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[12] = tx;
  p.e[13] = ty;
  p.e[14] = tz;
  Matrix_Apply(m, &p);
}

// A positive angle turns +y toward -z.
void Matrix_RotateX(Matrix4* m, double degrees) {
  double a = kVrDegToRad * degrees;
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[5] = std::cos(a);
  p.e[6] = -std::sin(a);
  p.e[9] = std::sin(a);
  p.e[10] = std::cos(a);
  Matrix_Apply(m, &p);
}

// A positive angle turns +x toward -z.
void Matrix_RotateY(Matrix4* m, double degrees) {
  double a = kVrDegToRad * degrees;
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[0] = std::cos(a);
  p.e[2] = -std::sin(a);
  p.e[8] = std::sin(a);
  p.e[10] = std::cos(a);
  Matrix_Apply(m, &p);
}

// A positive angle turns +x toward -y.
void Matrix_RotateZ(Matrix4* m, double degrees) {
  double a = kVrDegToRad * degrees;
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[0] = std::cos(a);
  p.e[1] = -std::sin(a);
  p.e[4] = std::sin(a);
  p.e[5] = std::cos(a);
  Matrix_Apply(m, &p);
}

void Matrix_Perspective(Matrix4* m, double fov, double nearPlane, double farPlane, double width, double height,
                        double scale) {
  // fov spans the width, so the y factor carries the aspect: 90 degrees, scale 1 and 200 x 100
  // give 1 and 2.
  double f = scale / std::tan(kVrDegToRad * fov / 2);
  Matrix4 p;
  Matrix_LoadIdentity(&p);
  p.e[0] = f;
  p.e[5] = f * width / height;
  p.e[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
  // Puts -z into w, so the division by w shrinks distant points; e[15] must be 0 for that.
  p.e[11] = -1;
  p.e[14] = nearPlane * 2 * farPlane / (nearPlane - farPlane);
  p.e[15] = 0;
  Matrix_Apply(m, &p);
}

// Leaves the result undivided, with w in out[3].
void Matrix_TransformPoint(const Matrix4* m, const double in[3], double out[4]) {
  // GLSL reads the array column by column: column c is e[4c..4c+3].
  const double v[4] = {in[0], in[1], in[2], 1};
  for (int r = 0; r < 4; ++r) {
    double sum = 0;
    for (int c = 0; c < 4; ++c) sum += m->e[4 * c + r] * v[c];
    out[r] = sum;
  }
}

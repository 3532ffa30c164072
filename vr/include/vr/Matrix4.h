#pragma once
// Model-view-projection helpers in double precision. The elements are uploaded in array
// order without transposition, so the first operation after Matrix_LoadIdentity acts first
// on a vertex and the last (normally the perspective) acts last.

struct Matrix4 {
  double e[16];
};

// Degrees to radians, as the display models have always converted them.
constexpr double kVrDegToRad = 0.01745329252;
// The near plane the models pass: 0.1 as a single-precision value.
constexpr double kVrNear = static_cast<double>(0.1f);
constexpr double kVrFar = 30;

void Matrix_LoadIdentity(Matrix4* m);
void Matrix_SetElement(Matrix4* m, int index, double value);
double* Matrix_Data(Matrix4* m);
void Matrix_Multiply(Matrix4* m, const Matrix4* p);
void Matrix_Apply(Matrix4* m, const Matrix4* p);
void Matrix_Scale(Matrix4* m, double sx, double sy, double sz);
void Matrix_Translate(Matrix4* m, double tx, double ty, double tz);
void Matrix_RotateX(Matrix4* m, double degrees);
void Matrix_RotateY(Matrix4* m, double degrees);
void Matrix_RotateZ(Matrix4* m, double degrees);
void Matrix_Perspective(Matrix4* m, double fov, double nearPlane, double farPlane, double width, double height,
                        double scale);

// Where a point lands: (x, y, z, 1) times the uploaded matrix, as the shader computes it.
void Matrix_TransformPoint(const Matrix4* m, const double in[3], double out[4]);

#pragma once
#include <vector>

struct FishEyeConfig;

// Geometry as the mesh builders make it: each triangle is 15 doubles, three vertices of
// (x, y, z, u, v).
struct GridMesh {
  std::vector<double> vertices;
  int triangleCount = 0;
  int extra = 0;  // the 180-degree meshes keep their depth here
};

// Geometry as the handle binds it: client-side float arrays, owned by the display model.
struct VertexSet {
  std::vector<float> texCoords;  // 2 per vertex
  std::vector<float> positions;  // 3 per vertex
  int triangleCount = 0;
  double depth = 0;
};

void GridMesh_Free(GridMesh* mesh);

// Turns a mesh into a vertex set triangle by triangle, writing each triangle's vertices in
// the order first, third, second. The 180 and 360 models truncate u and v towards zero to
// a multiple of 1/1024 (truncateTexCoords); the flat models keep them.
VertexSet* VertexSet_FromMesh(const GridMesh* mesh, bool truncateTexCoords);
void VertexSet_Free(VertexSet* set);

// Builders. Each returns null when it cannot build (no texture size yet, bad mode).
GridMesh* GridMesh_Create_180VR(int drawMode, const FishEyeConfig* lens, int width, int height);
GridMesh* GridMesh_Create_360VR(const FishEyeConfig* lens, int mount, int shape);
GridMesh* GridMesh_Create_Tarvik(const FishEyeConfig* lens, int width, int height);
GridMesh* GridMesh_Create_Original(const FishEyeConfig* lens, int backingWidth, int backingHeight);

// The texture coordinate the wide correction gives a texture-space point (centred on the
// picture); exposed for tests.
void TarvikWarp(double x, double y, double tw, double th, double A, double B, double* u, double* v);

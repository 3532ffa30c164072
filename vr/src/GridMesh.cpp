/*
 * Converts a triangle list in doubles into separate float arrays of positions and texture
 * coordinates, and frees both kinds of record.
 */
#include "vr/GridMesh.h"

#include <cmath>

void GridMesh_Free(GridMesh* mesh) { delete mesh; }

VertexSet* VertexSet_FromMesh(const GridMesh* mesh, bool truncateTexCoords) {
  if (!mesh) return nullptr;
  auto* set = new VertexSet;
  const int n = mesh->triangleCount;
  set->triangleCount = n;
  set->positions.resize(static_cast<size_t>(n) * 9);
  set->texCoords.resize(static_cast<size_t>(n) * 6);
  static constexpr int kOrder[3] = {0, 2, 1};
  for (int t = 0; t < n; ++t) {
    for (int k = 0; k < 3; ++k) {
      // A triangle takes 15 doubles, five per corner; the order 0, 2, 1 swaps its last two corners
      // and so reverses the winding.
      const double* v = &mesh->vertices[static_cast<size_t>(t) * 15 + kOrder[k] * 5];
      float* p = &set->positions[static_cast<size_t>(t) * 9 + k * 3];
      p[0] = static_cast<float>(v[0]);
      p[1] = static_cast<float>(v[1]);
      p[2] = static_cast<float>(v[2]);
      double u = v[3], w = v[4];
      if (truncateTexCoords) {
        // Cuts toward zero to steps of 1/1024: 0.3333 becomes 341/1024, about 0.3330.
        u = std::trunc(u * 1024.0) / 1024.0;
        w = std::trunc(w * 1024.0) / 1024.0;
      }
      float* tc = &set->texCoords[static_cast<size_t>(t) * 6 + k * 2];
      tc[0] = static_cast<float>(u);
      tc[1] = static_cast<float>(w);
    }
  }
  return set;
}

void VertexSet_Free(VertexSet* set) { delete set; }

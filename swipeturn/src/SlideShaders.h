#pragma once

#include <cstddef>

namespace Vesk {
namespace Plugin {

// The slide's GL program: textured quads moved sideways by the matrix u_pmv.
extern char const kSlideVertexShader[];
extern char const kSlideFragmentShader[];

// Three quads of four vertices in triangle-strip order, five floats a vertex (x, y, z, u, v):
// the left page, the centre page and the right page. One page is two clip units wide, so the
// centre quad fills the viewport and the others lie beside it.
int const kSlideFloatsPerVertex = 5;
int const kSlideVerticesPerQuad = 4;
int const kSlideQuadCount = 3;
extern float const kSlideVertices[kSlideQuadCount * kSlideVerticesPerQuad * kSlideFloatsPerVertex];

int const kSlideVertexStride = kSlideFloatsPerVertex * static_cast<int>(sizeof(float));
int const kSlideQuadBytes = kSlideVerticesPerQuad * kSlideVertexStride;
// Where the texture coordinates of a vertex begin.
int const kSlideUVOffset = 3 * static_cast<int>(sizeof(float));

} // namespace Plugin
} // namespace Vesk

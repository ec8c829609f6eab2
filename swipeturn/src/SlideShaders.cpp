/*
 * Holds what the slide is drawn with: a shader pair that moves a textured quad by a matrix and
 * copies its texels, and the corners of the three page quads. SwipeTurnPlugin looks up the
 * uniforms and attributes by name, so renaming one here alone leaves it without a program.
 */
#include "SlideShaders.h"

namespace Vesk {
namespace Plugin {

// a_vertex is fed three floats and GL supplies w = 1, without which the translation in u_pmv would
// have no effect.
char const kSlideVertexShader[] = "precision mediump float;\n"
                                  "attribute highp vec4    a_vertex;\n"
                                  "attribute mediump vec4  a_uv;\n"
                                  "uniform mediump mat4    u_pmv;\n"
                                  "varying mediump vec2    v_texCoord;\n"
                                  "\n"
                                  "void main(void) {\n"
                                  "    gl_Position = u_pmv * a_vertex;\n"
                                  "    v_texCoord = a_uv.st;\n"
                                  "}\n";

char const kSlideFragmentShader[] = "precision mediump float;\n"
                                    "uniform sampler2D       u_sampler2d;\n"
                                    "varying mediump vec2    v_texCoord;\n"
                                    "\n"
                                    "void main (void) {\n"
                                    "    gl_FragColor = texture2D(u_sampler2d, v_texCoord);\n"
                                    "}\n";

// Shifted by +2, the left page's x range of -3 to -1 becomes -1 to 1 and fills the view.
float const kSlideVertices[kSlideQuadCount * kSlideVerticesPerQuad * kSlideFloatsPerVertex] = {
    // left page
    -3, -1, 0, 0, 0,
    -1, -1, 0, 1, 0,
    -3, 1, 0, 0, 1,
    -1, 1, 0, 1, 1,
    // centre page
    -1, -1, 0, 0, 0,
    1, -1, 0, 1, 0,
    -1, 1, 0, 0, 1,
    1, 1, 0, 1, 1,
    // right page
    1, -1, 0, 0, 0,
    3, -1, 0, 1, 0,
    1, 1, 0, 0, 1,
    3, 1, 0, 1, 1,
};

} // namespace Plugin
} // namespace Vesk

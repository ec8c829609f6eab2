// Counts some GL calls of the code under test: the calls go through this program's own
// definitions of the GL entry points, which forward to the driver.
#ifndef QUOR_GRAPHICS_TESTS_GLCALLCOUNTER_H
#define QUOR_GRAPHICS_TESTS_GLCALLCOUNTER_H

#include <cstdint>
#include <vector>

namespace glcount {

// glGetIntegerv(GL_MAX_TEXTURE_SIZE) calls since the program started.
int maxTextureSizeQueries();
// The count of every glDeleteTextures call since the last reset.
std::vector<int32_t> textureDeletions();
void resetTextureDeletions();
// Calls of glActiveTexture, glBindTexture, glGenTextures, glUseProgram and glDrawArrays
// since the program started.
int drawingCalls();
// GL_MAX_TEXTURE_SIZE straight from the driver (not counted).
int32_t driverMaxTextureSize();

}  // namespace glcount

#endif

/*
 * Defines GL entry points under their own names so that calls from the code under test land here,
 * are counted and then go on to the next definition in the library search order. The counters are
 * atomics, while the list of deletions is guarded by a mutex. Only that list can be reset, so
 * tests of the other counts compare values taken before and after.
 */
#include "GLCallCounter.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace glcount {

namespace {

std::atomic<int> g_maxSizeQueries{0};
std::atomic<int> g_drawingCalls{0};
std::mutex g_mutex;
std::vector<int32_t> g_deletions;

template <typename F>
F real(const char *name)
{
    // RTLD_NEXT skips this module's own definition; a plain call by name would come back to the
    // wrapper and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

int maxTextureSizeQueries() { return g_maxSizeQueries.load(); }

int drawingCalls() { return g_drawingCalls.load(); }

std::vector<int32_t> textureDeletions()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_deletions;
}

void resetTextureDeletions()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_deletions.clear();
}

int32_t driverMaxTextureSize()
{
    // Calling the looked-up function directly bypasses the wrapper below, so the query count stays
    // unchanged.
    static auto next = real<decltype(&glGetIntegerv)>("glGetIntegerv");
    GLint value = 0;
    next(GL_MAX_TEXTURE_SIZE, &value);
    return value;
}

}  // namespace glcount

// C linkage and default visibility let the dynamic linker match these names with the GL ones.
#define INTERPOSED extern "C" __attribute__((visibility("default")))

INTERPOSED void glGetIntegerv(GLenum name, GLint *data)
{
    static auto next = glcount::real<decltype(&glGetIntegerv)>("glGetIntegerv");
    if (name == GL_MAX_TEXTURE_SIZE) ++glcount::g_maxSizeQueries;
    next(name, data);
}

INTERPOSED void glDeleteTextures(GLsizei count, const GLuint *names)
{
    static auto next = glcount::real<decltype(&glDeleteTextures)>("glDeleteTextures");
    {
        std::lock_guard<std::mutex> hold(glcount::g_mutex);
        // One entry per call, not per texture: deleting three textures at once adds a single 3.
        glcount::g_deletions.push_back(count);
    }
    next(count, names);
}

INTERPOSED void glActiveTexture(GLenum unit)
{
    static auto next = glcount::real<decltype(&glActiveTexture)>("glActiveTexture");
    ++glcount::g_drawingCalls;
    next(unit);
}

INTERPOSED void glBindTexture(GLenum target, GLuint name)
{
    static auto next = glcount::real<decltype(&glBindTexture)>("glBindTexture");
    ++glcount::g_drawingCalls;
    next(target, name);
}

INTERPOSED void glGenTextures(GLsizei count, GLuint *names)
{
    static auto next = glcount::real<decltype(&glGenTextures)>("glGenTextures");
    ++glcount::g_drawingCalls;
    next(count, names);
}

INTERPOSED void glUseProgram(GLuint program)
{
    static auto next = glcount::real<decltype(&glUseProgram)>("glUseProgram");
    ++glcount::g_drawingCalls;
    next(program);
}

INTERPOSED void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto next = glcount::real<decltype(&glDrawArrays)>("glDrawArrays");
    ++glcount::g_drawingCalls;
    next(mode, first, count);
}

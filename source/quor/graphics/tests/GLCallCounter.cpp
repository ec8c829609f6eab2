#include "GLCallCounter.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace glcount {

namespace {

std::atomic<int> g_maxSizeQueries{0};
std::mutex g_mutex;
std::vector<int32_t> g_deletions;

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

int maxTextureSizeQueries() { return g_maxSizeQueries.load(); }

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
    static auto next = real<decltype(&glGetIntegerv)>("glGetIntegerv");
    GLint value = 0;
    next(GL_MAX_TEXTURE_SIZE, &value);
    return value;
}

}  // namespace glcount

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
        glcount::g_deletions.push_back(count);
    }
    next(count, names);
}

/*
 * Interposes three GL functions and notes what passes through them. Each one takes the mutex of a
 * single shared record, adds to it while recording is on, frees the mutex, then forwards to the
 * next definition that dlsym finds after this object. Starting empties the record, while stopping
 * only ends the recording, so the results stay readable until the next start. The readers hand out
 * copies made under the same mutex.
 */
#include "GLSpy.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <mutex>

namespace glspy {

namespace {

struct Record {
    std::mutex mutex;
    bool on = false;
    std::vector<unsigned int> textures;
    int draws = 0;
    std::vector<Clear> clears;
};

Record& record()
{
    // Built on first use, with thread-safe initialisation, so a GL call made during static
    // start-up already finds a complete record.
    static Record r;
    return r;
}

template <typename F>
F real(char const* name)
{
    // RTLD_NEXT skips the definition in this object; an ordinary lookup could return the
    // interposed function itself and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void start()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.on = true;
    r.textures.clear();
    r.draws = 0;
    r.clears.clear();
}

void stop()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.on = false;
}

std::vector<unsigned int> boundTextures()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.textures;
}

int drawCalls()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.draws;
}

std::vector<Clear> clears()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.clears;
}

} // namespace glspy

#define INTERPOSED extern "C" __attribute__((visibility("default")))

INTERPOSED void glBindTexture(GLenum target, GLuint texture)
{
    static auto next = glspy::real<decltype(&glBindTexture)>("glBindTexture");
    {
        glspy::Record& r = glspy::record();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.on && target == GL_TEXTURE_2D && texture != 0)
            r.textures.push_back(texture);
    }
    next(target, texture);
}

INTERPOSED void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto next = glspy::real<decltype(&glDrawArrays)>("glDrawArrays");
    {
        glspy::Record& r = glspy::record();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.on)
            ++r.draws;
    }
    next(mode, first, count);
}

INTERPOSED void glClear(GLbitfield mask)
{
    static auto next = glspy::real<decltype(&glClear)>("glClear");
    {
        glspy::Record& r = glspy::record();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.on && (mask & GL_COLOR_BUFFER_BIT)) {
            glspy::Clear clear = {0, {0, 0, 0, 0}};
            // Both values are read before the clear is forwarded, so they are the ones it will
            // use. Neither query is interposed here, so the non-recursive mutex already held is
            // not locked twice.
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &clear.framebuffer);
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.rgba);
            r.clears.push_back(clear);
        }
    }
    next(mask);
}

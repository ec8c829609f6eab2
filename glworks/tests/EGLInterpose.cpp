/*
 * Defines EGL functions and pthread_create under their real names, so that calls land here before
 * going on to the next definition in the library search order. Each wrapper reports its call to a
 * plan for that kind, which counts it and decides whether to answer with a failure instead. Tests
 * set the plans through failAfter and read the counts through calls. The counters are atomic
 * because calls may come from several threads.
 */
#include "EGLInterpose.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace egltest {

namespace {

// The pass allowance is used up before any failure is handed out.
struct Plan {
    std::atomic<int> calls{0};
    std::atomic<int> pass{0};
    std::atomic<int> fail{0};
};

Plan s_plans[kCallKinds];

// Counts the call; true when it is to fail.
bool due(Call call)
{
    Plan &plan = s_plans[call];
    plan.calls.fetch_add(1);
    if (plan.pass.load() > 0) {
        plan.pass.fetch_sub(1);
        return false;
    }
    int fail = plan.fail.load();
    // Takes one failure without letting two threads take the same one; a lost exchange reloads
    // fail. After failAfter(call, 2, 1), calls one and two pass, the third fails and the fourth
    // passes.
    while (fail > 0) {
        if (plan.fail.compare_exchange_weak(fail, fail - 1))
            return true;
    }
    return false;
}

template <typename F>
F real(const char *name)
{
    // RTLD_NEXT skips the definition in this program; a plain lookup could find the wrapper itself
    // and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void failAfter(Call call, int pass, int fail)
{
    s_plans[call].pass.store(pass);
    s_plans[call].fail.store(fail);
}

int calls(Call call)
{
    return s_plans[call].calls.load();
}

void reset()
{
    for (Plan &plan : s_plans) {
        plan.calls.store(0);
        plan.pass.store(0);
        plan.fail.store(0);
    }
}

} // namespace egltest

#define INTERPOSED extern "C" __attribute__((visibility("default")))

INTERPOSED EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                       const EGLint *attribs)
{
    static auto next = egltest::real<decltype(&eglCreateContext)>("eglCreateContext");
    if (egltest::due(egltest::kCreateContext))
        return EGL_NO_CONTEXT;
    return next(display, config, share, attribs);
}

INTERPOSED EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context)
{
    static auto next = egltest::real<decltype(&eglMakeCurrent)>("eglMakeCurrent");
    // The result is ignored for a release, so it goes through even with a failure planned.
    if (context == EGL_NO_CONTEXT)
        egltest::due(egltest::kReleaseContext);
    else if (egltest::due(egltest::kBindContext))
        return EGL_FALSE;
    return next(display, draw, read, context);
}

INTERPOSED EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface)
{
    static auto next = egltest::real<decltype(&eglDestroySurface)>("eglDestroySurface");
    egltest::due(egltest::kDestroySurface);
    return next(display, surface);
}

INTERPOSED EGLBoolean eglTerminate(EGLDisplay display)
{
    static auto next = egltest::real<decltype(&eglTerminate)>("eglTerminate");
    egltest::due(egltest::kTerminate);
    return next(display);
}

INTERPOSED int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    static auto next = egltest::real<decltype(&pthread_create)>("pthread_create");
    // EAGAIN is the real function's answer when resources run out, so callers take their ordinary
    // error path.
    if (egltest::due(egltest::kThreadStart))
        return EAGAIN;
    return next(thread, attr, start, arg);
}

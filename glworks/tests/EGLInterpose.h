// Test support: failures on demand in the EGL calls of GLWorks (and in the start of threads).
// The test program defines the EGL functions itself, so the library's calls reach these
// definitions first; each forwards to the real function unless a failure is due.
#pragma once

namespace egltest {

enum Call {
    kCreateContext,  // eglCreateContext returns EGL_NO_CONTEXT
    kBindContext,    // eglMakeCurrent with a context returns EGL_FALSE (releases are not counted)
    kDestroySurface, // counted only
    kTerminate,      // counted only
    kThreadStart,    // pthread_create returns EAGAIN
    kReleaseContext, // eglMakeCurrent without a context: counted only
    kCallKinds
};

// The next `pass` calls of the kind go through, then `fail` calls fail.
void failAfter(Call call, int pass, int fail = 1);
// Calls of the kind since the last reset (failed ones included).
int calls(Call call);
// No failures due; every count back to 0.
void reset();

} // namespace egltest

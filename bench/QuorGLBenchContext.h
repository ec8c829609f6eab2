// Bench support for the renderer's GL benchmarks: a current offscreen context on the benchmark
// thread for the benchmark's lifetime, or the benchmark skipped without one.
#pragma once

#include <benchmark/benchmark.h>

#include <GLWorks/GLContext.h>

#include <memory>

#include "GLBenchDisplay.h"
#include "graphics/GLResources.h"

namespace quor_bench {

class GLBenchContext {
public:
    explicit GLBenchContext(benchmark::State &state)
    {
        if (!folimor_test::glBenchAvailable(state)) return;
        m_context.reset(new GLWorks::GLOffscreenContext(16, 16, nullptr));
        if (!m_context->initialize()) {
            state.SkipWithError("no GL context");
            m_context.reset();
            return;
        }
        quor::flushGLResources();  // this thread deletes at once from now on
    }
    ~GLBenchContext()
    {
        if (m_context) m_context->finalize();
    }
    GLBenchContext(const GLBenchContext &) = delete;
    GLBenchContext &operator=(const GLBenchContext &) = delete;
    bool ready() const { return m_context != nullptr; }
    // Drops the context early (a set-up step failed); ready() is false after.
    void drop()
    {
        if (m_context) m_context->finalize();
        m_context.reset();
    }

private:
    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

}  // namespace quor_bench

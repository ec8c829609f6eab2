// Test support: the context a plug-in host draws into in GL tests and benchmarks, a GLWorks
// off-screen context of a fixed size made at initialize on the render thread. Derive from it to
// watch or time the presentations (call HostPbufferContext::display to present).
#pragma once

#include <GLWorks/GLContext.h>
#include <GLWorks/GLContextInterface.h>

#include <memory>
#include <string>

namespace folimor_test {

class HostPbufferContext : public GLWorks::GLContextInterface {
public:
    HostPbufferContext(int width, int height) : m_width(width), m_height(height) {}
    bool initialize() override
    {
        m_inner.reset(new GLWorks::GLOffscreenContext(m_width, m_height, nullptr));
        return m_inner->initialize();
    }
    void finalize() override
    {
        if (m_inner)
            m_inner->finalize();
        m_inner.reset();
    }
    bool display() const override { return m_inner && m_inner->display(); }
    unsigned int getError() const override { return 0; }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    bool isInitialized() const override { return m_inner && m_inner->isInitialized(); }
    bool refreshContext(::HWND) override { return true; }
    std::string getContextInfo() const override { return std::string(); }
    int getVisualId() const override { return 0; }

private:
    int const m_width;
    int const m_height;
    std::unique_ptr<GLWorks::GLOffscreenContext> m_inner;
};

} // namespace folimor_test

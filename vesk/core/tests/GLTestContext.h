// GL tests of Core: a 256 x 256 off-screen context current on the test thread.
#pragma once

#include <GLWorks/GLContext.h>

#include "GLTestDisplay.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>

class CoreGLTest : public ::testing::Test {
protected:
    static int const kSize = 256;

    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context.reset(new GLWorks::GLOffscreenContext(kSize, kSize, nullptr));
        // A failure here returns from SetUp only, so a derived SetUp must ask HasFatalFailure
        // before it makes GL calls.
        ASSERT_TRUE(m_context->initialize());
        glViewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when there may be no context yet.
        if (m_context)
            m_context->finalize();
    }

    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

// The context interface is usable without linking GLWorks: a context of our own is driven
// and destroyed through the interface alone.
#include "GLWorks/GLContextInterface.h"
#include "GLWorks/GLTexture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

#include <type_traits>

namespace {

// Implements the interface with plain members and no graphics calls, so these tests need nothing
// from the library at link time.
class FakeContext : public GLWorks::GLContextInterface {
public:
    explicit FakeContext(int *destroyed) : m_destroyed(destroyed) {}
    // The counter belongs to the test and must outlive the context, which is why the test declares
    // it outside the inner scope.
    ~FakeContext() override { ++*m_destroyed; }

    // Returns the value just assigned, so it succeeds on each call, also when repeated or after
    // finalize().
    bool initialize() override { return m_initialized = true; }
    void finalize() override { m_initialized = false; }
    bool display() const override { return m_initialized; }
    unsigned int getError() const override { return 0x3000; }
    int getWidth() const override { return 640; }
    int getHeight() const override { return 480; }
    bool isInitialized() const override { return m_initialized; }
    bool refreshContext(HWND window) override { return window != nullptr; }
    std::string getContextInfo() const override { return "[GLContext:NO_CURRENT_CONTEXT]\n"; }
    int getVisualId() const override { return 0; }

private:
    int *m_destroyed;
    bool m_initialized = false;
};

// Reads a texture through its virtual getters only.
unsigned int textureName(const GLWorks::GLTexture &texture) { return texture.getName(); }

} // namespace

TEST(GLContextInterface, DrivenAndDestroyedThroughTheInterface)
{
    int destroyed = 0;
    {
        // This is the only reference, so leaving the scope destroys the context before the count
        // is checked.
        boost::shared_ptr<GLWorks::GLContextInterface> context = boost::make_shared<FakeContext>(&destroyed);
        EXPECT_FALSE(context->isInitialized());
        EXPECT_TRUE(context->initialize());
        EXPECT_TRUE(context->display());
        EXPECT_EQ(context->getWidth(), 640);
        EXPECT_FALSE(context->refreshContext(nullptr));
        // The handle is made up: refreshContext() here only compares it with null and never
        // follows it.
        EXPECT_TRUE(context->refreshContext(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2a))));
        context->finalize();
        EXPECT_FALSE(context->display());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(GLContextInterface, ContextsAndTexturesAreNotCopyable)
{
    // These checks run at compile time, so a type that became copyable would stop the build
    // instead of failing the test.
    static_assert(!std::is_copy_constructible<GLWorks::GLContextInterface>::value, "context copies");
    static_assert(!std::is_copy_assignable<GLWorks::GLContextInterface>::value, "context copies");
    static_assert(!std::is_copy_constructible<GLWorks::GLTexture>::value, "texture copies");
    static_assert(!std::is_copy_assignable<GLWorks::GLTexture>::value, "texture copies");
    static_assert(std::has_virtual_destructor<GLWorks::GLTexture>::value, "texture destructor");
    // Refers to the helper without calling it; its body compiles only while getName() can be
    // called on a const texture.
    EXPECT_NE(&textureName, nullptr);
}

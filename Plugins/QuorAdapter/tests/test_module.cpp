// The plug-in module loads with every symbol resolved and exports nothing yet.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(QuorAdapterModule, LoadsAndKeepsTheRendererHidden)
{
    void *handle = dlopen(QUORADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // quor::initialize(quor::LibraryConfig const*) and quor::shutdown()
    EXPECT_EQ(dlsym(handle, "_ZN4quor10initializeEPKNS_13LibraryConfigE"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN4quor8shutdownEv"), nullptr);
    // The adapter's own classes are linked in but not exported either:
    // Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(Position const&, IDigitalBook const&)
    EXPECT_EQ(dlsym(handle, "_ZN4Vesk6Plugin12PositionQuor34createQuorPositionFromVeskPositionERKNS_5Types8PositionERKN7quorsdk12IDigitalBookE"),
              nullptr);
    dlclose(handle);
}

}  // namespace

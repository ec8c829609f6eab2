// The SDK's shared library exports the public API and hides internal routines.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct Library {
    void *handle = dlopen(SDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() { if (handle) dlclose(handle); }
};

TEST(SdkExports, PublicApiIsExportedInternalsAreHidden) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char *name : {"ion_allocation_alloc_owner", "ion_free_owner", "ion_index_open",
                             "ion_stream_open_memory", "ion_helpers_error_hook", "decQuadFromString"}) {
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
    for (const char *name : {"ion_allocation_new_block", "ion_allocation_pool_state"}) {
        EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;
    }
}

TEST(SdkExports, OwnerAllocationWorksThroughTheLibrary) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto alloc_owner = (void *(*)(int))dlsym(lib.handle, "ion_allocation_alloc_owner");
    auto alloc_with = (void *(*)(void *, int))dlsym(lib.handle, "ion_allocation_alloc_with_owner");
    auto free_owner = (void (*)(void *))dlsym(lib.handle, "ion_free_owner");
    ASSERT_TRUE(alloc_owner && alloc_with && free_owner);
    void *owner = alloc_owner(64);
    ASSERT_NE(owner, nullptr);
    auto *p = (unsigned char *)alloc_with(owner, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[99999], 0);
    free_owner(owner);
}

}  // namespace

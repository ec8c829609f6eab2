// The SDK's shared library exports the SDK classes and functions and runs its start and end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Opening with RTLD_NOW resolves the library's undefined functions during dlopen, so a missing
// dependency shows up as a null handle rather than at a later call. RTLD_LOCAL keeps its symbols
// out of the global scope, which is why lookups go through the handle. Don't copy a Library: each
// copy would close the same handle.
struct Library {
    void *handle = dlopen(SDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() { if (handle) dlclose(handle); }
};

TEST(SdkLibrary, SdkApiIsExported)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // These are Itanium C++ mangled names, so moving a function to another namespace or changing
    // its parameter types changes the string to look up. A function's return type is not part of
    // it.
    for (const char *name : {"_ZN7quorsdk8sdkAllocEmPKci",                          // sdkAlloc
                             "_ZN7quorsdk12trackedAllocEmPKci",                     // trackedAlloc
                             "_ZN7quorsdk6sdkLogEiPKciS1_z",                        // sdkLog
                             "_ZN7quorsdk15MultiAccessFile6readAtElPviPi",          // MultiAccessFile::readAt
                             "_ZN7quorsdk11StringTable6createEv",                   // StringTable::create
                             "_ZN7quorsdk11SymbolTable10initializeEv",              // SymbolTable::initialize
                             "_ZN7quorsdk20VersionedSymbolTable13importSymbolsERKNS_9SharedPtrINS_16__ISimpleIStreamEEE",
                             "_ZTVN7quorsdk22__SimpleIStream_BufferE"}) {           // its vtable
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
}

TEST(SdkLibrary, StartAndEndThroughTheLibrary)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // The compiler cannot check these casts, so each must be kept in step with the real signature
    // by hand.
    auto initialize = (void (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable10initializeEv");
    auto terminate = (void (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable9terminateEv");
    auto maxId = (int32_t (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable14getMasterMaxIdEv");
    auto inheritable = (bool (*)(int32_t))dlsym(lib.handle, "_ZN7quorsdk11SymbolTable13isInheritableEi");
    ASSERT_TRUE(initialize && terminate && maxId && inheritable);
    EXPECT_EQ(maxId(), -1);
    initialize();
    EXPECT_EQ(maxId(), 609);
    EXPECT_FALSE(inheritable(46));
    EXPECT_TRUE(inheritable(45));
    terminate();
    EXPECT_EQ(maxId(), -1);
}

}  // namespace

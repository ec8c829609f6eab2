// The SDK's shared library exports the public API (the Ion library, the SDK classes and
// functions) and hides internal routines; its start and end run through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

// Loads the library on construction and unloads it at the end of the scope, so pointers taken from
// it must not be used after that. RTLD_NOW makes an unresolved symbol fail here and not at the
// first call. A failed load leaves handle null, which each test asserts before any lookup.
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
    // dlsym also answers null for a name that does not exist, so these names must be kept in step
    // when the routines are renamed.
    for (const char *name : {"ion_allocation_new_block", "ion_allocation_pool_state"}) {
        EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;
    }
}

TEST(SdkExports, OwnerAllocationWorksThroughTheLibrary) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // dlsym knows no types: the casts must match the library's declarations exactly, as neither
    // compiler nor loader checks them.
    auto alloc_owner = (void *(*)(int))dlsym(lib.handle, "ion_allocation_alloc_owner");
    auto alloc_with = (void *(*)(void *, int))dlsym(lib.handle, "ion_allocation_alloc_with_owner");
    auto free_owner = (void (*)(void *))dlsym(lib.handle, "ion_free_owner");
    ASSERT_TRUE(alloc_owner && alloc_with && free_owner);
    void *owner = alloc_owner(64);
    ASSERT_NE(owner, nullptr);
    // Far larger than the 64 asked for with the owner, so the block cannot come from that first
    // request; its first and last bytes are checked to be zero and reachable.
    auto *p = (unsigned char *)alloc_with(owner, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[99999], 0);
    // Frees p as well, since it was allocated with this owner; it must not be released on its own.
    free_owner(owner);
}

TEST(SdkLibrary, SdkApiIsExported)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Mangled names encode the parameter types, so a changed signature fails this lookup even if
    // the function keeps its name.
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
    auto initialize = (void (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable10initializeEv");
    auto terminate = (void (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable9terminateEv");
    auto maxId = (int32_t (*)())dlsym(lib.handle, "_ZN7quorsdk11SymbolTable14getMasterMaxIdEv");
    // The inheritance flags the inline test reads, built at start-up.
    auto flags = static_cast<std::atomic<unsigned char *> *>(dlsym(lib.handle, "_ZN7quorsdk11SymbolTable13s_inheritableE"));
    // flags is the address of the atomic variable itself, not of the array, so each load() below
    // sees the current state.
    ASSERT_TRUE(initialize && terminate && maxId && flags);
    EXPECT_EQ(maxId(), -1);
    EXPECT_EQ(flags->load(), nullptr);
    initialize();
    EXPECT_EQ(maxId(), 609);
    ASSERT_NE(flags->load(), nullptr);
    // Two neighbouring entries with different values show that the array was filled and not just
    // allocated.
    EXPECT_EQ(flags->load()[46], 0);
    EXPECT_EQ(flags->load()[45], 1);
    // Must undo the start completely: the id is back to -1 and the array pointer back to null, as
    // before initialize.
    terminate();
    EXPECT_EQ(maxId(), -1);
    EXPECT_EQ(flags->load(), nullptr);
}

TEST(SdkLibraryExports, PropertyAndWriterApi)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Adjacent literals without a comma join into one name, so the two createIonWriter names that
    // are split over lines count once each. The _ZTV entries are vtables.
    for (const char *name : {
             "_ZN7quorsdk13PropertyValue9setNumberEfi",
             "_ZN7quorsdk13PropertyValue16makeNewConditionEv",
             "_ZNK7quorsdk13PropertyValueeqERKS0_",
             "_ZN7quorsdk14__PropertyList6createEPNS_12IDigitalBookE",
             "_ZN7quorsdk14__PropertyList22cloneDefaultPropertiesEv",
             "_ZN7quorsdk11SymbolTable22buildDefaultPropertiesEv",
             "_ZN7quorsdk15createIonWriterERNS_9SharedPtrINS_10IIonWriterEEEP17_ion_symbol_tablePNS_"
             "12IStringTableERKNS0_INS_16__ISimpleOStreamEEE19_ion_writer_options",
             "_ZN7quorsdk28createQuorCanonicalIonWriterERNS_9SharedPtrINS_10IIonWriterEEEP17_ion_symbol_"
             "tablePNS_12IStringTableERKNS0_INS_16__ISimpleOStreamEEE19_ion_writer_options",
             "_ZTVN7quorsdk13QuorIonWriterE",
             "_ZTVN7quorsdk9ConditionE",
             "_ZTVN7quorsdk20NoteFragmentPropertyE",
             "_ZN7quorsdk9splitPathEPKcPcS2_",
             "_ZN7quorsdk8joinPathEPcPKcS2_",
             "_ZN7quorsdk18generateRandomUuidEPh",
         }) {
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
}

}  // namespace

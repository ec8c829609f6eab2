// The SDK's shared library exports the property, writer, path and UUID API.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Owns one handle for a test's length; the destructor skips dlclose when loading failed and left
// it null.
struct Library {
    // RTLD_NOW resolves undefined functions at load, so a missing one gives a null handle here
    // instead of failing at a later call.
    void *handle = dlopen(SDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() { if (handle) dlclose(handle); }
};

TEST(SdkLibraryExports, PropertyAndWriterApi)
{
    Library lib;
    // Stops the test here, because dlsym given a null handle may search the global scope instead
    // of this library.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // dlsym needs the exact mangled name, so changing a parameter type breaks its entry: the
    // ending "Efi" means (float, int).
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

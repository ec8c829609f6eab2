// Core exports the framework's public classes, by their decorated names, and keeps its
// helpers hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Owns one dlopen handle for the length of a test. The destructor runs on the early return of a
// failed ASSERT too, so the handle is given back on both paths.
struct Library {
    // RTLD_NOW resolves function references at load time, so an unresolved one fails here and not
    // at a later call. RTLD_LOCAL keeps the library's symbols out of the global scope; dlsym on
    // the handle still finds them.
    void* handle = dlopen(CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
};

} // namespace

TEST(VeskCoreExports, PublicClassesAreExportedHelpersAreHidden)
{
    Library lib;
    // Has to stop the test: the lookups below need a real handle. dlerror() is evaluated only on
    // failure and gives the loader's reason.
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    // The strings encode full signatures, so a changed parameter type needs a new string here.
    // They follow the Itanium C++ ABI with libstdc++'s __cxx11 strings; "m" and "l" are unsigned
    // long and long. _ZTV marks a vtable, _ZTI a typeinfo and C1 a complete-object constructor.
    for (char const* name : {
             "_ZN4Vesk5Types8Position16kInvalidPositionE",         // Position::kInvalidPosition
             "_ZTVN4Vesk5Types8PositionE",                         // Position's vtable
             "_ZN4Vesk5Types5Color7s_whiteE",                      // Color::s_white
             "_ZTIN4Vesk4Core13UnknownFormatE",                    // typeinfo of UnknownFormat
             "_ZTIN4Vesk4Core9ExceptionE",                         // typeinfo of Exception
             "_ZN4Vesk4Core12ViewSettingsC1Ev",                    // ViewSettings()
             "_ZN4Vesk4Core11BookFactory11getInstanceEv",          // BookFactory::getInstance
             "_ZN4Vesk4Core11BookFactory8openBookERN5boost3anyE",  // BookFactory::openBook
             "_ZTVN4Vesk4Core12EventHandlerE",                     // EventHandler's vtable
             "_ZN4Vesk4Core12EventHandler7s_countE",               // EventHandler::s_count
             "_ZN4Vesk4Core12kLinkClickedE",                       // kLinkClicked
             "_ZN4Vesk7Feature10ThreadInfo20setCurrentThreadNameEPKc",
             "_ZN4Vesk7Feature21NativeGraphicsContext27createBitmapGraphicsContextEjj",
             "_ZN4Vesk5Utils3Uri5parseERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
             "_ZN4Vesk6Plugin9Manifests7PanZoom11kSetMinZoomE",
             "_ZN4Vesk4Core11GLSLProgramC1EPKcS3_",                // GLSLProgram(vertex, fragment)
             "_ZN4Vesk4Core17PerformanceLogger10pushMetricENS0_17PerformanceMetricE",
             "_ZN4Vesk5Utils12ImageEncoder11writeToFileENS1_11ImageFormatENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb",
             "_ZN4Vesk5Utils17GLESDrawingHelperC1Ev",              // GLESDrawingHelper()
             "_ZN4Vesk5Utils17RectangleDrawableC1ERKNS0_17GLESDrawingHelperERKNS_5Types7Rect25DES8_RKNS5_5ColorE",
             "_ZN4Vesk5Utils22AndroidSpinnerDrawable13updateSpinnerEN5boost6chrono10time_pointINS3_12steady_clockENS3_8durationIlNS2_5ratioILl1ELl1000000000EEEEEEE",
             "_ZN4Vesk5Utils11RedrawTimer5startEN5boost6chrono8durationIlNS2_5ratioILl1ELl1000EEEEENS4_IlNS5_ILl1ELl1000000EEEEEi",
         }) {
        EXPECT_NE(nullptr, dlsym(lib.handle, name)) << name;
    }
    // A misspelt name is also not found, so keep these strings in step with the helpers' real
    // signatures, or the check stops proving anything.
    for (char const* name : {
             "_ZN4Vesk7Feature11decodeImageEPKhm",                 // the image decoder
             "_ZN4Vesk7Feature21BitmapGraphicsContextC1Ejj",       // the bitmap context class
         }) {
        EXPECT_EQ(nullptr, dlsym(lib.handle, name)) << name;
    }
}

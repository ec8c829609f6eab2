// Test support: fontconfig pinned to the test fonts (the fixtures of gfx/tests/data/fonts)
// and the six faces of fonts-dejavu-core, with the generic-family rules of the system and a
// cache in a temporary folder, so matches do not depend on what else is installed. Call
// pinFonts() before the first font query of a test; the configuration is loaded once per
// process and stays until it ends.
#ifndef FOLIMOR_TEST_SUPPORT_PINNEDFONTS_H
#define FOLIMOR_TEST_SUPPORT_PINNEDFONTS_H

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

#include "TestTempDir.h"

namespace folimor_test {

inline const char *fontFixture(const char *name)
{
    static std::string folder = FOLIMOR_FONT_FIXTURES;
    static thread_local std::string path;
    path = folder + "/" + name;
    return path.c_str();
}

inline std::string dejaVuFile(const char *name) { return std::string("/usr/share/fonts/truetype/dejavu/") + name; }

inline void pinFonts()
{
    static TempDir folder("folimor-fonts");
    static bool pinned = [] {
        namespace fs = boost::filesystem;
        TempDir *dir = &folder;
        fs::create_directories(dir->file("fonts"));
        for (const char *name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                                 "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"})
            fs::create_symlink(dejaVuFile(name), dir->file("fonts/") + name);
        std::ofstream conf(dir->file("fonts.conf"));
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
             << "  <dir>" << FOLIMOR_FONT_FIXTURES << "</dir>\n"
             << "  <dir>" << dir->file("fonts") << "</dir>\n"
             << "  <cachedir>" << dir->file("cache") << "</cachedir>\n";
        for (const char *rules : {"45-generic.conf", "45-latin.conf", "48-spacing.conf", "49-sansserif.conf",
                                  "57-dejavu-sans.conf", "57-dejavu-sans-mono.conf", "57-dejavu-serif.conf",
                                  "60-generic.conf", "60-latin.conf"})
            conf << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/" << rules << "</include>\n";
        conf << "</fontconfig>\n";
        conf.close();
        setenv("FONTCONFIG_FILE", dir->file("fonts.conf").c_str(), 1);
        // Loads it now, also when fontconfig was used before.
        return FcInitReinitialize() == FcTrue;
    }();
    (void)pinned;
}

}  // namespace folimor_test

#endif

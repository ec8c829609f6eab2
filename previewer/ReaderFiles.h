// Absolute places the external readers need: the system's temporary folder, the program's
// lib/Win32 folder and files shipped under lib. Never throws: a path that cannot be made
// canonical is given made absolute only.
#ifndef PREVIEWER_READERFILES_H
#define PREVIEWER_READERFILES_H

#include <string>

#include <QString>

class ReaderFiles {
public:
    static std::string temporaryFolder();
    // lib/Win32 under the current folder.
    static std::string win32LibraryFolder();
    // <initial folder>/lib/<relative> when anything is there (canonical), else
    // win32LibraryFolder() + "/" + relative. The initial folder is the current folder at
    // the first call.
    static std::string resolveLibraryPath(const std::string &aRelative);
    static QString resolveLibraryPath(const QString &aRelative);
};

#endif

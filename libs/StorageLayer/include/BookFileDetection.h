// Telling the two book file forms apart by their first bytes, and opening a book file with
// the matching storage: the text storage for the Ion text form, the binary container
// storage for everything else.
#ifndef QUORSDK_BOOKFILEDETECTION_H
#define QUORSDK_BOOKFILEDETECTION_H

#include <cstdio>

#include "IBookStorage.h"
#include "SDKExport.h"
#include "SharedPtr.h"

namespace quorsdk {

class IContainerFileManager;

// Format codes.
enum BookFileFormat {
    kBookFileBinaryContainer = 0,  // "CONT" at the start
    kBookFileIonText = 1,          // blanks, then ZunaroDigitalBook as a whole symbol
};

// From the file's current position: 0 with the format when the file starts with either
// form, 1 otherwise (format untouched). The text form is blanks (tab, line feed, carriage
// return, space), the word ZunaroDigitalBook, then a blank, an opening brace or the end.
QUORSDK_API int detectBookFileFormat(int &format, FILE *file);
// The same for a path: 12 when it cannot be opened.
QUORSDK_API int detectBookFileFormat(int &format, const char *path);

// Rewinds the file, then 0 with the flag set when it starts with the text form; 1 (flag
// false) otherwise, a binary container included.
QUORSDK_API int sniffTextBook(bool &isText, FILE *file);
// The same for a path: 12 when it cannot be opened.
QUORSDK_API int sniffTextBookFile(bool &isText, const char *path);

// A text book gets the text storage (0; 1 when none could be made, 4 when it cannot be
// indexed to its end); any other path goes to the binary storage, whose attach result is
// returned as it is (the storage stays in out also when the attach fails).
QUORSDK_API int openStorageForFile(SharedPtr<IBookStorage> &out, const char *path,
                                   IContainerFileManager *fileManager);

}  // namespace quorsdk

#endif

// The entry point of the document SDK: starting and stopping its process-wide services,
// recognising book files, and opening a book file or a fragment database as a digital book.
#ifndef QUORSDK_BOOKFACTORY_H
#define QUORSDK_BOOKFACTORY_H

#include <cstdio>

#include "SDKExport.h"
#include "SharedPtr.h"

namespace quorsdk {

class DigitalBook;
class IDBStorage;
class IDigitalBook;
class IContainerFileManager;

class QUORSDK_API BookFactory {
public:
    // Starts the SDK once (allocation tracking, Ion page size, symbol tables, condition
    // operators); later calls do nothing.
    static void initialize();
    // Stops it; a second call does nothing. Only once no book is held any more.
    static void terminate();
    // Starts the SDK and opens a book file: 0 with the book in out; 12 when the file cannot
    // be opened; 1 when it is not a book file; else the book's initialisation code (out
    // untouched).
    static int openTextBook(const char *path, SharedPtr<IDigitalBook> &out);
    // Opens a book kept in the database (the SDK must be started): 0; 18 when the database
    // was written with a capability this SDK lacks; a translated storage code; else the
    // initialisation's code, out then holding the partly initialised book.
    static int openWithStorage(SharedPtr<IDigitalBook> &out, const SharedPtr<IDBStorage> &storage);
    // From the file's start: "CONT", or blanks, the word ZunaroDigitalBook and a blank.
    static bool isTextBook(FILE *file);
    // 0 when every capability row of the database is supported; 18 or a translated code.
    static int checkStorageCapabilities(const SharedPtr<IDBStorage> &storage);
    // The file starts with "CONT" (read through the manager).
    static bool isBinaryContainer(const char *path, const SharedPtr<IContainerFileManager> &manager);
    // A new book in out (also when its initialisation fails): 0, 17, or the book's code.
    static int createFromFile(SharedPtr<DigitalBook> &out, const char *path);
    static int createFromDatabase(SharedPtr<DigitalBook> &out, const SharedPtr<IDBStorage> &storage,
                                  const char *name);
};

// Start and stop for the program's main function: BookFactory::initialize and terminate; 0.
QUORSDK_API int initializeSDK();
QUORSDK_API int terminateSDK();

}  // namespace quorsdk

#endif

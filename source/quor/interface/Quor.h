// The renderer library's entry: process-wide start and stop, documents over opened
// books, fonts, resource bundles and memory warnings. Callable from any thread;
// initialize and shutdown are serialised by the library lock.
#ifndef QUOR_INTERFACE_QUOR_H
#define QUOR_INTERFACE_QUOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "interface/ResultCode.h"

namespace quor {

class IDocument;

constexpr size_t kLibraryTextField = 2048;

// Read up to the first NUL or the end of the field, whichever comes first.
std::string readTextField(const char (&field)[kLibraryTextField]);

struct LibraryConfig {
    char bundlePath[kLibraryTextField];  // resource bundle to load; empty: none
    int32_t cacheBytes;                  // both limits of the cache manager
};

struct FontFamilyRecord {
    char name[kLibraryTextField];
    int32_t attributes[3];
    const char *aliases[3];  // a null or empty entry ends the list
    uint8_t flag;

    std::string familyName() const { return readTextField(name); }
    // The aliases before the first null or empty one.
    int aliasCount() const;
};

// 1001; 1011 when already initialised; 1005 for a null record. What a step throws reaches
// the caller; the library then counts as initialised, and shutdown undoes what started.
ResultCode initialize(const LibraryConfig *config);
// 1001; 1005 when not initialised.
ResultCode shutdown();

// A new document over the book in out: 1001; 1009 when the book has no content (the
// document is stored all the same); 1005 for a null book or out, or while the library is
// not initialised (nothing stored). Throws what the document's construction throws.
ResultCode createDocument(quorsdk::SharedPtr<quorsdk::IDigitalBook> book, IDocument **out);

// 1001 changed, 1011 already the default, 1013 unknown family; 1005 for a null name.
ResultCode setDefaultFont(const char *family);
ResultCode setDefaultFont(const std::string &family);
// 1001, or 1014.
ResultCode registerFontFamilies(const FontFamilyRecord *records, int32_t count);
ResultCode registerFontFamilies(const std::vector<FontFamilyRecord> &records);
// 1001, 1013 or 1016.
ResultCode unregisterFontFamilies(const FontFamilyRecord *records, int32_t count);
ResultCode unregisterFontFamilies(const std::vector<FontFamilyRecord> &records);
// Language and script (name, abbreviation or locale) null or unknown: the defaults.
// 1001, or 1017 when none of the families is known.
ResultCode setFallbackFonts(const char *language, const char *script, const char *const *families,
                            int32_t count);
ResultCode setFallbackFonts(const char *language, const char *script, const std::vector<std::string> &families);
void resetFallbackFonts();
// The out code (may be null) gets 1001, 1013 or 1015 (1005 for a null family).
bool isFontAvailable(const char *family, int32_t a, int32_t b, int32_t c, uint8_t flag, int32_t *code);
// 1001, or 1012 (a null path included).
ResultCode loadResourceBundle(const char *path);
ResultCode loadResourceBundle(const std::string &path);
// Flushes queued GL deletions on a registered GL thread, then releases cache memory; true.
bool lowMemoryWarning();

// Two-letter codes kept for callers; anything but two characters clears the code and
// answers false. The getters answer null when cleared.
bool setLanguageCode(const char *code);
const char *getLanguageCode();
bool setCountryCode(const char *code);
const char *getCountryCode();

// Does nothing.
void reserved();

}  // namespace quor

#endif

// One font embedded in a book, as its `font` entity describes it: where its data lives,
// its family, weight, style and stretch, and the opened data.
#ifndef QUORSDK_EMBEDDEDFONT_H
#define QUORSDK_EMBEDDEDFONT_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

struct QUORSDK_API EmbeddedFontRecord {
    QUORSDK_DECLARE_ALLOCATION
    EmbeddedFontRecord() : weight(kSym_normal), style(kSym_normal), stretch(kSym_normal), versionInfo(0) {}
    virtual ~EmbeddedFontRecord() {}
    // The result of the check of the font's version_info (0 when it has none).
    virtual int32_t getVersionInfo() const { return versionInfo; }

    // The location joined to the book's folder, interned in the book's string table.
    ImmutableString resolvedLocation;
    ImmutableString location;
    ImmutableString family;
    int32_t weight;
    int32_t style;
    int32_t stretch;
    // Empty when the storage could not open the location.
    SharedPtr<__ISimpleIStream> data;
    int32_t versionInfo;
};

typedef Vector<EmbeddedFontRecord> EmbeddedFontVector;

}  // namespace quorsdk

#endif

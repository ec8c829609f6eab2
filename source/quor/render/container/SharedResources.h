// The renderer's shared resources: the resource bundles the host loads once (icons, vector
// images, hyphenation dictionaries), searched by name from the bundle loaded last, and the
// queries contents make of a book's resources.
#ifndef QUOR_RENDER_CONTAINER_SHAREDRESOURCES_H
#define QUOR_RENDER_CONTAINER_SHAREDRESOURCES_H

#include <cstdint>

#include "SharedPtr.h"
#include "UlxSymbols.h"

typedef struct _HyphenDict HyphenDict;

namespace quorsdk {
class IDigitalBook;
class __ISimpleIStream;
class __PropertyList;
}

namespace quor {

// Mime codes of shared resources.
enum MimeCode : int32_t {
    kMimeUnknown = 0,
    kMimePng = 1,
    kMimeJpeg = 2,
    kMimeGif = 3,
    kMimeSvg = 4,
    kMimePdf = 5,
    kMimeOctetStream = 6,
    // The bundles' own kinds, "res/img" (a bitmap) and "res/qsh" (Qsh vector text), in any
    // case of letters.
    kMimeResourceImage = 7,
    kMimeResourceQsh = 8,
};
// The code of a mime text; kMimeUnknown for null or an unknown text.
int32_t mimeCode(const char *mime);

// The bundle list (empty) and the PDF document cache; made once, kept until released.
void initSharedResources();
// Opens the file as a book and adds it to the bundle list; false for a null or empty path,
// a file that cannot be opened, a resource or data record outside the file (one cut short),
// or a book without content.
bool openResourceBundle(const char *path);
// The data of the resource with the name in the bundle loaded last that has it, with its
// `format` (null when it has no properties), its property list and its mime code (each out
// may be null); an empty stream when no bundle has it.
quorsdk::SharedPtr<quorsdk::__ISimpleIStream> openSharedResource(quorsdk::SymbolID *format,
                                                                 quorsdk::SharedPtr<quorsdk::__PropertyList> *properties,
                                                                 const char *name, int32_t *mime = nullptr);
// A compiled hyphenation dictionary of the bundles ("res/bin/" and the name, such as
// "hyph_en"); an empty stream when there is none.
quorsdk::SharedPtr<quorsdk::__ISimpleIStream> openHyphenationDictionary(const char *name);
// That dictionary read (readHyphenDictionary; the caller frees it with hnj_hyphen_free);
// null when no bundle has it or it is not sound.
HyphenDict *loadHyphenationDictionary(const char *name);
// The number of bundles loaded.
int32_t getSharedResourceBundleCount();
// Frees the bundle list and the PDF document cache.
void releaseSharedResources();

// Queries of the book's resource with the id. The size: `resource_width` and
// `resource_height` (false, sizes untouched, when the resource is not found). The thumbnail:
// its `thumbnails` id, 0 when it has none or is not found. The format: `format`, `null`
// also when it is not found.
bool getResourceSize(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource, float &width, float &height);
quorsdk::SymbolID getThumbnailId(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource);
quorsdk::SymbolID getResourceFormat(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource);

}  // namespace quor

#endif

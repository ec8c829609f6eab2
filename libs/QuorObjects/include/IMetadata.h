// A book's metadata: typed questions about the book, and named categories of key/value
// entries.
#ifndef QUORSDK_IMETADATA_H
#define QUORSDK_IMETADATA_H

#include <cstdint>
#include <string>

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IIonWriter;

class QUORSDK_API ICategorisedMetadatum {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~ICategorisedMetadatum() {}
    // 0 with the value; 7 when it is unset.
    virtual int getValue(PropertyValue &out) = 0;
};

typedef Vector<SharedPtr<ICategorisedMetadatum>> MetadatumVector;

class CategorisedMetadatum;
typedef Vector<SharedPtr<CategorisedMetadatum>> CategorisedMetadatumVector;

class QUORSDK_API ICategorisedMetadata {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~ICategorisedMetadata() {}
    // 0 with the name; 1 when it has no text.
    virtual int getCategory(ImmutableString &out) = 0;
    // The entries of the key (out cleared first): 0, or 13 when there are none.
    virtual int getMetadata(const char *key, MetadatumVector &out) = 0;
    // Replaces every entry of the key with the given ones, in order; 0.
    virtual int setMetadata(const char *key, const CategorisedMetadatumVector &entries) = 0;
};

typedef Vector<ImmutableString> TableStringVector;

// Every typed accessor: 0 with out set; 1 when the metadata is not set up; 7 when the book
// has no value; 8 when the value has another type. Out is untouched unless 0.
class QUORSDK_API IMetadata {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IMetadata() {}
    virtual int getVersion(double &out) = 0;
    virtual int getTitle(ImmutableString &out) = 0;
    // Appends one entry.
    virtual int getAuthors(TableStringVector &out) = 0;
    virtual int getISBN(ImmutableString &out) = 0;
    virtual int getQARN(ImmutableString &out) = 0;
    virtual int getISBN10(ImmutableString &out) = 0;
    virtual int getISBN13(ImmutableString &out) = 0;
    virtual int getMHID(ImmutableString &out) = 0;
    virtual int getLanguage(ImmutableString &out) = 0;
    virtual int getMime(ImmutableString &out) = 0;
    virtual int getTargetWideDimension(int32_t &out) = 0;
    virtual int getTargetNarrowDimension(int32_t &out) = 0;
    virtual int getIssueDate(ImmutableString &out) = 0;
    virtual int isTTSEnabled(bool &out) = 0;
    virtual int getBindingDirection(SymbolID &out) = 0;
    virtual int getOrientation(SymbolID &out) = 0;
    virtual int supportsPortrait(bool &out) = 0;
    virtual int supportsLandscape(bool &out) = 0;
    virtual int getDescription(ImmutableString &out) = 0;
    virtual int getHyphens(SymbolID &out) = 0;
    virtual int getPublisher(ImmutableString &out) = 0;
    virtual int getDateCreated(PropertyTimestamp &out) = 0;
    virtual int getCoverPage(SymbolID &out) = 0;
    virtual int getCoverImage(SymbolID &out) = 0;
    virtual int getIllustrators(TableStringVector &out) = 0;
    virtual int getQtvContentType(ImmutableString &out) = 0;
    // Categorised: the title category's value of the key; otherwise the property of the
    // key's symbol. Out is unset first; 7 when nothing is found.
    virtual int getValue(const char *key, PropertyValue &out, bool categorised) = 0;
};

// The category that the typed accessors ask first.
extern QUORSDK_API const char *const kTitleCategory;  // "ovello_title_metadata"

}  // namespace quorsdk

#endif

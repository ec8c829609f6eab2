// The book's metadata over the property list of its `metadata` entity, and the categories
// of its `book_metadata` entity. The title category bridges the two: accessors ask it
// first, and it falls back to the property list.
#ifndef QUORSDK_BOOKMETADATA_H
#define QUORSDK_BOOKMETADATA_H

#include <map>
#include <unordered_map>

#include "IMetadata.h"
#include "PropertyList.h"

namespace quorsdk {

class IDigitalBook;

// One entry's record.
struct QUORSDK_API __Metadatum {
    QUORSDK_DECLARE_ALLOCATION
    __Metadatum() : refines(-1), priority(-1), id(-1) {}
    ImmutableString key;
    PropertyValue value;
    int32_t refines;
    int32_t priority;
    int32_t id;
};

class QUORSDK_API CategorisedMetadatum : public virtual ICategorisedMetadatum {
public:
    explicit CategorisedMetadatum(const SharedPtr<__Metadatum> &record) : m_record(record) {}
    int getValue(PropertyValue &out) override;
    int32_t getPriority() const { return m_record ? m_record->priority : -1; }
    // A struct of `key` and `value`: the first writer code, else 0.
    int writeTo(const SharedPtr<IIonWriter> &writer);
    const SharedPtr<__Metadatum> &record() const { return m_record; }

private:
    SharedPtr<__Metadatum> m_record;
};

class QUORSDK_API CategorisedMetadata : public virtual ICategorisedMetadata {
public:
    // The book is not owned.
    explicit CategorisedMetadata(IDigitalBook *book) : m_book(book) {}
    CategorisedMetadata(IDigitalBook *book, const ImmutableString &name) : m_name(name), m_book(book) {}

    int getCategory(ImmutableString &out) override;
    // In the title category a key without entries falls back to the book's metadata
    // property of that name (a symbol given as its name).
    int getMetadata(const char *key, MetadatumVector &out) override;
    int setMetadata(const char *key, const CategorisedMetadatumVector &entries) override;
    int setCategory(ImmutableString name);
    // Keeps the entries of the highest priority seen for the key, in arrival order; 0.
    int addMetadatum(ImmutableString key, const SharedPtr<CategorisedMetadatum> &entry);
    // The category struct with its entries; nothing for an empty category.
    int writeTo(const SharedPtr<IIonWriter> &writer);
    std::size_t entryCount() const { return m_entries.size(); }

private:
    int32_t keyId(const char *key, int32_t length, bool add) const;

    ImmutableString m_name;
    std::multimap<int32_t, SharedPtr<CategorisedMetadatum>> m_entries;
    IDigitalBook *m_book;
};

// A book's categories by the string id of their name.
typedef std::unordered_map<int32_t, SharedPtr<ICategorisedMetadata>> CategoryMap;

class QUORSDK_API BookMetadata : public virtual IMetadata {
public:
    // Starts with an empty property list for the book (not owned).
    explicit BookMetadata(IDigitalBook *book);

    int getVersion(double &out) override;
    int getTitle(ImmutableString &out) override;
    int getAuthors(TableStringVector &out) override;
    int getISBN(ImmutableString &out) override;
    int getQARN(ImmutableString &out) override;
    int getISBN10(ImmutableString &out) override;
    int getISBN13(ImmutableString &out) override;
    int getMHID(ImmutableString &out) override;
    int getLanguage(ImmutableString &out) override;
    int getMime(ImmutableString &out) override;
    int getTargetWideDimension(int32_t &out) override;
    int getTargetNarrowDimension(int32_t &out) override;
    int getIssueDate(ImmutableString &out) override;
    int isTTSEnabled(bool &out) override;
    int getBindingDirection(SymbolID &out) override;
    int getOrientation(SymbolID &out) override;
    int supportsPortrait(bool &out) override;
    int supportsLandscape(bool &out) override;
    int getDescription(ImmutableString &out) override;
    int getHyphens(SymbolID &out) override;
    int getPublisher(ImmutableString &out) override;
    int getDateCreated(PropertyTimestamp &out) override;
    int getCoverPage(SymbolID &out) override;
    int getCoverImage(SymbolID &out) override;
    int getIllustrators(TableStringVector &out) override;
    int getQtvContentType(ImmutableString &out) override;
    int getValue(const char *key, PropertyValue &out, bool categorised) override;

    void setProperties(const SharedPtr<__PropertyList> &properties) { m_properties = properties; }
    const SharedPtr<__PropertyList> &getProperties() const { return m_properties; }

private:
    // The value of the key in the title category, else of the fallback property: 0, 1, 7.
    int find(const char *key, SymbolID property, PropertyValue &out, bool symbolFromText);
    int lookupCategorised(const char *category, const char *key, PropertyValue &out);
    int getText(const char *key, SymbolID property, ImmutableString &out);
    int getSymbol(const char *key, SymbolID property, SymbolID &out);
    int getFlag(const char *key, SymbolID property, bool &out);
    int getWhole(const char *key, SymbolID property, int32_t &out);

    SharedPtr<__PropertyList> m_properties;
    IDigitalBook *m_book;
};

}  // namespace quorsdk

#endif

// Property lists: properties keyed by symbol id, with an optional parent list from which
// inheritable properties come, and the book they belong to. The SDK also keeps one global
// list of defaults (built at start-up).
#ifndef QUORSDK_PROPERTYLIST_H
#define QUORSDK_PROPERTYLIST_H

#include <cstdio>

#include "PropertyMap.h"
#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IStringTable;

// References (kParam...) followed in one lookup before the default is used instead; stops
// reference cycles.
constexpr int kMaxPropertyReferenceDepth = 16;

class QUORSDK_API __PropertyList {
public:
    QUORSDK_DECLARE_ALLOCATION
    typedef quorsdk::PropertyMap PropertyMap;

    // A new empty list without parent; empty when memory is short.
    static SharedPtr<__PropertyList> create(IDigitalBook *owner);
    explicit __PropertyList(IDigitalBook *owner);
    ~__PropertyList();

    // Same owner and parent, a copy of the local properties (complex data shared).
    SharedPtr<__PropertyList> clone() const;
    // As clone, the copy's list made by the given function (as create: empty when memory is
    // short).
    SharedPtr<__PropertyList> clone(SharedPtr<__PropertyList> (*make)(IDigitalBook *owner)) const;
    // The owner's string table, or the global one without an owner.
    IStringTable *getStringTable() const;

    // The value, following parents for inheritable properties, `inherit` and references;
    // unset when nothing is found. fromParent: true when the property was missing here and
    // asked of the parent.
    PropertyValue getProperty(SymbolID id, bool *fromParent = nullptr) const;
    // As getProperty, with the given default in place of unset.
    PropertyValue getPropertyWithDefault(SymbolID id, const PropertyValue &defaultValue) const;
    bool hasProperty(SymbolID id, bool searchParents) const;
    // Set locally here or in any list above (inheritance not consulted).
    bool hasPropertyInChain(SymbolID id) const;
    static bool hasLocalProperty(SymbolID id, const __PropertyList *list);

    // Stores the value. Shorthands (margin, padding, border_*) are stored under their four
    // sides. A font size in em multiplies the local font size unless absolute. The flag is
    // set for properties that change text metrics.
    void setProperty(SymbolID id, const PropertyValue &value, bool absolute, bool *metricsChanged = nullptr);
    // Copies the source's local properties, except names and the filter's local properties.
    // Strings are re-interned when the two lists belong to different books.
    void merge(const __PropertyList *source, const __PropertyList *filter, bool absolute);
    void merge(const SharedPtr<__PropertyList> &source, bool absolute) { merge(source.get(), nullptr, absolute); }
    void merge(const __PropertyList *source, bool absolute) { merge(source, nullptr, absolute); }
    // Fills what this list does not set from the owner's style of that name.
    void applyStyle(SymbolID styleId);
    // Prints the list for debugging; a null file prints nothing.
    void dump(FILE *file, int indent) const;

    // The global default list: created from the given list at start-up, merged into lists,
    // cloned, and released at the end.
    static void setDefaultProperties(const SharedPtr<__PropertyList> &list);
    static bool applyDefaultProperties(const SharedPtr<__PropertyList> &list);
    static SharedPtr<__PropertyList> cloneDefaultProperties();
    static void releaseDefaultProperties();

    PropertyMap properties;
    SharedPtr<__PropertyList> parent;
    IDigitalBook *owner;  // not kept alive by the list

private:
    PropertyValue lookup(SymbolID id, const PropertyValue &defaultValue, bool *fromParent, int depth) const;
    PropertyValue resolveReference(const PropertyValue &reference, const PropertyValue &defaultValue,
                                   int depth) const;
    void setFontSize(const PropertyValue &value, bool absolute);
    void dumpList(FILE *file, int indent, int nesting) const;
    void dumpEntry(FILE *file, const char *indent, const char *name, const PropertyValue &value,
                   int indentWidth, int nesting) const;
    void symbolName(SymbolID id, char *out, std::size_t size) const;
};

}  // namespace quorsdk

#endif

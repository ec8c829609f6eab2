// Creators of the book-level metadata: the `metadata` entity (book properties and the
// reading orders) and the `book_metadata` entity (categories of key/value entries).
#ifndef QUORSDK_METADATACREATOR_H
#define QUORSDK_METADATACREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "BookMetadata.h"
#include "SimpleIStream.h"

namespace quorsdk {

// Fills two shared objects during one walk, a property list and the book metadata. Struct fields
// are not overridden, so the base reads each one whole and passes it to handleValue as a number
// with unit or a property list.
class QUORSDK_API MetadataParserHandler : public AbstractParserHandler {
public:
    MetadataParserHandler(IDigitalBook *book, const SharedPtr<__PropertyList> &properties,
                          const SharedPtr<BookMetadata> &target)
        : AbstractParserHandler(book), m_properties(properties), m_target(target)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    // Replaces the base version, which would turn every list into a vector value for handleValue.
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<__PropertyList> m_properties;
    SharedPtr<BookMetadata> m_target;
};

// Acts on struct items alone; scalars fall to the base, which ignores them. It has no target
// member, just the book held by the base.
class QUORSDK_API ReadingOrderListParserHandler : public AbstractParserHandler {
public:
    explicit ReadingOrderListParserHandler(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleStruct(StreamParser *parser, SymbolID field) override;
};

// Gathers one reading order in its members until handleEnd, so name, title and sections may come
// in any order.
class QUORSDK_API ReadingOrderParserHandler : public AbstractParserHandler {
public:
    explicit ReadingOrderParserHandler(IDigitalBook *book) : AbstractParserHandler(book), m_name(kSym_default) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    // Starts as kSym_default, which stands when the struct gives no name.
    SymbolID m_name;
    ImmutableString m_title;
    Vector<int32_t> m_sections;
};

// Takes the scalar items of a section list and keeps the result for whoever started the walk.
class QUORSDK_API ReadingOrderSectionListParserHandler : public AbstractParserHandler {
public:
    explicit ReadingOrderSectionListParserHandler(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    // Refers to the handler's own vector, so read or copy it after the walk and before the handler
    // is destroyed.
    Vector<int32_t> &sections() { return m_sections; }

private:
    Vector<int32_t> m_sections;
};

// Looks for lists in the outer struct; scalar fields are ignored by the base.
class QUORSDK_API CategorisedMetadataWrapperHandler : public AbstractParserHandler {
public:
    CategorisedMetadataWrapperHandler(IDigitalBook *book, CategoryMap *categories)
        : AbstractParserHandler(book), m_categories(categories)
    {
    }
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    // Not owned: the map must outlive the walk.
    CategoryMap *m_categories;
};

// Works on the same map as the wrapper handler, and accepts both structs and nested lists.
class QUORSDK_API CategorisedMetadataHandler : public AbstractParserHandler {
public:
    CategorisedMetadataHandler(IDigitalBook *book, CategoryMap *categories)
        : AbstractParserHandler(book), m_categories(categories)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    CategoryMap *m_categories;
};

class MetadatumHandler;

// Fills a single category, with a separate MetadatumHandler at hand for entries that are
// containers of their own.
class QUORSDK_API GenericMetadataHandler : public AbstractParserHandler {
public:
    // The category is not owned.
    GenericMetadataHandler(IDigitalBook *book, CategorisedMetadata *category);
    // Defined out of line because MetadatumHandler is still incomplete here; a delete of
    // m_metadatumHandler needs the full type to run its destructor.
    ~GenericMetadataHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    CategorisedMetadata *m_category;
    MetadatumHandler *m_metadatumHandler;
};

// Writes the fields of one entry into the record set beforehand.
class QUORSDK_API MetadatumHandler : public AbstractParserHandler {
public:
    explicit MetadatumHandler(IDigitalBook *book) : AbstractParserHandler(book) {}
    // Call this before each walk: the record is empty at first, and a handler used again would
    // otherwise still point at the previous entry's record.
    void setRecord(const SharedPtr<__Metadatum> &record) { m_record = record; }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;

private:
    SharedPtr<__Metadatum> m_record;
};

// Hands over a new object, so the caller's old metadata survives a failed read.
class QUORSDK_API MetadataCreator : public AbstractCreator {
public:
    explicit MetadataCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // 0 with out set to the new metadata; 4 (out unchanged) when the stream cannot be read.
    virtual int create(SharedPtr<IMetadata> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// Fills the caller's map in place instead of making a new object. A caller that needs all or
// nothing should pass a temporary map and take it over on 0.
class QUORSDK_API CategorisedMetadataCreator : public AbstractCreator {
public:
    explicit CategorisedMetadataCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // 0, or 4; categories read before a failure stay in the map.
    virtual int create(CategoryMap &categories, const SharedPtr<__ISimpleIStream> &stream);
};

}  // namespace quorsdk

#endif

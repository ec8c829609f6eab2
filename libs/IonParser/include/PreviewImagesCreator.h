// Readers of three small entities: a section's preview images, the resource search paths
// and named gradients. Their entries are operations of the creator base.
#ifndef QUORSDK_PREVIEWIMAGESCREATOR_H
#define QUORSDK_PREVIEWIMAGESCREATOR_H

#include <cstdint>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "Gradient.h"
#include "PreviewImages.h"
#include "SharedPtr.h"
#include "StringTable.h"

namespace quorsdk {

// Turns three kinds of Ion entity into book data through parse handlers, with one handler for each
// level of nesting. The creators add no state of their own, and the handlers carry what has been
// read so far. A result of 0 keeps the walk over the current container going, while a non-zero one
// ends it. Single fields can be stored as they arrive, but a search path entry or a gradient stop
// needs several together and waits for handleEnd, because the fields of an Ion struct have no
// fixed order.
class QUORSDK_API PreviewImagesCreator : public AbstractCreator {
public:
    explicit PreviewImagesCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~PreviewImagesCreator() override;
};

class QUORSDK_API ResourcePathCreator : public AbstractCreator {
public:
    explicit ResourcePathCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~ResourcePathCreator() override;
};

class QUORSDK_API GradientCreator : public AbstractCreator {
public:
    explicit GradientCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~GradientCreator() override;
};

// section_name, story_name and orientation as properties; toc, scrubbers and thumbnails
// as lists of resource names.
class QUORSDK_API handler_PreviewImagesStruct : public AbstractParserHandler {
public:
    handler_PreviewImagesStruct(IDigitalBook *book, PreviewImages *target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    ~handler_PreviewImagesStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    // Overrides the generic reading of the base, which would turn the struct into a property
    // value. Returning 0 without stepping in skips it whole, and the walk goes on with the next
    // field.
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleSExp(StreamParser *, SymbolID) override { return 0; }

private:
    // Borrowed: a plain pointer keeps nothing alive, so the target must outlive the handler.
    PreviewImages *m_target;
};

// Keeps the symbols of a list, in order; drops everything else.
class QUORSDK_API handler_ResourceList : public AbstractParserHandler {
public:
    explicit handler_ResourceList(IDigitalBook *book) : AbstractParserHandler(book) {}
    ~handler_ResourceList() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    // Nested lists are skipped, not flattened: [a, [b], c] gives a and c.
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
    // The vector lives in the handler, so copy the names before the handler is destroyed. A list
    // without symbols gives an empty vector.
    const ResourceNameVector &names() const { return m_names; }

private:
    ResourceNameVector m_names;
};

// A resource_path entity: its `entries` list.
class QUORSDK_API handler_ResourcePathRootStruct : public AbstractParserHandler {
public:
    explicit handler_ResourcePathRootStruct(IDigitalBook *book) : AbstractParserHandler(book) {}
    ~handler_ResourcePathRootStruct() override;
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
};

// The middle level, between the root struct and a single entry. It holds no results, since
// finished entries go to the book and not back through the list.
class QUORSDK_API handler_ResourcePathEntryList : public AbstractParserHandler {
public:
    explicit handler_ResourcePathEntryList(IDigitalBook *book) : AbstractParserHandler(book) {}
    ~handler_ResourcePathEntryList() override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
};

// One entry: resource_name and search_path; a complete one is handed to the book.
class QUORSDK_API handler_ResourcePathEntryStruct : public AbstractParserHandler {
public:
    // The name starts at 0 and the path empty, and there is no reset. Use a new handler for each
    // entry, or one that lacks a field would inherit it from the entry before.
    explicit handler_ResourcePathEntryStruct(IDigitalBook *book) : AbstractParserHandler(book), m_name(0) {}
    ~handler_ResourcePathEntryStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
    // Only here is it known whether both fields came, whichever was first.
    int handleEnd(StreamParser *parser) override;

private:
    ImmutableString m_path;
    SymbolID m_name;
};

class QUORSDK_API handler_GradientStruct : public AbstractParserHandler {
public:
    handler_GradientStruct(IDigitalBook *book, const SharedPtr<__GradientDefinition> &target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    ~handler_GradientStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
    int handleEnd(StreamParser *) override { return 0; }

private:
    // A share in the definition, which keeps it alive while the handler exists.
    SharedPtr<__GradientDefinition> m_target;
};

// The stops: each struct is one stop; one whose offset is below the last kept stop's is
// dropped.
class QUORSDK_API handler_GradientStopList : public AbstractParserHandler {
public:
    handler_GradientStopList(IDigitalBook *book, SharedPtr<__GradientDefinition> *target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    ~handler_GradientStopList() override;
    // The order of the list matters, as stops are not sorted. With offsets 0, 0.6, 0.4, 0.6 the
    // third is dropped and the fourth kept, because an equal offset is not below the last. A stop
    // without an offset counts as 1, so later ones under 1 are dropped.
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }

private:
    // Points at the caller's shared pointer and takes no share itself, so that pointer must
    // outlive this handler.
    SharedPtr<__GradientDefinition> *m_target;
};

// One stop: gradient_stop (offset, 1 by default), fill_color (black by default; up to
// 0xFFFFFF opaque) and fill_opacity (1 by default).
class QUORSDK_API handler_GradientStopStruct : public AbstractParserHandler {
public:
    // The defaults hold for one stop only, so each struct needs a new handler.
    explicit handler_GradientStopStruct(IDigitalBook *book)
        : AbstractParserHandler(book), m_offset(1.0), m_opacity(1.0), m_colour(0xFF000000u), m_built(false), m_stop()
    {
    }
    ~handler_GradientStopStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
    int handleEnd(StreamParser *parser) override;
    // The stop, once the struct has ended.
    bool built() const { return m_built; }
    // Check built() first: until then this is the initial value from the constructor, not a stop
    // made of the default offset, colour and opacity.
    const GradientStop &stop() const { return m_stop; }

private:
    double m_offset;
    double m_opacity;
    // Alpha is in the top byte, so the default 0xFF000000 is opaque black. A colour such as
    // 0x00FF00 has a zero there, yet counts as opaque green, not as transparent.
    uint32_t m_colour;
    bool m_built;
    GradientStop m_stop;
};

}  // namespace quorsdk

#endif

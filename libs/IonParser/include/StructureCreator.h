// The creators of storylines and structures, and the handlers that read a structure's
// entity: its fields, content list, text-block references and style events. Creators and
// handlers live on the stack of one create call.
#ifndef QUORSDK_STRUCTURECREATOR_H
#define QUORSDK_STRUCTURECREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "IStructure.h"
#include "Paragraph.h"
#include "SharedPtr.h"

namespace quorsdk {

class IStoryLine;
class __ISimpleIStream;

class QUORSDK_API StoryLineCreator : public AbstractCreator {
public:
    explicit StoryLineCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~StoryLineCreator() override;
    // 0 with the new storyline in out; 4 (logged, out untouched) when the entity cannot be
    // read.
    virtual int create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IStoryLine> &out);
};

class QUORSDK_API StructureCreator : public AbstractCreator {
public:
    explicit StructureCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~StructureCreator() override;
    // 0 with the new structure in out; 4 (logged, out untouched) when the entity cannot be
    // read.
    virtual int create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IStructure> &out);
};

// Reads one structure's struct into the target. With a storyline as plug-in receiver, a
// structure of type `plugin` gives the storyline a plug-in description. Content lists, with
// the structures in them (inline or stored), nest at most kMaxGenericNesting deep on one
// thread; a deeper one fails with kResultNestedTooDeep without being read.
class QUORSDK_API StructureHandler : public AbstractParserHandler {
public:
    StructureHandler(IDigitalBook *book, const SharedPtr<IStructure> &target, const SharedPtr<IStoryLine> &plugins);
    ~StructureHandler() override;
    int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field) override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<IStructure> m_target;
    SharedPtr<IStoryLine> m_plugins;
    ParagraphElementVector m_elements;
    SharedPtr<EventsVector> m_styleEvents;
    // set_parameters structs being read with this handler; their ends are not the
    // structure's.
    int m_nested;
};

class QUORSDK_API StoryLineHandler : public StructureHandler {
public:
    StoryLineHandler(IDigitalBook *book, const SharedPtr<IStoryLine> &storyLine);
    ~StoryLineHandler() override;
};

// The members of a content list: text, ids of other structures and inline structures.
class QUORSDK_API ContentListHandler : public AbstractParserHandler {
public:
    ContentListHandler(IDigitalBook *book, const SharedPtr<IStructure> &parent, const SharedPtr<IStoryLine> &plugins)
        : AbstractParserHandler(book), m_parent(parent), m_plugins(plugins)
    {
    }
    ~ContentListHandler() override;
    int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field) override;
    // A symbol is a structure of the book: 5 when it cannot be loaded, or when it is being
    // loaded already further up (a structure that contains itself).
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }

    int parseChildStructure(StreamParser *parser, const SharedPtr<IStructure> &child);
    void addChild(const SharedPtr<IStructure> &child);
    ParagraphElementVector &getElements() { return m_elements; }

private:
    SharedPtr<IStructure> m_parent;
    SharedPtr<IStoryLine> m_plugins;
    ParagraphElementVector m_elements;
};

// A text-block reference: `name` and `index`.
class QUORSDK_API ContentStructHandler : public AbstractParserHandler {
public:
    explicit ContentStructHandler(IDigitalBook *book) : AbstractParserHandler(book), m_name(0), m_index(0) {}
    ~ContentStructHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    SymbolID getName() const { return m_name; }
    int32_t getIndex() const { return m_index; }

private:
    SymbolID m_name;
    int32_t m_index;
};

class QUORSDK_API StyleEventListHandler : public AbstractParserHandler {
public:
    StyleEventListHandler(IDigitalBook *book, const SharedPtr<EventsVector> &events)
        : AbstractParserHandler(book), m_events(events)
    {
    }
    ~StyleEventListHandler() override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }

private:
    SharedPtr<EventsVector> m_events;
};

class QUORSDK_API StyleEventHandler : public AbstractParserHandler {
public:
    // The event is not owned.
    StyleEventHandler(IDigitalBook *book, EventsData *event) : AbstractParserHandler(book), m_event(event) {}
    ~StyleEventHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleEnd(StreamParser *parser) override;

private:
    EventsData *m_event;
};

}  // namespace quorsdk

#endif

// The creators of sections and component layouts, and the handlers that read their page
// templates.
#ifndef QUORSDK_SECTIONCREATOR_H
#define QUORSDK_SECTIONCREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "PageLayouts.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "StructureCreator.h"

namespace quorsdk {

class DocSection;
class IDocSection;

class QUORSDK_API SectionCreator : public AbstractCreator {
public:
    explicit SectionCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~SectionCreator() override;
    // 0 with the section named and identified by its section_name; 4 with out untouched.
    virtual int create(SharedPtr<IDocSection> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API LayoutsCreator : public AbstractCreator {
public:
    explicit LayoutsCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~LayoutsCreator() override;
    // 0 with the component layout; 4 with out untouched.
    virtual int create(SharedPtr<IComponentLayout> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API SectionParserHandler : public AbstractParserHandler {
public:
    SectionParserHandler(IDigitalBook *book, SharedPtr<DocSection> *section) : AbstractParserHandler(book), m_section(section) {}
    ~SectionParserHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<DocSection> *m_section;
};

class QUORSDK_API ConditionalLayoutsParserHandler : public AbstractParserHandler {
public:
    ConditionalLayoutsParserHandler(IDigitalBook *book, SharedPtr<ComponentLayoutImpl> *layout)
        : AbstractParserHandler(book), m_layout(layout)
    {
    }
    ~ConditionalLayoutsParserHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<ComponentLayoutImpl> *m_layout;
};

// Each struct of a template list into a template, appended to the vector or to the
// component layout; a template that fails is dropped.
class QUORSDK_API ConditionalLayoutsHandler : public AbstractParserHandler {
public:
    ConditionalLayoutsHandler(IDigitalBook *book, ConditionalLayoutVector *templates)
        : AbstractParserHandler(book), m_layout(nullptr), m_templates(templates)
    {
    }
    ConditionalLayoutsHandler(IDigitalBook *book, ComponentLayoutImpl *layout)
        : AbstractParserHandler(book), m_layout(layout), m_templates(nullptr)
    {
    }
    ~ConditionalLayoutsHandler() override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }

private:
    ComponentLayoutImpl *m_layout;
    ConditionalLayoutVector *m_templates;
};

// A template's structure, with its `condition` read into a condition.
class QUORSDK_API LayoutHandler : public StructureHandler {
public:
    LayoutHandler(IDigitalBook *book, const SharedPtr<LayoutImpl> &layout);
    ~LayoutHandler() override;
    int handleSExp(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<LayoutImpl> m_layout;
};

// Symbols into ids; any other value ends the list with 24.
class QUORSDK_API handler_SymbolList : public AbstractParserHandler {
public:
    handler_SymbolList(IDigitalBook *book, Vector<SymbolID> *ids) : AbstractParserHandler(book), m_ids(ids) {}
    ~handler_SymbolList() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;

private:
    Vector<SymbolID> *m_ids;
};

}  // namespace quorsdk

#endif

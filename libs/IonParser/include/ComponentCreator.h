// The creator of components and its handler.
#ifndef QUORSDK_COMPONENTCREATOR_H
#define QUORSDK_COMPONENTCREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

class ComponentImpl;
class IComponent;

class QUORSDK_API ComponentCreator : public AbstractCreator {
public:
    explicit ComponentCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~ComponentCreator() override;
    // 0 with the component (without an id); 4 with out untouched.
    virtual int create(SharedPtr<IComponent> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// Struct fields of set_parameters are parameters, each read into the storyline of its key;
// every other field is a property of the component.
class QUORSDK_API ComponentParserHandler : public AbstractParserHandler {
public:
    // Creates the component when the pointer is empty.
    ComponentParserHandler(IDigitalBook *book, SharedPtr<ComponentImpl> *component);
    ~ComponentParserHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<ComponentImpl> *m_component;
    bool m_inParameters;
};

}  // namespace quorsdk

#endif

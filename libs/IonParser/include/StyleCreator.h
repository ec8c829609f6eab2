// The style creator: a named style, or a group of named styles, read into property lists
// and registered with the book content under their `style_name`.
#ifndef QUORSDK_STYLECREATOR_H
#define QUORSDK_STYLECREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "PropertyList.h"
#include "SimpleIStream.h"

namespace quorsdk {

// One style struct. At its end the style needs a symbol `style_name` (else 42); its
// parent styles are merged in without replacing its own values, and it is registered.
class QUORSDK_API handler_StyleStruct : public AbstractParserHandler {
public:
    explicit handler_StyleStruct(IDigitalBook *book);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleSExp(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;
    const SharedPtr<__PropertyList> &style() const { return m_style; }

private:
    SharedPtr<__PropertyList> m_style;
};

// A style group: each struct field is a style, lists are read element by element.
class QUORSDK_API handler_StyleGroupStruct : public AbstractParserHandler {
public:
    explicit handler_StyleGroupStruct(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleValue(StreamParser *, SymbolID, PropertyValue) override { return 0; }
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleSExp(StreamParser *, SymbolID) override { return 0; }
    int handleEnd(StreamParser *) override { return 0; }
};

class QUORSDK_API StyleCreator : public AbstractCreator {
public:
    explicit StyleCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // 0, or 4 when the stream holds no value or a style fails; styles registered before
    // a failure stay.
    virtual int create(const SharedPtr<__ISimpleIStream> &stream);
    virtual int createStyleGroup(const SharedPtr<__ISimpleIStream> &stream);

private:
    int run(const SharedPtr<__ISimpleIStream> &stream, AbstractParserHandler &handler);
};

}  // namespace quorsdk

#endif

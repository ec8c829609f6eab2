// The font creator: a `font` entity read into an embedded-font record, the font's data
// opened from the book's storage.
#ifndef QUORSDK_FONTCREATOR_H
#define QUORSDK_FONTCREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "EmbeddedFont.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

class QUORSDK_API FontCreator : public AbstractCreator {
public:
    explicit FontCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~FontCreator() override;
    // 0 with the new record (also when the font's data cannot be opened: its data is then
    // empty and an error is logged); 4 (out untouched) when the stream cannot be parsed.
    virtual int create(SharedPtr<EmbeddedFontRecord> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// The font's struct; fields of nested structs count as the font's own.
class QUORSDK_API handler_EmbeddedFontStruct : public AbstractParserHandler {
public:
    handler_EmbeddedFontStruct(IDigitalBook *book, const SharedPtr<EmbeddedFontRecord> &target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    ~handler_EmbeddedFontStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }
    // Lists and S-expressions say nothing about the font.
    int handleList(StreamParser *, SymbolID) override { return 0; }
    int handleSExp(StreamParser *, SymbolID) override { return 0; }

private:
    void setLocation(StreamParser *parser, const PropertyValue &value);

    SharedPtr<EmbeddedFontRecord> m_target;
};

}  // namespace quorsdk

#endif

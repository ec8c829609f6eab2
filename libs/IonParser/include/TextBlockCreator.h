// The creator of text blocks: a book's pool of strings (a `content` entity). Every string in
// the entity's struct, directly or in lists at any depth, becomes the block's next string.
#ifndef QUORSDK_TEXTBLOCKCREATOR_H
#define QUORSDK_TEXTBLOCKCREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "Paragraph.h"
#include "SharedPtr.h"

namespace quorsdk {

class __ISimpleIStream;

class QUORSDK_API TextBlockCreator : public AbstractCreator {
public:
    explicit TextBlockCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~TextBlockCreator() override;
    // 0 with the new block in out; 4 (logged, out untouched) when the entity cannot be read.
    virtual int create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<__TextBlock> &out);
};

class QUORSDK_API TextBlockHandler : public AbstractParserHandler {
public:
    // The block is filled in place and not owned.
    TextBlockHandler(IDigitalBook *book, SharedPtr<__TextBlock> *block) : AbstractParserHandler(book), m_block(block) {}
    ~TextBlockHandler() override;
    int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field) override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<__TextBlock> *m_block;
};

}  // namespace quorsdk

#endif

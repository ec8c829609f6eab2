// The creator of a section's metadata from its section_metadata entity.
#ifndef QUORSDK_SECTIONMETADATACREATOR_H
#define QUORSDK_SECTIONMETADATACREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SharedPtr.h"

namespace quorsdk {

class SectionMetadata;

class QUORSDK_API SectionMetadataCreator : public AbstractCreator {
public:
    explicit SectionMetadataCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~SectionMetadataCreator() override;
};

// Strings are kept as blobs of their bytes; every other value is stored as it comes.
class QUORSDK_API handler_SectionMetadataStruct : public AbstractParserHandler {
public:
    handler_SectionMetadataStruct(IDigitalBook *book, const SharedPtr<SectionMetadata> &metadata)
        : AbstractParserHandler(book), m_metadata(metadata)
    {
    }
    ~handler_SectionMetadataStruct() override;
    int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field) override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<SectionMetadata> m_metadata;
};

}  // namespace quorsdk

#endif

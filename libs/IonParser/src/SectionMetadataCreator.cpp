/*
 * Reads a section's metadata struct into a SectionMetadata object. The object is made for the
 * given section id, and a handler stores the fields of the stream's first value in it as
 * properties. Strings take a path of their own and become blobs.
 */
#include "SectionMetadataCreator.h"

#include "SectionMetadata.h"
#include "StreamParser.h"
#include "VersionInfo.h"

namespace quorsdk {

SectionMetadataCreator::~SectionMetadataCreator() {}

handler_SectionMetadataStruct::~handler_SectionMetadataStruct() {}

int handler_SectionMetadataStruct::handleStringValue(StreamParser *parser, IStringTable *, SymbolID field)
{
    if (!parser) return IERR_INVALID_ARG;
    // The text comes straight from the parser and the string table stays unused, so the property
    // holds the bytes with their length, not a string id.
    ION_STRING text;
    iERR err = parser->readString(text);
    if (err) return err;
    return handleValue(parser, field, PropertyValue::makeBlob(text.value, text.length));
}

int handler_SectionMetadataStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    m_metadata->setProperty(field, value);
    return 0;
}

int handler_SectionMetadataStruct::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        m_metadata->setVersionInfoResult(parseVersionInfo(m_book, kSym_section_metadata, parser));
        return 0;
    }
    return AbstractParserHandler::handleStruct(parser, field);
}

int AbstractCreator::parseSectionMetadata(SymbolID sectionId, SharedPtr<ISectionMetadata> &out,
                                          const SharedPtr<__ISimpleIStream> &stream)
{
    StreamParser parser(m_book, stream);
    SharedPtr<SectionMetadata> metadata(new SectionMetadata(m_book, sectionId));
    handler_SectionMetadataStruct handler(m_book, metadata);
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    if (rc != 0) {
        parser.nextStream();
        return 4;
    }
    // Assigned only after a full walk, so a failure leaves the caller's pointer alone.
    out = metadata;
    return 0;
}

}  // namespace quorsdk

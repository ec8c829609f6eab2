// Test helpers: a schema text parsed into an entity table, and readers of stored values.
#ifndef QUORSDK_TESTS_SCHEMATESTSUPPORT_H
#define QUORSDK_TESTS_SCHEMATESTSUPPORT_H

#include <string>
#include <vector>

#include "IonParser.h"
#include "SchemaParser.h"

namespace validator_test {

// The driver's result of walking the text with the top schema handler.
inline int parseSchema(const std::string &text, quorsdk::SchemaEntityTable &table)
{
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
    ionutil::IonMemoryOwner owner;
    memoryutil::SharedPtr<ionutil::IonParser> parser;
    int result = ionutil::IonParser::create(parser, stream, &owner, nullptr, true);
    if (result != 0) return result;
    quorsdk::SDLParserHandler handler(&table);
    result = parser->parse(&handler);
    parser.reset();
    return result;
}

// A schema text with the given element structs in a document type.
inline std::string schemaWith(const std::string &elements)
{
    return "CONT Package::{name:\"p\", major_version:1, minor_version:0, entries:[type::{name:Document, "
           "nullable:false, base:list, elements:[" +
           elements + "]}]}";
}

inline std::string blobText(const quorsdk::PropertyValue &value)
{
    int32_t length = -1;
    const unsigned char *data = value.getBlobData(&length);
    if (!data || length < 0) return "<not a blob>";
    return std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
}

inline std::vector<std::string> blobTexts(const quorsdk::PropertyValue &value)
{
    std::vector<std::string> texts;
    quorsdk::PropertyVector values;
    if (!value.copyPropertyVector(values)) return {"<not a vector>"};
    for (const auto &v : values) texts.push_back(blobText(v));
    return texts;
}

}  // namespace validator_test

#endif

// The container schema language: handlers of the Ion parser driver that read a schema text
// into the entity table, one property map (occurrence bounds, inline type facts) for every
// type annotation that an element of the document type names.
#ifndef QUORSDK_SCHEMAPARSER_H
#define QUORSDK_SCHEMAPARSER_H

#include <map>
#include <string>
#include <vector>

#include "IonParser.h"
#include "PropertyValue.h"
#include "SDKExport.h"

namespace quorsdk {

// Field name -> value. The first value stored under a key is kept.
typedef std::map<std::string, PropertyValue> SchemaPropertyMap;
// Type annotation text ("" for an element without one) -> its properties.
typedef std::map<std::string, SchemaPropertyMap> SchemaEntityTable;

// The value stored for a max_occurs of unbounded.
const int32_t kSchemaUnbounded = 2147483647;

// Top level: descends into every struct and list; the list named elements goes to the
// element-list handler. Containers nested deeper than kMaxDepth give IERR_INVALID_STATE.
class QUORSDK_API SDLParserHandler : public ionutil::ParserHandler {
public:
    static const int kMaxDepth = 64;

    explicit SDLParserHandler(SchemaEntityTable *entities) : m_entities(entities), m_depth(0) {}
    int handleStruct(ionutil::IonParser *parser, int fieldId, std::string fieldName) override;
    int handleList(ionutil::IonParser *parser, int fieldId, std::string fieldName) override;
    int finished(ionutil::IonParser *parser) override;

private:
    int descend(ionutil::IonParser *parser);

    SchemaEntityTable *m_entities;
    int m_depth;
};

// The elements list: each struct is one element, entered in the table under its annotation
// (an annotation seen before gets the new element's properties, with a warning).
class QUORSDK_API ElementListHandler : public ionutil::ParserHandler {
public:
    explicit ElementListHandler(SchemaEntityTable *entities) : m_entities(entities) {}
    int handleStruct(ionutil::IonParser *parser, int fieldId, std::string fieldName) override;

private:
    SchemaEntityTable *m_entities;
};

// One element struct: its annotation, occurrence bounds and inline type.
class QUORSDK_API ElementHandler : public ionutil::ParserHandler {
public:
    using ionutil::ParserHandler::handle;
    ElementHandler() {}
    int handle(ionutil::IonParser *parser, int fieldId, long long value, std::string fieldName) override;
    int handleSymbol(ionutil::IonParser *parser, int fieldId, int symbolId, std::string symbolText,
                     std::string fieldName) override;
    int handleStruct(ionutil::IonParser *parser, int fieldId, std::string fieldName) override;

    const std::string &getAnnotation() const { return m_annotation; }
    const SchemaPropertyMap &getProperties() const { return m_properties; }

private:
    std::string m_annotation;
    SchemaPropertyMap m_properties;
};

// An inline type struct: symbol fields as blobs of their text, the values list as a vector.
class QUORSDK_API ElementTypeHandler : public ionutil::ParserHandler {
public:
    explicit ElementTypeHandler(SchemaPropertyMap *properties) : m_properties(properties) {}
    int handleSymbol(ionutil::IonParser *parser, int fieldId, int symbolId, std::string symbolText,
                     std::string fieldName) override;
    int handleList(ionutil::IonParser *parser, int fieldId, std::string fieldName) override;

private:
    SchemaPropertyMap *m_properties;
};

// A values list: each symbol's text as a blob, in order; other values are ignored.
class QUORSDK_API ValueListHandler : public ionutil::ParserHandler {
public:
    explicit ValueListHandler(PropertyVector *values) : m_values(values) {}
    int handleSymbol(ionutil::IonParser *parser, int fieldId, int symbolId, std::string symbolText,
                     std::string fieldName) override;

private:
    PropertyVector *m_values;
};

}  // namespace quorsdk

#endif

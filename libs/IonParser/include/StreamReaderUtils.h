// Generic reading of Ion containers into property values, the default behaviour of the
// handlers' container operations: structs become numbers with units, keep-together counts
// or property lists; lists become vectors (float lists side flags); S-expressions become
// conditions (under `condition`) or parameter references. Also the helpers that style
// handlers share: merging named styles, storing style properties, reading position values.
#ifndef QUORSDK_STREAMREADERUTILS_H
#define QUORSDK_STREAMREADERUTILS_H

#include <cstdint>

#include "AbstractParserHandler.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "SDKExport.h"
#include "SharedPtr.h"

namespace quorsdk {

class IDigitalBook;
struct PositionValue;
class StreamParser;

// Result codes of the generic reading.
enum {
    kResultNestedTooDeep = 4,  // the entity cannot be parsed
    kResultNoVector = 5,
    kResultNoPropertyList = 8,
    kResultKeepTogetherField = 14,
    kResultBadPosition = 22,
    kResultNotASymbol = 24,
};

// A struct read generically: numeric (value and unit only) or a property list.
class QUORSDK_API handler_ArbitraryIonStruct : public AbstractParserHandler {
public:
    explicit handler_ArbitraryIonStruct(IDigitalBook *book);
    ~handler_ArbitraryIonStruct() override;

    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    // A condition under `condition`; a condition that cannot be parsed is logged and left
    // out, the struct's other fields are still read.
    int handleSExp(StreamParser *parser, SymbolID field) override;

    // The struct's value: the property list (with value and unit added) when a field other
    // than value and unit came, else the number of value and unit.
    PropertyValue result();

private:
    SharedPtr<__PropertyList> m_list;
    int32_t m_integer;
    double m_double;
    bool m_isDouble;
    SymbolID m_unit;
};

// The counts of a keep_together struct, first in bits 0-3 and last in bits 4-7.
class QUORSDK_API handler_KeepTogetherIonStruct : public AbstractParserHandler {
public:
    handler_KeepTogetherIonStruct() : m_packed(0) {}
    // first and last (clamped to 0..15); any other field: 14.
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    uint32_t packed() const { return m_packed; }

private:
    uint32_t m_packed;
};

namespace StreamReaderUtils {

// The most structs, lists and condition S-expressions that the generic reading follows inside
// one another; a deeper value fails with kResultNestedTooDeep instead of recursing further.
constexpr int kMaxGenericNesting = 256;

// One more level of the generic reading on this thread (parsers belong to one thread) while
// it lives; not entered, and nothing counted, at the limit.
class QUORSDK_API NestingLevel {
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

// Appends each value of a list to the vector; nested lists become nested vectors.
class QUORSDK_API handler_ArbitraryIonList : public AbstractParserHandler {
public:
    handler_ArbitraryIonList(IDigitalBook *book, PropertyVector *target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    PropertyVector *m_target;
};

// A parameter reference: kind keywords (asSymbol ... asStructure) set the kind of the names
// after them; the last name wins. A value that is not a symbol: 24.
class QUORSDK_API ParameterHandler : public AbstractParserHandler {
public:
    explicit ParameterHandler(IDigitalBook *book = nullptr)
        : AbstractParserHandler(book), m_kind(kParamSymbol)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    const PropertyValue &result() const { return m_result; }

private:
    PropertyValue m_result;
    uint32_t m_kind;
};

// Reads the struct the parser stands on (stepping in and out) into one value; 0 or the
// first failure (the reader then stands after the struct, unless stepping in failed);
// kResultNestedTooDeep, without stepping in, beyond kMaxGenericNesting levels.
QUORSDK_API int readStruct(IDigitalBook *book, StreamParser *parser, SymbolID field, PropertyValue &out);
// Reads the list (stepping in and out itself when asked) and passes the value to the
// handler's handleValue under the field; a float list gives its side flags.
QUORSDK_API int readList(AbstractParserHandler *handler, StreamParser *parser, SymbolID field, bool stepIn);
// Side flags of a float list (the parser inside it) to the handler under `float`; 0.
QUORSDK_API int readFloatList(AbstractParserHandler *handler, StreamParser *parser);
// A condition under `condition`, else a parameter reference, to the handler's handleValue.
QUORSDK_API int handleGenericSExp(AbstractParserHandler *handler, StreamParser *parser, SymbolID field);
// Merges the styles named by `style` (or `parent_style`) into the list without replacing
// what it has; a style already being merged on this thread (a reference cycle) is skipped.
// 8 without a list, else 0.
QUORSDK_API int applyStyleReferences(const SharedPtr<__PropertyList> &list, bool useParentStyle);
// Stores one property; `float` symbols and `render` become integers. 0.
QUORSDK_API int setStyleProperty(StreamParser *parser, SymbolID field, const PropertyValue &value,
                                 __PropertyList *list);
// An offset or length value as a position value: 0, or 22 for a struct without the pair.
QUORSDK_API int readPositionValue(const PropertyValue &value, PositionValue &out, bool allowExtent);

}  // namespace StreamReaderUtils
}  // namespace quorsdk

#endif

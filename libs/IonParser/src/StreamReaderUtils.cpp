/*
 * Turns generic Ion structs, lists and s-expressions into property values and positions. The read
 * functions step into a container, let a small handler collect its contents and return the result
 * through an output argument or the calling handler's handleValue. Structs of value and unit
 * become numbers with a unit code, while structs with other fields become property lists. Nested
 * structs and lists share a per-thread depth count, which stops input that nests too deeply. The
 * style functions store fields in a property list and later merge the styles it names.
 */
#include "StreamReaderUtils.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Condition.h"
#include "ConditionHandler.h"
#include "IDigitalBook.h"
#include "LoadingGuard.h"
#include "Position.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "ion_reader.h"

namespace quorsdk {

namespace {

// The largest number that fits into four bits, the room each count has in the packed value.
const int32_t kMaxKeepTogether = 15;

// Unit code and factor of a `unit` symbol.
struct UnitRule {
    int code;
    double factor;  // 0: no conversion
};

UnitRule unitRule(SymbolID unit)
{
    switch (unit) {
    case kSym_percent: return {kUnitPercent, 0};
    case kSym_em: return {kUnitEm, 0};
    case kSym_rem: return {kUnitRem, 0};
    case kSym_ex: return {kUnitEx, 0};
    case kSym_ch: return {kUnitCh, 0};
    case kSym_lh: return {kUnitLh, 0};
    case kSym_gridlines: return {kUnitGridlines, 0};
    case kSym_vw: return {kUnitVw, 0};
    case kSym_vh: return {kUnitVh, 0};
    case kSym_vmin: return {kUnitVMin, 0};
    case kSym_vmax: return {kUnitVMax, 0};
    // Pixels carry no unit code and stay plain numbers.
    case kSym_px: return {kUnitNone, 0};
    // One cm gives 0.3937 * 72, about 28.35 points. The caller only tests whether the factor is 0;
    // the multiplying is done by convert.
    case kSym_cm: return {kUnitPoint, 0.39370078740157477 * 72.0};
    case kSym_mm: return {kUnitPoint, 0.03937007874015748 * 72.0};
    case kSym_in: return {kUnitPoint, 72.0};
    // Points end up here, and so do unknown units, which are taken as points.
    default: return {kUnitPoint, 0};
    }
}

// cm and mm are multiplied in two steps, as inches then points.
double convert(double value, SymbolID unit)
{
    switch (unit) {
    case kSym_cm: return value * 0.39370078740157477 * 72.0;
    case kSym_mm: return value * 0.03937007874015748 * 72.0;
    case kSym_in: return value * 72.0;
    default: return value;
    }
}

// Converting a double outside the int range is undefined in C++, so NaN and both ends are handled
// before the cast. The cast cuts toward zero: 28.9 gives 28 and -28.9 gives -28.
int32_t truncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A style reached again while it is being merged (a reference cycle) is skipped.
void applyStyleOnce(__PropertyList *list, SymbolID styleId)
{
    if (styleId == 0) return;
    LoadingGuard guard(LoadingGuard::kStyle, styleId);
    if (guard.entered()) list->applyStyle(styleId);
}

// Collects the symbols of a float list.
class SymbolListHandler : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        if (!value.isSymbol()) return 0;
        switch (value.getPayload()) {
        case kSym_left: flags |= 1; break;
        case kSym_right: flags |= 2; break;
        case kSym_top: flags |= 16; break;
        case kSym_bottom: flags |= 32; break;
        case kSym_center: center = true; break;
        default: break;
        }
        return 0;
    }
    // Center is settled last, since it fills only an axis that no side has claimed. For center
    // with top, flags is 16: the horizontal axis is free and adds 4, the vertical one is taken,
    // giving 20. Center alone gives 4 + 64 = 68.
    int32_t result() const
    {
        int32_t out = flags;
        if (center) {
            if (!(flags & 3)) out |= 4;
            if (!(flags & 48)) out |= 64;
        }
        return out;
    }
    int32_t flags = 0;
    bool center = false;
};

// Gives a single symbol the same bits as a list holding just that symbol, so both forms of the
// property read alike.
int32_t floatFlag(SymbolID side)
{
    switch (side) {
    case kSym_left: return 1;
    case kSym_right: return 2;
    case kSym_top: return 16;
    case kSym_bottom: return 32;
    case kSym_center: return 68;
    default: return 0;
    }
}

int32_t memberInt(const SharedPtr<__PropertyList> &list, SymbolID id)
{
    return list->getProperty(id).getInt();
}

}  // namespace

// ---- handler_ArbitraryIonStruct

handler_ArbitraryIonStruct::handler_ArbitraryIonStruct(IDigitalBook *book)
    : AbstractParserHandler(book), m_integer(0), m_double(0.0), m_isDouble(true), m_unit(kSym_pt)
{
}

handler_ArbitraryIonStruct::~handler_ArbitraryIonStruct() {}

int handler_ArbitraryIonStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_unit) {
        m_unit = value.getPayload();
        return 0;
    }
    if (field == kSym_value) {
        // Integers and other numbers are kept apart, so that a whole number can come out as an
        // integer again. The flag names the member that counts, and a repeated value field
        // replaces the earlier one.
        if (value.getType() == kInt) {
            m_integer = value.getInt();
            m_isDouble = false;
        } else {
            m_double = value.getFloat();
            m_isDouble = true;
        }
        return 0;
    }
    // The first field other than unit and value creates the list, and its presence makes the
    // result a property list instead of a number.
    if (!m_list) {
        m_list = __PropertyList::create(m_book);
        if (!m_list) return 17;
    }
    m_list->setProperty(field, value, true);
    return 0;
}

int handler_ArbitraryIonStruct::handleStruct(StreamParser *parser, SymbolID field)
{
    return AbstractParserHandler::handleStruct(parser, field);
}

int handler_ArbitraryIonStruct::handleSExp(StreamParser *parser, SymbolID field)
{
    if (field != kSym_condition) return AbstractParserHandler::handleSExp(parser, field);
    Condition *condition = new Condition();
    if (!condition) return 17;
    ConditionHandler handler(m_book, condition);
    if (parser->parseContainer(&handler) != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse the condition");
        delete condition;
        // A broken condition is left out and the struct goes on, whereas handleGenericSExp returns
        // the error.
        return 0;
    }
    // Stored like an ordinary field, so a struct with a condition becomes a property list.
    return handleValue(parser, kSym_condition, PropertyValue::makeCondition(condition));
}

PropertyValue handler_ArbitraryIonStruct::result()
{
    if (m_list) {
        // In a list the number and unit are stored as they were read, without conversion. A zero
        // value and the default unit pt are left out, so their absence stands for them.
        bool zero = m_isDouble ? m_double == 0.0 : m_integer == 0;
        if (!zero)
            m_list->setProperty(kSym_value,
                                PropertyValue::fromDouble(m_isDouble ? m_double : static_cast<double>(m_integer),
                                                          kUnitNone),
                                true);
        if (m_unit != kSym_pt) m_list->setProperty(kSym_unit, PropertyValue::initSymbol(m_unit), true);
        return PropertyValue::makePropertyList(m_list);
    }
    // A bare number is converted here. An integer 1 with cm becomes 28.35 and is cut to 28 points;
    // a double 1.0 keeps its fraction, and 2.5 with em stays 2.5 with the em code.
    UnitRule rule = unitRule(m_unit);
    if (!m_isDouble) {
        if (rule.factor == 0) return PropertyValue::setInteger(m_integer, rule.code);
        return PropertyValue::setInteger(truncateToInt(convert(m_integer, m_unit)), rule.code);
    }
    return PropertyValue::fromDouble(convert(m_double, m_unit), rule.code);
}

// ---- handler_KeepTogetherIonStruct

int handler_KeepTogetherIonStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // A field other than these two ends the walk with an error.
    if (field != kSym_first && field != kSym_last) return kResultKeepTogetherField;
    int32_t count = value.getInt();
    if (count < 0) count = 0;
    if (count > kMaxKeepTogether) count = kMaxKeepTogether;
    int shift = field == kSym_first ? 0 : 4;
    // First goes into the low four bits and last into the next four, each cleared before it is
    // set, so a repeated field replaces the old count. Starting from 0, a first of 2 and a last of
    // 20, capped at 15, give 2 + 15 * 16 = 242.
    m_packed = (m_packed & ~(0xFu << shift)) | (static_cast<uint32_t>(count) << shift);
    return 0;
}

namespace StreamReaderUtils {

namespace {
// Counts the levels open on this thread across readStruct and handleList, so structs and lists
// nested in each other add up.
thread_local int t_nesting = 0;
}  // namespace

// Callers must ask entered() before going deeper. A level that was refused did not raise the
// count, so the destructor must not lower it.
NestingLevel::NestingLevel() : m_entered(t_nesting < kMaxGenericNesting)
{
    if (m_entered) ++t_nesting;
}

NestingLevel::~NestingLevel()
{
    if (m_entered) --t_nesting;
}

// ---- handler_ArbitraryIonList

int handler_ArbitraryIonList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (!m_target) return kResultNoVector;
    try {
        // A failed allocation becomes a code, so it ends the walk in the same way as other errors.
        m_target->push_back(value);
    } catch (const std::bad_alloc &) {
        return 17;
    }
    return 0;
}

int handler_ArbitraryIonList::handleStruct(StreamParser *parser, SymbolID field)
{
    return AbstractParserHandler::handleStruct(parser, field);
}

int handler_ArbitraryIonList::handleList(StreamParser *parser, SymbolID field)
{
    PropertyValue nested = PropertyValue::makeVector(PropertyVector());
    // The pointer reaches into the nested value, so the inner walk fills it in place. It joins the
    // outer list only once complete.
    PropertyVector *values = nullptr;
    if (!nested.getPropertyVector(&values) || !values) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to get property value list. Error code : %d\r", kLogError,
               kResultNoVector);
        return kResultNoVector;
    }
    NestingLevel level;
    if (!level.entered()) return kResultNestedTooDeep;
    handler_ArbitraryIonList items(m_book, values);
    int rc = parser->parseContainer(&items);
    if (rc != 0) return rc;
    return handleValue(parser, field, nested);
}

// ---- ParameterHandler

int ParameterHandler::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (!value.isSymbol()) return kResultNotASymbol;
    SymbolID id = value.getPayload();
    switch (id) {
    case kSym_asSymbol: m_kind = kParamSymbol; break;
    case kSym_asString: m_kind = kParamString; break;
    case kSym_asNumber: m_kind = kParamNumber; break;
    case kSym_asList: m_kind = kParamVector; break;
    case kSym_asStructure: m_kind = kParamPropertyList; break;
    // The identifier takes the kind seen so far, so a kind symbol works only when it stands before
    // it: asNumber followed by a name gives that name's id as a number parameter. A later
    // identifier replaces an earlier one.
    default: m_result = PropertyValue::fromPayload(id, m_kind); break;
    }
    return 0;
}

// ---- functions

int readStruct(IDigitalBook *book, StreamParser *parser, SymbolID field, PropertyValue &out)
{
    ION_READER *reader = parser ? parser->getReader() : nullptr;
    if (!reader) return IERR_INVALID_ARG;
    if (!book) book = parser->getBook();
    // The level lasts until the function returns, so it also covers the structs and lists read
    // inside this one.
    NestingLevel level;
    if (!level.entered()) return kResultNestedTooDeep;
    iERR err = ion_reader_step_in(reader);
    if (err) return err;

    PropertyValue value;
    // This struct packs two counts into one integer, so it needs its own handler.
    if (field == kSym_keep_together) {
        handler_KeepTogetherIonStruct handler;
        int rc = parser->parseValues(&handler);
        if (rc != 0) {
            // Steps out before returning, so the enclosing walk finds the reader at its own level.
            ion_reader_step_out(reader);
            return rc;
        }
        value = PropertyValue::setInteger(static_cast<int32_t>(handler.packed()), kUnitNone);
    } else {
        handler_ArbitraryIonStruct handler(book);
        int rc = parser->parseValues(&handler);
        if (rc != 0) {
            ion_reader_step_out(reader);
            return rc;
        }
        value = handler.result();
    }
    out = value;
    return ion_reader_step_out(reader);
}

// Pass stepIn as false when the reader already stands inside the list; the caller then does the
// stepping out as well.
int readList(AbstractParserHandler *handler, StreamParser *parser, SymbolID field, bool stepIn)
{
    ION_READER *reader = parser ? parser->getReader() : nullptr;
    if (!reader || !handler) return IERR_INVALID_ARG;
    if (stepIn) {
        iERR err = ion_reader_step_in(reader);
        if (err) return err;
    }
    int rc;
    if (field == kSym_float) {
        rc = readFloatList(handler, parser);
    } else {
        PropertyValue vector = PropertyValue::makeVector(PropertyVector());
        PropertyVector *values = nullptr;
        if (!vector.getPropertyVector(&values) || !values) {
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to get property value list. Error code : %d\r", kLogError,
                   kResultNoVector);
            rc = kResultNoVector;
        } else {
            handler_ArbitraryIonList items(handler->getBook(), values);
            rc = parser->parseValues(&items);
            // The handler receives the whole vector as one value, and only if each element was
            // read.
            if (rc == 0) rc = handler->handleValue(parser, field, vector);
        }
    }
    if (!stepIn) return rc;
    if (rc != 0) {
        ion_reader_step_out(reader);
        return rc;
    }
    return ion_reader_step_out(reader);
}

int readFloatList(AbstractParserHandler *handler, StreamParser *parser)
{
    SymbolListHandler symbols;
    // Codes from the walk and from the handler are dropped: the symbols found before a failure
    // still make up the value.
    parser->parseValues(&symbols);
    if (handler) handler->handleValue(parser, kSym_float, PropertyValue::setInteger(symbols.result(), kUnitNone));
    return 0;
}

int handleGenericSExp(AbstractParserHandler *handler, StreamParser *parser, SymbolID field)
{
    if (!handler || !parser) return IERR_INVALID_ARG;
    if (field == kSym_condition) {
        Condition *condition = new Condition();
        if (!condition) return 17;
        ConditionHandler conditionHandler(handler->getBook(), condition);
        int rc = parser->parseContainer(&conditionHandler);
        if (rc != 0) {
            // The condition belongs to this function until makeCondition takes the pointer, so it
            // is deleted only on this path.
            delete condition;
            sdkLog(0, __FILE__, __LINE__,
                   "%s:Failed to parse the condition for handleGenericSExp (Error Code:%d)\r", kLogError, rc);
            return rc;
        }
        return handler->handleValue(parser, kSym_condition, PropertyValue::makeCondition(condition));
    }
    ParameterHandler parameter(handler->getBook());
    int rc = parser->parseContainer(&parameter);
    if (rc != 0) return rc;
    // An s-expression that is not a condition is read as a parameter and stored under the field's
    // own name.
    return handler->handleValue(parser, field, parameter.result());
}

int applyStyleReferences(const SharedPtr<__PropertyList> &list, bool useParentStyle)
{
    if (!list) return kResultNoPropertyList;
    PropertyValue named = list->getProperty(useParentStyle ? kSym_parent_style : kSym_style);
    if (named.isPropertyVector()) {
        PropertyVector styles;
        // Works on a copy, because applyStyle changes the list that holds the vector. The styles
        // are applied in the order in which they are named.
        named.copyPropertyVector(styles);
        for (const PropertyValue &style : styles) applyStyleOnce(list.get(), style.getPayload());
    } else if (named.isSymbol()) {
        applyStyleOnce(list.get(), named.getPayload());
    }
    return 0;
}

int setStyleProperty(StreamParser *, SymbolID field, const PropertyValue &value, __PropertyList *list)
{
    if (!list) return 0;
    // Only a single symbol is turned into flags here; a float list arrives as an integer from
    // readFloatList and is stored unchanged.
    if (field == kSym_float && value.isSymbol()) {
        list->setProperty(field, PropertyValue::setInteger(floatFlag(value.getPayload()), kUnitNone), true);
    } else if (field == kSym_render) {
        // Stored as 1 for inline and 0 for the rest.
        list->setProperty(field, PropertyValue::setInteger(value.getPayload() == kSym_inline ? 1 : 0, kUnitNone),
                          true);
    } else {
        list->setProperty(field, value, true);
    }
    return 0;
}

// Accepts a property list with two members, a blob, or a plain number as an offset. A list without
// a usable pair is refused before the output is touched.
int readPositionValue(const PropertyValue &value, PositionValue &out, bool allowExtent)
{
    if (value.isPropertyList()) {
        SharedPtr<__PropertyList> list = value.getPropertyList();
        if (!list) return kResultBadPosition;
        SymbolID a, b;
        // Left and top win when both pairs are present; width and height count only if the caller
        // allows them.
        if (list->hasProperty(kSym_left, false) && list->hasProperty(kSym_top, false)) {
            a = kSym_left;
            b = kSym_top;
        } else if (allowExtent && list->hasProperty(kSym_width, false) && list->hasProperty(kSym_height, false)) {
            a = kSym_width;
            b = kSym_height;
        } else {
            return kResultBadPosition;
        }
        out.kind = PositionValue::kPair;
        // The words keep the order of the pair: left 10 and top 20 give 10, then 20. The cast
        // keeps the bits of a negative number, so -1 is stored as 0xFFFFFFFF.
        out.tagged.setWords(static_cast<uint32_t>(memberInt(list, a)), static_cast<uint32_t>(memberInt(list, b)));
        return 0;
    }
    if (value.isBlob()) {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        out.kind = PositionValue::kFromBytes;
        // A missing buffer or a length below 1 is stored as zero bytes.
        out.tagged.assignBytes(bytes, bytes && length > 0 ? static_cast<uint32_t>(length) : 0);
        return 0;
    }
    out.kind = PositionValue::kOffset;
    out.tagged.setWord(static_cast<uint32_t>(value.getInt()));
    return 0;
}

}  // namespace StreamReaderUtils
}  // namespace quorsdk

// The SDK's tagged property value: a type word and a 32-bit payload. Plain values (strings by
// string-table id, symbols, booleans, numbers and integers with a unit, references to other
// properties) live in the payload; complex values (vector, property list, condition,
// timestamp, blob) keep their data in an IComplexData object that all copies share.
#ifndef QUORSDK_PROPERTYVALUE_H
#define QUORSDK_PROPERTYVALUE_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "UlxSymbols.h"
#include "ion_types.h"

namespace quorsdk {

class ICondition;
class __PropertyList;
class PropertyValue;

enum PropertyValueType : uint32_t {
    kUnset = 1,
    kString = 2,
    kSymbol = 5,
    kBool = 6,
    kFloat = 256,
    kFloatPoint = 257,
    kFloatPercent = 258,
    kFloatEm = 259,
    kFloatEx = 260,
    kFloatLh = 261,
    kFloatGridlines = 262,
    kFloatRem = 263,
    kFloatCh = 264,
    kFloatVw = 265,
    kFloatVh = 266,
    kFloatVMin = 267,
    kFloatVMax = 268,
    kParam = 512,
    kParamSymbol = 513,
    kParamString = 514,
    kParamNumber = 515,
    kParamVector = 516,
    kParamPropertyList = 517,
    kInt = 1024,
    kIntPoint = 1025,
    kIntPercent = 1026,
    kIntEm = 1027,
    kIntEx = 1028,
    kIntLh = 1029,
    kIntGridlines = 1030,
    kIntRem = 1031,
    kIntCh = 1032,
    kIntVw = 1033,
    kIntVh = 1034,
    kIntVMin = 1035,
    kIntVMax = 1036,
    kPropertyVector = 2048,
    kPropertyList = 2049,
    kCondition = 2050,
    kTimestamp = 2051,
    kBlob = 2052,
    kCorePropertyList = 2053,
};

// Flag bits of the type word.
enum : uint32_t {
    kTypeFlagFloat = 0x100,
    kTypeFlagReference = 0x200,
    kTypeFlagInteger = 0x400,
    kTypeFlagComplex = 0x800,
};

// Unit codes of the number and integer constructors (their order differs from the types').
enum eUnit {
    kUnitNone = 0,
    kUnitPoint = 1,
    kUnitPercent = 2,
    kUnitEm = 3,
    kUnitRem = 4,
    kUnitEx = 5,
    kUnitCh = 6,
    kUnitLh = 7,
    kUnitGridlines = 8,
    kUnitVw = 9,
    kUnitVh = 10,
    kUnitVMin = 11,
    kUnitVMax = 12,
};

// Kinds of complex data.
enum eComplexKind {
    kComplexPropertyList = 1,
    kComplexCorePropertyList = 2,
    kComplexVector = 3,
    kComplexCondition = 4,
    kComplexTimestamp = 5,
    kComplexBlob = 6,
};

// A timestamp as a property value keeps it (no fraction of seconds).
struct PropertyTimestamp {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hours;
    uint16_t minutes;
    uint16_t seconds;
    int16_t offset;     // local offset in minutes
    uint8_t precision;  // precision and offset flags of the Ion timestamp
    uint8_t spare;

    static PropertyTimestamp fromIon(const ION_TIMESTAMP &timestamp);
};
static_assert(sizeof(PropertyTimestamp) == 16, "timestamp record is 16 bytes");

class QUORSDK_API IComplexData {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IComplexData();
    virtual int getKind() const = 0;
};

typedef Vector<PropertyValue> PropertyVector;

class QUORSDK_API PropertyValue {
public:
    QUORSDK_DECLARE_ALLOCATION

    // Unset.
    PropertyValue() : m_type(kUnset), m_word(0), m_holder(nullptr) {}
    PropertyValue(const PropertyValue &other) : m_type(other.m_type), m_word(other.m_word), m_holder(nullptr)
    {
        if (other.isComplex() && other.m_holder) copyComplexData(other);
    }
    // Complex data moves over and leaves the source unset; a plain value is copied.
    PropertyValue(PropertyValue &&other) noexcept
        : m_type(other.m_type), m_word(other.m_word), m_holder(other.m_holder)
    {
        if (m_holder) other.clearMovedFrom();
    }
    // The type with payload 0.
    explicit PropertyValue(PropertyValueType type) : m_type(type), m_word(0), m_holder(nullptr) {}
    explicit PropertyValue(bool value) : m_type(kBool), m_word(value ? 1 : 0), m_holder(nullptr) {}
    PropertyValue(int) = delete;  // neither a type nor a bool
    ~PropertyValue()
    {
        if (m_holder) releaseComplexData();
    }
    PropertyValue &operator=(const PropertyValue &other)
    {
        // Plain values on both sides are two words; the rest goes through the holders.
        if (m_holder || (other.isComplex() && other.m_holder)) return assignComplexData(other);
        m_type = other.m_type;
        m_word = other.m_word;
        return *this;
    }
    PropertyValue &operator=(PropertyValue &&other) noexcept
    {
        if (this == &other) return *this;
        uint32_t type = other.m_type;
        uint32_t word = other.m_word;
        SharedPtr<IComplexData> *holder = other.m_holder;
        // The source is done with before the old data goes: that data may own it.
        if (holder) other.clearMovedFrom();
        if (m_holder) releaseComplexData();
        m_type = type;
        m_word = word;
        m_holder = holder;
        return *this;
    }

    bool operator==(const PropertyValue &other) const;
    bool operator!=(const PropertyValue &other) const { return !(*this == other); }

    // Both words taken as they are (a complex type gets no data).
    static PropertyValue fromPayload(int32_t payload, uint32_t type)
    {
        PropertyValue value;
        value.m_type = type;
        value.m_word = static_cast<uint32_t>(payload);
        return value;
    }
    static PropertyValue initSymbol(SymbolID id) { return fromPayload(id, kSymbol); }
    // A unit code outside 0-12 gives an unset value (the number still stored).
    static PropertyValue setNumber(float value, int unit);
    static PropertyValue fromDouble(double value, int unit);
    static PropertyValue setInteger(int32_t value, int unit);
    // Interns the text (negative length: up to its terminating zero). A null text, or an
    // empty one, gives id 0; a null table gives an unset value.
    static PropertyValue makeString(IStringTable *table, const char *text, int32_t length);
    // The id when the string refers to this table, else its text interned there.
    static PropertyValue makeString(IStringTable *table, const ImmutableString &text);
    static PropertyValue makeUnset() { return PropertyValue(); }
    static PropertyValue makeFalse() { return fromPayload(0, kBool); }
    static PropertyValue makeTrue() { return fromPayload(1, kBool); }
    static PropertyValue makeNullSymbol() { return fromPayload(0, kSymbol); }
    // Copies the bytes (a negative length counts as 0).
    static PropertyValue makeBlob(const void *bytes, int32_t length);
    // Takes ownership of the condition (deleted even when the value cannot be built).
    static PropertyValue makeCondition(ICondition *condition);
    // Over a new empty condition. Defined beside the condition class (libs/QuorObjects).
    static PropertyValue makeNewCondition();
    // Copies the vector element by element.
    static PropertyValue makeVector(const PropertyVector &values);
    static PropertyValue makePropertyList(const SharedPtr<__PropertyList> &list);
    static PropertyValue makeCorePropertyList(const SharedPtr<void> &list);
    static PropertyValue makeTimestamp(const PropertyTimestamp &timestamp);
    // Shares the object; the type comes from its kind. Null or an unknown kind: unset.
    static PropertyValue fromComplexData(const SharedPtr<IComplexData> &data);

    uint32_t getType() const { return m_type; }
    // The payload word (for a complex value, the low bits of its holder's address).
    int32_t getPayload() const { return static_cast<int32_t>(m_word); }

    bool isUnset() const { return m_type == kUnset; }
    bool isString() const { return m_type == kString; }
    bool isSymbol() const { return m_type == kSymbol; }
    bool isBool() const { return m_type == kBool; }
    bool isBlob() const { return m_type == kBlob; }
    bool isPropertyVector() const { return m_type == kPropertyVector; }
    bool isPropertyList() const { return m_type == kPropertyList; }
    bool isCorePropertyList() const { return m_type == kCorePropertyList; }
    bool isCondition() const { return m_type == kCondition; }
    bool isTimestamp() const { return m_type == kTimestamp; }
    bool isComplex() const { return (m_type & kTypeFlagComplex) != 0; }
    bool isFloatKind() const { return (m_type & kTypeFlagFloat) != 0; }
    bool isIntegerKind() const { return (m_type & kTypeFlagInteger) != 0; }
    bool isNumeric() const { return (m_type & (kTypeFlagInteger | kTypeFlagFloat)) != 0; }
    bool isEmUnit() const { return m_type == kFloatEm || m_type == kIntEm; }
    bool isPropertyReference() const { return (m_type & kTypeFlagReference) != 0; }
    bool isTrue() const { return m_type != kUnset && m_word != 0; }

    // Integer kinds converted; any other type: the payload read as a float.
    float getFloat() const;
    // Float kinds truncated toward zero (NaN gives 0, out-of-range values the nearest
    // limit); any other type: the payload word.
    int32_t getInt() const;
    // For a string: an ImmutableString over (table, id); otherwise empty.
    ImmutableString getString(IStringTable *table) const;
    // For a string: the table's text of the id (null without entry); otherwise null.
    const char *getCString(IStringTable *table) const;
    // A blob's bytes and, when asked, its count; null (length untouched) otherwise.
    const unsigned char *getBlobData(int32_t *outLength = nullptr) const;
    ICondition *getCondition() const;
    // False without out. For a vector: out is the shared vector (changes reach every copy),
    // true; otherwise out is null, false.
    bool getPropertyVector(PropertyVector **out) const;
    bool copyPropertyVector(PropertyVector &out) const;
    SharedPtr<__PropertyList> getPropertyList() const;
    SharedPtr<void> getCorePropertyList() const;
    // For a timestamp: out filled, true; otherwise out untouched, false.
    bool getTimestamp(PropertyTimestamp &out) const;
    SharedPtr<IComplexData> getComplexData() const;

    // Drops the complex data of this value (the type word stays).
    void releaseComplexData();

private:
    void clearMovedFrom() noexcept
    {
        m_type = kUnset;
        m_word = 0;
        m_holder = nullptr;
    }
    // The copy and assignment where a side holds complex data.
    void copyComplexData(const PropertyValue &other);
    PropertyValue &assignComplexData(const PropertyValue &other);
    IComplexData *complexData(int kind) const;
    void adopt(const SharedPtr<IComplexData> &data);

    uint32_t m_type;
    uint32_t m_word;
    SharedPtr<IComplexData> *m_holder;  // complex types only; null when the data is missing
};

class QUORSDK_API PropertyListPropertyValue : public IComplexData {
public:
    explicit PropertyListPropertyValue(const SharedPtr<__PropertyList> &list) : list(list) {}
    ~PropertyListPropertyValue() override;
    int getKind() const override { return kComplexPropertyList; }
    SharedPtr<__PropertyList> list;
};

class QUORSDK_API CorePropertyListPropertyValue : public IComplexData {
public:
    explicit CorePropertyListPropertyValue(const SharedPtr<void> &list) : list(list) {}
    ~CorePropertyListPropertyValue() override;
    int getKind() const override { return kComplexCorePropertyList; }
    SharedPtr<void> list;
};

class QUORSDK_API PropertyVectorPropertyValue : public IComplexData {
public:
    explicit PropertyVectorPropertyValue(const PropertyVector &values) : values(values) {}
    ~PropertyVectorPropertyValue() override;
    int getKind() const override { return kComplexVector; }
    PropertyVector values;
};

// Owns the condition (may be null).
class QUORSDK_API ConditionPropertyValue : public IComplexData {
public:
    explicit ConditionPropertyValue(ICondition *condition) : condition(condition) {}
    ~ConditionPropertyValue() override;
    ConditionPropertyValue(const ConditionPropertyValue &) = delete;
    ConditionPropertyValue &operator=(const ConditionPropertyValue &) = delete;
    int getKind() const override { return kComplexCondition; }
    ICondition *condition;
};

class QUORSDK_API TimestampPropertyValue : public IComplexData {
public:
    explicit TimestampPropertyValue(const PropertyTimestamp &timestamp) : timestamp(timestamp) {}
    ~TimestampPropertyValue() override;
    int getKind() const override { return kComplexTimestamp; }
    PropertyTimestamp timestamp;
};

class QUORSDK_API BlobPropertyValue : public IComplexData {
public:
    // With copy: the bytes are copied. Without: the buffer (from sdkAlloc) is taken over.
    // A copy that cannot be allocated leaves an empty blob.
    BlobPropertyValue(void *bytes, int32_t length, bool copy);
    ~BlobPropertyValue() override;
    BlobPropertyValue(const BlobPropertyValue &) = delete;
    BlobPropertyValue &operator=(const BlobPropertyValue &) = delete;
    int getKind() const override { return kComplexBlob; }
    int32_t size;
    unsigned char *data;
};

// Identifying names kept out of merges: name, id, style_name ... reading_order_name,
// layout_name, component_name.
QUORSDK_API bool isNameProperty(SymbolID id);

}  // namespace quorsdk

#endif

/*
 * Builds, copies, compares and reads a tagged value: a type, a 32-bit word and, for complex types,
 * a pointer to a heap-allocated shared pointer. Numbers and string ids live in the word; blobs,
 * vectors, lists, conditions and timestamps are shared objects. Their factories make the object
 * and pass it to wrapNew, then fromComplexData picks the type from the object's own kind and adopt
 * stores a holder. Copies get a holder each but share the object, so a change made through one
 * shows in the others. Readers of complex types check the type, then let complexData check the
 * kind before they cast.
 */
#include "PropertyValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "ICondition.h"
#include "PropertyList.h"
#include "ion_timestamp.h"

namespace quorsdk {

namespace {

typedef SharedPtr<IComplexData> Holder;

// Indexed by unit, like kIntTypes below. Both tables must keep the same order, so that unit 2
// means percent in each.
const uint32_t kFloatTypes[] = {kFloat,    kFloatPoint, kFloatPercent, kFloatEm,  kFloatRem,
                                kFloatEx,  kFloatCh,    kFloatLh,      kFloatGridlines, kFloatVw,
                                kFloatVh,  kFloatVMin,  kFloatVMax};
const uint32_t kIntTypes[] = {kInt,   kIntPoint, kIntPercent, kIntEm, kIntRem,  kIntEx,  kIntCh,
                              kIntLh, kIntGridlines, kIntVw,  kIntVh, kIntVMin, kIntVMax};
// Counted from the float table (13 entries) but also the bound for kIntTypes, so a unit added to
// one table must be added to the other.
constexpr int kUnitCount = sizeof kFloatTypes / sizeof kFloatTypes[0];

// Copies the bits without converting the number: 1.0f becomes 0x3F800000. memcpy avoids the
// undefined behaviour of reading a float through an integer pointer.
uint32_t floatBits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

float bitsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Returns null when memory runs out. The memory comes from sdkAlloc, so it must go back through
// freeHolder, not delete.
Holder *newHolder(const Holder &data)
{
    void *where = sdkAlloc(sizeof(Holder), __FILE__, __LINE__);
    return where ? new (where) Holder(data) : nullptr;
}

void freeHolder(Holder *holder)
{
    if (!holder) return;
    // Placement new needs the destructor called by hand; without it the shared object would keep a
    // reference for good.
    holder->~Holder();
    sdkFree(holder);
}

// Wraps a newly made complex object (null: out of memory) as a value of the given type; the
// object is deleted when it cannot be wrapped.
PropertyValue wrapNew(IComplexData *object)
{
    if (!object) return PropertyValue();
    SharedPtr<IComplexData> data;
    try {
        data = SharedPtr<IComplexData>(object);
    } catch (const std::bad_alloc &) {
        return PropertyValue();  // the shared pointer deleted the object
    }
    return PropertyValue::fromComplexData(data);
}

// A value as a float for the comparison of different types: float kinds as stored, the
// others (integer kinds, bool) from the integer payload.
float comparable(const PropertyValue &value)
{
    return value.isFloatKind() ? value.getFloat() : static_cast<float>(value.getPayload());
}

bool isPlainNumber(uint32_t type)
{
    return type == kFloat || type == kInt;
}

}  // namespace

PropertyTimestamp PropertyTimestamp::fromIon(const ION_TIMESTAMP &timestamp)
{
    PropertyTimestamp out;
    out.year = timestamp.year;
    out.month = timestamp.month;
    out.day = timestamp.day;
    out.hours = timestamp.hours;
    out.minutes = timestamp.minutes;
    out.seconds = timestamp.seconds;
    out.offset = timestamp.tz_offset;
    out.precision = timestamp.precision;
    out.spare = 0;
    return out;
}

IComplexData::~IComplexData() {}
PropertyListPropertyValue::~PropertyListPropertyValue() {}
CorePropertyListPropertyValue::~CorePropertyListPropertyValue() {}
PropertyVectorPropertyValue::~PropertyVectorPropertyValue() {}
TimestampPropertyValue::~TimestampPropertyValue() {}

ConditionPropertyValue::~ConditionPropertyValue()
{
    delete condition;
}

// With copy false the blob takes over the buffer and later passes it to sdkFree, so it must come
// from sdkAlloc. A negative length counts as 0.
BlobPropertyValue::BlobPropertyValue(void *bytes, int32_t length, bool copy) : size(0), data(nullptr)
{
    if (length < 0) length = 0;
    if (!copy) {
        data = static_cast<unsigned char *>(bytes);
        size = data ? length : 0;
        return;
    }
    if (length == 0 || !bytes) return;
    data = static_cast<unsigned char *>(sdkAlloc(static_cast<std::size_t>(length), __FILE__, __LINE__));
    if (!data) return;
    std::memcpy(data, bytes, static_cast<std::size_t>(length));
    // Set last, so a failed allocation leaves an empty blob and not a length without bytes.
    size = length;
}

BlobPropertyValue::~BlobPropertyValue()
{
    sdkFree(data);
}

// ---- construction and assignment

void PropertyValue::copyComplexData(const PropertyValue &other)
{
    // Requires other.m_holder to be non-null. It neither sets m_type nor releases an earlier
    // holder; the caller answers for both.
    m_holder = newHolder(*other.m_holder);
    m_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_holder));
}

PropertyValue &PropertyValue::assignComplexData(const PropertyValue &other)
{
    if (this == &other) return *this;
    // Take the new data first: the source may be owned by what this value releases.
    Holder *holder = (other.isComplex() && other.m_holder) ? newHolder(*other.m_holder) : nullptr;
    // Type and word are saved before the release for the same reason: when a value is assigned
    // from an element of the vector it owns, the release may destroy that element.
    uint32_t type = other.m_type;
    uint32_t word = other.m_word;
    releaseComplexData();
    m_type = type;
    m_word = word;
    m_holder = holder;
    // The copied word still held the source holder's address; it has to follow this value's own
    // holder.
    if (holder) m_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(holder));
    return *this;
}

void PropertyValue::releaseComplexData()
{
    if (!isComplex() || !m_holder) return;
    Holder *holder = m_holder;
    // Cleared before the free, so a second release, or one reached from the object's destructor,
    // finds nothing to free.
    m_holder = nullptr;
    freeHolder(holder);
}

void PropertyValue::adopt(const SharedPtr<IComplexData> &data)
{
    m_holder = newHolder(data);
    m_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_holder));
}

// A unit outside 0 to 12 gives an unset type. For example, 1.5 with unit 2 becomes kFloatPercent
// with the word 0x3FC00000.
PropertyValue PropertyValue::setNumber(float number, int unit)
{
    PropertyValue value;
    value.m_type = (unit >= 0 && unit < kUnitCount) ? kFloatTypes[unit] : kUnset;
    value.m_word = floatBits(number);
    return value;
}

PropertyValue PropertyValue::fromDouble(double number, int unit)
{
    return setNumber(static_cast<float>(number), unit);
}

PropertyValue PropertyValue::setInteger(int32_t number, int unit)
{
    PropertyValue value;
    value.m_type = (unit >= 0 && unit < kUnitCount) ? kIntTypes[unit] : kUnset;
    value.m_word = static_cast<uint32_t>(number);
    return value;
}

PropertyValue PropertyValue::makeString(IStringTable *table, const char *text, int32_t length)
{
    // Empty text is id 0 and needs no table. A negative length means the text runs to its NUL, so
    // the first character decides whether it is empty.
    if (!text || length == 0 || (length < 0 && text[0] == '\0')) return fromPayload(0, kString);
    if (!table) return PropertyValue();
    int32_t id = 0;
    table->getId(id, text, length, true);
    return fromPayload(id, kString);
}

PropertyValue PropertyValue::makeString(IStringTable *table, const ImmutableString &text)
{
    // An id has meaning only within its own table, so it is reused only when both tables are the
    // same; otherwise the text is looked up anew.
    if (table && text.table() == table) return fromPayload(text.id(), kString);
    return makeString(table, text.c_str(), text.length());
}

PropertyValue PropertyValue::makeBlob(const void *bytes, int32_t length)
{
    return wrapNew(new BlobPropertyValue(const_cast<void *>(bytes), length, true));
}

// Takes ownership: ConditionPropertyValue deletes the condition when the last reference to it
// goes, so the caller must not.
PropertyValue PropertyValue::makeCondition(ICondition *condition)
{
    ConditionPropertyValue *data = new ConditionPropertyValue(condition);
    if (!data) {
        delete condition;
        return PropertyValue();
    }
    return wrapNew(data);
}

PropertyValue PropertyValue::makeVector(const PropertyVector &values)
{
    // Copying the vector can itself run out of memory, before wrapNew is entered, so this needs
    // its own catch.
    try {
        return wrapNew(new PropertyVectorPropertyValue(values));
    } catch (const std::bad_alloc &) {
        return PropertyValue();
    }
}

PropertyValue PropertyValue::makePropertyList(const SharedPtr<__PropertyList> &list)
{
    return wrapNew(new PropertyListPropertyValue(list));
}

PropertyValue PropertyValue::makeCorePropertyList(const SharedPtr<void> &list)
{
    return wrapNew(new CorePropertyListPropertyValue(list));
}

PropertyValue PropertyValue::makeTimestamp(const PropertyTimestamp &timestamp)
{
    return wrapNew(new TimestampPropertyValue(timestamp));
}

PropertyValue PropertyValue::fromComplexData(const SharedPtr<IComplexData> &data)
{
    PropertyValue value;
    if (!data) return value;
    switch (data->getKind()) {
    case kComplexPropertyList: value.m_type = kPropertyList; break;
    case kComplexCorePropertyList: value.m_type = kCorePropertyList; break;
    case kComplexVector: value.m_type = kPropertyVector; break;
    case kComplexCondition: value.m_type = kCondition; break;
    case kComplexTimestamp: value.m_type = kTimestamp; break;
    case kComplexBlob: value.m_type = kBlob; break;
    // A kind without a case above ends as an unset value, so a new complex kind needs its case
    // here.
    default: return value;
    }
    value.adopt(data);
    return value;
}

// ---- equality

bool PropertyValue::operator==(const PropertyValue &other) const
{
    if (m_type == kUnset && other.m_type == kUnset) return true;
    if (m_type == other.m_type) {
        if (isComplex()) {
            if (!m_holder || !other.m_holder) return false;
            // Identity, not content: two blobs made separately from the same bytes differ, while
            // copies of one value are equal. A complex value without a holder equals nothing, not
            // even itself.
            return m_holder->get() == other.m_holder->get();
        }
        // Compared as numbers, so 0.0 equals -0.0 although the words differ, and NaN does not
        // equal itself.
        if (isFloatKind()) return getFloat() == other.getFloat();
        // Strings compare by id, which is meaningful only when both ids come from the same string
        // table.
        return m_word == other.m_word;
    }
    auto comparableType = [](const PropertyValue &v) { return v.isIntegerKind() || v.isFloatKind() || v.isBool(); };
    if (!comparableType(*this) || !comparableType(other)) return false;
    float a = comparable(*this);
    float b = comparable(other);
    // Zero is equal across types whatever the unit: kInt 0, kFloatPercent 0.0 and a false bool all
    // match.
    if (a == 0.0f && b == 0.0f) return true;
    // A true bool equals any non-zero number, such as 2.5.
    if (a != 0.0f && b != 0.0f && (isBool() || other.isBool())) return true;
    // Other mixed pairs must both be without a unit: kInt 3 equals kFloat 3.0, but kIntPoint 3
    // does not equal kFloatPoint 3.0.
    return a == b && isPlainNumber(m_type) && isPlainNumber(other.m_type);
}

// ---- reading

float PropertyValue::getFloat() const
{
    if (isIntegerKind()) return static_cast<float>(static_cast<int32_t>(m_word));
    return bitsFloat(m_word);
}

int32_t PropertyValue::getInt() const
{
    if (!isFloatKind()) return static_cast<int32_t>(m_word);
    float f = bitsFloat(m_word);
    if (std::isnan(f)) return 0;
    // Converting a float beyond the int32_t range is undefined in C++, so large values are clamped
    // first. The bound is 2^31 because 2147483647 has no exact float form.
    if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    // Drops the fraction toward zero: -2.7 gives -2.
    return static_cast<int32_t>(f);
}

ImmutableString PropertyValue::getString(IStringTable *table) const
{
    if (m_type != kString) return ImmutableString();
    return ImmutableString(table, static_cast<int32_t>(m_word));
}

const char *PropertyValue::getCString(IStringTable *table) const
{
    if (m_type != kString || !table) return nullptr;
    return table->getText(static_cast<int32_t>(m_word), nullptr);
}

IComplexData *PropertyValue::complexData(int kind) const
{
    if (!isComplex() || !m_holder) return nullptr;
    IComplexData *data = m_holder->get();
    return (data && data->getKind() == kind) ? data : nullptr;
}

const unsigned char *PropertyValue::getBlobData(int32_t *outLength) const
{
    if (m_type != kBlob) return nullptr;
    auto *blob = static_cast<BlobPropertyValue *>(complexData(kComplexBlob));
    if (!blob) return nullptr;
    // Written only on success; on a null result from the checks above the caller's variable keeps
    // its old value.
    if (outLength) *outLength = blob->size;
    // May be null for an empty blob too, with a length of 0.
    return blob->data;
}

ICondition *PropertyValue::getCondition() const
{
    if (m_type != kCondition) return nullptr;
    auto *data = static_cast<ConditionPropertyValue *>(complexData(kComplexCondition));
    return data ? data->condition : nullptr;
}

bool PropertyValue::getPropertyVector(PropertyVector **out) const
{
    // The pointer handed out leads into the shared object, so edits reach other copies of the
    // value, and it lasts only as long as some reference to that object. Use copyPropertyVector
    // for an independent vector.
    if (!out) return false;
    auto *data = m_type == kPropertyVector ? static_cast<PropertyVectorPropertyValue *>(complexData(kComplexVector))
                                           : nullptr;
    *out = data ? &data->values : nullptr;
    return data != nullptr;
}

bool PropertyValue::copyPropertyVector(PropertyVector &out) const
{
    PropertyVector *values = nullptr;
    if (!getPropertyVector(&values)) return false;
    out = *values;
    return true;
}

SharedPtr<__PropertyList> PropertyValue::getPropertyList() const
{
    if (m_type != kPropertyList) return SharedPtr<__PropertyList>();
    auto *data = static_cast<PropertyListPropertyValue *>(complexData(kComplexPropertyList));
    return data ? data->list : SharedPtr<__PropertyList>();
}

SharedPtr<void> PropertyValue::getCorePropertyList() const
{
    if (m_type != kCorePropertyList) return SharedPtr<void>();
    auto *data = static_cast<CorePropertyListPropertyValue *>(complexData(kComplexCorePropertyList));
    return data ? data->list : SharedPtr<void>();
}

bool PropertyValue::getTimestamp(PropertyTimestamp &out) const
{
    if (m_type != kTimestamp) return false;
    auto *data = static_cast<TimestampPropertyValue *>(complexData(kComplexTimestamp));
    if (!data) return false;
    out = data->timestamp;
    return true;
}

SharedPtr<IComplexData> PropertyValue::getComplexData() const
{
    // The returned pointer shares ownership, so the object outlives this value if the caller keeps
    // it.
    return (isComplex() && m_holder) ? *m_holder : SharedPtr<IComplexData>();
}

bool isNameProperty(SymbolID id)
{
    switch (id) {
    case kSym_name:
    case kSym_id:
    case kSym_style_name:
    case kSym_section_name:
    case kSym_resource_name:
    case kSym_story_name:
    case kSym_gradient_name:
    case kSym_reading_order_name:
    case kSym_layout_name:
    case kSym_component_name:
        return true;
    default:
        return false;
    }
}

}  // namespace quorsdk

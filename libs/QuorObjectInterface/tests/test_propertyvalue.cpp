/*
 * Tests a tagged value that holds either a small payload, such as a number, bool, symbol or string
 * id, or shared ownership of a larger object such as a vector, blob, condition or timestamp. The
 * tests build values through the static factories, then read them back through typed getters that
 * report a wrong type by null, false or an empty result. Copying or assigning a value with larger
 * data shares that data, so several tests compare addresses or count destructions. The condition
 * tests share one global counter, which each of them resets before creating anything. String
 * payloads have meaning only together with the table that interned them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Condition.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "StringTable.h"
#include "ion_timestamp.h"

using namespace quorsdk;

namespace {

// Shorthands that keep the case tables short. Without a unit they give the plain types kInt and
// kFloat.
PropertyValue integer(int32_t v, int unit = kUnitNone) { return PropertyValue::setInteger(v, unit); }
PropertyValue number(float v, int unit = kUnitNone) { return PropertyValue::setNumber(v, unit); }

// Equality rules across types. Zero lengths match whatever the float unit, so 0pt equals 0em while
// 2pt differs from 2em. An int matches a float only when neither has a unit: 5 equals 5.0, yet 2em
// as int differs from 2em as float. An int compares with a bool by being nonzero, so 3 equals
// true. Unset equals only unset in these cases, not false or 0.
TEST(PropertyValue, EqualityAcrossTypes)
{
    struct Case {
        const char *what;
        PropertyValue a;
        PropertyValue b;
        bool equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"0 (int) = false", integer(0), PropertyValue::makeFalse(), true},
        {"3 (int) = true", integer(3), PropertyValue::makeTrue(), true},
        {"0 (int) != true", integer(0), PropertyValue::makeTrue(), false},
        {"0pt = 0em", number(0, kUnitPoint), number(0, kUnitEm), true},
        {"2pt = 2pt", number(2, kUnitPoint), number(2, kUnitPoint), true},
        {"2pt != 2em", number(2, kUnitPoint), number(2, kUnitEm), false},
        {"5 (int) = 5.0", integer(5), number(5.0f), true},
        {"5 (int pt) != 5.0", integer(5, kUnitPoint), number(5.0f), false},
        {"2 (int em) != 2.0em", integer(2, kUnitEm), number(2, kUnitEm), false},
        {"0.0 = false", number(0.0f), PropertyValue::makeFalse(), true},
        {"1.5em = 1.5em", number(1.5f, kUnitEm), number(1.5f, kUnitEm), true},
        {"+0 = -0", number(0.0f), number(-0.0f), true},
        {"NaN != NaN", number(nan), number(nan), false},
        {"unset = unset", PropertyValue(), PropertyValue(kUnset), true},
        {"unset != false", PropertyValue(), PropertyValue::makeFalse(), false},
        {"unset != 0", PropertyValue(), integer(0), false},
        {"symbol 5 != int 5", PropertyValue::initSymbol(5), integer(5), false},
        {"symbol = symbol", PropertyValue::initSymbol(350), PropertyValue::initSymbol(350), true},
        {"string id = string id", PropertyValue::fromPayload(3, kString), PropertyValue::fromPayload(3, kString),
         true},
        {"null symbol != empty string", PropertyValue::makeNullSymbol(), PropertyValue::fromPayload(0, kString),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Swapping the operands catches a mixed-type rule that was written for one order only.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

// makeVector wraps its own copy of the elements, so two calls with the same input give two
// separate objects that compare unequal. Copying or assigning a value shares the object, and the
// results compare equal.
TEST(PropertyValue, ComplexValuesCompareByIdentity)
{
    PropertyVector elements;
    elements.push_back(integer(1));
    elements.push_back(number(2, kUnitEm));
    PropertyValue first = PropertyValue::makeVector(elements);
    PropertyValue second = PropertyValue::makeVector(elements);
    PropertyValue copy = first;
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == copy);
    PropertyValue assigned;
    assigned = second;
    EXPECT_TRUE(assigned == second);
    // A complex type without its data equals nothing, not even itself.
    PropertyValue missing = PropertyValue::fromPayload(0, kPropertyVector);
    EXPECT_FALSE(missing == missing);
    EXPECT_FALSE(missing == first);
}

// Each unit code selects one float type and one int type, and fromDouble has to agree with
// setNumber. Codes outside the known set, here 13, -1 and 1000, give kUnset rather than falling
// back to a plain number.
TEST(PropertyValue, UnitCodesMapToTypes)
{
    struct Case {
        int unit;
        uint32_t floatType;
        uint32_t intType;
    };
    const Case cases[] = {
        {kUnitNone, kFloat, kInt},           {kUnitPoint, kFloatPoint, kIntPoint},
        {kUnitPercent, kFloatPercent, kIntPercent}, {kUnitEm, kFloatEm, kIntEm},
        {kUnitRem, 263, 1031},               {kUnitEx, kFloatEx, kIntEx},
        {kUnitCh, kFloatCh, kIntCh},         {kUnitLh, kFloatLh, kIntLh},
        {kUnitGridlines, kFloatGridlines, kIntGridlines}, {kUnitVw, kFloatVw, kIntVw},
        {kUnitVh, kFloatVh, kIntVh},         {kUnitVMin, kFloatVMin, kIntVMin},
        {kUnitVMax, kFloatVMax, kIntVMax},   {13, kUnset, kUnset},
        {-1, kUnset, kUnset},                {1000, kUnset, kUnset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        PropertyValue f = PropertyValue::setNumber(1.25f, c.unit);
        // 1.25 is exact in binary, so narrowing the double to float loses nothing and the stored
        // value can be compared exactly.
        PropertyValue d = PropertyValue::fromDouble(1.25, c.unit);
        PropertyValue i = PropertyValue::setInteger(-7, c.unit);
        EXPECT_EQ(f.getType(), c.floatType);
        EXPECT_EQ(d.getType(), c.floatType);
        EXPECT_EQ(i.getType(), c.intType);
        // The number is stored even when the unit is unknown.
        float stored;
        // Reads the float's bits straight from the low 32 bits of the payload, so the check does
        // not depend on the type, which is kUnset for unknown units. memcpy avoids reading an
        // integer through a float pointer.
        uint32_t word = static_cast<uint32_t>(f.getPayload());
        std::memcpy(&stored, &word, sizeof stored);
        EXPECT_EQ(stored, 1.25f);
        // A negative integer has to come back from the payload with its sign intact.
        EXPECT_EQ(i.getPayload(), -7);
    }
}

// getInt on a float drops the fraction towards zero, so -2.7 gives -2, not -3. Floats beyond the
// int32 range stop at its nearest limit: 1e20 gives the maximum and -1e20 the minimum. A plain C++
// cast would be undefined for those.
TEST(PropertyValue, NumberReadingConvertsKinds)
{
    struct Case {
        PropertyValue value;
        float asFloat;
        int32_t asInt;
    };
    const Case cases[] = {
        {integer(-12, kUnitPercent), -12.0f, -12},
        {number(2.7f, kUnitEm), 2.7f, 2},
        {number(-2.7f), -2.7f, -2},
        {number(1e20f), 1e20f, std::numeric_limits<int32_t>::max()},
        {number(-1e20f), -1e20f, std::numeric_limits<int32_t>::min()},
        {PropertyValue::makeTrue(), 0.0f /* payload bits */, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asInt);
        // The float column counts only for numeric values. For the others only getInt is checked,
        // which gives 1 for true.
        if (c.value.isNumeric()) {
            EXPECT_EQ(c.value.getFloat(), c.asFloat);
        }
        EXPECT_EQ(c.value.getInt(), c.asInt);
    }
    // NaN stays out of the table because the float check would compare NaN with NaN and fail. As
    // an integer it reads as 0.
    EXPECT_EQ(number(std::numeric_limits<float>::quiet_NaN()).getInt(), 0);
}

TEST(PropertyValue, TypeTests)
{
    EXPECT_TRUE(number(1, kUnitEm).isEmUnit());
    EXPECT_TRUE(integer(1, kUnitEm).isEmUnit());
    EXPECT_FALSE(number(1, kUnitRem).isEmUnit());
    EXPECT_TRUE(PropertyValue::fromPayload(kSym_font_size, kParamNumber).isPropertyReference());
    EXPECT_TRUE(PropertyValue::fromPayload(kSym_font_size, kParam).isPropertyReference());
    EXPECT_FALSE(integer(0).isPropertyReference());
    EXPECT_TRUE(integer(3).isTrue());
    EXPECT_FALSE(integer(0).isTrue());
    // The payload alone does not make a value true: an unset value carrying 1 is still not true.
    EXPECT_FALSE(PropertyValue::fromPayload(1, kUnset).isTrue());
    EXPECT_TRUE(PropertyValue(true).isBool());
    EXPECT_EQ(PropertyValue(true).getPayload(), 1);
    EXPECT_EQ(PropertyValue(false).getPayload(), 0);
    // A type constant passed alone sets the type, while a bool argument gives a bool value with
    // payload 1 or 0. The two constructors must not be confused by overload resolution.
    EXPECT_EQ(PropertyValue(kSymbol).getType(), kSymbol);
    EXPECT_EQ(PropertyValue::makeNullSymbol().getPayload(), 0);
}

// Counts its destructions, to see when a condition value frees its condition.
int g_conditionsFreed = 0;
// The destructor overrides a virtual one, so the count also rises when the object is deleted
// through a Condition pointer.
class CountedCondition : public Condition {
public:
    ~CountedCondition() override { ++g_conditionsFreed; }
};

// makeCondition takes over the raw pointer, so the test must not delete it. The nested scopes end
// the copies first and the original last.
TEST(PropertyValue, ConditionIsFreedWithTheLastCopy)
{
    g_conditionsFreed = 0;
    CountedCondition *condition = new CountedCondition();
    {
        PropertyValue value = PropertyValue::makeCondition(condition);
        EXPECT_EQ(value.getType(), kCondition);
        EXPECT_EQ(value.getCondition(), condition);
        {
            PropertyValue copy = value;
            PropertyValue assigned;
            assigned = copy;
            EXPECT_EQ(assigned.getCondition(), condition);
        }
        // The copy and the assigned value are gone by now, but value still holds a share.
        EXPECT_EQ(g_conditionsFreed, 0);
        value = value;  // self-assignment keeps the data
        EXPECT_EQ(value.getCondition(), condition);
        // Repeats the self-assignment through a reference. Releasing the old data before taking
        // the new would destroy the condition here.
        PropertyValue &alias = value;
        value = alias;
        EXPECT_EQ(g_conditionsFreed, 0);
        EXPECT_EQ(value.getCondition(), condition);
    }
    // Exactly one destruction: 0 would mean a leak and 2 a double delete.
    EXPECT_EQ(g_conditionsFreed, 1);
}

TEST(PropertyValue, AssigningOverAComplexValueReleasesIt)
{
    g_conditionsFreed = 0;
    PropertyValue value = PropertyValue::makeCondition(new CountedCondition());
    // Replacing the only holder with a plain integer must free the condition at once, not when
    // value goes out of scope.
    value = integer(4);
    EXPECT_EQ(g_conditionsFreed, 1);
    EXPECT_EQ(value.getType(), kInt);
    EXPECT_EQ(value.getCondition(), nullptr);
    // A null condition still gives a value of type kCondition, so callers need to test the pointer
    // as well as the type.
    PropertyValue empty = PropertyValue::makeCondition(nullptr);
    EXPECT_EQ(empty.getType(), kCondition);
    EXPECT_EQ(empty.getCondition(), nullptr);
}

TEST(PropertyValue, AssigningAComplexValueOverAnother)
{
    g_conditionsFreed = 0;
    CountedCondition *kept = new CountedCondition();
    {
        PropertyValue value = PropertyValue::makeCondition(new CountedCondition());
        PropertyValue other = PropertyValue::makeCondition(kept);
        // value held the only share of the first condition, so the count goes to 1 here. The
        // second condition now has two holders.
        value = other;
        EXPECT_EQ(g_conditionsFreed, 1);
        EXPECT_EQ(value.getCondition(), kept);
        // A complex type without data copies as a plain value.
        PropertyValue bare = PropertyValue::fromPayload(0, kCondition);
        value = bare;
        PropertyValue copy(bare);
        EXPECT_EQ(value.getType(), kCondition);
        EXPECT_EQ(value.getCondition(), nullptr);
        EXPECT_EQ(copy.getCondition(), nullptr);
        // Assigning bare dropped value's share of the second condition, but other still holds it,
        // so the count stays at 1. It reaches 2 when other leaves the scope.
        EXPECT_EQ(g_conditionsFreed, 1);
        EXPECT_EQ(other.getCondition(), kept);
    }
    EXPECT_EQ(g_conditionsFreed, 2);
}

// A value holding the only reference to a vector that holds the value itself is assigned
// from an element of that vector.
TEST(PropertyValue, AssignmentFromInsideItsOwnData)
{
    PropertyVector inner;
    inner.push_back(integer(9));
    PropertyVector outer;
    outer.push_back(PropertyValue::makeVector(inner));
    PropertyValue value = PropertyValue::makeVector(outer);
    PropertyVector *elements = nullptr;
    ASSERT_TRUE(value.getPropertyVector(&elements));
    // The source element lives in the vector that value is about to release. The assignment must
    // secure the inner data before letting go of the old, or it would read a destroyed element.
    // The elements pointer is no longer usable afterwards.
    value = (*elements)[0];
    PropertyVector *after = nullptr;
    ASSERT_TRUE(value.getPropertyVector(&after));
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].getInt(), 9);
}

// Moving hands the data over and leaves the source unset; a move over a value whose data
// owns the source releases that data only after the source is done with.
TEST(PropertyValue, MovingHandsTheDataOver)
{
    PropertyVector elements;
    elements.push_back(integer(4));
    PropertyValue source = PropertyValue::makeVector(elements);
    PropertyVector *shared = nullptr;
    ASSERT_TRUE(source.getPropertyVector(&shared));
    PropertyValue moved(std::move(source));
    // Reading a moved-from value is deliberate here, since the class promises that it becomes
    // unset.
    EXPECT_TRUE(source.isUnset());
    PropertyVector *after = nullptr;
    ASSERT_TRUE(moved.getPropertyVector(&after));
    // The same address shows that the move handed over the vector instead of copying it.
    EXPECT_EQ(after, shared);

    PropertyValue plain = integer(7);
    PropertyValue target(std::move(plain));
    EXPECT_EQ(target.getInt(), 7);
    target = std::move(moved);
    ASSERT_TRUE(target.getPropertyVector(&after));
    EXPECT_EQ(after, shared);

    PropertyVector inner;
    inner.push_back(integer(9));
    PropertyVector outer;
    outer.push_back(PropertyValue::makeVector(inner));
    PropertyValue value = PropertyValue::makeVector(outer);
    PropertyVector *elementsOfValue = nullptr;
    ASSERT_TRUE(value.getPropertyVector(&elementsOfValue));
    // Here the source is owned by the destination's old data, so releasing that data early would
    // destroy the element in mid-move.
    value = std::move((*elementsOfValue)[0]);
    ASSERT_TRUE(value.getPropertyVector(&after));
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].getInt(), 9);
}

TEST(PropertyValue, VectorIsSharedBetweenCopies)
{
    PropertyVector elements;
    elements.push_back(integer(1));
    PropertyValue value = PropertyValue::makeVector(elements);
    elements.push_back(integer(2));  // the value copied the vector
    PropertyValue copy = value;
    PropertyVector *shared = nullptr;
    EXPECT_FALSE(value.getPropertyVector(nullptr));
    ASSERT_TRUE(copy.getPropertyVector(&shared));
    ASSERT_EQ(shared->size(), 1u);
    // Changes the vector through copy and reads it through value: the elements go from 1 to 1, 3.
    // The 2 pushed onto the local vector never shows up.
    shared->push_back(integer(3));
    PropertyVector seen;
    ASSERT_TRUE(value.copyPropertyVector(seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].getInt(), 3);

    // Starts as a non-null pointer, so the null check below proves that a failed call clears it.
    // copyPropertyVector differs: on failure it leaves its target as it was, still with two
    // elements.
    PropertyVector *out = reinterpret_cast<PropertyVector *>(&seen);
    EXPECT_FALSE(integer(1).getPropertyVector(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(PropertyValue::fromPayload(0, kPropertyVector).copyPropertyVector(seen));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(PropertyValue, BlobCopiesItsBytes)
{
    unsigned char bytes[] = {1, 2, 3, 4, 5};
    PropertyValue blob = PropertyValue::makeBlob(bytes, 5);
    bytes[0] = 99;
    EXPECT_TRUE(blob.isBlob());
    const unsigned char *data = blob.getBlobData();  // no length asked
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 1);
    int32_t length = -1;
    EXPECT_EQ(blob.getBlobData(&length), data);
    EXPECT_EQ(length, 5);

    // The -1 marks length as unwritten. A wrong type, or a blob type without data, returns null
    // and leaves length alone.
    length = -1;
    EXPECT_EQ(integer(5).getBlobData(&length), nullptr);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(PropertyValue::fromPayload(0, kBlob).getBlobData(&length), nullptr);
    EXPECT_EQ(length, -1);

    // A null source with a negative length makes an empty blob, not a failure. Its data pointer is
    // null, but length is written as 0, which tells it apart from the cases above.
    PropertyValue empty = PropertyValue::makeBlob(nullptr, -3);
    EXPECT_TRUE(empty.isBlob());
    EXPECT_EQ(empty.getBlobData(&length), nullptr);
    EXPECT_EQ(length, 0);
}

// With false as the last constructor argument the blob keeps the given pointer itself, as the
// equal address shows. The test therefore does not free the buffer.
TEST(PropertyValue, BlobAdoptsAnSdkBuffer)
{
    auto *buffer = static_cast<unsigned char *>(sdkAlloc(3, __FILE__, __LINE__));
    buffer[0] = 7;
    SharedPtr<IComplexData> data(new BlobPropertyValue(buffer, 3, false));
    PropertyValue blob = PropertyValue::fromComplexData(data);
    int32_t length = 0;
    EXPECT_EQ(blob.getBlobData(&length), buffer);
    EXPECT_EQ(length, 3);
}

// fromComplexData gets no type argument: the type follows from the kind of object passed, even
// when that object wraps nothing. A null pointer gives kUnset. The value must hold the same
// object, not a copy.
TEST(PropertyValue, FromComplexDataTakesTheTypeFromTheKind)
{
    struct Case {
        SharedPtr<IComplexData> data;
        uint32_t type;
    };
    PropertyVector none;
    PropertyTimestamp stamp = {};
    const Case cases[] = {
        {SharedPtr<IComplexData>(new PropertyListPropertyValue(SharedPtr<__PropertyList>())), kPropertyList},
        {SharedPtr<IComplexData>(new CorePropertyListPropertyValue(SharedPtr<void>())), kCorePropertyList},
        {SharedPtr<IComplexData>(new PropertyVectorPropertyValue(none)), kPropertyVector},
        {SharedPtr<IComplexData>(new ConditionPropertyValue(nullptr)), kCondition},
        {SharedPtr<IComplexData>(new TimestampPropertyValue(stamp)), kTimestamp},
        {SharedPtr<IComplexData>(new BlobPropertyValue(nullptr, 0, true)), kBlob},
        {SharedPtr<IComplexData>(), kUnset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        PropertyValue value = PropertyValue::fromComplexData(c.data);
        EXPECT_EQ(value.getType(), c.type);
        EXPECT_EQ(value.getComplexData().get(), c.data.get());
    }
}

TEST(PropertyValue, PropertyListIsShared)
{
    SharedPtr<__PropertyList> list = __PropertyList::create(nullptr);
    PropertyValue value = PropertyValue::makePropertyList(list);
    EXPECT_TRUE(value.isPropertyList());
    EXPECT_EQ(value.getPropertyList().get(), list.get());
    EXPECT_FALSE(integer(1).getPropertyList());
    // The core list is held as an untyped pointer, so any object will do here; only its address is
    // compared.
    SharedPtr<void> core(new int(5));
    PropertyValue coreValue = PropertyValue::makeCorePropertyList(core);
    EXPECT_TRUE(coreValue.isCorePropertyList());
    EXPECT_EQ(coreValue.getCorePropertyList().get(), core.get());
}

TEST(PropertyValue, TimestampKeepsTheFieldsWithoutFraction)
{
    ION_TIMESTAMP ion;
    ASSERT_EQ(ion_timestamp_init_second(&ion, 2021, 7, 14, 9, 30, 15), IERR_OK);
    // This bit marks the time zone offset as present. The offset is in minutes, so -120 is two
    // hours behind UTC. The hour must still read 9 afterwards, because the fields are kept as
    // given and not shifted to UTC.
    ion.precision |= ION_TT_BIT_TZ;
    ion.tz_offset = -120;
    PropertyValue value = PropertyValue::makeTimestamp(PropertyTimestamp::fromIon(ion));
    EXPECT_TRUE(value.isTimestamp());
    PropertyTimestamp out = {};
    ASSERT_TRUE(value.getTimestamp(out));
    EXPECT_EQ(out.year, 2021);
    EXPECT_EQ(out.month, 7);
    EXPECT_EQ(out.day, 14);
    EXPECT_EQ(out.hours, 9);
    EXPECT_EQ(out.minutes, 30);
    EXPECT_EQ(out.seconds, 15);
    EXPECT_EQ(out.offset, -120);
    EXPECT_EQ(out.precision, ion.precision);
    EXPECT_EQ(out.spare, 0);

    // A failed read must leave the caller's struct untouched, shown by the year staying 1999.
    PropertyTimestamp untouched = {};
    untouched.year = 1999;
    EXPECT_FALSE(integer(1).getTimestamp(untouched));
    EXPECT_EQ(untouched.year, 1999);
}

// Equal text in one table yields the same payload. A length of -1 reads up to the terminator,
// while 5 takes only the first five characters, so "hello world" becomes "hello".
TEST(PropertyValue, StringsAreInternedInTheGivenTable)
{
    StringTable *table = StringTable::create();
    StringTable *other = StringTable::create();
    PropertyValue hello = PropertyValue::makeString(table, "hello", -1);
    EXPECT_TRUE(hello.isString());
    EXPECT_NE(hello.getPayload(), 0);
    EXPECT_EQ(PropertyValue::makeString(table, "hello world", 5).getPayload(), hello.getPayload());
    EXPECT_STREQ(hello.getCString(table), "hello");
    EXPECT_EQ(hello.getString(table), "hello");
    EXPECT_EQ(hello.getCString(nullptr), nullptr);
    EXPECT_EQ(integer(1).getCString(table), nullptr);
    EXPECT_TRUE(integer(1).getString(table).empty());

    struct Case {
        const char *text;
        int32_t length;
    };
    // Null text, empty text and a zero length all give payload 0, which is still a string and
    // reads back as "". Without a table, the result is unset instead.
    for (const Case &c : {Case{nullptr, 4}, Case{"", -1}, Case{"abc", 0}}) {
        PropertyValue empty = PropertyValue::makeString(table, c.text, c.length);
        EXPECT_EQ(empty.getType(), kString);
        EXPECT_EQ(empty.getPayload(), 0);
        EXPECT_STREQ(empty.getCString(table), "");
    }
    EXPECT_TRUE(PropertyValue::makeString(nullptr, "x", -1).isUnset());

    ImmutableString own = hello.getString(table);
    EXPECT_EQ(PropertyValue::makeString(table, own).getPayload(), hello.getPayload());
    // The string came from the first table, so it has to be interned again for its payload to be
    // readable through the other one.
    PropertyValue moved = PropertyValue::makeString(other, own);
    EXPECT_STREQ(moved.getCString(other), "hello");
    PropertyValue fromText = PropertyValue::makeString(table, ImmutableString(std::string("text")));
    EXPECT_STREQ(fromText.getCString(table), "text");
    // Drops the string obtained from the table before the table itself is released.
    own = ImmutableString();
    table->release();
    other->release();
}

TEST(PropertyValue, NameProperties)
{
    for (SymbolID id : {4, 155, 173, 174, 175, 176, 177, 178, 513, 539}) EXPECT_TRUE(isNameProperty(id)) << id;
    // Mostly the direct neighbours of the accepted ids, such as 172 and 179 around the run 173 to
    // 178, to catch a range check that is off by one.
    for (SymbolID id : {0, 3, 5, 16, 154, 156, 172, 179, 512, 514, 538, 540, 610}) EXPECT_FALSE(isNameProperty(id)) << id;
}

}  // namespace

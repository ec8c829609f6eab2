/*
 * Checks how a position, an element id plus a tagged value, is serialized, compared, measured and
 * gathered into spans. The small builders set the kind and the tagged words separately, so a test
 * can also pair a kind with a payload that does not match it. Serialized forms go from a Position
 * to bytes or text and back, and toPosition reports 0 for success, 10 for malformed input and 18
 * for another version. Spans are first merged directly and then through a set, which joins
 * neighbours as they are added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Position.h"

using namespace quorsdk;

namespace {

PositionValue offset(uint32_t word)
{
    PositionValue v;
    v.kind = PositionValue::kOffset;
    v.tagged.setWord(word);
    return v;
}

PositionValue pair(uint32_t x, uint32_t y)
{
    PositionValue v;
    v.kind = PositionValue::kPair;
    v.tagged.setWords(x, y);
    return v;
}

// Changes only the kind of its own copy. The words and their stored length stay as offset() or
// pair() left them, so ofKind(kOffset, pair(3, 0)) is an offset that carries eight bytes.
PositionValue ofKind(int32_t kind, PositionValue v)
{
    v.kind = kind;
    return v;
}

Position at(uint32_t element, uint32_t word)
{
    Position p;
    p.elementId = element;
    p.value = offset(word);
    return p;
}

// Covers the offsets from start up to, but not including, start + length: span(1, 10, 5) holds 10
// to 14.
PositionSpan span(uint32_t element, uint32_t start, uint32_t length)
{
    PositionSpan s;
    s.start = at(element, start);
    s.extent = offset(length);
    return s;
}

std::vector<unsigned char> bytesOf(const __SerializedPosition &s)
{
    return std::vector<unsigned char>(s.bytes(), s.bytes() + s.length());
}

TEST(SerializedPosition, OffsetPositionHasNineBytesAndRoundTrips)
{
    __SerializedPosition s(at(7, 3));
    // One header byte, then the element id and the offset as four bytes each, lowest byte first: 1
    // + 4 + 4 = 9.
    EXPECT_EQ(bytesOf(s), (std::vector<unsigned char>{0x01, 0x07, 0, 0, 0, 0x03, 0, 0, 0}));
    EXPECT_EQ(s.text(), "AQcAAAADAAAA");

    // The same position is decoded once from text and once from raw bytes, and both must give the
    // same fields.
    for (const __SerializedPosition &copy : {__SerializedPosition(s.text()), __SerializedPosition(s.bytes(), s.length())}) {
        __SerializedPosition read = copy;
        Position back;
        ASSERT_EQ(read.toPosition(back), 0);
        EXPECT_EQ(back.elementId, 7u);
        EXPECT_EQ(back.value.kind, PositionValue::kOffset);
        EXPECT_EQ(back.value.tagged.tag, TaggedValue::kOneWord);
        EXPECT_EQ(back.value.tagged.first, 3u);
        EXPECT_EQ(read.version(), 1);
        EXPECT_EQ(read.flags(), 1);
    }
}

TEST(SerializedPosition, ValueLengthDecidesKind)
{
    Position p;
    p.elementId = 0x01020304;
    // A pair adds two words instead of one, so the length is 1 + 4 + 8 = 13. The decoder tells the
    // kinds apart by the bytes left after the id: 4 give an offset, 8 a pair, another length raw
    // bytes.
    p.value = pair(98304, 131072);
    __SerializedPosition two(p);
    EXPECT_EQ(two.length(), 13u);
    Position back;
    ASSERT_EQ(__SerializedPosition(two.text()).toPosition(back), 0);
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.value.kind, PositionValue::kPair);

    const unsigned char five[] = {0x01, 0x05, 0, 0, 0};
    __SerializedPosition bare(five, sizeof five);
    // Filled beforehand so that a value left over from an earlier decode would show. Decoding a
    // position without value bytes must clear it to size 0 and a null pointer.
    back = at(1, 1);
    ASSERT_EQ(bare.toPosition(back), 0);
    EXPECT_EQ(back.elementId, 5u);
    EXPECT_EQ(back.value.kind, PositionValue::kFromBytes);
    EXPECT_EQ(back.value.tagged.tag, TaggedValue::kBytes);
    EXPECT_EQ(back.value.tagged.size(), 0u);
    EXPECT_EQ(back.value.tagged.bytes, nullptr);

    // The name counts the value bytes only; the array has 15, with the header and id in the first
    // five. Hence ten + 5 below is where the value starts.
    const unsigned char ten[] = {0x01, 0x09, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(__SerializedPosition(ten, sizeof ten).toPosition(back), 0);
    EXPECT_EQ(back.value.kind, PositionValue::kFromBytes);
    ASSERT_EQ(back.value.tagged.size(), 10u);
    EXPECT_EQ(std::memcmp(back.value.tagged.bytes, ten + 5, 10), 0);
    __SerializedPosition again(back);
    EXPECT_EQ(bytesOf(again), std::vector<unsigned char>(ten, ten + sizeof ten));
}

TEST(SerializedPosition, OtherVersionGivesDefaultPosition)
{
    // The high four bits of the header hold the version less one and the low four the flags: 0x11
    // is version 2 with flags 1, while 0x01 is version 1.
    const unsigned char bytes[] = {0x11, 0x07, 0, 0, 0, 0x03, 0, 0, 0};
    __SerializedPosition s(bytes, sizeof bytes);
    // Starts with a real position to show that a refused version resets the output instead of
    // leaving it alone.
    Position out = at(9, 9);
    EXPECT_EQ(s.toPosition(out), 18);
    EXPECT_EQ(out, Position());
    EXPECT_EQ(s.version(), 2);
    EXPECT_EQ(s.flags(), 1);
}

TEST(SerializedPosition, HostileInputGivesTenWithoutOverRead)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"only 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"header only", {0x01}},
        {"three id bytes", {0x01, 0x07, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        // Heap copies of exactly the stated size, so a sanitizer sees any over-read.
        std::vector<unsigned char> copy(c.bytes);
        // Zero length comes with a null pointer here, so the constructor must accept that pair.
        __SerializedPosition s(copy.empty() ? nullptr : copy.data(), copy.size());
        Position out;
        EXPECT_EQ(s.toPosition(out), 10) << c.name;
    }
    // Covers characters outside the alphabet, white space inside the text, a lone character, and
    // padding that is surplus or followed by data. Such text is refused as a whole: the length
    // becomes 0, with no partly decoded bytes kept.
    for (const char *text : {"", "!!!!", "AQcA AAAD", "AQcAAAADAAAA=", "A", "AQ=c", "AQcAAAAD====", "AQ\ncAAAADAAAA"}) {
        __SerializedPosition s{std::string(text)};
        Position out;
        EXPECT_EQ(s.toPosition(out), 10) << text;
        EXPECT_EQ(s.length(), 0u) << text;
    }
}

TEST(SerializedPosition, LongRunOfFFDoesNotWrapToVersionOne)
{
    // 255 x 4112 + 1 = 16 x 65535 + 1: version 65536, which as a 16-bit number would be 0+1.
    std::vector<unsigned char> bytes(4112, 0xFF);
    bytes.push_back(0x01);
    bytes.insert(bytes.end(), {7, 0, 0, 0, 3, 0, 0, 0});
    // Each 0xFF adds 255 to the header value and continues it; the first other byte ends it. The
    // position bytes after it are well formed, so only the version can cause the refusal.
    __SerializedPosition s(bytes.data(), bytes.size());
    Position out;
    EXPECT_EQ(s.toPosition(out), 18);
}

TEST(PositionValue, CompatibilityAndEquality)
{
    EXPECT_FALSE(offset(3) == ofKind(PositionValue::kOffset, pair(3, 0)));  // lengths 4 and 8
    EXPECT_FALSE(isCompatible(offset(1), pair(1, 1)));
    // Kind 0 goes with either of the other kinds, and equality then looks at the payload.
    EXPECT_TRUE(isCompatible(ofKind(0, offset(1)), offset(1)));
    EXPECT_TRUE(isCompatible(ofKind(0, offset(1)), pair(1, 1)));
    EXPECT_TRUE(offset(5) == ofKind(0, offset(5)));
    EXPECT_FALSE(offset(5) == offset(6));

    PositionValue empty;
    empty.tagged.assignBytes(nullptr, 0);
    // An empty payload is compatible with neither a filled one nor an empty one of kind 2, yet two
    // empty payloads can still be equal.
    EXPECT_FALSE(isCompatible(empty, offset(0)));
    EXPECT_FALSE(isCompatible(empty, ofKind(2, empty)));
    EXPECT_TRUE(empty == ofKind(PositionValue::kOffset, empty));
}

TEST(PositionValue, Ordering)
{
    EXPECT_TRUE(lessThan(offset(2), offset(3)));
    EXPECT_FALSE(lessThan(offset(3), offset(3)));
    // As a signed number 0x80000000 would be negative and sort before 2.
    EXPECT_TRUE(lessThan(offset(2), offset(0x80000000u)));  // unsigned
    EXPECT_FALSE(lessThan(offset(1), pair(5, 5)));
    // Kind 2: y first, then x.
    EXPECT_TRUE(lessThan(pair(90, 1), pair(10, 2)));
    EXPECT_TRUE(lessThan(pair(10, 2), pair(11, 2)));
    EXPECT_FALSE(lessThan(pair(10, 3), pair(90, 2)));
    // Kind 0 never orders; the renderer's test then says "less" both ways.
    PositionValue a = ofKind(0, offset(1)), b = ofKind(0, offset(2));
    EXPECT_FALSE(lessThan(a, b));
    EXPECT_FALSE(lessThan(b, a));
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(offset(1) < offset(2));
    EXPECT_FALSE(offset(2) < offset(1));
    EXPECT_FALSE(offset(2) < offset(2));
}

TEST(PositionValue, PointsAndExtents)
{
    double x = -1, y = -1;
    // Coordinates are fixed point with 16 fraction bits: 98304 / 65536 = 1.5 and 131072 / 65536 =
    // 2.
    ASSERT_TRUE(getPoint(pair(98304, 131072), x, y));
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, 2.0);
    PositionValue p = fromPoint(1.5, 2.0);
    EXPECT_EQ(p.kind, PositionValue::kPair);
    EXPECT_EQ(p.tagged.first, 98304u);
    EXPECT_EQ(p.tagged.second, 131072u);
    x = y = -1;
    EXPECT_FALSE(getPoint(offset(7), x, y));
    // A failed call leaves the outputs as they were.
    EXPECT_EQ(x, -1);
    fromPoint(1e300, -1e300);  // out of range: no undefined conversion
    fromPoint(std::nan(""), 0);

    EXPECT_FALSE(hasExtent(offset(0)));
    EXPECT_TRUE(hasExtent(offset(1)));
    // A pair counts as an extent even when both words are 0, unlike an offset of 0.
    EXPECT_TRUE(hasExtent(pair(0, 0)));
    PositionValue bytes;
    bytes.tagged.assignBytes(nullptr, 0);
    EXPECT_FALSE(hasExtent(bytes));
    const unsigned char three[] = {1, 2, 3};
    bytes.tagged.assignBytes(three, 3);
    EXPECT_TRUE(hasExtent(bytes));

    EXPECT_TRUE(isWithin(offset(10), offset(10), offset(5)));
    // The end is exclusive: 10 + 5 = 15 is outside and 14 is the last offset inside.
    EXPECT_TRUE(isWithin(offset(14), offset(10), offset(5)));
    EXPECT_FALSE(isWithin(offset(15), offset(10), offset(5)));
    EXPECT_FALSE(isWithin(offset(9), offset(10), offset(5)));
    EXPECT_TRUE(isWithin(pair(5, 5), pair(0, 0), pair(10, 10)));
    EXPECT_FALSE(isWithin(pair(10, 5), pair(0, 0), pair(10, 10)));
    // 5 - 6 is below zero; taken as an unsigned difference it would be huge.
    EXPECT_FALSE(isWithin(pair(5, 5), pair(6, 0), pair(10, 10)));  // dx negative
}

TEST(Position, CopiesOwnTheirBuffers)
{
    const unsigned char ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Position a;
    a.value.kind = 0;
    a.value.tagged.assignBytes(ten, sizeof ten);
    Position b = a;
    // Must hold before the write below, which would otherwise change both positions.
    ASSERT_NE(b.value.tagged.bytes, a.value.tagged.bytes);
    EXPECT_EQ(b, a);
    b.value.tagged.bytes[0] = 99;
    EXPECT_EQ(a.value.tagged.bytes[0], 1);
    unsigned char *before = a.value.tagged.bytes;
    Position &self = a;
    // Self-assignment must keep the buffer; freeing it before copying would read released memory.
    a = self;
    EXPECT_EQ(a.value.tagged.bytes, before);
    EXPECT_EQ(a.value.tagged.size(), 10u);
}

TEST(PositionSpan, MergeAndSets)
{
    PositionSpan s = span(1, 10, 5);
    // Spans that merely touch are joined: 10 + 5 = 15 is where the second starts, giving start 10
    // and length 10.
    ASSERT_TRUE(PositionSpan::merge(s, span(1, 15, 5)));
    EXPECT_EQ(s.start.value.tagged.first, 10u);
    EXPECT_EQ(s.extent.tagged.first, 10u);
    s = span(1, 10, 5);
    EXPECT_TRUE(PositionSpan::merge(s, span(1, 2, 8)));  // touching from below
    EXPECT_EQ(s.start.value.tagged.first, 2u);
    EXPECT_EQ(s.extent.tagged.first, 13u);
    s = span(1, 10, 5);
    // Offset 15 is in neither span, so this gap prevents a merge. A refused merge leaves the first
    // span unchanged.
    EXPECT_FALSE(PositionSpan::merge(s, span(1, 16, 4)));
    EXPECT_FALSE(PositionSpan::merge(s, span(2, 10, 5)));
    EXPECT_EQ(s.extent.tagged.first, 5u);

    __PositionSet set;
    set.add(span(1, 10, 5));
    set.add(span(1, 15, 5));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->second.extent.tagged.first, 10u);

    set.clear();
    set.add(span(3, 0, 1));
    set.add(span(1, 10, 5));
    set.add(span(1, 16, 4));
    EXPECT_EQ(set.size(), 3u);
    auto spans = set.spansOf(1);
    ASSERT_EQ(std::distance(spans.first, spans.second), 2);
    EXPECT_EQ(spans.first->second.start.value.tagged.first, 10u);
    EXPECT_TRUE(set.contains(at(1, 17)));
    EXPECT_FALSE(set.contains(at(1, 15)));
    EXPECT_FALSE(set.contains(at(2, 0)));
    // The lowest element comes first, although element 3 was added before element 1.
    EXPECT_EQ(set.firstPosition(), at(1, 10));

    // Trimming shortens the last span of the element: 16 to 19 loses three offsets and keeps one.
    // The next call uses up that one, and the span is removed.
    set.trim(1, 3);
    EXPECT_EQ(std::prev(set.spansOf(1).second)->second.extent.tagged.first, 1u);
    set.trim(1, 1);
    EXPECT_EQ(set.size(), 2u);

    __PositionSet trimmed;
    trimmed.add(span(4, 0, 5));
    trimmed.trim(4, 3);
    EXPECT_EQ(trimmed.begin()->second.extent.tagged.first, 2u);
    // Zero and negative amounts change nothing.
    trimmed.trim(4, 0);
    trimmed.trim(4, -1);
    EXPECT_EQ(trimmed.size(), 1u);
    // Asking for more than the two offsets left removes the span rather than wrapping its length
    // below zero.
    trimmed.trim(4, 5);
    EXPECT_TRUE(trimmed.empty());
    EXPECT_EQ(trimmed.firstPosition(), Position());

    // A span without extent makes the stored one cover the element.
    __PositionSet whole;
    whole.add(span(5, 10, 5));
    // The extent keeps its default, which has no length.
    PositionSpan all;
    all.start = at(5, 0);
    whole.add(all);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole.contains(at(5, 1000)));
    whole.add(span(5, 2000, 1));
    EXPECT_EQ(whole.size(), 1u);

    __PositionSet merged;
    merged.addAll(set);
    merged.addAll(whole);
    EXPECT_EQ(merged.size(), 3u);
    // Adding a set to itself must neither duplicate spans nor disturb the walk over them.
    merged.addAll(merged);
    EXPECT_EQ(merged.size(), 3u);
}

}  // namespace

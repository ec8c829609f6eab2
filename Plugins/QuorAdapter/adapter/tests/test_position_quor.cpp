/*
 * Checks the conversion between the framework's positions (a short id, a Base64 long form and a
 * point) and the SDK's positions (an element id with an offset or a point). Most tests run against
 * a small text book whose position ids are known, and captured log lines show which failures are
 * reported. On the way to the SDK a usable long form decides, then the short id looked up in the
 * book, and last the empty position. The helpers build the long form byte by byte, so the expected
 * texts do not depend on the SDK's own serialiser.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "IDigitalBook.h"
#include "LogCapture.h"
#include "PositionQuor.h"
#include "SdkBookFakes.h"
#include "TextBook.h"

using Vesk::Plugin::PositionQuor;
using quorsdk::Position;
using quorsdk::PositionValue;
using quorsdk::TaggedValue;

namespace {

// Compared as a whole line, so it has to match to the character, including the carriage return at
// the end.
const char kLoggedFailure[] = "ERROR::Failed to create Quor Position from Vesk Position. Returning empty Quor position.\r";

// A book that has no position information.
class BookWithoutPositions : public quortest::PartlessBook {};

// Elements 10, 11 and 12: position ids 0-6 lie in 10, 7-9 in 11, 10-11 in 12.
class PositionQuorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_text.open()); }

    quorsdk_test::LogCapture m_log;
    quor_adapter_test::TextBook m_text{"folimor-adapter-positions"};
    // A reference and not a copy, so it shows whatever book open() puts into m_text during SetUp.
    // It must stay declared after m_text.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> &m_book = m_text.book;
};

// fromPoint stores each coordinate as fixed point with 16 fraction bits: 1.5 * 65536 = 0x18000.
Position pointIn(uint32_t element, double x, double y)
{
    Position p;
    p.elementId = element;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

// Standard Base64 with padding.
std::string base64Of(const std::vector<unsigned char> &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        // A group of three bytes gives four characters of six bits, and a position beyond the last
        // byte gives '='. The single byte 0x01 makes the group 0x010000, whose sextets 0 and 16
        // give "AQ", followed by "==".
        for (size_t k = 0; k < 4; ++k)
            out.push_back(i + k <= bytes.size() ? alphabet[(group >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

// The long form of the header 0x01, the element id and the value bytes.
std::string longFormOf(uint32_t element, const std::vector<unsigned char> &value)
{
    std::vector<unsigned char> bytes{0x01};
    // The id goes in with its lowest byte first: element 11 becomes 0B 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(element >> (8 * i)));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return base64Of(bytes);
}

std::vector<unsigned char> decoded(const std::string &text)
{
    quorsdk::__SerializedPosition s(text);
    return std::vector<unsigned char>(s.bytes(), s.bytes() + s.length());
}

std::vector<unsigned char> valueBytes(const Position &p)
{
    const unsigned char *data = static_cast<const unsigned char *>(p.value.tagged.data());
    // An empty value may have a null data pointer, which must not be used to form a range.
    return data ? std::vector<unsigned char>(data, data + p.value.tagged.size()) : std::vector<unsigned char>();
}

void expectEmpty(const Position &p)
{
    EXPECT_EQ(p.elementId, 0u);
    EXPECT_EQ(p.value.kind, PositionValue::kOffset);
    EXPECT_EQ(p.value.tagged.tag, TaggedValue::kOneWord);
    EXPECT_EQ(p.value.tagged.first, 0u);
}

TEST_F(PositionQuorTest, PointPositionRoundTripsThroughTheLongForm)
{
    Position sdk = pointIn(11, 1.5, 2.5);
    ASSERT_EQ(sdk.value.tagged.first, 0x18000u);
    ASSERT_EQ(sdk.value.tagged.second, 0x28000u);

    PositionQuor position(sdk, *m_book);
    // Element 11 starts at position id 7. The point has no part in the short id.
    EXPECT_EQ(position.getShortPosition(), 7);
    EXPECT_DOUBLE_EQ(position.getX(), 1.5);
    EXPECT_DOUBLE_EQ(position.getY(), 2.5);
    ASSERT_TRUE(position.getLongPosition());
    // Header, element 11, then the words 0x18000 and 0x28000, lowest byte first: 13 bytes in all.
    const std::vector<unsigned char> serialised{0x01, 11, 0, 0, 0, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x02, 0x00};
    EXPECT_EQ(decoded(*position.getLongPosition()), serialised);
    EXPECT_EQ(*position.getLongPosition(), base64Of(serialised));

    Position back = PositionQuor::createQuorPositionFromVeskPosition(position, *m_book);
    EXPECT_EQ(back.elementId, 11u);
    EXPECT_EQ(back.value.kind, PositionValue::kPair);
    EXPECT_EQ(back.value.tagged.size(), 8u);
    EXPECT_EQ(back, sdk);
    EXPECT_TRUE(m_log.taken().empty());
}

TEST_F(PositionQuorTest, ShortIdGivesTheLongFormOfTheBooksPosition)
{
    // Id 8 lies one past the start of element 11 at id 7, so the SDK position read back is element
    // 11 with offset 1.
    PositionQuor position(8, *m_book, 3.0, 4.0);
    EXPECT_EQ(position.getShortPosition(), 8);
    EXPECT_EQ(position.getX(), 3.0);
    EXPECT_EQ(position.getY(), 4.0);
    Position expected;
    ASSERT_EQ(quorsdk::__SerializedPosition(*position.getLongPosition()).toPosition(expected), 0);
    EXPECT_EQ(expected.elementId, 11u);
    EXPECT_EQ(expected.value.tagged.first, 1u);

    // Only the low 32 bits of the short form are an id.
    PositionQuor wide((int64_t(1) << 32) | 8, *m_book, 0, 0);
    // The short form (1 << 32) | 8 is cut down to 8 for the lookup and so gives the same text.
    EXPECT_EQ(*wide.getLongPosition(), *position.getLongPosition());
    EXPECT_TRUE(m_log.taken().empty());

    // The book's last id is 11. The short id 99 is kept as given, while the long form becomes an
    // empty string, never a null pointer, and one failure is logged.
    PositionQuor unmapped(99, *m_book, 0, 0);
    EXPECT_EQ(unmapped.getShortPosition(), 99);
    ASSERT_TRUE(unmapped.getLongPosition());
    EXPECT_EQ(*unmapped.getLongPosition(), "");
    EXPECT_EQ(m_log.taken(), std::vector<std::string>{kLoggedFailure});
}

TEST_F(PositionQuorTest, UnmappedSdkPositionIsInvalidButKeepsItsPoint)
{
    // The book has no element 55. The y of 65535.5 is 0xFFFF8000 in fixed point, with the top bit
    // set, so reading the word as signed would give a negative number.
    PositionQuor position(pointIn(55, 0.25, 65535.5), *m_book);
    EXPECT_EQ(position.getShortPosition(), -1);
    EXPECT_FALSE(static_cast<bool>(position));
    ASSERT_TRUE(position.getLongPosition());
    EXPECT_EQ(*position.getLongPosition(), "");
    EXPECT_DOUBLE_EQ(position.getX(), 0.25);
    EXPECT_DOUBLE_EQ(position.getY(), 65535.5);

    Position offset;
    offset.elementId = 11;
    // Offset 2 in element 11 is id 7 + 2 = 9. An offset carries no point, so both coordinates are
    // 0.
    offset.value.tagged.setWord(2);
    PositionQuor mapped(offset, *m_book);
    EXPECT_EQ(mapped.getShortPosition(), 9);
    EXPECT_EQ(mapped.getX(), 0.0);
    EXPECT_EQ(mapped.getY(), 0.0);
    EXPECT_EQ(*mapped.getLongPosition(), quorsdk::__SerializedPosition(offset).text());
}

TEST_F(PositionQuorTest, FrameworkValuesAreKeptAndNullLongFormBecomesEmpty)
{
    // Decodes to 01 0B 00 00 00: the header and element 11 without value bytes. The checks below
    // compare pointers, so the string must be shared and not copied.
    auto text = boost::make_shared<std::string>("AQsAAAA=");
    PositionQuor given(5, text, 1.0, 2.0);
    EXPECT_EQ(given.getLongPosition(), text);
    PositionQuor null(5, boost::shared_ptr<std::string>(), 1.0, 2.0);
    ASSERT_TRUE(null.getLongPosition());
    EXPECT_EQ(*null.getLongPosition(), "");

    PositionQuor copy(given);
    EXPECT_EQ(copy.getLongPosition(), text);
    copy = null;
    EXPECT_EQ(copy.getLongPosition(), null.getLongPosition());
    EXPECT_TRUE(copy == null);
}

TEST_F(PositionQuorTest, LongFormOrShortIdDecidesTheSdkPosition)
{
    Position ofId8;
    // The position every fallback must end in: element 11 with offset 1.
    ASSERT_EQ(quorsdk::__SerializedPosition(*PositionQuor(8, *m_book, 0, 0).getLongPosition()).toPosition(ofId8), 0);

    struct Case {
        const char *name;
        // With element 0, the first value byte decides whether the text is usable: 0 falls back
        // and 5 does not. A set element makes even an empty value usable. The header 0x11 differs
        // from 0x01 in its upper four bits and is refused.
        std::string longForm;
        bool fallsBack;         // to the position of short id 8
        int32_t kind;
        std::vector<unsigned char> value;
    };
    const std::vector<Case> cases = {
        {"empty text", "", true, 0, {}},
        {"element 0, first byte 0", longFormOf(0, {0, 1, 0, 0}), true, 0, {}},
        {"element 0, first byte 5", longFormOf(0, {5, 0, 0, 0}), false, PositionValue::kOffset, {5, 0, 0, 0}},
        {"three-byte value", longFormOf(12, {1, 2, 3}), false, PositionValue::kOffset, {1, 2, 3}},
        {"no value bytes, element set", longFormOf(12, {}), false, PositionValue::kOffset, {}},
        {"header only", "AQ==", true, 0, {}},
        {"header and two id bytes", base64Of({0x01, 12, 0}), true, 0, {}},
        {"another major version", base64Of({0x11, 12, 0, 0, 0, 1, 0, 0, 0}), true, 0, {}},
        {"header of 0xFF only", base64Of({0xFF, 0xFF}), true, 0, {}},
        {"not Base64", "%%%%", true, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vesk::Types::Position framework(8, boost::make_shared<std::string>(c.longForm), 0, 0);
        Position sdk = PositionQuor::createQuorPositionFromVeskPosition(framework, *m_book);
        if (c.fallsBack) {
            EXPECT_EQ(sdk, ofId8);
            continue;
        }
        EXPECT_EQ(sdk.value.kind, c.kind);
        EXPECT_EQ(valueBytes(sdk), c.value);
    }
    EXPECT_TRUE(m_log.taken().empty());
}

TEST_F(PositionQuorTest, InvalidPositionGivesTheEmptySdkPositionAndOneLogLine)
{
    for (bool nullLongForm : {false, true}) {
        SCOPED_TRACE(nullLongForm);
        // A new capture for each round, so that one expected line means one line for this
        // conversion.
        quorsdk_test::LogCapture log;
        Vesk::Types::Position invalid(Vesk::Types::Position::kInvalidPosition,
                                      nullLongForm ? boost::shared_ptr<std::string>() : boost::make_shared<std::string>(),
                                      0, 0);
        expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(invalid, *m_book));
        EXPECT_EQ(log.taken(), std::vector<std::string>{kLoggedFailure});
    }
    // The default framework position too.
    quorsdk_test::LogCapture log;
    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(Vesk::Types::Position(), *m_book));
    EXPECT_EQ(log.taken().size(), 1u);
}

TEST(PositionQuorWithoutPositionInfo, EverythingFallsToDefaultsWithoutLogging)
{
    quorsdk_test::LogCapture log;
    BookWithoutPositions book;
    // With a book that lacks position information the missing long form is not logged, unlike an
    // id that a book with positions cannot map.
    PositionQuor fromId(3, book, 1.0, 2.0);
    EXPECT_EQ(fromId.getShortPosition(), 3);
    EXPECT_EQ(*fromId.getLongPosition(), "");
    EXPECT_EQ(fromId.getX(), 1.0);

    PositionQuor fromSdk(pointIn(11, 1.5, 2.5), book);
    EXPECT_EQ(fromSdk.getShortPosition(), -1);
    EXPECT_EQ(*fromSdk.getLongPosition(), "");
    EXPECT_DOUBLE_EQ(fromSdk.getX(), 1.5);

    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(fromId, book));
    // A usable long form needs no book.
    Position sdk = pointIn(11, 1.5, 2.5);
    Vesk::Types::Position framework(3, boost::make_shared<std::string>(quorsdk::__SerializedPosition(sdk).text()), 0, 0);
    EXPECT_EQ(PositionQuor::createQuorPositionFromVeskPosition(framework, book), sdk);
    EXPECT_TRUE(log.taken().empty());
}

}  // namespace

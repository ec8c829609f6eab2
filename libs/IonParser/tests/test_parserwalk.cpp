/*
 * Tests the StreamParser walk itself: next() steps onto a top-level value, and parseContainer()
 * then hands its fields to a handler that may stop the walk with a code of its own. The Values
 * handler records what arrives and counts handleEnd calls, which tells a finished walk from a
 * stopped one. Further tests cover the reader's return to its pool, several streams read as one
 * text, and truncated input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AbstractParserHandler.h"
#include "BookDouble.h"
#include "IonReaderPool.h"
#include "StreamParser.h"
#include "SymbolTable.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Keeps the values in order; answers `stopWith` for the value at `stopAt` (1-based).
class Values : public AbstractParserHandler {
public:
    explicit Values(IDigitalBook *book = nullptr) : AbstractParserHandler(book) {}
    // The value is stored before the answer is chosen, so the one that stops the walk is in the
    // list as well. With the default stopAt of 0 nothing matches, because the size is at least 1
    // by then.
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        fields.push_back(field);
        values.push_back(value);
        return static_cast<int>(values.size()) == stopAt ? stopWith : 0;
    }
    int handleEnd(StreamParser *) override
    {
        ++ends;
        return 0;
    }
    std::vector<SymbolID> fields;
    std::vector<PropertyValue> values;
    int stopAt = 0;
    int stopWith = 0;
    int ends = 0;
};

class ParserWalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new BookDouble());
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // The caller owns the result. The tests hold it in a local, so it is destroyed before TearDown
    // releases the book whose tables it uses.
    StreamParser *parser(const std::string &text, IonReaderPool *pool = nullptr)
    {
        return new StreamParser(textStream(text), m_book->strings(), m_book->symbols(), pool);
    }
    std::unique_ptr<BookDouble> m_book;
};

TEST_F(ParserWalkTest, TypedNullsReachOnlyTheEnd)
{
    // Three typed nulls and one plain null: none may reach handleValue, yet the struct still ends
    // normally.
    std::unique_ptr<StreamParser> p(parser("{a:null.int, b:null.string, c:null.struct, d:null}"));
    ASSERT_EQ(p->next(), 0);
    Values values;
    ASSERT_EQ(p->parseContainer(&values), 0);
    EXPECT_TRUE(values.values.empty());
    EXPECT_EQ(values.ends, 1);
}

TEST_F(ParserWalkTest, AResultStopsTheWalkAndTheNextValueStillReads)
{
    std::unique_ptr<StreamParser> p(parser("{a:1, b:2, c:3} {d:4}"));
    ASSERT_EQ(p->next(), 0);
    Values first;
    first.stopAt = 2;
    first.stopWith = 7;
    // The handler's own code comes back unchanged as the result of the walk.
    EXPECT_EQ(p->parseContainer(&first), 7);
    ASSERT_EQ(first.values.size(), 2u);  // c is never read
    // handleEnd is left out when a handler stops the walk, so cleanup must not rely on it alone.
    EXPECT_EQ(first.ends, 0);
    // next() leaves the half-read struct and steps onto {d:4}, so c must not turn up in the second
    // walk.
    ASSERT_EQ(p->next(), 0);
    Values second;
    ASSERT_EQ(p->parseContainer(&second), 0);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(second.values[0].getInt(), 4);
    // 4 is the answer when no further value follows.
    EXPECT_EQ(p->next(), 4);
}

TEST_F(ParserWalkTest, ScalarsAsTheyReachTheHandler)
{
    // e and f differ only in their annotation: ulx_id turns the string into a symbol, while foo
    // has no effect and the string stays a string.
    std::unique_ptr<StreamParser> p(parser(
        "{a:4294967297, b:1.5, c:1.5e0, d:true, e:ulx_id::\"nn\", f:foo::\"x\", g:\"plain\", h:2026-12-17T01:02:03Z}"));
    ASSERT_EQ(p->next(), 0);
    Values values(m_book.get());
    ASSERT_EQ(p->parseContainer(&values), 0);
    ASSERT_EQ(values.values.size(), 8u);
    const std::vector<PropertyValue> &v = values.values;
    EXPECT_EQ(v[0].getType(), static_cast<uint32_t>(kInt));
    EXPECT_EQ(v[0].getInt(), 1);  // the low 32 bits of 2^32 + 1
    EXPECT_EQ(v[1].getType(), static_cast<uint32_t>(kFloat));
    EXPECT_EQ(v[1].getFloat(), 1.5f);
    // The decimal 1.5 and the float 1.5e0 end up as the same type.
    EXPECT_EQ(v[2].getType(), static_cast<uint32_t>(kFloat));
    EXPECT_TRUE(v[3] == PropertyValue::makeTrue());
    SymbolID nn = m_book->symbols()->findSymbol("nn", -1);
    EXPECT_GT(nn, 609);
    EXPECT_TRUE(v[4].isSymbol());
    EXPECT_EQ(v[4].getPayload(), nn);
    EXPECT_TRUE(v[5].isString());
    EXPECT_STREQ(v[5].getCString(m_book->strings()), "x");
    EXPECT_STREQ(v[6].getCString(m_book->strings()), "plain");
    PropertyTimestamp stamp;
    ASSERT_TRUE(v[7].getTimestamp(stamp));
    EXPECT_EQ(stamp.year, 2026);
    EXPECT_EQ(stamp.seconds, 3);
}

TEST_F(ParserWalkTest, ADestroyedParserReturnsItsReaderToThePool)
{
    IonReaderPool pool(4, m_book->symbols()->getIonSymbolTable(), defaultIonReaderOptions());
    ION_READER *reader = nullptr;
    {
        std::unique_ptr<StreamParser> p(parser("{a:1}", &pool));
        // Kept after the parser is gone only to compare addresses; it is not read through.
        reader = p->getReader();
        ASSERT_NE(reader, nullptr);
        // A reader in use does not count as pooled; it is counted once its parser is destroyed.
        EXPECT_EQ(pool.pooledCount(), 0u);
    }
    EXPECT_EQ(pool.pooledCount(), 1u);
    // The pooled reader reads the next text with the vocabulary too.
    std::unique_ptr<StreamParser> again(parser("{width:2}", &pool));
    // The same address shows that the pooled reader was taken again instead of a new one being
    // made.
    EXPECT_EQ(again->getReader(), reader);
    ASSERT_EQ(again->next(), 0);
    Values values;
    ASSERT_EQ(again->parseContainer(&values), 0);
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.fields[0], kSym_width);
    EXPECT_EQ(values.values[0].getInt(), 2);
}

TEST_F(ParserWalkTest, SeveralStreamsReadAsOne)
{
    // The struct is cut between two streams with an empty one in the middle, so neither the end of
    // a stream nor an empty stream may count as the end of the input.
    InputStreamVector streams;
    streams.push_back(textStream("{a:1, "));
    streams.push_back(textStream(""));
    streams.push_back(textStream("b:2}"));
    // The parser gets a pointer to the vector, which is declared first and therefore outlives it.
    StreamParser p(&streams, m_book->strings(), m_book->symbols(), nullptr);
    ASSERT_EQ(p.next(), 0);
    Values values;
    ASSERT_EQ(p.parseContainer(&values), 0);
    ASSERT_EQ(values.values.size(), 2u);
    EXPECT_EQ(values.values[1].getInt(), 2);

    // Three streams allow two steps, from index 0 to 2. The third call fails and leaves the index
    // on the last stream.
    MultipleStreamsInputState state(&streams);
    EXPECT_TRUE(state.nextInput());
    EXPECT_TRUE(state.nextInput());
    EXPECT_FALSE(state.nextInput());
    EXPECT_EQ(state.index(), 2u);
    MultipleStreamsInputState none(nullptr);
    // A null vector behaves like an empty input.
    EXPECT_EQ(none.fillBuffer(), 0);
    EXPECT_FALSE(none.nextInput());
}

TEST_F(ParserWalkTest, BrokenTextFailsWithoutACrash)
{
    for (const char *text : {"{a:1, b:", "{a:[1, 2", "{a:{{", "{\"a", ""}) {
        SCOPED_TRACE(text);
        std::unique_ptr<StreamParser> p(parser(text));
        // Text may fail here or later in the walk, depending on where it breaks; the test accepts
        // either as long as some code is returned.
        int rc = p->next();
        if (rc == 0) {
            Values values;
            rc = p->parseContainer(&values);
        }
        EXPECT_NE(rc, 0);
        // With no stream left, nextStream reports success but there is no reader afterwards, so
        // callers have to check getReader for null.
        EXPECT_EQ(p->nextStream(), 0);
        EXPECT_EQ(p->getReader(), nullptr);
    }
}

}  // namespace

/*
 * Checks how StreamParser walks Ion values and passes them to a handler. The tests write binary
 * Ion with field and symbol ids, place the parser on a value with next(), and let parseContainer()
 * drive a Recorder that notes the calls it receives. The expectations cover value conversion,
 * skipped nulls, early stops, translation of symbol ids and strings that stand for ids. Two more
 * subjects are the way a reader returns to its pool and the tables a parser takes from a book.
 * Calling next() before parseContainer() is required, since the walk enters the container the
 * reader stands on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "BookDouble.h"
#include "IonReaderPool.h"
#include "IonWriterBytes.h"
#include "StreamParser.h"
#include "SymbolTable.h"
#include "ion.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;

namespace {

typedef std::vector<BYTE> Bytes;

using folimor_test::ionText;

// Binary Ion from the Ion writer, fields and symbols by id, without a symbol table.
Bytes ionBytes(const std::function<void(ION_WRITER *)> &body)
{
    return folimor_test::binaryIon(body, 1 << 14);
}

SharedPtr<__ISimpleIStream> streamOf(const Bytes &bytes)
{
    return SharedPtr<__ISimpleIStream>(
        new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

// Inside a struct the writer needs a field name ahead of each value, so a call to this goes right
// before the value or container it names.
void field(ION_WRITER *w, SID sid) { ion_writer_write_field_sid(w, sid); }
void str(ION_WRITER *w, const char *s)
{
    ION_STRING t = ionText(s);
    ion_writer_write_string(w, &t);
}

// One recorded handler call. For containers the value stays unset and what names the kind.
struct Seen {
    std::string what;
    SymbolID field;
    PropertyValue value;
};

// Records every call; descends into nothing unless asked.
class Recorder : public AbstractParserHandler {
public:
    explicit Recorder(IDigitalBook *book = nullptr) : AbstractParserHandler(book) {}
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        // Recorded before the stop is decided, so the value that ends a walk is still in the list.
        seen.push_back({"value", field, value});
        // List elements have field 0, which is also the default of stopAt; without the first check
        // they would end the walk unasked.
        return field != 0 && field == stopAt ? 7 : 0;
    }
    int handleStruct(StreamParser *parser, SymbolID field) override { return container(parser, "struct", field); }
    int handleList(StreamParser *parser, SymbolID field) override { return container(parser, "list", field); }
    // Not entered even when descend is set, so the parser has to get past an unread expression by
    // itself.
    int handleSExp(StreamParser *, SymbolID field) override
    {
        seen.push_back({"sexp", field, PropertyValue()});
        return 0;
    }
    // Counts completed walks; it stays at 0 when a walk is cut short.
    int handleEnd(StreamParser *) override
    {
        ++ends;
        return 0;
    }

    // Records the container and, when descending, what an inner recorder saw in it.
    int container(StreamParser *parser, const char *what, SymbolID field)
    {
        seen.push_back({what, field, PropertyValue()});
        // Returning without reading the container is allowed: the parser goes on with the value
        // after it.
        if (!descend) return 0;
        // The inner recorder has descend off, so the walk goes one level down and no further. It
        // also has no book.
        Recorder inner;
        // Runs while the reader stands on the container just reported. Its result is passed on, so
        // a failure inside would end the outer walk too.
        int rc = parser->parseContainer(&inner);
        for (Seen &s : inner.seen) seen.push_back({"inner " + s.what, s.field, s.value});
        return rc;
    }

    std::vector<Seen> seen;
    int ends = 0;
    bool descend = false;
    SymbolID stopAt = 0;
};

class StreamParserTest : public testing::Test {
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

    // A parser over the bytes with the book's tables and no pool.
    StreamParser *parserOver(const Bytes &bytes, IonReaderPool *pool = nullptr)
    {
        // The caller owns the parser; the tests put it into a unique_ptr at once.
        return new StreamParser(streamOf(bytes), m_book->strings(), m_book->symbols(), pool);
    }

    std::unique_ptr<BookDouble> m_book;
};

// One struct of twelve fields followed by a top-level integer. Eleven fields reach the handler,
// because width is a typed null. Several tests share these bytes and depend on the order of the
// fields.
Bytes allKinds()
{
    return ionBytes([](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        field(w, kSym_id);
        ion_writer_write_int(w, 7);
        field(w, kSym_width);
        ion_writer_write_typed_null(w, tid_INT);
        field(w, kSym_bcContId);
        str(w, "text");
        field(w, kSym_type);
        ion_writer_write_symbol_sid(w, 650);
        field(w, kSym_height);
        decQuad d;
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        // Written as a decimal while font_size is written as a double, so that both number forms
        // are seen to arrive as kFloat.
        decQuadFromString(&d, "1.5", &ctx);
        ion_writer_write_decimal(w, &d);
        field(w, kSym_font_size);
        ion_writer_write_double(w, 2.5);
        field(w, kSym_nobreak);
        ion_writer_write_bool(w, TRUE);
        field(w, kSym_value);
        BYTE blob[] = {1, 2, 3};
        ion_writer_write_blob(w, blob, 3);
        field(w, kSym_bcChunkSize);
        ion_writer_write_int64(w, (int64_t(1) << 32) + 5);
        field(w, kSym_contains);
        ion_writer_start_container(w, tid_LIST);
        ion_writer_write_int(w, 1);
        ion_writer_write_symbol_sid(w, kSym_section);
        ion_writer_finish_container(w);
        field(w, kSym_container_list);
        ion_writer_start_container(w, tid_STRUCT);
        field(w, kSym_key);
        ion_writer_write_int(w, 2);
        ion_writer_finish_container(w);
        field(w, kSym_condition);
        ion_writer_start_container(w, tid_SEXP);
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
        // Stands behind the struct to show where the reader is after a walk: if next() finds an
        // integer, the struct was left completely.
        ion_writer_write_int(w, 99);
    });
}

}  // namespace

TEST_F(StreamParserTest, EveryKindReachesItsOperation)
{
    std::unique_ptr<StreamParser> parser(parserOver(allKinds()));
    // The parser starts ahead of the first value, so it has to be moved onto the struct first.
    ASSERT_EQ(parser->next(), 0);
    EXPECT_EQ(parser->getType(), tid_STRUCT);
    Recorder top;
    ASSERT_EQ(parser->parseContainer(&top), 0);
    EXPECT_EQ(top.ends, 1);

    struct Expected {
        const char *what;
        SymbolID field;
        uint32_t type;
    } expected[] = {
        {"value", kSym_id, kInt},           {"value", kSym_bcContId, kString}, {"value", kSym_type, kSymbol},
        {"value", kSym_height, kFloat},     {"value", kSym_font_size, kFloat}, {"value", kSym_nobreak, kBool},
        {"value", kSym_value, kBlob},       {"value", kSym_bcChunkSize, kInt}, {"list", kSym_contains, kUnset},
        {"struct", kSym_container_list, kUnset}, {"sexp", kSym_condition, kUnset},
    };
    // The size is asserted before the loop, which indexes the expected table by position and would
    // otherwise run past its end.
    ASSERT_EQ(top.seen.size(), sizeof expected / sizeof expected[0]);
    for (std::size_t i = 0; i < top.seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(top.seen[i].what, expected[i].what);
        EXPECT_EQ(top.seen[i].field, expected[i].field);
        EXPECT_EQ(top.seen[i].value.getType(), expected[i].type);
    }
    EXPECT_EQ(top.seen[0].value.getInt(), 7);
    // The string value is turned back into text with the book's string table, the same one the
    // parser was given.
    EXPECT_STREQ(top.seen[1].value.getCString(m_book->strings()), "text");
    // No table was imported into the book here, so the stored id 650 comes through unchanged.
    EXPECT_EQ(top.seen[2].value.getInt(), 650);
    EXPECT_FLOAT_EQ(top.seen[3].value.getFloat(), 1.5f);
    EXPECT_FLOAT_EQ(top.seen[4].value.getFloat(), 2.5f);
    EXPECT_TRUE(top.seen[5].value.isTrue());
    int32_t blobLength = 0;
    const unsigned char *blob = top.seen[6].value.getBlobData(&blobLength);
    ASSERT_EQ(blobLength, 3);
    EXPECT_EQ(blob[2], 3);
    // 2^32 + 5 keeps its low 32 bits.
    EXPECT_EQ(top.seen[7].value.getInt(), 5);

    // The reader stands after the struct: the next top-level value follows.
    ASSERT_EQ(parser->next(), 0);
    EXPECT_EQ(parser->getType(), tid_INT);
    // Nothing follows the integer 99, and the end of the stream is reported as 4.
    EXPECT_EQ(parser->next(), 4);
}

TEST_F(StreamParserTest, ValuesOutsideStructsHaveNoField)
{
    std::unique_ptr<StreamParser> parser(parserOver(allKinds()));
    ASSERT_EQ(parser->next(), 0);
    Recorder top;
    top.descend = true;
    ASSERT_EQ(parser->parseContainer(&top), 0);
    std::vector<Seen> inner;
    for (Seen &s : top.seen)
        if (s.what.compare(0, 6, "inner ") == 0) inner.push_back(s);
    // Two list elements and one struct field. The expression adds nothing, as the recorder does
    // not enter it.
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0].field, 0);  // list element
    EXPECT_EQ(inner[0].value.getInt(), 1);
    EXPECT_EQ(inner[1].field, 0);
    EXPECT_EQ(inner[1].value.getInt(), kSym_section);
    EXPECT_EQ(inner[2].field, kSym_key);  // struct field
}

TEST_F(StreamParserTest, NonZeroResultEndsTheWalkAfterSteppingOut)
{
    std::unique_ptr<StreamParser> parser(parserOver(allKinds()));
    ASSERT_EQ(parser->next(), 0);
    Recorder top;
    // The walk sees id, skips the null width and stops at bcContId, which makes two records. The
    // handler's 7 becomes the result, and the end is not announced.
    top.stopAt = kSym_bcContId;
    EXPECT_EQ(parser->parseContainer(&top), 7);
    EXPECT_EQ(top.seen.size(), 2u);
    EXPECT_EQ(top.ends, 0);
    // The many fields left unread do not get in the way: the reader has stepped out of the struct
    // and finds the integer behind it.
    ASSERT_EQ(parser->next(), 0);
    EXPECT_EQ(parser->getType(), tid_INT);
}

TEST_F(StreamParserTest, NullsAreSkippedAndAWalkWithoutHandlerPasses)
{
    Bytes nulls = ionBytes([](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        field(w, kSym_id);
        ion_writer_write_typed_null(w, tid_STRING);
        field(w, kSym_type);
        // A null struct is skipped like a null string and not reported as an empty container.
        ion_writer_write_typed_null(w, tid_STRUCT);
        ion_writer_finish_container(w);
    });
    std::unique_ptr<StreamParser> parser(parserOver(nulls));
    ASSERT_EQ(parser->next(), 0);
    Recorder top;
    ASSERT_EQ(parser->parseContainer(&top), 0);
    EXPECT_TRUE(top.seen.empty());
    // The walk still counts as complete, so the end is announced although no value was.
    EXPECT_EQ(top.ends, 1);

    std::unique_ptr<StreamParser> again(parserOver(allKinds()));
    ASSERT_EQ(again->next(), 0);
    // Without a handler the struct is walked through and the result is 0.
    EXPECT_EQ(again->parseContainer(nullptr), 0);
}

TEST_F(StreamParserTest, EmptyStreamHasNoFirstValue)
{
    std::unique_ptr<StreamParser> parser(parserOver(Bytes()));
    EXPECT_EQ(parser->next(), 4);
}

TEST_F(StreamParserTest, SymbolIdsAreTranslatedByTheSymbolTable)
{
    // The book's own table imports the shared vocabulary with max id 600: stored ids above
    // 600 move up by 9.
    Bytes table = ionBytes([](ION_WRITER *w) {
        // These low ids belong to Ion's own system symbols: 3 marks a symbol table, 6 and 7 are
        // its imports and symbols, and 4, 5 and 8 are the name, version and max_id of an import.
        ion_writer_add_annotation_sid(w, 3);
        ion_writer_start_container(w, tid_STRUCT);
        field(w, 6);
        ion_writer_start_container(w, tid_LIST);
        ion_writer_start_container(w, tid_STRUCT);
        field(w, 4);
        str(w, "Quor_symbols");
        field(w, 5);
        ion_writer_write_int(w, 10);
        field(w, 8);
        ion_writer_write_int(w, 600);
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
        field(w, 7);
        ion_writer_start_container(w, tid_LIST);
        str(w, "local_a");
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
        ion_writer_write_int(w, 0);
    });
    // The import has to come before the data is parsed, because the parser translates ids with the
    // shift this sets.
    ASSERT_EQ(m_book->symbols()->importSymbols(streamOf(table)), 0);
    ASSERT_EQ(m_book->symbols()->idShift(), 9);

    Bytes data = ionBytes([](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        // Field names and symbol values are translated alike: 601 becomes 610 as a field and 602
        // becomes 611 as a value. kSym_id and kSym_section lie outside the shifted range and stay
        // as they are.
        field(w, 601);
        ion_writer_write_symbol_sid(w, 602);
        field(w, kSym_id);
        ion_writer_write_symbol_sid(w, kSym_section);
        ion_writer_finish_container(w);
    });
    std::unique_ptr<StreamParser> parser(parserOver(data));
    ASSERT_EQ(parser->next(), 0);
    Recorder top;
    ASSERT_EQ(parser->parseContainer(&top), 0);
    ASSERT_EQ(top.seen.size(), 2u);
    EXPECT_EQ(top.seen[0].field, 610);
    EXPECT_EQ(top.seen[0].value.getInt(), 611);
    EXPECT_EQ(top.seen[1].field, kSym_id);
    EXPECT_EQ(top.seen[1].value.getInt(), kSym_section);
}

TEST_F(StreamParserTest, StringAnnotatedUlxIdIsTheBooksSymbol)
{
    Bytes data = ionBytes([](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        field(w, kSym_id);
        // The annotation makes the difference. This string stands for an id, while the one below,
        // annotated with kSym_section, stays a plain string.
        ion_writer_add_annotation_sid(w, kSym_ulx_id);
        str(w, "chapter_one");
        field(w, kSym_type);
        ion_writer_add_annotation_sid(w, kSym_section);
        str(w, "plain");
        ion_writer_finish_container(w);
    });
    struct Case {
        bool withBook;
        uint32_t firstType;
    } cases[] = {{true, kSymbol}, {false, kString}};
    // The parser has the book's tables in both cases; what changes is whether the handler knows a
    // book. Without one the annotated string is delivered as a string.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.withBook);
        std::unique_ptr<StreamParser> parser(parserOver(data));
        ASSERT_EQ(parser->next(), 0);
        Recorder top(c.withBook ? m_book.get() : nullptr);
        ASSERT_EQ(parser->parseContainer(&top), 0);
        ASSERT_EQ(top.seen.size(), 2u);
        EXPECT_EQ(top.seen[0].value.getType(), c.firstType);
        if (c.withBook) {
            // The name becomes a symbol of the book with an id above 609, and a lookup by name has
            // to give the same id.
            EXPECT_GT(top.seen[0].value.getInt(), 609);
            EXPECT_EQ(top.seen[0].value.getInt(), m_book->symbols()->findSymbol("chapter_one", -1));
        }
        EXPECT_STREQ(top.seen[1].value.getCString(m_book->strings()), "plain");
    }
}

TEST_F(StreamParserTest, ReadersGoBackToThePoolUnlessClosedAfterAFailure)
{
    // Declared before the parsers so that it outlives them, since a parser gives its reader back
    // when it is destroyed.
    IonReaderPool pool(5, m_book->symbols()->getIonSymbolTable(), defaultIonReaderOptions());
    Bytes data = allKinds();
    ION_READER *first = nullptr;
    {
        std::unique_ptr<StreamParser> parser(parserOver(data, &pool));
        // Remembered so that its address can be compared later, when the parser that held it is
        // gone.
        first = parser->getReader();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(parser->next(), 0);
        Recorder top;
        ASSERT_EQ(parser->parseContainer(&top), 0);
    }
    // The parser was destroyed at the end of the block after a complete walk, so its reader is now
    // in the pool.
    EXPECT_EQ(pool.pooledCount(), 1u);
    {
        // The pooled reader is taken again and reads the new stream from its start.
        std::unique_ptr<StreamParser> parser(parserOver(data, &pool));
        EXPECT_EQ(parser->getReader(), first);
        EXPECT_EQ(pool.pooledCount(), 0u);
        ASSERT_EQ(parser->next(), 0);
        Recorder top;
        // Stops at the first field, which leaves the parser with a failed walk.
        top.stopAt = kSym_id;
        EXPECT_EQ(parser->parseContainer(&top), 7);
        // After the failure this closes the reader instead of pooling it. It succeeds, but the
        // parser is left without a reader and next() can no longer work.
        EXPECT_EQ(parser->nextStream(), 0);
        EXPECT_EQ(parser->getReader(), nullptr);
        EXPECT_NE(parser->next(), 0);
    }
    // Destroying the parser adds nothing, so a reader from a failed walk is not handed to a later
    // parser.
    EXPECT_EQ(pool.pooledCount(), 0u);
}

TEST_F(StreamParserTest, ParserForABookTakesItsTables)
{
    Bytes data = ionBytes([](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        field(w, kSym_bcContId);
        str(w, "from the book");
        ion_writer_finish_container(w);
    });
    // This constructor needs no tables, because it takes them from the book; the checks below
    // compare the pointers themselves.
    StreamParser parser(m_book.get(), streamOf(data));
    EXPECT_EQ(parser.getBook(), m_book.get());
    EXPECT_EQ(parser.getStringTable(), m_book->strings());
    EXPECT_EQ(parser.getSymbolTable(), m_book->symbols());
    EXPECT_EQ(parser.getReaderPool(), nullptr);  // the double has no storage
    ASSERT_EQ(parser.next(), 0);
    Recorder top;
    ASSERT_EQ(parser.parseContainer(&top), 0);
    ASSERT_EQ(top.seen.size(), 1u);
    EXPECT_STREQ(top.seen[0].value.getCString(m_book->strings()), "from the book");

    AbstractCreator creator(m_book.get());
    EXPECT_EQ(creator.getSymbolTable(), m_book->symbols());
    EXPECT_EQ(creator.getStringTable(), m_book->strings());
    // Without a book the creator answers with null instead of reaching through a missing pointer.
    AbstractCreator bare;
    EXPECT_EQ(bare.getBook(), nullptr);
    EXPECT_EQ(bare.getSymbolTable(), nullptr);
}

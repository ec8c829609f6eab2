/*
 * Feeds Ion documents built in memory through IonParser and compares the calls its handlers
 * receive with expected lines. parserOver puts a byte vector behind a stream and a parser; parse
 * then calls the handler method that fits each value, and a container's content is read when its
 * handler calls parseContainer with a further handler. Recorder and the handlers derived from it
 * append to one shared log, so the order of its lines is the order of calls across the levels. A
 * handler's code other than 0 ends the walk and becomes the result of parse.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IonParser.h"
#include "IonWriterBytes.h"
#include "ion.h"

using namespace ionutil;

namespace {

using folimor_test::binaryIon;
using folimor_test::ionText;

// a::{x:1, y:null, z:[2,"s"]}
std::vector<BYTE> sampleDocument()
{
    return binaryIon([](ION_WRITER *w) {
        ION_STRING a = ionText("a"), x = ionText("x"), y = ionText("y"), z = ionText("z"), s = ionText("s");
        ion_writer_add_annotation(w, &a);
        ion_writer_start_container(w, tid_STRUCT);
        ion_writer_write_field_name(w, &x);
        ion_writer_write_int(w, 1);
        // The null reaches no handler method, so the logs expected in WalksTheHandlerTree go
        // straight from x to z.
        ion_writer_write_field_name(w, &y);
        ion_writer_write_null(w);
        ion_writer_write_field_name(w, &z);
        ion_writer_start_container(w, tid_LIST);
        ion_writer_write_int(w, 2);
        ion_writer_write_string(w, &s);
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
    });
}

// The stream is told to copy the bytes (the last argument), because a caller may pass a temporary:
// in NullHandlerSkipsToTheEnd the vector is gone before parse runs.
memoryutil::SharedPtr<IonParser> parserOver(const std::vector<BYTE> &bytes, bool readTexts)
{
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    memoryutil::SharedPtr<IonParser> parser;
    // ASSERT_EQ would not compile here, since it returns without a value from a function that must
    // return the parser.
    EXPECT_EQ(IonParser::create(parser, stream, nullptr, nullptr, readTexts), 0);
    return parser;
}

// Notes every call as one line.
struct Recorder : ParserHandler {
    using ParserHandler::handle;
    // A reference, not a copy: nested handlers write to the same vector as the handler above them.
    std::vector<std::string> &log;
    explicit Recorder(std::vector<std::string> &l) : log(l) {}
    int handle(IonParser *, int, double v, std::string name) override
    {
        char b[64];
        // %g drops trailing zeros, so 2.5 is logged as "2.5" and not as "2.500000".
        std::snprintf(b, sizeof b, "%g", v);
        log.push_back("double " + name + "=" + b);
        return 0;
    }
    int handle(IonParser *, int, bool v, std::string name) override
    {
        log.push_back("bool " + name + "=" + (v ? "true" : "false"));
        return 0;
    }
    int handle(IonParser *, int, long long v, std::string name) override
    {
        log.push_back("int " + name + "=" + std::to_string(v));
        return 0;
    }
    int handle(IonParser *, int, std::string v, std::string name) override
    {
        log.push_back("string " + name + "=" + v);
        return 0;
    }
    int handleSymbol(IonParser *, int, int id, std::string text, std::string name) override
    {
        // Ion 1.0 keeps ids 1 to 9 for its system symbols, so a document's own symbols start at
        // 10. A line without the suffix therefore also shows that the id was a local one.
        log.push_back("symbol " + name + "=" + text + (id > 9 ? "" : " (system id)"));
        return 0;
    }
    int handleTimestamp(IonParser *, int, ION_TIMESTAMP *t, std::string name) override
    {
        log.push_back("timestamp " + name + "=" + std::to_string(t->year));
        return 0;
    }
    int handleSexp(IonParser *, int, std::string name) override
    {
        log.push_back("sexp " + name);
        return 0;
    }
    int handleLob(IonParser *, int, unsigned char *bytes, int count, std::string name) override
    {
        // The count bounds the text, as the bytes need not end in a zero.
        log.push_back("lob " + name + "=" + std::string(reinterpret_cast<char *>(bytes), count));
        // The handler owns the bytes it is given and must free them, which it may do here because
        // the log holds its own copy.
        std::free(bytes);
        return 0;
    }
    // Comes once for each level walked to its end, the top level included: two lines when the list
    // is passed over, three when it is entered, none when a code stops the walk.
    int finished(IonParser *) override
    {
        log.push_back("finished");
        return 0;
    }
};

// The struct's level: ints and the list; the list is entered only when asked.
struct FieldsHandler : Recorder {
    using Recorder::handle;
    bool descend = false;
    int listResult = 0;
    std::vector<int> fieldIds;
    using Recorder::Recorder;
    // Notes the field id, then leaves the logging to Recorder. The using declaration above keeps
    // the other handle overloads visible, which this override would otherwise hide.
    int handle(IonParser *p, int fieldId, long long v, std::string name) override
    {
        fieldIds.push_back(fieldId);
        return Recorder::handle(p, fieldId, v, name);
    }
    int handleList(IonParser *parser, int fieldId, std::string name) override
    {
        fieldIds.push_back(fieldId);
        log.push_back("list " + name);
        // Returning 0 without parseContainer leaves the list's content unread, and the walk goes
        // on behind the list.
        if (!descend) return 0;
        // Handles the list's elements. It logs the int before it returns its result, so with 5 the
        // log ends in "int =2" and the string after it is not reached. It can live on the stack
        // because parseContainer is done with it on return.
        struct Items : Recorder {
            using Recorder::handle;
            int result;
            Items(std::vector<std::string> &l, int r) : Recorder(l), result(r) {}
            int handle(IonParser *p, int f, long long v, std::string n) override
            {
                Recorder::handle(p, f, v, n);
                return result;
            }
        } items(log, listResult);
        // Handing the result up unchanged is what carries a code from the list through the struct
        // to parse.
        return parser->parseContainer(&items);
    }
};

// Handles the top level: it takes the struct's annotation, then gives the fields to a
// FieldsHandler that writes to the same log.
struct TopHandler : Recorder {
    FieldsHandler fields;
    int annotationId = -1;
    // Stays "unset" when the parser reads no texts, while annotationId is still filled in; the
    // test tells the two apart by it.
    std::string annotation = "unset";
    explicit TopHandler(std::vector<std::string> &l) : Recorder(l), fields(l) {}
    int handleStruct(IonParser *parser, int, std::string) override
    {
        // Asked for before parseContainer, while the struct itself is still the current value.
        int err = parser->getAnnotation(annotationId, annotation);
        if (err) return err;
        log.push_back("struct");
        return parser->parseContainer(&fields);
    }
};

}  // namespace

TEST(IonParser, WalksTheHandlerTree)
{
    struct Case {
        bool readTexts;
        bool descend;
        int listResult;
        int expected;
        std::vector<std::string> log;
    };
    // With texts off the names arrive empty, hence "int =1" and "list " in the third case. In the
    // last one the inner 5 cuts off the string and all three "finished" lines.
    const Case cases[] = {
        {true, false, 0, 0, {"struct", "int x=1", "list z", "finished", "finished"}},
        {true, true, 0, 0,
         {"struct", "int x=1", "list z", "int =2", "string =s", "finished", "finished", "finished"}},
        {false, false, 0, 0, {"struct", "int =1", "list ", "finished", "finished"}},
        // a code returned deep inside comes back from the top
        {true, true, 5, 5, {"struct", "int x=1", "list z", "int =2"}},
    };
    std::vector<BYTE> bytes = sampleDocument();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "texts " << c.readTexts << " descend " << c.descend << " result "
                                        << c.listResult);
        // A walk uses up the stream, so each case gets a new parser over the same bytes.
        auto parser = parserOver(bytes, c.readTexts);
        std::vector<std::string> log;
        TopHandler top(log);
        top.fields.descend = c.descend;
        top.fields.listResult = c.listResult;
        EXPECT_EQ(parser->parse(&top), c.expected);
        EXPECT_EQ(log, c.log);
        EXPECT_GT(top.annotationId, 9);
        EXPECT_EQ(top.annotation, c.readTexts ? "a" : "unset");
        // Two ids, one from x and one from z. The check is fatal because the lines after it index
        // the vector.
        ASSERT_EQ(top.fields.fieldIds.size(), 2u);
        EXPECT_GT(top.fields.fieldIds[0], 9);  // the ids come also without texts
        EXPECT_NE(top.fields.fieldIds[0], top.fields.fieldIds[1]);
    }
}

TEST(IonParser, EveryScalarTypeReachesItsOperation)
{
    std::vector<BYTE> bytes = binaryIon([](ION_WRITER *w) {
        ION_STRING sym = ionText("sym"), text = ionText("text"), f = ionText("f");
        ion_writer_write_bool(w, TRUE);
        ion_writer_write_double(w, 2.5);
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        decQuad d;
        decQuadFromString(&d, "1.5", &ctx);
        // There is no method for decimals in Recorder: the value comes through the double
        // overload, as "double =1.5".
        ion_writer_write_decimal(w, &d);
        ion_writer_write_string(w, &text);
        ion_writer_write_symbol(w, &sym);
        ION_TIMESTAMP ts;
        ion_timestamp_init_day(&ts, 2020, 5, 6);
        ion_writer_write_timestamp(w, &ts);
        BYTE lob[] = {'l', 'o', 'b'};
        // Different lengths of one array, 3 and 2, tell the blob ("lob") from the clob ("lo") in
        // the log.
        ion_writer_write_blob(w, lob, 3);
        ion_writer_write_clob(w, lob, 2);
        ion_writer_start_container(w, tid_SEXP);
        ion_writer_finish_container(w);
        // A typed null gives no line either, not even one with an empty string.
        ion_writer_write_typed_null(w, tid_STRING);
        // Recorder does not override handleStruct, so the struct is not entered: no line for f
        // appears and only the top level's "finished" follows.
        ion_writer_start_container(w, tid_STRUCT);
        ion_writer_write_field_name(w, &f);
        ion_writer_write_bool(w, FALSE);
        ion_writer_finish_container(w);
    });
    for (bool readTexts : {true, false}) {
        auto parser = parserOver(bytes, readTexts);
        std::vector<std::string> log;
        Recorder all(log);
        EXPECT_EQ(parser->parse(&all), 0);
        // Without texts the symbol's own text is empty as well, while the plain string keeps its
        // value.
        std::vector<std::string> expected = {
            "bool =true", "double =2.5", "double =1.5", "string =text", readTexts ? "symbol =sym" : "symbol =",
            "timestamp =2020", "lob =lob", "lob =lo", "sexp ", "finished"};
        EXPECT_EQ(log, expected);
    }
}

// Symbols of Ion text arrive with their text and the id the reader's table gives them.
TEST(IonParser, TextSymbolsArriveWithTheirText)
{
    struct Symbols : ParserHandler {
        std::vector<std::pair<int, std::string>> seen;
        int handleSymbol(IonParser *, int, int id, std::string text, std::string) override
        {
            seen.emplace_back(id, text);
            return 0;
        }
    };
    const char text[] = "alpha name 'two words' $ion_symbol_table";
    // Less one, so that the literal's closing zero does not become part of the Ion text.
    std::vector<BYTE> bytes(text, text + sizeof text - 1);
    auto parser = parserOver(bytes, true);
    Symbols symbols;
    EXPECT_EQ(parser->parse(&symbols), 0);
    // texts that no table in force holds have no id: reading them adds nothing to a table
    std::vector<std::pair<int, std::string>> expected = {
        {0, "alpha"}, {4, "name"}, {0, "two words"}, {3, "$ion_symbol_table"}};
    EXPECT_EQ(symbols.seen, expected);
}

// The first of several annotations, in text and binary data alike.
TEST(IonParser, FirstOfSeveralAnnotations)
{
    struct First : ParserHandler {
        std::vector<std::string> seen;
        int handleStruct(IonParser *parser, int, std::string) override
        {
            // Both start values are needed: a struct without annotations makes getAnnotation
            // answer 0 and leaves "none" in place, with no positive id.
            int id = -1;
            std::string text = "none";
            int err = parser->getAnnotation(id, text);
            if (err) return err;
            seen.push_back(text + (id > 0 ? "" : " without id"));
            return 0;
        }
    };
    // Four structs with two, one, no and five annotations. Their texts are in no symbol table, so
    // each result carries " without id".
    const char text[] = "b::a::{} c::{} {} d::e::f::g::h::{}";
    std::vector<BYTE> textBytes(text, text + sizeof text - 1);
    // In binary data the annotations are stored as symbol ids, so here "b" comes with a positive
    // id and without the suffix.
    std::vector<BYTE> binaryBytes = binaryIon([](ION_WRITER *w) {
        const char *names[] = {"b", "a", "c"};
        for (const char *name : names) {
            ION_STRING s = ionText(name);
            ion_writer_add_annotation(w, &s);
        }
        ion_writer_start_container(w, tid_STRUCT);
        ion_writer_finish_container(w);
    });
    First fromText;
    EXPECT_EQ(parserOver(textBytes, true)->parse(&fromText), 0);
    EXPECT_EQ(fromText.seen, (std::vector<std::string>{"b without id", "c without id", "none without id", "d without id"}));
    First fromBinary;
    EXPECT_EQ(parserOver(binaryBytes, true)->parse(&fromBinary), 0);
    EXPECT_EQ(fromBinary.seen, std::vector<std::string>{"b"});
}

TEST(IonParser, NullHandlerSkipsToTheEnd)
{
    auto parser = parserOver(sampleDocument(), true);
    // With no handler at all parse still reads on and succeeds, which the position above 0
    // confirms.
    EXPECT_EQ(parser->parse(nullptr), 0);
    int64_t position = -1;
    EXPECT_EQ(parser->getPosition(position), 0);
    EXPECT_GT(position, 0);
}

TEST(IonParser, CreateNeedsAStream)
{
    memoryutil::SharedPtr<IonParser> parser;
    // A null stream is refused with 2 and the parser pointer stays empty.
    EXPECT_EQ(IonParser::create(parser, memoryutil::SharedPtr<fileutil::__ISimpleIStream>(), nullptr, nullptr, true),
              2);
    EXPECT_FALSE(parser);
}

TEST(IonParser, ReadsInChunksAcrossTheBuffer)
{
    // A string longer than one 4096-byte read of the stream.
    std::string longText(10000, 'q');
    std::vector<BYTE> bytes = binaryIon([&](ION_WRITER *w) {
        ION_STRING s = ionText(longText.c_str());
        ion_writer_write_string(w, &s);
        // Below the 32-bit minimum of -2147483648, so the value gets through only if it is carried
        // in 64 bits.
        ion_writer_write_int64(w, INT64_C(-9000000000));
    });
    // Declared before the parser, and so destroyed after it, because the parser keeps this
    // address.
    IonMemoryOwner owner;
    // No copy is needed this time, as bytes lives to the end of the test.
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), false));
    memoryutil::SharedPtr<IonParser> parser;
    ASSERT_EQ(IonParser::create(parser, stream, &owner, nullptr, true), 0);
    EXPECT_EQ(parser->getMemoryOwner(), &owner);
    EXPECT_NE(owner.getOwner(), nullptr);
    std::vector<std::string> log;
    Recorder all(log);
    EXPECT_EQ(parser->parse(&all), 0);
    // The string, the int and "finished". The check is fatal because log is indexed below.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "string =" + longText);
    EXPECT_EQ(log[1], "int =-9000000000");
}

TEST(IonParser, DamagedInputGivesAnErrorCode)
{
    std::vector<BYTE> bytes = sampleDocument();
    // Binary Ion opens with a four-byte version marker; the cuts begin one byte past it and stop
    // one byte short of the whole document.
    for (std::size_t cut = 5; cut < bytes.size(); ++cut) {
        std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        auto parser = parserOver(part, true);
        std::vector<std::string> log;
        TopHandler top(log);
        // The list is entered too, so that cuts inside it are met at the deepest level.
        top.fields.descend = true;
        // Either an error, or a cut right after the symbol table: no value at all.
        if (parser->parse(&top) == 0) {
            EXPECT_EQ(log, std::vector<std::string>{"finished"}) << "cut at " << cut;
        }
    }
}

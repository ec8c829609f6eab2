/*
 * Checks the plain and the Quor Ion writers call by call: how property values, conditions, lists,
 * symbols and annotations come out, which results failures give, and how a writer closes and opens
 * again. The fixture prepares the symbol table, a book double and a stream over a shared buffer,
 * but leaves opening the writer to the test, which picks the kind. Most checks close the writer
 * through finish() and compare the rendered text; the tests on reuse and on closing without a
 * table compare raw bytes. Tests that go through many cases take the fixture down and set it up
 * again for each one, because a closed writer refuses more values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "Condition.h"
#include "IonRender.h"
#include "IonWriter.h"
#include "LogCapture.h"
#include "PropertyList.h"
#include "QuorIonWriter.h"
#include "SimpleOStream.h"
#include "SymbolTable.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;
using quorsdk_test::IonRender;

namespace {

PropertyValue integer(int32_t v, int unit = kUnitNone) { return PropertyValue::setInteger(v, unit); }
PropertyValue number(float v, int unit = kUnitNone) { return PropertyValue::setNumber(v, unit); }

ION_WRITER_OPTIONS binaryOptions()
{
    // The empty braces set the whole struct to zero first, so that output_as_binary is the only
    // option that differs from zero.
    ION_WRITER_OPTIONS options = {};
    options.output_as_binary = 1;
    return options;
}

// Takes at most a given number of bytes in all.
class LimitedStream : public __ISimpleOStream {
public:
    explicit LimitedStream(int limit) : m_left(limit) {}
    int write(const void *, int length) override
    {
        // A short write is answered with the smaller count, not with an error. With a limit of 10,
        // three writes of 4 bytes return 4, 4 and 2, and later ones return 0.
        int n = length < m_left ? length : m_left;
        m_left -= n;
        return n;
    }
    bool isValid() override { return true; }
    bool seek(int64_t) override { return false; }
    int64_t tell() override { return 0; }

private:
    int m_left;
};

// The expected text is that of the whole struct around the value, so "{}" means that neither the
// value nor its field name was written.
struct ValueCase {
    const char *what;
    SymbolID field;
    PropertyValue value;
    const char *expected;
};

// Fixture for both kinds of writer. Its stream writes into m_bytes, so a test can look at the
// output once the writer has closed or been dropped.
class Writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new BookDouble());
        m_bytes = SharedPtr<ByteVector>(new ByteVector());
        m_stream = SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(m_bytes));
    }
    void TearDown() override
    {
        // The writer goes first because it was made from the book's symbol table and strings.
        m_writer.reset();
        m_book.reset();
        SymbolTable::terminate();
    }

    ION_SYMBOL_TABLE *table() { return m_book->symbols()->getIonSymbolTable(); }

    void openPlain() { ASSERT_EQ(createIonWriter(m_writer, table(), m_book->strings(), m_stream, binaryOptions()), 0); }
    void openQuor(SymbolID limit)
    {
        // The limit divides symbol ids: with 610, id 321 stays a symbol and id 700 is written as
        // an annotated string.
        ASSERT_EQ(createQuorIonWriter(m_writer, table(), m_book->strings(), m_stream, binaryOptions(), limit), 0);
    }

    std::string finish()
    {
        EXPECT_EQ(m_writer->close(), 0);
        return IonRender::render(*m_bytes);
    }

    // One value written into a top-level struct; the struct's rendering.
    std::string inStruct(SymbolID field, const PropertyValue &value, int expectedResult = 0)
    {
        // The struct is finished even when the value is expected to fail, so a failed write must
        // leave the writer able to go on. finish() closes the writer, so a second call needs a
        // newly opened one.
        EXPECT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
        EXPECT_EQ(m_writer->writePropertyValue(field, value), expectedResult);
        EXPECT_EQ(m_writer->finishContainer(), 0);
        return finish();
    }

    // Each case's value in a struct of a fresh plain writer.
    template <size_t N>
    void expectInStruct(const ValueCase (&cases)[N])
    {
        for (const ValueCase &c : cases) {
            SCOPED_TRACE(c.what);
            // The first round also needs this, since a test may not rely on the state SetUp() left
            // and each case must render alone.
            TearDown();
            SetUp();
            openPlain();
            EXPECT_EQ(inStruct(c.field, c.value), c.expected);
        }
    }

    std::unique_ptr<BookDouble> m_book;
    SharedPtr<ByteVector> m_bytes;
    SharedPtr<__ISimpleOStream> m_stream;
    SharedPtr<IIonWriter> m_writer;
};

TEST_F(Writer, PropertyValuesByType)
{
    PropertyVector elements;
    elements.push_back(integer(1));
    elements.push_back(number(2, kUnitPoint));
    // An unset element leaves no gap or null in the list, so three elements give a list of two.
    elements.push_back(PropertyValue());  // skipped
    const unsigned char bytes[] = {0x01, 0xAB};
    // A number with a unit becomes a struct of value and unit, one without a unit a bare number.
    // From "unset" down, the cases have nothing to write: they are left out together with their
    // field name and still answer 0. An empty blob differs from these, as it is written as {{}}.
    const ValueCase cases[] = {
        {"em measure", kSym_font_size, number(1.5f, kUnitEm), "{font_size:{value:1.5e0,unit:em}}"},
        {"plain int", kSym_font_size, integer(12), "{font_size:12}"},
        {"int measure", kSym_font_size, integer(2, kUnitPercent), "{font_size:{value:2,unit:percent}}"},
        {"plain float", kSym_font_scale, number(2.5f), "{font_scale:2.5e0}"},
        {"bool", kSym_nobreak, PropertyValue(true), "{nobreak:true}"},
        {"symbol", kSym_text_alignment, PropertyValue::initSymbol(321), "{text_alignment:justify}"},
        {"vector", kSym_style_events, PropertyValue::makeVector(elements),
         "{style_events:[1,{value:2e0,unit:pt}]}"},
        {"blob", kSym_value, PropertyValue::makeBlob(bytes, 2), "{value:{{01ab}}}"},
        {"empty blob", kSym_value, PropertyValue::makeBlob(nullptr, 0), "{value:{{}}}"},
        {"unset", kSym_font_size, PropertyValue(), "{}"},
        {"empty vector", kSym_style_events, PropertyValue::makeVector(PropertyVector()), "{}"},
        {"empty list", kSym_metadata, PropertyValue::makePropertyList(__PropertyList::create(nullptr)), "{}"},
        {"reference", kSym_font_size, PropertyValue::fromPayload(kSym_font_size, kParamNumber), "{}"},
        {"timestamp", kSym_value, PropertyValue::makeTimestamp(PropertyTimestamp()), "{}"},
        {"core list", kSym_value, PropertyValue::makeCorePropertyList(SharedPtr<void>()), "{}"},
    };
    expectInStruct(cases);
}

TEST_F(Writer, MeasureUnits)
{
    const char *units[] = {"pt", "percent", "em", "ex", "lh", "gridlines", "rem", "ch", "vw", "vh", "vmin", "vmax"};
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(units[i]);
        TearDown();
        SetUp();
        openPlain();
        ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
        // The unit types follow one another from kIntPoint and from kFloatPoint in the order of
        // the names above, so i = 2 must give "em" in both runs. A unit put in the middle of
        // either run would shift the names after it.
        ASSERT_EQ(m_writer->writeMeasure(kSym_width, PropertyValue::fromPayload(3, kIntPoint + i)), 0);
        // fromPayload() takes an int32_t, so 0.5 is first made as a number without a unit, and its
        // payload is then joined with each unit's float type.
        int32_t half = PropertyValue::setNumber(0.5f, kUnitNone).getPayload();
        ASSERT_EQ(m_writer->writeMeasure(kSym_height, PropertyValue::fromPayload(half, kFloatPoint + i)), 0);
        ASSERT_EQ(m_writer->finishContainer(), 0);
        EXPECT_EQ(finish(), std::string("{width:{value:3,unit:") + units[i] + "},height:{value:5e-1,unit:" +
                                units[i] + "}}");
    }
}

TEST_F(Writer, MeasureOfAnotherTypeIsWrittenInPixels)
{
    quorsdk_test::LogCapture log;
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    // writeMeasure() has to write a unit, so a value without one falls back to px, logs an error
    // with the value's type number and still answers 0. The same kind of value given to
    // writePropertyValue() comes out as a bare number.
    EXPECT_EQ(m_writer->writeMeasure(kSym_width, integer(4)), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(finish(), "{width:{value:4,unit:px}}");
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.taken()[0], "ERROR::Unexpected PropertyValue type: [1024]\r");
}

TEST_F(Writer, UnsetValueIsSkippedWithAWarning)
{
    // The capture has to exist before the write, or the message would not be in it.
    quorsdk_test::LogCapture log;
    openPlain();
    EXPECT_EQ(inStruct(kSym_font_size, PropertyValue()), "{}");
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.taken()[0], "WARN::The property value is unset [type:1]. skip writing!\r");
}

TEST_F(Writer, Strings)
{
    PropertyValue serif = m_book->string("serif");
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_font_family, serif), 0);
    // String id 0 is the empty string and is written as "", unlike an unknown id, which drops the
    // field.
    EXPECT_EQ(m_writer->writePropertyValue(kSym_text_color, PropertyValue::fromPayload(0, kString)), 0);
    // an id without an entry writes nothing, not even the field name
    EXPECT_EQ(m_writer->writePropertyValue(kSym_language, PropertyValue::fromPayload(9999, kString)), 0);
    // A null text writes nothing whatever the length says, and that is not a failure. In the next
    // two calls the length decides: 3 cuts "abcdef" to "abc", and 0 gives an empty string.
    EXPECT_EQ(m_writer->writeString(kSym_title, nullptr, 5), 0);
    EXPECT_EQ(m_writer->writeString(kSym_value, "abcdef", 3), 0);
    EXPECT_EQ(m_writer->writeString(kSym_unit, "abc", 0), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(finish(), "{font_family:\"serif\",text_color:\"\",value:\"abc\",unit:\"\"}");
}

// For render, 0 and 1 turn into symbols and other integers stay numbers. For keep_together, the
// low four bits are first and the next four last, so 0x23 gives first 3 and last 2; a half that is
// zero is left out, and with both zero the field is too.
TEST_F(Writer, RenderFloatAndKeepTogether)
{
    // The float value is a set of bits: 1 left, 2 right, 4 center, 16 top, 32 bottom. 17 is 16 + 1
    // and gives [top,left]; a list has a fixed order, so 0x33 gives top, bottom, left, right. A
    // lone 1, 2, 16 or 32 gives a bare symbol, but a lone 4 gives a list of one. 68, which is 64 +
    // 4, gives the bare symbol center, and 0x60, which is 64 + 32, gives [bottom,center].
    const ValueCase cases[] = {
        {"render 0", kSym_render, integer(0), "{render:block}"},
        {"render 1", kSym_render, integer(1), "{render:inline}"},
        {"render 2", kSym_render, integer(2), "{render:2}"},
        {"render symbol", kSym_render, PropertyValue::initSymbol(kSym_block), "{render:block}"},
        {"float 17", kSym_float, integer(17), "{float:[top,left]}"},
        {"float 68", kSym_float, integer(68), "{float:center}"},
        {"float 4", kSym_float, integer(4), "{float:[center]}"},
        {"float 1", kSym_float, integer(1), "{float:left}"},
        {"float 2", kSym_float, integer(2), "{float:right}"},
        {"float 16", kSym_float, integer(16), "{float:top}"},
        {"float 32", kSym_float, integer(32), "{float:bottom}"},
        {"float 0x33", kSym_float, integer(0x33), "{float:[top,bottom,left,right]}"},
        {"float 0x60", kSym_float, integer(0x60), "{float:[bottom,center]}"},
        {"float 0", kSym_float, integer(0), "{}"},
        {"float 2 pt", kSym_float, integer(2, kUnitPoint), "{float:right}"},
        {"keep_together 0x23", kSym_keep_together, integer(0x23), "{keep_together:{first:3,last:2}}"},
        {"keep_together 0x03", kSym_keep_together, integer(0x03), "{keep_together:{first:3}}"},
        {"keep_together 0x20", kSym_keep_together, integer(0x20), "{keep_together:{last:2}}"},
        {"keep_together 0", kSym_keep_together, integer(0), "{}"},
        {"keep_together float", kSym_keep_together, number(1.5f), "{keep_together:1.5e0}"},
    };
    expectInStruct(cases);
}

TEST_F(Writer, MissingDataResults)
{
    struct Case {
        const char *what;
        PropertyValue value;
        int result;
    };
    // A vector or condition whose data is absent is an error with its own code, while an empty
    // vector that does exist is skipped with 0. In both situations the field name must not stay
    // behind.
    const Case cases[] = {
        {"vector without data", PropertyValue::fromPayload(0, kPropertyVector), kIonWriterNoVector},
        {"null condition", PropertyValue::makeCondition(nullptr), kIonWriterNoCondition},
        {"missing condition data", PropertyValue::fromPayload(0, kCondition), kIonWriterNoCondition},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openPlain();
        EXPECT_EQ(inStruct(kSym_condition, c.value, c.result), "{}");
    }
}

TEST_F(Writer, Conditions)
{
    Condition *expression = new Condition();
    expression->addOperand(PropertyValue::initSymbol(296));  // >
    // The nested condition takes its place among the operands at this call and is filled
    // afterwards. The 600 added later therefore follows it, which gives (> (+ 1 2.5e0) 600).
    Condition *sum = expression->addSubCondition();
    sum->addOperand(PropertyValue::initSymbol(516));  // +
    sum->addOperand(integer(1));
    sum->addOperand(number(2.5f));
    expression->addOperand(integer(600));
    // A condition with a single operand is written as that operand, without parentheses.
    Condition *leaf = new Condition(PropertyValue::initSymbol(kSym_inline));

    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_condition, PropertyValue::makeCondition(expression)), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_render, PropertyValue::makeCondition(leaf)), 0);
    // A condition without operands writes nothing and is not a failure, unlike the null condition
    // in MissingDataResults.
    EXPECT_EQ(m_writer->writePropertyValue(kSym_value, PropertyValue::makeNewCondition()), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(finish(), "{condition:(> (+ 1 2.5e0) 600),render:inline}");
}

TEST_F(Writer, PropertyLists)
{
    SharedPtr<__PropertyList> parent = __PropertyList::create(m_book.get());
    parent->setProperty(kSym_text_color, PropertyValue::initSymbol(351), true);
    SharedPtr<__PropertyList> style = __PropertyList::create(m_book.get());
    style->parent = parent;  // the chain is not written
    style->setProperty(kSym_nobreak, PropertyValue(true), true);

    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    // With true the list becomes a struct under the field; with false its properties go straight
    // into the struct that is open and the field is not used. A null list writes nothing. A list
    // given as a property value is written as a struct.
    EXPECT_EQ(m_writer->writePropertyList(kSym_metadata, style, true), 0);
    EXPECT_EQ(m_writer->writePropertyList(kSym_metadata, style, false), 0);
    EXPECT_EQ(m_writer->writePropertyList(kSym_metadata, SharedPtr<__PropertyList>(), true), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_style_events, PropertyValue::makePropertyList(style)), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(finish(), "{metadata:{nobreak:true},nobreak:true,style_events:{nobreak:true}}");
}

TEST_F(Writer, FirstFailureOfAListIsAnswered)
{
    SharedPtr<__PropertyList> list = __PropertyList::create(m_book.get());
    // A vector without data is a value that is sure to fail, so the result shows whether the error
    // inside a list reaches the caller.
    list->setProperty(kSym_style_events, PropertyValue::fromPayload(0, kPropertyVector), true);
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writePropertyList(kSym_metadata, list, true), kIonWriterNoVector);
    PropertyVector elements;
    elements.push_back(PropertyValue::makeCondition(nullptr));
    // The output is not checked here: the struct stays open and TearDown() drops the writer as it
    // is.
    EXPECT_EQ(m_writer->writePropertyVector(kSym_value, elements), kIonWriterNoCondition);
}

TEST_F(Writer, SymbolsWithoutTextFail)
{
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writeSymbol(kSym_value, 5000), kIonWriterFailed);
    // Id 0 has no text, so it fails as a value. As a field it means that there is no name, which
    // is why writeFieldSid(0) succeeds two lines below.
    EXPECT_EQ(m_writer->writeSymbol(kSym_value, 0), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeFieldSid(5000), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeFieldSid(0), 0);
    EXPECT_EQ(m_writer->addAnnotationSymbol(5000), kIonWriterFailed);
    EXPECT_EQ(m_writer->addAnnotation(nullptr), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeFieldName(nullptr), kIonWriterFailed);
    // A null blob fails only because it claims 3 bytes; PropertyValuesByType writes a null one of
    // length 0 as an empty blob.
    EXPECT_EQ(m_writer->writeBlob(kSym_value, nullptr, 3), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeBlob(kSym_value, "x", -1), kIonWriterFailed);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    // None of the refused calls may leave a field name or an annotation waiting, or the struct
    // could not come out empty.
    EXPECT_EQ(finish(), "{}");
}

// A book's own symbols (above the vocabulary) reach the output through its local table.
TEST_F(Writer, BookSymbolsAndAnnotations)
{
    SymbolID c0 = m_book->symbol("c0");
    EXPECT_GT(c0, 609);
    openPlain();
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_section), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writeSymbol(kSym_section_name, c0), 0);
    EXPECT_EQ(m_writer->writeInt(c0, -3), 0);
    // An Ion string carries its length and needs no terminator, so 5 covers exactly "extra". The
    // casts are needed because the struct holds a pointer to bytes that are not const.
    ION_STRING name = {5, reinterpret_cast<BYTE *>(const_cast<char *>("extra"))};
    EXPECT_EQ(m_writer->writeFieldName(&name), 0);
    // Field 0 leaves the name given just before by text in force, so the value comes out as
    // extra:false.
    EXPECT_EQ(m_writer->writeBool(0, false), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(m_writer->writeFloat(0, 0.25f), 0);
    EXPECT_EQ(finish(), "section::{section_name:c0,c0:-3,extra:false} 2.5e-1");
}

// Without the table the bytes are the version marker and then exactly the values that close()
// writes after its table; text output is the same either way.
TEST_F(Writer, ClosingWithoutTheSymbolTableLeavesOnlyTheTableOut)
{
    SymbolID c0 = m_book->symbol("c0");
    ION_STRING name = {5, reinterpret_cast<BYTE *>(const_cast<char *>("extra"))};
    // Writes one and the same fragment with a writer and buffer of its own, so that two results
    // differ only by the format and the way of closing.
    auto write = [&](bool binary, bool withTable) {
        ION_WRITER_OPTIONS options = {};
        options.output_as_binary = binary ? 1 : 0;
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        EXPECT_EQ(createIonWriter(writer, table(), m_book->strings(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(writer->addAnnotationSymbol(kSym_section), 0);
        EXPECT_EQ(writer->startContainer(0, tid_STRUCT), 0);
        EXPECT_EQ(writer->writeSymbol(kSym_section_name, c0), 0);
        EXPECT_EQ(writer->writeFieldName(&name), 0);  // a symbol the table gains while writing
        EXPECT_EQ(writer->writeBool(0, true), 0);
        EXPECT_EQ(writer->finishContainer(), 0);
        IonWriter *plain = dynamic_cast<IonWriter *>(writer.get());
        EXPECT_EQ(withTable ? writer->close() : plain->closeWithoutSymbolTable(), 0);
        // Either way of closing leaves the writer closed, so one more close must fail.
        EXPECT_EQ(plain->closeWithoutSymbolTable(), kIonWriterFailed);
        return *bytes;
    };
    ByteVector full = write(true, true);
    ByteVector bare = write(true, false);
    const unsigned char marker[4] = {0xE0, 0x01, 0x00, 0xEA};
    // These sizes are needed below: bare must reach past the 4 marker bytes, and full must be
    // longer than bare for the step back from its end to stay inside it.
    ASSERT_GT(bare.size(), 4u);
    ASSERT_GT(full.size(), bare.size());
    EXPECT_TRUE(std::equal(marker, marker + 4, bare.begin()));
    EXPECT_TRUE(std::equal(marker, marker + 4, full.begin()));
    // In binary Ion the high four bits of a value's first byte are its type, and 14 is the
    // annotation wrapper. Index 4 is the first byte after the marker.
    EXPECT_EQ(full[4] >> 4, 0xE);  // the table: an annotated value
    // Compares the tails: with 20 bare bytes, the last 16 of full must equal bytes 4 to 19 of
    // bare. The cast keeps the distance signed.
    EXPECT_TRUE(std::equal(bare.begin() + 4, bare.end(), full.end() - static_cast<std::ptrdiff_t>(bare.size() - 4)));
    EXPECT_EQ(IonRender::render(full), "section::{section_name:c0,extra:true}");
    EXPECT_EQ(write(false, false), write(false, true));
}

// A closed writer opened again on another stream writes each fragment as a new writer
// would, whatever the fragment before left behind (annotations, a field name by text, a
// symbol the table gained, a book symbol written as text).
TEST_F(Writer, AWriterOpenedAgainWritesWhatANewWriterWrites)
{
    SymbolID c0 = m_book->symbol("c0");
    ION_STRING name = {5, reinterpret_cast<BYTE *>(const_cast<char *>("extra"))};
    // Each fragment leaves something different behind for the next one. The functions take the
    // writer as an argument, so the same calls run on the new and on the reused writer.
    const std::vector<std::function<void(IIonWriter &)>> fragments = {
        [&](IIonWriter &w) {
            EXPECT_EQ(w.addAnnotationSymbol(kSym_section), 0);
            EXPECT_EQ(w.startContainer(0, tid_STRUCT), 0);
            EXPECT_EQ(w.writeSymbol(kSym_section_name, c0), 0);
            EXPECT_EQ(w.writeFieldName(&name), 0);
            EXPECT_EQ(w.writeBool(0, true), 0);
            EXPECT_EQ(w.finishContainer(), 0);
        },
        [&](IIonWriter &w) {
            // These values have neither annotation nor field, so anything left from the fragment
            // before would show here.
            EXPECT_EQ(w.writeInt(0, 7), 0);
            EXPECT_EQ(w.writeFloat(0, 0.5f), 0);
        },
        [&](IIonWriter &w) {
            EXPECT_EQ(w.addAnnotationSymbol(kSym_storyline), 0);
            EXPECT_EQ(w.startContainer(0, tid_LIST), 0);
            EXPECT_EQ(w.writeString(0, "text", 4), 0);
            EXPECT_EQ(w.writeFieldName(&name), 0);
            EXPECT_EQ(w.writeSymbol(0, c0), 0);
            EXPECT_EQ(w.finishContainer(), 0);
        },
        [&](IIonWriter &w) { EXPECT_EQ(w.writePropertyValue(kSym_width, number(2, kUnitPoint)), 0); },
    };
    auto close = [](IIonWriter &w) { EXPECT_EQ(dynamic_cast<IonWriter &>(w).closeWithoutSymbolTable(), 0); };
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ION_WRITER_OPTIONS options = {};
        options.output_as_binary = binary;
        // Declared inside the loop over the formats, because binary or text is settled when the
        // writer is created and open() takes only a stream.
        SharedPtr<IIonWriter> reused;
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            SCOPED_TRACE(i);
            SharedPtr<ByteVector> fresh(new ByteVector()), again(new ByteVector());
            SharedPtr<IIonWriter> writer;
            ASSERT_EQ(createQuorIonWriter(writer, table(), m_book->strings(),
                                          SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(fresh)),
                                          options, c0),
                      0);
            fragments[i](*writer);
            close(*writer);
            SharedPtr<__ISimpleOStream> stream(new __SimpleOStream_SharedBuffer(again));
            // The first fragment creates the writer, so real reuse starts with the second one. The
            // stream must be new each time, or the fragments would pile up in one buffer.
            if (reused)
                ASSERT_EQ(dynamic_cast<IonWriter &>(*reused).open(stream), 0);
            else
                ASSERT_EQ(createQuorIonWriter(reused, table(), m_book->strings(), stream, options, c0), 0);
            fragments[i](*reused);
            close(*reused);
            // open() is called on this writer in the next round, so the close has to have left it
            // closed.
            EXPECT_FALSE(dynamic_cast<IonWriter &>(*reused).isOpen());
            // Two empty buffers would be equal as well, so the comparison counts only if something
            // was written.
            ASSERT_FALSE(fresh->empty());
            EXPECT_EQ(*again, *fresh);
        }
    }
}

// Binary writers give known ids to the Ion writer as they are: the bytes are those the ids'
// texts give (field names, symbol values, annotations, annotations given both ways on one
// value in either order), with the table and without, the first time and again.
TEST_F(Writer, IdsWrittenAsTheyAreGiveTheBytesOfTheirTexts)
{
    SymbolID c0 = m_book->symbol("c0");
    // Fetches the text the symbol table holds for an id, so that both ways of writing start from
    // the same symbols.
    auto text = [&](SymbolID id) {
        ION_STRING out = {};
        EXPECT_TRUE(ionSymbolText(table(), id, &out));
        return out;
    };
    ION_STRING section = text(kSym_section), storyline = text(kSym_storyline), sectionName = text(kSym_section_name),
               c0Text = text(c0);
    auto byIds = [&](IIonWriter &w) {
        EXPECT_EQ(w.addAnnotationSymbol(kSym_section), 0);
        EXPECT_EQ(w.startContainer(0, tid_STRUCT), 0);
        EXPECT_EQ(w.writeSymbol(kSym_section_name, c0), 0);
        EXPECT_EQ(w.writeInt(c0, 3), 0);
        // The two annotated values mix an annotation by text with one by id, first in one order
        // and then in the other. The order of the calls must be kept in the output, whichever way
        // each annotation was given.
        EXPECT_EQ(w.addAnnotation(&storyline), 0);
        EXPECT_EQ(w.addAnnotationSymbol(kSym_section), 0);
        EXPECT_EQ(w.writeSymbol(kSym_section_name, kSym_section), 0);
        EXPECT_EQ(w.addAnnotationSymbol(kSym_section), 0);
        EXPECT_EQ(w.addAnnotation(&storyline), 0);
        EXPECT_EQ(w.writeInt(c0, 4), 0);
        EXPECT_EQ(w.finishContainer(), 0);
    };
    auto byTexts = [&](IIonWriter &w) {
        IonWriter &plain = dynamic_cast<IonWriter &>(w);
        EXPECT_EQ(w.addAnnotation(&section), 0);
        EXPECT_EQ(w.startContainer(0, tid_STRUCT), 0);
        EXPECT_EQ(w.writeFieldName(&sectionName), 0);
        // Passing true writes the text as a symbol, which is needed to match the bytes of
        // writeSymbol().
        EXPECT_EQ(plain.writeIonString(&c0Text, true), 0);
        EXPECT_EQ(w.writeFieldName(&c0Text), 0);
        EXPECT_EQ(w.writeInt(0, 3), 0);
        EXPECT_EQ(w.addAnnotation(&storyline), 0);
        EXPECT_EQ(w.addAnnotation(&section), 0);
        EXPECT_EQ(w.writeFieldName(&sectionName), 0);
        EXPECT_EQ(plain.writeIonString(&section, true), 0);
        EXPECT_EQ(w.addAnnotation(&section), 0);
        EXPECT_EQ(w.addAnnotation(&storyline), 0);
        EXPECT_EQ(w.writeFieldName(&c0Text), 0);
        EXPECT_EQ(w.writeInt(0, 4), 0);
        EXPECT_EQ(w.finishContainer(), 0);
    };
    // Kept over all four passes, so it is opened again after a close without the table as well as
    // after one with it.
    SharedPtr<IIonWriter> reused;
    for (int round = 0; round < 2; ++round) {
        for (bool withTable : {false, true}) {
            SCOPED_TRACE(withTable ? "with the table" : "without");
            SharedPtr<ByteVector> ids(new ByteVector()), texts(new ByteVector());
            SharedPtr<__ISimpleOStream> idStream(new __SimpleOStream_SharedBuffer(ids));
            if (reused)
                ASSERT_EQ(dynamic_cast<IonWriter &>(*reused).open(idStream), 0);
            else
                ASSERT_EQ(createIonWriter(reused, table(), m_book->strings(), idStream, binaryOptions()), 0);
            byIds(*reused);
            SharedPtr<IIonWriter> writer;
            ASSERT_EQ(createIonWriter(writer, table(), m_book->strings(),
                                      SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(texts)),
                                      binaryOptions()),
                      0);
            byTexts(*writer);
            // Both writers are closed in the same way before their buffers are compared, since the
            // table alone would make the bytes differ.
            for (IIonWriter *w : {reused.get(), writer.get()})
                EXPECT_EQ(withTable ? w->close() : dynamic_cast<IonWriter *>(w)->closeWithoutSymbolTable(), 0);
            EXPECT_EQ(*ids, *texts);
            // Only these bytes can be rendered with names: without the table they hold symbol ids
            // but not the texts that belong to them.
            if (withTable) {
                EXPECT_EQ(IonRender::render(*ids),
                          "section::{section_name:c0,c0:3,section_name:storyline::section::section,"
                          "c0:section::storyline::4}");
            }
        }
    }
}

TEST_F(Writer, QuorWriterWritesBookSymbolsAsAnnotatedStrings)
{
    // Adds filler symbols until one gets id 699, so that "abc" becomes 700, the id used below. The
    // search at the top ends the loop once "abc" exists, and the ASSERT after it stops the test if
    // the numbering came out differently.
    for (int i = 0; i < 200; ++i) {
        if (m_book->symbols()->findSymbol("abc", -1)) break;
        SymbolID next = m_book->symbol(("filler" + std::to_string(i)).c_str());
        if (next == 699) m_book->symbol("abc");
    }
    ASSERT_EQ(m_book->symbols()->findSymbol("abc", -1), 700);
    openQuor(610);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    EXPECT_EQ(m_writer->writeSymbol(kSym_section_name, 700), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_text_alignment, PropertyValue::initSymbol(321)), 0);
    EXPECT_EQ(m_writer->writePropertyValue(kSym_story_name, PropertyValue::initSymbol(700)), 0);
    // An id above the limit is written by its text, so one without text still fails, and its field
    // does not appear in the output.
    EXPECT_EQ(m_writer->writeSymbol(kSym_value, 5000), kIonWriterFailed);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(finish(), "{section_name:ulx_id::\"abc\",text_alignment:justify,story_name:ulx_id::\"abc\"}");
}

TEST_F(Writer, OutputLargerThanTheBufferArrivesWhole)
{
    std::string big(10000, 'x');
    // The different last character shows a string that was cut or shifted, which a run of equal
    // letters could hide.
    big[9999] = 'y';
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_LIST), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m_writer->writeString(0, big.c_str(), static_cast<int32_t>(big.size())), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string q = "\"" + big + "\"";
    EXPECT_EQ(finish(), "[" + q + "," + q + "," + q + "]");
}

TEST_F(Writer, ShortWriteFailsTheClose)
{
    SharedPtr<__ISimpleOStream> limited(new LimitedStream(10));
    ASSERT_EQ(createIonWriter(m_writer, table(), m_book->strings(), limited, binaryOptions()), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_LIST), 0);
    // The results are ignored because only the close has to report the short write. A hundred
    // integers take at least a hundred bytes, far more than the ten the stream accepts.
    for (int i = 0; i < 100; ++i) m_writer->writeInt(0, i);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    EXPECT_EQ(m_writer->close(), kIonWriterFailed);
}

TEST_F(Writer, CreationFailureLeavesTheOutUntouched)
{
    SharedPtr<IIonWriter> kept;
    openPlain();
    // The second reference keeps the first writer alive, so its address cannot be given to another
    // one and the comparison of pointers at the end means something.
    kept = m_writer;
    EXPECT_EQ(createIonWriter(m_writer, table(), m_book->strings(), SharedPtr<__ISimpleOStream>(), binaryOptions()),
              kIonWriterFailed);
    // Here the symbol table is missing, where the call before lacked the stream; each is refused
    // at creation, not at the first write.
    EXPECT_EQ(createQuorIonWriter(m_writer, nullptr, m_book->strings(), m_stream, binaryOptions(), 610),
              kIonWriterFailed);
    EXPECT_EQ(m_writer.get(), kept.get());
}

TEST_F(Writer, ClosedWriterRefusesWork)
{
    openPlain();
    ASSERT_EQ(m_writer->writeInt(0, 1), 0);
    ASSERT_EQ(m_writer->close(), 0);
    EXPECT_EQ(m_writer->close(), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeInt(0, 2), kIonWriterFailed);
    EXPECT_EQ(m_writer->startContainer(0, tid_STRUCT), kIonWriterFailed);
    EXPECT_EQ(m_writer->writeString(0, nullptr, 0), 0);  // a null text writes nothing
    // The refused calls must not change the bytes, so the output still holds the one value written
    // before the close.
    EXPECT_EQ(IonRender::render(*m_bytes), "1");
}

// A writer dropped without close still finishes its output.
TEST_F(Writer, DestructorCloses)
{
    openPlain();
    ASSERT_EQ(m_writer->writeSymbol(0, kSym_inline), 0);
    // Drops the only reference, which runs the destructor. The buffer is held by the fixture as
    // well and can still be read afterwards.
    m_writer.reset();
    EXPECT_EQ(IonRender::render(*m_bytes), "inline");
}

}  // namespace

namespace {

// Closing with a container still open fails; the writer is freed all the same when dropped
// (checked by the sanitizer build).
TEST_F(Writer, UnfinishedOutputIsFreedWithTheWriter)
{
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->writeInt(kSym_width, 1), 0);
    // The failed close does not count as a finished output, so what the writer still holds has to
    // be freed by the reset that follows.
    EXPECT_EQ(m_writer->close(), kIonWriterFailed);
    m_writer.reset();
    openPlain();
    ASSERT_EQ(m_writer->startContainer(0, tid_LIST), 0);
    // The second way to the same end: no close at all, so the destructor itself meets the open
    // list. The bytes of both writers land in one buffer, which is not looked at.
    m_writer.reset();
}

}  // namespace

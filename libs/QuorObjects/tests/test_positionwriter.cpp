/*
 * Checks which calls writeTo makes on an Ion writer for a Position, and in what order. The writer
 * used here turns a call into a short text ending in a semicolon, so a test compares one string
 * instead of parsing written bytes. It can also fail at a chosen call, which shows the code that
 * writeTo hands back.
 */
#include <gtest/gtest.h>

#include <string>

#include "IIonWriter.h"
#include "Position.h"

using namespace quorsdk;

namespace {

// Records the calls as text; fails the call numbered failAt.
class RecordingWriter : public IIonWriter {
public:
    std::string log;
    // Counted from zero. At -1 nothing fails, because calls starts at 0 and only goes up.
    int failAt = -1;
    int calls = 0;

    // Logs before it decides the result, so a failing call still shows up in log. The old value of
    // calls is compared: with failAt 1 the first call answers 0 and the second fails.
    int step(const std::string &what)
    {
        log += what + ";";
        return calls++ == failAt ? kIonWriterFailed : 0;
    }
    int addAnnotation(ION_STRING *) override { return step("ann"); }
    int addAnnotationSymbol(SymbolID) override { return step("ann"); }
    // Containers other than a struct open with "(", yet finishContainer logs "}" for both kinds.
    int startContainer(SymbolID, ION_TYPE type) override { return step(type == tid_STRUCT ? "{" : "("); }
    int finishContainer() override { return step("}"); }
    int writeFieldName(ION_STRING *) override { return step("name"); }
    int writeFieldSid(SymbolID) override { return step("sid"); }
    int writeFloat(SymbolID, float) override { return step("float"); }
    int writeInt(SymbolID field, int32_t value) override { return step(std::to_string(field) + "=" + std::to_string(value)); }
    int writeBool(SymbolID, bool) override { return step("bool"); }
    int writeString(SymbolID, const char *, int32_t) override { return step("string"); }
    int writeSymbol(SymbolID field, SymbolID symbol) override
    {
        return step(std::to_string(field) + "=$" + std::to_string(symbol));
    }
    int writeBlob(SymbolID, const void *, int32_t) override { return step("blob"); }
    int writeMeasure(SymbolID, const PropertyValue &) override { return step("measure"); }
    int writePropertyValue(SymbolID, const PropertyValue &) override { return step("value"); }
    int writePropertyList(SymbolID, const SharedPtr<__PropertyList> &, bool) override { return step("list"); }
    int writePropertyVector(SymbolID, const PropertyVector &) override { return step("vector"); }
    int close() override { return step("close"); }
};

TEST(PositionWriter, WritesIdAndOffsetOfKindOne)
{
    Position p;
    p.elementId = 700;
    p.value.tagged.setWord(42);
    RecordingWriter w;
    EXPECT_EQ(writeTo(p, &w), 0);
    // The "$" marks a symbol value, so the id must go out through writeSymbol and the offset
    // through writeInt.
    EXPECT_EQ(w.log, "{;" + std::to_string(kSym_id) + "=$700;" + std::to_string(kSym_offset) + "=42;};");

    p.value.kind = PositionValue::kPair;
    p.value.tagged.setWords(1, 2);
    RecordingWriter pairWriter;
    EXPECT_EQ(writeTo(p, &pairWriter), 0);
    // A pair still writes its id, but no offset field at all.
    EXPECT_EQ(pairWriter.log, "{;" + std::to_string(kSym_id) + "=$700;};");

    p.value.kind = PositionValue::kOffset;  // kind 1 without a single word writes offset 0
    RecordingWriter zero;
    writeTo(p, &zero);
    EXPECT_NE(zero.log.find(std::to_string(kSym_offset) + "=0;"), std::string::npos);
}

TEST(PositionWriter, AnswersFirstFailure)
{
    Position p;
    RecordingWriter w;
    w.failAt = 1;
    // The code of the failing writer call comes back unchanged; a null writer answers 1.
    EXPECT_EQ(writeTo(p, &w), kIonWriterFailed);
    EXPECT_EQ(writeTo(p, nullptr), 1);
}

}  // namespace

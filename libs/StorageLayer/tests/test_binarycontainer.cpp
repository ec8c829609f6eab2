/*
 * Checks how a binary container reads its header, information struct, index and entities, and
 * which result codes it gives for damaged files. Most tests take a ContainerBuilder, change one
 * thing, register the built file with the storage and then call readHeader(), readIndex() and a
 * lookup, in that order. Damage shows at the step that uses the broken number: a header can be
 * accepted while the index is refused, and an index accepted while one of its entities is refused.
 * Throughout, 0 is success, 4 is the answer to malformed data or ranges, and 13 is a lookup that
 * finds nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "BinaryStorageFixture.h"
#include "ContainerBuilder.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace container_test;

namespace {

// Overwrites four bytes in place, lowest byte first, as the container header stores its numbers.
// There is no bounds check, so at + 3 must lie inside the vector.
void patch32(Bytes &bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

class ContainerTest : public BinaryStorageTest {
protected:
    std::unique_ptr<BinaryContainer> over(const Bytes &bytes) { return registered(bytes); }
    // Takes the builder by non-const reference because build() stores the layout in it, which the
    // tests compare with afterwards.
    std::unique_ptr<BinaryContainer> over(ContainerBuilder &builder) { return over(builder.build()); }

    static std::string payloadOf(const SharedPtr<IObjectStream> &object)
    {
        SharedPtr<__ISimpleIStream> stream;
        // A missing object or stream gives a text of its own, so that it cannot pass for an entity
        // with an empty payload.
        if (!object || object->getStream(stream) != 0) return "<none>";
        return readAll(stream.get());
    }
};

// The common starting point: two records of different types, an index of 2 * 24 = 48 bytes, and
// neither document symbols nor capabilities.
ContainerBuilder twoEntities()
{
    ContainerBuilder b;
    b.entity(700, kSym_bcRawMedia, "first").entity(701, kSym_bcRawFont, "second");
    return b;
}

}  // namespace

// Version 3 is the first one refused, with 18, and 0xFFFF shows that the number is compared as
// unsigned. The fixed header is still filled in after a refusal, while the container id stays
// unset because it comes from the information struct.
TEST_F(ContainerTest, VersionsAboveTwoAreRefusedBeforeTheInformationIsRead)
{
    struct Case {
        uint16_t version;
        int result;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 18}, {0xFFFF, 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        ContainerBuilder b = twoEntities();
        b.version = c.version;
        auto container = over(b);
        EXPECT_EQ(container->readHeader(), c.result);
        EXPECT_EQ(container->getHeader().version, c.version);
        EXPECT_EQ(container->getInfo().hasContainerId, c.result == 0);
        EXPECT_EQ(container->getHeader().headerLength, b.layout.headerLength);
    }
}

// Only a non-empty string counts as a container id; anything else leaves hasContainerId false
// without failing the header. Floats are cut towards zero, so -7.8 becomes -7 and an index length
// of 24.9 becomes 24. The index takes whole rows of 24 bytes: 50 gives two, 47 gives one, and the
// remainder is ignored. A number too wide for 32 bits does no harm in a field that the information
// does not use.
TEST_F(ContainerTest, InformationStructFields)
{
    struct Case {
        const char *what;
        std::function<void(ContainerBuilder &)> change;
        bool hasId;
        int32_t chunkSize;
        int32_t indexLength;  // -1: as built
        std::size_t entries;
    } cases[] = {
        {"as built", [](ContainerBuilder &) {}, true, 4096, -1, 2},
        {"no container id", [](ContainerBuilder &b) { b.infoDropped.insert(kSym_bcContId); }, false, 4096, -1, 2},
        {"numeric container id", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcContId] = ionInt(5); }, false, 4096, -1, 2},
        {"symbol container id", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcContId] = ionSymbol(kSym_id); }, false, 4096, -1, 2},
        {"empty container id", [](ContainerBuilder &b) { b.containerId = ""; }, false, 4096, -1, 2},
        {"chunk size", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcChunkSize] = ionInt(100); }, true, 100, -1, 2},
        {"float chunk size", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcChunkSize] = ionFloat(-7.8); }, true, -7, -1, 2},
        {"float index length", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionFloat(24.9); }, true, 4096, 24, 1},
        {"index length 50", [](ContainerBuilder &b) { b.indexPadding = 2; }, true, 4096, 50, 2},
        {"index length 47", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(47); }, true, 4096, 47, 1},
        {"index length 0", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(0); }, true, 4096, 0, 0},
        {"wide number of another field", [](ContainerBuilder &b) { b.infoOverrides[kSym_id] = ionInt(int64_t(1) << 40); }, true, 4096, -1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b = twoEntities();
        c.change(b);
        auto container = over(b);
        ASSERT_EQ(container->readHeader(), 0);
        const ContainerInfo &info = container->getInfo();
        EXPECT_EQ(info.hasContainerId, c.hasId);
        if (c.hasId) {
            EXPECT_EQ(info.containerId, "C1");
        }
        EXPECT_EQ(info.chunkSize, c.chunkSize);
        // An overridden length differs from the layout, so those cases name the number expected
        // from the struct; -1 falls back to what build() computed.
        EXPECT_EQ(info.indexLength, c.indexLength >= 0 ? c.indexLength : static_cast<int32_t>(b.layout.indexLength));
        EXPECT_EQ(info.indexOffset, static_cast<int32_t>(b.layout.indexOffset));
        ASSERT_EQ(container->readIndex(), 0);
        std::size_t entries = 0;
        // One id can have several entries, so the sizes are added up instead of counting the ids.
        for (const auto &e : container->getIdIndex()) entries += e.second.size();
        EXPECT_EQ(entries, c.entries);
    }
}

// A refused information struct gives 4 and leaves the defaults in place: no container id and a
// chunk size of 4096.
TEST_F(ContainerTest, InformationThatIsNotAStructIsRefused)
{
    struct Case {
        const char *what;
        Bytes info;
    } cases[] = {
        {"empty", Bytes()},
        {"a list", ionDocument(ionList({ionInt(1)}))},
        {"an int", ionDocument(ionInt(3))},
        {"not Ion", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"cut struct", Bytes()},
    };
    Bytes whole = ionDocument(ionStruct({{kSym_bcContId, ionString("C1")}, {kSym_bcChunkSize, ionInt(5)}}));
    // The cut removes the end of the chunk size field, so the struct claims more bytes than are
    // left. The container id in front of the cut is complete, and the checks below require that it
    // is not kept either.
    cases[4].info.assign(whole.begin(), whole.end() - 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written by hand because the builder always produces a struct. The bytes are magic,
        // version 2, header length 18, information offset 18 and a length of 0, which is patched
        // at byte 14 for each case.
        Bytes file = {'C', 'O', 'N', 'T', 2, 0, 18, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};
        patch32(file, 14, static_cast<uint32_t>(c.info.size()));
        file.insert(file.end(), c.info.begin(), c.info.end());
        auto container = over(file);
        EXPECT_EQ(container->readHeader(), 4);
        EXPECT_FALSE(container->getInfo().hasContainerId);
        EXPECT_EQ(container->getInfo().chunkSize, 4096);
    }
}

// The same kind of fields read on their own from a stream, without a container around them. The
// float 8192.7 is cut to 8192.
TEST_F(ContainerTest, CompressionSettingsOfAStruct)
{
    FileMetadataCreator creator;
    CompressionSettings settings;
    Bytes fields = ionDocument(
        ionStruct({{kSym_bcComprType, ionInt(2)}, {kSym_bcDRMScheme, ionInt(1)}, {kSym_bcChunkSize, ionFloat(8192.7)}}));
    SharedPtr<__ISimpleIStream> stream(new __SimpleIStream_Buffer(fields.data(), static_cast<int>(fields.size()), true));
    ASSERT_EQ(creator.readCompressionSettings(settings, stream), 0);
    EXPECT_EQ(settings.compressionType, 2);
    EXPECT_EQ(settings.drmScheme, 1);
    EXPECT_EQ(settings.chunkSize, 8192);

    CompressionSettings untouched;
    SharedPtr<__ISimpleIStream> empty(new __SimpleIStream_Buffer(nullptr, 0, true));
    // An empty stream holds no struct, so the call reports 4 and the settings keep their defaults.
    EXPECT_EQ(creator.readCompressionSettings(untouched, empty), 4);
    EXPECT_EQ(untouched.chunkSize, 4096);
}

// The three records show that the payload is found through the stored header length, 19 for the
// first and 14 for the others, and that neither an unknown signature nor another version prevents
// reading.
TEST_F(ContainerTest, EntityPayloadStartsAtTheRecordsHeaderLength)
{
    ContainerBuilder b;
    b.entity(700, kSym_bcRawMedia, "payload one");
    // back() is the entity added last, so each change has to stand right after the call that adds
    // its record.
    b.entities.back().signature = "XXXX";
    b.entities.back().headerExtra = 9;
    b.entity(701, kSym_bcRawMedia, "payload two");
    b.entities.back().version = 77;
    // The record is only its 14 header bytes. It must still open and give an empty stream, not
    // count as missing.
    b.entity(702, kSym_bcRawMedia, "");
    auto container = over(b);
    ASSERT_EQ(container->readHeader(), 0);
    ASSERT_EQ(container->readIndex(), 0);

    struct Case {
        SymbolID id;
        const char *payload;
    } cases[] = {{700, "payload one"}, {701, "payload two"}, {702, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SharedPtr<IObjectStream> object;
        ASSERT_EQ(container->getEntityById(c.id, object), 0);
        EXPECT_EQ(object->getId(), c.id);
        EXPECT_EQ(object->getType(), kSym_bcRawMedia);
        EXPECT_EQ(payloadOf(object), c.payload);
    }
}

// Id 700 occurs twice with different types, so an id alone can match several entities and only id
// and type together pick out one.
TEST_F(ContainerTest, LookupsByIdAndType)
{
    ContainerBuilder b;
    b.entity(700, kSym_bcRawMedia, "media").entity(700, kSym_bcRawFont, "font").entity(701, kSym_bcRawFont, "other");
    auto container = over(b);
    ASSERT_EQ(container->readHeader(), 0);
    ASSERT_EQ(container->readIndex(), 0);

    ObjectStreamVector byId;
    EXPECT_EQ(container->getEntitiesById(byId, 700), 0);
    ASSERT_EQ(byId.size(), 2u);
    EXPECT_EQ(payloadOf(byId[0]), "media");  // file order
    EXPECT_EQ(payloadOf(byId[1]), "font");

    ObjectStreamVector one;
    EXPECT_EQ(container->getEntities(one, kSym_bcRawFont, 700), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(payloadOf(one[0]), "font");

    ObjectStreamVector fonts;
    EXPECT_EQ(container->getEntitiesByType(fonts, kSym_bcRawFont), 0);
    EXPECT_EQ(fonts.size(), 2u);

    SharedPtr<IObjectStream> first;
    // With two matches the single lookup gives the first one in the file.
    ASSERT_EQ(container->getEntityById(700, first), 0);
    EXPECT_EQ(payloadOf(first), "media");

    // A miss into an empty vector is 13; into one that holds objects it is 0.
    ObjectStreamVector empty;
    EXPECT_EQ(container->getEntitiesByType(empty, kSym_section), 13);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(container->getEntitiesByType(fonts, kSym_section), 0);
    EXPECT_EQ(fonts.size(), 2u);
    // Id 700 exists, but not with this type, and that is as much a miss as an unknown id.
    EXPECT_EQ(container->getEntities(empty, kSym_section, 700), 13);
    EXPECT_EQ(container->getEntitiesById(empty, 999), 13);

    // The output starts out holding an object, to show that a miss leaves the caller's pointer as
    // it was.
    SharedPtr<IObjectStream> untouched = first;
    EXPECT_EQ(container->getEntityById(999, untouched), 13);
    EXPECT_EQ(untouched, first);
}

// Three outcomes: 1 with the stream left null when the container has no symbols, 0 with a stream
// of exactly their length, and 4 when their range leaves the file.
TEST_F(ContainerTest, DocumentSymbolsRange)
{
    ContainerBuilder none = twoEntities();
    auto without = over(none);
    ASSERT_EQ(without->readHeader(), 0);
    SharedPtr<__ISimpleIStream> stream;
    EXPECT_EQ(without->getDocumentSymbolsStream(stream), 1);
    EXPECT_FALSE(stream);

    ContainerBuilder with = twoEntities();
    with.docSymbols = documentSymbols(609, {"res_a"});
    auto container = over(with);
    ASSERT_EQ(container->readHeader(), 0);
    ASSERT_EQ(container->getDocumentSymbolsStream(stream), 0);
    EXPECT_EQ(stream->getSize(), static_cast<int64_t>(with.docSymbols.size()));

    ContainerBuilder outside = twoEntities();
    outside.docSymbols = documentSymbols(609, {"res_a"});
    // 2^20 fits in 32 bits, so readHeader() accepts it; the range is only compared with the file
    // when the symbols are asked for.
    outside.infoOverrides[kSym_bcDocSymbolLength] = ionInt(1 << 20);
    auto broken = over(outside);
    ASSERT_EQ(broken->readHeader(), 0);
    EXPECT_EQ(broken->getDocumentSymbolsStream(stream), 4);
}

// A number can fail in two places. One that does not fit a signed 32-bit integer is refused by
// readHeader(); cut to 32 bits, 2^32 + 24 would turn into a believable 24. One that fits but
// describes an impossible index range passes the header and is refused by readIndex(). The stated
// header length is checked at once: 17 is one byte short of the fixed header, and 100000 lies
// beyond the file.
TEST_F(ContainerTest, RangesOutsideTheFileAreRefused)
{
    struct Case {
        const char *what;
        std::function<void(ContainerBuilder &)> change;
        int header;
        // -1 marks cases where the header is already refused and readIndex() is not called.
        int index;
    } cases[] = {
        // Numbers of the information struct that would wrap at 32 bits are refused at once.
        {"index length 2^31", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(int64_t(1) << 31); }, 4, -1},
        {"index length 2^32 + 24", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt((int64_t(1) << 32) + 24); }, 4, -1},
        {"index offset 2^32", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabOffset] = ionInt(int64_t(1) << 32); }, 4, -1},
        {"symbols length -2^32 + 8", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcDocSymbolLength] = ionInt(-(int64_t(1) << 32) + 8); }, 4, -1},
        {"chunk size 2^40", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcChunkSize] = ionInt(int64_t(1) << 40); }, 4, -1},
        // The header ends after the fixed header (4 + 14 bytes).
        {"header length 5", [](ContainerBuilder &b) { b.headerLengthOverride = 5; }, 4, -1},
        {"header length 17", [](ContainerBuilder &b) { b.headerLengthOverride = 17; }, 4, -1},
        {"header length 0", [](ContainerBuilder &b) { b.headerLengthOverride = 0; }, 4, -1},
        {"index length 2^31 - 1", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(0x7FFFFFFF); }, 0, 4},
        {"negative index length", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(-24); }, 0, 4},
        {"index offset past the end", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabOffset] = ionInt(100000); }, 0, 4},
        {"index reaching past the end", [](ContainerBuilder &b) { b.indexPadding = 0; b.infoOverrides[kSym_bcIndexTabLength] = ionInt(24 * 1000); }, 0, 4},
        {"header length past the end", [](ContainerBuilder &b) { b.headerLengthOverride = 100000; }, 4, -1},
        {"header length 2^32 - 1", [](ContainerBuilder &b) { b.headerLengthOverride = 0xFFFFFFFFll; }, 4, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b = twoEntities();
        c.change(b);
        auto container = over(b);
        EXPECT_EQ(container->readHeader(), c.header);
        if (c.index >= 0) {
            EXPECT_EQ(container->readIndex(), c.index);
            // A refused index leaves both lookup tables empty, with no partial rows.
            EXPECT_TRUE(container->getIdIndex().empty());
            EXPECT_TRUE(container->getTypeIndex().empty());
        }
    }

    // The information range of the fixed header.
    struct HeaderCase {
        const char *what;
        std::size_t at;
        uint32_t value;
    } headerCases[] = {{"info offset past the end", 10, 100000},
                       {"info length past the end", 14, 100000},
                       {"info range wrapping 32 bits", 10, 0xFFFFFFF0u}};
    // These two numbers are not fields of the builder, so the finished bytes are patched: the
    // offset is at 10 and the length at 14. The last offset is 2^32 - 16; with a length of 24, a
    // 32-bit sum would wrap to 8 and seem to lie inside the file.
    for (const HeaderCase &c : headerCases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b = twoEntities();
        Bytes bytes = b.build();
        patch32(bytes, c.at, c.value);
        auto container = over(bytes);
        EXPECT_EQ(container->readHeader(), 4);
        EXPECT_FALSE(container->getInfo().hasContainerId);
    }
}

// The plain record has 10 + 4 + 6 = 20 bytes. Its stored header length may run from 10 to 20: at
// 20 nothing is left and the payload is empty, while 9 and 21 are refused. These numbers are
// checked when the entity is opened, so readHeader() and readIndex() succeed in each case.
TEST_F(ContainerTest, EntityRecordsThatDoNotFitAreRefused)
{
    struct Case {
        const char *what;
        std::function<void(ContainerBuilder &)> change;
        int result;
        const char *payload;
    } cases[] = {
        {"plain", [](ContainerBuilder &) {}, 0, "abcdef"},
        {"header length 9", [](ContainerBuilder &b) { b.entities[0].headerLength = 9; }, 4, nullptr},
        {"header length 0", [](ContainerBuilder &b) { b.entities[0].headerLength = 0; }, 4, nullptr},
        {"header length 10", [](ContainerBuilder &b) { b.entities[0].headerLength = 10; b.entities[0].headerExtra = 0; }, 0, "abcdef"},
        {"header length is the record", [](ContainerBuilder &b) { b.entities[0].headerLength = 20; }, 0, ""},
        {"header length past the record", [](ContainerBuilder &b) { b.entities[0].headerLength = 21; }, 4, nullptr},
        {"header length 2^32 - 1", [](ContainerBuilder &b) { b.entities[0].headerLength = 0xFFFFFFFFll; }, 4, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b;
        b.entity(700, kSym_bcRawMedia, "abcdef");
        c.change(b);
        auto container = over(b);
        ASSERT_EQ(container->readHeader(), 0);
        ASSERT_EQ(container->readIndex(), 0);
        SharedPtr<IObjectStream> object;
        EXPECT_EQ(container->getEntityById(700, object), c.result);
        // Refused records have no payload to compare, which nullptr marks; an empty text is a real
        // expectation.
        if (c.payload) {
            EXPECT_EQ(payloadOf(object), c.payload);
        }
    }

    struct EntryCase {
        const char *what;
        uint64_t offset;
        uint64_t length;
    } entries[] = {
        {"offset past the end", 100000, 16},
        {"length past the end", 0, 100000},
        {"shorter than a record header", 0, 9},
        {"offset wrapping 64 bits", ~uint64_t(0) - 5, 16},
        {"length wrapping 64 bits", 0, ~uint64_t(0)},
    };
    // Each bad row follows a good one for entity 700. A length of 9 is one byte short of the fixed
    // record header. The offset 2^64 - 6 plus 16 wraps to 10 in 64 bits, so adding first and
    // comparing afterwards would let it through.
    for (const EntryCase &e : entries) {
        SCOPED_TRACE(e.what);
        ContainerBuilder b;
        b.entity(700, kSym_bcRawMedia, "abcdef");
        b.extraEntries.push_back({701, kSym_bcRawMedia, e.offset, e.length});
        auto container = over(b);
        ASSERT_EQ(container->readHeader(), 0);
        ASSERT_EQ(container->readIndex(), 0);
        SharedPtr<IObjectStream> object;
        // The row was found but cannot be opened, so the result is 4 and not the 13 of a miss.
        EXPECT_EQ(container->getEntityById(701, object), 4);
        EXPECT_FALSE(object);
        // The walk stops at the first entity that cannot be opened, keeping what it found.
        ObjectStreamVector all;
        EXPECT_EQ(container->getEntitiesByType(all, kSym_bcRawMedia), 4);
        EXPECT_EQ(all.size(), 1u);
    }
}

// Kern tables: both forms, subtable bounds and what a crafted header may not do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "FontTestSupport.h"
#include "render/font/Font.h"
#include "render/font/KernTable.h"

// Counts what operator new hands out on a thread while it measures, and can refuse from a
// given allocation on.
namespace {
thread_local bool t_counting = false;
thread_local size_t t_allocated = 0;
// A negative value refuses nothing; otherwise it is the zero-based index of the first allocation
// to fail.
thread_local long t_refuseFrom = -1;
thread_local long t_allocations = 0;

// While counting is on, a refused call throws before the counter moves, so the later ones are
// refused as well: with a limit of 2, allocations 0 and 1 succeed and the third and those after it
// fail. Sizes are added up and never taken back on delete, so the total is what was handed out,
// not what is in use.
void *countedNew(size_t size)
{
    if (t_counting) {
        if (t_refuseFrom >= 0 && t_allocations >= t_refuseFrom) throw std::bad_alloc();
        ++t_allocations;
        t_allocated += size;
    }
    // malloc may return null for size 0, while operator new has to return a non-null pointer, so
    // one byte is asked for.
    void *block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void *countedNew(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return countedNew(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Measures for as long as it lives. The constructor starts the counters afresh and the destructor
// switches counting off, so two of these must not be nested on a thread, and bytes() has to be
// read before the scope ends.
struct AllocationCount {
    explicit AllocationCount(long refuseFrom = -1)
    {
        t_allocated = 0;
        t_allocations = 0;
        t_refuseFrom = refuseFrom;
        t_counting = true;
    }
    ~AllocationCount() { t_counting = false; }
    size_t bytes() const { return t_allocated; }
};
}  // namespace

// These replace the global operators for the whole test program, which is how allocations inside
// KernTable are seen. The new and delete forms are replaced together because the blocks come from
// malloc and have to go back to free.
void *operator new(size_t size) { return countedNew(size); }
void *operator new[](size_t size) { return countedNew(size); }
void *operator new(size_t size, const std::nothrow_t &tag) noexcept { return countedNew(size, tag); }
void *operator new[](size_t size, const std::nothrow_t &tag) noexcept { return countedNew(size, tag); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, size_t) noexcept { std::free(block); }
void operator delete[](void *block, size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

namespace {

using quor::KernTable;

typedef std::vector<uint8_t> Bytes;

// Big-endian, as font tables are stored. Bits above the low 16 are dropped, which is how a
// subtable length of 66,014 becomes 478.
void put16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(Bytes &out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

struct Pair {
    uint16_t left, right;
    int16_t value;
};

// The format-0 body: pair count, three search fields, the pairs.
Bytes pairBody(const std::vector<Pair> &pairs)
{
    Bytes body;
    put16(body, uint32_t(pairs.size()));
    put16(body, 0), put16(body, 0), put16(body, 0);
    for (const Pair &p : pairs) {
        put16(body, p.left);
        put16(body, p.right);
        put16(body, uint16_t(p.value));
    }
    return body;
}

// A Microsoft subtable; a declared length of 0 means the true one.
Bytes microsoftSubtable(uint16_t coverage, const std::vector<Pair> &pairs, uint32_t declared = 0)
{
    Bytes body = pairBody(pairs), out;
    put16(out, 0);
    // Six is the size of the header: version, length and coverage. One pair gives 6 + 8 + 6 = 20
    // bytes.
    put16(out, declared ? declared : uint32_t(body.size() + 6));
    put16(out, coverage);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The Apple header is eight bytes long: a 32-bit length, the coverage and one more 16-bit field,
// left 0. One pair gives 8 + 8 + 6 = 22 bytes.
Bytes appleSubtable(uint16_t coverage, const std::vector<Pair> &pairs)
{
    Bytes body = pairBody(pairs), out;
    put32(out, uint32_t(body.size() + 8));
    put16(out, coverage);
    put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes microsoftTable(const std::vector<Bytes> &subtables)
{
    Bytes out;
    put16(out, 0);
    put16(out, uint32_t(subtables.size()));
    for (const Bytes &s : subtables) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The count is passed separately from the subtables so that a header can promise more than
// follows. For the Microsoft form a test overwrites bytes 2 and 3 to get the same effect.
Bytes appleTable(const std::vector<Bytes> &subtables, uint32_t count)
{
    Bytes out;
    put16(out, 1), put16(out, 0);
    put32(out, count);
    for (const Bytes &s : subtables) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// A face that has exactly one table, 'kern', with the bytes given.
class KernFace : public quor::Font {
public:
    KernFace(Bytes kern, int32_t unitsPerEm) : m_kern(std::move(kern)), m_unitsPerEm(unitsPerEm) {}
    bool isValid() const override { return true; }
    bool equals(const Font &other) const override { return &other == this; }
    uint32_t getGlyphIndex(uint32_t) const override { return 0; }
    int32_t getUnitsPerEm() const override { return m_unitsPerEm; }
    quor::FontInstance *createInstance(float, quorsdk::SymbolID, const quor::FontSynthesis &) override
    {
        return nullptr;
    }

protected:
    void loadFontTableList() override
    {
        std::unique_ptr<TableEntry[]> entries(new TableEntry[2]);
        entries[0].tag = makeTag('h', 'e', 'a', 'd');
        entries[1].tag = makeTag('k', 'e', 'r', 'n');
        setTableList(std::move(entries), 2);
    }
    // The block comes from malloc and is not kept here, so freeing it is up to the caller. length
    // is zeroed first, so a null answer goes with length 0, also when the kern bytes are empty.
    void *loadFontTable(uint32_t tag, uint32_t &length) override
    {
        length = 0;
        if (tag != makeTag('k', 'e', 'r', 'n') || m_kern.empty()) return nullptr;
        void *block = std::malloc(m_kern.size());
        std::memcpy(block, m_kern.data(), m_kern.size());
        length = uint32_t(m_kern.size());
        return block;
    }

private:
    Bytes m_kern;
    int32_t m_unitsPerEm;
};

class SizedInstance : public quor::FontInstance {
public:
    SizedInstance(quor::Font *face, float size) : FontInstance(face), m_size(size) {}
    float getAscent() const override { return 0; }
    float getBaselineShift() const override { return 0; }
    float getXHeight() const override { return 0; }
    float getFontSize() const override { return m_size; }

private:
    float m_size;
};

// Releases the instance at the end of the scope. Declared after the face, it is destroyed first,
// so the instance lets go of a face that still exists.
struct Held {
    explicit Held(quor::FontInstance *i) : instance(i) {}
    ~Held() { instance->release(); }
    quor::FontInstance *instance;
};

// Parses a copy of the bytes that ends exactly where they end, so that the sanitizer sees
// any read past them.
bool parseExact(const Bytes &bytes, KernTable &table)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    // The copy is freed on return, so the parsed table has to hold its own pairs and may not point
    // into the bytes.
    return KernTable::parse(uint32_t(bytes.size()), copy.get(), table);
}

// Values are in font units and are scaled by 16 / 2048: -80 becomes -0.625 and 40 becomes 0.3125.
// Bit 0x0008 sets the override flag. The pair answers with all four coverages, so neither a
// missing horizontal bit (0x0008) nor a filled high byte (0xFF01) keeps a subtable out.
TEST(KernTableTest, MicrosoftPairScalesToTheInstanceWithItsOverrideFlag)
{
    struct Case {
        uint16_t coverage;
        uint8_t override;
    } cases[] = {{0x0001, 0}, {0x0009, 1}, {0x0008, 1}, {0xFF01, 0}};
    for (const Case &c : cases) {
        KernFace face(microsoftTable({microsoftSubtable(c.coverage, {{36, 57, -80}, {36, 58, 40}})}), 2048);
        Held instance(new SizedInstance(&face, 16));
        float value = 99;
        uint8_t flag = 7;
        ASSERT_EQ(face.getKerning(36, 57, value, flag, *instance.instance), 1) << c.coverage;
        EXPECT_FLOAT_EQ(value, -0.625f);
        EXPECT_EQ(flag, c.override) << c.coverage;
        EXPECT_EQ(face.getKerning(36, 58, value, flag, *instance.instance), 1);
        EXPECT_FLOAT_EQ(value, 0.3125f);
        // Absent pairs (and the pair reversed) leave the outputs alone.
        value = 99, flag = 7;
        EXPECT_EQ(face.getKerning(57, 36, value, flag, *instance.instance), 0);
        EXPECT_EQ(value, 99);
        EXPECT_EQ(flag, 7);
    }
}

// The two forms place their bits differently. For Microsoft 0x0005 is horizontal (0x0001) plus
// cross-stream (0x0004). For Apple 0x4000 is cross-stream, 0x8000 takes horizontal away and the
// low byte is the format: in 0x8008 the 8 is the format and not the override bit.
TEST(KernTableTest, CoverageBitsOfBothForms)
{
    KernTable microsoft;
    ASSERT_TRUE(parseExact(microsoftTable({microsoftSubtable(0x0005, {{1, 2, 3}})}), microsoft));
    const KernTable::Subtable &m = microsoft.getSubtable(0);
    EXPECT_EQ(m.horizontal, 1);
    EXPECT_EQ(m.crossStream, 1);
    EXPECT_EQ(m.override, 0);
    EXPECT_EQ(m.format, 0);
    EXPECT_EQ(m.pairCount, 1u);

    KernTable apple;
    ASSERT_TRUE(parseExact(appleTable({appleSubtable(0x4000, {{1, 2, 3}}), appleSubtable(0x8008, {})}, 2), apple));
    ASSERT_EQ(apple.getCount(), 2u);
    EXPECT_EQ(apple.getSubtable(0).horizontal, 1);
    EXPECT_EQ(apple.getSubtable(0).crossStream, 1);
    EXPECT_EQ(apple.getSubtable(0).format, 0);
    EXPECT_EQ(apple.getSubtable(1).horizontal, 0);
    EXPECT_EQ(apple.getSubtable(1).format, 8);
    EXPECT_EQ(apple.getSubtable(1).override, 0);
}

// Creation succeeds when the version is one of the two known ones and at least one subtable has
// format 0. A subtable of another format is passed over without hiding a later one, and where no
// table is made getKerning answers 0.
TEST(KernTableTest, TablesWithoutFormatZeroMakeNoKernTable)
{
    struct Case {
        const char *what;
        Bytes bytes;
        bool made;
    } cases[] = {
        {"Apple, format 2 only", appleTable({appleSubtable(0x0002, {{36, 57, -80}})}, 1), false},
        {"Apple, format 2 then 0", appleTable({appleSubtable(0x0002, {}), appleSubtable(0, {{36, 57, -80}})}, 2),
         true},
        {"version 2", [] {
             Bytes b = microsoftTable({microsoftSubtable(1, {{36, 57, -80}})});
             b[1] = 2;
             return b;
         }(),
         false},
        {"1 not followed by 0", [] {
             Bytes b = appleTable({appleSubtable(0, {{36, 57, -80}})}, 1);
             b[3] = 1;
             return b;
         }(),
         false},
        {"no subtables", microsoftTable({}), false},
        {"empty", Bytes(), false},
    };
    for (const Case &c : cases) {
        KernFace face(c.bytes, 1000);
        Held instance(new SizedInstance(&face, 10));
        std::unique_ptr<KernTable> table(KernTable::create(face));
        EXPECT_EQ(bool(table), c.made) << c.what;
        float value = 0;
        uint8_t flag = 0;
        EXPECT_EQ(face.getKerning(36, 57, value, flag, *instance.instance), c.made ? 1 : 0) << c.what;
    }
}

TEST(KernTableTest, FirstSubtableHoldingThePairAnswers)
{
    KernFace face(microsoftTable({microsoftSubtable(0x0001, {{5, 6, 100}, {5, 6, 300}}),
                                  microsoftSubtable(0x0009, {{5, 6, 200}, {7, 8, 500}})}),
                  1000);
    Held instance(new SizedInstance(&face, 10));
    float value = 0;
    uint8_t flag = 9;
    ASSERT_EQ(face.getKerning(5, 6, value, flag, *instance.instance), 1);
    // Within a subtable a repeated pair keeps its first value.
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(face.getKerning(7, 8, value, flag, *instance.instance), 1);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_EQ(flag, 1);
}

TEST(KernTableTest, ShortDeclaredLengthPlacesTheNextSubtable)
{
    // The first subtable declares two pairs but its length (20) ends after the first one;
    // the second subtable follows there. The first subtable's second pair is read from the
    // second subtable's header, and the second subtable is still read from start + 20.
    Bytes first = microsoftSubtable(0x0001, {{1, 2, 10}});
    // The pair count sits at bytes 6 and 7 and the pairs begin at byte 14. The second pair is
    // therefore expected at bytes 20 to 25, where the next subtable's header lies.
    first[7] = 2;  // pair count
    ASSERT_EQ(first.size(), 20u);
    Bytes second = microsoftSubtable(0x0009, {{9, 9, 90}});
    Bytes bytes = microsoftTable({first, second});
    KernTable parsed;
    ASSERT_TRUE(parseExact(bytes, parsed));
    ASSERT_EQ(parsed.getCount(), 2u);
    const KernTable::Subtable &a = parsed.getSubtable(0), &b = parsed.getSubtable(1);
    EXPECT_EQ(a.pairCount, 2u);
    EXPECT_EQ(a.pairs->at(1u << 16 | 2), 10);
    // version 0, length 20, coverage 9 taken as left, right and value
    EXPECT_EQ(a.pairs->at(0u << 16 | 20), 9);
    EXPECT_EQ(b.pairCount, 1u);
    EXPECT_EQ(b.override, 1);
    EXPECT_EQ(b.pairs->at(9u << 16 | 9), 90);

    // A declared length past the table's end leaves the next subtables with nothing to read.
    Bytes longer = bytes;
    // Byte 6 is the high byte of the first subtable's length: four bytes of table header plus two
    // of version come before it. The length of 20 becomes 0x7F14, or 32,532, in a table of 44
    // bytes.
    longer[6] = 0x7F;
    KernTable cut;
    ASSERT_TRUE(parseExact(longer, cut));
    EXPECT_EQ(cut.getSubtable(0).pairCount, 2u);
    EXPECT_EQ(cut.getSubtable(1).pairCount, 0u);
}

TEST(KernTableTest, AWrappedLengthOfALargeSubtableKeepsItsPairs)
{
    // 11,000 pairs make 66,014 bytes, whose 16-bit length reads 478.
    std::vector<Pair> pairs;
    // The quotient and the remainder make each pair unique, from (1, 1) to (110, 100), so no entry
    // is lost as a duplicate. Values run from -3 to 3.
    for (uint32_t i = 0; i < 11000; ++i)
        pairs.push_back({uint16_t(i / 100 + 1), uint16_t(i % 100 + 1), int16_t(i % 7 - 3)});
    Bytes large = microsoftSubtable(0x0001, pairs, 0);
    ASSERT_EQ(large.size(), 66014u);
    large[2] = uint8_t(66014 % 65536 >> 8);
    large[3] = uint8_t(66014 % 65536);
    KernTable table;
    // Following the length of 478 would start the second subtable in the middle of the pairs. The
    // parser has to go by the pair count, 14 + 6 * 11,000 = 66,014, to find it.
    ASSERT_TRUE(parseExact(microsoftTable({large, microsoftSubtable(0x0009, {{9, 9, 90}})}), table));
    ASSERT_EQ(table.getCount(), 2u);
    EXPECT_EQ(table.getSubtable(0).pairCount, 11000u);
    EXPECT_EQ(table.getSubtable(0).pairs->at(110u << 16 | 100), int16_t(10999 % 7 - 3));
    EXPECT_EQ(table.getSubtable(1).pairCount, 1u);
    EXPECT_EQ(table.getSubtable(1).pairs->at(9u << 16 | 9), 90);
}

TEST(KernTableTest, CraftedSubtableCountAllocatesOnlyWhatTheBytesHold)
{
    Bytes bytes = appleTable({appleSubtable(0, {{36, 57, -80}})}, 0xFFFFFFFFu);
    KernTable table;
    ASSERT_TRUE(parseExact(bytes, table));
    // A Microsoft subtable header takes six bytes, and the count is capped at the table size
    // divided by six: 30 / 6 = 5 here and 24 / 6 = 4 for the Microsoft table below.
    EXPECT_EQ(table.getCount(), uint32_t(bytes.size() / 6));
    EXPECT_EQ(table.getSubtable(0).pairCount, 1u);

    Bytes microsoft = microsoftTable({microsoftSubtable(1, {{1, 1, 1}})});
    microsoft[2] = microsoft[3] = 0xFF;
    KernTable small;
    ASSERT_TRUE(parseExact(microsoft, small));
    EXPECT_EQ(small.getCount(), uint32_t(microsoft.size() / 6));
}

TEST(KernTableTest, TruncatedTablesNeverReadPastTheirBytes)
{
    const Bytes tables[] = {
        microsoftTable({microsoftSubtable(1, {{1, 2, 3}, {4, 5, 6}}), microsoftSubtable(9, {{7, 8, 9}})}),
        appleTable({appleSubtable(0, {{1, 2, 3}, {4, 5, 6}}), appleSubtable(0, {{7, 8, 9}})}, 2),
    };
    for (const Bytes &whole : tables) {
        for (size_t cut = 1; cut <= whole.size(); ++cut) {
            KernTable table;
            Bytes part(whole.begin(), whole.begin() + long(cut));
            parseExact(part, table);
            // A pair count read in full but pairs cut short still answers: missing bytes are 0.
            for (uint32_t i = 0; i < table.getCount(); ++i)
                EXPECT_EQ(bool(table.getSubtable(i).pairs), table.getSubtable(i).pairCount > 0) << cut;
        }
    }
    // A pair count far beyond the bytes is capped by them and by the declared length.
    for (uint32_t declared : {0u, 0xFFF0u}) {
        // A declared length of 0 stands for the true 20 bytes, and 0xFFF0 reaches far past the
        // end. In both cases the bytes after the count hold a single pair, so 257 is cut to 1.
        Bytes shortPairs = microsoftTable({microsoftSubtable(1, {{1, 2, 3}}, declared)});
        shortPairs[10] = 0x01;  // 257 pairs declared
        shortPairs[11] = 0x01;
        KernTable table;
        ASSERT_TRUE(parseExact(shortPairs, table));
        EXPECT_EQ(table.getSubtable(0).pairCount, 1u) << declared;
        EXPECT_EQ(table.getSubtable(0).pairs->size(), 1u) << declared;
        EXPECT_EQ(table.getSubtable(0).pairs->at(1u << 16 | 2), 3) << declared;
    }
}

// N subtables of six bytes, each one's pair count read from the next one's version 0xFFFF.
Bytes craftedTable(uint32_t subtables)
{
    Bytes out;
    put16(out, 0);
    put16(out, subtables);
    for (uint32_t i = 0; i < subtables; ++i) put16(out, 0xFFFF), put16(out, 6), put16(out, 1);
    return out;
}

TEST(KernTableTest, CraftedPairCountsCostMemoryLinearInTheTable)
{
    for (uint32_t n : {100u, 1000u, 4000u}) {
        Bytes bytes = craftedTable(n);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        size_t allocated = 0;
        std::unique_ptr<KernTable> table(new KernTable);
        {
            AllocationCount count;
            KernTable::parse(uint32_t(bytes.size()), copy.get(), *table);
            allocated = count.bytes();
        }
        EXPECT_LT(allocated, 64 * bytes.size()) << n;
        ASSERT_EQ(table->getCount(), n) << n;
        // 65,535 pairs do not fit in the table, so the declared length of 6 decides, and it leaves
        // no room for a pair.
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(table->getSubtable(i).pairCount, 0u) << n << " " << i;

        // The face has no kerning: not for the pairs the bytes would make, nor any other.
        KernFace face(bytes, 1000);
        Held instance(new SizedInstance(&face, 10));
        const uint16_t glyphs[] = {0, 1, 6, 0xFFFF};
        for (uint16_t left : glyphs)
            for (uint16_t right : glyphs) {
                float value = 5;
                uint8_t flag = 5;
                EXPECT_EQ(face.getKerning(left, right, value, flag, *instance.instance), 0) << n;
                EXPECT_EQ(value, 5);
            }
    }
}

TEST(KernTableTest, OverlappingSubtablesHoldNoMorePairsThanTheBytes)
{
    // Six-byte subtables whose pair counts (read from the next one's version) each fit in
    // the rest of the table: read whole, they would hold a pair count quadratic in the table.
    const uint32_t kSubtables = 2000;
    Bytes bytes;
    put16(bytes, 0);
    put16(bytes, kSubtables);
    // Here the count of 1000 does fit behind the first subtable: it needs 6,000 of 12,004 bytes.
    // With about a thousand subtables in that position, reading each one whole would give near a
    // million pairs.
    for (uint32_t i = 0; i < kSubtables; ++i) put16(bytes, 1000), put16(bytes, 6), put16(bytes, 1);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    KernTable table;
    size_t allocated = 0;
    {
        AllocationCount count;
        ASSERT_TRUE(KernTable::parse(uint32_t(bytes.size()), copy.get(), table));
        allocated = count.bytes();
    }
    EXPECT_LT(allocated, 64 * bytes.size());
    uint64_t pairs = 0;
    for (uint32_t i = 0; i < table.getCount(); ++i) pairs += table.getSubtable(i).pairCount;
    // The subtables share one limit, 12,004 / 6 = 2,000 pairs in total, and the first still gets
    // its full 1,000.
    EXPECT_LE(pairs, bytes.size() / 6);
    EXPECT_EQ(table.getSubtable(0).pairCount, 1000u);
}

TEST(KernTableTest, AFaceWhoseTableCannotBeAllocatedHasNoKerning)
{
    Bytes bytes = microsoftTable({microsoftSubtable(1, {{36, 57, -80}, {36, 58, 40}})});
    for (long refuseFrom : {0L, 1L, 2L, 3L}) {
        KernFace face(bytes, 1000);
        uint32_t length = 0;
        ASSERT_TRUE(face.getTable(quor::Font::makeTag('k', 'e', 'r', 'n'), length));
        std::unique_ptr<KernTable> table;
        {
            AllocationCount count(refuseFrom);
            // create has to turn a failed allocation into a null result wherever it happens: the
            // four limits let 0, 1, 2 or 3 allocations through before refusing.
            EXPECT_NO_THROW(table.reset(KernTable::create(face))) << refuseFrom;
        }
        EXPECT_FALSE(table) << refuseFrom;
    }
    KernFace face(bytes, 1000);
    std::unique_ptr<KernTable> table(KernTable::create(face));
    EXPECT_TRUE(table);
}

TEST(KernTableTest, ARealFontKeepsEveryPair)
{
    auto font = quor_test::dejaVuFont("DejaVuSans.ttf");
    ASSERT_TRUE(font);
    uint32_t length = 0;
    const uint8_t *kern = static_cast<const uint8_t *>(font->getTable(quor::Font::makeTag('k', 'e', 'r', 'n'), length));
    ASSERT_TRUE(kern);
    // The pairs as the table's own counts give them.
    auto read16 = [&](uint32_t at) { return uint32_t(kern[at] << 8 | kern[at + 1]); };
    std::map<uint32_t, int16_t> expected;
    uint32_t at = 4;
    for (uint32_t s = 0, count = read16(2); s < count; ++s) {
        uint32_t pairs = read16(at + 6);
        for (uint32_t i = 0; i < pairs; ++i) {
            uint32_t p = at + 14 + 6 * i;
            // emplace keeps the first value of a repeated pair, which matches getKerning, where
            // the first subtable holding a pair answers.
            expected.emplace(read16(p) << 16 | read16(p + 2), int16_t(read16(p + 4)));
        }
        // The step goes by the pair count and not by the 16-bit length field, which cannot express
        // a subtable of 65,536 bytes or more.
        at += 14 + 6 * pairs;
    }
    ASSERT_GT(expected.size(), 1000u);
    Held instance(new SizedInstance(font.get(), 16));
    const double scale = 16.0 / font->getUnitsPerEm();
    for (const auto &pair : expected) {
        float value = 0;
        uint8_t flag = 9;
        const uint16_t left = uint16_t(pair.first >> 16), right = uint16_t(pair.first);
        ASSERT_EQ(font->getKerning(left, right, value, flag, *instance.instance), 1);
        EXPECT_FLOAT_EQ(value, float(pair.second * scale)) << pair.first;
        EXPECT_EQ(flag, 0);
    }
}

}  // namespace

/*
 * Checks the string table and its string type through interning, lookup, plain appending,
 * clearing, reference counting and equality, then runs eight threads against one table. Tests that
 * use TableRef work on a fresh table, so exact ids and counts can be expected from 1 upward.
 * Several out-parameters start at -1 so that a written 0 can be told from an untouched variable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "StringTable.h"

using namespace quorsdk;

namespace {

// Takes over the reference that create() hands out and gives it back at scope end. It must not be
// copied, since each copy would release that one reference.
struct TableRef {
    StringTable *table = StringTable::create();
    ~TableRef() { table->release(); }
    StringTable *operator->() { return table; }
};

TEST(SdkStringTable, InterningGivesStableIds)
{
    TableRef t;
    ImmutableString a, b, ab, full;
    t->internString(a, "abc", -1);
    EXPECT_EQ(a.id(), 1);  // the first text gets id 1
    t->internString(b, "abc", 3);
    EXPECT_EQ(b.id(), a.id());
    // Only the first two characters count, so this interns "ab" and takes id 2.
    t->internString(ab, "abc", 2);
    int32_t id = -1;
    EXPECT_EQ(t->getId(id, "ab", -1, false), ab.id());
    EXPECT_EQ(id, ab.id());
    EXPECT_NE(ab.id(), a.id());
    EXPECT_EQ(t->count(), 2);
    EXPECT_STREQ(ab.c_str(), "ab");
    EXPECT_EQ(ab.length(), 2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, ab);
}

TEST(SdkStringTable, GetIdCases)
{
    TableRef t;
    int32_t id = 0;
    t->getId(id, "known", -1, true);
    ASSERT_EQ(id, 1);
    struct Case { const char *name; const char *text; int32_t length; bool add; int32_t id; int32_t count; };
    // The rows share one table and run in order, so ids and counts build on the rows before.
    // "known!" with length 5 finds "known" under id 1. "a\0b" becomes id 3 with length 3, while
    // with length 1 it is the new text "a" and becomes id 4.
    const Case cases[] = {
        {"known", "known", -1, false, 1, 1},
        {"known with length", "known!", 5, false, 1, 1},
        {"absent without adding", "absent", -1, false, 0, 1},
        {"null", nullptr, 3, true, 0, 1},
        {"empty with length 0", "", 0, true, 0, 1},
        {"absent with adding", "new", -1, true, 2, 2},
        {"embedded zero", "a\0b", 3, true, 3, 3},
        {"prefix of embedded zero", "a\0b", 1, true, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t got = -1;
        EXPECT_EQ(t->getId(got, c.text, c.length, c.add), c.id);
        EXPECT_EQ(got, c.id);
        EXPECT_EQ(t->count(), c.count);
    }
    int32_t length = -1;
    const char *text = t->getText(3, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(text, 3), std::string("a\0b", 3));
}

TEST(SdkStringTable, GetTextEdges)
{
    TableRef t;
    int32_t id = 0;
    t->getId(id, "x", -1, true);
    int32_t length = -1;
    const char *empty = t->getText(0, &length);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(length, 0);
    length = -1;
    EXPECT_STREQ(t->getText(1, &length), "x");
    EXPECT_EQ(length, 1);
    // With one entry stored, 2 is just past the end and 1000 far past it; the negative ids never
    // reach the entries.
    for (int32_t bad : {2, 1000, -1, -100}) {
        length = -1;
        EXPECT_EQ(t->getText(bad, &length), nullptr) << bad;
        EXPECT_EQ(length, 0);
        EXPECT_EQ(t->getText(bad, nullptr), nullptr);
    }
}

TEST(SdkStringTable, AppendedTextsAreNotIndexed)
{
    TableRef t;
    ImmutableString one, two, interned;
    t->appendString(one, "dup", 3);
    t->appendString(two, "dup", 3);
    EXPECT_NE(one.id(), two.id());
    int32_t id = -1;
    EXPECT_EQ(t->getId(id, "dup", -1, false), 0);
    // Neither appended copy can be found by text, so interning stores a third entry rather than
    // answering id 1 or 2.
    t->internString(interned, "dup", -1);
    EXPECT_EQ(interned.id(), 3);
    EXPECT_EQ(t->getId(id, "dup", -1, false), 3);
    EXPECT_STREQ(two.c_str(), "dup");
    ImmutableString none;
    t->appendString(none, nullptr, 3);
    EXPECT_TRUE(none.empty());
    t->appendString(none, "x", 0);
    EXPECT_TRUE(none.empty());
}

TEST(SdkStringTable, ClearRestartsNumbering)
{
    TableRef t;
    int32_t id;
    t->getId(id, "a", -1, true);
    t->getId(id, "b", -1, true);
    t->clear();
    EXPECT_EQ(t->count(), 0);
    EXPECT_EQ(t->getText(1, nullptr), nullptr);
    EXPECT_EQ(t->getId(id, "a", -1, false), 0);
    // "b" had id 2 before the clear and is now the first entry, hence id 1.
    EXPECT_EQ(t->getId(id, "b", -1, true), 1);
}

// Sets a flag from its destructor so a test can see when the count ends the table. It must be made
// with new, as release() deletes it, and the flag must outlive it.
class ProbeTable : public StringTable {
public:
    explicit ProbeTable(bool *destroyed) : m_destroyed(destroyed) {}
    ~ProbeTable() override { *m_destroyed = true; }

private:
    bool *m_destroyed;
};

TEST(SdkStringTable, ImmutableStringKeepsItsTableAlive)
{
    bool destroyed = false;
    ProbeTable *table = new ProbeTable(&destroyed);
    ImmutableString s;
    table->internString(s, "kept", -1);
    {
        ImmutableString copy(s);
        ImmutableString assigned;
        assigned = copy;
        // Four references are held here: by the creator, s, copy and assigned. addRef() answers
        // the count before, 4, and release() the count after, 5 - 1 = 4.
        EXPECT_EQ(table->addRef(), 4);
        EXPECT_EQ(table->release(), 4);
    }
    EXPECT_EQ(table->release(), 1);  // the creator lets go
    EXPECT_FALSE(destroyed);
    EXPECT_STREQ(s.c_str(), "kept");
    s = ImmutableString();
    EXPECT_TRUE(destroyed);
}

TEST(SdkStringTable, InternEmptyGivesTheEmptyString)
{
    TableRef t;
    ImmutableString s;
    t->internString(s, nullptr, -1);
    EXPECT_TRUE(s.empty());
    t->internString(s, "", 0);
    EXPECT_TRUE(s.empty());
    t->internString(s, "abc", 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(t->count(), 0);
    EXPECT_EQ(s.c_str(), nullptr);
    EXPECT_EQ(s.length(), 0);
}

TEST(SdkStringTable, EqualityWithCStrings)
{
    TableRef t;
    ImmutableString abc, zero, unknownId;
    t->internString(abc, "abc", -1);
    t->stringFromId(zero, 0);
    // Id 99 has no entry and is taken unchecked. Comparing it looks up "absent", gets 0, and 0
    // differs from 99.
    t->stringFromId(unknownId, 99);
    ImmutableString own(std::string("own"));
    struct Case { const char *name; const ImmutableString *s; const char *text; bool equal; };
    const Case cases[] = {
        {"interned, same text", &abc, "abc", true},
        {"interned, other text", &abc, "abd", false},
        {"interned, null", &abc, nullptr, false},
        {"id 0, empty", &zero, "", true},
        {"id 0, null", &zero, nullptr, true},
        {"id 0, absent text", &zero, "absent", false},
        {"unknown id, absent text", &unknownId, "absent", false},
        {"own text, same", &own, "own", true},
        {"own text, other", &own, "owner", false},
        {"own text, null", &own, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*c.s == c.text, c.equal);
    }
}

TEST(SdkStringTable, EqualityBetweenStrings)
{
    TableRef t, other;
    ImmutableString a1, a2, b, otherA, zero, otherZero;
    t->internString(a1, "a", -1);
    t->stringFromId(a2, a1.id());
    t->internString(b, "b", -1);
    other->internString(otherA, "a", -1);
    t->stringFromId(zero, 0);
    other->stringFromId(otherZero, 0);
    ImmutableString ownA(std::string("a")), ownB(std::string("b"));
    ImmutableString none;
    struct Case { const char *name; const ImmutableString *x; const ImmutableString *y; bool equal; };
    // a1 and otherA both hold id 1 and the text "a", yet are unequal because their tables differ.
    // An own text is compared by bytes instead, so ownA equals a1 from either side.
    const Case cases[] = {
        {"same table, same id", &a1, &a2, true},
        {"same table, other id", &a1, &b, false},
        {"other tables, same id", &a1, &otherA, false},
        {"both id 0", &zero, &otherZero, true},
        {"empty and id 0", &none, &zero, true},
        {"own text and interned", &ownA, &a1, true},
        {"interned and own text", &a1, &ownA, true},
        {"own texts", &ownA, &ownB, false},
        {"own text and id 0", &ownA, &zero, false},
        {"id 0 and own text", &zero, &ownA, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*c.x == *c.y, c.equal);
    }
}

TEST(SdkStringTable, ThreadsInterningTheSameTextsAgree)
{
    TableRef t;
    const int kTexts = 400, kThreads = 8;
    std::vector<std::string> texts;
    // 7919 shares no factor with 1000, so the 400 remainders all differ (0, 919, 838 and so on); a
    // repeated text would make the final count fall short of kTexts.
    for (int i = 0; i < kTexts; ++i) texts.push_back("text-" + std::to_string(i * 7919 % 1000));
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kTexts));
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            std::vector<int> order(kTexts);
            for (int i = 0; i < kTexts; ++i) order[i] = i;
            // Seeding with n lets the threads visit the texts in different orders, so additions
            // and lookups of one text can overlap.
            std::shuffle(order.begin(), order.end(), std::mt19937(n));
            for (int i : order) {
                ImmutableString s;
                t->internString(s, texts[i].c_str(), -1);
                ids[n][i] = s.id();
            }
        });
    }
    for (auto &th : threads) th.join();
    // Which id a text gets depends on timing, so the rows are compared with each other and not
    // with fixed numbers.
    for (int n = 1; n < kThreads; ++n) EXPECT_EQ(ids[n], ids[0]);
    EXPECT_EQ(t->count(), kTexts);
    for (int i = 0; i < kTexts; ++i) EXPECT_STREQ(t->getText(ids[0][i], nullptr), texts[i].c_str());
}

}  // namespace

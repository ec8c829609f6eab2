/*
 * Checks a table that gives each distinct text a number from 1 up and finds the text again by it,
 * and the StringRef that pairs such a number with its table. Id 0 stands for the empty text and is
 * also the answer when a text is not found.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "UtilStringTable.h"

using namespace stringutil;

namespace {

// Releases the creator's reference at the end of the test.
struct Table {
    IStringTable *t = createStringTable();
    ~Table() { t->release(); }
    IStringTable *operator->() { return t; }
};

}  // namespace

TEST(UtilStringTable, IdsTextsAndClear)
{
    Table table;
    // A length of 0 or -1 takes the text up to its closing zero.
    EXPECT_EQ(table->getId("first", 0, true), 1);
    EXPECT_EQ(table->getId("second", -1, true), 2);
    EXPECT_EQ(table->getId("first", 5, true), 1);
    EXPECT_EQ(table->getId("firstly", 5, false), 1);  // the length bounds the text
    // Starts at -1 to show that an unknown id sets the length to 0.
    int32_t n = -1;
    EXPECT_EQ(table->getText(3, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(table->getText(0, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(table->getText(2, &n), "second");
    EXPECT_EQ(n, 6);
    EXPECT_EQ(table->getText(-4, nullptr), nullptr);
    // With false as the last argument a text is only looked up, not added.
    EXPECT_EQ(table->getId("third", 0, false), 0);
    EXPECT_EQ(table->getId(nullptr, 3, true), 0);
    EXPECT_EQ(table->getId("", 0, true), 0);
    table->clear();
    EXPECT_EQ(table->getText(1, nullptr), nullptr);
    // Numbering starts again after clear.
    EXPECT_EQ(table->getId("third", 0, true), 1);
}

TEST(UtilStringTable, TextsWithZeroBytesAreKeptWhole)
{
    Table table;
    const char bytes[] = {'a', 0, 'b'};
    // The given length counts, so the zero in the middle does not end the text.
    int32_t id = table->getId(bytes, 3, true);
    EXPECT_NE(id, table->getId("a", 1, true));
    int32_t n = 0;
    const char *text = table->getText(id, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::memcmp(text, bytes, 3), 0);
    EXPECT_EQ(text[3], 0);
}

TEST(UtilStringRef, EqualityAndTexts)
{
    Table a;
    Table b;
    StringRef one = a->getStringRef("one", 0);
    EXPECT_STREQ(one.c_str(), "one");
    EXPECT_EQ(one.length(), 3);
    EXPECT_TRUE(one == "one");
    EXPECT_FALSE(one == "two");
    EXPECT_FALSE(one == nullptr);
    EXPECT_TRUE(one == a->getStringRef(one.id()));
    // The same number in another table is a different text.
    EXPECT_FALSE(one == b->getStringRef(one.id()));

    StringRef emptyA = a->getStringRef(0);
    StringRef emptyB = b->getStringRef(0);
    EXPECT_TRUE(emptyA == emptyB);
    EXPECT_TRUE(emptyA == "");
    EXPECT_TRUE(emptyA == nullptr);
    EXPECT_FALSE(emptyA == "unknown");  // not equal through the lookup's 0
    EXPECT_EQ(emptyA.c_str(), nullptr);
    EXPECT_EQ(emptyA.length(), 0);
    EXPECT_EQ(a->getStringRef(nullptr, 0).table(), nullptr);
    EXPECT_TRUE(StringRef() == "");
    EXPECT_FALSE(StringRef() == "x");
}

TEST(UtilStringRef, ReferencesKeepTheTableAlive)
{
    IStringTable *table = createStringTable();
    StringRef kept = table->getStringRef("kept", 0);
    StringRef copy;
    copy = kept;
    table->release();  // the creator lets go; the references still hold it
    EXPECT_STREQ(copy.c_str(), "kept");
    // Self-assignment must not drop a reference that kept still relies on.
    copy = copy;
    EXPECT_STREQ(kept.c_str(), "kept");
}

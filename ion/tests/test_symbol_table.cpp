/*
 * Exercises symbol tables from creation through adding, defining, importing, locking, cloning and
 * closing, and checks ids, texts and error codes at each stage. Most tests use a fixture that
 * supplies a fresh owner and helpers for building tables in it. A local table starts with nine
 * system symbols, so the first new text gets id 10, and most expected numbers follow from that.
 * Some tests read table fields directly to see the lookup, the symbol count and the ownership. The
 * system table is shared by the whole process, so tests that touch it cannot assume its counters
 * start at zero.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"
#include "ion_test_support.h"

namespace {

using iontest::S;
using iontest::str;

// Gives each test its own owner and releases it afterwards, so tables opened in it need no close
// of their own. The helpers use EXPECT checks because gtest's ASSERT macros return without a value
// and cannot be used in functions that return one.
class SymbolTableTest : public ::testing::Test {
protected:
    void SetUp() override { owner = ion_allocation_alloc_owner(16); }
    void TearDown() override { ion_free_owner(owner); }

    // Opens a table that already holds ids 1 to 9, so the first text added gets 10.
    ION_SYMBOL_TABLE *local()
    {
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_symbol_table_open_local(&t, owner), 0);
        return t;
    }
    SID find(ION_SYMBOL_TABLE *t, const char *text)
    {
        ION_STRING s = S(text);
        // Starts at -1 so that an unwritten result differs from 0, the answer for an unknown text.
        SID sid = -1;
        EXPECT_EQ(ion_symbol_table_find_by_name(t, &s, &sid), 0) << text;
        return sid;
    }
    // Also succeeds for ids without a symbol, which yield a made-up text such as "$30". A matching
    // text alone does not prove that the symbol exists.
    std::string text_of(ION_SYMBOL_TABLE *t, SID sid)
    {
        ION_STRING s = ION_STRING_INIT;
        EXPECT_EQ(ion_symbol_table_find_by_sid(t, sid, &s), 0) << sid;
        return str(s);
    }
    // Expects success, so tests of refused texts call ion_symbol_table_add_symbol directly.
    SID add(ION_SYMBOL_TABLE *t, const std::string &text)
    {
        ION_STRING s = S(text);
        SID sid = -1;
        EXPECT_EQ(ion_symbol_table_add_symbol(t, &s, &sid), 0) << text;
        return sid;
    }
    // A shared table: the system symbols followed by the given texts.
    ION_SYMBOL_TABLE *shared(const char *name, int32_t version, std::vector<std::string> texts,
                             hOWNER in = nullptr)
    {
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_symbol_table_open_local(&t, in ? in : owner), 0);
        // The texts follow the nine system symbols: {"a", "b"} get ids 10 and 11, which makes the
        // table's max id 11.
        for (auto &text : texts) add(t, text);
        ION_STRING n = S(name);
        EXPECT_EQ(ion_symbol_table_set_name(t, &n), 0);
        EXPECT_EQ(ion_symbol_table_set_version(t, version), 0);
        return t;
    }

    // A test may free this and put another owner in its place, but it must leave a live one for
    // TearDown to free.
    hOWNER owner = nullptr;
};

// Indexed by id - 1, because symbol ids start at 1.
const char *const kSystemTexts[] = {"$ion",    "$ion_1_0", "$ion_symbol_table",
                                    "name",    "version",  "imports",
                                    "symbols", "max_id",   "$ion_shared_symbol_table"};

}  // namespace

TEST_F(SymbolTableTest, LocalTableHoldsTheSystemSymbols)
{
    ION_SYMBOL_TABLE *t = local();
    EXPECT_EQ(find(t, "symbols"), 7);
    EXPECT_EQ(find(t, "$ion_symbol_table"), 3);
    SID max_id = 0;
    ASSERT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
    EXPECT_EQ(max_id, 9);
    for (SID sid = 1; sid <= 9; sid++) {
        EXPECT_EQ(text_of(t, sid), kSystemTexts[sid - 1]);
        EXPECT_EQ(find(t, kSystemTexts[sid - 1]), sid);
        ION_SYMBOL *sym = nullptr;
        ASSERT_EQ(ion_symbol_table_get_symbol(t, sid, &sym), 0);
        ASSERT_NE(sym, nullptr);
        // The system symbols come with the table and have not been added by a caller, so their
        // count is 0.
        EXPECT_EQ(sym->add_count, 0);
        // An id that exists but belongs to another table is no error: the call succeeds and gives
        // a null symbol.
        ASSERT_EQ(ion_symbol_table_get_local_symbol(t, sid, &sym), 0);
        EXPECT_EQ(sym, nullptr) << "system symbols are not the table's own";
    }
    ION_SYMBOL_TABLE_TYPE type = -1;
    ASSERT_EQ(ion_symbol_table_get_type(t, &type), 0);
    EXPECT_EQ(type, ist_LOCAL);
    EXPECT_FALSE(t->has_local_symbols);
    EXPECT_EQ(t->owner, owner);
}

// A '$' followed only by digits is read as an id, even when the table has no such symbol: "$25"
// gives 25 while the max id is 9. Other unknown texts and numbers above INT32_MAX give 0, and the
// call still succeeds.
TEST_F(SymbolTableTest, DollarFormsNameIds)
{
    ION_SYMBOL_TABLE *t = local();
    struct Case {
        const char *text;
        SID sid;
    } cases[] = {
        {"$25", 25}, {"$2x", 0}, {"$7", 7}, {"$0", 0}, {"$", 0}, {"$007", 7},
        {"$2147483647", INT32_MAX}, {"$2147483648", 0}, {"$99999999999999999999", 0},
        {"unknown", 0}, {"$-1", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(find(t, c.text), c.sid) << c.text;
}

TEST_F(SymbolTableTest, IdsWithoutTextGetMadeUpTexts)
{
    ION_SYMBOL_TABLE *t = local();
    ION_STRING s = ION_STRING_INIT;
    ASSERT_EQ(ion_symbol_table_find_by_sid(t, 30, &s), 0);
    // The length is checked first because the comparison below reads three bytes.
    ASSERT_EQ(s.length, 3);
    EXPECT_EQ(std::memcmp(s.value, "$30", 3), 0);
    EXPECT_EQ(text_of(t, INT32_MAX), "$2147483647");

    // Id 0 succeeds but writes nothing, so a caller has to set the string beforehand to notice. A
    // negative id is an error.
    ION_STRING untouched = S("keep");
    EXPECT_EQ(ion_symbol_table_find_by_sid(t, 0, &untouched), 0);
    EXPECT_EQ(str(untouched), "keep");
    EXPECT_EQ(ion_symbol_table_find_by_sid(t, -1, &s), IERR_INVALID_ARG);
}

TEST_F(SymbolTableTest, MadeUpTextGoesToTheCallersOwner)
{
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    hOWNER mine = ion_allocation_alloc_owner(0);
    ION_STRING s = ION_STRING_INIT;
    // The system table is locked and shared, yet it can answer for an unused id because the text
    // is made in the owner passed in. The string is read before that owner is freed.
    ASSERT_EQ(ion_symbol_table_find_by_sid_in_owner(system, 44, mine, &s), 0);
    EXPECT_EQ(str(s), "$44");
    ion_free_owner(mine);
    // the process-wide store answers callers without an owner, once per id
    ION_STRING a = ION_STRING_INIT, b = ION_STRING_INIT;
    ASSERT_EQ(ion_symbol_table_find_by_sid(system, 45, &a), 0);
    ASSERT_EQ(ion_symbol_table_find_by_sid(system, 45, &b), 0);
    EXPECT_EQ(str(a), "$45");
    EXPECT_EQ(a.value, b.value);
}

// Adding a known text returns its existing id and raises its add count. The table grows only for a
// new text.
TEST_F(SymbolTableTest, AddingATextTwiceGivesOneSymbol)
{
    ION_SYMBOL_TABLE *t = local();
    EXPECT_EQ(add(t, "abc"), 10);
    EXPECT_EQ(add(t, "abc"), 10);
    // Nine system symbols and one "abc"; the second add created no record.
    EXPECT_EQ(t->symbols._count, 10);
    ION_SYMBOL *sym = nullptr;
    ASSERT_EQ(ion_symbol_table_get_local_symbol(t, 10, &sym), 0);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->add_count, 2);
    EXPECT_EQ(sym->owning_table, t);
    EXPECT_EQ(str(sym->value), "abc");
    EXPECT_TRUE(t->has_local_symbols);
    EXPECT_EQ(add(t, "def"), 11);

    // a system text is counted on its record; "$25" answers 25 and creates nothing
    EXPECT_EQ(add(t, "name"), 4);
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 4, &sym), 0);
    EXPECT_EQ(sym->add_count, 1);
    EXPECT_EQ(add(t, "$25"), 25);
    // Still 11: neither "name" nor "$25" made a new record. The next new text therefore gets 12,
    // not 26.
    EXPECT_EQ(t->symbols._count, 11);
    EXPECT_EQ(add(t, "$2x"), 12);
    EXPECT_EQ(add(t, "x"), 13);
    SID dummy;
    EXPECT_EQ(ion_symbol_table_add_symbol(t, nullptr, &dummy), IERR_INVALID_ARG);
    ION_STRING empty = S("");
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &empty, &dummy), IERR_INVALID_ARG);
    ION_STRING y = S("y");
    // The id output is optional. The symbol is still added and gets the next id, 14.
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &y, nullptr), 0);
    EXPECT_EQ(find(t, "y"), 14);
}

// Unlike a plain add, finding a text here leaves its add count alone. Only a text that is really
// new is added and counted, once.
TEST_F(SymbolTableTest, FindOrAddCountsOnlyTheSymbolsItAdds)
{
    ION_SYMBOL_TABLE *t = local();
    EXPECT_EQ(add(t, "abc"), 10);
    struct Case {
        const char *text;
        SID sid;
        int32_t count;  // the symbol's add count afterwards; -1: no symbol
    } const cases[] = {
        {"abc", 10, 1},   // found: its count stays
        {"def", 11, 1},   // new: added and counted once
        {"def", 11, 1},   // found the second time
        {"name", 4, 0},   // a system symbol found
        {"$25", 25, -1},  // an id by its text: nothing made
        {"$2x", 12, 1},   // not an id: a new text
    };
    for (const Case &c : cases) {
        ION_STRING text = S(c.text);
        SID sid = -1;
        ASSERT_EQ(ion_symbol_table_find_or_add_symbol(t, &text, &sid), 0) << c.text;
        EXPECT_EQ(sid, c.sid) << c.text;
        ION_SYMBOL *sym = nullptr;
        // For id 25, above the max id, this succeeds with a null symbol, where
        // ion_symbol_table_get_symbol would report an error.
        ASSERT_EQ(ion_symbol_table_find_symbol_by_sid(t, c.sid, &sym), 0);
        if (c.count < 0) {
            EXPECT_EQ(sym, nullptr) << c.text;
        } else {
            ASSERT_NE(sym, nullptr) << c.text;
            EXPECT_EQ(sym->add_count, c.count) << c.text;
        }
    }
    // The nine system symbols plus "abc", "def" and "$2x".
    EXPECT_EQ(t->symbols._count, 12);
    SID dummy = 0;
    EXPECT_EQ(ion_symbol_table_find_or_add_symbol(t, nullptr, &dummy), IERR_INVALID_ARG);
    ION_STRING empty = S("");
    EXPECT_EQ(ion_symbol_table_find_or_add_symbol(t, &empty, &dummy), IERR_INVALID_ARG);
    // After the lock only texts already present can be resolved; a new one is refused.
    ion_symbol_table_lock(t);
    ION_STRING fresh = S("fresh");
    EXPECT_EQ(ion_symbol_table_find_or_add_symbol(t, &fresh, &dummy), IERR_SYMBOL_TABLE_LOCKED);
    ION_STRING known = S("abc");
    EXPECT_EQ(ion_symbol_table_find_or_add_symbol(t, &known, &dummy), 0);
    EXPECT_EQ(dummy, 10);
}

TEST_F(SymbolTableTest, LockedTableRefusesChanges)
{
    ION_SYMBOL_TABLE *t = local();
    EXPECT_EQ(add(t, "abc"), 10);
    // Raises the max id above the last symbol, so 29 below is the next free id and the lock is the
    // only reason to refuse it.
    ASSERT_EQ(ion_symbol_table_set_max_sid(t, 28), 0);
    ASSERT_EQ(ion_symbol_table_lock(t), 0);
    // Locking a locked table succeeds and changes nothing.
    ASSERT_EQ(ion_symbol_table_lock(t), 0);
    BOOL locked = FALSE;
    ASSERT_EQ(ion_symbol_table_is_locked(t, &locked), 0);
    EXPECT_TRUE(locked);

    ION_STRING fresh = S("fresh"), abc = S("abc"), name = S("n");
    SID sid = -1;
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &fresh, &sid), IERR_SYMBOL_TABLE_LOCKED);
    // Adding a text the table already holds still works when locked, since no new symbol is
    // needed.
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &abc, &sid), 0);
    EXPECT_EQ(sid, 10);
    EXPECT_EQ(ion_symbol_table_set_name(t, &name), IERR_SYMBOL_TABLE_LOCKED);
    EXPECT_EQ(ion_symbol_table_set_version(t, 2), IERR_SYMBOL_TABLE_LOCKED);
    EXPECT_EQ(ion_symbol_table_set_max_sid(t, 40), IERR_SYMBOL_TABLE_LOCKED);
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &fresh, 29, t, nullptr), IERR_SYMBOL_TABLE_LOCKED);
    ION_SYMBOL_TABLE *other = local();
    EXPECT_EQ(ion_symbol_table_add_import(t, other), IERR_SYMBOL_TABLE_LOCKED);

    // nothing changed
    SID max_id = 0;
    ASSERT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
    EXPECT_EQ(max_id, 28);
    EXPECT_EQ(find(t, "fresh"), 0);
    EXPECT_EQ(t->symbols._count, 10);
    // Starts with a text so that the null value below proves the getter wrote it: the refused name
    // was not kept.
    ION_STRING n = S("x");
    ASSERT_EQ(ion_symbol_table_get_name(t, &n), 0);
    EXPECT_EQ(n.value, nullptr);
}

TEST_F(SymbolTableTest, AfterLockANewTextGives29)
{
    ION_SYMBOL_TABLE *t = local();
    ASSERT_EQ(ion_symbol_table_lock(t), 0);
    // Locking builds the lookup even for a table this small.
    EXPECT_TRUE(t->by_id != nullptr) << "locking builds the lookup";
    ION_STRING fresh = S("fresh");
    SID sid = -1;
    // The same refusal as IERR_SYMBOL_TABLE_LOCKED in the test above, here pinned as the number
    // 29, so renumbering the error codes would fail this test.
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &fresh, &sid), 29);
    EXPECT_EQ(find(t, "version"), 5);
    EXPECT_EQ(text_of(t, 8), "max_id");
    EXPECT_EQ(text_of(t, 12), "$12");
}

TEST_F(SymbolTableTest, ImportingASharedTableContinuesTheNumbering)
{
    ION_SYMBOL_TABLE *s = shared("S", 1, {"a", "b"});
    ION_SYMBOL_TABLE *t = local();
    // The shared table repeats the system symbols. The local table already has them, so only "a"
    // and "b" are new and the count goes from 9 to 11.
    ASSERT_EQ(ion_symbol_table_add_import(t, s), 0);
    EXPECT_EQ(find(t, "a"), 10);
    EXPECT_EQ(find(t, "b"), 11);
    SID max_id = 0;
    ASSERT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
    EXPECT_EQ(max_id, 11);
    EXPECT_EQ(t->symbols._count, 11);

    ION_SYMBOL *sym = nullptr;
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 10, &sym), 0);
    ASSERT_NE(sym, nullptr);
    // An imported symbol keeps the shared table as its owner. That is why the local lookup below
    // gives null and has_local_symbols stays false.
    EXPECT_EQ(sym->owning_table, s);
    EXPECT_NE(sym->value.value, nullptr);
    ASSERT_EQ(ion_symbol_table_get_local_symbol(t, 10, &sym), 0);
    EXPECT_EQ(sym, nullptr);
    EXPECT_FALSE(t->has_local_symbols);

    ION_COLLECTION *imports = nullptr;
    ASSERT_EQ(ion_symbol_table_get_imports(t, &imports), 0);
    ASSERT_EQ(imports->_count, 1);
    auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ion_collection_head(imports);
    EXPECT_EQ(str(imp->name), "S");
    EXPECT_NE(imp->name.value, s->name.value) << "the name is copied";
    EXPECT_EQ(imp->version, 1);
    // This is the shared table's max id with its system symbols counted, not the number of symbols
    // the import added.
    EXPECT_EQ(imp->max_id, 11);

    // own symbols follow the imported ones; no import after them
    EXPECT_EQ(add(t, "c"), 12);
    EXPECT_EQ(ion_symbol_table_add_import(t, s), IERR_HAS_LOCAL_SYMBOLS);
    // The table now has a symbol of its own, yet the answer is IERR_INVALID_ARG: importing a table
    // into itself is checked before local symbols are.
    EXPECT_EQ(ion_symbol_table_add_import(t, t), IERR_INVALID_ARG);
}

TEST_F(SymbolTableTest, ImportIntoAnEmptyTableKeepsTheSharedIds)
{
    ION_SYMBOL_TABLE *s = shared("Quor", 10, {"a", "b", "c"});
    ION_SYMBOL_TABLE *t = nullptr;
    // With a null third argument the table starts with no symbols at all, so ids 1 to 9 below must
    // come from the import.
    ASSERT_EQ(ion_symbol_table_open(&t, owner, nullptr), 0);
    SID max_id = -1;
    ASSERT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
    EXPECT_EQ(max_id, 0);
    ASSERT_EQ(ion_symbol_table_add_import(t, s), 0);
    for (SID sid = 1; sid <= 9; sid++) EXPECT_EQ(text_of(t, sid), kSystemTexts[sid - 1]);
    EXPECT_EQ(find(t, "c"), 12);
    EXPECT_EQ(t->max_id, 12);
}

TEST_F(SymbolTableTest, ImportStopsAtTheSharedMaxId)
{
    ION_SYMBOL_TABLE *s = shared("S", 1, {"a", "b", "c"});
    // Lowering the max id to 11 hides "c", which has id 12, from tables that import this one.
    ASSERT_EQ(ion_symbol_table_set_max_sid(s, 11), 0);
    ION_SYMBOL_TABLE *t = local();
    ASSERT_EQ(ion_symbol_table_add_import(t, s), 0);
    EXPECT_EQ(find(t, "b"), 11);
    EXPECT_EQ(find(t, "c"), 0);
}

TEST_F(SymbolTableTest, ImportOfTwoTablesSkipsRepeatedTexts)
{
    ION_SYMBOL_TABLE *s1 = shared("S1", 1, {"a", "b"});
    ION_SYMBOL_TABLE *s2 = shared("S2", 1, {"b", "c"});
    ION_SYMBOL_TABLE *t = local();
    ASSERT_EQ(ion_symbol_table_add_import(t, s1), 0);
    // In S2 "b" is 10 and "c" is 11. Here "b" already has 11 and is skipped, and "c" takes the
    // next free id, 12, so imported ids need not match those of the shared table.
    ASSERT_EQ(ion_symbol_table_add_import(t, s2), 0);
    EXPECT_EQ(find(t, "a"), 10);
    EXPECT_EQ(find(t, "b"), 11);
    EXPECT_EQ(find(t, "c"), 12);
}

TEST_F(SymbolTableTest, DefineSymbol)
{
    ION_SYMBOL_TABLE *t = local();
    ION_STRING name = S("name"), x = S("x");
    // Defining a text again under its own id is accepted. Only a different id for the same text is
    // a duplicate.
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &name, 4, t, nullptr), 0);
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &name, 12, t, nullptr), IERR_DUPLICATE_SYMBOL);
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &x, 0, t, nullptr), IERR_INVALID_ARG);
    ION_SYMBOL *sym = nullptr;
    // The id may leave a gap: 20 follows 9 and the max id jumps to 20. Ids in the gap, such as 15,
    // have no symbol and get made-up texts.
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &x, 20, t, &sym), 0);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->sid, 20);
    // Defining a symbol does not count as adding it.
    EXPECT_EQ(sym->add_count, 0);
    EXPECT_EQ(t->max_id, 20);
    EXPECT_EQ(text_of(t, 15), "$15");
    // a text that looks like an id is still a text of its own
    ION_STRING dollar = S("$25");
    EXPECT_EQ(ion_symbol_table_define_symbol(t, &dollar, 21, t, nullptr), 0);
    // Once "$25" is a defined text, it wins over reading it as id 25, so symbols are searched
    // before the '$' form is tried.
    EXPECT_EQ(find(t, "$25"), 21);
}

// Accepts sequences of one to four bytes. Refuses a stray continuation byte, bytes that cannot
// start a sequence, sequences cut short, and a lead byte followed by an ordinary character.
TEST_F(SymbolTableTest, DefineChecksUtf8)
{
    struct Case {
        std::string text;
        iERR err;
    } cases[] = {
        {"plain", 0},
        {"\xC3\xA9t\xC3\xA9", 0},
        {"\xE2\x82\xAC", 0},
        {"\xF0\x9F\x98\x80", 0},
        {"\x80", IERR_INVALID_UTF8_TEXT},
        {"a\xFF", IERR_INVALID_UTF8_TEXT},
        {"\xF8\x80\x80\x80\x80", IERR_INVALID_UTF8_TEXT},
        {"\xC3", IERR_INVALID_UTF8_TEXT},
        {"\xE2\x82", IERR_INVALID_UTF8_TEXT},
        {"\xC3(", IERR_INVALID_UTF8_TEXT},
    };
    ION_SYMBOL_TABLE *t = local();
    SID next = 10;
    for (const Case &c : cases) {
        ION_STRING s = S(c.text);
        SID sid = -1;
        EXPECT_EQ(ion_symbol_table_add_symbol(t, &s, &sid), c.err) << c.text;
        if (c.err == 0) {
            // The expected id moves on only after success, so a refused text uses up no id: the
            // four valid texts get 10 to 13.
            EXPECT_EQ(sid, next++);
        }
    }
    EXPECT_EQ(t->max_id, next - 1);
}

TEST_F(SymbolTableTest, LargeTablesAnswerThroughTheLookup)
{
    ION_SYMBOL_TABLE *t = local();
    for (int i = 0; i < 500; i++) EXPECT_EQ(add(t, "sym" + std::to_string(i)), 10 + i);
    // The table has grown large enough to build its lookup by itself, without a lock or an
    // explicit build. It has to cover the last id, 509.
    EXPECT_TRUE(t->by_id != nullptr);
    EXPECT_GE(t->by_id_max, 509);
    for (int i = 0; i < 500; i += 7) {
        std::string text = "sym" + std::to_string(i);
        EXPECT_EQ(find(t, text.c_str()), 10 + i);
        EXPECT_EQ(text_of(t, 10 + i), text);
    }
    EXPECT_EQ(find(t, "symbols"), 7);
    EXPECT_EQ(text_of(t, 510), "$510");
    ION_SYMBOL *sym = nullptr;
    // Above the max id there is no symbol record to return, so this is an error, although the text
    // lookup above answers "$510".
    EXPECT_EQ(ion_symbol_table_get_symbol(t, 510, &sym), IERR_INVALID_ARG);
    EXPECT_EQ(ion_symbol_table_get_symbol(t, -1, &sym), IERR_INVALID_ARG);
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 509, &sym), 0);
    EXPECT_EQ(str(sym->value), "sym499");
    // Adding a known text must also find and count the existing record when the search goes
    // through the lookup.
    EXPECT_EQ(add(t, "sym0"), 10);
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 10, &sym), 0);
    EXPECT_EQ(sym->add_count, 2);
}

TEST_F(SymbolTableTest, RepeatedTextFailsTheLookupBuild)
{
    ION_SYMBOL_TABLE *t = local();
    ION_STRING x = S("x"), name = S("name");
    // Appending does not look for repeats, so "name" can enter a second time as 11 beside the
    // system symbol 4. The repeat shows up when the lookup is built.
    ASSERT_EQ(ion_symbol_table_append_symbol(t, &x, 10, t, nullptr), 0);
    ASSERT_EQ(ion_symbol_table_append_symbol(t, &name, 11, t, nullptr), 0);
    EXPECT_EQ(ion_symbol_table_build_lookup(t), IERR_KEY_ALREADY_EXISTS);
    // A failed build leaves no partial lookup behind.
    EXPECT_EQ(t->by_id, nullptr);
    EXPECT_EQ(t->by_id_max, 0);
    // Locking needs the lookup, so it fails with the same error and the table stays unlocked.
    EXPECT_EQ(ion_symbol_table_lock(t), IERR_KEY_ALREADY_EXISTS);
    BOOL locked = TRUE;
    ASSERT_EQ(ion_symbol_table_is_locked(t, &locked), 0);
    EXPECT_FALSE(locked);
}

TEST_F(SymbolTableTest, PendingSymbolsHaveNoIdUntilNumbered)
{
    ION_SYMBOL_TABLE *t = local();
    ION_STRING x = S("x");
    ION_SYMBOL *sym = nullptr;
    // Id 0 appends a symbol that has no number yet. The max id does not move, and asking for id 0
    // does not return the symbol. Defining a symbol with id 0 is refused instead.
    ASSERT_EQ(ion_symbol_table_append_symbol(t, &x, 0, t, &sym), 0);
    EXPECT_EQ(t->max_id, 9);
    ION_SYMBOL *none = nullptr;
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 0, &none), 0);
    EXPECT_EQ(none, nullptr);
    // The caller numbers the symbol by hand and has to raise the max id as well. Both come before
    // the build, so that the lookup takes in the final id.
    sym->sid = 10;
    t->max_id = 10;
    ASSERT_EQ(ion_symbol_table_build_lookup(t), 0);
    EXPECT_EQ(find(t, "x"), 10);
}

TEST_F(SymbolTableTest, HugeMaxIdKeepsTheLookupSmall)
{
    ION_SYMBOL_TABLE *t = local();
    // Leaves exactly one id free, INT32_MAX.
    ASSERT_EQ(ion_symbol_table_set_max_sid(t, INT32_MAX - 1), 0);
    EXPECT_EQ(find(t, "name"), 4);
    EXPECT_TRUE(t->by_id != nullptr);
    // The lookup must not be sized by the max id, as one slot per id would mean over two billion
    // slots. Symbols with ids beyond it still have to be found, as "last" is below.
    EXPECT_LT(t->by_id_max, 100000);
    EXPECT_EQ(add(t, "last"), INT32_MAX);
    EXPECT_EQ(text_of(t, INT32_MAX), "last");
    EXPECT_EQ(find(t, "last"), INT32_MAX);
    ION_STRING more = S("more");
    SID sid = 0;
    // The last id is taken, so a further text gives an error instead of wrapping to a negative id.
    EXPECT_EQ(ion_symbol_table_add_symbol(t, &more, &sid), IERR_NUMERIC_OVERFLOW);
    EXPECT_EQ(ion_symbol_table_lock(t), 0);
    EXPECT_EQ(text_of(t, INT32_MAX), "last");
}

TEST_F(SymbolTableTest, LoweredMaxIdDoesNotReuseAnId)
{
    ION_SYMBOL_TABLE *t = local();
    EXPECT_EQ(add(t, "a"), 10);
    EXPECT_EQ(add(t, "b"), 11);
    EXPECT_EQ(add(t, "c"), 12);
    // The max id drops to 10 while "b" and "c" still hold 11 and 12. Counting on from 10 would
    // give "d" the id of "b", so the next id has to pass the highest one in use.
    ASSERT_EQ(ion_symbol_table_set_max_sid(t, 10), 0);
    SID d = add(t, "d");
    EXPECT_EQ(d, 13);
    EXPECT_EQ(text_of(t, d), "d");
    EXPECT_EQ(text_of(t, 11), "b");
}

TEST_F(SymbolTableTest, MaxSidFallsBackToTheSystemTable)
{
    ION_SYMBOL_TABLE *t = local();
    // A stored max id of 0 is not reported as 0: the getter answers with the system table's 9.
    ASSERT_EQ(ion_symbol_table_set_max_sid(t, 0), 0);
    SID max_id = -1;
    ASSERT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
    EXPECT_EQ(max_id, 9);
    EXPECT_EQ(ion_symbol_table_set_max_sid(t, -1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_symbol_table_set_version(t, -1), IERR_INVALID_ARG);
}

// The type follows from name and version together: only "$ion_1_0" with version 1 is a system
// table, and the same name with version 2 is a shared one.
TEST_F(SymbolTableTest, NameVersionAndType)
{
    struct Case {
        const char *name;
        int32_t version;
        ION_SYMBOL_TABLE_TYPE type;
    } cases[] = {
        {"$ion_1_0", 1, ist_SYSTEM}, {"$ion_1_0", 2, ist_SHARED},
        {"$ion", 1, ist_SHARED},     {"Quor_symbols", 10, ist_SHARED},
    };
    for (const Case &c : cases) {
        ION_SYMBOL_TABLE *t = local();
        ION_STRING n = S(c.name);
        ASSERT_EQ(ion_symbol_table_set_name(t, &n), 0);
        ASSERT_EQ(ion_symbol_table_set_version(t, c.version), 0);
        ION_STRING got = ION_STRING_INIT;
        ASSERT_EQ(ion_symbol_table_get_name(t, &got), 0);
        EXPECT_EQ(str(got), c.name);
        EXPECT_NE(got.value, n.value) << "the name is copied";
        int32_t version = 0;
        ASSERT_EQ(ion_symbol_table_get_version(t, &version), 0);
        EXPECT_EQ(version, c.version);
        ION_SYMBOL_TABLE_TYPE type = -1;
        ASSERT_EQ(ion_symbol_table_get_type(t, &type), 0);
        EXPECT_EQ(type, c.type) << c.name;
    }
    ION_SYMBOL_TABLE *t = local();
    ION_STRING empty = S("");
    EXPECT_EQ(ion_symbol_table_set_name(t, &empty), IERR_INVALID_ARG);
    EXPECT_EQ(ion_symbol_table_set_name(t, nullptr), IERR_INVALID_ARG);

    EXPECT_STREQ(ion_symbol_table_type_name(ist_EMPTY), "ist_EMPTY");
    EXPECT_STREQ(ion_symbol_table_type_name(ist_LOCAL), "ist_LOCAL");
    EXPECT_STREQ(ion_symbol_table_type_name(ist_SHARED), "ist_SHARED");
    EXPECT_STREQ(ion_symbol_table_type_name(ist_SYSTEM), "ist_SYSTEM");
    // An unknown value gives a text containing the number instead of null.
    EXPECT_STREQ(ion_symbol_table_type_name(7), "7: Bad ION_SYMBOL_TABLE_TYPE");
}

// Uses no fixture because the table outlives any single test. Repeated requests return the same
// pointer, and versions other than 1 are refused here.
TEST(SystemSymbolTable, CreatedOnceAndLocked)
{
    ION_SYMBOL_TABLE *a = nullptr, *b = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&a, 1), 0);
    ASSERT_EQ(ion_symbol_table_get_system_table(&b, 1), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ion_symbol_table_get_system_table(&b, 2), IERR_UNSUPPORTED_VERSION);
    EXPECT_EQ(ion_symbol_table_get_system_table(&b, 0), IERR_UNSUPPORTED_VERSION);
    BOOL locked = FALSE;
    ASSERT_EQ(ion_symbol_table_is_locked(a, &locked), 0);
    EXPECT_TRUE(locked);
    EXPECT_EQ(a->system_symbol_table, a);
    // The table is its own owner, as a table opened without an owner is.
    EXPECT_EQ(a->owner, a);
    EXPECT_EQ(str(a->name), "$ion");
    EXPECT_EQ(a->version, 1);
    EXPECT_EQ(a->max_id, 9);
    ION_SYMBOL_TABLE_TYPE type = -1;
    ASSERT_EQ(ion_symbol_table_get_type(a, &type), 0);
    // Its name is "$ion", not "$ion_1_0", so by the rule for names and versions it counts as
    // shared.
    EXPECT_EQ(type, ist_SHARED);
    ION_SYMBOL *sym = nullptr;
    ASSERT_EQ(ion_symbol_table_get_local_symbol(a, 3, &sym), 0);
    ASSERT_NE(sym, nullptr) << "the system table owns its symbols";
    ION_STRING fresh = S("fresh");
    SID sid = 0;
    EXPECT_EQ(ion_symbol_table_add_symbol(a, &fresh, &sid), IERR_SYMBOL_TABLE_LOCKED);
    // closing it is harmless: it is never freed
    EXPECT_EQ(ion_symbol_table_close(a), 0);
    ASSERT_EQ(ion_symbol_table_get_system_table(&b, 1), 0);
    ION_STRING t = ION_STRING_INIT;
    ASSERT_EQ(ion_symbol_table_find_by_sid(b, 7, &t), 0);
    EXPECT_EQ(str(t), "symbols");
}

// Eight threads read the system table, ask it for made-up texts and add a known text, all at once.
// Each thread also opens, uses and closes a local table of its own.
TEST(SystemSymbolTable, ThreadsShareOneTable)
{
    constexpr int kThreads = 8;
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ION_SYMBOL *name_sym = nullptr;
    ASSERT_EQ(ion_symbol_table_get_symbol(system, 4, &name_sym), 0);
    // The table lasts for the whole process and earlier tests may have counted "name" already, so
    // only the difference is checked at the end.
    const int32_t count_before = name_sym->add_count;
    ION_SYMBOL_TABLE *seen[kThreads] = {};
    // Each thread writes only its own element. Separate bool objects allow that without a race,
    // which the packed bits of std::vector<bool> would not.
    bool ok[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        // The index is captured by value because the loop changes it while the threads run. The
        // arrays are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([i, &seen, &ok] {
            bool good = ion_symbol_table_get_system_table(&seen[i], 1) == 0;
            ION_SYMBOL_TABLE *local = nullptr;
            good = good && ion_symbol_table_open_local(&local, nullptr) == 0;
            for (SID sid = 1; good && sid <= 200; sid++) {
                ION_STRING text = ION_STRING_INIT;
                good = ion_symbol_table_find_by_sid(seen[i], sid, &text) == 0;
                // Ids 1 to 9 have real texts. From 10 on the text is made up, so the threads also
                // compete to create the same texts.
                std::string expect = sid <= 9 ? kSystemTexts[sid - 1] : "$" + std::to_string(sid);
                good = good && str(text) == expect;
                ION_STRING name = S("name");
                SID found = 0;
                // The table is locked, but "name" is already in it, so the add succeeds with id 4
                // and only raises the count.
                good = good && ion_symbol_table_add_symbol(seen[i], &name, &found) == 0 && found == 4;
                good = good && ion_symbol_table_find_by_sid(local, sid, &text) == 0;
            }
            ion_symbol_table_close(local);
            ok[i] = good;
        });
    }
    // All threads must finish before the results and the counter are read.
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; i++) {
        EXPECT_TRUE(ok[i]) << i;
        EXPECT_EQ(seen[i], seen[0]);
    }
    EXPECT_EQ(seen[0], system);
    // 8 threads with 200 adds each make 1600. A counter that is not updated atomically could fall
    // short.
    EXPECT_EQ(name_sym->add_count - count_before, kThreads * 200) << "no count is lost";
}

TEST_F(SymbolTableTest, CloneIntoAnotherOwnerCopiesEverything)
{
    ION_SYMBOL_TABLE *s = shared("S", 3, {"a"});
    ION_SYMBOL_TABLE *t = local();
    ASSERT_EQ(ion_symbol_table_add_import(t, s), 0);
    // Id 10 is the imported "a" and 11 is the table's own symbol, so the clone has one of each
    // kind to carry over.
    EXPECT_EQ(add(t, "own"), 11);
    ASSERT_EQ(ion_symbol_table_lock(t), 0);

    hOWNER other = ion_allocation_alloc_owner(0);
    ION_SYMBOL_TABLE *c = nullptr;
    ASSERT_EQ(ion_symbol_table_clone(t, &c, other), 0);
    EXPECT_EQ(c->owner, other);
    // The clone starts unlocked and without a lookup, whatever the state of the original. Symbols,
    // max id and imports are carried over.
    EXPECT_FALSE(c->is_locked);
    EXPECT_FALSE(c->has_local_symbols);
    EXPECT_EQ(c->by_id, nullptr);
    EXPECT_EQ(c->by_id_max, 0);
    EXPECT_EQ(c->max_id, 11);
    EXPECT_EQ(c->system_symbol_table, t->system_symbol_table);
    EXPECT_EQ(c->symbols._count, 11);
    ION_SYMBOL *own = nullptr, *imported = nullptr, *orig = nullptr;
    ASSERT_EQ(ion_symbol_table_get_local_symbol(c, 11, &own), 0);
    ASSERT_NE(own, nullptr);
    // Symbols that belonged to the original now belong to the clone, while imported ones still
    // name the shared table as their owner.
    EXPECT_EQ(own->owning_table, c);
    ASSERT_EQ(ion_symbol_table_get_symbol(t, 11, &orig), 0);
    EXPECT_NE(own->value.value, orig->value.value) << "texts copied across owners";
    ASSERT_EQ(ion_symbol_table_get_symbol(c, 10, &imported), 0);
    EXPECT_EQ(imported->owning_table, s);
    auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ion_collection_head(&c->import_list);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(str(imp->name), "S");
    EXPECT_EQ(imp->version, 3);

    // the clone changes on its own; the original's owner can go
    EXPECT_EQ(add(c, "later"), 12);
    EXPECT_EQ(find(t, "later"), 0);
    // Frees the original and the shared table together, so from here on only the clone may be
    // used. Its texts must be its own copies to survive this.
    ion_free_owner(owner);
    // TearDown frees this member, so it needs a live owner again.
    owner = ion_allocation_alloc_owner(16);
    EXPECT_EQ(text_of(c, 11), "own");
    EXPECT_EQ(text_of(c, 10), "a");
    ion_free_owner(other);
}

TEST_F(SymbolTableTest, CloneOfASharedTableKeepsNameAndVersion)
{
    ION_SYMBOL_TABLE *s = shared("S", 4, {"a"});
    ION_SYMBOL_TABLE *in_place = nullptr, *standalone = nullptr;
    // Cloning in place uses the original's owner. Name and symbol texts can then share their
    // bytes, since both tables live equally long.
    ASSERT_EQ(ion_symbol_table_clone_in_place(s, &in_place), 0);
    EXPECT_EQ(in_place->owner, owner);
    EXPECT_EQ(in_place->name.value, s->name.value) << "same owner shares the bytes";
    EXPECT_EQ(in_place->version, 4);
    ION_SYMBOL *a = nullptr, *orig = nullptr;
    ASSERT_EQ(ion_symbol_table_get_symbol(in_place, 10, &a), 0);
    ASSERT_EQ(ion_symbol_table_get_symbol(s, 10, &orig), 0);
    EXPECT_EQ(a->value.value, orig->value.value);
    EXPECT_EQ(a->owning_table, in_place);

    // Without an owner the clone becomes its own, copies the name and has to be closed by the
    // caller.
    ASSERT_EQ(ion_symbol_table_clone(s, &standalone, nullptr), 0);
    EXPECT_EQ(standalone->owner, standalone);
    EXPECT_EQ(str(standalone->name), "S");
    EXPECT_NE(standalone->name.value, s->name.value);
    EXPECT_EQ(ion_symbol_table_close(standalone), 0);

    // a local original drops name and version
    ION_SYMBOL_TABLE *t = local();
    // A version without a name leaves the table local, so the clone starts again at version 0.
    ASSERT_EQ(ion_symbol_table_set_version(t, 5), 0);
    ION_SYMBOL_TABLE *c = nullptr;
    ASSERT_EQ(ion_symbol_table_clone(t, &c, owner), 0);
    EXPECT_EQ(c->version, 0);
    EXPECT_EQ(c->system_symbol_table, t->system_symbol_table);
    EXPECT_EQ(find(c, "imports"), 6);
}

TEST_F(SymbolTableTest, CloneOfTheSystemTable)
{
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ION_SYMBOL_TABLE *c = nullptr;
    ASSERT_EQ(ion_symbol_table_clone(system, &c, owner), 0);
    EXPECT_EQ(str(c->name), "$ion");
    EXPECT_EQ(c->version, 1);
    EXPECT_EQ(c->system_symbol_table, system);
    ION_SYMBOL *sym = nullptr;
    // The clone owns the system symbols itself, as the original does; they do not count as
    // imported.
    ASSERT_EQ(ion_symbol_table_get_local_symbol(c, 9, &sym), 0);
    ASSERT_NE(sym, nullptr);
    ION_SYMBOL_TABLE *in_place = nullptr;
    ASSERT_EQ(ion_symbol_table_clone_in_place(system, &in_place), 0);
    // A clone in place is created in the system table itself, so it does not belong to the
    // fixture's owner.
    EXPECT_EQ(in_place->owner, system);
    EXPECT_EQ(find(in_place, "max_id"), 8);
}

// A table opened without an owner is its own owner, so closing it is the one step that releases it
// and all the symbols added to it.
TEST_F(SymbolTableTest, StandaloneTableClosesItsOwner)
{
    ION_SYMBOL_TABLE *t = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&t, nullptr), 0);
    EXPECT_EQ(t->owner, t);
    for (int i = 0; i < 100; i++) add(t, "s" + std::to_string(i));
    EXPECT_EQ(ion_symbol_table_close(t), 0);   // the sanitizer build checks nothing leaks
}

TEST_F(SymbolTableTest, ImportFromCatalogResolvesAndRecords)
{
    ION_CATALOG *catalog = nullptr;
    ASSERT_EQ(ion_catalog_open(&catalog, owner), 0);
    // Two versions of "S" let the requests below show which one is picked. Only version 5 contains
    // "c".
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, shared("S", 2, {"a", "b"})), 0);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, shared("S", 5, {"a", "b", "c"})), 0);

    // Version 0 asks for no particular version, and the highest in the catalog, 5, is taken.
    ION_SYMBOL_TABLE_IMPORT request = {S("S"), 0, 0};
    ION_SYMBOL_TABLE *t = local();
    // No catalog is attached to the table yet, so nothing can be found. The same request succeeds
    // after the next line.
    EXPECT_EQ(ion_symbol_table_add_import_from_catalog(t, &request), IERR_IMPORT_NOT_FOUND);
    t->catalog = catalog;
    ASSERT_EQ(ion_symbol_table_add_import_from_catalog(t, &request), 0);
    EXPECT_EQ(find(t, "c"), 12);
    auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ion_collection_head(&t->import_list);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(str(imp->name), "S");
    // The record holds the version and max id of the table that was found, not the zeros of the
    // request.
    EXPECT_EQ(imp->version, 5);
    EXPECT_EQ(imp->max_id, 12);

    ION_SYMBOL_TABLE_IMPORT missing = {S("T"), 1, 0};
    ION_SYMBOL_TABLE *u = local();
    EXPECT_EQ(ion_symbol_table_import_from_catalog(u, catalog, &missing), IERR_IMPORT_NOT_FOUND);
    // A given version is matched exactly although a newer one exists, so "c" stays unknown.
    ION_SYMBOL_TABLE_IMPORT v2 = {S("S"), 2, 0};
    ASSERT_EQ(ion_symbol_table_import_from_catalog(u, catalog, &v2), 0);
    EXPECT_EQ(find(u, "b"), 11);
    EXPECT_EQ(find(u, "c"), 0);

    EXPECT_EQ(add(u, "own"), 12);
    EXPECT_EQ(ion_symbol_table_import_from_catalog(u, catalog, &v2), IERR_HAS_LOCAL_SYMBOLS);
    ASSERT_EQ(ion_symbol_table_lock(u), 0);
    // The table still has its own symbol, but the error is now the lock: that check comes before
    // the one for local symbols.
    EXPECT_EQ(ion_symbol_table_import_from_catalog(u, catalog, &v2), IERR_SYMBOL_TABLE_LOCKED);
    t->catalog = nullptr;
}

// A text needs no quotes if it has only ASCII letters, digits, '_' and '$', does not start with a
// digit, and is not one of the words null, true, false and nan. The words match exactly, so "Null"
// and "nullx" pass. An empty text needs quotes.
TEST(SymbolTableQuoting, NeedsQuotes)
{
    struct Case {
        const char *text;
        BOOL quotes;
    } cases[] = {
        {"abc", 0},   {"a_1", 0},  {"$12", 0},   {"_", 0},      {"$", 0},     {"Zz9$_", 0},
        {"nullx", 0}, {"Null", 0}, {"1a", 1},    {"a-b", 1},    {"null", 1},  {"", 1},
        {"true", 1},  {"false", 1}, {"nan", 1},  {"a b", 1},    {"a.b", 1},   {"\xC3\xA9", 1},
        {"a\xC3\xA9", 1}, {"'", 1},
    };
    for (const Case &c : cases) {
        ION_STRING s = S(c.text);
        EXPECT_EQ(ion_symbol_table_needs_quotes(&s), c.quotes) << c.text;
        EXPECT_EQ(ion_symbol_table_needs_quotes_cstr(c.text), c.quotes) << c.text;
    }
    // The length is given by hand so that the NUL inside is examined. As a C string the text would
    // end after "a".
    ION_STRING with_nul = {3, (BYTE *)"a\0b"};
    EXPECT_TRUE(ion_symbol_table_needs_quotes(&with_nul));
    ION_STRING missing = ION_STRING_INIT;
    // A null value is not an empty text: it needs no quotes, whereas "" does.
    EXPECT_FALSE(ion_symbol_table_needs_quotes(&missing));
    EXPECT_FALSE(ion_symbol_table_needs_quotes(nullptr));
    EXPECT_FALSE(ion_symbol_table_needs_quotes_cstr(nullptr));
}

TEST_F(SymbolTableTest, MissingArgumentsGive2)
{
    ION_SYMBOL_TABLE *t = local();
    ION_STRING s = S("x");
    SID sid;
    ION_SYMBOL *sym;
    BOOL b;
    int32_t i;
    ION_SYMBOL_TABLE_TYPE type;
    ION_COLLECTION *c;
    // The calls run in the order written, and some are handed the address of t. They must fail
    // without changing it, because later calls use the same table. The request for id 10 fails
    // because the max id is 9.
    const iERR results[] = {
        ion_symbol_table_open_local(nullptr, owner),
        ion_symbol_table_get_system_table(nullptr, 1),
        ion_symbol_table_clone(nullptr, &t, owner),
        ion_symbol_table_clone(t, nullptr, owner),
        ion_symbol_table_clone_in_place(nullptr, &t),
        ion_symbol_table_close(nullptr),
        ion_symbol_table_lock(nullptr),
        ion_symbol_table_is_locked(nullptr, &b),
        ion_symbol_table_is_locked(t, nullptr),
        ion_symbol_table_get_type(nullptr, &type),
        ion_symbol_table_get_name(t, nullptr),
        ion_symbol_table_get_version(nullptr, &i),
        ion_symbol_table_get_imports(t, nullptr),
        ion_symbol_table_get_imports(nullptr, &c),
        ion_symbol_table_get_max_sid(nullptr, &sid),
        ion_symbol_table_set_name(nullptr, &s),
        ion_symbol_table_set_version(nullptr, 1),
        ion_symbol_table_set_max_sid(nullptr, 1),
        ion_symbol_table_add_import(t, nullptr),
        ion_symbol_table_add_import(nullptr, t),
        ion_symbol_table_add_import_from_catalog(t, nullptr),
        ion_symbol_table_add_import_from_catalog(nullptr, nullptr),
        ion_symbol_table_find_by_name(t, nullptr, &sid),
        ion_symbol_table_find_by_name(t, &s, nullptr),
        ion_symbol_table_find_by_name(nullptr, &s, &sid),
        ion_symbol_table_find_by_sid(nullptr, 1, &s),
        ion_symbol_table_find_by_sid(t, 1, nullptr),
        ion_symbol_table_get_symbol(nullptr, 1, &sym),
        ion_symbol_table_get_symbol(t, 1, nullptr),
        ion_symbol_table_get_local_symbol(t, 10, &sym),
        ion_symbol_table_add_symbol(nullptr, &s, &sid),
        ion_symbol_table_open(nullptr, owner, nullptr),
    };
    // The entries carry no names, so a failure reports the zero-based position of the call in the
    // list above.
    for (size_t k = 0; k < sizeof results / sizeof results[0]; k++)
        EXPECT_EQ(results[k], IERR_INVALID_ARG) << "call " << k;
    // An empty text is refused as an argument, not answered with 0 like an unknown one.
    ION_STRING empty = S("");
    EXPECT_EQ(ion_symbol_table_find_by_name(t, &empty, &sid), IERR_INVALID_ARG);
}

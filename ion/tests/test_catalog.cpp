/*
 * Exercises a catalog of shared symbol tables: adding, exact and best-match lookup, release,
 * closing and argument checks. The fixture keeps a standalone catalog next to a separate owner in
 * which most tables are built, and that split decides much of what is tested. A table from another
 * owner enters the catalog as a copy, while a catalog opened inside the same owner holds the table
 * itself. Tests therefore compare pointers and back links as well as names, versions and counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_catalog_impl.h"
#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Helpers use EXPECT rather than ASSERT because they return values, and ASSERT macros only work in
// functions returning void. A failed helper call is recorded and the test goes on.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = ion_allocation_alloc_owner(16);
        ASSERT_EQ(ion_catalog_open_standalone(&catalog), 0);
    }
    void TearDown() override
    {
        // The catalog is closed on its own because it does not live in owner, so freeing owner
        // would not release it.
        EXPECT_EQ(ion_catalog_close(catalog), 0);
        ion_free_owner(owner);
    }

    // A shared table named name: the system symbols, then one symbol per text.
    ION_SYMBOL_TABLE *shared(const char *name, int32_t version,
                             std::vector<const char *> texts = {"a"}, hOWNER in = nullptr)
    {
        // Passing null for in selects the fixture's owner. A table starts out local and becomes
        // shared by being given a name and a version.
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_symbol_table_open_local(&t, in ? in : owner), 0);
        for (const char *text : texts) {
            ION_STRING s = S(text);
            EXPECT_EQ(ion_symbol_table_add_symbol(t, &s, nullptr), 0);
        }
        ION_STRING n = S(name);
        EXPECT_EQ(ion_symbol_table_set_name(t, &n), 0);
        EXPECT_EQ(ion_symbol_table_set_version(t, version), 0);
        return t;
    }
    int32_t count()
    {
        // Starts at -1, which no real count can be, so a call that reports success without writing
        // n is noticed.
        int32_t n = -1;
        EXPECT_EQ(ion_catalog_get_symbol_table_count(catalog, &n), 0);
        return n;
    }
    int32_t best(const char *name, int32_t version)
    {
        ION_STRING n = S(name);
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_catalog_find_best_match(catalog, &n, version, &t), 0);
        // Maps "no match" to -1, which keeps it apart from a table whose version is 0.
        return t ? t->version : -1;
    }
    ION_SYMBOL_TABLE *exact(const char *name, int32_t version)
    {
        ION_STRING n = S(name);
        // Starts from a pointer that is not null, so a miss passes only if the lookup really
        // writes null. It must not be dereferenced.
        ION_SYMBOL_TABLE *t = reinterpret_cast<ION_SYMBOL_TABLE *>(1);
        EXPECT_EQ(ion_catalog_find_symbol_table(catalog, &n, version, &t), 0);
        return t;
    }

    hOWNER owner = nullptr;
    ION_CATALOG *catalog = nullptr;
};

}  // namespace

TEST_F(CatalogTest, NewCatalogHoldsOnlyTheSystemTable)
{
    EXPECT_EQ(count(), 0);
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    EXPECT_EQ(catalog->system_symbol_table, system);
    // A standalone catalog is its own owner. Tables built in the fixture's owner are therefore
    // foreign to it and get copied on add.
    EXPECT_EQ(catalog->owner, catalog);
    // The system table is found by name and version although the count above is 0: it is reachable
    // without being a list entry.
    EXPECT_EQ(exact("$ion", 1), system);
    EXPECT_EQ(exact("$ion", 2), nullptr);
    EXPECT_EQ(exact("S", 1), nullptr);
    EXPECT_EQ(best("$ion", 1), 1);
    EXPECT_EQ(best("S", 0), -1);
}

TEST_F(CatalogTest, BestMatchFollowsVersionAndOrder)
{
    // An exact version wins, and a request of 0 or less takes the highest version. Otherwise the
    // first table added matters: for request 5, versions 3 then 7 give 3, but 7 then 3 give 7.
    // When the versions lie on one side of the request the nearest wins in either order, so 6 and
    // 8 both ways give 6.
    struct Case {
        std::vector<int32_t> added;
        int32_t requested;
        int32_t expected;   // -1: none
    } cases[] = {
        {{1, 3, 2}, 0, 3},  {{1, 3, 2}, 2, 2},  {{1, 3, 2}, 5, 3},  {{1, 3, 2}, -4, 3},
        {{3, 7}, 5, 3},     {{7, 3}, 5, 7},     {{6, 8}, 5, 6},     {{8, 6}, 5, 6},
        {{2, 2}, 0, 2},     {{4}, 9, 4},        {{}, 1, -1},        {{1, 2, 3}, 3, 3},
    };
    for (const Case &c : cases) {
        ION_CATALOG *cat = nullptr;
        // Opened inside owner, so the tables made below are held directly and not copied.
        ASSERT_EQ(ion_catalog_open(&cat, owner), 0);
        std::vector<ION_SYMBOL_TABLE *> tables;
        for (int32_t v : c.added) {
            tables.push_back(shared("S", v));
            // The row with version 2 twice relies on a duplicate add returning success.
            ASSERT_EQ(ion_catalog_add_symbol_table(cat, tables.back()), 0);
        }
        ION_STRING n = S("S");
        ION_SYMBOL_TABLE *t = nullptr;
        ASSERT_EQ(ion_catalog_find_best_match(cat, &n, c.requested, &t), 0);
        EXPECT_EQ(t ? t->version : -1, c.expected) << "request " << c.requested;
        ION_STRING other = S("T");
        // t usually still holds the match from the previous lookup, so the call has to overwrite
        // it with null for an unknown name.
        ASSERT_EQ(ion_catalog_find_best_match(cat, &other, c.requested, &t), 0);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(ion_catalog_close(cat), 0);   // lives in owner: nothing freed here
    }
}

TEST_F(CatalogTest, ExactLookup)
{
    ION_CATALOG *cat = nullptr;
    ASSERT_EQ(ion_catalog_open(&cat, owner), 0);
    EXPECT_EQ(cat->owner, owner);
    ION_SYMBOL_TABLE *v1 = shared("S", 1), *v3 = shared("S", 3), *t2 = shared("T", 2);
    for (ION_SYMBOL_TABLE *t : {v1, v3, t2}) ASSERT_EQ(ion_catalog_add_symbol_table(cat, t), 0);
    // "ST" starts with one held name and ends with the other, so a comparison that looks at only
    // part of the name would wrongly match.
    ION_STRING s = S("S"), t = S("T"), st = S("ST");
    ION_SYMBOL_TABLE *found = nullptr;
    ASSERT_EQ(ion_catalog_find_symbol_table(cat, &s, 3, &found), 0);
    EXPECT_EQ(found, v3) << "same owner: the table itself is held";
    // Versions 1 and 3 are present but 2 is not: exact lookup does not fall back to a neighbour as
    // best match does.
    ASSERT_EQ(ion_catalog_find_symbol_table(cat, &s, 2, &found), 0);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(ion_catalog_find_symbol_table(cat, &t, 2, &found), 0);
    EXPECT_EQ(found, t2);
    ASSERT_EQ(ion_catalog_find_symbol_table(cat, &st, 2, &found), 0);
    EXPECT_EQ(found, nullptr);
    // Holding the table itself also sets its back link to the catalog.
    EXPECT_EQ(v1->catalog, cat);
}

TEST_F(CatalogTest, DuplicateAddLeavesTheFirstTable)
{
    ION_SYMBOL_TABLE *first = shared("S", 2, {"a"}, nullptr);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, first), 0);
    EXPECT_EQ(count(), 1);
    // Same name and version but a different symbol, so the contents reveal which of the two tables
    // is held.
    ION_SYMBOL_TABLE *again = shared("S", 2, {"b"});
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, again), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(again->catalog, nullptr);
    ION_SYMBOL_TABLE *held = exact("S", 2);
    ASSERT_NE(held, nullptr);
    ION_STRING a = S("a");
    SID sid = 0;
    ASSERT_EQ(ion_symbol_table_find_by_name(held, &a, &sid), 0);
    // The system symbols take ids 1 to 9, so the first symbol added to a table gets 10.
    EXPECT_EQ(sid, 10);

    // the system table's name and version count as present
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, system), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(system->catalog, nullptr);
}

TEST_F(CatalogTest, TableFromAnotherOwnerIsCopied)
{
    ION_SYMBOL_TABLE *original = shared("S", 1, {"a", "b"});
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, original), 0);
    ION_SYMBOL_TABLE *copy = exact("S", 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->owner, catalog->owner);
    EXPECT_EQ(copy->catalog, catalog);
    EXPECT_EQ(original->catalog, nullptr);
    // The system table is shared between original and copy, not duplicated.
    EXPECT_EQ(copy->system_symbol_table, original->system_symbol_table);
    // Compares the addresses of the name text: the copy needs its own bytes to outlive the
    // original.
    EXPECT_NE(copy->name.value, original->name.value);

    // later changes to the original stay out of the copy
    ION_STRING c = S("c"), newname = S("Renamed");
    ASSERT_EQ(ion_symbol_table_add_symbol(original, &c, nullptr), 0);
    ASSERT_EQ(ion_symbol_table_set_name(original, &newname), 0);
    SID sid = -1;
    ASSERT_EQ(ion_symbol_table_find_by_name(copy, &c, &sid), 0);
    // An unknown name is no error: the call succeeds and writes 0 over the initial -1.
    EXPECT_EQ(sid, 0);
    EXPECT_EQ(str(copy->name), "S");
    // Nine system symbols plus "a" and "b" make 11. The "c" added to the original does not count
    // here.
    EXPECT_EQ(copy->max_id, 11);

    // and the copy survives the original's owner
    ion_free_owner(owner);
    // TearDown frees owner again, so it must point to a live owner.
    owner = ion_allocation_alloc_owner(16);
    ION_STRING text = ION_STRING_INIT;
    ASSERT_EQ(ion_symbol_table_find_by_sid(copy, 11, &text), 0);
    EXPECT_EQ(str(text), "b");
}

TEST_F(CatalogTest, ReleaseRemovesTheEntry)
{
    ION_SYMBOL_TABLE *s1 = shared("S", 1), *s2 = shared("S", 2);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, s1), 0);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, s2), 0);
    ASSERT_EQ(count(), 2);
    ION_SYMBOL_TABLE *copy1 = exact("S", 1);

    // by the original: its copy goes
    ASSERT_EQ(ion_catalog_release_symbol_table(catalog, s1), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(exact("S", 1), nullptr);
    // Release detaches the copy, whose memory can still be read because it belongs to the
    // catalog's owner.
    EXPECT_EQ(copy1->catalog, nullptr);
    // an unknown table changes nothing
    ASSERT_EQ(ion_catalog_release_symbol_table(catalog, shared("U", 1)), 0);
    // The entry is already gone, so a second release succeeds and leaves version 2 in place.
    ASSERT_EQ(ion_catalog_release_symbol_table(catalog, s1), 0);
    EXPECT_EQ(count(), 1);
    // releasing the system table does not touch the list
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ASSERT_EQ(ion_catalog_release_symbol_table(catalog, system), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(exact("$ion", 1), system);

    // closing a held table takes it out of the catalog
    ION_SYMBOL_TABLE *copy2 = exact("S", 2);
    ASSERT_NE(copy2, nullptr);
    // Closing works through the table's back link, without a call on the catalog.
    ASSERT_EQ(ion_symbol_table_close(copy2), 0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(copy2->catalog, nullptr);
    // it can be added again
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, s2), 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(CatalogTest, StandaloneTablesGoWithTheCatalog)
{
    ION_SYMBOL_TABLE *t = nullptr;
    // With a null owner the table stands alone and has to be closed separately.
    ASSERT_EQ(ion_symbol_table_open_local(&t, nullptr), 0);
    ION_STRING n = S("Own");
    ASSERT_EQ(ion_symbol_table_set_name(t, &n), 0);
    for (int i = 0; i < 50; i++) {
        std::string text = "s" + std::to_string(i);
        ION_STRING s = S(text);
        ASSERT_EQ(ion_symbol_table_add_symbol(t, &s, nullptr), 0);
    }
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, t), 0);
    EXPECT_EQ(t->catalog, nullptr);
    EXPECT_EQ(ion_symbol_table_close(t), 0);   // the copy stays; the sanitizer checks leaks
    // No version was set, and the copy is found under version 0.
    ION_SYMBOL_TABLE *copy = exact("Own", 0);
    ASSERT_NE(copy, nullptr);
    // Nine system symbols plus 50 added ones give 59.
    EXPECT_EQ(copy->max_id, 59);
}

TEST_F(CatalogTest, LocalTablesAreNotAdded)
{
    ION_SYMBOL_TABLE *t = nullptr;
    // Unlike the tables from shared(), this one gets no name or version, so it stays local and is
    // refused.
    ASSERT_EQ(ion_symbol_table_open_local(&t, owner), 0);
    EXPECT_EQ(ion_catalog_add_symbol_table(catalog, t), IERR_INVALID_ARG);
    EXPECT_EQ(count(), 0);
}

TEST_F(CatalogTest, MissingArgumentsGive2)
{
    ION_SYMBOL_TABLE *t = shared("S", 1);
    ION_SYMBOL_TABLE *out = nullptr;
    ION_STRING name = S("S"), empty = S(""), null_name = ION_STRING_INIT;
    int32_t n = 0;
    // The calls run in the order written, and the index in a failure message counts from 0: call 8
    // is the exact lookup with the empty name.
    const iERR results[] = {
        ion_catalog_open(nullptr, owner),
        ion_catalog_open_standalone(nullptr),
        ion_catalog_get_symbol_table_count(nullptr, &n),
        ion_catalog_get_symbol_table_count(catalog, nullptr),
        ion_catalog_add_symbol_table(nullptr, t),
        ion_catalog_add_symbol_table(catalog, nullptr),
        ion_catalog_find_symbol_table(nullptr, &name, 1, &out),
        ion_catalog_find_symbol_table(catalog, nullptr, 1, &out),
        ion_catalog_find_symbol_table(catalog, &empty, 1, &out),
        ion_catalog_find_symbol_table(catalog, &null_name, 1, &out),
        ion_catalog_find_symbol_table(catalog, &name, 1, nullptr),
        ion_catalog_find_best_match(nullptr, &name, 1, &out),
        ion_catalog_find_best_match(catalog, &empty, 1, &out),
        ion_catalog_find_best_match(catalog, &name, 1, nullptr),
        ion_catalog_release_symbol_table(nullptr, t),
        ion_catalog_release_symbol_table(catalog, nullptr),
        ion_catalog_close(nullptr),
    };
    for (size_t k = 0; k < sizeof results / sizeof results[0]; k++)
        EXPECT_EQ(results[k], IERR_INVALID_ARG) << "call " << k;
    // Confirms that none of the refused calls left an entry behind.
    EXPECT_EQ(count(), 0);
}

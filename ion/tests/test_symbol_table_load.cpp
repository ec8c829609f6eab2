// Loading symbol tables from the annotated struct a reader is on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_reader.h"
#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// The 0x81 is a varuint of 1: the annotation list is one byte long, so varuint(sid) has to fit one
// byte and sid must stay below 128.
Bytes iannot(uint64_t sid, const Bytes &value) { return td(14, cat({{0x81}, varuint(sid), value})); }

// Id 3 marks a local table and id 9 a shared one. The field ids used below come from the same
// system table: 4 name, 5 version, 6 imports, 7 symbols, 8 max_id.
Bytes local(std::initializer_list<Bytes> fields) { return iannot(3, istruct(fields)); }
Bytes shared(std::initializer_list<Bytes> fields) { return iannot(9, istruct(fields)); }

// Loads the table held in a one-element list (a top-level local table would be
// applied by the binary reader itself).
iERR load(const Bytes &table, ION_SYMBOL_TABLE **p_table, ION_CATALOG *catalog = nullptr,
          hOWNER owner = nullptr)
{
    Bytes data = cat({kIvm, ilist({table})});
    ION_READER_OPTIONS options = {};
    options.pcatalog = catalog;
    ION_READER *r = nullptr;
    EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), &options), 0);
    ION_TYPE t = tid_none;
    EXPECT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(ion_reader_step_in(r), 0);
    // The first next stops on the list and this one on the table inside it. The loader is called
    // with the struct as the current value, not yet stepped into.
    EXPECT_EQ(ion_reader_next(r, &t), 0);
    // The code is kept and not asserted on, so the reader is closed after a failure too. Callers
    // use the table after that close, so it can't depend on an open reader.
    iERR err = ion_symbol_table_load(r, owner, p_table);
    ion_reader_close(r);
    return err;
}

SID id_of(ION_SYMBOL_TABLE *t, const char *text)
{
    ION_STRING s = S(text);
    SID sid = -1;
    EXPECT_EQ(ion_symbol_table_find_by_name(t, &s, &sid), 0);
    return sid;
}

TEST(SymbolTableLoad, LocalSymbolsFollowTheSystemSymbols)
{
    ION_SYMBOL_TABLE *t = nullptr;
    ASSERT_EQ(load(local({ifield(7, ilist({istr("x"), istr("y")}))}), &t), 0);
    // The system symbols take ids 1 to 9, so own symbols start at 10.
    EXPECT_EQ(id_of(t, "x"), 10);
    EXPECT_EQ(id_of(t, "y"), 11);
    EXPECT_EQ(id_of(t, "symbols"), 7);
    ION_SYMBOL *sym = nullptr;
    ASSERT_EQ(ion_symbol_table_get_local_symbol(t, 11, &sym), 0);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->owning_table, t);
    EXPECT_TRUE(t->has_local_symbols);
    ION_SYMBOL_TABLE_TYPE type = ist_EMPTY;
    EXPECT_EQ(ion_symbol_table_get_type(t, &type), 0);
    EXPECT_EQ(type, ist_LOCAL);
    ion_symbol_table_close(t);
}

TEST(SymbolTableLoad, StructFormKeepsTheFieldIds)
{
    ION_SYMBOL_TABLE *t = nullptr;
    // In the struct form a symbol's id is its field id, so z sits at 20 and leaves a gap after 9.
    // The list in the second symbols field goes on from the highest id so far and gives w 21.
    ASSERT_EQ(load(local({ifield(7, istruct({ifield(20, istr("z"))})), ifield(7, ilist({istr("w")}))}), &t), 0);
    EXPECT_EQ(id_of(t, "z"), 20);
    EXPECT_EQ(id_of(t, "w"), 21);
    ion_symbol_table_close(t);
}

TEST(SymbolTableLoad, SharedTable)
{
    ION_SYMBOL_TABLE *t = nullptr;
    // Two symbols but a declared max_id of 1: a has id 1, as no system symbols come before a
    // shared table's own, and b lies beyond the end.
    ASSERT_EQ(load(shared({ifield(4, istr("s")), ifield(5, iint(2)), ifield(7, ilist({istr("a"), istr("b")})),
                           ifield(8, iint(1))}),
                   &t),
              0);
    ION_SYMBOL_TABLE_TYPE type = ist_EMPTY;
    EXPECT_EQ(ion_symbol_table_get_type(t, &type), 0);
    EXPECT_EQ(type, ist_SHARED);
    ION_STRING name = ION_STRING_INIT;
    EXPECT_EQ(ion_symbol_table_get_name(t, &name), 0);
    EXPECT_EQ(std::string((const char *)name.value, (size_t)name.length), "s");
    int32_t version = 0;
    EXPECT_EQ(ion_symbol_table_get_version(t, &version), 0);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(id_of(t, "a"), 1);
    EXPECT_EQ(t->max_id, 1);   // lowered by the declared max_id
    ion_symbol_table_close(t);
    ASSERT_EQ(load(shared({ifield(4, istr("s"))}), &t), 0);
    EXPECT_EQ(ion_symbol_table_get_version(t, &version), 0);
    EXPECT_EQ(version, 1);   // none given
    ion_symbol_table_close(t);
}

TEST(SymbolTableLoad, ImportsComeFromTheReadersCatalog)
{
    ION_CATALOG *catalog = nullptr;
    ASSERT_EQ(ion_catalog_open(&catalog, nullptr), 0);
    ION_SYMBOL_TABLE *s = nullptr;
    ASSERT_EQ(load(shared({ifield(4, istr("s")), ifield(5, iint(1)), ifield(7, ilist({istr("a"), istr("b")}))}), &s),
              0);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, s), 0);

    ION_SYMBOL_TABLE *t = nullptr;
    // The imported table fills the ids right after the system symbols, so a and b become 10 and 11
    // and the table's own c follows with 12. The import gives no max_id, so the room it takes
    // comes from the table in the catalog.
    ASSERT_EQ(load(local({ifield(6, ilist({istruct({ifield(4, istr("s")), ifield(5, iint(1))})})),
                          ifield(7, ilist({istr("c")}))}),
                   &t, catalog),
              0);
    EXPECT_EQ(id_of(t, "a"), 10);
    EXPECT_EQ(id_of(t, "b"), 11);
    EXPECT_EQ(id_of(t, "c"), 12);
    ion_symbol_table_close(t);

    // With neither a catalog match nor a max_id, nothing tells how many ids the import would take.
    ASSERT_EQ(load(local({ifield(6, ilist({istruct({ifield(4, istr("missing")), ifield(5, iint(1))})}))}), &t,
                   catalog),
              IERR_IMPORT_NOT_FOUND);
    ion_symbol_table_close(s);
    ion_catalog_close(catalog);
}

TEST(SymbolTableLoad, Failures)
{
    // The system text name already has id 4, so adding it again is a repeated key, just as the
    // second q is. In the UTF-8 row 0xC3 opens a two-byte character, but 0x28 is no continuation
    // byte.
    struct Case {
        const char *what;
        Bytes table;
        iERR err;
    } cases[] = {
        {"repeated system text", local({ifield(7, ilist({istr("name")}))}), IERR_KEY_ALREADY_EXISTS},
        {"repeated own text", local({ifield(7, ilist({istr("q"), istr("q")}))}), IERR_KEY_ALREADY_EXISTS},
        {"import without catalog match", local({ifield(6, ilist({istruct({ifield(4, istr("nope"))})}))}),
         IERR_IMPORT_NOT_FOUND},
        {"second import name", local({ifield(6, ilist({istruct({ifield(4, istr("a")), ifield(4, istr("b"))})}))}),
         IERR_INVALID_SYMBOL_TABLE},
        {"import version 0", local({ifield(6, ilist({istruct({ifield(4, istr("a")), ifield(5, iint(0))})}))}),
         IERR_INVALID_SYMBOL_TABLE},
        {"second import max_id",
         local({ifield(6, ilist({istruct({ifield(4, istr("a")), ifield(8, iint(3)), ifield(8, iint(3))})}))}),
         IERR_INVALID_SYMBOL_TABLE},
        {"shared max_id 0", shared({ifield(4, istr("s")), ifield(8, iint(0))}), IERR_INVALID_SYMBOL_TABLE},
        {"not annotated as a table", iannot(4, istruct({})), IERR_NOT_A_SYMBOL_TABLE},
        {"bad UTF-8 symbol", local({ifield(7, ilist({{0x82, 0xC3, 0x28}}))}), IERR_INVALID_UTF8_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(load(c.table, &t), c.err);
        EXPECT_EQ(t, nullptr);
    }
}

TEST(SymbolTableLoad, TableLivesInTheGivenOwner)
{
    hOWNER owner = ion_allocation_alloc_owner(16);
    ION_SYMBOL_TABLE *t = nullptr;
    ASSERT_EQ(load(local({ifield(7, ilist({istr("x")}))}), &t, nullptr, owner), 0);
    EXPECT_EQ(t->owner, owner);
    EXPECT_EQ(id_of(t, "x"), 10);
    // The table lives in the owner's memory, so freeing the owner ends it and no separate close is
    // made.
    ion_free_owner(owner);
}

TEST(SymbolTableLoad, FieldsOfOtherTypesAreSkipped)
{
    ION_SYMBOL_TABLE *t = nullptr;
    // The int 5 in the list takes no id, so x is still 10 and the empty string gets 11. The
    // imports field holds a string where a list is expected, and it is passed over without an
    // error.
    ASSERT_EQ(load(local({ifield(7, ilist({iint(5), istr("x"), td(8, {})})), ifield(6, istr("no")),
                          ifield(12, istr("other")), ifield(4, istr("ignored for local tables"))}),
                   &t),
              0);
    EXPECT_EQ(id_of(t, "x"), 10);
    EXPECT_EQ(t->max_id, 11);   // the empty string is a symbol text too
    ION_SYMBOL *empty = nullptr;
    ASSERT_EQ(ion_symbol_table_find_symbol_by_sid(t, 11, &empty), 0);
    ASSERT_NE(empty, nullptr);
    // Length 0 with a non-null pointer tells the empty text from a missing one.
    EXPECT_NE(empty->value.value, nullptr);
    EXPECT_EQ(empty->value.length, 0);
    ION_SYMBOL_TABLE_TYPE type = ist_EMPTY;
    EXPECT_EQ(ion_symbol_table_get_type(t, &type), 0);
    EXPECT_EQ(type, ist_LOCAL);
    ion_symbol_table_close(t);
}

}  // namespace

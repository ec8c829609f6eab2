/*
 * Exercises the SQLite-backed fragment storage through its interface, then checks the outcome on
 * the same book file with a second, raw connection, so that what was committed is judged apart
 * from what the storage reports. The fixture opens one book called "book" in a temporary
 * directory; the tests outside the fixture open their own, because they vary the configuration,
 * close the storage midway or compare several files. Failures are provoked from outside, by SQL
 * triggers, an exclusive lock, a page limit or a deferred foreign key. The later batch tests
 * depend on order: begin, puts and deletions, then a commit, rollback or close.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "LocalDBStorage.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace notestorage_test;

namespace {

// Gives its tests a newly opened, empty book. The storage is opened under the name "book", which
// matters beyond labelling: passing that name to deleteFragment empties the book, and a put under
// it with properties clears the property table.
class DatabaseTest : public testing::Test {
protected:
    // A short busy wait: the busy test holds its lock on this thread.
    void SetUp() override
    {
        DBStorageConfig config;
        config.setBusyTimeout(100);
        // A fatal failure here makes gtest skip the test body, so the tests can use db without
        // checking it first.
        ASSERT_EQ(openLocalDBStorage(db, path(), "book", config), 0);
    }

    std::string path() const { return dir.file("book.ovlb"); }

    // Sorts the result, so tests that compare against it do not depend on the order in which the
    // storage lists ids.
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        EXPECT_EQ(db->getAllFragmentIds(out), 0);
        return sorted(out);
    }

    // Keeps the order as returned, unlike ids(), because the position of the starting id is itself
    // checked by a caller.
    std::vector<std::string> dependencies(const char *id)
    {
        std::vector<std::string> out;
        EXPECT_EQ(db->getDependencies(id, kRelationChild, out), 0);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so db lets go of its storage before
    // the directory object goes. Swapping the two would end the directory while the book may still
    // be open.
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
};

// One table and its expected definition. The last number of a column entry is its position in the
// primary key, with 0 for a column outside it.
struct ColumnCase {
    const char *table;
    std::vector<std::string> columns;  // name|type|notnull|default|pk, as table_info lists them
};

}  // namespace

TEST_F(DatabaseTest, NewDatabaseHoldsExactlyTheThreeTables)
{
    // In fragment_properties the three columns together form the primary key (positions 1, 2, 3),
    // so one id can hold several values under the same key, but an identical triple can exist only
    // once. The "~" marks a column without a default, which SQLite reports as null.
    const ColumnCase cases[] = {
        {"capabilities", {"0|key|varchar(20)|0|~|1", "1|version|smallint|0|~|2"}},
        {"fragments", {"0|id|varchar(100)|0|~|1", "1|payload_type|varchar(10)|0|~|0", "2|payload_value|BLOB|0|~|0"}},
        {"fragment_properties",
         {"0|id|varchar(100)|0|~|1", "1|key|varchar(100)|0|~|2", "2|value|varchar(100)|0|~|3"}},
    };
    // The first round looks at the file as it was created, the second at the same file after a
    // reopen, so a change to the schema made by opening an existing book would show in the second
    // round.
    for (int round = 0; round < 2; ++round) {
        RawDatabase raw(path());
        EXPECT_EQ(raw.rows("select name from sqlite_master where type='table'"),
                  (std::vector<std::string>{"capabilities", "fragment_properties", "fragments"}));
        // SQLite makes indexes of its own for such primary keys and names them with the
        // sqlite_autoindex_ prefix. They are filtered out, so what is left would be an index
        // created explicitly, and there must be none.
        EXPECT_TRUE(raw.rows("select name from sqlite_master where type='index' and name not like "
                             "'sqlite_autoindex_%'")
                        .empty());
        for (const ColumnCase &c : cases)
            EXPECT_EQ(raw.rows("select * from pragma_table_info(?)", {c.table}), c.columns) << c.table;
        // Reopening changes nothing.
        db.reset();
        ASSERT_EQ(openLocalDBStorage(db, path(), "book", DBStorageConfig()), 0);
    }
    // Starts as true so that the check below proves the call wrote false, rather than leaving the
    // variable as it was.
    bool branch = true;
    EXPECT_EQ(db->hasBranch(branch), 0);
    EXPECT_FALSE(branch);
}

// One put and what it must leave behind: type is handed to the fragment, while storedType is the
// text expected in the payload_type column. The two can differ in meaning, since a type other than
// kPayloadPath is stored as "blob".
struct PayloadCase {
    const char *id;
    std::string bytes;
    int type;
    const char *storedType;
};

TEST(DatabaseOpen, SynchronousModeIsSetOnTheConnection)
{
    for (int mode : {0, 1, 2}) {
        storage_test::TempDir dir;
        DBStorageConfig config;
        config.setSynchronousMode(mode);
        SharedPtr<IDBStorage> db;
        ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", config), 0);
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(dynamic_cast<LocalDBStorage &>(*db).connection(), "pragma synchronous", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(statement, 0), mode);
        sqlite3_finalize(statement);
    }
}

// A book file comes from anywhere: triggers and views in it may not use virtual tables or
// functions with side effects, and SQL on the connection cannot rewrite the schema.
TEST(DatabaseOpen, ForeignSchemaRunsNoUnsafeCode)
{
    storage_test::TempDir dir;
    std::string path = dir.file("book.ovlb");
    {
        SharedPtr<IDBStorage> db;
        ASSERT_EQ(openLocalDBStorage(db, path, "book", DBStorageConfig()), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("kept", "bytes")), 0);
    }
    {
        RawDatabase raw(path);
        // SQLite looks up the tables named in a trigger or view body when it is used, not when it
        // is created, so these statements succeed here. The refusal has to appear later: for the
        // trigger at the next insert into fragments, for the view at the first select.
        ASSERT_EQ(raw.exec("create table spy(n);"
                           "create trigger peek after insert on fragments begin"
                           " insert into spy select count(*) from dbstat; end;"
                           "create view pages as select * from dbstat"),
                  SQLITE_OK);
    }
    SharedPtr<IDBStorage> db;
    ASSERT_EQ(openLocalDBStorage(db, path, "book", DBStorageConfig()), 0);
    sqlite3 *connection = dynamic_cast<LocalDBStorage &>(*db).connection();
    for (int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
        int value = -1;
        // Passing -1 asks SQLite to report the option without changing it. Passing 0 or 1 here
        // would set the very state the test wants to observe.
        ASSERT_EQ(sqlite3_db_config(connection, option, -1, &value), SQLITE_OK);
        EXPECT_EQ(value, option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0) << option;
    }

    quorsdk_test::LogCapture log;
    // The insert into fragments fires the trigger, whose select on the dbstat virtual table is
    // refused, and that fails the insert with it. The book therefore stays readable but takes no
    // new fragment while such a trigger is present.
    EXPECT_EQ(db->putFragment(fragmentOf("new", "bytes")), kDBFailure);
    EXPECT_NE(sqlite3_exec(connection, "select * from pages", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(connection, "pragma writable_schema=on; update sqlite_master set sql='x' where name='spy'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Nothing ran, nothing was lost, and the book still reads.
    EXPECT_TRUE(RawDatabase(path).rows("select * from spy").empty());
    EXPECT_EQ(RawDatabase(path).rows("select name from sqlite_master where name='spy'"),
              (std::vector<std::string>{"spy"}));
    SharedPtr<IFragment> fragment;
    ASSERT_EQ(db->getFragment("kept", fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "bytes");
    EXPECT_NE(db->getFragment("new", fragment), 0);
}

TEST_F(DatabaseTest, PayloadsRoundTrip)
{
    // The first payload gives its length explicitly: "ion" is 3 bytes, the zero 1, "bytes" 5 and
    // \xff 1, which makes 10. Without the length the string would end at the zero after 3 bytes.
    // The id "x/y" shows that a slash in an id has no special meaning to the storage.
    const PayloadCase cases[] = {
        {"blob", std::string("ion\0bytes\xff", 10), kPayloadObject, "blob"},
        {"empty", "", kPayloadObject, "blob"},
        {"image", "res\\img.png", kPayloadPath, "path"},
        {"absolute", "/var/media/a.png", kPayloadPath, "path"},
        {"other type", "x", 7, "blob"},
        {"x/y", "nested", kPayloadObject, "blob"},
    };
    for (const PayloadCase &c : cases) ASSERT_EQ(db->putFragment(fragmentOf(c.id, c.bytes, {}, c.type)), 0) << c.id;

    RawDatabase raw(path());
    for (const PayloadCase &c : cases) {
        SharedPtr<IFragment> fragment;
        ASSERT_EQ(db->getFragment(c.id, fragment), 0) << c.id;
        EXPECT_STREQ(fragment->getId(), c.id);
        int type = -1;
        EXPECT_EQ(bytesOf(fragment, &type), c.bytes) << c.id;
        // The original number of an unusual type is not kept. The case with type 7 is stored as
        // "blob" and comes back as kPayloadObject, so only the path type survives a round trip as
        // something distinct.
        EXPECT_EQ(type, c.type == kPayloadPath ? kPayloadPath : kPayloadObject) << c.id;
        EXPECT_FALSE(fragment->getProperties());
        // Reads the raw columns to pin the stored form. A path is kept as a blob as well, not as
        // text, and the empty payload is a blob of length 0 rather than null, for which typeof
        // would answer "null".
        EXPECT_EQ(raw.rows("select payload_type, length(payload_value), typeof(payload_value) from fragments "
                           "where id = ?",
                           {c.id}),
                  (std::vector<std::string>{std::string(c.storedType) + "|" + std::to_string(c.bytes.size()) +
                                            "|blob"}))
            << c.id;
    }
}

TEST_F(DatabaseTest, StoredTypeMustBeExactlyPath)
{
    RawDatabase raw(path());
    // Writes the rows directly, since the storage itself stores only "path" or "blob" in the tests
    // above. "PATH" checks that case counts and "paths" that a mere prefix is not enough; both
    // must be read as ordinary objects.
    ASSERT_EQ(raw.exec("insert into fragments values('upper', 'PATH', x'41'), ('odd', 'paths', x'42')"), SQLITE_OK);
    for (const char *id : {"upper", "odd"}) {
        SharedPtr<IFragment> fragment;
        ASSERT_EQ(db->getFragment(id, fragment), 0);
        int type = -1;
        bytesOf(fragment, &type);
        EXPECT_EQ(type, kPayloadObject) << id;
    }
}

TEST_F(DatabaseTest, MissingFragmentsAndBadArguments)
{
    SharedPtr<IFragment> fragment;
    // A missing id is an error for reading, and the caller's pointer stays empty. Deleting a
    // missing id, further down, is not an error and returns 0, so callers can't use the result of
    // a deletion to learn whether the fragment existed.
    EXPECT_EQ(db->getFragment("nothing", fragment), kDBFailure);
    EXPECT_FALSE(fragment);
    EXPECT_EQ(db->getFragment(nullptr, fragment), kDBFailure);
    EXPECT_EQ(db->putFragment(SharedPtr<IFragment>()), kDBFailure);
    // A fragment with a valid id but no payload is refused as a whole. That differs from an empty
    // payload, which is accepted and stored with length 0.
    EXPECT_EQ(db->putFragment(SharedPtr<IFragment>(new NoteFragment("p", SharedPtr<IPayload>()))), kDBFailure);
    EXPECT_EQ(db->deleteFragment("nothing"), 0);
    std::vector<std::string> out;
    EXPECT_EQ(db->getFragmentIdsByProperty(SharedPtr<IFragmentProperty>(), out), kDBFailure);
    EXPECT_EQ(db->saveIndex(), kDBNotSupported);
    EXPECT_EQ(db->type(), kLocalSqlLiteDB);
}

TEST_F(DatabaseTest, IdListingLeavesOutMaxId)
{
    // The id max_id is reserved by exact match: max_id2 is still listed. The exclusion concerns
    // listing alone, as the fragment can be read by its id afterwards.
    for (const char *id : {"max_id", "a", "b", "max_id2"}) ASSERT_EQ(db->putFragment(fragmentOf(id, "1")), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "max_id2"}));
    SharedPtr<IFragment> fragment;
    EXPECT_EQ(db->getFragment("max_id", fragment), 0);
}

TEST_F(DatabaseTest, PropertiesStayWhenAWriteHasNoneAndAreReplacedOtherwise)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}, {"child", "c"}})), 0);
    // No properties in a put means "leave them as they are", not "there are none". The payload
    // becomes "2" while child|b and child|c from the first put remain, so a caller can't clear
    // properties by writing a fragment without them.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "2")), 0);
    RawDatabase raw(path());
    EXPECT_EQ(raw.rows("select key, value from fragment_properties where id = 'a'"),
              (std::vector<std::string>{"child|b", "child|c"}));

    // A put with properties replaces the whole set: b and c disappear although the new set also
    // uses the key child. The pair child|d is given twice and ends up as one row, without failing
    // the put on the duplicate key.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "3", {{"element_type", "section"}, {"child", "d"}, {"child", "d"}})),
              0);
    EXPECT_EQ(raw.rows("select key, value from fragment_properties where id = 'a'"),
              (std::vector<std::string>{"child|d", "element_type|section"}));

    std::vector<std::string> found;
    EXPECT_EQ(db->getFragmentIdsByProperty(
                  SharedPtr<IFragmentProperty>(new NoteFragmentProperty("element_type", "section")), found),
              0);
    EXPECT_EQ(found, (std::vector<std::string>{"a"}));
}

TEST_F(DatabaseTest, DeletionRemovesTheRowAndItsProperties)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    // The property value of b equals the id that is deleted next. The row must survive, which
    // shows that deletion matches the id column only and leaves other fragments' references to the
    // deleted id in place.
    ASSERT_EQ(db->putFragment(fragmentOf("b", "2", {{"element_type", "a"}})), 0);
    ASSERT_EQ(db->deleteFragment("a"), 0);
    RawDatabase raw(path());
    EXPECT_EQ(raw.rows("select id from fragments"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(raw.rows("select id, key, value from fragment_properties"), (std::vector<std::string>{"b|element_type|a"}));
}

TEST_F(DatabaseTest, DependenciesFollowChildLinksThroughCycles)
{
    // The links form the cycle a to b to c to a, with d pointing into it from outside. Following
    // them from a must stop on returning to a, and must not list d, because links are followed
    // from holder to value and never backwards.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "", {{"child", "b"}, {"element_type", "x"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("b", "", {{"child", "c"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("c", "", {{"child", "a"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("d", "", {{"child", "a"}})), 0);

    std::vector<std::string> out = dependencies("a");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "a");
    EXPECT_EQ(sorted(out), (std::vector<std::string>{"a", "b", "c"}));
    // The starting id is part of its own result even when no such fragment is stored, so an
    // unknown id gives a list of one and not an error.
    EXPECT_EQ(dependencies("lonely"), (std::vector<std::string>{"lonely"}));

    std::vector<std::string> types;
    // The relation selects which property key is followed. Here the element_type value x is listed
    // although no fragment x exists, and the child links of a are ignored.
    EXPECT_EQ(db->getDependencies("a", kRelationElementType, types), 0);
    EXPECT_EQ(types, (std::vector<std::string>{"a", "x"}));

    quorsdk_test::LogCapture log;
    std::vector<std::string> none;
    // The number 2 matches neither relation used above. The call must fail, leave the output empty
    // and log the number it was given; the logged text is compared exactly, including its trailing
    // carriage return.
    EXPECT_EQ(db->getDependencies("a", 2, none), kDBFailure);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"ERROR::Unkown Relation Parameter ERROR :2\r"}));

    ASSERT_EQ(db->createBranch(), 0);
    // The relation is valid this time, so the failure comes from the branch: dependencies can't be
    // asked for while one exists.
    EXPECT_EQ(db->getDependencies("a", kRelationChild, none), kDBFailure);
}

TEST_F(DatabaseTest, CapabilitiesAreKeptOncePerKeyAndVersion)
{
    // The same pair is passed twice within one call and must be stored once. The empty list that
    // follows adds nothing and removes nothing, which shows that setting capabilities adds to the
    // stored ones instead of replacing them.
    std::vector<StorageCapability> in = {{"db.schema", 1}, {"db.schema", 1}, {"other", 3}};
    EXPECT_EQ(db->setCapabilities(in), 0);
    EXPECT_EQ(db->setCapabilities({}), 0);
    std::vector<StorageCapability> out;
    EXPECT_EQ(db->getCapabilities(out), 0);
    ASSERT_EQ(out.size(), 2u);
    std::vector<std::string> seen;
    for (const auto &c : out) seen.push_back(c.name + "/" + std::to_string(c.version));
    EXPECT_EQ(sorted(seen), (std::vector<std::string>{"db.schema/1", "other/3"}));
}

TEST_F(DatabaseTest, ValuesAreBoundNotSpliced)
{
    // Pasted into a statement, this id would close the string literal and drop the table; the
    // property value would likewise turn a condition into one that holds for all rows. As bound
    // values both are plain text, so the id reads back unchanged and a search for b finds nothing.
    const char *hostile = "x'); drop table fragments; --";
    ASSERT_EQ(db->putFragment(fragmentOf(hostile, "1", {{"child", "' or 1=1 --"}})), 0);
    SharedPtr<IFragment> fragment;
    ASSERT_EQ(db->getFragment(hostile, fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "1");
    std::vector<std::string> found;
    EXPECT_EQ(db->getFragmentIdsByProperty(SharedPtr<IFragmentProperty>(new NoteFragmentProperty("child", "b")), found),
              0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(ids(), (std::vector<std::string>{hostile}));
}

// A fragment row never lands without its property rows.
TEST_F(DatabaseTest, FailedPropertyWriteLeavesTheEarlierVersionWhole)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old", {{"child", "b"}})), 0);
    {
        RawDatabase raw(path());
        // In SQLite raise(abort) undoes only the statement that hit it; earlier statements of the
        // same transaction stand. The put must therefore take back its fragment row and any
        // property row already written by itself, which is what the checks below rely on.
        ASSERT_EQ(raw.exec("create trigger poison before insert on fragment_properties when new.value = 'poison' "
                           "begin select raise(abort, 'poisoned'); end"),
                  SQLITE_OK);
    }
    EXPECT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "c"}, {"child", "poison"}})), kDBFailure);
    EXPECT_EQ(db->putFragment(fragmentOf("fresh", "new", {{"child", "poison"}})), kDBFailure);

    SharedPtr<IFragment> fragment;
    ASSERT_EQ(db->getFragment("a", fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "old");
    EXPECT_EQ(db->getFragment("fresh", fragment), kDBFailure);
    RawDatabase raw(path());
    EXPECT_EQ(raw.rows("select id, value from fragment_properties"), (std::vector<std::string>{"a|b"}));

    // The same inside an explicit transaction: only the failed put is undone.
    ASSERT_EQ(db->beginTransaction(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("kept", "1")), 0);
    // If this failure rolled back the whole transaction, "kept" would be lost and the commit after
    // it would have nothing to commit. A put in an ordinary transaction has to be undoable on its
    // own.
    EXPECT_EQ(db->putFragment(fragmentOf("lost", "1", {{"child", "poison"}})), kDBFailure);
    ASSERT_EQ(db->commitTransaction(), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "kept"}));
}

TEST_F(DatabaseTest, EachWriteIsOneCommit)
{
    LocalDBStorage *local = dynamic_cast<LocalDBStorage *>(db.get());
    ASSERT_TRUE(local);
    int commits = 0;
    // A commit hook sees only the commits of the connection it is set on, so it has to go on the
    // storage's own. Returning 0 lets the commit proceed; any other value would turn it into a
    // rollback.
    sqlite3_commit_hook(
        local->connection(),
        [](void *counter) {
            ++*static_cast<int *>(counter);
            return 0;
        },
        &commits);
    const Properties three = {{"element_type", "section"}, {"child", "b"}, {"child", "c"}};
    // The cases run in order and build on each other: the transaction opened by "begin" is the one
    // that "commit" ends, and the branch steps need the branch made before them. Within the
    // transaction the expected count is 0 per write and 1 for the final commit, so reordering or
    // removing a case changes the others.
    const struct {
        const char *label;
        std::function<int()> run;
        int commits;
    } cases[] = {
        {"put with three properties", [&] { return db->putFragment(fragmentOf("a", "1", three)); }, 1},
        {"put without properties", [&] { return db->putFragment(fragmentOf("b", "2")); }, 1},
        {"delete", [&] { return db->deleteFragment("b"); }, 1},
        {"whole book", [&] { return db->deleteFragment("book"); }, 1},
        {"begin", [&] { return db->beginTransaction(); }, 0},
        {"put in transaction", [&] { return db->putFragment(fragmentOf("a", "1", three)); }, 0},
        {"delete in transaction", [&] { return db->deleteFragment("a"); }, 0},
        {"commit", [&] { return db->commitTransaction(); }, 1},
        {"create branch", [&] { return db->createBranch(); }, 1},
        {"put in branch", [&] { return db->putFragment(fragmentOf("a", "1", three)); }, 1},
        {"commit branch", [&] { return db->commitBranch(); }, 1},
    };
    for (const auto &c : cases) {
        // The counter is reset per case, so each expected number stands for that step alone and
        // not for a running total.
        commits = 0;
        EXPECT_EQ(c.run(), 0) << c.label;
        EXPECT_EQ(commits, c.commits) << c.label;
    }
    // The hook holds the address of a local variable, while the storage lives on until the fixture
    // is destroyed. Removing the hook keeps a later commit from writing through a dead pointer.
    sqlite3_commit_hook(local->connection(), nullptr, nullptr);
}

// Deleting the row and its property rows is one step too, also for the whole book.
TEST_F(DatabaseTest, FailedDeletionLeavesEverything)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "poison"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("b", "2", {{"element_type", "x"}})), 0);
    RawDatabase raw(path());
    ASSERT_EQ(raw.exec("create trigger poison before delete on fragment_properties when old.value = 'poison' "
                       "begin select raise(abort, 'poisoned'); end"),
              SQLITE_OK);
    // Takes both tables in one snapshot, with 'f' and 'p' telling fragment rows from property
    // rows, so a single comparison finds a loss in either table.
    const std::vector<std::string> before = raw.rows("select 'f', id, payload_value from fragments union all "
                                                     "select 'p', id, value from fragment_properties");
    // Both ids reach the poisoned row: "a" owns it, and "book" deletes all rows including it. In
    // each case the fragment rows have to be back after the failure.
    for (const char *id : {"a", "book"}) {
        EXPECT_EQ(db->deleteFragment(id), kDBFailure) << id;
        EXPECT_EQ(raw.rows("select 'f', id, payload_value from fragments union all "
                           "select 'p', id, value from fragment_properties"),
                  before)
            << id;
    }
    // No transaction was left open.
    EXPECT_EQ(db->beginTransaction(), 0);
    EXPECT_EQ(db->rollbackTransaction(), 0);
    // The trigger is still there, but the only property value of b is x, so this deletion doesn't
    // touch the poisoned row and goes through.
    EXPECT_EQ(db->deleteFragment("b"), 0);
}

TEST_F(DatabaseTest, BusyDatabaseRefusesTheWholeWrite)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old", {{"child", "b"}})), 0);
    RawDatabase other(path());
    ASSERT_EQ(other.exec("begin exclusive"), SQLITE_OK);
    // The refusal has its own code, kDBBusy, which lets a caller tell a lock that may go away from
    // a general failure. Both calls wait out the busy timeout, as the lock is released only after
    // them.
    EXPECT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "c"}})), kDBBusy);
    EXPECT_EQ(db->deleteFragment("a"), kDBBusy);
    ASSERT_EQ(other.exec("commit"), SQLITE_OK);

    SharedPtr<IFragment> fragment;
    ASSERT_EQ(db->getFragment("a", fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "old");
    // The storage is usable again once the lock is gone.
    EXPECT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "c"}})), 0);
    ASSERT_EQ(db->getFragment("a", fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "new");
}

TEST_F(DatabaseTest, FullDatabaseRefusesTheWriteAndStaysUsable)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "small", {{"child", "b"}})), 0);
    LocalDBStorage *local = dynamic_cast<LocalDBStorage *>(db.get());
    ASSERT_TRUE(local);
    // The page limit belongs to the connection that sets it.
    sqlite3 *connection = local->connection();
    // SQLite does not set this limit below the present size of the file, so the existing pages
    // stay usable and only growth is refused. The 65536-byte payload that follows would need at
    // least 16 pages of 4096 bytes.
    ASSERT_EQ(sqlite3_exec(connection, "pragma max_page_count = 4", nullptr, nullptr, nullptr), SQLITE_OK);

    // Running out of pages is reported as kDBFull, and the old payload and its property must both
    // survive. Raising the limit later and repeating the same put shows that nothing but the limit
    // stood in the way.
    EXPECT_EQ(db->putFragment(fragmentOf("a", std::string(64 * 1024, 'x'), {{"child", "c"}})), kDBFull);
    SharedPtr<IFragment> fragment;
    ASSERT_EQ(db->getFragment("a", fragment), 0);
    EXPECT_EQ(bytesOf(fragment), "small");
    bool flag = true;
    EXPECT_EQ(db->beginTransaction(), 0);  // no transaction was left open
    EXPECT_EQ(db->rollbackTransaction(), 0);

    ASSERT_EQ(sqlite3_exec(connection, "pragma max_page_count = 100000", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(db->putFragment(fragmentOf("a", std::string(64 * 1024, 'x'), {{"child", "c"}})), 0);
    EXPECT_EQ(db->hasBranch(flag), 0);
    EXPECT_FALSE(flag);
    RawDatabase raw(path());
    EXPECT_EQ(raw.rows("select id, value from fragment_properties"), (std::vector<std::string>{"a|c"}));
}

TEST_F(DatabaseTest, StorageNameDeletesTheWholeBookInOneStep)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("b", "2", {{"element_type", "x"}})), 0);
    RawDatabase raw(path());
    EXPECT_EQ(raw.rows("select id, value from fragment_properties"), (std::vector<std::string>{"a|b", "b|x"}));

    // The name given at opening is treated as the whole book, not as a fragment id: no fragment
    // "book" was stored, yet both tables end up empty.
    ASSERT_EQ(db->deleteFragment("book"), 0);
    EXPECT_TRUE(raw.rows("select id from fragments").empty());
    EXPECT_TRUE(raw.rows("select id from fragment_properties").empty());
}

// The book's own id written with properties empties the property table first, also inside a
// transaction that knows which ids hold properties; written without, it clears nothing.
TEST_F(DatabaseTest, TheBooksOwnIdWrittenWithPropertiesEmptiesThePropertyTable)
{
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction);
        // Clears what the previous round left, so both rounds start from an empty book; in the
        // first round there is nothing to delete.
        ASSERT_EQ(db->deleteFragment("book"), 0);
        if (transaction) { ASSERT_EQ(db->beginTransaction(), 0); }
        ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("b", "2", {{"element_type", "x"}})), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("book", "3")), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("c", "4", {{"child", "a"}})), 0);
        // At this point a, b and c have property rows. This put removes them all and writes
        // book|child|a; d, written afterwards, keeps its own. The fragment rows are untouched, so
        // all five ids remain while only two property rows do.
        ASSERT_EQ(db->putFragment(fragmentOf("book", "5", {{"child", "a"}})), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("d", "6", {{"child", "b"}})), 0);
        if (transaction) { ASSERT_EQ(db->commitTransaction(), 0); }
        RawDatabase raw(path());
        EXPECT_EQ(raw.rows("select id, key, value from fragment_properties order by id"),
                  (std::vector<std::string>{"book|child|a", "d|child|b"}));
        EXPECT_EQ(raw.rows("select id from fragments order by id"),
                  (std::vector<std::string>{"a", "b", "book", "c", "d"}));
    }
}

TEST(DatabaseClosed, EveryOperationAnswersThreeAfterClose)
{
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
    ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    LocalDBStorage *local = dynamic_cast<LocalDBStorage *>(db.get());
    ASSERT_EQ(local->close(), 0);
    EXPECT_FALSE(local->isOpen());
    // Closing twice is allowed and returns 0, unlike the other operations on a closed storage,
    // which answer with kDBFailure.
    EXPECT_EQ(local->close(), 0);

    SharedPtr<IFragment> fragment;
    std::vector<std::string> out;
    std::vector<StorageCapability> capabilities;
    bool flag = true;
    EXPECT_EQ(db->getFragment("a", fragment), kDBFailure);
    EXPECT_EQ(db->putFragment(fragmentOf("a", "1")), kDBFailure);
    EXPECT_EQ(db->deleteFragment("a"), kDBFailure);
    EXPECT_EQ(db->getAllFragmentIds(out), kDBFailure);
    EXPECT_EQ(db->getFragmentIdsByProperty(SharedPtr<IFragmentProperty>(new NoteFragmentProperty("k", "v")), out),
              kDBFailure);
    EXPECT_EQ(db->getDependencies("a", 0, out), kDBFailure);
    EXPECT_EQ(db->vacuum(), kDBFailure);
    EXPECT_EQ(db->createBranch(), kDBFailure);
    EXPECT_EQ(db->hasBranch(flag), kDBFailure);
    EXPECT_EQ(db->commitBranch(), kDBFailure);
    EXPECT_EQ(db->dropBranch(), kDBFailure);
    EXPECT_EQ(db->beginTransaction(), kDBFailure);
    EXPECT_EQ(db->commitTransaction(), kDBFailure);
    EXPECT_EQ(db->rollbackTransaction(), kDBFailure);
    EXPECT_EQ(db->hasPendingChanges(flag), kDBFailure);
    EXPECT_EQ(db->setCapabilities({{"db.schema", 1}}), kDBFailure);
    EXPECT_EQ(db->getCapabilities(capabilities), kDBFailure);
    EXPECT_EQ(local->getFragmentIdsByPayloadType("path", out), kDBFailure);
    // A closed source copies nothing and leaves the target alone.
    SharedPtr<IDBStorage> other;
    ASSERT_EQ(openLocalDBStorage(other, dir.file("other.ovlb"), "other", DBStorageConfig()), 0);
    // Holds the target a second time, so its address can be compared after the call. It would
    // reveal a saveAs that put another storage into the caller's pointer despite failing.
    SharedPtr<IDBStorage> held = other;
    EXPECT_EQ(db->saveAs(other), kDBFailure);
    EXPECT_EQ(other.get(), held.get());
    EXPECT_EQ(other->putFragment(fragmentOf("b", "2")), 0);
    // The same list was passed to several failing calls above; it must still be empty after all of
    // them. Name and location, by contrast, are still answered once the storage is closed.
    EXPECT_TRUE(out.empty());
    EXPECT_STREQ(db->getName(), "book");
    EXPECT_EQ(db->getLocation(), boost::filesystem::path(dir.path()));
}

TEST_F(DatabaseTest, VacuumWorksOutsideATransactionOnly)
{
    // Writing and deleting a large payload gives the vacuum free pages to work on. The test checks
    // the results of the calls, not the file size; SQLite itself refuses VACUUM while a
    // transaction is open.
    ASSERT_EQ(db->putFragment(fragmentOf("a", std::string(100000, 'x'))), 0);
    ASSERT_EQ(db->deleteFragment("a"), 0);
    EXPECT_EQ(db->vacuum(), 0);
    ASSERT_EQ(db->beginTransaction(), 0);
    EXPECT_EQ(db->vacuum(), kDBFailure);
    EXPECT_EQ(db->rollbackTransaction(), 0);
}

namespace {

// The file's bytes without the two header fields a commit counts (change counter and the
// version it is valid for): files that differ only in how many commits wrote them compare
// equal.
std::string contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Zeroes bytes 24 to 27 and 92 to 95. The size check matters for a file that is missing or too
    // short, where replace would throw on a position past the end.
    for (std::size_t at : {24u, 92u})
        if (bytes.size() >= at + 4) bytes.replace(at, 4, 4, '\0');
    return bytes;
}

// Rewrites of stored and of newly written fragments, a repeated property, a path, a write
// without properties and deletions.
void writeEdits(IDBStorage &db)
{
    // The checks here are non-fatal because a fatal one would return from this helper only and let
    // the calling test carry on unaware. After all steps a has child|d, n1 has just child|y, p,
    // bare and n3 are stored, and kept and n2 are gone; in a new book kept was never there, and
    // its deletion still returns 0.
    EXPECT_EQ(db.putFragment(fragmentOf("a", "a2", {{"child", "d"}})), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("n1", "n", {{"type", "section"}, {"child", "x"}, {"child", "x"}})), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("n1", "n'", {{"child", "y"}})), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("p", "res\\p.pdf", {{"type", "external_resource"}}, kPayloadPath)), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("bare", "b")), 0);
    EXPECT_EQ(db.deleteFragment("kept"), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("n2", "2", {{"child", "n1"}})), 0);
    EXPECT_EQ(db.deleteFragment("n2"), 0);
    EXPECT_EQ(db.putFragment(fragmentOf("n3", "3", {{"child", "a"}})), 0);
}

}  // namespace

// A batch transaction takes no savepoint per fragment and clears no properties of ids that
// cannot have any: the file it writes is the one that fragment-by-fragment writes give, into
// a new book, over a few stored fragments and over more than are listed.
TEST(DatabaseBatch, ABatchWritesTheSameFileAsFragmentByFragmentWrites)
{
    // Covers a new book, a book whose property ids fit the list, and one with 10 more than
    // kListedPropertyIds. The loop that adds the "s" fragments starts at 2 because a and kept
    // already count towards the total.
    for (int stored : {0, 2, int(LocalDBStorage::kListedPropertyIds) + 10}) {
        SCOPED_TRACE(stored);
        storage_test::TempDir dir;
        const std::string batched = dir.file("batched.ovlb"), single = dir.file("single.ovlb");
        for (const std::string &path : {batched, single}) {
            // Declared inside the loop, so the storage is released before the next file is written
            // and before the two are compared.
            SharedPtr<IDBStorage> db;
            ASSERT_EQ(openLocalDBStorage(db, path, "book", DBStorageConfig()), 0);
            if (stored) {
                ASSERT_EQ(db->beginTransaction(), 0);
                ASSERT_EQ(db->putFragment(fragmentOf("a", "a1", {{"child", "b"}, {"child", "c"}})), 0);
                ASSERT_EQ(db->putFragment(fragmentOf("kept", "k", {{"child", "a"}})), 0);
                for (int i = 2; i < stored; ++i)
                    ASSERT_EQ(db->putFragment(fragmentOf("s" + std::to_string(i), "s", {{"child", "a"}})), 0);
                ASSERT_EQ(db->commitTransaction(), 0);
            }
            // Both files get the same stored fragments in an ordinary transaction first. From here
            // they differ only in whether the edits run in a batch.
            if (path == batched) {
                ASSERT_EQ(db->beginBatchTransaction(), 0);
            }
            writeEdits(*db);
            if (path == batched) {
                ASSERT_EQ(db->commitTransaction(), 0);
            }
        }
        RawDatabase raw(batched);
        EXPECT_EQ(raw.rows("select id, key, value from fragment_properties where id = 'n1' or id = 'a'"),
                  (std::vector<std::string>{"a|child|d", "n1|child|y"}));
        // Comparing bytes is stricter than comparing rows: it also covers where rows and pages lie
        // in the file. A change in the order of the batch's inserts or deletions can break this
        // even when queries give the same answers.
        EXPECT_EQ(contentOf(batched), contentOf(single));
    }
}

// Many ids written twice in one batch keep only their second properties, each row under its
// own key, however the keys of a fragment follow one another.
TEST(DatabaseBatch, IdsWrittenAgainInABatchKeepOnlyTheirLastProperties)
{
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
    ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
    const int kIds = 300;
    ASSERT_EQ(db->beginBatchTransaction(), 0);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kIds; ++i) {
            const std::string id = "id" + std::to_string(i), r = std::to_string(round);
            // The keys run child, type, child, child, type, so the key changes back and forth
            // within one fragment. A batch that reuses its insert must bind the right key for each
            // row instead of assuming equal keys come together.
            ASSERT_EQ(db->putFragment(fragmentOf(id, "b",
                                                 {{"child", "x" + r}, {"type", "t" + r}, {"child", "y" + r},
                                                  {"child", "z" + r}, {"type", "u" + r}})),
                      0);
        }
    }
    ASSERT_EQ(db->commitTransaction(), 0);
    RawDatabase raw(dir.file("book.ovlb"));
    // Two rounds write 3000 property rows in all, and 300 ids with 5 properties each must leave
    // 1500. Values end in the round number, so a value ending in 0 would be left over from the
    // first round.
    EXPECT_EQ(raw.rows("select count(*) from fragment_properties"), (std::vector<std::string>{std::to_string(kIds * 5)}));
    EXPECT_EQ(raw.rows("select count(*) from fragment_properties where value like '%0'"),
              (std::vector<std::string>{"0"}));
    EXPECT_EQ(raw.rows("select key, value from fragment_properties where id = 'id7' order by key, value"),
              (std::vector<std::string>{"child|x1", "child|y1", "child|z1", "type|t1", "type|u1"}));
}

// A failed write inside a batch is undone with the whole transaction; the storage stays
// usable and the next transaction clears properties again.
TEST(DatabaseBatch, AFailedBatchIsRolledBackWhole)
{
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
    ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
    {
        RawDatabase raw(dir.file("book.ovlb"));
        ASSERT_EQ(raw.exec("create trigger poison before insert on fragment_properties when new.value = 'poison' "
                           "begin select raise(abort, 'poisoned'); end"),
                  SQLITE_OK);
    }
    ASSERT_EQ(db->beginBatchTransaction(), 0);
    // A second begin is refused with kDBNotSupported, and the open batch is not disturbed by it,
    // as the puts and the rollback after it show.
    EXPECT_EQ(db->beginBatchTransaction(), kDBNotSupported);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    EXPECT_EQ(db->putFragment(fragmentOf("lost", "1", {{"child", "c"}, {"child", "poison"}})), kDBFailure);
    // The failed put may have left part of its rows in the batch, so rolling back is the caller's
    // way out. It takes the successful put of a with it, and the id list is empty.
    ASSERT_EQ(db->rollbackTransaction(), 0);
    std::vector<std::string> ids;
    ASSERT_EQ(db->getAllFragmentIds(ids), 0);
    EXPECT_TRUE(ids.empty());

    // Stored outside a batch, so the next batch meets an id that already has properties. It must
    // clear child|b before writing child|c; if the batch took a for an id without properties, both
    // rows would remain.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    ASSERT_EQ(db->beginBatchTransaction(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "2", {{"child", "c"}})), 0);
    ASSERT_EQ(db->commitTransaction(), 0);
    RawDatabase raw(dir.file("book.ovlb"));
    EXPECT_EQ(raw.rows("select id, value from fragment_properties"), (std::vector<std::string>{"a|c"}));
}

// A batch keeps its fragment and property inserts from one fragment to the next and gives
// them back however it ends, a close in the middle of it included (a statement kept past the
// close would leak with its connection), and the next batch writes as the first did.
TEST(DatabaseBatch, ItsInsertsAreGivenBackHoweverItEnds)
{
    for (const char *end : {"commit", "rollback", "close"}) {
        SCOPED_TRACE(end);
        storage_test::TempDir dir;
        SharedPtr<IDBStorage> db;
        ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
        LocalDBStorage &local = static_cast<LocalDBStorage &>(*db);
        ASSERT_EQ(db->beginBatchTransaction(), 0);
        for (const char *id : {"a", "b", "c"}) ASSERT_EQ(db->putFragment(fragmentOf(id, id, {{"child", "x"}})), 0);
        if (std::string(end) == "close") {
            ASSERT_EQ(local.close(), 0);
            // Opens the same file again into db. The reference taken above belongs to the closed
            // storage and is not used after this point.
            ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
        } else {
            ASSERT_EQ(std::string(end) == "commit" ? db->commitTransaction() : db->rollbackTransaction(), 0);
        }
        ASSERT_EQ(db->beginBatchTransaction(), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("d", "d", {{"child", "y"}})), 0);
        ASSERT_EQ(db->commitTransaction(), 0);
        RawDatabase raw(dir.file("book.ovlb"));
        // Closing in the middle counts as a rollback: SQLite undoes the open transaction when its
        // connection ends. So a, b and c are present only after a commit, while d from the next
        // batch is present in all three cases.
        EXPECT_EQ(raw.rows("select id, value from fragment_properties order by id"),
                  std::string(end) == "commit"
                      ? (std::vector<std::string>{"a|x", "b|x", "c|x", "d|y"})
                      : (std::vector<std::string>{"d|y"}));
    }
}

// A resource's path row written inside a batch is there after the batch is rolled back or
// its commit fails (its file is already in place); the batch's other writes are not. A batch
// that commits keeps it once.
TEST(DatabaseBatch, APathWrittenInsideABatchOutlivesItsRollback)
{
    struct Case {
        const char *name;
        bool poisonCommit;  // the commit fails (a deferred foreign key check)
        bool commit;
    } cases[] = {
        {"rolled back", false, false},
        {"commit fails", true, true},
        {"committed", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage_test::TempDir dir;
        SharedPtr<IDBStorage> db;
        ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("old", "o", {{"child", "x"}})), 0);
        if (c.poisonCommit) {
            RawDatabase raw(dir.file("book.ovlb"));
            // A deferred foreign key is checked at commit, so inserting a row that points to
            // "missing" succeeds and the commit is what fails. The trigger plants that row when
            // "page" is written, in the middle of the batch.
            ASSERT_EQ(raw.exec("create table guard(id references fragments(id) deferrable initially deferred)"),
                      SQLITE_OK);
            ASSERT_EQ(raw.exec("create trigger guarded after insert on fragments when new.id = 'page' begin insert "
                               "into guard values('missing'); end"),
                      SQLITE_OK);
        }
        LocalDBStorage &local = static_cast<LocalDBStorage &>(*db);
        if (c.poisonCommit) {
            ASSERT_EQ(sqlite3_exec(local.connection(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        ASSERT_EQ(db->beginBatchTransaction(), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("media", "res\\media", {{"element_type", "bcRawMedia"}}, kPayloadPath)),
                  0);
        ASSERT_EQ(db->putFragment(fragmentOf("page", "p", {{"child", "media"}})), 0);
        ASSERT_EQ(db->putFragment(fragmentOf("old", "o2", {{"child", "y"}})), 0);
        if (c.commit) {
            // One check for both outcomes: the commit must succeed exactly when it was not
            // poisoned.
            EXPECT_EQ(db->commitTransaction() == 0, !c.poisonCommit);
        } else {
            ASSERT_EQ(db->rollbackTransaction(), 0);
        }

        RawDatabase raw(dir.file("book.ovlb"));
        const bool kept = c.commit && !c.poisonCommit;
        // When the batch is lost, page disappears and old is back at payload "o" with child|x, yet
        // media stays with its element_type row. When it is committed, media appears once, so
        // keeping the path for later must not write it twice.
        EXPECT_EQ(raw.rows("select id, payload_type, payload_value from fragments order by id"),
                  kept ? (std::vector<std::string>{"media|path|res\\media", "old|blob|o2", "page|blob|p"})
                       : (std::vector<std::string>{"media|path|res\\media", "old|blob|o"}));
        EXPECT_EQ(raw.rows("select id, key, value from fragment_properties order by id, key, value"),
                  kept ? (std::vector<std::string>{"media|element_type|bcRawMedia", "old|child|y",
                                                   "page|child|media"})
                       : (std::vector<std::string>{"media|element_type|bcRawMedia", "old|child|x"}));
        // The storage goes on as before: a write outside a batch lands at once.
        EXPECT_EQ(db->putFragment(fragmentOf("after", "a")), 0);
        // The raw connection sees only committed data, so finding the row proves that no
        // transaction was left open, not even after the failed commit.
        EXPECT_EQ(raw.rows("select id from fragments where id = 'after'"), std::vector<std::string>{"after"});
    }
}

// A path written and then deleted inside the batch is not written again by its rollback.
TEST(DatabaseBatch, APathDeletedInsideTheBatchStaysDeletedAfterItsRollback)
{
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
    ASSERT_EQ(openLocalDBStorage(db, dir.file("book.ovlb"), "book", DBStorageConfig()), 0);
    ASSERT_EQ(db->beginBatchTransaction(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("gone", "res\\gone", {{"element_type", "bcRawMedia"}}, kPayloadPath)), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("kept", "res\\kept", {{"element_type", "bcRawMedia"}}, kPayloadPath)), 0);
    // Keeping paths past a rollback means the storage remembers them during the batch, and a
    // deletion has to remove the id from what is remembered. The second path, kept, shows that the
    // deletion affects its own id alone, in both tables.
    ASSERT_EQ(db->deleteFragment("gone"), 0);
    ASSERT_EQ(db->rollbackTransaction(), 0);
    RawDatabase raw(dir.file("book.ovlb"));
    EXPECT_EQ(raw.rows("select id from fragments"), std::vector<std::string>{"kept"});
    EXPECT_EQ(raw.rows("select id from fragment_properties"), std::vector<std::string>{"kept"});
}

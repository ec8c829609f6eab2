/*
 * Tests how a book database holds edits back in a branch, and how branches and explicit
 * transactions work together. The fixture opens a database in a temporary folder and drives it
 * through IDBStorage, while RawDatabase, a second connection, shows what is really committed or
 * holds a lock to make a commit fail. Most tests follow one pattern: note the main tables, edit,
 * then check that commit, drop or failure left exactly the expected rows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <sqlite3.h>

#include "LocalDBStorage.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace notestorage_test;

namespace {

class BranchTest : public testing::Test {
protected:
    void SetUp() override { open(); }

    // The busy tests below hold a lock on this thread: a short wait keeps them quick.
    void open()
    {
        DBStorageConfig config;
        config.setBusyTimeout(100);
        open(config);
    }
    void open(const DBStorageConfig &config)
    {
        // The old storage goes first, so a reopened one has to find its state in the file instead
        // of sharing a live connection.
        db.reset();
        ASSERT_EQ(openLocalDBStorage(db, path(), "book", config), 0);
    }
    std::string path() const { return dir.file("book.ovlb"); }

    // Asks the storage, and fails the test if the question itself gives an error.
    bool branch()
    {
        bool flag = false;
        EXPECT_EQ(db->hasBranch(flag), 0);
        return flag;
    }
    bool pending()
    {
        bool flag = false;
        EXPECT_EQ(db->hasPendingChanges(flag), 0);
        return flag;
    }
    // The committed rows as another connection sees them: fragments as "f|id|type|payload", then
    // properties as "p|id|key|value". The branch tables are left out on purpose, so comparing two
    // results shows whether a branch leaked into the main tables.
    std::vector<std::string> mainState()
    {
        RawDatabase raw(path());
        std::vector<std::string> rows = raw.rows("select 'f', id, payload_type, payload_value from fragments");
        for (const std::string &row : raw.rows("select 'p', id, key, value from fragment_properties"))
            rows.push_back(row);
        return rows;
    }
    // The call's result while another connection holds a read transaction that has seen
    // the given number of committed fragments.
    int whileReading(const char *fragmentCount, const std::function<int()> &call)
    {
        RawDatabase reader(path());
        // A plain "begin" takes no lock yet. The count below does, and it also proves that the
        // reader sees the expected state before the call runs.
        EXPECT_EQ(reader.exec("begin"), SQLITE_OK);
        EXPECT_EQ(reader.rows("select count(*) from fragments"), (std::vector<std::string>{fragmentCount}));
        // The call runs on the thread that holds the lock, so the lock cannot go away during the
        // wait; the call has to give up when the busy timeout ends.
        int rc = call();
        EXPECT_EQ(reader.exec("commit"), SQLITE_OK);
        return rc;
    }
    std::string bytes(const char *id)
    {
        SharedPtr<IFragment> fragment;
        int rc = db->getFragment(id, fragment);
        // A failed read becomes its result code in angle brackets. "<3>" is what these tests
        // expect for an id without a committed fragment.
        return rc ? "<" + std::to_string(rc) + ">" : bytesOf(fragment);
    }

    // Declared before db, so it is destroyed after it: the database is closed before its folder
    // goes.
    storage_test::TempDir dir;
    SharedPtr<IDBStorage> db;
};

}  // namespace

TEST_F(BranchTest, BranchLifecycleResults)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    EXPECT_FALSE(branch());
    EXPECT_FALSE(pending());
    // Committing needs a branch, while dropping one that does not exist succeeds.
    EXPECT_EQ(db->commitBranch(), kDBNoBranch);
    EXPECT_EQ(db->dropBranch(), 0);

    // Captured from here on, so the lines come from createBranch alone.
    quorsdk_test::LogCapture log;
    EXPECT_EQ(db->createBranch(), 0);
    std::vector<std::string> lines = log.taken();
    bool temp = false, tempProperties = false;
    for (const std::string &line : lines) {
        // rfind with position 0 matches at the start of the line and nowhere else.
        if (line.rfind("INFO::gSqlCreateTempFragmentTableQuery :- create table tmp_fragments(", 0) == 0) temp = true;
        if (line.rfind("INFO::gSqlCreateTempFragmentPropertiesTableQuery :- create table tmp_fragment_properties(", 0) ==
            0)
            tempProperties = true;
    }
    EXPECT_TRUE(temp && tempProperties);

    EXPECT_TRUE(branch());
    EXPECT_FALSE(pending());
    // The refused second creation must leave the first branch usable.
    EXPECT_EQ(db->createBranch(), kDBBranchExists);
    EXPECT_TRUE(branch());

    // An empty branch commits without changing a row and goes away.
    std::vector<std::string> before = mainState();
    EXPECT_EQ(db->commitBranch(), 0);
    EXPECT_FALSE(branch());
    EXPECT_EQ(mainState(), before);
    RawDatabase raw(path());
    EXPECT_FALSE(raw.hasTable("tmp_fragments"));
    EXPECT_FALSE(raw.hasTable("tmp_fragment_properties"));
}

TEST_F(BranchTest, WritesWaitInTheBranchUntilCommit)
{
    // The values are chosen to tell links from look-alikes: e links to a, a links to c, and d
    // holds the text "c" under a key that is not "child".
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old", {{"child", "c"}, {"element_type", "section"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("c", "gone", {{"child", "d"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("d", "kept", {{"element_type", "c"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("e", "untouched", {{"child", "a"}})), 0);
    std::vector<std::string> before = mainState();

    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "b"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("n", "written then deleted")), 0);
    // The deletion takes the place of the pending write, so the commit has nothing to add for n.
    ASSERT_EQ(db->deleteFragment("n"), 0);
    ASSERT_EQ(db->deleteFragment("c"), 0);
    EXPECT_TRUE(pending());
    EXPECT_EQ(mainState(), before);
    // Reads answer from the main tables even while a branch holds newer data.
    EXPECT_EQ(bytes("a"), "old");
    EXPECT_EQ(bytes("n"), "<3>");

    // At the merge a has mark 0 and one pending property: its two committed rows go and child=b
    // comes in. c has mark 1, so its fragment, its own rows and the links to it go. e's link to a
    // stays because a was written and not deleted.
    ASSERT_EQ(db->commitBranch(), 0);
    EXPECT_FALSE(branch());
    EXPECT_FALSE(pending());
    EXPECT_EQ(bytes("a"), "new");
    EXPECT_EQ(bytes("c"), "<3>");
    EXPECT_EQ(bytes("n"), "<3>");
    // a has exactly its new property rows; the rows of c and the child links to c are gone;
    // a value that equals c under another key is not a link and stays.
    EXPECT_EQ(mainState(), (std::vector<std::string>{"f|a|blob|new", "f|d|blob|kept", "f|e|blob|untouched",
                                                     "p|a|child|b", "p|d|element_type|c", "p|e|child|a"}));
    RawDatabase raw(path());
    EXPECT_FALSE(raw.hasTable("tmp_fragments"));
    EXPECT_FALSE(raw.hasTable("tmp_fragment_properties"));
}

TEST_F(BranchTest, BranchWriteWithoutPropertiesKeepsCommittedOnes)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "x"}})), 0);
    ASSERT_EQ(db->createBranch(), 0);
    // A write without properties leaves no row in tmp_fragment_properties and carries mark 0, so
    // the merge has no reason to clear child=x.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "2")), 0);
    ASSERT_EQ(db->commitBranch(), 0);
    EXPECT_EQ(mainState(), (std::vector<std::string>{"f|a|blob|2", "p|a|child|x"}));
}

TEST_F(BranchTest, PathPayloadsGoStraightToTheMainTables)
{
    ASSERT_EQ(db->createBranch(), 0);
    // A fragment whose payload is a path skips the branch: it can be read at once, does not count
    // as pending and survives the drop.
    ASSERT_EQ(db->putFragment(fragmentOf("img.png", "res\\img.png", {{"element_type", "bcRawMedia"}}, kPayloadPath)), 0);
    EXPECT_EQ(bytes("img.png"), "res\\img.png");
    EXPECT_FALSE(pending());
    ASSERT_EQ(db->dropBranch(), 0);
    EXPECT_EQ(bytes("img.png"), "res\\img.png");
}

TEST_F(BranchTest, DroppedBranchLosesItsChanges)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    std::vector<std::string> before = mainState();
    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "2", {{"child", "z"}})), 0);
    // A write and a deletion of the same id are both pending here; the drop must forget them
    // together.
    ASSERT_EQ(db->deleteFragment("a"), 0);
    ASSERT_EQ(db->dropBranch(), 0);
    EXPECT_FALSE(branch());
    EXPECT_EQ(mainState(), before);
}

TEST_F(BranchTest, BranchSurvivesReopening)
{
    // The branch tables are ordinary tables in the file, so they outlast the connection that made
    // them. The first reopening checks an empty branch, the second one with a pending write.
    ASSERT_EQ(db->createBranch(), 0);
    open();
    EXPECT_TRUE(branch());
    EXPECT_FALSE(pending());
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    open();
    EXPECT_TRUE(branch());
    EXPECT_TRUE(pending());
    ASSERT_EQ(db->commitBranch(), 0);
    EXPECT_EQ(bytes("a"), "1");
}

TEST_F(BranchTest, HalfMadeBranchIsDropped)
{
    {
        // Makes one of the two branch tables by hand. hasBranch looks for tmp_fragments and
        // therefore reports a branch, but the commit also needs tmp_fragment_properties and fails.
        RawDatabase raw(path());
        ASSERT_EQ(raw.exec("create table tmp_fragments(id varchar(100), payload_type varchar(10), payload_value blob, "
                           "deleted smallint, primary key (id))"),
                  SQLITE_OK);
    }
    EXPECT_TRUE(branch());
    EXPECT_NE(db->commitBranch(), 0);
    EXPECT_TRUE(branch());
    // Dropping uses "if exists" for both tables, so half a branch can be cleared away, and a
    // proper one can be made afterwards.
    EXPECT_EQ(db->dropBranch(), 0);
    EXPECT_FALSE(branch());
    EXPECT_EQ(db->createBranch(), 0);
}

TEST_F(BranchTest, FailedCommitKeepsTheBranchAndTheMainTables)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old", {{"child", "b"}})), 0);
    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "c"}})), 0);
    std::vector<std::string> before = mainState();
    // A reader holding its lock keeps the commit from finishing.
    EXPECT_EQ(whileReading("1", [&] { return db->commitBranch(); }), kDBBusy);
    EXPECT_TRUE(branch());
    EXPECT_TRUE(pending());
    EXPECT_EQ(mainState(), before);
    // No transaction was left open, and the commit goes through once the reader is gone.
    EXPECT_EQ(db->beginTransaction(), 0);
    EXPECT_EQ(db->rollbackTransaction(), 0);
    EXPECT_EQ(db->commitBranch(), 0);
    EXPECT_EQ(bytes("a"), "new");
    EXPECT_FALSE(branch());
}

TEST_F(BranchTest, CommitFailingMidwayChangesNothing)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old")), 0);
    ASSERT_EQ(db->createBranch(), 0);
    // The trigger below watches fragment_properties. In the branch the value goes to
    // tmp_fragment_properties, so it does no harm until the merge copies it.
    ASSERT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "poison"}})), 0);
    // The id x was never stored; its deletion is still recorded and gives the merge more than one
    // kind of work.
    ASSERT_EQ(db->deleteFragment("x"), 0);
    {
        RawDatabase raw(path());
        ASSERT_EQ(raw.exec("create trigger poison before insert on fragment_properties when new.value = 'poison' "
                           "begin select raise(abort, 'poisoned'); end"),
                  SQLITE_OK);
    }
    std::vector<std::string> before = mainState();
    // raise(abort) undoes the failing statement but leaves the transaction open, so unchanged main
    // tables show that commitBranch rolled back its earlier steps too. The trigger's
    // SQLITE_CONSTRAINT has no row in the error table and arrives as kDBFailure.
    EXPECT_EQ(db->commitBranch(), kDBFailure);
    EXPECT_EQ(mainState(), before);
    EXPECT_TRUE(branch());
    EXPECT_TRUE(pending());
}

TEST_F(BranchTest, StorageNameInsideABranchOnlyMarksFragmentsDeleted)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("b", "2", {{"element_type", "x"}})), 0);
    ASSERT_EQ(db->createBranch(), 0);
    // Exists in the branch alone, so deleting the book has to reach pending writes as well as
    // committed fragments.
    ASSERT_EQ(db->putFragment(fragmentOf("new", "3", {{"child", "a"}})), 0);
    std::vector<std::string> before = mainState();
    // "book" is the storage's own name, given in open(); deleting that id means deleting
    // everything.
    ASSERT_EQ(db->deleteFragment("book"), 0);
    EXPECT_EQ(mainState(), before);
    EXPECT_TRUE(pending());

    ASSERT_EQ(db->dropBranch(), 0);
    EXPECT_EQ(mainState(), before);

    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("new", "3", {{"child", "a"}})), 0);
    ASSERT_EQ(db->deleteFragment("book"), 0);
    ASSERT_EQ(db->commitBranch(), 0);
    // Nothing is left, not even the fragment that was written in the branch.
    EXPECT_TRUE(mainState().empty());
}

TEST_F(BranchTest, BeginWhileOpenRunsNothing)
{
    EXPECT_EQ(db->beginTransaction(), 0);
    quorsdk_test::LogCapture log;
    // The refusal happens before anything reaches the database, hence the empty log, and the first
    // transaction goes on: the write and commit below belong to it.
    EXPECT_EQ(db->beginTransaction(), kDBNotSupported);
    EXPECT_TRUE(log.taken().empty());
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    EXPECT_EQ(db->commitTransaction(), 0);
    EXPECT_EQ(bytes("a"), "1");
    EXPECT_EQ(db->commitTransaction(), kDBFailure);  // none is open

    EXPECT_EQ(db->beginTransaction(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("b", "1")), 0);
    EXPECT_EQ(db->rollbackTransaction(), 0);
    EXPECT_EQ(bytes("b"), "<3>");
}

// Inside a transaction the storage answers from what it knows of the branch tables; making
// or dropping the branch there changes the answer at once.
TEST_F(BranchTest, ATransactionSeesTheBranchItMakesAndDrops)
{
    ASSERT_EQ(db->beginTransaction(), 0);
    // Asked before the branch is made, so that an answer remembered from here would be wrong two
    // lines later.
    EXPECT_FALSE(branch());
    ASSERT_EQ(db->createBranch(), 0);
    EXPECT_TRUE(branch());
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    EXPECT_TRUE(pending());
    // The fragment a waits in the branch tables and goes with them. The next write, b, finds no
    // branch and lands in the main tables, so the commit keeps b alone.
    ASSERT_EQ(db->dropBranch(), 0);
    EXPECT_FALSE(branch());
    ASSERT_EQ(db->putFragment(fragmentOf("b", "1")), 0);
    ASSERT_EQ(db->commitTransaction(), 0);
    EXPECT_EQ(bytes("a"), "<3>");
    EXPECT_EQ(bytes("b"), "1");
    EXPECT_FALSE(branch());
}

// A transaction larger than SQLite's default page cache keeps its pages until the commit
// (the file does not grow before it), and the cache has its size back afterwards.
TEST_F(BranchTest, ATransactionWritesItsPagesAtTheCommit)
{
    // The cast to a reference throws if the storage is of another class, which fails the test.
    sqlite3 *connection = dynamic_cast<LocalDBStorage &>(*db).connection();
    // Reads a setting on the storage's own connection, because cache_size and temp_store belong to
    // a connection and a second one would show its own values. A failed read gives 0.
    auto pragma = [&](const char *name) {
        sqlite3_stmt *statement = nullptr;
        int value = 0;
        if (sqlite3_prepare_v2(connection, (std::string("PRAGMA ") + name).c_str(), -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    auto cacheSize = [&] { return pragma("cache_size"); };
    const int before = cacheSize();
    const int tempStore = pragma("temp_store");
    // The transaction is expected to switch to 2, which is memory; starting from 2 would prove
    // nothing.
    ASSERT_NE(tempStore, 2);
    const auto fileSize = [&] { return boost::filesystem::file_size(path()); };
    const auto empty = fileSize();
    // 1500 fragments of 3000 bytes make 4,500,000 bytes of payload, over twice SQLite's usual page
    // cache of about 2 MB, so without a larger cache pages would spill into the file early.
    const std::string payload(3000, 'x');
    // The first run ends with a commit and the second with a rollback: both ways out have to
    // restore the settings.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(db->beginTransaction(), 0);
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(db->putFragment(fragmentOf(std::to_string(run) + "-" + std::to_string(i), payload,
                                                 {{"child", "c" + std::to_string(i)}})),
                      0);
        // The first run starts from an empty book, so an unchanged size there means that no page
        // was written before the commit.
        EXPECT_EQ(fileSize(), run == 0 ? empty : fileSize());
        EXPECT_EQ(pragma("temp_store"), 2);  // the savepoints' sub-journals in memory
        const auto held = fileSize();
        if (run == 0) {
            ASSERT_EQ(db->commitTransaction(), 0);
            // The whole payload arrives with the commit.
            EXPECT_GT(fileSize(), held + 1500u * 3000u);
        } else {
            ASSERT_EQ(db->rollbackTransaction(), 0);
        }
        EXPECT_EQ(cacheSize(), before) << run;
        EXPECT_EQ(pragma("temp_store"), tempStore) << run;
    }
    EXPECT_EQ(bytes("0-1499"), payload);
    EXPECT_EQ(bytes("1-0"), "<3>");
}

TEST_F(BranchTest, BranchWorkInsideATransactionCommitsWithIt)
{
    ASSERT_EQ(db->beginTransaction(), 0);
    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1")), 0);
    // With a transaction already open the merge must not commit by itself. The rollback below then
    // undoes the write, the merge and even the creation of the branch tables, since SQLite treats
    // creating a table like other changes.
    ASSERT_EQ(db->commitBranch(), 0);
    EXPECT_EQ(db->rollbackTransaction(), 0);
    EXPECT_FALSE(branch());
    EXPECT_EQ(bytes("a"), "<3>");
}

TEST_F(BranchTest, FailedCommitTransactionIsRolledBack)
{
    ASSERT_EQ(db->beginTransaction(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "1", {{"child", "b"}})), 0);
    // SQLite leaves a transaction open when its commit is busy, so the storage has to roll it back
    // itself. The reader has seen 0 fragments because the write is not committed.
    EXPECT_EQ(whileReading("0", [&] { return db->commitTransaction(); }), kDBBusy);
    // The transaction is over: a new one can begin, and the failed edits are not there.
    EXPECT_EQ(db->beginTransaction(), 0);
    EXPECT_EQ(db->commitTransaction(), 0);
    EXPECT_EQ(bytes("a"), "<3>");
    EXPECT_TRUE(mainState().empty());
}

// A branch merged inside an explicit transaction whose commit fails comes back whole.
TEST_F(BranchTest, FailedCommitTransactionKeepsTheBranch)
{
    ASSERT_EQ(db->putFragment(fragmentOf("a", "old", {{"child", "c"}})), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("c", "gone")), 0);
    ASSERT_EQ(db->createBranch(), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("a", "new", {{"child", "b"}})), 0);
    ASSERT_EQ(db->deleteFragment("c"), 0);
    std::vector<std::string> before = mainState();

    ASSERT_EQ(db->beginTransaction(), 0);
    // Succeeds inside the transaction, and the branch tables are already dropped there; the failed
    // commit afterwards must bring them back with their rows.
    ASSERT_EQ(db->commitBranch(), 0);
    // The reader still counts a and c: the merge that deletes c is not committed.
    EXPECT_EQ(whileReading("2", [&] { return db->commitTransaction(); }), kDBBusy);
    EXPECT_TRUE(branch());
    EXPECT_TRUE(pending());
    EXPECT_EQ(mainState(), before);
    EXPECT_EQ(db->beginTransaction(), 0);  // the failed one was ended
    EXPECT_EQ(db->rollbackTransaction(), 0);

    // The same branch commits without new edits: a gets its new payload and link, and c is gone.
    ASSERT_EQ(db->commitBranch(), 0);
    EXPECT_EQ(mainState(), (std::vector<std::string>{"f|a|blob|new", "p|a|child|b"}));
    EXPECT_FALSE(branch());
}

// Another connection that reads for a moment delays a write; the write goes through once
// the read is over.
TEST_F(BranchTest, WritesWaitForAShortRead)
{
    // The fixture's timeout of 100 ms would run out during the 300 ms read below, so this test
    // takes the default one.
    open(DBStorageConfig());
    // The set-up runs before the reader takes its lock, so that only the write under test has to
    // wait. The name doubles as the id of the fragment written.
    const struct {
        const char *name;
        std::function<void()> setUp;
        std::function<int()> write;
    } cases[] = {
        {"put", [] {}, [&] { return db->putFragment(fragmentOf("put", "1")); }},
        {"commitTransaction",
         [&] {
             ASSERT_EQ(db->beginTransaction(), 0);
             ASSERT_EQ(db->putFragment(fragmentOf("commitTransaction", "1")), 0);
         },
         [&] { return db->commitTransaction(); }},
        {"commitBranch",
         [&] {
             ASSERT_EQ(db->createBranch(), 0);
             ASSERT_EQ(db->putFragment(fragmentOf("commitBranch", "1")), 0);
         },
         [&] { return db->commitBranch(); }},
    };
    for (const auto &c : cases) {
        c.setUp();
        // Tells the main thread that the read lock is held. Without it the write might finish
        // before the reader starts, and the test would pass without waiting at all.
        std::promise<void> reading;
        std::thread reader([&] {
            // The reader opens its connection inside its own thread and uses it nowhere else.
            RawDatabase raw(path());
            EXPECT_EQ(raw.exec("begin"), SQLITE_OK);
            // The select takes the lock; "begin" alone would not.
            raw.rows("select count(*) from fragments");
            reading.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(raw.exec("commit"), SQLITE_OK);
        });
        reading.get_future().wait();
        // Starts while the lock is held and returns 0 once the reader's commit has let it through.
        EXPECT_EQ(c.write(), 0) << c.name;
        reader.join();
        EXPECT_EQ(bytes(c.name), "1") << c.name;
        EXPECT_FALSE(branch()) << c.name;
    }
}

// The same edits give the same main tables whether they go through a branch or not.
TEST_F(BranchTest, BranchEditsEndLikeDirectOnes)
{
    // Takes the storage as an argument, so the same steps run on two separate books.
    typedef std::function<int(IDBStorage &)> Step;
    const Step deleteA = [](IDBStorage &s) { return s.deleteFragment("a"); };
    const Step deleteBook = [](IDBStorage &s) { return s.deleteFragment("book"); };
    const Step putBare = [](IDBStorage &s) { return s.putFragment(fragmentOf("a", "new")); };
    const Step putQ = [](IDBStorage &s) { return s.putFragment(fragmentOf("a", "q", {{"child", "q"}})); };
    const Step putR = [](IDBStorage &s) { return s.putFragment(fragmentOf("a", "r", {{"element_type", "r"}})); };
    const Step putBook = [](IDBStorage &s) { return s.putFragment(fragmentOf("book", "bk", {{"child", "a"}})); };
    // Every case starts with a linking to p and b linking to a. "Delete, bare put" loses child=p,
    // as a direct deletion would remove it, but b keeps its link because a exists again. Writing
    // the book's own id with properties empties the property table, so q survives when it is
    // written after that and not before. In the expected lists "f|book" comes before "f|b|"
    // because 'o' sorts below '|'.
    const struct {
        const char *name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    } cases[] = {
        {"delete, bare put", {deleteA, putBare}, {"f|a|blob|new", "f|b|blob|b", "p|b|child|a"}},
        {"put, delete, bare put", {putQ, deleteA, putBare}, {"f|a|blob|new", "f|b|blob|b", "p|b|child|a"}},
        {"delete, put with properties",
         {deleteA, putR},
         {"f|a|blob|r", "f|b|blob|b", "p|a|element_type|r", "p|b|child|a"}},
        {"whole book, bare put", {deleteBook, putBare}, {"f|a|blob|new"}},
        {"bare put", {putBare}, {"f|a|blob|new", "f|b|blob|b", "p|a|child|p", "p|b|child|a"}},
        {"put, the book's own id with properties",
         {putQ, putBook},
         {"f|a|blob|q", "f|book|blob|bk", "f|b|blob|b", "p|book|child|a"}},
        {"the book's own id with properties, put",
         {putBook, putQ},
         {"f|a|blob|q", "f|book|blob|bk", "f|b|blob|b", "p|a|child|q", "p|book|child|a"}},
    };
    for (const auto &c : cases) {
        // Index 0 holds the result of direct edits, index 1 that of the branch.
        std::vector<std::string> results[2];
        for (int branched = 0; branched < 2; ++branched) {
            // A new folder for each run, so neither run sees the other's rows.
            storage_test::TempDir own;
            SharedPtr<IDBStorage> book;
            ASSERT_EQ(openLocalDBStorage(book, own.file("book.ovlb"), "book", DBStorageConfig()), 0);
            ASSERT_EQ(book->putFragment(fragmentOf("a", "old", {{"child", "p"}})), 0);
            ASSERT_EQ(book->putFragment(fragmentOf("b", "b", {{"child", "a"}})), 0);
            if (branched) { ASSERT_EQ(book->createBranch(), 0); }
            for (const Step &step : c.steps) ASSERT_EQ(step(*book), 0) << c.name;
            if (branched) { ASSERT_EQ(book->commitBranch(), 0) << c.name; }
            // Closes the storage before its file is read, so nothing it still holds can block the
            // reading or hide rows.
            book.reset();
            RawDatabase raw(own.file("book.ovlb"));
            results[branched] = raw.rows("select 'f', id, payload_type, payload_value from fragments");
            for (const std::string &row : raw.rows("select 'p', id, key, value from fragment_properties"))
                results[branched].push_back(row);
            std::sort(results[branched].begin(), results[branched].end());
        }
        // Both runs are compared with the written list and not just with each other, so a mistake
        // they share would show.
        EXPECT_EQ(results[0], c.expected) << c.name << " without a branch";
        EXPECT_EQ(results[1], c.expected) << c.name << " in a branch";
    }
}

// The workspace over the real authoring model: a new project's book database in its
// temporary folder, and the book carried to the folder of the first save-as.
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "BookFactory.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"

using namespace tomecore;
using folimor_test::TempDir;
using quorsdk::SharedPtr;
namespace fs = boost::filesystem;

namespace {

// Each test makes a project with createWorkspace, edits its book through the digital book that
// getDigitalBook returns, and then checks the files on disk, the section names or the saved flag.
// The tests store the new project's folder in temp right after creation, because saveAs moves the
// project and getPath then no longer leads back to it. Saved projects go below dir. Where a test
// reopens a project, it first resets the workspace pointer, so that the second workspace is built
// from the saved files.
struct WorkspaceBookTest : ::testing::Test {
    TempDir dir{"workspacebook"};
    std::string temp;
    boost::shared_ptr<IBookFactory> books{new SilqBookFactory};

    // temp is still empty when a test stopped before storing the path. After a successful saveAs
    // the folder is already gone, and remove_all accepts a missing path without an error.
    ~WorkspaceBookTest() override
    {
        if (!temp.empty()) fs::remove_all(temp);
        quorsdk::BookFactory::terminate();
    }

    // Gives null after recording a failure when there is no book. EXPECT is used because the
    // ASSERT macros need a function returning void.
    static SharedPtr<silq::ISilqReadingOrder> order(const boost::shared_ptr<IWorkspace> &aWorkspace)
    {
        SharedPtr<silq::ISilqReadingOrder> out;
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
        EXPECT_TRUE(book);
        if (book) { EXPECT_EQ(silq::kError_Success, book->getReadingOrder(out, 0)); }
        return out;
    }

    // Section names in reading order (ids are given anew on every opening).
    static std::vector<std::string> sectionNames(const boost::shared_ptr<IWorkspace> &aWorkspace)
    {
        std::vector<std::string> out;
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
        SharedPtr<silq::ISilqReadingOrder> sections = order(aWorkspace);
        if (!book || !sections) return out;
        for (int32_t id : sections->getSectionIds()) {
            std::string name;
            EXPECT_EQ(silq::kError_Success, book->getSymbolName(id, name));
            out.push_back(name);
        }
        return out;
    }

    // A failed ASSERT leaves this helper alone and the calling test runs on, so callers check the
    // resulting names or flag themselves.
    static void addSections(const boost::shared_ptr<IWorkspace> &aWorkspace, int aCount)
    {
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
        SharedPtr<silq::ISilqObjectFactory> factory;
        ASSERT_EQ(silq::kError_Success, book->getObjectFactory(factory));
        SharedPtr<silq::ISilqReadingOrder> sections = order(aWorkspace);
        for (int i = 0; i < aCount; ++i) {
            SharedPtr<silq::ISilqSection> section;
            ASSERT_EQ(silq::kError_Success, factory->createSection(section, true));
            // Position -1 appends: the save-as test adds one section to three and expects the
            // first three names unchanged.
            ASSERT_EQ(silq::kError_Success, sections->addSection(section, -1));
        }
    }
};

}  // namespace

TEST_F(WorkspaceBookTest, NewProjectHasItsBookDatabaseAndNoManifestYet)
{
    boost::shared_ptr<IWorkspace> workspace;
    ASSERT_EQ(0, createWorkspace(workspace, books));
    temp = workspace->getPath();
    EXPECT_TRUE(workspace->isNew());
    EXPECT_TRUE(workspace->isValid());
    EXPECT_EQ(fs::temp_directory_path(), fs::path(temp).parent_path());
    EXPECT_TRUE(fs::is_regular_file(temp + "/resources/book.ovlb"));
    EXPECT_TRUE(fs::is_directory(temp + "/resources/.cache"));
    // exists is also false for an empty path, so this asks just that no manifest file is there.
    EXPECT_FALSE(fs::exists(workspace->getManifestPath()));
    // ASSERT ends the test here, before the next line dereferences the book.
    ASSERT_TRUE(getDigitalBook(workspace));
    EXPECT_TRUE(workspace->getBook()->isOpen());
    EXPECT_TRUE(order(workspace));
}

TEST_F(WorkspaceBookTest, FirstSaveAsCarriesTheBookToTheNamedFolder)
{
    boost::shared_ptr<IWorkspace> workspace;
    ASSERT_EQ(0, createWorkspace(workspace, books));
    temp = workspace->getPath();
    addSections(workspace, 3);
    const std::vector<std::string> names = sectionNames(workspace);
    // Without this count, two empty lists would compare equal after the move and prove nothing.
    ASSERT_EQ(3u, names.size());

    const std::string target = dir.file("Biology");
    // The one-argument form passes false for aReplaceConfirmed, so a target needing confirmation
    // would answer 16 instead of 0.
    ASSERT_EQ(0, workspace->saveAs(target));
    EXPECT_FALSE(fs::exists(temp));
    // The manifest is named after the folder: Biology gives Biology.tomeb.
    EXPECT_TRUE(fs::is_regular_file(target + "/Biology.tomeb"));
    EXPECT_TRUE(fs::is_regular_file(target + "/resources/book.ovlb"));
    EXPECT_EQ(names, sectionNames(workspace));

    // A later edit saved in place reaches the database in the new folder.
    addSections(workspace, 1);
    ASSERT_EQ(0, workspace->save());
    const std::vector<std::string> four = sectionNames(workspace);
    workspace.reset();

    boost::shared_ptr<IWorkspace> reopened;
    ASSERT_EQ(0, createWorkspace(reopened, target + "/Biology.tomeb", books));
    EXPECT_FALSE(reopened->isNew());
    EXPECT_EQ(four, sectionNames(reopened));
    // Three sections plus the later one make four; dropping the last must give the names from
    // before the move, in the same order.
    EXPECT_EQ(std::vector<std::string>(four.begin(), four.begin() + 3), names);
}

namespace {

// The authoring model's factory, noting for each storage it made whether its folder then
// held a database file.
struct WatchedBookFactory : SilqBookFactory {
    std::vector<bool> madeWithDatabase;
    int createStorage(const std::string &aFolder, const std::string &aName, int aType,
                      boost::shared_ptr<IBookStorage> &aStorage) override
    {
        const int rc = SilqBookFactory::createStorage(aFolder, aName, aType, aStorage);
        // Looked up after the base call, so a database which that call itself creates counts as
        // present. An entry is added even when rc is a failure.
        madeWithDatabase.push_back(fs::exists(fs::path(aFolder) / aName / "book.ovlb"));
        return rc;
    }
};

}  // namespace

// Save As copies the book's database into the new folder, which gets no empty database of
// its own first; a second Save As from a saved project does the same. Once the folder has
// its name the book goes on with the copied database there.
TEST_F(WorkspaceBookTest, SaveAsMakesNoDatabaseBeforeTheCopy)
{
    // Kept under its own type so the test can read madeWithDatabase while the workspace uses the
    // same object.
    auto watched = boost::make_shared<WatchedBookFactory>();
    boost::shared_ptr<IWorkspace> workspace;
    ASSERT_EQ(0, createWorkspace(workspace, watched));
    temp = workspace->getPath();
    addSections(workspace, 2);
    const std::vector<std::string> names = sectionNames(workspace);
    ASSERT_EQ(std::vector<bool>{true}, watched->madeWithDatabase);
    for (const char *folder : {"Biology", "Chemistry"}) {
        ASSERT_EQ(0, workspace->saveAs(dir.file(folder))) << folder;
        // Guards the index below: size() is unsigned, and subtracting 2 from a smaller size would
        // wrap around.
        ASSERT_LE(2u, watched->madeWithDatabase.size());
        // Each saveAs adds two entries, the first for a folder still without a database and the
        // second for one that has it. The list grows from {true} to {true, false, true} after
        // Biology.
        EXPECT_FALSE(watched->madeWithDatabase[watched->madeWithDatabase.size() - 2]) << folder;
        EXPECT_TRUE(watched->madeWithDatabase.back()) << folder;
        EXPECT_EQ(names, sectionNames(workspace)) << folder;
    }
    // One entry from creation and two from each of the two moves: 1 + 2 * 2 = 5.
    EXPECT_EQ(5u, watched->madeWithDatabase.size());
    workspace.reset();
    boost::shared_ptr<IWorkspace> reopened;
    // Opened with the plain factory, so the watched list gets no further entries.
    ASSERT_EQ(0, createWorkspace(reopened, dir.file("Chemistry/Chemistry.tomeb"), books));
    EXPECT_EQ(names, sectionNames(reopened));
}

TEST_F(WorkspaceBookTest, TheBookKnowsWhetherItHoldsUnsavedChanges)
{
    boost::shared_ptr<IWorkspace> workspace;
    ASSERT_EQ(0, createWorkspace(workspace, books));
    temp = workspace->getPath();
    ASSERT_EQ(0, workspace->saveAs(dir.file("Biology")));
    // The flag has to be true before the edit, or the false after it would not show that adding
    // sections caused it.
    EXPECT_TRUE(workspace->getBook()->isSaved());
    addSections(workspace, 2);
    EXPECT_FALSE(workspace->getBook()->isSaved());
    ASSERT_EQ(0, workspace->save());
    EXPECT_TRUE(workspace->getBook()->isSaved());
    workspace.reset();

    boost::shared_ptr<IWorkspace> reopened;
    ASSERT_EQ(0, createWorkspace(reopened, dir.file("Biology/Biology.tomeb"), books));
    // Opening a project must not itself count as a change.
    EXPECT_TRUE(reopened->getBook()->isSaved());
}

TEST_F(WorkspaceBookTest, ADamagedBookDatabaseIsNotOpened)
{
    boost::shared_ptr<IWorkspace> workspace;
    ASSERT_EQ(0, createWorkspace(workspace, books));
    temp = workspace->getPath();
    ASSERT_EQ(0, workspace->saveAs(dir.file("Biology")));
    workspace.reset();
    ASSERT_TRUE(TempDir::write(dir.file("Biology/resources/book.ovlb"), "not a database at all, just text"));
    boost::shared_ptr<IWorkspace> reopened;
    // aWorkspace is filled even when the answer is not 0, which is why the next lines can
    // dereference it.
    EXPECT_EQ(9, createWorkspace(reopened, dir.file("Biology/Biology.tomeb"), books));
    EXPECT_FALSE(reopened->isValid());
    EXPECT_FALSE(reopened->getBook());
    // The refused file keeps its bytes: a failed opening must not replace it with a fresh
    // database.
    EXPECT_EQ("not a database at all, just text", TempDir::read(dir.file("Biology/resources/book.ovlb")));
}

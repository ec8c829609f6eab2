/*
 * Runs projects through creating, opening, saving, moving and packaging on the real file system,
 * with a text file in place of the book database. The fixture passes a TextBookFactory to
 * createWorkspace; the workspace gets its storage and its TextBook from it, and the tests then
 * compare the book's text in memory with what reached the disk. Result fields in the factory and
 * the book make a chosen step fail, so that the workspace's own answer can be checked. The last
 * tests give files an old write time to tell abandoned leftovers of earlier writes from those
 * still in use.
 */
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppResult.h"
#include "FileSystemUtils.h"
#include "ManifestHandler.h"
#include "PathUtil.h"
#include "TestTempDir.h"
#include "Workspace.h"
#include "WriteLeftovers.h"

using namespace tomecore;
using folimor_test::TempDir;
namespace fs = boost::filesystem;

namespace {

// A stand-in for the authoring model: the storage is the book folder with its
// "book.ovlb"; the book's content is that file's text, carried along when it moves.
struct FolderStorage : IBookStorage {
    std::string file;
};

// The text lives in content and reaches the disk only through save or moveToStorage, so a test can
// change it and see which call writes it.
struct TextBook : IWorkspaceBook {
    boost::shared_ptr<FolderStorage> storage;
    std::string content;
    // A non-zero value is returned by save instead of writing anything.
    int saveResult = 0;
    // A non-zero value makes moveToStorage fail before it touches the storage, so the book stays
    // with its old file.
    int moveResult = 0;
    int saves = 0;
    bool unchanged = false;  // what isSaved answers
    std::function<void(const std::string &)> onMove;  // called with the new storage's file
    bool isOpen() override { return storage != nullptr; }
    bool isSaved() override { return unchanged; }
    int save(int) override
    {
        // Counted before the failure check, so failed saves count too.
        ++saves;
        if (saveResult != 0) return saveResult;
        return TempDir::write(storage->file, content) ? 0 : 36;
    }
    int moveToStorage(const boost::shared_ptr<IBookStorage> &aStorage) override
    {
        if (moveResult != 0) return moveResult;
        // The storage changes before onMove is called and the text is written after it, so the
        // callback sees the new path before this move has written to it.
        storage = boost::dynamic_pointer_cast<FolderStorage>(aStorage);
        if (onMove) onMove(storage->file);
        return TempDir::write(storage->file, content) ? 0 : 36;
    }
};

// Each workspace of a test shares one factory, so setting a result field affects whatever is
// created or opened from then on, until the field is set back.
struct TextBookFactory : IBookFactory {
    int storageResult = 0;
    int openResult = 0;
    int createStorage(const std::string &aFolder, const std::string &aName, int aType,
                      boost::shared_ptr<IBookStorage> &aStorage) override
    {
        // Types other than 1 and 2 are refused with the same code 26 that the tests use for a
        // storage failure.
        if (storageResult != 0 || (aType != 1 && aType != 2)) return 26;
        const fs::path folder = fs::path(aFolder) / aName;
        // Makes the parent folders as well and accepts folders that already exist, so the same
        // call serves new and reopened projects.
        fs::create_directories(folder);
        auto storage = boost::make_shared<FolderStorage>();
        storage->file = (folder / "book.ovlb").string();
        // Type 2 only receives a moved book.
        if (aType == 1 && !fs::exists(storage->file)) TempDir::write(storage->file, "");
        aStorage = storage;
        return 0;
    }
    int openDigitalBook(const boost::shared_ptr<IBookStorage> &aStorage,
                        boost::shared_ptr<IWorkspaceBook> &aBook) override
    {
        // On failure aBook is left as it was.
        if (openResult != 0) return openResult;
        auto book = boost::make_shared<TextBook>();
        book->storage = boost::dynamic_pointer_cast<FolderStorage>(aStorage);
        // The text is read from the disk at this point, so a reopened project shows what was
        // really saved and not what another workspace holds in memory.
        book->content = TempDir::read(book->storage->file);
        aBook = book;
        return 0;
    }
};

TextBook &textBook(const boost::shared_ptr<IWorkspace> &aWorkspace)
{
    return *boost::dynamic_pointer_cast<TextBook>(aWorkspace->getBook());
}

// Saved projects live below dir and vanish with it. New ones live in the system's temporary
// folder, so the fixture remembers them and removes those never saved.
struct WorkspaceTest : ::testing::Test {
    TempDir dir{"workspace"};
    boost::shared_ptr<TextBookFactory> books = boost::make_shared<TextBookFactory>();
    std::vector<boost::shared_ptr<IWorkspace>> made;

    // A new project with a book holding aContent.
    boost::shared_ptr<IWorkspace> newProject(const std::string &aContent = "sections A B C")
    {
        boost::shared_ptr<IWorkspace> workspace;
        EXPECT_EQ(0, createWorkspace(workspace, books));
        // Sets the text in memory only; book.ovlb stays empty until the project is saved. Without
        // a book the failed EXPECT above has already been recorded.
        if (workspace->getBook()) textBook(workspace).content = aContent;
        made.push_back(workspace);
        return workspace;
    }
    // A saved project in dir/aName.
    boost::shared_ptr<IWorkspace> savedProject(const std::string &aName, const std::string &aContent = "sections A B C")
    {
        boost::shared_ptr<IWorkspace> workspace = newProject(aContent);
        EXPECT_EQ(0, workspace->saveAs(dir.file(aName)));
        return workspace;
    }
    ~WorkspaceTest() override
    {
        // After a successful Save As isNew is false, and the project's folder is left to dir. This
        // works because destructor bodies run before the members are destroyed, so dir and the
        // workspaces are still there.
        for (const auto &w : made)
            if (w->isNew()) fs::remove_all(w->getPath());
    }
};

}  // namespace

TEST_F(WorkspaceTest, NewProjectLivesInATemporaryUuidFolder)
{
    boost::shared_ptr<IWorkspace> workspace = newProject();
    EXPECT_TRUE(workspace->isNew());
    EXPECT_TRUE(workspace->isValid());
    const fs::path folder = workspace->getPath();
    EXPECT_EQ(fs::temp_directory_path(), folder.parent_path());
    // The text form of a UUID has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(36u, workspace->getName().size());
    EXPECT_EQ(folder.filename().string(), workspace->getName());
    EXPECT_TRUE(fs::is_regular_file(folder / "resources" / "book.ovlb"));
    EXPECT_TRUE(fs::is_directory(folder / "resources" / ".cache"));
    EXPECT_EQ((folder / "book.tomeb").string(), workspace->getManifestPath());
    // The manifest's path is known from the start, but the file comes with the first save.
    EXPECT_FALSE(fs::exists(workspace->getManifestPath()));
    std::string cache;
    EXPECT_TRUE(workspace->getCacheFolder(cache));
    EXPECT_EQ((folder / "resources" / ".cache").string(), cache);
}

TEST_F(WorkspaceTest, FirstSaveAsMovesTheProjectAndRemovesTheTemporaryFolder)
{
    boost::shared_ptr<IWorkspace> workspace = newProject("sections A B C");
    // Noted beforehand, because getPath answers with the target once the project has moved.
    const std::string temp = workspace->getPath();
    const std::string target = dir.file("Biology");
    ASSERT_EQ(0, workspace->saveAs(target));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(workspace->isNew());
    EXPECT_TRUE(workspace->isValid());
    EXPECT_EQ(target, workspace->getPath());
    EXPECT_EQ("Biology", workspace->getName());
    EXPECT_EQ(target + "/Biology.tomeb", workspace->getManifestPath());
    EXPECT_TRUE(fs::is_regular_file(target + "/Biology.tomeb"));
    // The manifest takes the name of the project's folder, and the name it had in the temporary
    // folder is not kept beside it.
    EXPECT_FALSE(fs::exists(target + "/book.tomeb"));
    EXPECT_TRUE(fs::is_directory(target + "/resources/.cache"));

    boost::shared_ptr<IWorkspace> reopened;
    // Opening through a second workspace shows that the files alone are enough to restore the
    // project.
    ASSERT_EQ(0, createWorkspace(reopened, target + "/Biology.tomeb", books));
    EXPECT_FALSE(reopened->isNew());
    EXPECT_TRUE(reopened->isValid());
    EXPECT_EQ("sections A B C", textBook(reopened).content);
    EXPECT_EQ("Biology", reopened->getName());
}

TEST_F(WorkspaceTest, SaveRewritesOnlyTheLastModifiedTime)
{
    boost::shared_ptr<IWorkspace> workspace = savedProject("Biology");
    const std::string manifest = workspace->getManifestPath();
    std::string text = TempDir::read(manifest);
    // Puts in an entry the program does not know, to show that a save carries it along. It has to
    // go in before the offset below is taken, as it shifts the text behind it.
    text.insert(text.find("\"tool_data\""), "\"mine\" : 7,\n   ");
    const std::string marker = "\"last_modified_time\" : \"";
    const size_t at = text.find(marker) + marker.size();
    // The time has 20 characters: 11 for the date, a space and 8 for the clock. An old time of the
    // same length keeps the offsets in both texts equal.
    text.replace(at, 20, "2000-Jan-01 00:00:00");
    ASSERT_TRUE(TempDir::write(manifest, text));

    boost::shared_ptr<IWorkspace> reopened;
    ASSERT_EQ(0, createWorkspace(reopened, manifest, books));
    textBook(reopened).content = "sections A C";
    ASSERT_EQ(0, reopened->save());
    const std::string saved = TempDir::read(manifest);
    // What stands before and after those 20 characters has to match byte for byte, including the
    // inserted entry and the spacing.
    EXPECT_EQ(text.substr(0, at), saved.substr(0, at));
    EXPECT_NE("2000-Jan-01 00:00:00", saved.substr(at, 20));
    EXPECT_EQ(text.substr(at + 20), saved.substr(at + 20));
    EXPECT_EQ("sections A C", TempDir::read(dir.file("Biology/resources/book.ovlb")));
}

TEST_F(WorkspaceTest, OpenErrors)
{
    const std::string project = dir.file("Biology");
    // The project is written once and its manifest is then overwritten for each case, so the
    // folders stay the same from row to row.
    savedProject("Biology");
    const std::string manifest = project + "/Biology.tomeb";
    const std::string good = TempDir::read(manifest);
    // The cache folder gets cleared, so a cache_path that leads to the project folder, above it,
    // outside it or to the book's own folder must be turned down on opening. The row that removes
    // the database stands last, because the file is not put back for a later one.
    struct Case {
        const char *what;
        std::string manifestText;
        bool removeBook;
        int expected;
    } cases[] = {
        {"not JSON", "{", false, 14},
        {"JSON but not an object", "[1]", false, 14},
        {"no book_path", R"({"metadata":{},"tool_data":{"cache_path":"resources\\.cache"}})", false, 4},
        {"cache_path ..", R"({"metadata":{"book_path":"resources"},"tool_data":{"cache_path":".."}})", false, 14},
        {"cache_path .", R"({"metadata":{"book_path":"resources"},"tool_data":{"cache_path":"."}})", false, 14},
        {"cache_path empty", R"({"metadata":{"book_path":"resources"},"tool_data":{"cache_path":""}})", false, 14},
        {"cache_path absolute", R"({"metadata":{"book_path":"resources"},"tool_data":{"cache_path":"/tmp"}})", false, 14},
        {"cache holds the book", R"({"metadata":{"book_path":"resources"},"tool_data":{"cache_path":"resources"}})", false, 14},
        {"no book database", good, true, 17},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TempDir::write(manifest, c.manifestText));
        if (c.removeBook) fs::remove(project + "/resources/book.ovlb");
        boost::shared_ptr<IWorkspace> workspace;
        EXPECT_EQ(c.expected, createWorkspace(workspace, manifest, books)) << c.what;
        // A failed open still hands out a workspace object, and the calls below show that it
        // refuses to work: save and saveAs answer 1, exportPackage 2, and the cache calls false.
        ASSERT_TRUE(workspace) << c.what;
        EXPECT_FALSE(workspace->isValid()) << c.what;
        // Nothing was removed.
        EXPECT_TRUE(fs::is_directory(project + "/resources/.cache")) << c.what;
        EXPECT_EQ(c.removeBook, !fs::exists(project + "/resources/book.ovlb")) << c.what;
        EXPECT_EQ(1, workspace->save());
        EXPECT_EQ(1, workspace->saveAs(dir.file("Other")));
        EXPECT_EQ(2, workspace->exportPackage(dir.file("x.ovb")));
        std::string out;
        EXPECT_FALSE(workspace->getCacheFolder(out));
        EXPECT_FALSE(workspace->clearCache());
    }
    boost::shared_ptr<IWorkspace> workspace;
    EXPECT_EQ(14, createWorkspace(workspace, dir.file("missing/Biology.tomeb"), books));
}

// The project folder is found to be no folder only when it changes under the workspace.
TEST_F(WorkspaceTest, ProjectPathThatIsNotAFolder)
{
    // Opens the protected path and its check to the test, which can then swap the folder under a
    // workspace that has already been opened.
    struct Probe : Workspace {
        using Workspace::Workspace;
        int resolveAt(const std::string &aFolder)
        {
            fPath = aFolder;
            return resolvePaths();
        }
    };
    savedProject("Biology");
    Probe probe(dir.file("Biology/Biology.tomeb"), books);
    // Has to succeed first, so that the codes below come from the swapped folder alone.
    ASSERT_EQ(0, probe.initialize());
    TempDir::write(dir.file("file"), "x");
    // An existing path that is a plain file and a path that does not exist get different codes.
    EXPECT_EQ(18, probe.resolveAt(dir.file("file")));
    EXPECT_EQ(tomeutils::kAppNotFound, probe.resolveAt(dir.file("missing")));
}

TEST_F(WorkspaceTest, ProjectOpenedFromOtherStoredFolders)
{
    const std::string project = dir.file("Physics");
    // Built by hand instead of with saveAs, so that the book and the cache lie in other folders
    // than those the program chooses itself.
    fs::create_directories(project + "/books/main");
    TempDir::write(project + "/books/main/book.ovlb", "sections X");
    TempDir::write(project + "/Physics.tomeb",
                   R"({"metadata":{"book_path":"books\\main"},"tool_data":{"cache_path":"thumbs"}})");
    boost::shared_ptr<IWorkspace> workspace;
    // The JSON text \"books\\\\main\" stands for books\main. The manifest separates folders with
    // backslashes, and opening turns them into the path books/main.
    ASSERT_EQ(0, createWorkspace(workspace, project + "/Physics.tomeb", books));
    EXPECT_EQ("sections X", textBook(workspace).content);
    std::string cache;
    ASSERT_TRUE(workspace->getCacheFolder(cache));
    EXPECT_EQ(project + "/thumbs", cache);
    // Nothing above made this folder, so opening the project created it.
    EXPECT_TRUE(fs::is_directory(cache));
}

TEST_F(WorkspaceTest, SaveAsOntoItsOwnFolderIsAPlainSave)
{
    boost::shared_ptr<IWorkspace> workspace = savedProject("Biology");
    TempDir::write(dir.file("Biology/resources/.cache/1.png"), "thumb");
    TempDir::write(dir.file("Biology/mine.txt"), "mine");
    textBook(workspace).content = "sections B";
    EXPECT_EQ(0, workspace->saveAs(dir.file("Biology")));
    // The detour through \"..\" names the same folder, so paths have to be compared resolved and
    // not as text. A replacement, which the flag would allow, would have deleted mine.txt.
    EXPECT_EQ(0, workspace->saveAs(dir.file("Biology/../Biology"), true));
    // The cache survives here, unlike in a Save As to another folder, which removes it from the
    // old project.
    EXPECT_EQ("thumb", TempDir::read(dir.file("Biology/resources/.cache/1.png")));
    EXPECT_EQ("mine", TempDir::read(dir.file("Biology/mine.txt")));
    EXPECT_EQ("sections B", TempDir::read(dir.file("Biology/resources/book.ovlb")));
}

// Save As of a saved project whose book has no unsaved changes takes the copied database as
// it is; with changes, or from a new project, the book is written into the copy.
TEST_F(WorkspaceTest, SaveAsWritesTheBookOnlyWithChanges)
{
    // The \"New\" row also answers that nothing has changed and is saved all the same, so a new
    // project does not rely on that answer.
    const struct {
        const char *name;
        bool fresh;
        bool unchanged;
        int saves;
    } cases[] = {{"New", true, true, 1}, {"Changed", false, false, 1}, {"Unchanged", false, true, 0}};
    for (const auto &c : cases) {
        boost::shared_ptr<IWorkspace> workspace = c.fresh ? newProject("A") : savedProject(std::string("From") + c.name, "A");
        TextBook &book = textBook(workspace);
        // savedProject has already gone through one Save As, so the count starts afresh here.
        book.saves = 0;
        book.unchanged = c.unchanged;
        ASSERT_EQ(0, workspace->saveAs(dir.file(c.name))) << c.name;
        EXPECT_EQ(c.saves, book.saves) << c.name;
        EXPECT_EQ("A", TempDir::read(dir.file(std::string(c.name) + "/resources/book.ovlb"))) << c.name;
        EXPECT_TRUE(fs::is_regular_file(dir.file(std::string(c.name) + "/" + c.name + ".tomeb"))) << c.name;
    }
}

// Save As of a saved project takes the old project's cache away, and only that, by the time
// it answers, also when the copy failed; the new project starts with an empty cache, and a
// failed copy makes no new project.
TEST_F(WorkspaceTest, SaveAsRemovesTheOldCacheBeforeItAnswers)
{
    // The second turn lets the book's move fail with 36, which saveAs reports as 1. The number is
    // part of the folder names, so the two turns do not meet.
    for (const int moveResult : {0, 36}) {
        const std::string old = "Old" + std::to_string(moveResult), copy = "Copy" + std::to_string(moveResult);
        boost::shared_ptr<IWorkspace> workspace = savedProject(old);
        TempDir::write(dir.file(old + "/resources/.cache/1.png"), "thumb");
        TempDir::write(dir.file(old + "/mine.txt"), "mine");
        textBook(workspace).moveResult = moveResult;
        EXPECT_EQ(moveResult ? 1 : 0, workspace->saveAs(dir.file(copy))) << moveResult;
        // Checked straight after the call without waiting, so the removal must not be left to work
        // that finishes later.
        EXPECT_FALSE(fs::exists(dir.file(old + "/resources/.cache"))) << moveResult;
        EXPECT_EQ("mine", TempDir::read(dir.file(old + "/mine.txt"))) << moveResult;
        EXPECT_TRUE(fs::is_regular_file(dir.file(old + "/" + old + ".tomeb"))) << moveResult;
        if (moveResult != 0) {
            EXPECT_FALSE(fs::exists(dir.file(copy))) << moveResult;
            continue;
        }
        EXPECT_TRUE(fs::is_directory(dir.file(copy + "/resources/.cache"))) << moveResult;
        // The old 1.png is not taken along.
        EXPECT_TRUE(fs::is_empty(dir.file(copy + "/resources/.cache"))) << moveResult;
    }
}

// The manifest written beside its place while the book is copied takes its name only after
// a successful copy; a failed Save As leaves no file of it, in the new folder or beside it.
TEST_F(WorkspaceTest, SaveAsLeavesNoManifestWrittenBesideItsPlace)
{
    for (const int moveResult : {0, 36}) {
        const std::string copy = "Beside" + std::to_string(moveResult);
        boost::shared_ptr<IWorkspace> workspace = savedProject("From" + copy);
        textBook(workspace).moveResult = moveResult;
        EXPECT_EQ(moveResult ? 1 : 0, workspace->saveAs(dir.file(copy))) << moveResult;
        std::vector<std::string> names;
        // The target exists exactly when the copy succeeded; iterating over a missing folder would
        // throw, hence the test below.
        EXPECT_EQ(moveResult == 0, fs::exists(dir.file(copy))) << moveResult;
        if (fs::exists(dir.file(copy)))
            for (auto &e : fs::directory_iterator(dir.file(copy))) names.push_back(e.path().filename().string());
        // The parent folder is searched as well, because the staged files are written beside the
        // target and not in it.
        for (auto &e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        for (const std::string &name : names) EXPECT_EQ(std::string::npos, name.find(".tmp-")) << name;
        if (moveResult == 0) {
            boost::shared_ptr<IWorkspace> reopened;
            EXPECT_EQ(0, createWorkspace(reopened, dir.file(copy + "/" + copy + ".tomeb"), books)) << moveResult;
        }
    }
}

// Save As puts the project folder's entries and the folder's own name on the disk.
TEST_F(WorkspaceTest, SaveAsSyncsTheProjectFolderAndItsParent)
{
    boost::shared_ptr<IWorkspace> workspace = newProject();
    // The counter runs on through the whole process, so only the difference over one Save As means
    // anything.
    const long before = quorsdk::FileSystemUtils::folderSyncs();
    ASSERT_EQ(0, workspace->saveAs(dir.file("Biology")));
    // One sync for the project folder's entries and one for its parent, which holds the folder's
    // name.
    EXPECT_EQ(2, quorsdk::FileSystemUtils::folderSyncs() - before);
}

TEST_F(WorkspaceTest, SaveAsTargetsThatAreRefused)
{
    boost::shared_ptr<IWorkspace> saved = savedProject("Biology");
    // The new project's temporary folder below a private one, which a faulty save-as may
    // remove safely.
    const std::string temp = dir.file("tmp");
    fs::create_directories(temp);
    const char *oldTemp = std::getenv("TMPDIR");
    // Copied into a string, because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string keptTemp = oldTemp ? oldTemp : "";
    // The temporary folder is looked up through TMPDIR, so the new project below lands in dir/tmp.
    // The variable is put back at once, or unset if there was none, so that later tests are not
    // affected.
    setenv("TMPDIR", temp.c_str(), 1);
    boost::shared_ptr<IWorkspace> fresh = newProject();
    if (oldTemp) setenv("TMPDIR", keptTemp.c_str(), 1); else unsetenv("TMPDIR");
    // Stops the test if the project is somewhere else, because the last rows use temp as the
    // folder that holds it.
    ASSERT_EQ(temp, fs::path(fresh->getPath()).parent_path().string());
    fs::create_directories(dir.file("Documents/letters"));
    TempDir::write(dir.file("Documents/letters/a.txt"), "dear");
    TempDir::write(dir.file("plain-file"), "keep");
    fs::create_symlink(dir.file("Biology"), dir.file("link-to-project"));
    // Each row is confirmed, so the refusal comes from the target itself and not from a missing
    // answer to the question about replacing.
    struct Case {
        boost::shared_ptr<IWorkspace> workspace;
        std::string target;
        bool confirmed;
    } cases[] = {
        {saved, dir.file("Documents"), true},                 // not a project of this tool
        {saved, dir.file("plain-file"), true},                // a file
        {saved, dir.file("Biology/resources"), true},         // inside the project
        {saved, dir.file("Biology/resources/.cache/x"), true},
        {saved, dir.path(), true},                            // holds the project
        {saved, dir.file("link-to-project/sub"), true},       // inside, through a link
        {fresh, fresh->getPath() + "/inner", true},           // inside the temporary folder
        {fresh, temp, true},                                  // holds it
    };
    for (const Case &c : cases) {
        const std::string path = c.workspace->getPath();
        EXPECT_EQ(2, c.workspace->saveAs(c.target, c.confirmed)) << c.target;
        // A refused target leaves the workspace where it was, which the next row with the same
        // workspace depends on.
        EXPECT_EQ(path, c.workspace->getPath());
    }
    EXPECT_EQ("dear", TempDir::read(dir.file("Documents/letters/a.txt")));
    EXPECT_EQ("keep", TempDir::read(dir.file("plain-file")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("Biology/resources/book.ovlb")));
    // The old cache is removed only by a Save As that gets past these checks; a refused one leaves
    // it alone.
    EXPECT_TRUE(fs::is_directory(dir.file("Biology/resources/.cache")));
    EXPECT_TRUE(fs::is_directory(fresh->getPath() + "/resources/.cache"));
    EXPECT_TRUE(fresh->isNew());
}

TEST_F(WorkspaceTest, AnotherProjectIsReplacedOnlyWhenConfirmed)
{
    savedProject("Chemistry", "old chemistry");
    TempDir::write(dir.file("Chemistry/notes.txt"), "old notes");
    boost::shared_ptr<IWorkspace> workspace = newProject("new chemistry");
    const std::string temp = workspace->getPath();
    // Without confirmation the answer is a code of its own, different from the 2 for refused
    // targets, and neither project has changed, so the call can be repeated with the flag set.
    EXPECT_EQ(tomeutils::kAppTargetExists, workspace->saveAs(dir.file("Chemistry")));
    EXPECT_EQ("old notes", TempDir::read(dir.file("Chemistry/notes.txt")));
    EXPECT_TRUE(workspace->isNew());
    EXPECT_TRUE(fs::exists(temp));

    ASSERT_EQ(0, workspace->saveAs(dir.file("Chemistry"), true));
    // The old project is replaced as a whole and not merged, so a file the new one does not have
    // is gone.
    EXPECT_FALSE(fs::exists(dir.file("Chemistry/notes.txt")));
    EXPECT_EQ("new chemistry", TempDir::read(dir.file("Chemistry/resources/book.ovlb")));
    EXPECT_FALSE(fs::exists(temp));

    // An empty folder is taken without asking.
    fs::create_directories(dir.file("Empty"));
    EXPECT_EQ(0, workspace->saveAs(dir.file("Empty")));
    EXPECT_EQ(dir.file("Empty/Empty.tomeb"), workspace->getManifestPath());
    // Save-as of a saved project leaves the old folder, without its cache.
    EXPECT_TRUE(fs::is_regular_file(dir.file("Chemistry/Chemistry.tomeb")));
    EXPECT_FALSE(fs::exists(dir.file("Chemistry/resources/.cache")));
    // Cuts out the key and the start of what follows, which is enough to compare the creation
    // times of two manifests. Save As carries that time over instead of setting a new one.
    const auto createdOn = [](const std::string &text) { return text.substr(text.find("\"created_on\""), 40); };
    EXPECT_EQ(createdOn(TempDir::read(dir.file("Chemistry/Chemistry.tomeb"))),
              createdOn(TempDir::read(dir.file("Empty/Empty.tomeb"))));
}

TEST_F(WorkspaceTest, SaveAsFailures)
{
    boost::shared_ptr<IWorkspace> workspace = savedProject("Biology");
    // The target's parent folder has to exist; it is not created on the way.
    EXPECT_EQ(8, workspace->saveAs(dir.file("missing/Biology2")));
    // A relative target is turned down with its own code, before it could depend on the current
    // folder.
    EXPECT_EQ(tomeutils::kAppEmptyResult, workspace->saveAs("Biology2"));
    textBook(workspace).moveResult = 36;
    EXPECT_EQ(1, workspace->saveAs(dir.file("Moved")));
    EXPECT_EQ(dir.file("Moved"), workspace->getPath());
    textBook(workspace).moveResult = 0;
    textBook(workspace).saveResult = 36;
    // The book's own code 36 does not reach the caller; the workspace answers 1.
    EXPECT_EQ(1, workspace->save());
}

TEST_F(WorkspaceTest, BookFailuresWhenOpening)
{
    boost::shared_ptr<IWorkspace> workspace;
    // The code 26 gives 9 when the storage cannot be created, but 21 in the first row below, where
    // opening the book fails with it. The step that failed matters as well as the code.
    books->storageResult = 26;
    EXPECT_EQ(9, createWorkspace(workspace, books));
    // These workspaces are not made through newProject, so the destructor does not know them and
    // each temporary folder has to be removed here.
    fs::remove_all(workspace->getPath());
    books->storageResult = 0;
    struct Case {
        int silq;
        int expected;
    } cases[] = {{26, 21}, {29, 9}, {30, 9}, {36, 1}};
    for (const Case &c : cases) {
        books->openResult = c.silq;
        EXPECT_EQ(c.expected, createWorkspace(workspace, books)) << c.silq;
        EXPECT_FALSE(workspace->isValid());
        fs::remove_all(workspace->getPath());
    }
    // A missing factory is answered with a code like the failed storage and does not crash.
    EXPECT_EQ(9, createWorkspace(workspace, boost::shared_ptr<IBookFactory>()));
    fs::remove_all(workspace->getPath());
}

TEST_F(WorkspaceTest, CacheFiles)
{
    boost::shared_ptr<IWorkspace> workspace = newProject();
    std::string cache, path, name = "12.png";
    ASSERT_TRUE(workspace->getCacheFolder(cache));
    // The name goes in and comes out again: a free name is kept, while a taken one is replaced by
    // another with the same extension, as the second call shows.
    ASSERT_TRUE(workspace->createCacheFile(path, name));
    EXPECT_EQ(cache + "/12.png", path);
    std::string second = "12.png";
    ASSERT_TRUE(workspace->createCacheFile(path, second));
    EXPECT_NE("12.png", second);
    EXPECT_EQ(".png", fs::path(second).extension().string());
    // Names with a path in them are refused. The loop variable is a copy because the call may
    // write to it.
    for (std::string name : {"../escape.png", "..", "sub/x.png"}) EXPECT_FALSE(workspace->createCacheFile(path, name));
    // The folder above .cache, where \"../escape.png\" would have gone.
    EXPECT_FALSE(fs::exists(workspace->getPath() + "/resources/escape.png"));
    EXPECT_TRUE(workspace->clearCache());
    // Clearing empties the folder but keeps it, so cache files can be created again at once.
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::is_regular_file(workspace->getPath() + "/resources/book.ovlb"));
}

TEST_F(WorkspaceTest, PathLengthLimits)
{
    boost::shared_ptr<IWorkspace> workspace = newProject();
    // Builds a path of exactly length characters: two slashes, a filler and the name. For 187 and
    // 5 the filler is 180 long, and 1 + 180 + 1 + 5 is 187.
    const auto folderOf = [](size_t length, size_t nameLength) {
        std::string name(nameLength, 'n');
        return "/" + std::string(length - nameLength - 2, 'p') + "/" + name;
    };
    EXPECT_EQ(0, workspace->checkPathLength(folderOf(187, 5)));
    EXPECT_EQ(26, workspace->checkPathLength(folderOf(188, 5)));
    // A name of 60 characters: the manifest name of 66 sets the limit.
    EXPECT_EQ(0, workspace->checkPathLength(folderOf(181, 60)));
    // With 181 characters for the folder, a slash and 66 for the manifest name the sum is 248, and
    // 182 would make it 249. The manifest of the five-letter name has only 11 characters and does
    // not decide, so that folder may be 187 long.
    EXPECT_EQ(26, workspace->checkPathLength(folderOf(182, 60)));
    // Characters, not bytes: 187 characters of two bytes each.
    std::string wide = "/";
    for (int i = 0; i < 180; ++i) wide += "\xC3\xA9";
    // A slash, 180 two-byte letters and the 6 characters of \"/nnnnn\" are 187 characters but 367
    // bytes. One more letter makes 188, the first length refused.
    EXPECT_EQ(0, workspace->checkPathLength(wide + "/nnnnn"));
    EXPECT_EQ(26, workspace->checkPathLength(wide + "\xC3\xA9/nnnnn"));
    EXPECT_EQ(1, workspace->checkPathLength(""));
}

TEST_F(WorkspaceTest, PackageOfTheProject)
{
    boost::shared_ptr<IWorkspace> unsaved;
    // The manifest does not exist, so this workspace is not valid and its export is refused.
    EXPECT_EQ(14, createWorkspace(unsaved, dir.file("none.tomeb"), books));
    EXPECT_EQ(2, unsaved->exportPackage(dir.file("a.ovb")));

    boost::shared_ptr<IWorkspace> workspace = savedProject("Biology");
    TempDir::write(dir.file("Biology/resources/.cache/1.png"), "thumb");
    EXPECT_EQ(2, workspace->exportPackage(""));
    EXPECT_EQ(2, workspace->exportPackage(dir.file("missing/a.ovb")));
    // The refused export did not create the missing folder.
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    ASSERT_EQ(0, workspace->exportPackage(dir.file("Biology.ovb")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("Biology.ovb")));
    // The export also lists the packaged files in the project's manifest. After the C++ escapes
    // the text searched for is resources\\\\book.ovlb, which is JSON for a single backslash.
    EXPECT_NE(std::string::npos,
              TempDir::read(workspace->getManifestPath()).find("\"resources\\\\book.ovlb\" : \""));
}

namespace {

// Lower case on purpose: the same UUID in capitals is one of the names that must stay.
const char *const kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Makes the file or folder, and everything in it, look written an hour ago.
void age(const std::string &aPath)
{
    // An hour is far beyond the minute that leftovers are given, so a slow test run makes no
    // difference.
    const std::time_t then = std::time(nullptr) - 3600;
    boost::system::error_code ec;
    if (fs::is_directory(aPath))
        for (fs::recursive_directory_iterator it(aPath, ec), end; !ec && it != end; it.increment(ec))
            if (!fs::is_symlink(it->path())) fs::last_write_time(it->path(), then, ec);
    // Setting the time follows links, which is why links inside are skipped above: the change
    // would hit the files they point to.
    fs::last_write_time(aPath, then, ec);
}

}  // namespace

// Only the names the project's writes use, with a UUID, a regular file or a folder, in which
// nothing was written for a minute, are removed; another program's files stay.
TEST(WriteLeftovers, OnlyTheProgramsOwnNamesLeftAloneForAMinuteGo)
{
    TempDir dir{"leftovers"};
    const std::string uuid = kUuid;
    // The name alone does not decide: removed is true only for rows that are also old. The names
    // that stay differ in one point each, such as a further extension, no UUID, one in capitals or
    // nothing in front of it.
    struct Case {
        std::string name;
        bool folder;
        bool old;
        bool removed;
    } const cases[] = {
        {"Biology.ovb." + uuid + ".part", false, true, true},
        {"Biology.ovb." + uuid + ".tomeb", false, true, true},
        {"Biology.tomeb.tmp-" + uuid, false, true, true},
        {"Biology.tmp-" + uuid, true, true, true},
        {"Biology.ovb." + uuid + ".part.x", false, true, false},
        {"x.part", false, true, false},
        {"x.tomeb", false, true, false},
        {"notes.tmp-1234", false, true, false},
        {"Biology.ovb.0F8FAD5B-D9CB-469F-A165-70867728950E.part", false, true, false},
        {"." + uuid + ".part", false, true, false},
        {"Fresh.ovb." + uuid + ".part", false, false, false},
        {"Fresh.tmp-" + uuid, true, false, false},
    };
    for (const Case &c : cases) {
        if (c.folder) {
            fs::create_directories(dir.file(c.name + "/resources"));
            TempDir::write(dir.file(c.name + "/resources/book.ovlb"), "book");
        } else {
            TempDir::write(dir.file(c.name), "bytes");
        }
        // Comes after the writing, because creating an entry sets its folder's time to now.
        if (c.old) age(dir.file(c.name));
    }
    // A staged folder written in a moment ago deep inside stays.
    fs::create_directories(dir.file("Busy.tmp-" + uuid + "/resources"));
    age(dir.file("Busy.tmp-" + uuid));
    // Written after the ageing, so the outer folder still looks an hour old and only what lies
    // inside is new. Looking at the outer folder's time alone would remove work in progress.
    TempDir::write(dir.file("Busy.tmp-" + uuid + "/resources/book.ovlb"), "being written");
    // A link under such a name, and the folder kept by the caller.
    fs::create_directories(dir.file("elsewhere"));
    TempDir::write(dir.file("elsewhere/keep.txt"), "keep");
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("Link.tmp-" + uuid));
    fs::create_directories(dir.file("Kept.tmp-" + uuid));
    // Its name and its age would both let it go, so only the second argument below keeps it.
    age(dir.file("Kept.tmp-" + uuid));

    // Four rows of the table are marked as removed; the busy folder, the link and the kept folder
    // do not count.
    EXPECT_EQ(4, removeLeftovers(dir.path(), dir.file("Kept.tmp-" + uuid)));
    for (const Case &c : cases) EXPECT_EQ(!c.removed, fs::exists(dir.file(c.name))) << c.name;
    EXPECT_TRUE(fs::exists(dir.file("Busy.tmp-" + uuid + "/resources/book.ovlb")));
    EXPECT_TRUE(fs::is_symlink(dir.file("Link.tmp-" + uuid)));
    EXPECT_EQ("keep", TempDir::read(dir.file("elsewhere/keep.txt")));
    EXPECT_TRUE(fs::is_directory(dir.file("Kept.tmp-" + uuid)));
    // A folder that does not exist has nothing to remove and is no error.
    EXPECT_EQ(0, removeLeftovers(dir.file("missing")));
}

// Save As writes the project into a folder of its own beside the target, which does not exist
// meanwhile, and renames it into place; the book then goes on in the target.
TEST_F(WorkspaceTest, SaveAsWritesBesideTheTargetAndRenamesItIntoPlace)
{
    for (const bool fresh : {true, false}) {
        const std::string name = fresh ? "FromNew" : "FromSaved";
        boost::shared_ptr<IWorkspace> workspace = fresh ? newProject("A") : savedProject("Old" + name, "A");
        TextBook &book = textBook(workspace);
        std::vector<std::string> moves;
        bool targetMeanwhile = true;
        // Set after savedProject has done its own Save As, so only the moves of the call under
        // test are recorded. The target is looked up during the first move, when it must not exist
        // yet.
        book.onMove = [&](const std::string &aFile) {
            moves.push_back(aFile);
            if (moves.size() == 1) targetMeanwhile = fs::exists(dir.file(name));
        };
        ASSERT_EQ(0, workspace->saveAs(dir.file(name))) << name;
        // The book moves twice: into the staged folder, and again once that has been renamed, so
        // that it lets go of the old path.
        ASSERT_EQ(2u, moves.size()) << name;
        // The recorded file is the staged folder's resources/book.ovlb, so two steps up lead to
        // the staged folder.
        const fs::path staged = fs::path(moves[0]).parent_path().parent_path();
        EXPECT_EQ(dir.path(), staged.parent_path().string()) << name;
        // rfind with position 0 finds the text only at the very start and so works as a test for a
        // prefix.
        EXPECT_EQ(0u, staged.filename().string().rfind(name + ".tmp-", 0)) << name;
        // Ties the two sides together: the name that Save As chooses has to be one that the
        // cleaning recognizes, or an interrupted run would stay for good.
        EXPECT_TRUE(isLeftoverName(staged.filename().string())) << name;
        EXPECT_FALSE(targetMeanwhile) << name;
        EXPECT_FALSE(fs::exists(staged)) << name;
        EXPECT_EQ(dir.file(name + "/resources/book.ovlb"), moves[1]) << name;
        EXPECT_EQ(dir.file(name), workspace->getPath()) << name;
        EXPECT_EQ(dir.file(name + "/" + name + ".tomeb"), workspace->getManifestPath()) << name;
        std::string cache;
        EXPECT_TRUE(workspace->getCacheFolder(cache));
        EXPECT_EQ(dir.file(name + "/resources/.cache"), cache) << name;
        // A further save shows that the book writes into the target and not into the staged path,
        // which is gone.
        book.content = "B";
        ASSERT_EQ(0, workspace->save()) << name;
        EXPECT_EQ("B", TempDir::read(dir.file(name + "/resources/book.ovlb"))) << name;
        boost::shared_ptr<IWorkspace> reopened;
        EXPECT_EQ(0, createWorkspace(reopened, dir.file(name + "/" + name + ".tomeb"), books)) << name;
    }
}

// The next Save As into a folder, or a package export into it, removes what an interrupted
// one left there, and nothing else.
TEST_F(WorkspaceTest, SaveAsAndExportRemoveWhatAnInterruptedOneLeft)
{
    boost::shared_ptr<IWorkspace> workspace = savedProject("Biology");
    const std::string uuid = kUuid;
    const std::string staged = dir.file("Chemistry.tmp-" + uuid);
    fs::create_directories(staged + "/resources");
    TempDir::write(staged + "/resources/book.ovlb", "half");
    TempDir::write(dir.file("Biology.ovb." + uuid + ".part"), "half a package");
    TempDir::write(dir.file("Biology.ovb." + uuid + ".tomeb"), "{}");
    TempDir::write(dir.file("x.part"), "another program's");
    // Aged only after the files were written into it, since the writing would have made it look
    // new.
    age(staged);
    age(dir.file("Biology.ovb." + uuid + ".part"));
    age(dir.file("Biology.ovb." + uuid + ".tomeb"));
    age(dir.file("x.part"));
    ASSERT_EQ(0, workspace->saveAs(dir.file("Chemistry")));
    EXPECT_FALSE(fs::exists(staged));
    // This leftover bears another project's name, so the cleaning goes by the pattern of the name
    // and not by the project being saved.
    EXPECT_FALSE(fs::exists(dir.file("Biology.ovb." + uuid + ".part")));

    // The manifest's leftover lies inside the project folder, while the package's lies beside the
    // target. The export below has to clean both places.
    const std::string manifestLeft = workspace->getManifestPath() + ".tmp-" + uuid;
    TempDir::write(manifestLeft, "{}");
    age(manifestLeft);
    TempDir::write(dir.file("Chemistry.ovb." + uuid + ".part"), "half a package");
    age(dir.file("Chemistry.ovb." + uuid + ".part"));
    ASSERT_EQ(0, workspace->exportPackage(dir.file("Chemistry.ovb")));
    EXPECT_FALSE(fs::exists(manifestLeft));
    EXPECT_FALSE(fs::exists(dir.file("Chemistry.ovb." + uuid + ".part")));
    EXPECT_EQ("another program's", TempDir::read(dir.file("x.part")));
    // Neither folder may hold a leftover name now, which also covers what the Save As and the
    // export wrote for themselves.
    for (auto &e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(isLeftoverName(e.path().filename().string())) << e.path();
    for (auto &e : fs::directory_iterator(dir.file("Chemistry")))
        EXPECT_FALSE(isLeftoverName(e.path().filename().string())) << e.path();
}

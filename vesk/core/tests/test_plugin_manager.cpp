/*
 * Loads real shared libraries from a prepared folder and checks which are accepted, which are
 * refused and why. Evidence comes from three places: the error lines on standard output, a log
 * file written by the test modules, and the process's memory map, which shows whether a library is
 * still open. The plug-in manager is one object for the whole process, so each fixture case
 * unloads everything at its end. The last tests need no library: they cover name derivation and a
 * handler's ownership of its definition.
 */
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

using namespace Vesk::Core;
namespace fs = boost::filesystem;

namespace {

// The test plug-ins, built beside a text file, a link and a subfolder.
fs::path const kFolder = TEST_PLUGIN_FOLDER;

// A file that cannot be opened yields an empty string, so a log that no module has written reads
// as empty. Streaming to the end also suits /proc files, whose reported size is zero.
std::string readFile(fs::path const& path)
{
    std::ifstream in(path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isMapped(fs::path const& library)
{
    return readFile("/proc/self/maps").find(library.string()) != std::string::npos;
}

class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh name for each case keeps one case's log lines from satisfying another's checks.
        m_log = fs::temp_directory_path() / fs::unique_path("plugin-log-%%%%%%%%");
        // Set before any library is loaded, because the modules find their log file through this
        // variable.
        setenv("FOLIMOR_PLUGIN_LOG", m_log.string().c_str(), 1);
    }
    void TearDown() override
    {
        // the next case finds no plug-in loaded and every file untried
        PluginManager::getPluginManager().unloadAllLibraries();
        // Cleared after the unloading, since modules still write to the log while they are being
        // destroyed.
        unsetenv("FOLIMOR_PLUGIN_LOG");
        fs::remove(m_log);
    }

    // Loads the folder and returns what was printed.
    std::string loadFolder(fs::path const& folder = kFolder)
    {
        std::vector<fs::path> folders{folder};
        ::testing::internal::CaptureStdout();
        PluginManager::getPluginManager().loadAllLibrariesFromFolder(folders);
        return ::testing::internal::GetCapturedStdout();
    }
    std::string moduleLog() const { return readFile(m_log); }

    fs::path m_log;
};

TEST_F(PluginManagerTest, FolderLoadReportsEveryRefusedFileAndKeepsTheGoodOnes)
{
    std::string const out = loadFolder();
    // Searches the whole output for the line, because the order in which a folder's files are
    // listed is not fixed. A failure prints everything that was captured.
    auto expectLine = [&](std::string const& line) {
        EXPECT_NE(std::string::npos, out.find(line)) << "missing: " << line << "\nin:\n" << out;
    };
    std::string const notes = (kFolder / "notes.txt").string();
    expectLine("ERROR:  Something wrong happened while trying to dlopen " + notes);
    expectLine("ERROR:  It was not possible to load: " + notes + " due to: Failed dlopen\n");
    expectLine("ERROR:  It was not possible to load: " + (kFolder / "nodef.so").string() + " due to: Not a Plugin\n");
    expectLine("ERROR:  It was not possible to load: " + (kFolder / "nulldef.so").string() + " due to: Not a Plugin\n");
    expectLine("ERROR:  Another Vesk Plugin identified by Shared is already loaded.\n");
    // No file name here: which of sharedA.so and sharedB.so comes second, and is refused, depends
    // on the listing order.
    expectLine(" due to: already loaded\n");
    expectLine("ERROR:  Plugin validation failure\n");
    expectLine("ERROR:  It was not possible to load: " + (kFolder / "badmarker.so").string()
               + " due to: Plugin version mismatch Plugin\n");
    // Unresolved references are refused when the library is opened.
    expectLine("ERROR:  It was not possible to load: " + (kFolder / "undefsym.so").string() + " due to: Failed dlopen\n");
    // Neither the link nor the subfolder is tried.
    EXPECT_EQ(std::string::npos, out.find("link.so"));
    EXPECT_EQ(std::string::npos, out.find("inner"));

    std::vector<std::string> ids = PluginManager::getPluginManager().getListOfIDsFromLoadedVeskPlugins();
    // Sorted so that the check does not depend on the order in which the manager keeps its
    // plug-ins.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<std::string>{"Foo", "Good", "InitThrows", "Shared"}), ids);

    // Only one of libfoo.so and foo.so was opened; the bad marker never initialised.
    std::string const log = moduleLog();
    size_t foo = 0;
    for (size_t at = log.find("Foo initializeModule"); at != std::string::npos; at = log.find("Foo initializeModule", at + 1))
        ++foo;
    // Both file names reduce to "foo", and a name is tried once per pass, so whichever file is
    // listed first is the one opened.
    EXPECT_EQ(1u, foo);
    // The check of the definition comes before initialisation, so a refused plug-in runs no
    // set-up, yet its definition is still freed.
    EXPECT_EQ(std::string::npos, log.find("BadMarker initializeModule"));
    EXPECT_NE(std::string::npos, log.find("BadMarker safeDelete"));
    EXPECT_NE(std::string::npos, log.find("InitThrows initializeModule"));
    // Of the two libraries sharing an ID, the refused one freed its definition and was closed.
    EXPECT_NE(std::string::npos, log.find("Shared safeDelete"));
    // Comparing two booleans for inequality means that exactly one of the libraries is open,
    // whichever it is.
    EXPECT_NE(isMapped(kFolder / "sharedA.so"), isMapped(kFolder / "sharedB.so"));
    // The refused libraries are closed again.
    for (char const* refused : {"nodef.so", "nulldef.so", "badmarker.so", "undefsym.so"})
        EXPECT_FALSE(isMapped(kFolder / refused)) << refused;
    EXPECT_TRUE(isMapped(kFolder / "good.so"));

    // A plug-in whose initialisation threw still makes instances.
    EXPECT_EQ("InitThrows", PluginManager::getPluginManager().newInstance("InitThrows")->getName());

    // A second pass opens nothing and prints nothing.
    EXPECT_EQ("", loadFolder());
}

TEST_F(PluginManagerTest, VersionsInstancesAndUnknownIDs)
{
    PluginManager& manager = PluginManager::getPluginManager();
    boost::unordered_map<std::string, std::string> const none = manager.getVersions();
    // With nothing loaded the map still has one entry, for Vesk itself.
    EXPECT_EQ(1u, none.size());
    EXPECT_EQ("8.1.2-2", none.at("Vesk"));

    loadFolder();
    boost::unordered_map<std::string, std::string> const versions = manager.getVersions();
    // Four plug-ins and the entry for Vesk.
    EXPECT_EQ(5u, versions.size());
    for (char const* id : {"Foo", "Good", "InitThrows", "Shared"})
        EXPECT_EQ("1.0", versions.at(id)) << id;

    boost::shared_ptr<VeskPlugin> a = manager.newInstance("Good");
    boost::shared_ptr<VeskPlugin> b = manager.newInstance("Good");
    ASSERT_TRUE(a && b);
    // Every call makes a new object; the manager does not hand out a shared one.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(manager.getMetadata("Good")->empty());

    ::testing::internal::CaptureStdout();
    try {
        manager.newInstance("X");
        ADD_FAILURE() << "no exception";
    } catch (std::invalid_argument const& e) {
        // The exception carries just the ID, while the full sentence goes to standard output.
        EXPECT_STREQ("X", e.what());
    }
    EXPECT_THROW(manager.getMetadata("X"), std::invalid_argument);
    // Two lines, one from newInstance and one from getMetadata.
    EXPECT_EQ("ERROR:  There is no X registered.\nERROR:  There is no X registered.\n",
              ::testing::internal::GetCapturedStdout());
}

TEST_F(PluginManagerTest, UnloadingDestroysTheModuleAndClosesTheLibrary)
{
    PluginManager& manager = PluginManager::getPluginManager();
    loadFolder();
    ASSERT_TRUE(isMapped(kFolder / "good.so"));
    manager.unloadLibrary("Good");
    std::string const log = moduleLog();
    size_t const destroy = log.find("Good destroyModule");
    size_t const freed = log.find("Good safeDelete");
    ASSERT_NE(std::string::npos, destroy);
    ASSERT_NE(std::string::npos, freed);
    // The module has to be shut down before its definition is freed, and both must happen before
    // the library is closed, because their code lives in it.
    EXPECT_LT(destroy, freed);
    EXPECT_FALSE(isMapped(kFolder / "good.so"));
    EXPECT_THROW(manager.newInstance("Good"), std::invalid_argument);

    manager.unloadAllLibraries();
    EXPECT_TRUE(manager.getListOfIDsFromLoadedVeskPlugins().empty());
    // Both files of each pair are checked, since either one may have been loaded.
    for (char const* file : {"initthrows.so", "foo.so", "libfoo.so", "sharedA.so", "sharedB.so"})
        EXPECT_FALSE(isMapped(kFolder / file)) << file;
    // Every name may be tried again.
    loadFolder();
    // Unloading must also forget which names were tried; otherwise this pass would skip them all
    // and find none.
    EXPECT_EQ(4u, manager.getListOfIDsFromLoadedVeskPlugins().size());
}

TEST_F(PluginManagerTest, MissingFolderAndEmptyListAreReported)
{
    std::vector<fs::path> empty;
    ::testing::internal::CaptureStdout();
    PluginManager::getPluginManager().loadAllLibrariesFromFolder(empty);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    // A missing folder is reported and the call returns normally, so the remaining start-up can go
    // on without plug-ins.
    EXPECT_EQ("ERROR:  /no/such/folder is not a directory or doesn't exist.\n", loadFolder("/no/such/folder"));
}

TEST_F(PluginManagerTest, RelativeFolderResolvesFromTheProgramsFolder)
{
    // The test runs elsewhere; the folder is named relative to the test program.
    fs::path const program = fs::read_symlink("/proc/self/exe");
    // Built from the program's own folder, the place the manager is expected to resolve it from.
    fs::path const relative = fs::relative(kFolder, program.parent_path());
    ASSERT_FALSE(relative.is_absolute());
    fs::path const cwd = fs::current_path();
    // Moves the working directory away, so that a manager resolving against it would look in the
    // wrong place.
    fs::current_path(fs::temp_directory_path());
    // Stored folder names keep their backslashes, like ".\\plugins".
    std::string stored = "." + std::string(1, '\\') + relative.string();
    // Turns the remaining slashes around too: a relative path of ../plugins ends up stored as
    // .\..\plugins.
    for (char& c : stored)
        if (c == '/')
            c = '\\';
    std::string const out = loadFolder(stored);
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before other tests run.
    fs::current_path(cwd);
    EXPECT_EQ(std::string::npos, out.find("is not a directory"));
    // Finding the four plug-ins proves that the right folder was read, not merely that some folder
    // existed.
    EXPECT_EQ(4u, PluginManager::getPluginManager().getListOfIDsFromLoadedVeskPlugins().size());
}

static_assert(!std::is_copy_constructible<PluginHandler>::value && !std::is_copy_assignable<PluginHandler>::value,
              "a handler closes its library once");

// Takes the file's stem, dropping the folder and the last extension, so a.b.so gives a.b. A
// leading "lib" is then removed unless nothing would be left, which is why lib.so stays lib.
TEST(PluginLibraryName, StemLessLeadingLib)
{
    struct Case {
        char const* file;
        char const* name;
    } const cases[] = {{"/a/libfoo.so", "foo"}, {"foo.so", "foo"}, {"lib.so", "lib"}, {"libx.dll", "x"},
                       {"notes.txt", "notes"}, {"QuorAdapter.so", "QuorAdapter"}, {"a.b.so", "a.b"}};
    for (Case const& c : cases)
        EXPECT_EQ(c.name, PluginManager::libraryName(c.file)) << c.file;
}

class Counting : public VeskPluginDefinition {
public:
    // The counter is not owned and must outlive the definition, including the time the manager
    // holds it.
    explicit Counting(int* freed) : m_freed(freed) {}
    boost::shared_ptr<VeskPlugin> createPlugin() override { return boost::shared_ptr<VeskPlugin>(); }
    std::string getID() override { return "Counting"; }
    void safeDelete() override
    {
        // Counted before the base call, because that call may free the object, after which no
        // member can be touched.
        ++*m_freed;
        VeskPluginDefinition::safeDelete();
    }
    // Gives the definition a layout number that the handler does not accept.
    void breakLayout() { layoutVersion = 2; }

private:
    int* m_freed;
};

TEST(PluginHandler, RefusesAWrongLayoutAndFreesTheDefinitionOnce)
{
    int freed = 0;
    {
        auto* raw = new Counting(&freed);
        raw->breakLayout();
        // The custom deleter releases the object through safeDelete, which is what makes the count
        // meaningful.
        boost::shared_ptr<VeskPluginDefinition> definition(raw, VeskPluginDefinitionDeleter());
        ::testing::internal::CaptureStdout();
        try {
            // The constructor throws, so the handler's destructor never runs; the definition must
            // be freed by its shared pointer alone, once, when the block ends.
            PluginHandler handler(definition);
            ADD_FAILURE() << "accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ("Plugin version mismatch Plugin", e.what());
        }
        EXPECT_EQ("ERROR:  Plugin validation failure\n", ::testing::internal::GetCapturedStdout());
    }
    EXPECT_EQ(1, freed);
    {
        boost::shared_ptr<VeskPluginDefinition> definition(new Counting(&freed), VeskPluginDefinitionDeleter());
        PluginManager::getPluginManager().addPluginHandler(boost::make_shared<PluginHandler>(definition));
        ::testing::internal::CaptureStdout();
        // The second handler wraps the same definition and so has the same ID. It is refused, and
        // destroying it must not free the definition that the first one still uses.
        EXPECT_THROW(PluginManager::getPluginManager().addPluginHandler(boost::make_shared<PluginHandler>(definition)),
                     std::invalid_argument);
        EXPECT_EQ("ERROR:  A Vesk Plugin identified by Counting is already loaded.\n",
                  ::testing::internal::GetCapturedStdout());
    }
    // The manager outlives this test, so it must let go of the definition while the counter still
    // exists.
    PluginManager::getPluginManager().unloadAllLibraries();
    // One for each of the two definitions; the second was shared by two handlers and still freed
    // once.
    EXPECT_EQ(2, freed);
}

} // namespace

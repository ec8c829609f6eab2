// Save As and the package export killed at random moments: in a helper process (this program
// started again with --write-helper), over the real authoring model. Every target is absent
// or complete, and the next write into the same folder leaves none of the program's
// temporary files there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "BookFactory.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"
#include "WriteLeftovers.h"

extern char **environ;

using namespace tomecore;
using folimor_test::TempDir;
using quorsdk::SharedPtr;
namespace fs = boost::filesystem;

namespace {

const int kKills = 50;

SharedPtr<silq::ISilqReadingOrder> readingOrder(const boost::shared_ptr<IWorkspace> &aWorkspace)
{
    SharedPtr<silq::ISilqReadingOrder> out;
    SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
    if (book) book->getReadingOrder(out, 0);
    return out;
}

bool addSections(const boost::shared_ptr<IWorkspace> &aWorkspace, int aCount)
{
    SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
    SharedPtr<silq::ISilqObjectFactory> factory;
    SharedPtr<silq::ISilqReadingOrder> sections = readingOrder(aWorkspace);
    if (!book || !sections || book->getObjectFactory(factory) != silq::kError_Success) return false;
    for (int i = 0; i < aCount; ++i) {
        SharedPtr<silq::ISilqSection> section;
        if (factory->createSection(section, true) != silq::kError_Success ||
            sections->addSection(section, -1) != silq::kError_Success)
            return false;
    }
    return true;
}

// The number of sections of the project whose manifest is aManifest; -1 when it does not open.
int sectionsOf(const std::string &aManifest)
{
    boost::shared_ptr<IWorkspace> workspace;
    if (createWorkspace(workspace, aManifest) != 0) return -1;
    SharedPtr<silq::ISilqReadingOrder> sections = readingOrder(workspace);
    return sections ? static_cast<int>(sections->getSectionIds().size()) : -1;
}

void say(const char *aLine)
{
    const std::string line = std::string(aLine) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(3);
}

// The helper: "saveas <sections> <target>" makes a new project of that many sections and
// saves it as the target (replacing a project there); "export <manifest> <package>" exports
// the project. It says "ready" before the write and "done" after it.
int runHelper(int argc, char **argv)
{
    if (argc != 5) return 2;
    const std::string mode = argv[2];
    boost::shared_ptr<IWorkspace> workspace;
    int rc = 1;
    if (mode == "saveas") {
        if (createWorkspace(workspace) != 0 || !addSections(workspace, std::atoi(argv[3]))) return 4;
        say("ready");
        rc = workspace->saveAs(argv[4], true);
    } else if (mode == "export") {
        if (createWorkspace(workspace, argv[3]) != 0) return 4;
        say("ready");
        rc = workspace->exportPackage(argv[4]);
    }
    say(rc == 0 ? "done" : "failed");
    workspace.reset();
    quorsdk::BookFactory::terminate();
    return rc == 0 ? 0 : 5;
}

// A started helper: its process and the read end of its output.
struct Helper {
    pid_t pid = -1;
    FILE *output = nullptr;

    explicit Helper(const std::vector<std::string> &aArguments, const std::string &aTemp)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> arguments{fs::read_symlink("/proc/self/exe").string(), "--write-helper"};
        arguments.insert(arguments.end(), aArguments.begin(), aArguments.end());
        std::vector<char *> argv;
        for (std::string &a : arguments) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // New projects of the helper are made below the test's folder.
        std::vector<std::string> variables{"TMPDIR=" + aTemp};
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0) variables.push_back(*e);
        std::vector<char *> envp;
        for (std::string &v : variables) envp.push_back(&v[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output = ::fdopen(fds[0], "r");
    }
    ~Helper()
    {
        if (pid > 0) kill();
        if (output) std::fclose(output);
    }
    // The next line it says; empty once it ended.
    std::string line()
    {
        char text[64];
        if (!output || !std::fgets(text, sizeof text, output)) return std::string();
        std::string out(text);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    void kill()
    {
        ::kill(pid, SIGKILL);
        wait();
    }
    int wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

// Runs the helper to its end; the microseconds of its write, or -1 when it failed.
long long runToEnd(const std::vector<std::string> &aArguments, const std::string &aTemp)
{
    Helper helper(aArguments, aTemp);
    if (helper.line() != "ready") return -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string said = helper.line();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const int status = helper.wait();
    return said == "done" && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? micros.count() : -1;
}

// Starts the helper and kills it a random moment within aSpan microseconds after it is ready.
void killWithin(const std::vector<std::string> &aArguments, const std::string &aTemp, long long aSpan,
                std::mt19937 &aRandom)
{
    Helper helper(aArguments, aTemp);
    ASSERT_EQ("ready", helper.line());
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, aSpan)(aRandom)));
    helper.kill();
}

// Makes everything in the folder, at any depth, look written an hour ago: the time the
// next write waits before it takes what an interrupted one left.
void ageAll(const std::string &aFolder)
{
    const std::time_t then = std::time(nullptr) - 3600;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec))
        if (!fs::is_symlink(it->path())) fs::last_write_time(it->path(), then, ec);
}

std::vector<std::string> leftovers(const std::string &aFolder)
{
    std::vector<std::string> out;
    for (auto &e : fs::directory_iterator(aFolder))
        if (isLeftoverName(e.path().filename().string())) out.push_back(e.path().filename().string());
    return out;
}

// The entries of a package, in order, with each one's bytes; empty when it does not open or
// an entry cannot be read whole.
std::vector<std::pair<std::string, std::string>> packageEntries(const std::string &aPackage)
{
    std::vector<std::pair<std::string, std::string>> out;
    unzFile zip = unzOpen64(aPackage.c_str());
    if (!zip) return out;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        std::string bytes;
        char chunk[8192];
        int n;
        while ((n = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
        // The CRC is checked at the close.
        if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) break;
        out.emplace_back(name, bytes);
    }
    unzClose(zip);
    if (rc != UNZ_END_OF_LIST_OF_FILE) out.clear();
    return out;
}

struct InterruptedWritesTest : ::testing::Test {
    TempDir dir{"interrupted"};
    std::string temp = dir.file("tmp");
    std::mt19937 random{std::random_device()()};

    void SetUp() override { fs::create_directories(temp); }
    ~InterruptedWritesTest() override { quorsdk::BookFactory::terminate(); }
};

}  // namespace

TEST_F(InterruptedWritesTest, SaveAsKilledAtRandomMomentsLeavesNoTargetOrACompleteOne)
{
    const std::string saves = dir.file("saves");
    const std::string target = saves + "/Book";
    fs::create_directories(saves);
    TempDir::write(saves + "/x.part", "another program's");
    const long long span = runToEnd({"saveas", "200", target}, temp);
    ASSERT_GT(span, 0);
    int previous = 200;
    for (int kill = 0; kill < kKills; ++kill) {
        const int sections = 1 + kill % 7;
        killWithin({"saveas", std::to_string(sections), target}, temp, span, random);
        if (HasFatalFailure()) return;
        if (!fs::exists(target)) {
            previous = -1;
            continue;
        }
        const int found = sectionsOf(target + "/Book.tomeb");
        EXPECT_TRUE(found == sections || found == previous) << "kill " << kill << ": " << found << " sections";
        previous = found;
    }
    ageAll(saves);
    ASSERT_GT(runToEnd({"saveas", "9", target}, temp), 0);
    EXPECT_EQ(9, sectionsOf(target + "/Book.tomeb"));
    EXPECT_EQ(std::vector<std::string>(), leftovers(saves));
    EXPECT_EQ(std::vector<std::string>(), leftovers(target));
    EXPECT_EQ("another program's", TempDir::read(saves + "/x.part"));
}

TEST_F(InterruptedWritesTest, PackageExportKilledAtRandomMomentsLeavesNoPackageOrACompleteOne)
{
    const std::string project = dir.file("Book");
    {
        boost::shared_ptr<IWorkspace> workspace;
        ASSERT_EQ(0, createWorkspace(workspace));
        const std::string newFolder = workspace->getPath();
        ASSERT_TRUE(addSections(workspace, 200));
        ASSERT_EQ(0, workspace->saveAs(project));
        EXPECT_FALSE(fs::exists(newFolder));
    }
    const std::string manifest = project + "/Book.tomeb";
    const std::string book = TempDir::read(project + "/resources/book.ovlb");
    ASSERT_FALSE(book.empty());
    const std::string out = dir.file("out");
    const std::string package = out + "/Book.ovb";
    fs::create_directories(out);
    TempDir::write(out + "/x.part", "another program's");
    const long long span = runToEnd({"export", manifest, package}, temp);
    ASSERT_GT(span, 0);
    const auto complete = [&](const std::string &aPackage) {
        const std::vector<std::pair<std::string, std::string>> entries = packageEntries(aPackage);
        if (entries.size() < 2 || entries.back().first != "book.tomeb") return false;
        for (const auto &entry : entries)
            if (entry.first == "resources\\book.ovlb") return entry.second == book;
        return false;
    };
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 10 == 5) fs::remove(package);
        killWithin({"export", manifest, package}, temp, span, random);
        if (HasFatalFailure()) return;
        if (fs::exists(package)) {
            EXPECT_TRUE(complete(package)) << "kill " << kill;
        }
        EXPECT_EQ(200, sectionsOf(manifest)) << "kill " << kill;
    }
    ageAll(dir.path());
    ASSERT_GT(runToEnd({"export", manifest, package}, temp), 0);
    EXPECT_TRUE(complete(package));
    EXPECT_EQ(std::vector<std::string>(), leftovers(out));
    EXPECT_EQ(std::vector<std::string>(), leftovers(project));
    EXPECT_EQ("another program's", TempDir::read(out + "/x.part"));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--write-helper") return runHelper(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The one-time platform start: the first call wins, a failed one can be repeated, and
// relative paths are taken from the program's folder.
#include "ViewTestSupport.h"

#include "E2EBook.h"
#include "TestTempDir.h"

#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Exception.h>

#include <gtest/gtest.h>

#include <unistd.h>

using quordoc::InitializePlatform;
using quordoc::QuorDocView;
using namespace veskdirect_test;

namespace {

std::string const kFolderA = VESKDIRECT_TEST_PLUGINS "/a";
std::string const kFolderB = VESKDIRECT_TEST_PLUGINS "/b";

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { resetPlatform(); }
    void TearDown() override
    {
        if (!folder.empty()) {
            EXPECT_EQ(0, chdir(folder.c_str()));
        }
        resetPlatform();
    }
    // Runs the test from another current folder, put back afterwards.
    void enter(std::string const& path)
    {
        folder = boost::filesystem::current_path().string();
        ASSERT_EQ(0, chdir(path.c_str()));
    }

    BundleRecorder recorder;
    std::string folder;
};

TEST_F(PlatformTest, OnlyTheFirstFolderAndBundleAreTaken)
{
    QuorDocView::initialize(kFolderA, "a.dat");
    EXPECT_TRUE(InitializePlatform::isInitialized);
    QuorDocView::initialize(kFolderB, "b.dat");
    EXPECT_EQ(std::vector<std::string>{"FolderA"}, loadedPlugins());
    EXPECT_EQ(std::vector<std::string>{programFolder() + "/a.dat"}, recorder.bundles);
}

TEST_F(PlatformTest, AFailedStartCanBeRepeated)
{
    // A plug-in folder whose name the file system refuses, then a bundle listener that
    // throws: the plug-in load and the announcement each fail once.
    std::string const tooLong(300, 'x');
    EXPECT_THROW(QuorDocView::initialize(tooLong, "x.dat"), std::exception);
    EXPECT_FALSE(InitializePlatform::isInitialized);
    EXPECT_TRUE(recorder.bundles.empty());

    recorder.throwNext = true;
    EXPECT_THROW(QuorDocView::initialize(kFolderA, "a.dat"), std::runtime_error);
    EXPECT_FALSE(InitializePlatform::isInitialized);

    resetPlatform();
    QuorDocView::initialize(kFolderA, "a.dat");
    EXPECT_TRUE(InitializePlatform::isInitialized);
    EXPECT_EQ(std::vector<std::string>{"FolderA"}, loadedPlugins());
    EXPECT_EQ(2u, recorder.bundles.size());
}

TEST_F(PlatformTest, RelativePathsComeFromTheProgramsFolderNotTheCurrentOne)
{
    // The current folder holds a "plugins" folder with another library: it must not load.
    folimor_test::TempDir current("veskdirect-cwd");
    boost::filesystem::create_directories(current.file("plugins"));
    boost::filesystem::copy_file(kFolderB + "/folderb.so", current.file("plugins/folderb.so"));
    enter(current.path());
    for (std::string const& given : {std::string(".\\plugins"), std::string("plugins")}) {
        SCOPED_TRACE(given);
        resetPlatform();
        recorder.bundles.clear();
        QuorDocView::initialize(given, "res-win.dat");
        EXPECT_EQ(std::vector<std::string>{veskdirect_e2e::pluginId()}, loadedPlugins());
        EXPECT_EQ(std::vector<std::string>{programFolder() + "/res-win.dat"}, recorder.bundles);
    }
}

TEST_F(PlatformTest, AMissingFolderStartsThePlatformWithNoParser)
{
    quordoc::ThumbnailRenderer renderer;
    boost::any document = boost::make_shared<veskdirect_e2e::Document>();
    EXPECT_THROW(renderer.initBook(VESKDIRECT_TEST_PLUGINS "/missing", "res-win.dat", document,
                                   boost::make_shared<Vesk::Core::ViewSettings>()),
                 Vesk::Core::UnknownFormat);
    EXPECT_TRUE(InitializePlatform::isInitialized);
    EXPECT_TRUE(loadedPlugins().empty());
    EXPECT_EQ(0u, renderer.pageCount());
}

} // namespace

// Page thumbnails: pages fitted into 190 x 190 through the page renderer, and the PNG
// files of the project's cache folder, named after the page's section.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "TomeActionProcessor.h"
#include "BookFactory.h"
#include <quordoc/ThumbnailRenderer.h>

#include "ConversionWorkflow.h"
#include "QtImageData.h"
#include "QtTomePlatform.h"
#include "ProjectTestSupport.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TestPdf.h"
#include "ThumbnailResourceFactory.h"
#include "ThumbnailSerializer.h"

using namespace tomecore;
using quorsdk::SharedPtr;
using tomeqt::QtImageData;
namespace fs = boost::filesystem;

namespace {

// Lists the names of the entries directly inside aFolder. The error_code overloads keep a missing
// folder from throwing: the error ends the loop before its first turn, and the set comes back
// empty.
std::set<std::string> filesIn(const std::string &aFolder)
{
    std::set<std::string> out;
    boost::system::error_code ec;
    for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec))
        out.insert(it->path().filename().string());
    return out;
}

// A plain red picture of the given size. A QPixmap needs a live QApplication, so this may be
// called only between SetUp and TearDown.
boost::shared_ptr<IImageData> picture(int aWidth, int aHeight)
{
    QPixmap pixmap(aWidth, aHeight);
    pixmap.fill(Qt::red);
    return boost::shared_ptr<IImageData>(new QtImageData(pixmap));
}

// Keeps three answers apart: the size of a real picture; (0, 0) for an image whose pixmap is
// empty, where QSize::isNull() is true; and (-1, -1) for a null pointer or another image type,
// where isNull() is false. A true isNull() therefore also proves that an image object was
// returned.
QSize sizeOf(const boost::shared_ptr<IImageData> &aImage)
{
    auto image = boost::dynamic_pointer_cast<QtImageData>(aImage);
    return image ? image->getPixmap().size() : QSize(-1, -1);
}

// Holds one application, one context and at most one project per test. The serializer is given
// only the context, so it works without a project until a test hands the context a workspace.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the QApplication, because Qt reads settings such as the platform plugin
        // from the environment when that object is constructed.
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        context.reset(new AppContext(boost::shared_ptr<ITomePlatform>(), SharedPtr<EventDispatcher>(),
                                     boost::shared_ptr<metrics::MetricManager>(), boost::shared_ptr<IAppData>()));
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, so the context may be missing. The
        // processor is released while the context it is fetched from still exists.
        if (context) context->getActionProcessor()->release();
        context.reset();
        project_test::removeProject(workspace);
        quorsdk::BookFactory::terminate();
        // The application goes last, since pixmaps must not outlive it.
        app.reset();
    }

    // A new project with aCount sections; their ids in reading order.
    std::vector<int> openProject(int aCount)
    {
        // The helper uses EXPECT because ASSERT leaves with a bare return, which a function
        // returning a vector cannot do. A failed step is recorded and the helper runs on.
        EXPECT_EQ(0, createWorkspace(workspace));
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
        SharedPtr<silq::ISilqObjectFactory> factory;
        SharedPtr<silq::ISilqReadingOrder> order;
        EXPECT_EQ(silq::kError_Success, book->getObjectFactory(factory));
        EXPECT_EQ(silq::kError_Success, book->getReadingOrder(order, 0));
        std::vector<int> ids;
        for (int i = 0; i < aCount; ++i) {
            SharedPtr<silq::ISilqSection> section;
            EXPECT_EQ(silq::kError_Success, factory->createSection(section, true));
            // The index -1 appends, which keeps ids in reading order.
            EXPECT_EQ(silq::kError_Success, order->addSection(section, -1));
            ids.push_back(static_cast<int>(section->getId()));
        }
        context->setWorkspace(workspace);
        return ids;
    }
    std::string sectionName(int aId)
    {
        std::string name;
        EXPECT_EQ(silq::kError_Success, getDigitalBook(workspace)->getSymbolName(aId, name));
        return name;
    }
    std::string cacheFolder()
    {
        std::string folder;
        // The workspace is asked on each call, since Save As gives the project another cache
        // folder.
        EXPECT_TRUE(workspace->getCacheFolder(folder));
        return folder;
    }

    // QApplication keeps using argc and argv for as long as it lives. Declared before app, they
    // are destroyed after it.
    shell_test::TestArgs args{{"thumbnail-test"}};
    std::unique_ptr<QApplication> app;
    boost::shared_ptr<AppContext> context;
    boost::shared_ptr<IWorkspace> workspace;
    folimor_test::TempDir files{"thumbnails"};
};

}  // namespace

TEST_F(ThumbnailTest, PagesAreFittedInto190By190KeepingTheirShape)
{
    // Three converted pages of a PDF, then a section without a page.
    EXPECT_EQ(0, createWorkspace(workspace));
    const std::string pdf = files.file("three.pdf");
    ASSERT_TRUE(folimor_test::TempDir::write(
        pdf, shell_test::makePdf({std::make_tuple(600, 800, "1 0 0"), std::make_tuple(800, 600, "0 1 0"),
                                  std::make_tuple(500, 500, "0 0 1")})));
    ConversionWorkflow().convert(SharedPtr<EventDispatcher>(), workspace, pdf, 0, false);
    SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
    SharedPtr<silq::ISilqObjectFactory> objects;
    SharedPtr<silq::ISilqReadingOrder> order;
    ASSERT_EQ(silq::kError_Success, book->getObjectFactory(objects));
    ASSERT_EQ(silq::kError_Success, book->getReadingOrder(order, 0));
    SharedPtr<silq::ISilqSection> empty;
    ASSERT_EQ(silq::kError_Success, objects->createSection(empty, true));
    ASSERT_EQ(silq::kError_Success, order->addSection(empty, -1));
    // Three converted pages plus the section just appended, which therefore stands at index 3.
    ASSERT_EQ(4, order->getSectionCount());
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        SharedPtr<silq::ISilqSection> section = order->getSectionAt(i);
        ASSERT_TRUE(section);
        ids.push_back(static_cast<int>(section->getId()));
    }
    context->setWorkspace(workspace);
    // The renderer the editor's page list is given.
    tomeqt::QtTomePlatform platform;
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer = platform.createThumbnailRenderer(book->getBook());
    ThumbnailResourceFactory factory(renderer, getDigitalBook(workspace));

    // The longer side becomes 190 and the other follows. For 600 x 800 the factor is 190 / 800 =
    // 0.2375, so the width is 142.5, rounded to 143; 800 x 600 gives the same turned round, and
    // 500 x 500 fills the square. The default QSize() is invalid and marks the section without a
    // picture.
    const struct {
        int page;
        QSize size;
    } cases[] = {{0, QSize(143, 190)}, {1, QSize(190, 143)}, {2, QSize(190, 190)}, {3, QSize()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // A section's page index is its position in the reading order, also for the section that
        // has no page to draw.
        EXPECT_EQ(c.page, factory.getPageIndex(ids[c.page]));
        boost::shared_ptr<IImageData> image = factory.create(ids[c.page]);
        auto qt = boost::dynamic_pointer_cast<QtImageData>(image);
        ASSERT_TRUE(qt);
        // The fourth section has no page in the renderer: an empty picture, not a failure.
        EXPECT_EQ(c.size.isValid(), !qt->getPixmap().isNull());
        if (c.size.isValid()) { EXPECT_EQ(c.size, qt->getPixmap().size()); }
    }
    const QImage portrait = boost::dynamic_pointer_cast<QtImageData>(factory.create(ids[0]))->getPixmap().toImage();
    // A point near the middle of the 143 x 190 picture shows the first page's fill, \"1 0 0\" in
    // the PDF, so the page was really drawn and not just sized.
    EXPECT_EQ(qRgb(255, 0, 0), portrait.pixel(70, 95));

    // A key that is no section of the book gives an image with an empty picture.
    EXPECT_EQ(-1, factory.getPageIndex(987654));
    EXPECT_TRUE(sizeOf(factory.create(987654)).isNull());
    // With neither a renderer nor a book, create still answers with an image object holding an
    // empty picture, and refresh has to get by without both.
    ThumbnailResourceFactory bare{boost::shared_ptr<quordoc::ThumbnailRenderer>(), SharedPtr<silq::ISilqDigitalBook>()};
    EXPECT_TRUE(sizeOf(bare.create(ids[0])).isNull());
    bare.refresh();
}

TEST_F(ThumbnailTest, ThumbnailsAreFilesNamedAfterTheirSectionInTheCacheFolder)
{
    const std::vector<int> ids = openProject(2);
    ThumbnailSerializer serializer(context);
    const std::string cache = cacheFolder();
    // Before anything is written the answer is a null pointer, unlike the damaged file below,
    // which gives an image without a picture.
    EXPECT_FALSE(serializer.deserialize(ids[0]));

    serializer.serialize(ids[0], picture(143, 190));
    serializer.serialize(ids[1], picture(190, 143));
    // Comparing the whole folder also shows that no other file was left beside the two thumbnails.
    EXPECT_EQ((std::set<std::string>{sectionName(ids[0]) + ".PNG", sectionName(ids[1]) + ".PNG"}), filesIn(cache));
    EXPECT_EQ(QSize(143, 190), sizeOf(serializer.deserialize(ids[0])));
    EXPECT_EQ(QSize(190, 143), sizeOf(serializer.deserialize(ids[1])));
    // A rewrite replaces the file and leaves no temporary one.
    serializer.serialize(ids[0], picture(100, 190));
    EXPECT_EQ(2u, filesIn(cache).size());
    EXPECT_EQ(QSize(100, 190), sizeOf(serializer.deserialize(ids[0])));

    // An empty picture writes nothing; a damaged file is found, with an empty picture.
    serializer.serialize(12345, boost::shared_ptr<IImageData>(new QtImageData(QPixmap())));
    // Still the two files from before, so no 12345.PNG has appeared.
    EXPECT_EQ(2u, filesIn(cache).size());
    ASSERT_TRUE(folimor_test::TempDir::write(cache + "/" + sectionName(ids[1]) + ".PNG", "not a png"));
    boost::shared_ptr<IImageData> damaged = serializer.deserialize(ids[1]);
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(sizeOf(damaged).isNull());
}

TEST_F(ThumbnailTest, WithoutAProjectThumbnailsGoToTempBelowTheCurrentFolderByKey)
{
    folimor_test::TempDir dir("thumbs-cwd");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. It is put back before the checks and before
    // dir is destroyed, so the results are collected into locals first.
    fs::current_path(dir.path());
    ThumbnailSerializer serializer(context);
    EXPECT_FALSE(serializer.deserialize(42));
    // Looking for a thumbnail does not create the folder; the first write does.
    EXPECT_FALSE(fs::exists(dir.file(".temp")));
    serializer.serialize(42, picture(10, 20));
    serializer.serialize(-7, picture(20, 10));
    const std::set<std::string> files = filesIn(dir.file(".temp"));
    // Read while dir is still the current folder, because .temp is found relative to it.
    const QSize read = sizeOf(serializer.deserialize(-7));
    fs::current_path(before);
    EXPECT_EQ((std::set<std::string>{"42.PNG", "-7.PNG"}), files);
    EXPECT_EQ(QSize(20, 10), read);
}

TEST_F(ThumbnailTest, AfterSaveAsTheNewProjectsCacheFolderIsUsed)
{
    const std::vector<int> ids = openProject(1);
    ThumbnailSerializer serializer(context);
    serializer.serialize(ids[0], picture(30, 40));
    folimor_test::TempDir dir("thumbs-saveas");
    // Taken before Save As, after which getPath names the new folder.
    const std::string temporary = workspace->getPath();
    ASSERT_EQ(0, workspace->saveAs(dir.file("Biology")));
    const std::string cache = cacheFolder();
    EXPECT_EQ(0u, cache.find(dir.path()));
    // The thumbnail written before the move is not carried over. The same serializer already looks
    // in the new folder, so it must not hold on to the path it used earlier.
    EXPECT_FALSE(serializer.deserialize(ids[0]));
    serializer.serialize(ids[0], picture(50, 60));
    EXPECT_EQ(std::set<std::string>{sectionName(ids[0]) + ".PNG"}, filesIn(cache));
    EXPECT_EQ(QSize(50, 60), sizeOf(serializer.deserialize(ids[0])));
    EXPECT_FALSE(fs::exists(temporary));
}

// Section names come from the book file: a name that is not one plain file name is
// replaced by the key, so no thumbnail lands outside the cache folder.
TEST_F(ThumbnailTest, ANameThatIsNotOnePlainFileNameIsReplacedByTheKey)
{
    openProject(1);
    ThumbnailSerializer serializer(context);
    const std::string cache = cacheFolder();
    const std::string resources = fs::path(cache).parent_path().string();
    // A name such as \"../escape\" would land in this folder, one above the cache, so its entries
    // are noted before and compared after.
    const std::set<std::string> around = filesIn(resources);
    SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
    // Covers steps upwards, both kinds of slash, an absolute path, a colon, a control character
    // and 300 characters, more than the 255 bytes common file systems allow in a name.
    const std::string hostile[] = {"../escape", "..", ".", "a/b", "a\\b", "/tmp/abs", "c:d", std::string(300, 'n'),
                                   std::string("tab\tname")};
    std::set<std::string> expected;
    for (const std::string &name : hostile) {
        SCOPED_TRACE(name);
        int32_t key = 0;
        // The book gives an id for the bare name, so no section has to be created for it.
        ASSERT_EQ(silq::kError_Success, book->getSymbolId(key, name));
        EXPECT_EQ(std::to_string(key), serializer.getSectionName(key));
        serializer.serialize(key, picture(8, 8));
        EXPECT_EQ(QSize(8, 8), sizeOf(serializer.deserialize(key)));
        expected.insert(std::to_string(key) + ".PNG");
    }
    EXPECT_EQ(expected, filesIn(cache));
    EXPECT_EQ(around, filesIn(resources));
    EXPECT_FALSE(fs::exists("/tmp/abs.PNG"));
    // Ordinary names with dots stay as they are.
    int32_t plain = 0;
    // Two leading dots alone do not make a name a step upwards; only the whole name \"..\" does.
    ASSERT_EQ(silq::kError_Success, book->getSymbolId(plain, "..page.2"));
    EXPECT_EQ("..page.2", serializer.getSectionName(plain));
}
